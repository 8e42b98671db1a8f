/*
 * Builds the web front end as one tree and runs its life from construction to shutdown. A request
 * passes the host and same-origin checks and, when switched on, the login; then its path picks the
 * API gate, a file folder or a redirect. The gate hands API requests to the router, unless they
 * would change settings that cannot be saved at the moment. The store's signals put the login into
 * the tree or take it out while the server runs. After shutdown the parts are gone, so the entry
 * points test for them first.
 */
#include "TavoWebServer.h"

#include "OAIApiRequestHandler.h"
#include "OAIApiRouter.h"
#include "tavoconfig.h"
#include "TavoWebServerApiHandler.h"
#include "WebServerAuth.h"
#include "filesystemhandler.h"
#include "hostcheckmiddleware.h"
#include "libraryservices.h"
#include "sameoriginmiddleware.h"
#include "secretfile.h"
#include "servedfiles.h"
#include "socket.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QSharedPointer>

#include <cstdio>

namespace {

// The names the unit answers to: its configured host name and the system's, under the domains
// the resolver configuration gives it (read at each check: DHCP may rewrite it).
QHttpEngine::HostCheckMiddleware::OwnNames unitNames(const TavoConfig* config,
                                                     const QString& resolvConfPath)
{
    QHttpEngine::HostCheckMiddleware::OwnNames own;
    own.names.append(QHostInfo::localHostName());
    // Asked from the store at each check, so a changed host name counts without a restart. Without
    // a store the system's name is the one left.
    if (config)
        own.names.append(config->systemConfig().getHostName());
    own.domains = QHttpEngine::HostCheckMiddleware::resolverDomains(resolvConfPath);
    return own;
}

} // namespace

// Owns what the front end is made of; the store is not part of it and must outlive the callbacks
// that hold its pointer.
struct TavoWebServer::Parts {
    // The lambda copies the path: it runs long after the constructor's reference argument may be
    // gone.
    Parts(const QString& realm, const TavoConfig* config, const QString& resolvConfPath)
        : hostCheck([config, resolvConfPath]() { return unitNames(config, resolvConfPath); }),
          login(realm)
    {
    }
    // After shutdown() both pointers are null and the deletes do nothing; they count when Parts
    // goes away without it.
    ~Parts()
    {
        delete router;
        delete gate;
    }

    QHttpEngine::Server server;
    QHttpEngine::Handler root;
    QHttpEngine::FilesystemHandler webFiles;
    QHttpEngine::FilesystemHandler libraryFiles;
    QHttpEngine::FilesystemHandler presetFiles;
    QHttpEngine::FilesystemHandler sharedFiles;
    QHttpEngine::HostCheckMiddleware hostCheck;
    QHttpEngine::SameOriginMiddleware sameOrigin;
    WebServerAuth login;
    // Plain pointers, unlike the members above, so that shutdown() can delete gate and router in
    // an order of its own before the rest.
    OpenAPI::OAIApiRequestHandler* gate = nullptr;
    OpenAPI::OAIApiRouter* router = nullptr;
};

