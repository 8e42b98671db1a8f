// The check of a stored upload for its library, and the hardware-ready "binary" table and the
// "info" description that lumod reads beside it.
#include "tavoupload.h"

#include "fileops.h"
#include "libraryhandler.h"

#include "amfupload.h"

#include "imgfile_handler.h"
#include "lut_handler.h"
#include "mtx_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <tiffio.h>

#include <vector>

namespace {

// sizeRefusal() spells these numbers out in its text, so a changed limit has to be changed there
// as well.
constexpr int kMaxWidth = 4096;
constexpr int kMaxHeight = 2160;

// Filled by the TIFF, DPX or Qt reader and turned into text by writeImageInfo(). The 64-bit sides
// hold an unsigned 32-bit TIFF width without it turning negative, so tooLarge() sees the real
// value.
struct ImageFacts
{
    qint64 width = 0;
    qint64 height = 0;
    int bitsPerComponent = 0;
    int samplesPerPixel = 0;
};

QString sizeRefusal()
{
    return QStringLiteral("Max Image Size is 4096x2160");
}

// Both limits are inclusive and tied to their side: 4096x2160 passes, while the same picture
// turned to 2160x4096 is refused for its height.
bool tooLarge(qint64 width, qint64 height)
{
    return height > kMaxHeight || width > kMaxWidth;
}

// Writes "info" before the table size and the rendering are judged, so a refused LUT can still
// leave an "info" in its folder; only the return value tells whether the upload passed.
bool checkLut(const QString& path, bool threeD, QString& reason)
{
    CLUTHandler lut;
    if (!lut.readLUTFile(path)) {
        reason = lut.getFileErrorReport();
        return false;
    }
    const QDir folder = QFileInfo(path).dir();
    const int size = threeD ? lut.lut3DSize : lut.lut1DSize;
    // A failed "info" write is remembered instead of returned at once: the table is still rendered
    // and written, and a later failure replaces the reason.
    bool result = true;
    const QByteArray info = lut.getFileTypeString().toUtf8() + "\n"
        + (threeD ? "3D Lut size " : "1D Lut size ") + QByteArray::number(size) + "\n"
        + lut.infoText.toUtf8();
    QString cause;
    if (!fileops::writeFile(folder.filePath(QStringLiteral("info")), info, &cause)) {
        reason = QStringLiteral("Unable to open info file: ") + cause;
        result = false;
    }
    // The size is that of the kind asked for, so a file that was read without error can still fail
    // here: type "3d" with a lut3DSize of 0 is refused as holding no 3D table.
    if (size <= 0) {
        reason = QStringLiteral("Unknown or invalid file type: the file holds no %1 table").arg(threeD ? "3D" : "1D");
        return false;
    }
    QByteArray table;
    if (threeD) {
        std::vector<RGBValues<unsigned short>> rows(kLut3DHardwareEntries);
        if (!lut.render3DLut(rows.data(), kLut3DHardwareEdge)) {
            reason = QStringLiteral("Unknown or invalid file type");
            return false;
        }
        // The constructor copies the bytes, so the table outlives rows, which ends with this
        // block. The file takes the memory layout of RGBValues as it is; changing that struct
        // changes the file.
        table = QByteArray(reinterpret_cast<const char*>(rows.data()),
                           static_cast<int>(rows.size() * sizeof(rows[0])));
    } else {
        // Entries are signed here but unsigned in the 3D table, so the two branches cannot share
        // one row type.
        std::vector<RGBValues<short>> rows(kLut1DHardwareEntries);
        if (!lut.render1DLut(rows.data(), kLut1DHardwareEntries)) {
            reason = QStringLiteral("Unknown or invalid file type");
            return false;
        }
        table = QByteArray(reinterpret_cast<const char*>(rows.data()),
                           static_cast<int>(rows.size() * sizeof(rows[0])));
    }
    if (!fileops::writeFile(folder.filePath(QStringLiteral("binary")), table, &cause)) {
        reason = QStringLiteral("Unable to open binary file: ") + cause;
        return false;
    }
    return result;
}

// Reads the tags only and decodes no pixels, so the size can wait for the check in
// writeImageInfo().
bool tiffFacts(const QString& path, ImageFacts& facts)
{
    // libtiff's own warnings about private tags are of no use here.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    // The types must match what libtiff stores through these untyped pointers. A missing width or
    // length tag leaves its 0 in place.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted call fills in the TIFF default of 1 when the tag is absent.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFClose(tiff);
    facts = {width, height, bits, samples};
    return true;
}

// Reads an image with Qt; the size is checked before the pixels are decoded.
bool qtFacts(const QString& path, ImageFacts& facts, QString& reason, bool planes)
{
    QImageReader reader(path);
    const QSize announced = reader.size();
    // Some formats announce no size; the invalid QSize then skips this test, and writeImageInfo()
    // judges the decoded image instead.
    if (announced.isValid() && tooLarge(announced.width(), announced.height())) {
        reason = sizeRefusal();
        return false;
    }
    QImage image;
    if (!reader.read(&image)) {
        reason = QStringLiteral("Unable to open file");
        return false;
    }
    facts.width = image.width();
    facts.height = image.height();
    facts.samplesPerPixel = image.hasAlphaChannel() ? 4 : 3;
    // Qt's plane count leaves out unused padding: an RGB32 image has 24 planes, 24 / 3 = 8, and an
    // RGBA64 one has 64, 64 / 4 = 16. Without planes, 8 is reported whatever the depth.
    facts.bitsPerComponent = planes ? image.bitPlaneCount() / facts.samplesPerPixel : 8;
    return true;
}

// Last step for images and overlays alike. For TIFF and DPX this is the only size check.
bool writeImageInfo(const QString& path, const ImageFacts& facts, QString& reason)
{
    if (tooLarge(facts.width, facts.height)) {
        reason = sizeRefusal();
        return false;
    }
    const QByteArray info = "Width " + QByteArray::number(facts.width) + "\nHeight "
        + QByteArray::number(facts.height) + "\nBitsPerComponent "
        + QByteArray::number(facts.bitsPerComponent) + "\nSamplesPerPixel "
        + QByteArray::number(facts.samplesPerPixel) + "\n";
    fileops::writeFile(QFileInfo(path).dir().filePath(QStringLiteral("info")), info);
    return true;
}

// The name picks the reader, and ".tif" covers ".tiff" too; whatever is neither TIFF nor DPX goes
// to Qt, which sets its own reason.
bool checkImage(const QString& path, QString& reason)
{
    ImageFacts facts;
    if (path.contains(QLatin1String(".tif"), Qt::CaseInsensitive)) {
        if (!tiffFacts(path, facts)) {
            reason = QStringLiteral("Unable to open tif file");
            return false;
        }
    } else if (path.contains(QLatin1String(".dpx"), Qt::CaseInsensitive)) {
        CIMGFileHandler dpx;
        if (!dpx.readImageFile(path)) {
            reason = QStringLiteral("Unable to open dpx file");
            return false;
        }
        facts = {dpx.width, dpx.height, dpx.bitsPerSample, dpx.samplesPerPixel};
    } else if (!qtFacts(path, facts, reason, false)) {
        return false;
    }
    return writeImageInfo(path, facts, reason);
}

bool checkOverlay(const QString& path, QString& reason)
{
    QFile file(path);
    // Name and content must both say PNG: a JPEG renamed to .png fails on imageFormat(). The file
    // is opened only when the name fits, and closing an unopened QFile does nothing.
    const bool png = path.contains(QLatin1String(".png"), Qt::CaseInsensitive)
        && file.open(QIODevice::ReadOnly) && QImageReader::imageFormat(&file) == "png";
    file.close();
    if (!png) {
        reason = QStringLiteral("Invalid file type, an overlay must be a PNG image");
        return false;
    }
    ImageFacts facts;
    if (!qtFacts(path, facts, reason, true))
        return false;
    return writeImageInfo(path, facts, reason);
}

} // namespace

