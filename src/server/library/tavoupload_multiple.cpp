// POST "/v2/uploadMultiple": a set of files (an ACES Metadata File with the files it names)
// into one library slot. The body is spooled part by part into a private work folder outside
// the library tree; the slot is replaced only once the set is complete and checked. Sets for
// other kinds than AMF hold one file, which goes through the same checks as a single upload.
#include "tavoupload.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "librarytypes.h"
#include "multipartreader.h"
#include "tavoconfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads a form with a set of files into the slot folder being built, then has one of them checked
// and the whole folder installed. The worker thread writes each file straight into the work slot;
// kind and entry are judged afterwards on the event loop, because those fields may follow the
// files in the body. An AMF set is reduced to one metadata file plus its companions, while other
// kinds must hold exactly one file. The opening checks and the final check, install and answer are
// the single-file route's own.
constexpr const char* kMultiplePrefix = "TavoUpload::uploadMultipleFiles";
constexpr int kMultipleChunkSize = 512 * 1024;
// Files one set may hold: an AMF with the LUT and look files it names needs far fewer.
constexpr int kMaxFilesPerEntry = 256;

} // namespace

// The first failure ends the parse and returns what was read so far, so the refusal can name the
// upload. Unlike the single-file form there is no default kind: a form without one is refused when
// its path is looked up.
TavoUpload::MultipleParse TavoUpload::parseMultiple(QIODevice* body, const UploadStart& start)
{
    MultipleParse parsed;
    auto fail = [&parsed](int code, const QString& message) {
        parsed.errorCode = code;
        parsed.error = message;
        return parsed;
    };
    const QString& workSlot = start.workSlot;
    QStringList& written = parsed.written;
    MultipartReader reader(body, start.length, start.boundary, kMultipleChunkSize);
    MultipartReader::Part part;
    while (true) {
        const MultipartReader::Next next = reader.nextPart(part);
        if (next == MultipartReader::Next::End)
            break;
        if (next == MultipartReader::Next::Error)
            return fail(kRequestError, reader.error());
        if (!part.hasDisposition)
            return fail(kRequestError, QStringLiteral("Content-Disposition is missing"));
        if (part.name == QLatin1String("kind") || part.name == QLatin1String("entry")
            || part.name == QLatin1String("selection")) {
            QByteArray value;
            if (!reader.readValue(value, kMaxValueBytes))
                return fail(kRequestError, QStringLiteral("unable to read %1").arg(part.name));
            const QString text = formValue(value);
            if (part.name == QLatin1String("kind")) {
                parsed.kind = text.trimmed();
            } else if (part.name == QLatin1String("entry")) {
                bool ok = false;
                parsed.entry = text.trimmed().toInt(&ok, 10);
                if (!ok)
                    parsed.entry = 0;
            } else {
                parsed.selection = text.trimmed();
            }
            continue;
        }
        // Unknown parts, and file parts without a name, are no error. Their bodies are read and
        // dropped so that the reader reaches the next part.
        if (part.name != QLatin1String("file") || part.fileName.isEmpty()) {
            if (!reader.readBody(nullptr))
                return fail(kRequestError, reader.error());
            continue;
        }
        const QString fileName = library::lastPathComponent(part.fileName);
        // The name becomes a path inside the work slot, so it must pass this test before the file
        // is opened.
        if (!library::isPlainEntryName(fileName))
            return fail(kRequestError, QStringLiteral("invalid file name '%1'").arg(part.fileName));
        // A repeated name replaces its file and adds none, so it passes even at the limit: with
        // 256 files written, a second "a.cube" is accepted while a 257th new name is refused.
        if (!written.contains(fileName) && written.size() >= kMaxFilesPerEntry)
            return fail(kRequestError, QStringLiteral("more than %1 files in the upload").arg(kMaxFilesPerEntry));
        QFile out(QDir(workSlot).filePath(fileName));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(kRequestError, QStringLiteral("unable to open output file: ") + out.errorString());
        if (!reader.readBody(&out))
            return fail(reader.writeFailed() ? kWriteError : kRequestError, reader.error());
        // Keeps each name once, at the place of its latest part, which matches the content on
        // disk. The sole-file tests later depend on this count.
        written.removeAll(fileName);
        written.append(fileName);
    }
    return parsed;
}

