// The single-file upload reader and what both upload routes share: kinds and targets,
// registration of a checked upload, status and error reports.
#include "tavoupload.h"

#include "fileops.h"
#include "libraryhandler.h"
#include "librarytypes.h"
#include "multipartreader.h"
#include "tavoconfig.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

namespace {

// Takes a one-file form from the request to a library slot or to the update package path, and
// holds the steps both upload routes use. The event loop checks the headers and makes a work
// folder, the worker thread spools the file and collects the form fields, and the event loop then
// picks the target. A library file is checked before its folder replaces the slot; an update
// package is copied into place and the update requested. Neither target is written until the whole
// form has been parsed. The exchange travels by shared pointer, so it can be answered after the
// worker is done.
constexpr const char* kPrefix = "TavoUpload::uploadFile";
// Read from the body a piece at a time: the worker thread that reads it has memory of its own,
// which a larger piece would add to the daemon's peak.
constexpr int kChunkSize = 512 * 1024;

// One library kind: the name a form sends, the type code that selects slots and checks, and the
// highest entry number. Entries count from 1, so 10 admits 1 to 10.
struct UploadKind
{
    const char* kind;
    const char* code;
    int entries;
};

constexpr UploadKind kUploadKinds[] = {
    {"lut_1d", "1d", 16}, {"lut_3d", "3d", 16},  {"matrix", "mx", 16},
    {"image", "im", 16},  {"overlay", "ol", 16}, {"amf", "amf", 16},
    {"preset", "sp", 10}, {"veliaPreset", "op", 10},
};

// Null means that the name is no library kind; "update" is one such name and is dealt with by the
// callers. The match is exact, letter case included.
const UploadKind* uploadKind(const QString& kind)
{
    for (const UploadKind& row : kUploadKinds) {
        if (kind == QLatin1String(row.kind))
            return &row;
    }
    return nullptr;
}

// Text that is not a whole decimal number gives 0, which lies below the first entry and is refused
// as out of range for a library kind: "07" gives 7, "4a" gives 0.
int entryNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

TavoUpload::TavoUpload(TavoConfig* config, LibraryHandler* libraryHandler)
    : m_config(config)
    , m_libraryHandler(libraryHandler)
{
    // Body parsing and the copy of an update package go through this one thread as well, so
    // uploads queue behind one another there.
    m_checks.setMaxThreadCount(1);
}

void TavoUpload::warn(const char* prefix, const QString& text)
{
    qWarning().noquote() << prefix << text;
}

QString TavoUpload::updatePackagePath() const
{
    return m_libraryHandler ? m_libraryHandler->setting("updatePackagePath", QStringLiteral("/tmp/upload.pkg"))
                            : QStringLiteral("/tmp/upload.pkg");
}

// An empty result stands for a missing Content-Type, another media type or a missing boundary; the
// first of these is not logged here. The caller turns all three into one refusal.
QByteArray TavoUpload::getBoundary(const char* prefix, const QMap<QString, QString>& headers)
{
    QString value;
    bool found = false;
    // The map compares its keys with regard to case, so a direct lookup would miss a header
    // spelled "content-type".
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0) {
            value = it.value();
            found = true;
            break;
        }
    }
    if (!found)
        return QByteArray();
    if (!value.contains(QLatin1String("multipart/form-data"), Qt::CaseInsensitive)) {
        warn(prefix, QStringLiteral("Content-Type does not contain \"multipart/form-data\""));
        return QByteArray();
    }
    const QByteArray boundary = MultipartReader::boundaryOf(value.toUtf8());
    if (boundary.isEmpty())
        warn(prefix, QStringLiteral("Content-Type does not contain boundary marker"));
    return boundary;
}

