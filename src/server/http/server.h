// The HTTP server: accepts connections, wraps each in a Socket and, once the request's
// headers are in, hands it to the root handler with the path's leading slash stripped.
// It bounds what a client can make it hold: header block and request-target sizes, the
// announced body size, and the time a connection may stay idle.
#pragma once

#include <QTcpServer>

namespace QHttpEngine {

class Handler;
class Socket;

struct ServerLimits {
    qint64 maxHeaderBytes = 16 * 1024;           // request line and headers; 431 beyond
    qint64 maxPathBytes = 8 * 1024;              // request target; 414 beyond
    qint64 maxBodyBytes = 1024LL * 1024 * 1024;  // announced Content-Length; 413 beyond
    int idleTimeoutMs = 30000;                   // no bytes either way for this long: closed
};

class Server : public QTcpServer
{
    Q_OBJECT

public:
    explicit Server(QObject* parent = nullptr);

    void setHandler(Handler* handler) { m_handler = handler; }
    void setLimits(const ServerLimits& limits) { m_limits = limits; }
    ServerLimits limits() const { return m_limits; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void dispatch(Socket* socket);

    Handler* m_handler = nullptr;
    ServerLimits m_limits;
};

} // namespace QHttpEngine
