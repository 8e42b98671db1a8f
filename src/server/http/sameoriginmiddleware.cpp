#include "sameoriginmiddleware.h"

#include "socket.h"

#include <QUrl>

namespace QHttpEngine {

namespace {

// "host:port" in lower case, with the scheme's default port filled in; empty when unusable.
QString authority(const QString& scheme, const QString& host, int port)
{
    if (host.isEmpty())
        return QString();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return host.toLower() + QLatin1Char(':') + QString::number(port < 0 ? defaultPort : port);
}

} // namespace

bool SameOriginMiddleware::sameOrigin(const QByteArray& source, const QByteArray& host)
{
    const QUrl page(QString::fromLatin1(source.trimmed()), QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // The server speaks plain HTTP: "Host" carries the host and port the client connected to.
    const QUrl own(QStringLiteral("http://") + QString::fromLatin1(host.trimmed()), QUrl::StrictMode);
    if (!own.isValid() || !own.path().isEmpty() || !own.userInfo().isEmpty())
        return false;
    const QString mine = authority(QStringLiteral("http"), own.host(), own.port());
    return !mine.isEmpty() && authority(scheme, page.host(), page.port()) == mine;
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
