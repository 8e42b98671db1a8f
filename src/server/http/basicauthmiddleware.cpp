#include "basicauthmiddleware.h"

#include "socket.h"

namespace QHttpEngine {

BasicAuthMiddleware::BasicAuthMiddleware(const QString& realm, QObject* parent)
    : Middleware(parent), m_realm(realm)
{
}

bool BasicAuthMiddleware::process(Socket* socket)
{
    const QByteArray header = socket->header("Authorization");
    const QByteArray scheme = "Basic ";
    if (header.startsWith(scheme)) {
        const QByteArray decoded = QByteArray::fromBase64(header.mid(scheme.size()).trimmed());
        const int colon = decoded.indexOf(':');
        if (colon >= 0 &&
            verify(QString::fromUtf8(decoded.left(colon)), QString::fromUtf8(decoded.mid(colon + 1))))
            return true;
    }
    refuse(socket);
    return false;
}

void BasicAuthMiddleware::refuse(Socket* socket)
{
    socket->setHeader("WWW-Authenticate", "Basic realm=\"" + m_realm.toUtf8() + "\"");
    socket->writeError(Socket::Unauthorized);
}

} // namespace QHttpEngine
