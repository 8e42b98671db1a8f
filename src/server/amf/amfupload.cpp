/*
 * Turns an AMF into a sampled colour table and tidies the folder it sits in. checkUpload drives it
 * all: the reader builds a configuration and fills a record of names, sampleLattice runs a grid of
 * colours through the display view those names select, and writeWhole stores the result. Only when
 * the table is written does it go on to the text summary and the clean-up. parseAMFFile reads the
 * document a second time to learn which files it names, and cleanSlot deletes by that list, so it
 * has to run last.
 */
#include "amfupload.h"

#include "amfparser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace amf {

namespace OCIO = OCIO_NAMESPACE;

namespace {

// Writes the whole file; a write cut short (a full disk) goes on until the system says why.
// False with the system's reason in cause.
bool writeWhole(const QString& path, const QByteArray& bytes, QString& cause)
{
    QFile file(path);
    // Unbuffered, so that a full disk shows up in the result of write() and not later, when the
    // file is closed.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    for (qint64 done = 0; ok && done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // Zero counts as failure too, otherwise a write that makes no progress would loop forever.
        // After -1 the value of done is off, but ok ends the loop before it is used.
        ok = n > 0;
        done += n;
    }
    if (!ok)
        cause = file.errorString();
    return ok;
}

QByteArray sampleLattice(const OCIO::ConstConfigRcPtr& config, const OCIO::AMFInfo& info)
{
    OCIO::DisplayViewTransformRcPtr transform = OCIO::DisplayViewTransform::Create();
    transform->setSrc(info.clipColorSpaceName.c_str());
    transform->setDisplay(info.displayName.c_str());
    transform->setView(info.viewName.c_str());
    OCIO::ConstCPUProcessorRcPtr cpu =
        config->getProcessor(transform)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_ALL);
    std::vector<std::uint16_t> table(static_cast<std::size_t>(kLatticePoints) * 3);
    std::size_t i = 0;
    // Red varies fastest and blue slowest, so point (r, g, b) starts at value 3 * (r + 33 * (g +
    // 33 * b)); (0, 1, 0) starts at 99. Dividing by 32, the edge less one, puts the first and last
    // points exactly on 0 and 1.
    for (int b = 0; b < kLatticeEdge; ++b) {
        for (int g = 0; g < kLatticeEdge; ++g) {
            for (int r = 0; r < kLatticeEdge; ++r) {
                float rgb[3] = {r / 32.0f, g / 32.0f, b / 32.0f};
                cpu->applyRGB(rgb);
                for (float c : rgb)
                    table[i++] = tableValue(c);
            }
        }
    }
    // The array copies the values, in the byte order of this machine: 35937 points * 3 * 2 bytes =
    // 215622 bytes.
    return QByteArray(reinterpret_cast<const char*>(table.data()),
                      static_cast<int>(table.size() * sizeof(table[0])));
}

// Deletes the plain, visible files directly in the folder that are not in keep.
void cleanSlot(const QString& folder, const QStringList& keep)
{
    QSet<QString> kept;
    for (const QString& path : keep)
        if (!path.isEmpty())
            kept.insert(QFileInfo(path).absoluteFilePath());
    // Without QDir::Hidden the listing leaves out hidden files, so they survive; subfolders are
    // not entered.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files)
        if (!kept.contains(file.absoluteFilePath()))
            QFile::remove(file.absoluteFilePath());
}

} // namespace

std::uint16_t tableValue(double component)
{
    if (!(component >= 0.0)) // below zero, and NaN
        return 0;
    if (component > 1.0)
        return 65535;
    // The cast truncates, and the factor just under 65536 keeps 1.0 within 16 bits: 1.0 gives
    // 65535.9 and so 65535, 0.5 gives 32767.95 and so 32767.
    return static_cast<std::uint16_t>(component * 65535.9);
}

QStringList parseAMFFile(const QString& path)
{
    QStringList result{path};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)
        || file.size() > static_cast<qint64>(OCIO::AMFReadLimits().maxDocumentBytes))
        return result;
    QXmlStreamReader xml(&file);
    // With namespaces off the name is compared as written, prefix included, and an undeclared
    // prefix is no error.
    xml.setNamespaceProcessing(false);
    QStringList names;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("aces:file"))
            names.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    // Names gathered before a syntax error are dropped as well; the caller gets the AMF path
    // alone.
    if (xml.hasError())
        return result;
    const QString folder = QFileInfo(path).absolutePath();
    for (QString name : names) {
        if (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        QString found;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == name)
                found = it.fileInfo().absoluteFilePath();
        }
        result.append(found);
    }
    return result;
}

// On a false return no info has been written and nothing deleted, since both come after the last
// refusal.
bool checkUpload(const QString& path, QString& reason)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    QByteArray info = "ACES Metadata File (AMF) Type\n";
    try {
        auto amfInfo = std::make_shared<OCIO::AMFInfo>();
        OCIO::ConstConfigRcPtr config = OCIO::CreateFromAMF(amfInfo, QFile::encodeName(path).constData());
        info += "Clip Identifier " + QByteArray::fromStdString(amfInfo->clipIdentifier) + "\n"
            + "Clip ColorSpace " + QByteArray::fromStdString(amfInfo->clipColorSpaceName) + "\n"
            + "Input ColorSpace " + QByteArray::fromStdString(amfInfo->inputColorSpaceName) + "\n"
            + "Display " + QByteArray::fromStdString(amfInfo->displayName) + "\n"
            + "View " + QByteArray::fromStdString(amfInfo->viewName) + "\n"
            + "# Look Transforms Applied " + QByteArray::number(amfInfo->numLooksApplied) + "\n";
        // A clip already in the display's colour space needs a table only for the looks
        // still to apply (sampled through the output transform like any other pipeline).
        if (amfInfo->displayName == amfInfo->clipColorSpaceName && amfInfo->numLooksToApply == 0) {
            // The two names are equal here, so an empty display name means that both are empty.
            reason = amfInfo->displayName.empty()
                ? QStringLiteral("The AMF has no output transform to render")
                : QStringLiteral("The AMF output transform is already applied: nothing to render");
            return false;
        }
        const QByteArray table = sampleLattice(config, *amfInfo);
        QString cause;
        if (!writeWhole(folder.filePath(QStringLiteral("binary")), table, cause)) {
            reason = QStringLiteral("Unable to open binary file: ") + cause;
            return false;
        }
    } catch (const std::exception& error) {
        reason = QStringLiteral("OpenColorIO Error: %1").arg(QString::fromUtf8(error.what()));
        return false;
    }
    QString ignored; // a missing "info" does not refuse the file
    writeWhole(folder.filePath(QStringLiteral("info")), info, ignored);
    QStringList keep = parseAMFFile(QFileInfo(path).absoluteFilePath());
    // "username" is not written here, but has to be listed or the clean-up would delete it.
    for (const char* name : {"info", "binary", "username"})
        keep.append(folder.absoluteFilePath(QLatin1String(name)));
    cleanSlot(folder.absolutePath(), keep);
    return true;
}

} // namespace amf