// For a library kind the type is set before the range check, so it is filled in even when the
// result is false. True does not promise a path: it stays empty when the slot has no folder, and
// callers must test it. "lut_3d" with entry 4 gives "3d" and a path in that slot; entry 17 gives
// false.
bool TavoUpload::getFilePathForUpload(const QString& kind, int entry, const QString& fileName,
                                      QString& type, QString& path)
{
    type.clear();
    path.clear();
    if (const UploadKind* row = uploadKind(kind)) {
        type = QString::fromLatin1(row->code);
        if (entry < 1 || entry > row->entries)
            return false;
        const QString folder = m_libraryHandler->slotFolder(type, entry);
        // The folder name is expected to end in a separator, so the file name is simply appended;
        // with an empty file name the path is the folder itself.
        if (!folder.isEmpty())
            path = folder + fileName;
        return true;
    }
    if (kind == QLatin1String("update"))
        path = updatePackagePath();
    return true;
}

void TavoUpload::setUpdateStatusMessage(const QString& message)
{
    if (m_config)
        m_config->addStatusMessage(message);
}

void TavoUpload::refuse(const char* prefix, int code, const QString& message, UploadExchange* exchange,
                        const QString& subject)
{
    warn(prefix, message);
    setUploadErrorMessage(code, message, exchange, subject);
}

// An entry of 0, which unreadable text gives, is still shown; only negative ones are left out.
// Without a file name the result is the bare list, "kind lut_3d, entry 4".
QString TavoUpload::uploadSubject(const QString& kind, int entry, const QString& fileName)
{
    QStringList where;
    if (!kind.isEmpty())
        where << QStringLiteral("kind %1").arg(kind);
    if (entry >= 0)
        where << QStringLiteral("entry %1").arg(entry);
    if (fileName.isEmpty())
        return where.join(QStringLiteral(", "));
    return where.isEmpty() ? fileName : fileName + QStringLiteral(" (") + where.join(QStringLiteral(", ")) + ')';
}

// The text with the subject goes to standard error, the status messages and the answer, while the
// library control gets the bare message. The status is 400 whatever the error code.
void TavoUpload::setUploadErrorMessage(int errorCode, const QString& message, UploadExchange* exchange,
                                       const QString& subject)
{
    Q_UNUSED(errorCode)
    const QString text = QStringLiteral("Error: ") + (subject.isEmpty() ? QString() : subject + QStringLiteral(": ")) + message;
    std::fprintf(stderr, "'%s'\n", text.toUtf8().constData());
    setUpdateStatusMessage(text);
    if (m_config) {
        // The control is fetched, changed and stored whole, so that its other fields keep their
        // values.
        OAILibraryControl control = m_config->getLibraryControl();
        control.setErrorMsg(message);
        m_config->setLibraryControl(control);
    }
    if (exchange)
        exchange->respond(400, text.toUtf8() + "\r\n");
}

// Expects a file that has passed its check, with the check's output already beside it in workSlot.
// Naming and the user name file are finished inside the work slot, so a failure up to the folder
// swap leaves the library slot alone. reason is set on each failure.
bool TavoUpload::installChecked(const QString& workSlot, const QString& stagedFile,
                                const QString& type, int entry, QString& reason)
{
    const QFileInfo staged(stagedFile);
    const QString name = staged.fileName();
    // Only the last dot separates the suffix: "grade.v2.cube" splits into "grade.v2" and "cube",
    // and the unique name is sought for "grade.v2".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    const QString userName = m_libraryHandler->getUniqueUserName(type, entry, base);
    const QString newName = userName + QLatin1Char('.') + suffix;
    if (newName != name && !QFile::rename(stagedFile, QDir(workSlot).filePath(newName))) {
        reason = QStringLiteral("unable to name the uploaded file");
        return false;
    }
    QString cause;
    if (!fileops::writeFile(QDir(workSlot).filePath(QStringLiteral("username")), userName.toUtf8(), &cause)) {
        reason = QStringLiteral("unable to open username file: ") + cause;
        return false;
    }
    // The trailing separator is cut off for the swap. The empty case has to be tested first, since
    // there would be no character to cut.
    const QString slot = m_libraryHandler->slotFolder(type, entry);
    if (slot.isEmpty() || !fileops::installFolder(workSlot, slot.left(slot.size() - 1))) {
        reason = QStringLiteral("unable to store the upload in library entry %1").arg(entry);
        return false;
    }
    OAILibraryEntry registered;
    // Registered only once the folder is in place, so the configuration does not name a file that
    // failed to install. Entries count from 1 in the form and from 0 in the configuration: entry 4
    // is stored at index 3.
    registered.setFileName(newName);
    registered.setUserName(userName);
    m_config->setLibraryEntry(type, entry - 1, registered);
    return true;
}

