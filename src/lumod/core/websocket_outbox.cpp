/*
 * Bounds, queues and frames outgoing binary messages, writing to each client's TCP socket rather
 * than through QWebSocket. send() enforces both limits, queues the message for every live client
 * and calls pump() at once; after that the socket's bytesWritten signal drives pump() until the
 * queue is empty. drop() only empties a record and starts the close, and the record stays in the
 * list until remove() takes it out. Pumping, dropping and removing all end in trimWhenEmpty(),
 * since each can empty the last queue.
 */
#include "websocket_outbox.h"

#include <QDebug>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <malloc.h>

namespace {

// A server frame (RFC 6455, section 5.2): not masked, FIN on the last one, the binary opcode
// on the first and continuation after it.
QByteArray frameHeader(bool first, bool last, qint64 length)
{
    QByteArray h;
    // A message in one frame starts with 0x82; one in three frames starts them with 0x02, 0x00 and
    // 0x80.
    h.append(char((last ? 0x80 : 0x00) | (first ? 0x2 : 0x0)));
    // The length takes its shortest form, high byte first. A full 32768-byte frame gives 126,
    // 0x80, 0x00, so its header is 4 bytes.
    if (length < 126) {
        h.append(char(length));
    } else if (length < 65536) {
        h.append(char(126));
        h.append(char(length >> 8));
        h.append(char(length & 0xFF));
    } else {
        h.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            h.append(char((length >> shift) & 0xFF));
    }
    return h;
}

} // namespace

WebSocketOutbox::WebSocketOutbox(QObject* parent, qint64 maxPerClient, qint64 maxTotal)
    : QObject(parent), _maxPerClient(maxPerClient), _maxTotal(maxTotal)
{
    _clock.start();
}

WebSocketOutbox::~WebSocketOutbox()
{
    // The outbox owns the Client records, not the sockets they point to.
    qDeleteAll(_clients);
}

void WebSocketOutbox::add(QWebSocket* client, QTcpSocket* socket)
{
    auto* c = new Client;
    c->client = client;
    c->socket = socket;
    _clients.append(c);
    // The record is looked up on each signal instead of being captured, because remove() may have
    // deleted it by then.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (Client* c = find(socket))
            pump(*c);
    });
}

void WebSocketOutbox::remove(QWebSocket* client)
{
    for (int i = 0; i < _clients.size(); ++i) {
        // Records whose QWebSocket has already been destroyed are swept out as well.
        if (_clients[i]->client == client || _clients[i]->client.isNull()) {
            if (_clients[i]->socket)
                disconnect(_clients[i]->socket, nullptr, this, nullptr);
            // Stepping back keeps the record that moves into this slot from being skipped.
            delete _clients.takeAt(i--);
        }
    }
    trimWhenEmpty();
}

WebSocketOutbox::Client* WebSocketOutbox::find(QTcpSocket* socket)
{
    for (Client* c : _clients) {
        if (c->socket == socket)
            return c;
    }
    return nullptr;
}

qint64 WebSocketOutbox::queuedBytes() const
{
    // Queued copies share one buffer, so the data pointer identifies a message. It counts in full
    // until its last frame is written, unlike unsent, which shrinks with each frame.
    QSet<const char*> seen;
    qint64 total = 0;
    for (const Client* c : _clients) {
        for (const Pending& p : c->queue) {
            if (!seen.contains(p.message.constData())) {
                seen.insert(p.message.constData());
                total += p.message.size();
            }
        }
    }
    return total;
}

qint64 WebSocketOutbox::unsentBytes(QWebSocket* client) const
{
    for (const Client* c : _clients) {
        if (c->client == client)
            return c->unsent;
    }
    return 0;
}

void WebSocketOutbox::send(const QByteArray& message)
{
    // Past a bound the slowest readers go first: a client that does not read its replies
    // must not hold the memory of those that do.
    for (Client* c : QList<Client*>(_clients)) {
        if (c->unsent + message.size() > _maxPerClient)
            drop(c->client, "too many unsent replies");
    }
    // Each drop sets one client's unsent to 0, so the loop runs out of candidates and ends.
    while (queuedBytes() + message.size() > _maxTotal) {
        // Most unsent first; of two alike, the one that has waited longest.
        Client* slowest = nullptr;
        for (Client* c : _clients) {
            if (c->unsent == 0)
                continue;
            if (!slowest || c->unsent > slowest->unsent
                || (c->unsent == slowest->unsent && c->waitingSinceMs < slowest->waitingSinceMs))
                slowest = c;
        }
        // With nobody left to drop, a message larger than the whole bound is still sent.
        if (!slowest)
            break;
        drop(slowest->client, "replies waiting for all clients over their bound");
    }
    _heldSinceTrim += message.size();
    for (Client* c : QList<Client*>(_clients)) {
        if (!c->socket || !c->client)
            continue;
        if (c->queue.empty())
            c->waitingSinceMs = _clock.elapsed();
        c->queue.push_back(Pending{message, 0});
        c->unsent += message.size();
        // An idle socket emits no bytesWritten, so the first frames have to be pushed from here.
        pump(*c);
    }
}

void WebSocketOutbox::pump(Client& c)
{
    if (!c.socket || !c.client)
        return;
    // The backlog is checked before each frame, so it can pass kSocketBacklog by at most one frame
    // and its header.
    while (!c.queue.empty() && c.socket->bytesToWrite() < kSocketBacklog) {
        Pending& p = c.queue.front();
        const qint64 size = p.message.size();
        // A message of 5 * 32768 + 17 bytes makes six frames, the last of 17 bytes. An empty
        // message makes one empty frame that is both first and last.
        const qint64 n = qMin<qint64>(kFrameSize, size - p.offset);
        const bool first = p.offset == 0;
        const bool last = p.offset + n == size;
        c.socket->write(frameHeader(first, last, n));
        c.socket->write(p.message.constData() + p.offset, n);
        p.offset += n;
        c.unsent -= n;
        if (last)
            c.queue.pop_front();
    }
    if (c.queue.empty())
        trimWhenEmpty();
}

void WebSocketOutbox::drop(QWebSocket* client, const char* why)
{
    if (!client)
        return;
    qWarning() << "websocket client closed:" << why;
    for (Client* c : _clients) {
        if (c->client == client) {
            // Clearing the queue releases this client's share of the messages, and the null socket
            // makes send() and pump() pass over the record from now on.
            c->queue.clear();
            c->unsent = 0;
            if (c->socket)
                disconnect(c->socket, nullptr, this, nullptr);
            c->socket = nullptr;
        }
    }
    client->close(QWebSocketProtocol::CloseCodeTooMuchData);
    // A client that reads nothing does not answer the close either.
    QTimer::singleShot(2000, client, [client] { client->abort(); });
    trimWhenEmpty();
}

void WebSocketOutbox::trimWhenEmpty()
{
    // Small traffic never pays for a trim: the counter adds each message once, however many
    // clients get it, and restarts only after a trim.
    if (_heldSinceTrim < kTrimAfter)
        return;
    for (const Client* c : _clients) {
        if (!c->queue.empty())
            return;
    }
    _heldSinceTrim = 0;
    // The messages are freed; glibc keeps freed heap unless asked to give it back.
    malloc_trim(0);
}
