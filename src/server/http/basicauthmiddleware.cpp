#include "basicauthmiddleware.h"

#include "socket.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace QHttpEngine {

BasicAuthMiddleware::BasicAuthMiddleware(const QString& realm, QObject* parent)
    : Middleware(parent), m_realm(realm)
{
}

namespace {

constexpr int kFreeFailures = 3;        // wrong tries in a row answered at once
constexpr int kFirstDelayMs = 250;      // then this, doubled each time
constexpr int kMaxDelayMs = 5000;
constexpr int kMaxTrackedAddresses = 4096;

} // namespace

int BasicAuthMiddleware::failureDelayMs(int failures)
{
    if (failures <= kFreeFailures)
        return 0;
    const int doublings = std::min(failures - kFreeFailures - 1, 8);
    return std::min(kFirstDelayMs << doublings, kMaxDelayMs);
}

bool BasicAuthMiddleware::process(Socket* socket)
{
    const QByteArray header = socket->header("Authorization");
    const QByteArray scheme = "Basic ";
    if (!header.startsWith(scheme)) {
        refuse(socket);
        return false;
    }
    const QString address = socket->tcpSocket()->peerAddress().toString();
    const QByteArray decoded = QByteArray::fromBase64(header.mid(scheme.size()).trimmed());
    const int colon = decoded.indexOf(':');
    if (colon >= 0 &&
        verify(QString::fromUtf8(decoded.left(colon)), QString::fromUtf8(decoded.mid(colon + 1)))) {
        m_failures.remove(address);
        return true;
    }
    if (m_failures.size() >= kMaxTrackedAddresses && !m_failures.contains(address))
        m_failures.clear();
    const int delay = failureDelayMs(++m_failures[address]);
    if (delay == 0) {
        refuse(socket);
        return false;
    }
    socket->setAnswerPending();
    QPointer<BasicAuthMiddleware> self(this);
    QTimer::singleShot(delay, socket, [self, socket]() {
        if (self)
            self->refuse(socket);
        else
            socket->writeError(Socket::Unauthorized);
    });
    return false;
}

void BasicAuthMiddleware::refuse(Socket* socket)
{
    socket->setHeader("WWW-Authenticate", "Basic realm=\"" + m_realm.toUtf8() + "\"");
    socket->writeError(Socket::Unauthorized);
}

} // namespace QHttpEngine
