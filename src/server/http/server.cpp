#include "server.h"

#include "clientaddress.h"
#include "descriptorbudget.h"
#include "handler.h"
#include "requesthead.h"
#include "socket.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QVector>

#include <limits>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QHttpEngine {

namespace {

// After a 408 the client may read the answer for this long; then the connection ends.
constexpr int kExpiredAnswerMs = 2000;
// Counted to every connection's bytes when its progress is weighed: a connection just opened,
// whose bytes may not have been read yet, does not look like the slowest.
constexpr qint64 kProgressAllowanceBytes = 1024;

// The most the server holds of a connection's arriving bytes before it has handled them.
constexpr qint64 kReadBufferBytes = 256 * 1024;

// Connections taken from the listen queue in one pass of the event loop.
constexpr int kAcceptsPerPass = 64;
// Connections with unread bytes passed over when one is ended to make room.
constexpr int kUnreadSpared = 4;
// What a connection has given for its place is weighed over the last one to two of these (its
// time so far when shorter), and a body or an answer that has stalled for this long may go.
constexpr qint64 kRecentMs = 1000;
// An answer just begun is weighed as if its client had taken this long's worth at the least
// rate: its first acknowledgements are on their way.
constexpr qint64 kAnswerAllowanceMs = 250;
// Descriptors the lobby gives back when an accept finds none.
constexpr int kReleasedWhenOut = 8;

// A refusal's whole answer: status line and headers, no body.
QByteArray refusal(int code)
{
    // Refused for want of room: the client is told when to try again.
    const QByteArray retry = code == Socket::ServiceUnavailable ? "Retry-After: 1\r\n" : "";
    return "HTTP/1.0 " + QByteArray::number(code) + ' ' + Socket::statusPhrase(code) + "\r\n" + retry +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// An answer written straight to the connection, for requests refused before they are parsed.
void refuse(QTcpSocket* tcp, int code)
{
    tcp->readAll();
    tcp->write(refusal(code));
    tcp->disconnectFromHost();
}

// Whether the client has sent anything; false also when it has closed without a word.
bool hasBytes(int descriptor)
{
    char first = 0;
    return ::recv(descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Bytes written to the connection that its client has not acknowledged yet.
qint64 unsentBytes(int descriptor)
{
    int bytes = 0;
    return descriptor >= 0 && ::ioctl(descriptor, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

// The connection's close resets it, dropping what it has not sent.
void resetOnClose(int descriptor)
{
    const linger now{1, 0};
    if (descriptor >= 0)
        ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// A second descriptor of a connection that starts to close while its client may still be
// sending (`clientSending`, or bytes are waiting), so that Qt closing its own one neither resets
// nor ends the connection; -1 when there is no need (or no descriptor).
int lingerDescriptor(QTcpSocket* tcp, bool clientSending)
{
    const int fd = static_cast<int>(tcp->socketDescriptor());
    if (fd < 0 || !(clientSending || hasBytes(fd)))
        return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Bytes a connection has moved in its phase over the last while: the current period of
// kRecentMs and the one before it.
class Recent
{
public:
    explicit Recent(qint64 now = 0) : m_startMs(now) {}

    void add(qint64 bytes, qint64 now)
    {
        if (now >= m_startMs + kRecentMs) {
            const bool next = now < m_startMs + 2 * kRecentMs;
            m_previous = next ? m_current : 0;
            m_current = 0;
            m_startMs = next ? m_startMs + kRecentMs : now;
        }
        m_current += bytes;
    }

    // Bytes a second over the while, from `sinceMs` at the earliest (a shorter time when that
    // is later), with `allowance` bytes counted to it.
    qint64 perSecond(qint64 now, qint64 sinceMs, qint64 allowance) const
    {
        qint64 bytes = 0;
        qint64 fromMs = now - kRecentMs;
        if (now < m_startMs + kRecentMs) {
            bytes = m_previous + m_current;
            fromMs = m_startMs - kRecentMs;
        } else if (now < m_startMs + 2 * kRecentMs) {
            bytes = m_current;
            fromMs = m_startMs;
        }
        return (bytes + allowance) * 1000 / qMax<qint64>(1, now - qMax(fromMs, sinceMs));
    }

private:
    qint64 m_startMs;
    qint64 m_previous = 0;
    qint64 m_current = 0;
};

} // namespace

// What the server keeps of one connection: its place in the limits, the request head as it
// arrives, and its deadlines on the server's clock (-1: none).
struct Server::Connection {
    Socket* socket = nullptr;
    QPointer<QTcpSocket> tcp;
    QString key;                // the client it counts for (clientaddress.h)
    bool daemonAddress = false; // from the daemons' address
    bool daemon = false;        // a daemon's: from that address, its request with the key
    bool shared = false;        // counted in its client's share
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
    qint64 answerMs = -1;       // when the answer's first bytes went out
    qint64 sentBytes = 0;       // of the answer, handed to the system
    qint64 sentMark = 0;        // of those, the count when the answer's rate window began
    qint64 answerRateMs = -1;   // the end of that window
    Recent given;               // bytes of its phase (head, body, answer) over the last while

    qint64 activeMs = 0;        // the last bytes either way
    bool idleWatched = true;
    qint64 deadlineMs = -1;     // of the head, then of the body
    qint64 rateMs = -1;         // the end of the body rate's window
    qint64 abortMs = -1;        // the end after a 408
    int lingerFd = -1;          // taken at the start of a graceful close, closes in the lobby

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
    setMaxPendingConnections(1);
    m_lobby.setReady([this](int descriptor, qint64 waitedMs) { take(descriptor, true, waitedMs); });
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

int Server::share() const
{
    return m_limits.maxConnectionsPerAddress > 0 ? m_limits.maxConnectionsPerAddress
                                                 : qMax(1, m_limits.maxConnections / 4);
}

bool Server::withinTotal(bool daemon) const
{
    return m_open < m_limits.maxConnections ||
           (daemon && m_open < m_limits.maxConnections + m_limits.daemonReserve);
}

bool Server::hasRoom(const QString& key, bool daemon) const
{
    return (daemon || m_perAddress.value(key) < share()) && withinTotal(daemon);
}

bool Server::makeRoom(const QString& key, bool daemon)
{
    if (!daemon && m_perAddress.value(key) >= share() && !dropSlowest(&key, &key))
        return false;
    return withinTotal(daemon) || dropSlowest(nullptr, daemon ? nullptr : &key);
}

bool Server::mayGo(const Connection& c, qint64 now) const
{
    if (!c.counted || c.daemon)
        return false;
    if (c.abortMs >= 0 || (c.socket && c.socket->isWaiting()))
        return true;
    // A head still coming, from any address: a daemon's comes whole.
    if (!c.headComplete)
        return true;
    // A body, or an answer that waits to be taken, that has stalled for the while, or has come
    // below its least rate over it.
    const bool stalled = now - c.activeMs >= kRecentMs;
    const bool bodyComing = c.facts.hasLength && c.bodyBytes < c.facts.length && c.deadlineMs >= 0;
    if (bodyComing)
        return stalled || c.given.perSecond(now, c.headMs, 0) < m_limits.minBodyBytesPerSecond;
    if (c.answerMs < 0 || !c.tcp || c.tcp->bytesToWrite() == 0)
        return false;
    if (stalled)
        return true;
    // What the client has taken of an answer is what has left the system's buffers, which
    // take megabytes at once: an answer never read has given nothing, whatever went there.
    const qint64 least = m_limits.minAnswerBytesPerSecond;
    const qint64 taken = c.sentBytes - unsentBytes(static_cast<int>(c.tcp->socketDescriptor()));
    return (taken + least * kAnswerAllowanceMs / 1000) * 1000 / qMax<qint64>(1, now - c.answerMs) < least;
}

Server::Connection* Server::slowest(const QString* among, const QVector<const Connection*>& spared, int* rank) const
{
    const qint64 now = m_clock.elapsed();
    Connection* slowest = nullptr;
    qint64 least = 0;
    int first = 0;  // the rank of slowest: higher ranks go before lower ones
    for (const auto& entry : m_connections) {
        Connection* c = entry.second.get();
        if ((among && c->key != *among) || !mayGo(*c, now) || spared.contains(c))
            continue;
        int rank = 0;
        if (!among) {
            // At the limit in all: one already answered 408 first, then those of the client
            // that holds the most, down to the only connection of a client; those of clients
            // that have logged in last.
            if (c->abortMs >= 0)
                rank = std::numeric_limits<int>::max();
            else if (!c->known)
                rank = m_perAddress.value(c->key);
        }
        // A connection just opened, whose bytes may not have been read yet, does not look like
        // the one that gave least.
        const qint64 given = c->given.perSecond(now, c->openedMs, kProgressAllowanceBytes);
        if (!slowest || rank > first ||
            (rank == first && (given < least || (given == least && c->openedMs < slowest->openedMs)))) {
            slowest = c;
            least = given;
            first = rank;
        }
    }
    *rank = first;
    return slowest;
}

bool Server::dropSlowest(const QString* among, const QString* newcomer)
{
    // One that looks silent may have sent its request, still unread while the server was busy:
    // the next goes in its place, a few times at the most.
    QVector<const Connection*> unread;
    for (;;) {
        int rank = 0;
        Connection* c = slowest(among, unread, &rank);
        if (!c)
            return false;
        // At the limit in all a client's newcomer takes a place from another client only when
        // that one holds at least two more (the newcomer's holding none, from any): clients of
        // a crowd that hold as many as each other then churn among their own places, and those
        // that may go stay there for others.
        if (!among && newcomer && c->abortMs < 0) {
            const int held = m_perAddress.value(*newcomer);
            if (held > 0 && rank < held + 2)
                return false;
        }
        if (unread.size() < kUnreadSpared && c->received() == 0 && c->tcp &&
            hasBytes(static_cast<int>(c->tcp->socketDescriptor()))) {
            unread.append(c);
            continue;
        }
        endForRoom(*c);
        return true;
    }
}

void Server::endForRoom(Connection& c)
{
    uncount(c);
    QTcpSocket* tcp = c.tcp;
    if (!tcp)
        return;
    // A login held back is not answered any more by the login.
    if (c.socket)
        c.socket->setWaiting(false);
    // Told to come again rather than cut off: its request may be on its way unread, or held
    // back. One answered already (408, a refused head) just closes.
    const bool answered = c.refused || c.abortMs >= 0;
    tcp->flush();
    // A connection closing already has its copy.
    const int copy = c.lingerFd >= 0 ? c.lingerFd
                                     : ::fcntl(static_cast<int>(tcp->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    c.lingerFd = -1;
    if (copy >= 0)
        m_lobby.refuse(copy, answered ? QByteArray() : refusal(Socket::ServiceUnavailable));
    // The lobby's copy keeps the connection open while Qt lets go of its own.
    tcp->abort();
}

void Server::uncount(Connection& c)
{
    if (!c.counted)
        return;
    c.counted = false;
    --m_open;
    unshare(c);
}

void Server::unshare(Connection& c)
{
    if (!c.shared)
        return;
    c.shared = false;
    const auto count = m_perAddress.find(c.key);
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
    if (c.lingerFd >= 0)
        ::close(c.lingerFd);
    m_connections.erase(it);
}

bool Server::listen(const QHostAddress& address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    fitLimits();
    m_lobby.setCapacity(m_limits.maxWaiting);
    // A connection that has sent nothing ends there as it would once admitted: answered 408 at
    // the head's deadline, or closed without a word when it has been idle for longer first.
    const bool idleFirst = m_limits.idleTimeoutMs < m_limits.headTimeoutMs;
    m_lobby.setTimes(qMin(m_limits.headTimeoutMs, m_limits.idleTimeoutMs), m_limits.lingerMs);
    m_lobby.setAnswers(idleFirst ? QByteArray() : refusal(Socket::RequestTimeout),
                       refusal(Socket::ServiceUnavailable));
    // Listening again on a listening socket sets its queue's length.
    ::listen(static_cast<int>(socketDescriptor()), SOMAXCONN);
    return true;
}

void Server::fitLimits()
{
    const qint64 openFiles = openFilesLimit();
    const DescriptorBudget fitted = fitDescriptors(
        openFiles, {m_wanted.maxConnections, m_wanted.daemonReserve, m_wanted.maxWaiting});
    m_limits = m_wanted;
    m_limits.maxConnections = fitted.connections;
    m_limits.daemonReserve = fitted.daemonReserve;
    m_limits.maxWaiting = fitted.waiting;
    if (m_wanted.maxConnectionsPerAddress > 0)
        m_limits.maxConnectionsPerAddress = qMin(m_wanted.maxConnectionsPerAddress, fitted.connections);
    if (fitted.connections < m_wanted.maxConnections || fitted.waiting < m_wanted.maxWaiting) {
        qWarning("At most %lld open files: %d connections, %d more for the daemons, %d waiting",
                 static_cast<long long>(openFiles), fitted.connections, fitted.daemonReserve, fitted.waiting);
    }
}

void Server::acceptFailed(QAbstractSocket::SocketError error)
{
    // Out of descriptors: the lobby closes some of those it holds (closing ones first), so that
    // the connections in the queue, a daemon's among them, are taken on the next pass. With
    // nothing to give back (or another failure), a pause rather than a spin.
    const bool freed = error == QAbstractSocket::SocketResourceError && m_lobby.release(kReleasedWhenOut) > 0;
    pauseAccepting();
    QTimer::singleShot(freed ? 0 : m_limits.acceptPauseMs, this, &QTcpServer::resumeAccepting);
}

void Server::incomingConnection(qintptr descriptor)
{
    take(static_cast<int>(descriptor), false, 0);
    // Qt takes connections from the queue for as long as there are any: a flood that connects
    // again as fast as it is let go would keep the server here, and requests already in would
    // wait. Qt stops at its limit of connections handed in and not yet taken; one stands in for
    // them until the next pass.
    if (++m_acceptedInPass < kAcceptsPerPass)
        return;
    m_acceptedInPass = 0;
    if (!m_pass)
        m_pass = new QTcpSocket(this);
    addPendingConnection(m_pass);
    QTimer::singleShot(0, this, [this]() {
        while (hasPendingConnections())
            nextPendingConnection();
    });
}

void Server::take(int descriptor, bool sent, qint64 waitedMs)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return;
    }
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    const QString key = ClientAddress::key(peer);
    const bool daemonAddress = ClientAddress::isDaemonAddress(peer);
    // One from the daemons' address takes a place once its first bytes have come, whatever
    // room there is, so that its head is read before anything is refused to it.
    bool daemon = false;
    if (daemonAddress) {
        if (!sent && !hasBytes(descriptor)) {
            m_lobby.hold(descriptor, true);
            return;
        }
        daemon = headCarriesKey(descriptor);
    }
    const bool room = hasRoom(key, daemon);
    // Room is made for a request, not for a connection that may never send one.
    if (!room && !sent && !hasBytes(descriptor)) {
        m_lobby.hold(descriptor);
        return;
    }
    if (!room && !makeRoom(key, daemon)) {
        m_lobby.refuse(descriptor, refusal(Socket::ServiceUnavailable));
        return;
    }
    admit(descriptor, key, daemonAddress, daemon, m_knownClient && m_knownClient(peer), waitedMs);
}

bool Server::headCarriesKey(int descriptor) const
{
    if (!m_daemonRequest)
        return false;
    QByteArray waiting(static_cast<int>(m_limits.maxHeaderBytes) + 4, Qt::Uninitialized);
    const ssize_t got = ::recv(descriptor, waiting.data(), static_cast<size_t>(waiting.size()), MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0)
        return false;
    waiting.truncate(static_cast<int>(got));
    const int end = waiting.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    waiting.truncate(end);
    const RequestHead head = RequestHead::parse(waiting);
    // A head the server refuses is no daemon's request.
    return head.fieldsValid && head.lengthValid && !head.hasTransferEncoding && m_daemonRequest(head);
}

void Server::admit(int descriptor, const QString& key, bool daemonAddress, bool daemon, bool known, qint64 waitedMs)
{
    auto* tcp = new QTcpSocket;
    if (!tcp->setSocketDescriptor(descriptor)) {
        delete tcp;
        ::close(descriptor);
        return;
    }
    // Qt would otherwise take all the kernel holds for the connection (up to its whole receive
    // buffer, tens of MB) in one read whenever the server is slow to come round, and the HTTP
    // socket copies what it takes: a body then passes through in pieces of this size.
    tcp->setReadBufferSize(kReadBufferBytes);

    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    const qint64 now = m_clock.elapsed();
    c->tcp = tcp;
    c->key = key;
    c->daemonAddress = daemonAddress;
    c->daemon = daemon;
    c->shared = !daemon;
    c->known = known;
    c->openedMs = c->activeMs = now;
    c->given = Recent(now);
    // The head has a deadline of its own, however slowly its bytes trickle in; the time in the
    // lobby counts.
    c->deadlineMs = now + qMax<qint64>(1, m_limits.headTimeoutMs - waitedMs);
    // Connected before the HTTP socket exists, so it sees each chunk before the parser does.
    // The socket owns the connection: the record lives as long as both.
    connect(tcp, &QTcpSocket::readyRead, tcp, [this, c]() { readHead(*c); });

    auto* socket = new Socket(tcp, this);
    c->socket = socket;
    socket->setMaxTextChars(m_limits.maxTextChars);
    m_connections.emplace(socket, std::move(owned));
    ++m_open;
    if (c->shared)
        ++m_perAddress[key];
    connect(socket, &QObject::destroyed, this, &Server::forget);
    connect(tcp, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(tcp, &QTcpSocket::bytesWritten, socket, [this, c](qint64 bytes) { written(*c, bytes); });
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
    c.given.add(tcp->bytesAvailable(), c.activeMs);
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

void Server::written(Connection& c, qint64 bytes)
{
    const qint64 now = m_clock.elapsed();
    c.activeMs = now;
    // The answer's rate is watched from its first bytes on, once the request is all in.
    if (c.answerMs < 0 && c.headComplete && c.socket && c.socket->isBodyComplete()) {
        c.answerMs = now;
        c.given = Recent(now);
        c.sentMark = c.sentBytes + bytes;
        c.answerRateMs = now + m_limits.bodyRateWindowMs;
        scheduleBy(c.answerRateMs);
    }
    c.sentBytes += bytes;
    if (c.answerMs >= 0)
        c.given.add(bytes, now);
}

void Server::headParsed(Connection& c)
{
    c.headDone = true;
    c.headComplete = true;
    c.headMs = m_clock.elapsed();
    c.deadlineMs = -1;
    // The body is weighed on its own bytes, those that came with the head among them.
    c.given = Recent(c.headMs);
    c.given.add(c.bodyBytes, c.headMs);
    Socket* socket = c.socket;
    const RequestHead& facts = c.facts;
    socket->setRawHeaders(facts.fields);
    // A head that came in pieces is known only now: a daemon's stays, outside its client's share.
    if (c.daemonAddress && !c.daemon && m_daemonRequest && m_daemonRequest(facts)) {
        c.daemon = true;
        unshare(c);
    }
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
    // Taken between the start of the graceful close and Qt letting go of its descriptor; then
    // the lobby sends the end of the answer and drops what the client still sends.
    if (state == QAbstractSocket::ClosingState && c.lingerFd < 0 && c.tcp) {
        c.lingerFd = lingerDescriptor(c.tcp, c.clientMaySend());
    } else if (state == QAbstractSocket::UnconnectedState && c.lingerFd >= 0) {
        m_lobby.refuse(c.lingerFd, QByteArray());
        c.lingerFd = -1;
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
    enum Due { Idle, Expired, Abort, Slow };
    const qint64 now = m_clock.elapsed();
    const qint64 leastPerWindow = m_limits.minBodyBytesPerSecond * m_limits.bodyRateWindowMs / 1000;
    const qint64 leastAnswerPerWindow = m_limits.minAnswerBytesPerSecond * m_limits.bodyRateWindowMs / 1000;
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
        } else if (c->answerRateMs >= 0 && now >= c->answerRateMs) {
            // An answer the client takes too slowly while more of it waits: it cannot be
            // answered 408 any more, it is cut off.
            const bool slow = c->sentBytes - c->sentMark < leastAnswerPerWindow && c->tcp && c->tcp->bytesToWrite() > 0;
            c->sentMark = c->sentBytes;
            c->answerRateMs = qMax(c->answerRateMs + m_limits.bodyRateWindowMs, now + 1);
            if (slow) {
                c->answerRateMs = -1;
                due.append({c->socket, Slow});
            }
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
        // What the system still holds of a cut answer goes with it.
        if (item.second == Slow && c.tcp)
            resetOnClose(static_cast<int>(c.tcp->socketDescriptor()));
        if (c.tcp)
            c.tcp->abort();
        if ((item.second == Idle || item.second == Slow) && socket)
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
        earlier(c->answerRateMs);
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
