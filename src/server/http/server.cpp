#include "server.h"

#include "handler.h"
#include "lingeringclose.h"
#include "requesthead.h"
#include "socket.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QVector>

#include <limits>

#include <sys/socket.h>

namespace QHttpEngine {

namespace {

// After a 408 the client may read the answer for this long; then the connection ends.
constexpr int kExpiredAnswerMs = 2000;
// Counted to every connection's bytes when its progress is weighed: a connection just opened,
// whose bytes may not have been read yet, does not look like the slowest.
constexpr qint64 kProgressAllowanceBytes = 1024;

// The most the server holds of a connection's arriving bytes before it has handled them.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// The unit's own daemons reach the server on the loopback address.
bool isDaemonPeer(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? ip == 0x7f000001u : address == QHostAddress(QHostAddress::LocalHostIPv6);
}

// An answer written straight to the connection, for requests refused before they are parsed.
void refuse(QTcpSocket* tcp, int code)
{
    tcp->readAll();
    tcp->write("HTTP/1.0 " + QByteArray::number(code) + ' ' + Socket::statusPhrase(code) +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    tcp->disconnectFromHost();
}

} // namespace

// What the server keeps of one connection: its place in the limits, the request head as it
// arrives, and its deadlines on the server's clock (-1: none).
struct Server::Connection {
    Socket* socket = nullptr;
    QPointer<QTcpSocket> tcp;
    QString address;
    bool daemon = false;        // from the unit's own daemons' address
    bool known = false;         // from a client that had logged in when it connected
    qint64 openedMs = 0;
    bool counted = true;        // against the limits; no longer once dropped to make room
    bool headComplete = false;  // parsed by the socket
    qint64 headMs = -1;         // when it was

    QByteArray block;           // the header block until its blank line is in
    qint64 headBytes = 0;       // its size with the blank line, once that is in
    bool headDone = false;
    bool refused = false;       // answered before the parser saw the head
    RequestHead facts;
    qint64 bodyBytes = 0;       // body bytes received since the head was complete
    qint64 bodyMark = 0;        // of those, the count when the rate window last began

    qint64 activeMs = 0;        // the last bytes either way
    bool idleWatched = true;
    qint64 deadlineMs = -1;     // of the head, then of the body
    qint64 rateMs = -1;         // the end of the body rate's window
    qint64 abortMs = -1;        // the end after a 408
    LingeringClose* linger = nullptr;  // armed at the start of a graceful close

    // Adds a chunk; answers the size of the header block so far (up to and including its
    // blank line, once it is in) and sets headDone when the blank line has arrived.
    qint64 addToHead(const QByteArray& data)
    {
        const int from = qMax(0, block.size() - 3);
        block.append(data);
        const int end = block.indexOf("\r\n\r\n", from);
        if (end < 0)
            return block.size();
        headDone = true;
        headBytes = end + 4;
        // The body's first bytes may have come with the head.
        bodyBytes = block.size() - headBytes;
        block.truncate(end);
        return headBytes;
    }

    // Bytes of the request received so far.
    qint64 received() const { return headDone ? headBytes + bodyBytes : block.size(); }