// Types that checkFile() can judge from the file itself; "sp" and "op" are left out because they
// need the library handler. A code added here also needs a branch in checkFile(), or it ends in
// the unknown-type refusal.
bool TavoUpload::checksFileAlone(const QString& type)
{
    for (const char* code : {"1d", "3d", "mx", "im", "ol", "amf"}) {
        if (type == QLatin1String(code))
            return true;
    }
    return false;
}

bool TavoUpload::checkFile(const QString& path, const QString& type, QString& reason)
{
    if (type == QLatin1String("1d") || type == QLatin1String("3d"))
        return checkLut(path, type == QLatin1String("3d"), reason);
    if (type == QLatin1String("mx")) {
        // A matrix passes by being parsed; unlike the LUT and image checks, this branch writes no
        // file of its own.
        CMtxHandler matrix;
        if (!matrix.readMTXFile(path)) {
            reason = QStringLiteral("Unknown or invalid file type");
            if (!matrix.errorDetail.isEmpty())
                reason += QStringLiteral(": ") + matrix.errorDetail;
            return false;
        }
        return true;
    }
    if (type == QLatin1String("im"))
        return checkImage(path, reason);
    if (type == QLatin1String("ol"))
        return checkOverlay(path, reason);
    if (type == QLatin1String("amf"))
        return amf::checkUpload(path, reason);
    reason = QStringLiteral("Unknown or invalid file type");
    return false;
}

bool TavoUpload::checkUploadFile(const QString& path, const QString& type, QString& reason)
{
    // The preset validators are given the upload's folder, not the file.
    const QString folder = QFileInfo(path).path();
    if (checksFileAlone(type))
        return checkFile(path, type, reason);
    if (type == QLatin1String("sp"))
        return m_libraryHandler->validatePreset(folder, reason);
    if (type == QLatin1String("op")) {
        if (!path.contains(QLatin1String(".velia"), Qt::CaseInsensitive)) {
            reason = QStringLiteral("Invalid file type, must be an .velia file");
            return false;
        }
        return m_libraryHandler->validateVeliaPreset(folder, reason);
    }
    reason = QStringLiteral("Unknown or invalid file type");
    return false;
}