// No spool is needed here, since the files go directly into the work slot that start holds. That
// folder stays alive through the copies of start in both closures.
void TavoUpload::receiveMultipleFiles(std::shared_ptr<UploadExchange> exchange)
{
    UploadStart start;
    if (!beginUpload(*exchange, kMultiplePrefix, start))
        return;
    const UploadBody body(exchange->body());
    offLoop<MultipleParse>([body, start]() { return parseMultiple(body.open().get(), start); },
                           [this, exchange, start](const MultipleParse& parsed) {
                               installMultiple(exchange, start, parsed);
                           });
}

void TavoUpload::installMultiple(std::shared_ptr<UploadExchange> exchange, const UploadStart& start,
                                 const MultipleParse& parsed)
{
    const QString& workSlot = start.workSlot;
    const QString& kind = parsed.kind;
    const int entry = parsed.entry;
    const QString& selection = parsed.selection;
    const QStringList& written = parsed.written;
    // Messages name the selection if there is one, else the only file; a set of several files
    // without a selection is described by kind and entry alone.
    const QString subject =
        uploadSubject(kind, entry, !selection.isEmpty() ? selection : written.size() == 1 ? written.first() : QString());
    auto fail = [&](int code, const QString& message) {
        refuse(kMultiplePrefix, code, message, exchange.get(), subject);
    };
    if (parsed.errorCode)
        return fail(parsed.errorCode, parsed.error);

    QString type;
    QString path;
    // The file name only completes the path; its folder is what the log shows later. "update" has
    // no type code and is therefore refused on this route.
    const bool inRange = getFilePathForUpload(kind, entry, QStringLiteral("dummy.file"), type, path);
    if (!inRange || type.isEmpty() || path.isEmpty())
        return fail(kRequestError,
                    QStringLiteral("unable to get path for entryNum=%1, of kind=%2").arg(entry).arg(kind));

    if (type == QLatin1String("amf")) {
        QString selected;
        // Only one metadata file may stay in the slot. From "a.amf", "b.amf" and "lut.cube" with
        // "b.amf" selected, "a.amf" is deleted and "lut.cube" stays. A set of one file needs no
        // matching selection, but "a.amf" with "lut.cube" and no selection is refused. The suffix
        // is compared without regard to case.
        for (const QString& name : written) {
            if (QFileInfo(name).suffix().toLower() != QLatin1String("amf"))
                continue;
            if (name == selection || written.size() == 1)
                selected = name;
            else
                QFile::remove(QDir(workSlot).filePath(name));
        }
        if (selected.isEmpty())
            return fail(kRequestError, QStringLiteral("no ACES Metadata File selected"));
        // Only the chosen file is handed to the check; its companions are already in the same
        // folder and are installed with it.
        const QString staged = QDir(workSlot).filePath(selected);
        return checkAndInstall(std::move(exchange), start, subject, staged, type, entry, kMultiplePrefix,
                               QFileInfo(path).path());
    } else {
        // Other kinds take one file, checked and converted as a single upload is: a set that
        // is refused leaves the slot as it was.
        if (written.size() != 1)
            return fail(kRequestError, written.isEmpty()
                                           ? QStringLiteral("request not in proper format")
                                           : QStringLiteral("more than one file in the upload"));
        const QString staged = QDir(workSlot).filePath(written.first());
        return checkAndInstall(std::move(exchange), start, subject, staged, type, entry, kMultiplePrefix,
                               QFileInfo(path).path());
    }
}
