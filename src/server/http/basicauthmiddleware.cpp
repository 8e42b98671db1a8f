/*
 * Checks HTTP Basic logins and slows down repeated wrong ones. process() works out who sent the
 * request and hands it to attempt(), which checks it at once, puts it in line on a timer or
 * answers 429. check() books wrong tries in m_failures and m_budgetFreeAt, and waitFor() reads
 * both to hold back later tries. A request that passes after waiting goes through m_resume and is
 * let through by its property when it meets process() again. Waiting is done with timers, so the
 * thread is not blocked.
 */
#include "basicauthmiddleware.h"

#include "clientaddress.h"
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
    // busyUntil, decayedAt, m_budgetFreeAt and the times in m_known are milliseconds on this
    // clock, so it has to run before the first request.
    m_clock.start();
}

namespace {

constexpr int kMaxTrackedClients = 4096;
constexpr int kMaxKnownAddresses = 256;
constexpr char kScheme[] = "Basic ";
// Keys of trusted devices in the failure table, apart from addresses and groups.
constexpr char kDevicePrefix[] = "device:";
// Set on a request whose credentials passed after it waited in line.
constexpr char kPassedProperty[] = "orvuLoginPassed";
// When a request's login first came to be checked (the throttle's clock).
constexpr char kSinceProperty[] = "orvuLoginSince";

// The user name and password of a Basic "Authorization" header; false when it holds none.
bool credentials(Socket* socket, QString& user, QString& password)
{
    const QByteArray decoded = QByteArray::fromBase64(
        socket->header("Authorization").mid(int(sizeof(kScheme) - 1)).trimmed());
    // Splits at the first colon, so a password may contain colons: "ann:a:b" gives user "ann" and
    // password "a:b".
    const int colon = decoded.indexOf(':');
    if (colon < 0)
        return false;
    user = QString::fromUtf8(decoded.left(colon));
    password = QString::fromUtf8(decoded.mid(colon + 1));
    return true;
}

} // namespace

int BasicAuthMiddleware::failureDelayMs(int failures) const
{
    if (failures <= m_throttle.freeFailures)
        return 0;
    // With the default throttle the 4th failure costs 250 ms, the 5th 500 and the 8th 4000; the
    // 9th would be 8000 and is cut to 5000. Capping the doublings at 16 keeps the shift in range
    // however high the count goes.
    const int doublings = std::min(failures - m_throttle.freeFailures - 1, 16);
    return static_cast<int>(std::min<qint64>(qint64(m_throttle.firstDelayMs) << doublings,
                                             m_throttle.maxDelayMs));
}

QString BasicAuthMiddleware::trustedDevice(Socket*, const QString&) const
{
    // By default no device is vouched for, so clients are counted by address and group.
    return QString();
}

void BasicAuthMiddleware::trustDevice(Socket*, const QString&) {}

bool BasicAuthMiddleware::process(Socket* socket)
{
    if (socket->property(kPassedProperty).toBool())
        return true;
    // A request without Basic credentials is refused at once and counts neither as a failure nor
    // against the budget.
    if (!socket->header("Authorization").startsWith(kScheme)) {
        refuse(socket);
        return false;
    }
    const QHostAddress peer = socket->tcpSocket()->peerAddress();
    Client client{peer.toString(), ClientAddress::group(peer), QString()};
    QString user, password;
    // Credentials that cannot be split still go on to attempt(), without a device; check() then
    // counts them as a wrong try.
    if (credentials(socket, user, password)) {
        const QString device = trustedDevice(socket, user);
        if (!device.isEmpty())
            client.device = QLatin1String(kDevicePrefix) + device;
    }
    // Set once here and not in attempt(), so the longest wait covers all of a request's rounds in
    // line together.
    socket->setProperty(kSinceProperty, m_clock.elapsed());
    return attempt(socket, client);
}

qint64 BasicAuthMiddleware::waitFor(const Client& client) const
{
    const qint64 now = m_clock.elapsed();
    const auto busyUntil = [this](const QString& key) {
        const auto known = key.isEmpty() ? m_failures.constEnd() : m_failures.constFind(key);
        return known == m_failures.constEnd() ? 0 : known->busyUntil;
    };
    // Returns before the budget and the address are looked at, so neither can hold a trusted
    // device.
    if (!client.device.isEmpty())
        return std::max<qint64>(0, busyUntil(client.device) - now);
    // The budget holds back only addresses that have not logged in.
    qint64 until = m_known.contains(client.address) ? 0 : m_budgetFreeAt - m_throttle.budgetBurstMs;
    until = std::max({until, busyUntil(client.address), busyUntil(client.group)});
    return std::max<qint64>(0, until - now);
}

