/*
 * Resolves requests in two tiers: setUpRoutes fills an exact-match map from the fixed table, and
 * whatever misses it is tried against the templated rows one by one. Until setUpRoutes has run,
 * only templated routes are found. processRequest runs the operation, while hasRoute and
 * changesSettings build the same key and only ask about it. Each dispatched request gets its own
 * request object, which is given the handler set at that moment.
 */
#include "OAIApiRouter.h"

#include "OAIDefaultApiHandler.h"
#include "OAIDefaultApiRequest.h"
#include "socket.h"

#include <QRegularExpression>

namespace OpenAPI {

namespace {

struct MethodText {
    QHttpEngine::Socket::Method method;
    const char* name;
};

constexpr MethodText kMethodNames[] = {
    {QHttpEngine::Socket::OPTIONS, "OPTIONS"}, {QHttpEngine::Socket::GET, "GET"},
    {QHttpEngine::Socket::HEAD, "HEAD"},       {QHttpEngine::Socket::POST, "POST"},
    {QHttpEngine::Socket::PUT, "PUT"},         {QHttpEngine::Socket::DELETE, "DELETE"},
    {QHttpEngine::Socket::TRACE, "TRACE"},     {QHttpEngine::Socket::CONNECT, "CONNECT"},
};

} // namespace

OAIApiRouter::OAIApiRouter()
{
    createApiHandlers();
}

OAIApiRouter::~OAIApiRouter() = default;

void OAIApiRouter::createApiHandlers()
{
    // Called from the constructor, where virtual dispatch stops at this class: an override in a
    // subclass does not run then.
    handler = QSharedPointer<OAIDefaultApiHandler>(new OAIDefaultApiHandler());
}

void OAIApiRouter::setOAIDefaultApiHandler(QSharedPointer<OAIDefaultApiHandler> h)
{
    handler = h;
}

QString OAIApiRouter::routeKey(const QString& method, const QString& path)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside a path stays as it
    // is. "GET" and "/v2/Status" give "get /v2/status".
    return QStringLiteral("%1 %2").arg(method, path).toLower();
}

QString OAIApiRouter::methodName(QHttpEngine::Socket* socket)
{
    const QHttpEngine::Socket::Method method = socket->method();
    for (const MethodText& m : kMethodNames) {
        if (m.method == method)
            return QString::fromLatin1(m.name);
    }
    // Without a name the key starts with a space, which no route that names a method can equal.
    return QString();
}

OAIDefaultApiRequest* OAIApiRouter::newRequest(QHttpEngine::Socket* socket)
{
    // The constructor makes the socket the parent, so the request is freed with its socket and is
    // not deleted here.
    return new OAIDefaultApiRequest(socket, handler);
}

void OAIApiRouter::setUpRoutes()
{
    for (int i = 0; i < kOAIFixedRouteCount; ++i) {
        const OAIFixedRoute& route = kOAIFixedRoutes[i];
        // Keys must be unique: for a duplicate the map keeps the last row, while changesSettings
        // reads the first. The captured route refers to the global table, so it stays valid after
        // the loop.
        routes.insert(routeKey(QString::fromLatin1(route.method), QString::fromLatin1(route.path)),
                      [this, &route](QHttpEngine::Socket* socket) {
                          OAIDefaultApiRequest* request = newRequest(socket);
                          // The list ends at a null pointer. The headers must be set before the
                          // operation runs, because the answer writers copy them to the socket.
                          for (const char* const* type = route.contentTypes; *type; ++type) {
                              QMultiMap<QString, QString> headers;
                              headers.insert(QStringLiteral("Content-Type"), QString::fromLatin1(*type));
                              request->setResponseHeaders(headers);
                          }
                          (request->*route.request)();
                      });
    }
}

void OAIApiRouter::processRequest(QHttpEngine::Socket* socket)
{
    // Fixed routes go first, so an exact path wins over a template that would match it too.
    if (handleRequest(socket) || handleRequestAndExtractPathParam(socket))
        return;
    answerNotFound(socket);
}

