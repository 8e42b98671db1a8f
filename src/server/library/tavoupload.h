// Uploads into the library, the presets and the update package: POST "/v2/upload" (one file)
// and POST "/v2/uploadMultiple" (a set of files into one slot). A multipart/form-data body is
// read in full into a private work folder, checked and converted there, and only then put in
// place of the target slot in one step; a refused upload leaves the slot as it was and says
// why (status 400 with the reason, "updateMsg" and the library control's "errorMsg").
#pragma once

#include "multipartreader.h"
#include "uploadexchange.h"

#include <QString>
#include <QTemporaryDir>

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
        RequestUploadExchange<Request> exchange(request);
        receiveFile(exchange);
    }
    template <class Request>
    void uploadMultipleFiles(Request* request)
    {
        if (!request) {
            warn("TavoUpload::uploadMultipleFiles", "reqObj is not valid, bailing");
            return;
        }
        RequestUploadExchange<Request> exchange(request);
        receiveMultipleFiles(exchange);
    }

    void receiveFile(UploadExchange& exchange);
    void receiveMultipleFiles(UploadExchange& exchange);

    // Type code and final path of an upload of kind into entry; false when the entry is out
    // of range for a library kind. Touches nothing on disk. "update" gives the update package
    // path; unknown kinds give empty type and path.
    bool getFilePathForUpload(const QString& kind, int entry, const QString& fileName,
                              QString& type, QString& path);
    // Checks the stored file at path for library type and writes "info" and "binary" beside
    // it; reason tells why a file is refused.
    bool checkUploadFile(const QString& path, const QString& type, QString& reason);

    void setUpdateStatusMessage(const QString& message);
    // Reports a refused upload: standard error, "updateMsg", the library control's
    // "errorMsg", and status 400 with the text when an exchange is given.
    void setUploadErrorMessage(int errorCode, const QString& message, UploadExchange* exchange);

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
        std::unique_ptr<QTemporaryDir> work; // private, outside the library tree
        QString workSlot;                    // the new slot folder being built
    };
    // The checks every upload starts with; false when the request was refused.
    bool beginUpload(UploadExchange& exchange, const char* prefix, UploadStart& start);
    // A form value: up to a first NUL byte, Latin-1.
    static QString formValue(const QByteArray& bytes);
    static void warn(const char* prefix, const QString& text);
    bool installChecked(const QString& workSlot, const QString& stagedFile, const QString& type,
                        int entry, QString& reason);

    TavoConfig* m_config;
    LibraryHandler* m_libraryHandler;
};
