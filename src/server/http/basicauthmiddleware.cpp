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
    m_clock.start();
}

namespace {

constexpr int kFreeFailures = 3;        // wrong tries in a row answered at once
constexpr int kFirstDelayMs = 250;      // then this, doubled each time
constexpr int kMaxDelayMs = 5000;
constexpr int kMaxTrackedAddresses = 4096;
constexpr char kScheme[] = "Basic ";
// Set on a request whose credentials passed after it waited in line.
constexpr char kPassedProperty[] = "orvuLoginPassed";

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
    if (socket->property(kPassedProperty).toBool())
        return true;
    if (!socket->header("Authorization").startsWith(kScheme)) {
        refuse(socket);
        return false;
    }
    return attempt(socket, socket->tcpSocket()->peerAddress().toString());
}

bool BasicAuthMiddleware::attempt(Socket* socket, const QString& address)
{
    const auto known = m_failures.constFind(address);
    const qint64 wait = known == m_failures.constEnd() ? 0 : known->busyUntil - m_clock.elapsed();
    if (wait <= 0)
        return check(socket, address);

    // In line behind the tries before it: tried again when their answers are out.
    socket->setAnswerPending();
    QPointer<BasicAuthMiddleware> self(this);
    QTimer::singleShot(static_cast<int>(wait), socket, [self, socket, address]() {
        if (!self) {
            socket->writeError(Socket::Unauthorized);
        } else if (self->attempt(socket, address)) {
            socket->setProperty(kPassedProperty, true);
            if (self->m_resume)
                self->m_resume(socket);
            else
                socket->writeError(Socket::Unauthorized);
        }
    });
    return false;
}

bool BasicAuthMiddleware::check(Socket* socket, const QString& address)
{
    const QByteArray decoded = QByteArray::fromBase64(
        socket->header("Authorization").mid(int(sizeof(kScheme) - 1)).trimmed());
    const int colon = decoded.indexOf(':');
    if (colon >= 0 &&
        verify(QString::fromUtf8(decoded.left(colon)), QString::fromUtf8(decoded.mid(colon + 1)))) {
        m_failures.remove(address);
        return true;
    }
    Failures& failures = entry(address);
    const int delay = failureDelayMs(++failures.count);
    failures.busyUntil = std::max(failures.busyUntil, m_clock.elapsed()) + delay;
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

BasicAuthMiddleware::Failures& BasicAuthMiddleware::entry(const QString& address)
{
    if (m_failures.size() >= kMaxTrackedAddresses && !m_failures.contains(address)) {
        auto least = m_failures.begin();
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->busyUntil < least->busyUntil)
                least = it;
        }
        m_failures.erase(least);
    }
    return m_failures[address];
}

void BasicAuthMiddleware::refuse(Socket* socket)
{
    socket->setHeader("WWW-Authenticate", "Basic realm=\"" + m_realm.toUtf8() + "\"");
    socket->writeError(Socket::Unauthorized);
}

} // namespace QHttpEngine
