// portad's REST handler: every API operation as reads and writes of the configuration store,
// library actions and uploads. Writes of the resources that only the daemons report need the
// daemon key. The stores on disk are saved every second.
#pragma once

#include "OAIDefaultApiHandler.h"
#include "statusanswer.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <memory>

class LibraryActionsInterface;
class LibraryHandlerInterface;
class QTimer;
class TavoConfig;
class UploadReaderInterface;
class WebServerAuth;

namespace OpenAPI {
class OAIDefaultApiRequest;
}

class TavoWebServerApiHandler : public OpenAPI::OAIDefaultApiHandler
{
    Q_OBJECT

public:
    TavoWebServerApiHandler();
    ~TavoWebServerApiHandler() override;

    // Attaches the store and the library (any may be null), takes the library actions and the
    // upload reader, and starts the 1000 ms save timer.
    void init(TavoConfig* store, LibraryHandlerInterface* library, const QString& libDir,
              std::unique_ptr<LibraryActionsInterface> libraryActions = {},
              std::unique_ptr<UploadReaderInterface> uploadReader = {});
    void setAuth(WebServerAuth* auth);

    // The operation slots (overrides of the handler base).
#include "TavoWebServerApiHandlerOperations.inc"

public slots:
    // True when the headers carry "X-API-KEY" (name in any letter case) with the daemon key;
    // within a request the value must also be the key byte for byte as the socket received it.
    bool isRequestFromDaemon(QMap<QString, QString> headers);

private:
    OpenAPI::OAIDefaultApiRequest* apiRequest() const;
    bool hasNetDevice(qint32 index) const;
    static QString notPublicText();
    static QString noNetDeviceText();
    // The time of the last accepted write of a resource that the daemons report continuously,
    // and the headers that tell it to a reader: "Last-Modified" (none before the first write)
    // and "Date", both HTTP dates, so that a reader sees how old the report is by the server's
    // own clock.
    void noteWritten(const QString& path);
    QMultiMap<QString, QString> writeTimeHeaders(const QString& path) const;

    TavoConfig* store = nullptr;
    QHash<QString, QDateTime> lastWritten;
    std::unique_ptr<UploadReaderInterface> upload;
    LibraryHandlerInterface* library = nullptr;
    std::unique_ptr<LibraryActionsInterface> actions;
    QString libraryFolder;
    QTimer* saveTimer = nullptr;
    WebServerAuth* auth = nullptr;
    // The general status answer's frame and the texts of its last moment.
    statusanswer::Splicer statusSplicer;
    statusanswer::MomentTexts momentTexts;
};
