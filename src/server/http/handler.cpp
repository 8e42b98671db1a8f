/*
 * Passes a request down a tree of handlers until one of them answers. Middleware and sub-handlers
 * are kept as plain pointers and not deleted here, so they must outlive their registration.
 */
#include "handler.h"

#include "socket.h"

namespace QHttpEngine {

Handler::Handler(QObject* parent) : QObject(parent) {}

void Handler::addMiddleware(Middleware* middleware)
{
    m_middleware.append(middleware);
}

void Handler::removeMiddleware(Middleware* middleware)
{
    m_middleware.removeOne(middleware);
}

void Handler::addRedirect(const QRegExp& pattern, const QString& target)
{
    m_redirects.append(qMakePair(pattern, target));
}

void Handler::addSubHandler(const QRegExp& pattern, Handler* handler)
{
    m_subHandlers.append(qMakePair(pattern, handler));
}

void Handler::route(Socket* socket, const QString& path)
{
    // Copies: a middleware may switch the list while it runs.
    const QList<Middleware*> middleware = m_middleware;
    for (Middleware* m : middleware) {
        if (!m->process(socket))
            return;
    }
    // A redirect matches anywhere in the path unless its pattern is anchored; the first one added
    // wins.
    for (const auto& redirect : m_redirects) {
        if (redirect.first.indexIn(path) != -1) {
            socket->writeRedirect(redirect.second.toUtf8());
            return;
        }
    }
    // Only a match at position 0 counts: pattern "api/" turns "api/status" into "status" for the
    // sub-handler.
    for (const auto& sub : m_subHandlers) {
        if (sub.first.indexIn(path) == 0) {
            sub.second->route(socket, path.mid(sub.first.matchedLength()));
            return;
        }
    }
    process(socket, path);
}

void Handler::process(Socket* socket, const QString&)
{
    socket->writeError(Socket::NotFound);
}

} // namespace QHttpEngine
