// portad's HTTP front end: the server, the handler tree (API, shared files, library, presets,
// web UI), the redirects, the Host and same-origin checks, the web login and the API's gate,
// router and handler. The configuration store switches the login on and off through its
// signals.
#pragma once

#include "basicauthmiddleware.h"
#include "server.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class LibraryActionsInterface;
class TavoConfig;
class UploadReaderInterface;

// The settings of the front end that are not start options.
struct WebServerSettings {
    QString initialPassword = QStringLiteral("velum"); // web password while no file holds one
    QString sharedFilesDir = QStringLiteral("/var/www/html/");
    // Where the unit's DNS domains are read: names under them are the unit's own.
    QString resolvConfPath = QStringLiteral("/etc/resolv.conf");
    QHttpEngine::ServerLimits limits;
    QHttpEngine::LoginThrottle loginThrottle;
    // Create the library actions and the upload reader over the store's library handler;
    // none when empty (the operations that need them then answer an error).
    std::function<std::unique_ptr<LibraryActionsInterface>(TavoConfig*)> libraryActionsFactory;
    std::function<std::unique_ptr<UploadReaderInterface>(TavoConfig*)> uploadReaderFactory;
};

class TavoWebServer : public QObject
{
    Q_OBJECT

public:
    TavoWebServer(TavoConfig* store, QHostAddress address, int port, const QString& www,
                  const QString& libDir, const QString& presetDir,
                  const WebServerSettings& settings = WebServerSettings());
    ~TavoWebServer() override;

    bool start();
    void shutdown();
    // The port listened on (the system's choice when 0 was asked for); 0 when not listening.
    quint16 listeningPort() const;

private slots:
    void disableAuth();
    void enableAuth();
    void resetAuthToDefault();

private:
    struct Parts;

    // Hands the login the device-cookie key of the configuration folder; `fresh`: a new one,
    // so that no cookie handed out before is trusted.
    void loadDeviceKey(bool fresh);

    TavoConfig* store;
    QHostAddress address;
    int port;
    QString initialPassword;
    std::unique_ptr<Parts> parts;
};
