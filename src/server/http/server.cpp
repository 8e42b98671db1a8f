#include "server.h"

#include "handler.h"
#include "socket.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace QHttpEngine {

namespace {

// Counts the bytes of the header block as they arrive, before the socket parses them.
struct HeaderGuard {
    qint64 seen = 0;
    QByteArray tail;

    // Size of the header block so far (up to and including its blank line, once it is in).
    qint64 sizeWith(const QByteArray& data)
    {
        const QByteArray joined = tail + data;
        const int end = joined.indexOf("\r\n\r\n");
        const qint64 before = seen - tail.size();
        seen += data.size();
        tail = joined.right(3);
        return end >= 0 ? before + end + 4 : before + joined.size();
    }
};

} // namespace

Server::Server(QObject* parent) : QTcpServer(parent) {}

void Server::incomingConnection(qintptr descriptor)
{
    auto* tcp = new QTcpSocket;
    if (!tcp->setSocketDescriptor(descriptor)) {
        delete tcp;
        return;
    }
    const ServerLimits limits = m_limits;

    // Connected before the HTTP socket exists, so it sees each chunk before the parser does.
    auto guard = std::make_shared<HeaderGuard>();
    auto headersDone = std::make_shared<bool>(false);
    connect(tcp, &QTcpSocket::readyRead, tcp, [tcp, guard, headersDone, limits]() {
        if (*headersDone)
            return;
        if (guard->sizeWith(tcp->peek(tcp->bytesAvailable())) > limits.maxHeaderBytes) {
            *headersDone = true;
            tcp->readAll();
            tcp->write("HTTP/1.0 431 REQUEST HEADER FIELDS TOO LARGE\r\n\r\n");
            tcp->disconnectFromHost();
        }
    });

    auto* socket = new Socket(tcp, this);
    connect(tcp, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(limits.idleTimeoutMs);
    connect(idle, &QTimer::timeout, tcp, &QTcpSocket::abort);
    connect(idle, &QTimer::timeout, socket, &QObject::deleteLater);
    connect(tcp, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
    connect(tcp, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();

    connect(socket, &Socket::headersParsed, this, [this, socket, headersDone]() {
        *headersDone = true;
        dispatch(socket);
    });
}

void Server::dispatch(Socket* socket)
{
    if (socket->rawPath().size() > m_limits.maxPathBytes) {
        socket->writeError(Socket::UriTooLong);
        return;
    }
    if (socket->contentLength() > m_limits.maxBodyBytes) {
        socket->writeError(Socket::PayloadTooLarge);
        return;
    }
    if (!m_handler) {
        socket->writeError(Socket::NotFound);
        return;
    }
    m_handler->route(socket, socket->path().mid(1));
}

} // namespace QHttpEngine
