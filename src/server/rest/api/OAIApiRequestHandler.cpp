/*
 * Holds each request back until its body is complete, then hands it on through requestReceived.
 * process() first applies the route check, then offers the socket to spoolBody(), which moves a
 * multipart body into a temporary file as it arrives. Other bodies stay buffered in the socket
 * until bodyReceived. The spool file is a child of the socket and goes with it.
 */
#include "OAIApiRequestHandler.h"

#include "OAIApiRouter.h"
#include "socket.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryFile>

#include <memory>

namespace OpenAPI {

void OAIApiRequestHandler::process(QHttpEngine::Socket* socket, const QString&)
{
    // Checked before spooling, so a refused route writes nothing to disk.
    if (m_routeCheck && !m_routeCheck(socket)) {
        OAIApiRouter::answerNotFound(socket);
        return;
    }
    if (spoolBody(socket))
        return;
    if (socket->bytesAvailable() >= socket->contentLength()) {
        emit requestReceived(socket);
        return;
    }
    // The gate may be gone (server shut down) by the time the body is in.
    QPointer<OAIApiRequestHandler> gate(this);
    connect(socket, &QHttpEngine::Socket::bodyReceived, socket, [gate, socket]() {
        if (gate)
            emit gate->requestReceived(socket);
    });
}

// Returns false only while the body is still unread, so process() can fall back to buffering; true
// means the request is taken over, even if a write fails later.
bool OAIApiRequestHandler::spoolBody(QHttpEngine::Socket* socket)
{
    const qint64 length = socket->contentLength();
    if (!m_spoolFolder || length <= 0 ||
        !socket->header("Content-Type").toLower().startsWith("multipart/form-data"))
        return false;
    const QString folder = m_spoolFolder();
    QDir().mkpath(folder);
    // Named like the other work files, so that start-up removes it after a crash.
    auto* spool = new QTemporaryFile(
        QDir(folder).filePath(QStringLiteral("portad-%1-body-XXXXXX").arg(QCoreApplication::applicationPid())),
        socket);
    if (!spool->open()) {
        delete spool;
        return false;
    }
    // Shared, because connect() stores a copy of take and both copies must count together.
    auto received = std::make_shared<qint64>(0);
    auto done = std::make_shared<bool>(false);
    QPointer<OAIApiRequestHandler> gate(this);
    auto take = [gate, socket, spool, length, received, done]() {
        if (*done)
            return;
        while (*received < length && socket->bytesAvailable() > 0) {
            // Reads at most 1 MiB at a time and never past the announced length.
            const QByteArray chunk = socket->read(qMin<qint64>(length - *received, 1 << 20));
            if (chunk.isEmpty())
                break;
            if (spool->write(chunk) != chunk.size()) {
                *done = true;
                socket->writeText(QHttpEngine::Socket::InsufficientStorage,
                                  "Error: the upload cannot be written to the work folder\r\n");
                return;
            }
            *received += chunk.size();
        }
        if (*received < length)
            return;
        *done = true;
        spool->flush();
        // Readers of the spool start at its first byte.
        spool->seek(0);
        socket->setSpool(spool);
        if (gate)
            emit gate->requestReceived(socket);
    };
    connect(socket, &QIODevice::readyRead, spool, take);
    // Takes what arrived before the connection was made; a body already complete might bring no
    // further readyRead.
    take();
    return true;
}

} // namespace OpenAPI