void OAIApiRouter::answerNotFound(QHttpEngine::Socket* socket)
{
    socket->setStatusCode(QHttpEngine::Socket::NotFound);
    if (socket->isOpen()) {
        socket->writeHeaders();
        socket->close();
    }
}

bool OAIApiRouter::handleRequest(QHttpEngine::Socket* socket)
{
    // The whole key must be equal: the trailing slash that templates accept does not match here.
    const auto route = routes.constFind(routeKey(methodName(socket), socket->path()));
    if (route == routes.constEnd())
        return false;
    route.value()(socket);
    return true;
}

int OAIApiRouter::matchIndexRoute(const QString& requestKey, QString* index)
{
    // The first matching row wins, so the order of the table counts.
    for (int i = 0; i < kOAIIndexRouteCount; ++i) {
        const OAIIndexRoute& route = kOAIIndexRoutes[i];
        const QString templateKey =
            routeKey(QString::fromLatin1(route.method), QString::fromLatin1(route.path));
        // "get /v2/dev/{devidx}/ip" gives the prefix "get /v2/dev". This cheap test spares most
        // rows the regular expression, which is compiled anew for each call.
        const QString prefix = templateKey.left(templateKey.indexOf(QLatin1String("/{")));
        if (!requestKey.startsWith(prefix))
            continue;
        const QRegularExpressionMatch match = getRequestMatch(templateKey, requestKey);
        if (!match.hasMatch())
            continue;
        // The group is "devidx" because routeKey lower-cased the template's {devIdx}. Callers that
        // only ask for a match pass null.
        if (index)
            *index = match.captured(QStringLiteral("devidx")).toLower();
        return i;
    }
    return -1;
}

bool OAIApiRouter::hasRoute(QHttpEngine::Socket* socket)
{
    const QString requestKey = routeKey(methodName(socket), socket->path());
    return routes.contains(requestKey) || matchIndexRoute(requestKey, nullptr) >= 0;
}

bool OAIApiRouter::changesSettings(QHttpEngine::Socket* socket)
{
    const QString requestKey = routeKey(methodName(socket), socket->path());
    // The map holds only callables, so the flag is looked up in the table, in the same order as
    // the dispatch. An unknown request counts as changing nothing.
    for (int i = 0; i < kOAIFixedRouteCount; ++i) {
        const OAIFixedRoute& route = kOAIFixedRoutes[i];
        if (routeKey(QString::fromLatin1(route.method), QString::fromLatin1(route.path)) == requestKey)
            return route.changesSettings;
    }
    const int i = matchIndexRoute(requestKey, nullptr);
    return i >= 0 && kOAIIndexRoutes[i].changesSettings;
}

bool OAIApiRouter::handleRequestAndExtractPathParam(QHttpEngine::Socket* socket)
{
    QString index;
    const int i = matchIndexRoute(routeKey(methodName(socket), socket->path()), &index);
    if (i < 0)
        return false;
    OAIDefaultApiRequest* request = newRequest(socket);
    QMultiMap<QString, QString> headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request->setResponseHeaders(headers);
    (request->*kOAIIndexRoutes[i].request)(index);
    return true;
}

QRegularExpressionMatch OAIApiRouter::getRequestMatch(QString serverTemplatePath, QString requestPath)
{
    // Each {name} becomes a named group that takes one path segment: "/dev/{devidx}/ip" matches
    // "/dev/1/ip" and "/dev/1/ip/", capturing "1", but not "/dev/1/2/ip".
    static const QRegularExpression placeholder(QStringLiteral("\\{([^\\/\\s]+)\\}"));
    QString pattern = serverTemplatePath;
    pattern.replace(placeholder, QStringLiteral("(?<\\1>[^\\/\\s]+)"));
    pattern.append(QStringLiteral("[\\/]?$"));
    return QRegularExpression(pattern).match(requestPath);
}

} // namespace OpenAPI
