#include "server.h"

#include "handler.h"
#include "lingeringclose.h"
#include "requesthead.h"
#include "socket.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace QHttpEngine {

namespace {

// Collects the header block as it arrives, before the socket parses it.
struct HeadReader {
    QByteArray block;
    bool done = false;
    bool refused = false;  // answered before the parser saw the head
    qint64 bodyBytes = 0;  // body bytes received since the head was complete
    qint64 bodyMark = 0;   // of those, the count when the rate window last began

    // Adds a chunk; answers the size of the header block so far (up to and including its
    // blank line, once it is in) and sets done when the blank line has arrived.
    qint64 add(const QByteArray& data)
    {
        const int from = qMax(0, block.size() - 3);
        block.append(data);
        const int end = block.indexOf("\r\n\r\n", from);
        if (end < 0)
            return block.size();
        block.truncate(end);
        done = true;
        return end + 4;
    }
};

// An answer written straight to the connection, for requests refused before they are parsed.
void refuse(QTcpSocket* tcp, int code)
{
    tcp->readAll();
    tcp->write("HTTP/1.0 " + QByteArray::number(code) + ' ' + Socket::statusPhrase(code) +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    tcp->disconnectFromHost();
}

} // namespace

Server::Server(QObject* parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::acceptError, this, &Server::acceptFailed);
    m_clock.start();
}

bool Server::makeRoom(const QString& address)
{
    const int share = m_limits.maxConnectionsPerAddress > 0
                          ? m_limits.maxConnectionsPerAddress
                          : qMax(1, m_limits.maxConnections / 4);
    if (m_perAddress.value(address) >= share && !dropSlowest(&address))
        return false;
    return m_connections.size() < m_limits.maxConnections || dropSlowest(nullptr);
}

bool Server::dropSlowest(const QString* address)
{
    auto slowest = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->headComplete || (address && it->address != *address))
            continue;
        if (slowest == m_connections.end() || it->openedMs < slowest->openedMs)
            slowest = it;
    }
    if (slowest == m_connections.end())
        return false;
    const QPointer<QTcpSocket> tcp = slowest->tcp;
    forget(slowest.key());
    if (tcp)
        tcp->abort();
    return true;
}

void Server::forget(QObject* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const auto count = m_perAddress.find(it->address);
    if (count != m_perAddress.end() && --count.value() <= 0)
        m_perAddress.erase(count);
    m_connections.erase(it);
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
    const ServerLimits limits = m_limits;
    const QString address = tcp->peerAddress().toString();
    if (!makeRoom(address)) {
        connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
        QTimer::singleShot(limits.headTimeoutMs, tcp, &QTcpSocket::abort);
        refuse(tcp, Socket::ServiceUnavailable);
        return;
    }

    // Connected before the HTTP socket exists, so it sees each chunk before the parser does.
    auto head = std::make_shared<HeadReader>();
    auto facts = std::make_shared<RequestHead>();
    connect(tcp, &QTcpSocket::readyRead, tcp, [tcp, head, facts, limits]() {
        // Connected first, so the parser has not yet taken these bytes.
        if (head->done) {
            head->bodyBytes += tcp->bytesAvailable();
            return;
        }
        if (head->add(tcp->peek(tcp->bytesAvailable())) >
            limits.maxHeaderBytes) {
            head->done = head->refused = true;
            refuse(tcp, Socket::HeaderFieldsTooLarge);
            return;
        }
        if (!head->done)
            return;
        *facts = RequestHead::parse(head->block);
        head->block.clear();
        head->refused = facts->hasTransferEncoding || !facts->lengthValid;
        if (facts->hasTransferEncoding)
            refuse(tcp, Socket::LengthRequired);
        else if (!facts->lengthValid)
            refuse(tcp, Socket::BadRequest);
    });
    // A client may still be sending when the answer is complete: a head or body cut short by
    // a refusal, or a body the route never reads.
    lingerOnClose(tcp, this, [head, facts]() {
        return !head->done || head->refused || (facts->hasLength && facts->length > 0);
    }, limits.lingerMs);

    auto* socket = new Socket(tcp, this);
    socket->setMaxTextChars(limits.maxTextChars);
    m_connections.insert(socket, Connection{tcp, address, m_clock.elapsed(), false});
    ++m_perAddress[address];
    connect(socket, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    connect(tcp, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(limits.idleTimeoutMs);
    connect(idle, &QTimer::timeout, tcp, &QTcpSocket::abort);
    connect(idle, &QTimer::timeout, socket, &QObject::deleteLater);
    connect(tcp, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    connect(tcp, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();

    // The head has a deadline of its own, however slowly its bytes trickle in; so has the body,
    // which must moreover keep up the least rate in every window while it arrives.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    auto* rate = new QTimer(socket);
    rate->setInterval(limits.bodyRateWindowMs);
    auto expire = [socket, tcp, idle, deadline, rate]() {
        idle->stop();
        deadline->stop();
        rate->stop();
        if (socket->isHeadersParsed())
            socket->writeError(Socket::RequestTimeout);
        else
            refuse(tcp, Socket::RequestTimeout);
        QTimer::singleShot(2000, tcp, &QTcpSocket::abort);
    };
    connect(deadline, &QTimer::timeout, socket, expire);
    connect(rate, &QTimer::timeout, socket, [head, limits, expire]() {
        const qint64 least = limits.minBodyBytesPerSecond * limits.bodyRateWindowMs / 1000;
        if (head->bodyBytes - head->bodyMark < least)
            expire();
        head->bodyMark = head->bodyBytes;
    });
    deadline->start(limits.headTimeoutMs);
    connect(socket, &QIODevice::readChannelFinished, deadline, &QTimer::stop);
    connect(socket, &QIODevice::readChannelFinished, rate, &QTimer::stop);

    connect(socket, &Socket::headersParsed, this, [this, socket, head, facts, deadline, rate, limits]() {
        head->done = true;
        const auto known = m_connections.find(socket);
        if (known != m_connections.end())
            known->headComplete = true;
        deadline->stop();
        socket->setContentLength(facts->hasLength ? facts->length : 0);
        socket->setRawHeaders(facts->fields);
        if (facts->hasLength && facts->length > 0) {
            const qint64 ms = limits.bodyTimeoutMs +
                              facts->length * 1000 / qMax<qint64>(1, limits.minBodyBytesPerSecond);
            deadline->start(static_cast<int>(qMin<qint64>(ms, 24LL * 3600 * 1000)));
            rate->start();
        }
        dispatch(socket, facts->expectContinue);
    });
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
