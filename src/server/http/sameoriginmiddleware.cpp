#include "sameoriginmiddleware.h"

#include "socket.h"

#include <QUrl>

namespace QHttpEngine {

namespace {

// "host:port" of an http address in lower case, with the default port filled in; empty when
// unusable.
QString authority(const QUrl& url)
{
    if (url.host().isEmpty())
        return QString();
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(80));
}

} // namespace

bool SameOriginMiddleware::sameOrigin(const QByteArray& source, const QByteArray& host)
{
    // The server speaks plain HTTP only: its pages are http pages, and "Host" carries the host
    // and port the client connected to.
    const QUrl page(QString::fromLatin1(source.trimmed()), QUrl::StrictMode);
    if (!page.isValid() || page.scheme().toLower() != QLatin1String("http"))
        return false;
    const QUrl own(QStringLiteral("http://") + QString::fromLatin1(host.trimmed()), QUrl::StrictMode);
    if (!own.isValid() || !own.path().isEmpty() || !own.userInfo().isEmpty())
        return false;
    const QString mine = authority(own);
    return !mine.isEmpty() && authority(page) == mine;
}

bool SameOriginMiddleware::process(Socket* socket)
{
    const Socket::Method method = socket->method();
    if (method == Socket::GET || method == Socket::HEAD || method == Socket::OPTIONS)
        return true;
    const QByteArray name = socket->hasHeader("Origin") ? "Origin" : "Referer";
    if (!socket->hasHeader(name) || sameOrigin(socket->header(name), socket->header("Host")))
        return true;
    socket->writeText(Socket::Forbidden, "Error: cross-origin request refused\r\n");
    return false;
}

} // namespace QHttpEngine