// On false the request has already been answered, and the caller must just return. The later
// stages use m_config and m_libraryHandler without testing them, relying on the test made here.
bool TavoUpload::beginUpload(UploadExchange& exchange, const char* prefix, UploadStart& start)
{
    if (!m_config || !m_libraryHandler) {
        warn(prefix, QStringLiteral("_config is not valid, bailing"));
        exchange.respond(500, QByteArrayLiteral("Error: upload handler is not ready\r\n"));
        return false;
    }
    auto fail = [&](const QString& message) {
        refuse(prefix, kRequestError, message, &exchange);
        return false;
    };
    start.boundary = getBoundary(prefix, exchange.headers());
    if (start.boundary.isEmpty())
        return fail(QStringLiteral("could not find a valid boundary marker"));
    start.length = exchange.contentLength();
    if (start.length < 1)
        return fail(QStringLiteral("Content-Length not set"));
    start.work = m_libraryHandler->makeWorkDir(QStringLiteral("upload"));
    if (!start.work)
        return fail(QStringLiteral("unable to open output file"));
    // The slot is a subfolder because it is installed as a whole: the raw spool of a single upload
    // lies beside it and so does not end up in the library.
    start.workSlot = QDir(start.work->path()).filePath(QStringLiteral("slot"));
    QDir().mkpath(start.workSlot);
    return true;
}

// Must run while the request still holds its body. A body in a file costs only a descriptor, while
// any other device is read into memory; a null device gives an empty body. Copies of this object
// share the descriptor, which is closed with the last of them.
TavoUpload::UploadBody::UploadBody(QIODevice* device)
{
    auto* file = qobject_cast<QFileDevice*>(device);
    if (file && file->handle() >= 0) {
        m_fd = std::make_shared<FileHandle>(::dup(file->handle()));
        // The reader's position is kept separately because a buffered file may have moved the
        // descriptor's own offset further than what was consumed.
        m_position = file->pos();
    } else if (device) {
        m_bytes = device->readAll();
    }
}

TavoUpload::UploadBody::FileHandle::~FileHandle()
{
    if (fd >= 0)
        ::close(fd);
}

