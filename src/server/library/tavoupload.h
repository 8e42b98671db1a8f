// Uploads into the library, the presets and the update package: POST "/v2/upload" (one file)
// and POST "/v2/uploadMultiple" (a set of files into one slot). A multipart/form-data body is
// read in full into a private work folder, checked and converted there, and only then put in
// place of the target slot in one step; a refused upload leaves the slot as it was and says
// why (status 400 with the reason, "updateMsg" and the library control's "errorMsg").
#pragma once

#include "multipartreader.h"
#include "uploadexchange.h"
#include "workfolder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

#include <cstdio>

class LibraryHandler;
class TavoConfig;

class TavoUpload
{
public:
    TavoUpload(TavoConfig* config, LibraryHandler* libraryHandler);

    // Entry points for portad's REST request object (null when the sender is not a request).
    template <class Request>
    void uploadFile(Request* request)
    {
        if (!request) {
            warn("TavoUpload::uploadFile", "reqObj is not valid, bailing");
            return;
        }
        receiveFile(std::make_shared<RequestUploadExchange<Request>>(request));
    }
    template <class Request>
    void uploadMultipleFiles(Request* request)
    {
        if (!request) {
            warn("TavoUpload::uploadMultipleFiles", "reqObj is not valid, bailing");
            return;
        }
        receiveMultipleFiles(std::make_shared<RequestUploadExchange<Request>>(request));
    }

    // The answer comes later, from the event loop: the body is read and a file that needs no
    // library state (tables, matrices, images, AMF) is checked and converted on a worker
    // thread, so that a large upload does not hold up the other requests.
    void receiveFile(std::shared_ptr<UploadExchange> exchange);
    void receiveMultipleFiles(std::shared_ptr<UploadExchange> exchange);

    // Type code and final path of an upload of kind into entry; false when the entry is out
    // of range for a library kind. Touches nothing on disk. "update" gives the update package
    // path; unknown kinds give empty type and path.
    bool getFilePathForUpload(const QString& kind, int entry, const QString& fileName,
                              QString& type, QString& path);
    // Checks the stored file at path for library type and writes "info" and "binary" beside
    // it; reason tells why a file is refused.
    bool checkUploadFile(const QString& path, const QString& type, QString& reason);

    // Adds message, with the time in UTC after it (" (2026-12-19 11:45:00 UTC)"), to the front
    // of the status messages.
    void setUpdateStatusMessage(const QString& message);
    // Reports a refused upload: standard error, "updateMsg", the library control's
    // "errorMsg", and status 400 with the text when an exchange is given.
    // subject names the upload (uploadSubject) in the status message and the answer.
    void setUploadErrorMessage(int errorCode, const QString& message, UploadExchange* exchange,
                               const QString& subject = QString());
    // What an upload is about for its messages: 'grade.cube (kind lut_3d, entry 4)', with the
    // parts that the request has given so far (entry below 0: none).
    static QString uploadSubject(const QString& kind, int entry, const QString& fileName);

    // The boundary of a request's Content-Type (header name matched without regard to case).
    static QByteArray getBoundary(const char* prefix, const QMap<QString, QString>& headers);

    // Where the update package goes: setting "updatePackagePath", default "/tmp/upload.pkg".
    QString updatePackagePath() const;

private:
    // Error codes and the longest form-field value, the same for both upload routes.
    static constexpr int kMaxValueBytes = MultipartReader::kMaxHeaderLine;
    static constexpr int kRequestError = 202;
    static constexpr int kWriteError = 99;

    struct UploadStart
    {
        QByteArray boundary;
        qint64 length = 0;
        std::shared_ptr<WorkFolder> work; // private, outside the library tree
        QString workSlot;                 // the new slot folder being built
    };
    // A request body that the worker thread reads: a descriptor of the spooled body (which
    // stays readable when the request and its spool are gone), else a copy of the bytes.
    class UploadBody
    {
    public:
        explicit UploadBody(QIODevice* device);
        // A device of its own over the whole body, for the thread that calls it.
        std::unique_ptr<QIODevice> open() const;

    private:
        struct FileHandle
        {
            explicit FileHandle(int handle) : fd(handle) {}
            ~FileHandle();
            int fd;
        };
        std::shared_ptr<FileHandle> m_fd;
        qint64 m_position = 0;
        QByteArray m_bytes;
    };
    // What the single-file form held, or the first refusal (errorCode not 0).
    struct SingleParse
    {
        QString kind = QStringLiteral("update");
        int entry = -1;
        QString fileName;
        bool foundFile = false;
        int errorCode = 0;
        QString error;
    };
    // Reads the form; the file goes to spool. Touches no library state (runs off the loop).
    static SingleParse parseSingle(QIODevice* body, const UploadStart& start, const QString& spool);
    void installSingle(std::shared_ptr<UploadExchange> exchange, const UploadStart& start, const QString& spool,
                       const SingleParse& parsed);
    // What the multiple-file form held: the files are in the work slot.
    struct MultipleParse
    {
        QString kind;
        int entry = -1;
        QString selection;
        QStringList written; // file names in the work slot, in body order, each once
        int errorCode = 0;
        QString error;
    };
    static MultipleParse parseMultiple(QIODevice* body, const UploadStart& start);
    void installMultiple(std::shared_ptr<UploadExchange> exchange, const UploadStart& start,
                         const MultipleParse& parsed);
    // Runs work on the worker thread, then done with its result on the event loop (dropped
    // when this object is gone first).
    template <class Result>
    void offLoop(std::function<Result()> work, std::function<void(const Result&)> done)
    {
        QObject* context = &m_context;
        m_checks.start([context, work = std::move(work), done = std::move(done)]() mutable {
            const Result result = work();
            // What the work held (the work folder among it) is let go before the answer.
            work = nullptr;
            QMetaObject::invokeMethod(
                context,
                [done = std::move(done), result]() mutable {
                    // What done holds (the exchange, the work folder) is let go here, on the
                    // event loop, once it has answered: the posted call itself may be freed
                    // later by the worker thread, which keeps a reference until it has posted.
                    std::function<void(const Result&)> call;
                    call.swap(done);
                    call(result);
                },
                Qt::QueuedConnection);
        });
    }
    // The checks every upload starts with; false when the request was refused.
    bool beginUpload(UploadExchange& exchange, const char* prefix, UploadStart& start);
    // A form value: up to a first NUL byte, Latin-1.
    static QString formValue(const QByteArray& bytes);
    static void warn(const char* prefix, const QString& text);
    // Logs a refusal under prefix and reports it (setUploadErrorMessage).
    void refuse(const char* prefix, int code, const QString& message, UploadExchange* exchange,
                const QString& subject = QString());
    bool installChecked(const QString& workSlot, const QString& stagedFile, const QString& type,
                        int entry, QString& reason);
    // Checks the staged file, then on the event loop installs it into entry and answers
    // (200, or 400 with the reason); target names the upload in the log.
    void checkAndInstall(std::shared_ptr<UploadExchange> exchange, const UploadStart& start, const QString& subject,
                         const QString& staged,
                         const QString& type, int entry, const char* prefix, const QString& target);
    // The kinds whose check reads only the file and writes only beside it.
    static bool checksFileAlone(const QString& type);
    static bool checkFile(const QString& path, const QString& type, QString& reason);

    TavoConfig* m_config;
    LibraryHandler* m_libraryHandler;
    // Receives the results of the checks; pending ones are dropped with it. Destroyed after
    // m_checks, which waits for a running check.
    QObject m_context;
    // One check at a time: a second large table would double the memory a check takes.
    QThreadPool m_checks;
};
