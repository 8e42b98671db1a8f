// The HTTP server: accepts connections, wraps each in a Socket and, once the request's
// headers are in, hands it to the root handler with the path's leading slash stripped.
// It bounds what a client can make it hold: header block and request-target sizes, the
// announced body size (uploads and JSON bodies apart), the time for the request head and for
// the body, the least rate of the body and of the answer in every window, the time a
// connection may stay idle, and the number of open connections, in all and from one client (an
// IPv4 address, or an IPv6 address with its /64: clientaddress.h). A connection that finds a
// limit reached waits in the lobby (lobby.h), held by its descriptor alone, until its first
// bytes come; only then does it take a place, and only then may it make room. One rule holds
// whatever a connection's phase: one that has given too little for its place over the last
// second or two (a head still coming, a body or an answer taken below its least rate, a
// request waiting for its turn, one already answered 408) may be ended for a newcomer, answered
// 503, the one that has given least (bytes either way over that while) first, and the newcomer
// takes its place: at the client's own limit its own; at the limit in all one already answered
// 408, else one of the client that holds the most, those of clients that have logged in
// (setKnownClient) last, and only when that client holds at least two more than the newcomer's
// (or the newcomer's holds none), so that a crowd spread over a few clients takes no place from
// another by churning. So connections that send nothing cost a few system calls each however
// many come, and cannot push out a request; the server takes a few dozen connections from the
// listen queue in one pass of its event loop, and serves those it has between passes. A
// request is a daemon's when it comes from the daemons' address (127.0.0.1, ::1) and its head
// carries the daemon key (setDaemonRequest): it is never ended for room, has no share per
// client and may use a reserve of connections beyond the limit in all. A connection from that
// address takes a place only once its first bytes have come (until then it waits in the lobby,
// let go for room after all others), and its head is read as it comes in, before any refusal:
// the daemons send a head whole. Until its head shows the key it is one more client's. The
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
#include "requesthead.h"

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
    qint64 minAnswerBytesPerSecond = 64 * 1024;  // taken by the client while more waits, in
                                                 // every window; below: cut off
    int bodyRateWindowMs = 10000;                // the window of those rates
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
    // Whether a request head carries the daemon key; asked for requests from the daemons'
    // address only.
    void setDaemonRequest(std::function<bool(const RequestHead&)> daemon) { m_daemonRequest = std::move(daemon); }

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
    void admit(int descriptor, const QString& key, bool daemonAddress, bool daemon, bool known, qint64 waitedMs);
    // Whether the head waiting unread on a connection is all there and carries the daemon key.
    bool headCarriesKey(int descriptor) const;
    // Whether a connection of the client `key` (a daemon's: `daemon`) fits within the limits.
    bool hasRoom(const QString& key, bool daemon) const;
    // Makes room for a connection of `key` where a limit is reached; false when no connection
    // may go for it.
    bool makeRoom(const QString& key, bool daemon);
    // Whether a connection may be ended to make room (see above).
    bool mayGo(const Connection& c, qint64 now) const;
    // Ends a connection that may go for a newcomer of the client `newcomer` (null: a daemon's):
    // of the client `among` when it is not null, else as the limit in all has it (see above);
    // among equals the one that has given least. False when there is none.
    bool dropSlowest(const QString* among, const QString* newcomer);
    // The connection dropSlowest would end, leaving out those spared, and its rank (higher ranks
    // go first); null when there is none.
    Connection* slowest(const QString* among, const QVector<const Connection*>& spared, int* rank) const;
    // Ends a connection to make room: its descriptor goes to the lobby, answered 503 there.
    void endForRoom(Connection& c);
    // No longer counted against the limits (the connection may still be closing).
    void uncount(Connection& c);
    // No longer counted in its client's share.
    void unshare(Connection& c);
    // The most connections one client may hold.
    int share() const;
    // Whether the limit in all leaves room for one more; `daemon`: the reserve's too.
    bool withinTotal(bool daemon) const;
    // The socket is gone, and its connection with it.
    void forget(QObject* socket);

    // A chunk arrived, before the socket's parser takes it: the header block's size and
    // framing are checked once the head is in, the body's bytes counted after.
    void readHead(Connection& c);
    void headParsed(Connection& c);
    // Answer bytes went to the system.
    void written(Connection& c, qint64 bytes);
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
    std::function<bool(const RequestHead&)> m_daemonRequest;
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