std::unique_ptr<QIODevice> TavoUpload::UploadBody::open() const
{
    if (m_fd && m_fd->fd >= 0) {
        auto file = std::make_unique<QFile>();
        // A descriptor of its own: the spool's name may be gone once the request is.
        const int fd = ::dup(m_fd->fd);
        if (fd >= 0 && file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && file->seek(m_position))
            return file;
        // Once opened, the file owns the descriptor and closes it, even when the seek fails. Only
        // a descriptor it did not take over is closed here; closing in both cases could hit a
        // number already reused by another thread.
        if (fd >= 0 && !file->isOpen())
            ::close(fd);
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(m_bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QString TavoUpload::formValue(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

// Form parts may come in any order, so nothing here depends on the kind; a form without one keeps
// the default "update", and a missing entry stays -1. The first failure ends the parse, and the
// result still carries the fields read so far, which lets the refusal name the upload.
TavoUpload::SingleParse TavoUpload::parseSingle(QIODevice* body, const UploadStart& start, const QString& spool)
{
    SingleParse parsed;
    auto fail = [&parsed](int code, const QString& message) {
        parsed.errorCode = code;
        parsed.error = message;
        return parsed;
    };
    bool foundKind = false, foundEntry = false;
    MultipartReader reader(body, start.length, start.boundary, kChunkSize);
    MultipartReader::Part part;
    while (true) {
        const MultipartReader::Next next = reader.nextPart(part);
        if (next == MultipartReader::Next::End)
            break;
        if (next == MultipartReader::Next::Error)
            return fail(kRequestError, reader.error());
        if (!part.hasDisposition)
            return fail(kRequestError, QStringLiteral("Content-Disposition is missing"));
        if (part.name == QLatin1String("file")) {
            if (!part.hasFileName)
                return fail(kRequestError,
                            QStringLiteral("Missing params foundKind:%1, foundEntryNum:%2, foundFileName:false")
                                .arg(foundKind ? "true" : "false", foundEntry ? "true" : "false"));
            // There is one spool file, and a second file part would truncate what the first one
            // wrote.
            if (parsed.foundFile)
                return fail(kRequestError, QStringLiteral("more than one file in the upload"));
            parsed.foundFile = true;
            parsed.fileName = library::lastPathComponent(part.fileName);
            qInfo().noquote() << kPrefix << "found file section for:" << parsed.fileName;
            QFile out(spool);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return fail(kWriteError, QStringLiteral("unable to open output file: ") + out.errorString());
            if (!reader.readBody(&out))
                return fail(reader.writeFailed() ? kWriteError : kRequestError,
                            reader.writeFailed() ? QStringLiteral("error writing uploaded file")
                                                 : QStringLiteral("problem reading uploaded file"));
            continue;
        }
        QByteArray value;
        // The length limit keeps a form field from filling memory. A field that is repeated takes
        // its last value.
        if (!reader.readValue(value, kMaxValueBytes))
            return fail(kRequestError, reader.error() == QLatin1String("too large")
                                           ? QStringLiteral("form field '%1' is too long").arg(part.name)
                                           : QStringLiteral("form data is missing"));
        if (part.name == QLatin1String("kind")) {
            parsed.kind = formValue(value).trimmed();
            foundKind = true;
        } else if (part.name == QLatin1String("entry")) {
            parsed.entry = entryNumber(formValue(value).trimmed());
            foundEntry = true;
        } else {
            qInfo().noquote() << kPrefix << "unknown form with name:" << part.name;
        }
    }
    if (!parsed.foundFile)
        return fail(kRequestError, QStringLiteral("request not in proper format"));
    return parsed;
}

// Starts on the event loop, where the body is captured before the worker needs it. Both closures
// hold a copy of start and with it the work folder, so the spool outlasts the step from parsing to
// installing.
void TavoUpload::receiveFile(std::shared_ptr<UploadExchange> exchange)
{
    UploadStart start;
    if (!beginUpload(*exchange, kPrefix, start))
        return;
    const QString spool = QDir(start.work->path()).filePath(QStringLiteral("upload.data"));
    const UploadBody body(exchange->body());
    offLoop<SingleParse>([body, start, spool]() { return parseSingle(body.open().get(), start, spool); },
                         [this, exchange, start, spool](const SingleParse& parsed) {
                             installSingle(exchange, start, spool, parsed);
                         });
}

// Runs on the event loop with the finished parse. The order of the tests matters: the update
// branch returns first, so an empty type after it can only mean an unknown kind.
void TavoUpload::installSingle(std::shared_ptr<UploadExchange> exchange, const UploadStart& start,
                               const QString& spool, const SingleParse& parsed)
{
    const QString& kind = parsed.kind;
    const int entry = parsed.entry;
    const QString& fileName = parsed.fileName;
    const QString subject = uploadSubject(kind, entry, fileName);
    auto fail = [&](int code, const QString& message) { refuse(kPrefix, code, message, exchange.get(), subject); };
    if (parsed.errorCode)
        return fail(parsed.errorCode, parsed.error);
    QString type;
    QString path;
    // Fails only for library kinds: a missing entry (-1) is refused for "lut_3d" but has no
    // meaning for "update".
    if (!getFilePathForUpload(kind, entry, QString(), type, path))
        return fail(kRequestError, QStringLiteral("entry is out of range"));
    if (kind == QLatin1String("update")) {
        // An update package is large: it is copied into place off the event loop too.
        setUpdateStatusMessage(QStringLiteral("Upload started"));
        // The captured work folder keeps the spool on disk until the copy ends. Path and subject
        // are captured by value, as the locals here are gone by the time the result arrives.
        offLoop<bool>([spool, path, work = start.work]() { return fileops::copyFileAtomic(spool, path); },
                      [this, exchange, path, subject](const bool& copied) {
                          if (!copied)
                              return refuse(kPrefix, kWriteError, QStringLiteral("error writing uploaded file"),
                                            exchange.get(), subject);
                          qInfo().noquote() << kPrefix << "upload complete to" << path;
                          setUpdateStatusMessage(QStringLiteral("Upload complete"));
                          // The update is requested only after a successful copy, so it cannot be
                          // triggered on a package that was not fully written.
                          OAISystemConfig request;
                          request.setUpdateRequest(true);
                          m_config->setSystemConfig(request);
                          exchange->respond(200, QByteArray());
                      });
        return;
    }
    if (type.isEmpty())
        return fail(kRequestError, QStringLiteral("unknown upload kind '%1'").arg(kind));
    if (path.isEmpty())
        return fail(kRequestError, QStringLiteral("no preset folder for the current transform mode"));
    if (!library::isPlainEntryName(fileName))
        return fail(kRequestError, QStringLiteral("invalid file name '%1'").arg(fileName));

    const QString staged = QDir(start.workSlot).filePath(fileName);
    // Both names lie in the same work folder, so this moves the file without copying its data. The
    // name was tested just above because it becomes part of a path here.
    if (!QFile::rename(spool, staged))
        return fail(kWriteError, QStringLiteral("unable to open output file"));
    checkAndInstall(std::move(exchange), start, subject, staged, type, entry, kPrefix, path + fileName);
}

// Checks, installs and answers in that order, for both routes. finish captures its values by copy,
// since the references passed in may not outlive this call when the check runs on the worker.
void TavoUpload::checkAndInstall(std::shared_ptr<UploadExchange> exchange, const UploadStart& start,
                                 const QString& subject, const QString& staged, const QString& type, int entry, const char* prefix,
                                 const QString& target)
{
    // The work folder lives until the upload is installed or refused.
    auto finish = [this, exchange, work = start.work, workSlot = start.workSlot, subject, staged, type, entry, prefix,
                   target](bool checked, QString reason) {
        if (!checked || !installChecked(workSlot, staged, type, entry, reason))
            return refuse(prefix, kWriteError, reason, exchange.get(), subject);
        qInfo().noquote() << prefix << "upload complete to" << target;
        exchange->respond(200, QByteArray());
    };
    // Files are checked off the event loop; a preset's check takes what it needs of the
    // library state first, and its work folder goes with it on the worker thread.
    std::function<bool(QString&)> check;
    if (checksFileAlone(type))
        check = [staged, type](QString& reason) { return checkFile(staged, type, reason); };
    else if (type == QLatin1String("sp"))
        check = m_libraryHandler->validatePresetCheck(QFileInfo(staged).path());
    // A type with no check to hand over, or a preset for which none was returned, is checked right
    // here on the event loop and answered before the call returns.
    if (!check) {
        QString reason;
        const bool checked = checkUploadFile(staged, type, reason);
        finish(checked, reason);
        return;
    }
    // The verdict and its reason travel back together, and finish then touches the library on the
    // event loop.
    offLoop<std::pair<bool, QString>>(
        [check = std::move(check)]() {
            QString reason;
            const bool checked = check(reason);
            return std::make_pair(checked, reason);
        },
        [finish](const std::pair<bool, QString>& result) { finish(result.first, result.second); });
}
