/*
 * Puts a captured frame into an image library entry. The name's suffix picks the file kind, the
 * name is checked and made unique among the entries, and the picture is written under a temporary
 * name before replaceEntryFiles() swaps it in with its info and username files. An entry's folder
 * is thus cleared only once a new picture is at hand.
 */
#include "capture_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <tiffio.h>

#include <vector>

namespace lumodpreview {

// The comparison is exact and looks past the last dot only: "a.b.png" is Png, while "a.TIFF" and
// "a.tif" are Unsupported.
CaptureKind captureKindOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix == QLatin1String("tiff"))
        return CaptureKind::Tiff;
    if (suffix == QLatin1String("png"))
        return CaptureKind::Png;
    if (suffix == QLatin1String("jpg"))
        return CaptureKind::Jpeg;
    return CaptureKind::Unsupported;
}

int bitsPerComponent(CaptureKind kind) { return kind == CaptureKind::Tiff ? 16 : 8; }

QString imageEntryFolder(const QString& libDir, int entry)
{
    // Entry 7 gives "/library/im/07/"; numbers of three digits are not cut.
    return libDir + QStringLiteral("/library/im/%1/").arg(entry, 2, 10, QLatin1Char('0'));
}

bool captureNameAcceptable(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // Turns down names that are nothing but a suffix, such as ".png".
    return !QFileInfo(name).completeBaseName().isEmpty();
}

QString uniqueUserName(const QString& libDir, const QString& name, const QString& ownFolder)
{
    const QDir root(libDir + QStringLiteral("/library/im/"));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    QStringList taken;
    for (const QString& folder : folders) {
        // The entry being replaced does not compete with itself, so capturing into it again can
        // keep its name.
        if (folder == ownFolder)
            continue;
        QFile file(QStringLiteral("%1/%2/username").arg(root.absolutePath(), folder));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            taken << QTextStream(&file).readAll();
    }
    QString candidate = name;
    // With "Shot" and "Shot (2)" taken, the result is "Shot (3)".
    for (int counter = 2; taken.contains(candidate); ++counter)
        candidate = name + QStringLiteral(" (%1)").arg(counter);
    return candidate;
}

QString infoText(uint32_t width, uint32_t height, int bits)
{
    return QStringLiteral("Width %1\nHeight %2\nBitsPerComponent %3\nSamplesPerPixel 3\n")
        .arg(width)
        .arg(height)
        .arg(bits);
}

bool writeTiff16(const QString& path, const uint8_t* frame, uint32_t width, uint32_t height)
{
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff) {
        qDebug() << "Couldn't Open File " << path;
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "Captured by Tintora");
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const size_t rowBytes = size_t(width) * 6;
    // libtiff reads a whole scanline from this buffer, so it holds at least that many bytes, and
    // at least one frame row for the copy.
    std::vector<uint8_t> line(std::max<size_t>(static_cast<size_t>(TIFFScanlineSize(tiff)), rowBytes));
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        // The frame's components are little-endian, as the processor's own.
        std::copy(frame + y * rowBytes, frame + (y + 1) * rowBytes, line.begin());
        // The first row that fails ends the loop; the file is still closed, and false tells the
        // caller that it is incomplete.
        ok = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// Expects partName to be in the folder already. Returns true once the picture has its final name;
// the result says nothing about the two text files.
bool replaceEntryFiles(const QString& folder, const QString& partName, const QString& fileName,
                       const QString& info, const QString& userName)
{
    QDir dir(folder);
    // Old files go first because QDir::rename does not overwrite an existing target. If the rename
    // then fails, the part file goes too and the entry is left without a picture.
    for (const QString& old : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (old != partName)
            dir.remove(old);
    }
    if (!dir.rename(partName, fileName)) {
        dir.remove(partName);
        return false;
    }
    auto write = [&dir](const QString& name, const QString& content) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(content.toUtf8());
    };
    write(QStringLiteral("info"), info);
    write(QStringLiteral("username"), userName);
    return true;
}

} // namespace lumodpreview
