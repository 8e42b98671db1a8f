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
constexpr int kMaxKnownAddresses = 256;
// All addresses together: wrong tries checked at once up to the burst, then one each interval.
constexpr qint64 kBudgetIntervalMs = 100;
constexpr qint64 kBudgetBurstMs = 2000;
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

QString BasicAuthMiddleware::groupOf(const QHostAddress& address)
{
    bool v4 = false;
    address.toIPv4Address(&v4);
    if (v4 || address.protocol() != QAbstractSocket::IPv6Protocol)
        return QString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool BasicAuthMiddleware::process(Socket* socket)
{
    if (socket->property(kPassedProperty).toBool())
        return true;
    if (!socket->header("Authorization").startsWith(kScheme)) {
        refuse(socket);
        return false;
    }
    const QHostAddress peer = socket->tcpSocket()->peerAddress();
    return attempt(socket, Client{peer.toString(), groupOf(peer)});
}

qint64 BasicAuthMiddleware::waitFor(const Client& client) const
{
    const qint64 now = m_clock.elapsed();
    // The budget holds back only addresses that have not logged in.
    qint64 until = m_known.contains(client.address) ? 0 : m_budgetFreeAt - kBudgetBurstMs;
    for (const QString* key : {&client.address, &client.group}) {
        const auto known = key->isEmpty() ? m_failures.constEnd() : m_failures.constFind(*key);
        if (known != m_failures.constEnd())
            until = std::max(until, known->busyUntil);
    }
    return std::max<qint64>(0, until - now);
}

bool BasicAuthMiddleware::attempt(Socket* socket, const Client& client)
{
    const qint64 wait = waitFor(client);
    if (wait <= 0)
        return check(socket, client);

    // In line behind the tries before it: tried again when their turn is through.
    socket->setAnswerPending();
    socket->setWaiting(true);
    QPointer<BasicAuthMiddleware> self(this);
    QTimer::singleShot(static_cast<int>(wait), socket, [self, socket, client]() {
        if (!self) {
            socket->writeError(Socket::Unauthorized);
        } else if (self->attempt(socket, client)) {
            socket->setWaiting(false);
            socket->setProperty(kPassedProperty, true);
            if (self->m_resume)
                self->m_resume(socket);
            else
                socket->writeError(Socket::Unauthorized);
        }
    });
    return false;
}

int BasicAuthMiddleware::fail(const QString& key, qint64 now)
{
    Failures& failures = entry(key);
    const int delay = failureDelayMs(++failures.count);
    failures.busyUntil = std::max(failures.busyUntil, now) + delay;
    return delay;
}

bool BasicAuthMiddleware::check(Socket* socket, const Client& client)
{
    const QByteArray decoded = QByteArray::fromBase64(
        socket->header("Authorization").mid(int(sizeof(kScheme) - 1)).trimmed());
    const int colon = decoded.indexOf(':');
    if (colon >= 0 &&
        verify(QString::fromUtf8(decoded.left(colon)), QString::fromUtf8(decoded.mid(colon + 1)))) {
        // The address's own failures are forgiven, in its group too; others' stay counted.
        const int own = m_failures.value(client.address).count;
        m_failures.remove(client.address);
        const auto group = client.group.isEmpty() ? m_failures.end() : m_failures.find(client.group);
        if (group != m_failures.end() && (group->count -= own) <= 0)
            m_failures.erase(group);
        remember(client.address);
        return true;
    }
    const qint64 now = m_clock.elapsed();
    m_budgetFreeAt = std::max(m_budgetFreeAt, now) + kBudgetIntervalMs;
    int delay = fail(client.address, now);
    if (!client.group.isEmpty())
        delay = std::max(delay, fail(client.group, now));
    if (delay == 0) {
        refuse(socket);
        return false;
    }
    socket->setAnswerPending();
    socket->setWaiting(true);
    QPointer<BasicAuthMiddleware> self(this);
    QTimer::singleShot(delay, socket, [self, socket]() {
        if (self)
            self->refuse(socket);
        else
            socket->writeError(Socket::Unauthorized);
    });
    return false;
}

BasicAuthMiddleware::Failures& BasicAuthMiddleware::entry(const QString& key)
{
    if (m_failures.size() >= kMaxTrackedAddresses && !m_failures.contains(key)) {
        auto least = m_failures.begin();
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->busyUntil < least->busyUntil)
                least = it;
        }
        m_failures.erase(least);
    }
    return m_failures[key];
}

void BasicAuthMiddleware::remember(const QString& address)
{
    if (m_known.size() >= kMaxKnownAddresses && !m_known.contains(address)) {
        auto oldest = m_known.begin();
        for (auto it = m_known.begin(); it != m_known.end(); ++it) {
            if (it.value() < oldest.value())
                oldest = it;
        }
        m_known.erase(oldest);
    }
    m_known.insert(address, m_clock.elapsed());
}

void BasicAuthMiddleware::refuse(Socket* socket)
{
    socket->setHeader("WWW-Authenticate", "Basic realm=\"" + m_realm.toUtf8() + "\"");
    socket->writeError(Socket::Unauthorized);
}

} // namespace QHttpEngine
