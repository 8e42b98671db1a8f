// The HTTP server: accepts connections, wraps each in a Socket and, once the request's
// headers are in, hands it to the root handler with the path's leading slash stripped.
// It bounds what a client can make it hold: header block and request-target sizes, the
// announced body size (uploads and JSON bodies apart), the time for the request head and for
// the body, the body's rate over a window, the time a connection may stay idle, and the number
// of open connections, in all and from one client (an IPv4 address, or an IPv6 address with its
// /64: clientaddress.h). A connection that finds a limit reached waits in the lobby (lobby.h),
// held by its descriptor alone, until its first bytes come; only then does it take a place,
// and only then may it make room: a connection that may go (head still coming, body below the
// least rate, request waiting for its turn) is ended for it, answered 503: at the client's own
// limit its slowest; at the limit in all one already answered 408, else the slowest of the
// client that holds the most connections, down to the only connection of a client (a head that
// never comes is no safer than a newcomer), those of clients that have logged in
// (setKnownClient) last. So connections that send nothing cost a few system calls each however
// many come, and cannot push out a request; the server takes a few dozen connections from the
// listen queue in one pass of its event loop, and serves those it has between passes. The
// daemons' address (127.0.0.1, ::1) has a reserve of connections beyond the limit in all; a
// connection from it takes a place only once its first bytes have come (until then it waits in
// the lobby, let go for room after all others), is never ended for room before its head is in,
// and is a daemon's once its request carries the daemon key (setDaemonRequest): then it has no
// share per client and stays, while one whose request shows no key is one more client's. The
// limits are fitted to the descriptors the process may open, with a part kept back for the
// daemon's own files (descriptorbudget.h); a failed accept lets the lobby give descriptors back
// and goes on at once. It checks the request head's framing (Content-Length, header names) and
// answers "Expect: 100-continue". A connection whose client may still be sending closes without
// a reset: a second descriptor of it closes in the lobby once Qt has let go of its own.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QVector>

#include "lobby.h"

#include <functional>
#include <memory>
#include <unordered_map>

class QHostAddress;
class QTcpSocket;

namespace QHttpEngine {

class Handler;
class Socket;

struct ServerLimits {
    qint64 maxHeaderBytes = 16 * 1024;           // request line and headers; 431 beyond
    qint64 maxPathBytes = 8 * 1024;              // request target; 414 beyond
    qint64 maxBodyBytes = 1024LL * 1024 * 1024;  // announced Content-Length; 413 beyond
    qint64 maxJsonBodyBytes = 8 * 1024 * 1024;   // announced length of a non-upload body; 413
    int idleTimeoutMs = 30000;                   // no bytes either way for this long: closed
    int headTimeoutMs = 10000;                   // whole request head within this; 408 beyond
    int bodyTimeoutMs = 30000;                   // body within this plus its length at the rate
    qint64 minBodyBytesPerSecond = 64 * 1024;    // below; and in every window below: 408
    int bodyRateWindowMs = 10000;                // the window of that rate
    int maxTextChars = 4096;                     // a JSON text field (Base64 bytes apart); 400
    int maxConnections = 256;                    // open at once; more wait, or are answered 503
    int maxConnectionsPerAddress = 0;            // from one client; 0: a quarter of the above
    int daemonReserve = 16;                      // the daemons' address, beyond the above
    int maxWaiting = 1024;                       // in the lobby (as many closing)
    int acceptPauseMs = 250;                     // accept failed, nothing to give back: pause
    int lingerMs = 2000;                         // after an answer, drop what a client still sends
};

class Server : public QTcpServer
{
    Q_OBJECT

public:
    explicit Server(QObject* parent = nullptr);
    ~Server() override;

    int openConnections() const { return m_open; }

    // Listens with the longest queue of connections not yet accepted that the system allows
    // (Qt's is 50), so that a burst of connections waits there to be accepted instead of
    // having its connects dropped and tried again seconds later.
    bool listen(const QHostAddress& address, quint16 port);

