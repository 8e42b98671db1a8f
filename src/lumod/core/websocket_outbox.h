// What lumod's websocket server sends. Each client has a queue of messages that share their
// bytes (a frame grab for every client is one copy), written straight to the client's TCP
// socket as 32 KiB frames whenever that socket has drained, so no socket holds a copy of a
// whole message. What waits is bounded per client and over all clients: past the total bound
// the client with most unsent bytes is dropped first. Once every queue is empty, the heap is
// handed back to the system. Main thread only.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <deque>

class QTcpSocket;
class QWebSocket;

class WebSocketOutbox : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPerClient = 256LL * 1024 * 1024;
    static constexpr qint64 kMaxTotal = 384LL * 1024 * 1024;
    static constexpr int kFrameSize = 32768;
    // Frames are written while the socket holds less than this.
    static constexpr qint64 kSocketBacklog = 4 * kFrameSize;
    // The heap is trimmed when the queues empty after holding at least this much.
    static constexpr qint64 kTrimAfter = 8LL * 1024 * 1024;

    explicit WebSocketOutbox(QObject* parent = nullptr, qint64 maxPerClient = kMaxPerClient,
                             qint64 maxTotal = kMaxTotal);
    ~WebSocketOutbox() override;

    // A client whose TCP socket carries `socket`; sends go in the order clients were added.
    void add(QWebSocket* client, QTcpSocket* socket);
    void remove(QWebSocket* client);
    // Queues the binary message for every client.
    void send(const QByteArray& message);

    // For tests and the log: bytes waiting, each shared message counted once.
    qint64 queuedBytes() const;
    qint64 unsentBytes(QWebSocket* client) const;

private:
    struct Pending
    {
        QByteArray message;
        qint64 offset = 0;
    };
    struct Client
    {
        QPointer<QWebSocket> client;
        QPointer<QTcpSocket> socket;
        std::deque<Pending> queue;
        qint64 unsent = 0;
        qint64 waitingSinceMs = 0; // when its queue last filled from empty
    };

    Client* find(QTcpSocket* socket);
    void pump(Client& c);
    void drop(QWebSocket* client, const char* why);
    void trimWhenEmpty();

    qint64 _maxPerClient;
    qint64 _maxTotal;
    QList<Client*> _clients;
    QElapsedTimer _clock;
    qint64 _heldSinceTrim = 0;
};
