// Turns one complete API request into one call of one operation: the key "METHOD path",
// lower-cased, is looked up among the fixed routes, then tried against the path templates
// that hold the network-device index; nothing matching is answered 404.
#pragma once

#include <QMap>
#include <QObject>
#include <QRegularExpressionMatch>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace QHttpEngine {
class Socket;
}

namespace OpenAPI {

class OAIDefaultApiHandler;
class OAIDefaultApiRequest;

// The route tables, generated from the API's route list.
struct OAIFixedRoute {
    const char* method;
    const char* path;
    void (OAIDefaultApiRequest::*request)();
    const char* const* contentTypes; // stored as "Content-Type" one after the other
    bool changesSettings;            // a user's write, refused while settings cannot be saved
};
struct OAIIndexRoute {
    const char* method;
    const char* path;
    void (OAIDefaultApiRequest::*request)(const QString&);
    bool changesSettings;
};
extern const OAIFixedRoute kOAIFixedRoutes[];
extern const int kOAIFixedRouteCount;
extern const OAIIndexRoute kOAIIndexRoutes[];
extern const int kOAIIndexRouteCount;

class OAIApiRouter : public QObject
{
    Q_OBJECT

public:
    OAIApiRouter();
    ~OAIApiRouter() override;

    virtual void createApiHandlers();
    void setOAIDefaultApiHandler(QSharedPointer<OAIDefaultApiHandler> handler);
    void setUpRoutes();
    void processRequest(QHttpEngine::Socket* socket);
    // Whether some operation takes this method and path (decided on the request head alone).
    bool hasRoute(QHttpEngine::Socket* socket);
    // Whether the request's operation changes what is saved (a user's write).
    bool changesSettings(QHttpEngine::Socket* socket);
    static void answerNotFound(QHttpEngine::Socket* socket);

    bool handleRequest(QHttpEngine::Socket* socket);
    bool handleRequestAndExtractPathParam(QHttpEngine::Socket* socket);
    QRegularExpressionMatch getRequestMatch(QString serverTemplatePath, QString requestPath);

    // "METHOD path" lower-cased; the method is empty for one that has no name here.
    static QString routeKey(const QString& method, const QString& path);

private:
    static QString methodName(QHttpEngine::Socket* socket);
    // Index of the path template that matches, -1 for none; index gets its {devIdx}.
    int matchIndexRoute(const QString& requestKey, QString* index);
    OAIDefaultApiRequest* newRequest(QHttpEngine::Socket* socket);

    QMap<QString, std::function<void(QHttpEngine::Socket*)>> routes;
    QSharedPointer<OAIDefaultApiHandler> handler;
};

} // namespace OpenAPI