    // Whether the client may still be sending when the answer is complete: a head or body cut
    // short by a refusal, or a body the route never reads.
    bool clientMaySend() const
    {
        return !headDone || refused || (facts.hasLength && facts.length > 0);
    }
};

Server::Server(QObject* parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::acceptError, this, &Server::acceptFailed);
    m_deadlines.setSingleShot(true);
    connect(&m_deadlines, &QTimer::timeout, this, &Server::checkDeadlines);
    m_clock.start();
}

Server::~Server()
{
    // The sockets go first, while what their connections refer to is still there.
    QVector<QPointer<Socket>> sockets;
    for (const auto& entry : m_connections)
        sockets.append(entry.second->socket);
    for (const QPointer<Socket>& socket : sockets)
        delete socket.data();
}

bool Server::makeRoom(const QString& address, bool daemon)
{
    const int share = m_limits.maxConnectionsPerAddress > 0
                          ? m_limits.maxConnectionsPerAddress
                          : qMax(1, m_limits.maxConnections / 4);
    // The daemons all come from one address: their bound is the limit with their reserve.
    if (!daemon && m_perAddress.value(address) >= share && !dropSlowest(&address))
        return false;
    if (m_open < m_limits.maxConnections)
        return true;
    if (daemon && m_open < m_limits.maxConnections + m_limits.daemonReserve)
        return true;
    return dropSlowest(nullptr);
}

bool Server::mayGo(const Connection& c, qint64 now) const
{
    if (!c.counted)
        return false;
    if (!c.headComplete || c.abortMs >= 0 || (c.socket && c.socket->isWaiting()))
        return true;
    const bool bodyComing = c.facts.hasLength && c.bodyBytes < c.facts.length && c.deadlineMs >= 0;
    return bodyComing && c.bodyBytes * 1000 < m_limits.minBodyBytesPerSecond * (now - c.headMs);
}

bool Server::dropSlowest(const QString* address)
{
    const qint64 now = m_clock.elapsed();
    Connection* slowest = nullptr;
    qint64 least = 0;
    int first = 0;  // the rank of slowest: higher ranks go before lower ones
    for (const auto& entry : m_connections) {
        Connection* c = entry.second.get();
        if ((address && c->address != *address) || !mayGo(*c, now))
            continue;
        int rank = 0;
        if (!address) {
            // At the limit in all: one already answered 408 first, then those of the address
            // that holds the most, down to the only connection of an address; those of clients
            // that have logged in last. The daemons' connections stay.
            if (c->daemon)
                continue;
            if (c->abortMs >= 0)
                rank = std::numeric_limits<int>::max();
            else if (!c->known)
                rank = m_perAddress.value(c->address);
        }
        const qint64 progress = (c->received() + kProgressAllowanceBytes) * 1000 / (now - c->openedMs + 1);
        if (!slowest || rank > first ||
            (rank == first && (progress < least || (progress == least && c->openedMs < slowest->openedMs)))) {
            slowest = c;
            least = progress;
            first = rank;
        }
    }
    if (!slowest)
        return false;
    uncount(*slowest);
    if (slowest->tcp)
        slowest->tcp->abort();
    return true;
}

void Server::uncount(Connection& c)
{
    if (!c.counted)
        return;
    c.counted = false;
    --m_open;
    const auto count = m_perAddress.find(c.address);
    if (count != m_perAddress.end() && --count.value() <= 0)
        m_perAddress.erase(count);
}

void Server::forget(QObject* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    uncount(c);
    // The connection goes with the socket; it may not reach this record any more.
    if (c.tcp)
        QObject::disconnect(c.tcp.data(), &QTcpSocket::readyRead, c.tcp.data(), nullptr);
    // Gone before Qt let go of the socket: nothing to linger on.
    delete c.linger;
    m_connections.erase(it);
}

bool Server::listen(const QHostAddress& address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    // Listening again on a listening socket sets its queue's length.
    ::listen(static_cast<int>(socketDescriptor()), SOMAXCONN);
    return true;
}

void Server::acceptFailed()
{
    // Out of descriptors (or a like failure): stop listening for a moment rather than spin,
    // then take connections again.
    pauseAccepting();
    QTimer::singleShot(m_limits.acceptPauseMs, this, &QTcpServer::resumeAccepting);
}

void Server::incomingConnection(qintptr descriptor)
{
    auto* tcp = new QTcpSocket;
    if (!tcp->setSocketDescriptor(descriptor)) {
        delete tcp;
        return;
    }
    // Qt would otherwise take all the kernel holds for the connection (up to its whole receive
    // buffer, tens of MB) in one read whenever the server is slow to come round, and the HTTP
    // socket copies what it takes: a body then passes through in pieces of this size.
    tcp->setReadBufferSize(kReadBufferBytes);
    const QHostAddress peer = tcp->peerAddress();
    const QString address = peer.toString();
    const bool daemon = isDaemonPeer(peer);
    if (!makeRoom(address, daemon)) {
        connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
        QTimer::singleShot(m_limits.headTimeoutMs, tcp, &QTcpSocket::abort);
        refuse(tcp, Socket::ServiceUnavailable);
        return;
    }

    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    const qint64 now = m_clock.elapsed();
    c->tcp = tcp;
    c->address = address;
    c->daemon = daemon;
    c->known = !daemon && m_knownClient && m_knownClient(peer);
    c->openedMs = c->activeMs = now;
    // The head has a deadline of its own, however slowly its bytes trickle in.
    c->deadlineMs = now + m_limits.headTimeoutMs;
    // Connected before the HTTP socket exists, so it sees each chunk before the parser does.
    // The socket owns the connection: the record lives as long as both.
    connect(tcp, &QTcpSocket::readyRead, tcp, [this, c]() { readHead(*c); });

    auto* socket = new Socket(tcp, this);
    c->socket = socket;
    socket->setMaxTextChars(m_limits.maxTextChars);
    m_connections.emplace(socket, std::move(owned));
    ++m_open;
    ++m_perAddress[address];
    connect(socket, &QObject::destroyed, this, &Server::forget);
    connect(tcp, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(tcp, &QTcpSocket::bytesWritten, socket, [this, c]() { c->activeMs = m_clock.elapsed(); });
    connect(tcp, &QAbstractSocket::stateChanged, socket,
            [this, c](QAbstractSocket::SocketState state) { stateChanged(*c, state); });
    connect(socket, &Socket::bodyReceived, socket, [c]() { c->deadlineMs = c->rateMs = -1; });
    connect(socket, &Socket::headersParsed, this, [this, c]() { headParsed(*c); });
    scheduleBy(qMin(c->deadlineMs, now + m_limits.idleTimeoutMs));
}

void Server::readHead(Connection& c)
{
    QTcpSocket* tcp = c.tcp;
    c.activeMs = m_clock.elapsed();
    if (c.headDone) {
        c.bodyBytes += tcp->bytesAvailable();
        return;
    }
    if (c.addToHead(tcp->peek(tcp->bytesAvailable())) > m_limits.maxHeaderBytes) {
        c.headDone = c.refused = true;
        refuse(tcp, Socket::HeaderFieldsTooLarge);
        return;
    }
    if (!c.headDone)
        return;
    c.facts = RequestHead::parse(c.block);
    c.block.clear();
    c.refused = c.facts.hasTransferEncoding || !c.facts.lengthValid || !c.facts.fieldsValid;
    if (c.facts.hasTransferEncoding)
        refuse(tcp, Socket::LengthRequired);
    else if (!c.facts.lengthValid || !c.facts.fieldsValid)
        refuse(tcp, Socket::BadRequest);
}

void Server::headParsed(Connection& c)
{
    c.headDone = true;
    c.headComplete = true;
    c.headMs = m_clock.elapsed();
    c.deadlineMs = -1;
    Socket* socket = c.socket;
    const RequestHead& facts = c.facts;
    socket->setRawHeaders(facts.fields);
    if (facts.hasLength && facts.length > 0) {
        // The body within its time, and at the least rate in every window while it arrives.
        const qint64 now = m_clock.elapsed();
        const qint64 ms = m_limits.bodyTimeoutMs +
                          facts.length * 1000 / qMax<qint64>(1, m_limits.minBodyBytesPerSecond);
        c.deadlineMs = now + qMin<qint64>(ms, 24LL * 3600 * 1000);
        c.rateMs = now + m_limits.bodyRateWindowMs;
        scheduleBy(qMin(c.deadlineMs, c.rateMs));
    }
    // Framed by the length read here, whatever the letter case of its header; a body already
    // in ends the deadlines at once.
    socket->frameBody(facts.hasLength ? facts.length : 0);
    dispatch(socket, facts.expectContinue);
}

void Server::stateChanged(Connection& c, int state)
{
    // Armed between the start of the graceful close and Qt letting go of its descriptor.
    if (state == QAbstractSocket::ClosingState && !c.linger) {
        c.linger = LingeringClose::arm(c.tcp, this, c.clientMaySend());
    } else if (state == QAbstractSocket::UnconnectedState && c.linger) {
        c.linger->start(m_limits.lingerMs);
        c.linger = nullptr;
    }
}

void Server::expire(Connection& c)
{
    c.idleWatched = false;
    c.deadlineMs = c.rateMs = -1;
    if (c.socket->isHeadersParsed())
        c.socket->writeError(Socket::RequestTimeout);
    else
        refuse(c.tcp, Socket::RequestTimeout);
    c.abortMs = m_clock.elapsed() + kExpiredAnswerMs;
    scheduleBy(c.abortMs);
}

void Server::scheduleBy(qint64 dueMs)
{
    if (dueMs < 0 || (m_deadlines.isActive() && m_deadlinesDueMs <= dueMs))
        return;
    m_deadlinesDueMs = dueMs;
    m_deadlines.start(static_cast<int>(qBound<qint64>(0, dueMs - m_clock.elapsed(), 24LL * 3600 * 1000)));
}

void Server::checkDeadlines()
{
    enum Due { Idle, Expired, Abort };
    const qint64 now = m_clock.elapsed();
    const qint64 leastPerWindow = m_limits.minBodyBytesPerSecond * m_limits.bodyRateWindowMs / 1000;
    // Collected first: ending a connection may change the others.
    QVector<QPair<QPointer<Socket>, Due>> due;
    for (const auto& entry : m_connections) {
        Connection* c = entry.second.get();
        if (!c->counted)
            continue;  // dropped to make room: on its way out
        if (c->abortMs >= 0 && now >= c->abortMs) {
            c->abortMs = -1;
            due.append({c->socket, Abort});
        } else if (c->idleWatched && now >= c->activeMs + m_limits.idleTimeoutMs) {
            c->idleWatched = false;
            due.append({c->socket, Idle});
        } else if (c->deadlineMs >= 0 && now >= c->deadlineMs) {
            due.append({c->socket, Expired});
        } else if (c->rateMs >= 0 && now >= c->rateMs) {
            const bool slow = c->bodyBytes - c->bodyMark < leastPerWindow;
            c->bodyMark = c->bodyBytes;
            c->rateMs = qMax(c->rateMs + m_limits.bodyRateWindowMs, now + 1);
            if (slow)
                due.append({c->socket, Expired});
        }
    }
    for (const auto& item : due) {
        const auto it = item.first ? m_connections.find(item.first.data()) : m_connections.end();
        if (it == m_connections.end())
            continue;
        Connection& c = *it->second;
        // A request still coming is answered 408, never closed without a word; a connection
        // that sent nothing is just closed.
        const bool unanswered = !c.refused && c.received() > 0 && c.socket && c.socket->isOpen() &&
                                !(c.headComplete && c.socket->isBodyComplete());
        if (item.second == Expired || (item.second == Idle && unanswered)) {
            expire(c);
            continue;
        }
        const QPointer<Socket> socket = c.socket;
        if (c.tcp)
            c.tcp->abort();
        if (item.second == Idle && socket)
            socket->deleteLater();
    }

    // Armed again for the earliest deadline still ahead.
    qint64 next = -1;
    const auto earlier = [&next](qint64 ms) {
        if (ms >= 0 && (next < 0 || ms < next))
            next = ms;
    };
    for (const auto& entry : m_connections) {
        const Connection* c = entry.second.get();
        if (!c->counted)
            continue;
        earlier(c->abortMs);
        earlier(c->idleWatched ? c->activeMs + m_limits.idleTimeoutMs : -1);
        earlier(c->deadlineMs);
        earlier(c->rateMs);
    }
    m_deadlinesDueMs = -1;
    m_deadlines.stop();
    scheduleBy(next);
}

void Server::dispatch(Socket* socket, bool expectContinue)
{
    if (socket->rawPath().size() > m_limits.maxPathBytes) {
        socket->writeError(Socket::UriTooLong);
        return;
    }
    const bool upload = socket->header("Content-Type").toLower().startsWith("multipart/form-data");
    const qint64 limit = upload ? m_limits.maxBodyBytes
                                : qMin(m_limits.maxBodyBytes, m_limits.maxJsonBodyBytes);
    if (socket->contentLength() > limit) {
        socket->writeError(Socket::PayloadTooLarge);
        return;
    }
    if (!m_handler) {
        socket->writeError(Socket::NotFound);
        return;
    }
    m_handler->route(socket, socket->path().mid(1));
    // The handler waits for a body the client holds back until it is told to go on; a request
    // already answered (refused route, login or size) got its final status instead.
    if (expectContinue && socket->isOpen() && !socket->answerPending() &&
        socket->bytesAvailable() < socket->contentLength())
        socket->tcpSocket()->write("HTTP/1.1 100 Continue\r\n\r\n");
}

} // namespace QHttpEngine
