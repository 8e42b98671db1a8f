// Sends an answer's body from a file in pieces as the client takes them: a piece is read and
// handed to the connection only while little of the answer waits there unsent, so what a
// connection holds stays bounded whatever the size of the file, and a client that reads
// nothing holds no more than that until the server's idle time-out ends it. Once the last
// byte is handed over the file is closed and the answer ends (the socket closes).
#pragma once

#include <QByteArray>
#include <QObject>

class QIODevice;

namespace QHttpEngine {

class Socket;

class FileSender : public QObject
{
public:
    // Most of an answer left waiting on the connection before the next piece is read, and the
    // size of a piece.
    static constexpr qint64 kQueuedBytes = 256 * 1024;
    static constexpr qint64 kPieceBytes = 64 * 1024;

    // Sends `length` bytes of `source` (open for reading; it becomes the sender's) as the body
    // of `socket`'s answer, whose status and headers are set. The sender lives with the socket
    // at the most. A source that ends early or fails to read cuts the connection off, so that
    // the client does not take a short body for the whole.
    static void start(Socket* socket, QIODevice* source, qint64 length);

private:
    FileSender(Socket* socket, QIODevice* source, qint64 length);

    // Hands pieces to the connection while it has room for them.
    void fill();
    // Stops sending: the file is closed and nothing more is read.
    void stop();

    Socket* m_socket;
    QIODevice* m_source;
    qint64 m_remaining;
    QByteArray m_piece;
    bool m_filling = false;
};

} // namespace QHttpEngine