    void setHandler(Handler* handler) { m_handler = handler; }
    // The limits asked for; listen() lowers the connection limits (admitted, the daemons'
    // reserve, the lobby) to what the descriptors the process may open then hold.
    void setLimits(const ServerLimits& limits) { m_wanted = m_limits = limits; }
    // The limits in force.
    ServerLimits limits() const { return m_limits; }
    // Whether a client address has proven itself (logged in): at the limit its connections
    // are the last to make room.
    void setKnownClient(std::function<bool(const QHostAddress&)> known) { m_knownClient = std::move(known); }
    // Whether a request whose head is in carries the daemon key; asked for requests from the
    // daemons' address only.
    void setDaemonRequest(std::function<bool(Socket*)> daemon) { m_daemonRequest = std::move(daemon); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;

    void dispatch(Socket* socket, bool expectContinue);
    void acceptFailed(QAbstractSocket::SocketError error);
    // The limits asked for, within the descriptors the process may open.
    void fitLimits();

    // A connection, just accepted (`sent`: false) or back from the lobby with its first bytes
    // (waited that long): admitted, held in the lobby, or refused.
    void take(int descriptor, bool sent, qint64 waitedMs);
    void admit(int descriptor, const QHostAddress& peer, const QString& key, bool daemonAddress,
               qint64 waitedMs);
    // Whether a connection of the client `key` fits within the limits as they are.
    bool hasRoom(const QString& key, bool daemonAddress) const;
    // Makes room for a connection of `key` where a limit is reached; false when no connection
    // that counts against that limit may go. `daemonAddress`: it may use the reserve.
    bool makeRoom(const QString& key, bool daemonAddress);
    // Whether a connection may be ended to make room: its head is still coming, its body comes
    // below the least rate, or its request waits for its turn.
    bool mayGo(const Connection& c, qint64 now) const;
    // Ends a connection that may go, of the client `key` when it is not null, else as the limit
    // in all has it (see above); among equals the one with the least progress, bytes received
    // for the time it has been open. False when there is none.
    bool dropSlowest(const QString* key);
    // The connection dropSlowest would end, leaving out those spared; null when there is none.
    Connection* slowest(const QString* key, const QVector<const Connection*>& spared) const;
    // Ends a connection to make room: its descriptor goes to the lobby, answered 503 there.
    void endForRoom(Connection& c);
    // The request of a connection from the daemons' address is in: a daemon's (the key) stays
    // and leaves its client's share; another needs a place within its client's share and, when
    // it came on the reserve, within the limit. False when it was refused for want of one.
    bool settleDaemonAddress(Connection& c);
    // No longer counted against the limits (the connection may still be closing).
    void uncount(Connection& c);
    // No longer counted in its client's share.
    void unshare(Connection& c);
    // The most connections one client may hold; from the daemons' address, whose connections
    // count for a client until their heads show no key, the daemons' reserve more.
    int share(bool daemonAddress) const;
    // Whether the limit in all leaves room for one more; `daemonAddress`: the reserve's too.
    bool withinTotal(bool daemonAddress) const;
    // The socket is gone, and its connection with it.
    void forget(QObject* socket);

    // A chunk arrived, before the socket's parser takes it: the header block's size and
    // framing are checked once the head is in, the body's bytes counted after.
    void readHead(Connection& c);
    void headParsed(Connection& c);
    void stateChanged(Connection& c, int state);
    // The head or body took too long: 408, and the connection ends soon after.
    void expire(Connection& c);

    // One timer serves every connection's deadlines (idle, head, body, body rate, the end
    // after a 408): it is armed for the earliest, and what is due is handled when it fires.
    void scheduleBy(qint64 dueMs);
    void checkDeadlines();

    Handler* m_handler = nullptr;
    ServerLimits m_wanted;
    ServerLimits m_limits;
    std::function<bool(const QHostAddress&)> m_knownClient;
    std::function<bool(Socket*)> m_daemonRequest;
    // Every connection whose socket exists, by the socket; the open ones count.
    std::unordered_map<QObject*, std::unique_ptr<Connection>> m_connections;
    int m_open = 0;
    QHash<QString, int> m_perAddress;  // by client key
    int m_acceptedInPass = 0;
    QPointer<QTcpSocket> m_pass;       // handed in to Qt to end a pass of taking connections
    Lobby m_lobby;
    QElapsedTimer m_clock;
    QTimer m_deadlines;
    qint64 m_deadlinesDueMs = -1;
};

} // namespace QHttpEngine