bool BasicAuthMiddleware::attempt(Socket* socket, const Client& client)
{
    const qint64 wait = waitFor(client);
    if (wait <= 0)
        return check(socket, client);
    const qint64 waited = m_clock.elapsed() - socket->property(kSinceProperty).toLongLong();
    if (waited + wait > m_throttle.maxWaitMs) {
        tooManyTries(socket, wait);
        return false;
    }

    // In line behind the tries before it: tried again when their turn is through.
    socket->setAnswerPending();
    socket->setWaiting(true);
    QPointer<BasicAuthMiddleware> self(this);
    // The socket is the timer's context, so the callback is dropped if the socket is destroyed
    // first. The middleware may go away separately, which the QPointer detects.
    QTimer::singleShot(static_cast<int>(wait), socket, [self, socket, client]() {
        // Answered meanwhile by the server, which needed the connection's room.
        if (!socket->isWaiting())
            return;
        if (!self) {
            // Runs attempt() and not check(), because several tries may wake for the same turn:
            // once the first fails, busyUntil has moved and the others go back in line. When it
            // returns false, the request is already answered or has a new timer.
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

void BasicAuthMiddleware::decay(Failures& failures, qint64 now) const
{
    const qint64 interval = m_throttle.failureDecayMs;
    // Moving decayedAt along while the count is 0 keeps idle time from being credited to the next
    // failure. An interval of 0 or less turns forgetting off.
    if (failures.count == 0 || interval <= 0) {
        failures.decayedAt = now;
        return;
    }
    const qint64 forgotten = (now - failures.decayedAt) / interval;
    if (forgotten >= failures.count) {
        failures.count = 0;
        failures.decayedAt = now;
    } else if (forgotten > 0) {
        failures.count -= static_cast<int>(forgotten);
        // Advances by whole intervals only, so the remainder counts next time: 5 failures after
        // 70000 ms at 30000 each become 3, with 10000 ms already run towards the next.
        failures.decayedAt += forgotten * interval;
    }
}

int BasicAuthMiddleware::fail(const QString& key, qint64 now)
{
    Failures& failures = entry(key);
    decay(failures, now);
    const int delay = failureDelayMs(++failures.count);
    // Delays add up on top of a turn still to come, which is what puts the client's tries one
    // behind the other.
    failures.busyUntil = std::max(failures.busyUntil, now) + delay;
    return delay;
}

bool BasicAuthMiddleware::check(Socket* socket, const Client& client)
{
    QString user, password;
    if (credentials(socket, user, password) && verify(user, password)) {
        // Nobody's failures are forgiven: others may share the address.
        remember(client.address);
        if (client.device.isEmpty())
            trustDevice(socket, user);
        return true;
    }
    const qint64 now = m_clock.elapsed();
    // Spent by trusted devices too, although the budget never holds them back.
    m_budgetFreeAt = std::max(m_budgetFreeAt, now) + m_throttle.budgetIntervalMs;
    int delay = 0;
    // The device comes first so that the break below leaves address and group untouched; without a
    // device, both are charged and the longer delay is used.
    for (const QString* key : {&client.device, &client.address, &client.group}) {
        if (!key->isEmpty())
            delay = std::max(delay, fail(*key, now));
        // A trusted device's failures are its own.
        if (!client.device.isEmpty())
            break;
    }
    if (delay == 0) {
        refuse(socket);
        return false;
    }
    socket->setAnswerPending();
    socket->setWaiting(true);
    QPointer<BasicAuthMiddleware> self(this);
    QTimer::singleShot(delay, socket, [self, socket]() {
        // Answered meanwhile by the server, which needed the connection's room.
        if (!socket->isWaiting())
            return;
        if (self)
            self->refuse(socket);
        else
            socket->writeError(Socket::Unauthorized);
    });
    return false;
}

void BasicAuthMiddleware::tooManyTries(Socket* socket, qint64 waitMs)
{
    // Rounded up to whole seconds, at least 1: 1500 ms gives 2.
    socket->setHeader("Retry-After", QByteArray::number(std::max<qint64>(1, (waitMs + 999) / 1000)));
    socket->writeError(Socket::TooManyRequests);
}

BasicAuthMiddleware::Failures& BasicAuthMiddleware::entry(const QString& key)
{
    if (m_failures.size() >= kMaxTrackedClients && !m_failures.contains(key)) {
        auto least = m_failures.begin();
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->busyUntil < least->busyUntil)
                least = it;
        }
        m_failures.erase(least);
    }
    // The reference is good only until the table next changes, so fail() finishes with it before
    // another key is looked up.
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
    // Replaces the time of an address already known, which keeps addresses in regular use from
    // being the oldest.
    m_known.insert(address, m_clock.elapsed());
}

void BasicAuthMiddleware::refuse(Socket* socket)
{
    socket->setHeader("WWW-Authenticate", "Basic realm=\"" + m_realm.toUtf8() + "\"");
    socket->writeError(Socket::Unauthorized);
}

} // namespace QHttpEngine
