// The websocket outbox against real websocket peers over loopback: one message reaches every
// client whole and in order, and past the total bound the client that reads nothing is dropped
// while the reading one gets everything.
#include "feature_fixture.h"
#include "websocket_outbox.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A server whose clients' replies go through the outbox, as lumod's do.
struct OutboxServer
{
    explicit OutboxServer(qint64 maxTotal)
        : ws("test", QWebSocketServer::NonSecureMode), outbox(nullptr, 1LL << 40, maxTotal)
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&tcp, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = tcp.nextPendingConnection()) {
                pending.push_back(s);
                ws.handleConnection(s);
            }
        });
        QObject::connect(&ws, &QWebSocketServer::newConnection, [this] {
            QWebSocket* c = ws.nextPendingConnection();
            for (QTcpSocket* s : pending) {
                if (s && s->peerPort() == c->peerPort())
                    outbox.add(c, s);
            }
            QObject::connect(c, &QWebSocket::disconnected, &outbox, [this, c] { outbox.remove(c); });
            clients.push_back(c);
        });
    }
    QTcpServer tcp;
    QWebSocketServer ws;
    WebSocketOutbox outbox;
    std::vector<QPointer<QTcpSocket>> pending;
    std::vector<QWebSocket*> clients;
};

QByteArray message(int index, int size)
{
    QByteArray m(size, char('a' + index % 26));
    m[0] = char(index);
    return m;
}

} // namespace

TEST(WebSocketOutbox, EveryClientGetsEveryMessageWholeAndInOrder)
{
    OutboxServer server(1LL << 30);
    std::vector<std::unique_ptr<QWebSocket>> peers;
    std::vector<QList<QByteArray>> received(3);
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<QWebSocket>());
        QObject::connect(peers.back().get(), &QWebSocket::binaryMessageReceived,
                         [&received, i](const QByteArray& m) { received[i].append(m); });
        peers.back()->open(QUrl(QString("ws://127.0.0.1:%1/").arg(server.tcp.serverPort())));
    }
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 3; }));
    // Small, one frame exactly, and many frames.
    const std::vector<int> sizes = {1, 125, 126, 65535, 65536, WebSocketOutbox::kFrameSize,
                                    5 * WebSocketOutbox::kFrameSize + 17, 3 * 1024 * 1024};
    for (size_t i = 0; i < sizes.size(); ++i)
        server.outbox.send(message(int(i), sizes[i]));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : received) {
            if (r.size() < int(sizes.size()))
                return false;
        }
        return true;
    }));
    for (const auto& r : received) {
        ASSERT_EQ(r.size(), int(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_EQ(r[int(i)], message(int(i), sizes[i])) << i;
    }
    EXPECT_EQ(server.outbox.queuedBytes(), 0);
}

TEST(WebSocketOutbox, PastTheTotalBoundTheClientThatDoesNotReadIsDropped)
{
    constexpr int kMessage = 4 * 1024 * 1024;
    OutboxServer server(6 * kMessage);
    QWebSocket reader;
    int readerGot = 0;
    QObject::connect(&reader, &QWebSocket::binaryMessageReceived,
                     [&readerGot](const QByteArray&) { ++readerGot; });
    reader.open(QUrl(QString("ws://127.0.0.1:%1/").arg(server.tcp.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1; }));

    // A peer that completes the handshake and then reads nothing more.
    QTcpSocket stuck;
    stuck.setReadBufferSize(4096);
    stuck.connectToHost(QHostAddress::LocalHost, server.tcp.serverPort());
    ASSERT_TRUE(waitUntil([&] { return stuck.state() == QAbstractSocket::ConnectedState; }));
    stuck.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 2; }));
    QWebSocket* stuckOnServer = server.clients[1];

    constexpr int kCount = 24;
    qint64 mostQueued = 0;
    for (int i = 0; i < kCount; ++i) {
        server.outbox.send(message(i, kMessage));
        mostQueued = qMax(mostQueued, server.outbox.queuedBytes());
        // The reader keeps up, as a client asking for grabs one after another does.
        ASSERT_TRUE(waitUntil([&] { return readerGot == i + 1; }, 60000)) << readerGot;
    }
    EXPECT_LE(mostQueued, 6 * kMessage);
    EXPECT_EQ(server.outbox.unsentBytes(stuckOnServer), 0);
    // Closed on lumod's side, aborted when it does not answer the close.
    ASSERT_TRUE(waitUntil([&] {
        return stuckOnServer->state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(server.outbox.queuedBytes(), 0);
}