TavoWebServer::TavoWebServer(TavoConfig* config, QHostAddress listenAddress, int listenPort,
                             const QString& www, const QString& libDir, const QString& presetDir,
                             const WebServerSettings& settings)
    : store(config), address(listenAddress), port(listenPort),
      initialPassword(settings.initialPassword),
      parts(std::make_unique<Parts>(QStringLiteral("ORVU Tintora"), config, settings.resolvConfPath))
{
    parts->server.setLimits(settings.limits);
    parts->gate = new OpenAPI::OAIApiRequestHandler();
    parts->router = new OpenAPI::OAIApiRouter();

    LibraryHandlerInterface* library = store ? store->libraryHandler() : nullptr;
    // Shared with the router, which keeps the handler alive after this constructor returns. The
    // handler gets a plain pointer to the login, which lives in Parts.
    QSharedPointer<TavoWebServerApiHandler> handler(new TavoWebServerApiHandler());
    handler->init(store, library, libDir,
                  settings.libraryActionsFactory ? settings.libraryActionsFactory(store) : nullptr,
                  settings.uploadReaderFactory ? settings.uploadReaderFactory(store) : nullptr);
    handler->setAuth(&parts->login);
    parts->router->setOAIDefaultApiHandler(handler);
    parts->router->setUpRoutes();

    OpenAPI::OAIApiRouter* router = parts->router;
    if (store) {
        TavoConfig* config = store;
        // The folder is looked up when the gate asks, not now, so a change of the library's work
        // folder is followed.
        parts->gate->setSpoolFolder([config]() {
            LibraryHandlerInterface* library = config->libraryHandler();
            return library ? library->workFolder() : QDir::tempPath();
        });
    }
    parts->gate->setRouteCheck([router](QHttpEngine::Socket* socket) { return router->hasRoute(socket); });
    // The gate is the context object, so the connection ends with it. The direct connection
    // handles the request within the signal's emission, while the socket the gate passes is at
    // hand.
    connect(parts->gate, &OpenAPI::OAIApiRequestHandler::requestReceived, parts->gate,
            [router, config = store](QHttpEngine::Socket* socket) {
                // While the settings cannot be saved, a change would be acknowledged and then
                // lost: refuse it with the reason until a save succeeds again.
                if (config && config->saveFailed() && router->changesSettings(socket)) {
                    // Requests that change no settings still go through to the router, so the unit
                    // can be read while its storage is full.
                    socket->writeText(QHttpEngine::Socket::InsufficientStorage,
                                      "Error: " + config->saveFailure().toUtf8() + "\r\n");
                    return;
                }
                router->processRequest(socket);
            },
            Qt::DirectConnection);

    if (store) {
        connect(store, &TavoConfig::authDisabled, this, &TavoWebServer::disableAuth);
        connect(store, &TavoConfig::authEnabled, this, &TavoWebServer::enableAuth);
        connect(store, &TavoConfig::authReset, this, &TavoWebServer::resetAuthToDefault);
    }

    QHttpEngine::Handler& root = parts->root;
    // Before the login, which stays after them when switched off and on.
    root.addMiddleware(&parts->hostCheck);
    // Added ahead of the login, both checks also run while the login is off.
    root.addMiddleware(&parts->sameOrigin);
    root.addSubHandler(QRegExp(QStringLiteral("^v2")), parts->gate);
    parts->sharedFiles.setDocumentRoot(settings.sharedFilesDir);
    root.addSubHandler(QRegExp(QStringLiteral("^files/")), &parts->sharedFiles);
    root.addRedirect(QRegExp(QStringLiteral("^tintora_upnp_ssdp_1.xml")),
                     QStringLiteral("/files/tintora_upnp_ssdp_1.xml"));
    parts->libraryFiles.setDocumentRoot(libDir + QLatin1Char('/'));
    parts->libraryFiles.setHeaderRule(
        [](QHttpEngine::Socket* socket, const QString& path, const QString&, const QByteArray& leading) {
            servedfiles::libraryFileHeaders(socket, path, leading);
        });
    root.addSubHandler(QRegExp(QStringLiteral("^library/")), &parts->libraryFiles);
    parts->presetFiles.setDocumentRoot(presetDir + QLatin1Char('/'));
    parts->presetFiles.setHeaderRule(
        [](QHttpEngine::Socket* socket, const QString& path, const QString&, const QByteArray&) {
            servedfiles::presetFileHeaders(socket, path);
        });
    root.addSubHandler(QRegExp(QStringLiteral("^presets/")), &parts->presetFiles);
    parts->webFiles.setDocumentRoot(www);
    parts->webFiles.setHeaderRule(
        [](QHttpEngine::Socket* socket, const QString&, const QString& file, const QByteArray&) {
            servedfiles::webPageHeaders(socket, file);
        });
    // The empty pattern matches every path, so the web UI comes after the API and the file
    // folders: sub-handlers are tried in the order they were added.
    root.addSubHandler(QRegExp(QString()), &parts->webFiles);
    // Patterns see the path without its leading slash. "api" and "api/" are redirected, while
    // "api/index.html" does not match and so cannot loop.
    root.addRedirect(QRegExp(QStringLiteral("^api[/]{0,1}$")), QStringLiteral("/api/index.html"));
    root.addRedirect(QRegExp(QStringLiteral("^[/]{0,1}$")), QStringLiteral("/index.html"));

    WebServerAuth& login = parts->login;
    // A request whose login waited in line goes on from the root as the server handed it in.
    login.setResume([&root](QHttpEngine::Socket* socket) { root.route(socket, socket->path().mid(1)); });
    // An address that logged in is the last to make room at the connection limit.
    parts->server.setKnownClient([&login](const QHostAddress& peer) { return login.isKnown(peer); });
    // A connection from the daemons' address is a daemon's once its request carries the key.
    parts->server.setDaemonRequest(&WebServerAuth::isDaemonHead);
    login.setFilePath(store ? store->configDir() : QString(), QStringLiteral("authPass"));
    login.setThrottle(settings.loginThrottle);
    loadDeviceKey(false);
    QString hash = login.hashedPasswordFromFile();
    const QString user = QString::fromLatin1(WebServerAuth::kWebUser);
    login.add(user, hash);
    // The initial password counts while the file holds no hash; a stored one takes precedence.
    if (hash.isEmpty())
        hash = WebServerAuth::hashPassword(initialPassword);
    if (!hash.isEmpty() && store && store->isAuthEnabled()) {
        login.add(user, hash);
        root.addMiddleware(&login);
    }

    // The tree is handed over when it is complete; listening begins later, in start().
    parts->server.setHandler(&root);
}

TavoWebServer::~TavoWebServer()
{
    shutdown();
}

// May be called again while listening: the old listener is closed first, which frees the port for
// the new one. Returns false when listening fails or after shutdown().
bool TavoWebServer::start()
{
    if (!parts)
        return false;
    if (parts->server.isListening())
        parts->server.close();
    return parts->server.listen(address, static_cast<quint16>(port));
}

quint16 TavoWebServer::listeningPort() const
{
    return parts && parts->server.isListening() ? parts->server.serverPort() : 0;
}

// Runs once; a second call, such as the destructor's after an explicit shutdown, finds no parts
// and returns. The server closes first so that no new connection comes in, then the gate goes
// before the router its callbacks point to.
void TavoWebServer::shutdown()
{
    if (!parts)
        return;
    fprintf(stderr, "webserver: start shutdown\n");
    fprintf(stderr, "start close of server\n");
    parts->server.close();
    delete parts->gate;
    parts->gate = nullptr;
    delete parts->router;
    parts->router = nullptr;
    parts.reset();
    fprintf(stderr, "webserver: end close of server\n");
    fprintf(stderr, "webserver: end shutdown\n");
}

// The store may still signal after shutdown(), hence the test. The password and the other two
// checks stay as they are.
void TavoWebServer::disableAuth()
{
    if (parts)
        parts->root.removeMiddleware(&parts->login);
}

void TavoWebServer::enableAuth()
{
    if (!parts)
        return;
    // Taken out first, so that a repeated signal does not leave the login in the tree twice. The
    // hash is read again, since the file may have changed while the login was off.
    parts->root.removeMiddleware(&parts->login);
    QString hash = parts->login.hashedPasswordFromFile();
    if (hash.isEmpty())
        hash = WebServerAuth::hashPassword(initialPassword);
    if (!hash.isEmpty()) {
        parts->login.add(QString::fromLatin1(WebServerAuth::kWebUser), hash);
        parts->root.addMiddleware(&parts->login);
    }
}

// Needs parts. Without a store the path is empty: the key then lasts for this run, and no warning
// is printed because there was no place to save it.
void TavoWebServer::loadDeviceKey(bool fresh)
{
    const QString path =
        store ? QDir(store->configDir()).filePath(QStringLiteral("loginCookieKey")) : QString();
    // With the file gone, loadOrCreateSecretKey() has nothing to read and makes a new key.
    if (fresh && !path.isEmpty())
        QFile::remove(path);
    bool saved = false;
    parts->login.setDeviceKey(loadOrCreateSecretKey(path, DeviceCookie::kKeyBytes, saved));
    if (!saved && !path.isEmpty())
        fprintf(stderr, "webserver: could not save the login cookie key in '%s': browsers count "
                        "as new after a restart\n", qPrintable(path));
}

// Renews the cookie key, puts the initial password in memory and leaves the login out of the tree;
// enableAuth() is what puts it back.
void TavoWebServer::resetAuthToDefault()
{
    if (!parts)
        return;
    loadDeviceKey(true);
    parts->root.removeMiddleware(&parts->login);
    parts->login.add(QString::fromLatin1(WebServerAuth::kWebUser),
                     WebServerAuth::hashPassword(initialPassword));
}
