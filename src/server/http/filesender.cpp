#include "filesender.h"

#include "socket.h"

#include <QIODevice>
#include <QTcpSocket>
#include <QTimer>

namespace QHttpEngine {

void FileSender::start(Socket* socket, QIODevice* source, qint64 length)
{
    auto* sender = new FileSender(socket, source, length);
    // The status line and headers go out even when there is no body to carry them.
    socket->writeHeaders();
    sender->fill();
}

FileSender::FileSender(Socket* socket, QIODevice* source, qint64 length)
    : QObject(socket), m_socket(socket), m_source(source), m_remaining(qMax<qint64>(0, length)),
      m_piece(static_cast<int>(qMin(m_remaining, kPieceBytes)), Qt::Uninitialized)
{
    source->setParent(this);
    if (QTcpSocket* tcp = socket->tcpSocket())
        connect(tcp, &QTcpSocket::bytesWritten, this, &FileSender::fill);
}

void FileSender::fill()
{
    if (m_filling || !m_source)
        return;
    QTcpSocket* tcp = m_socket->tcpSocket();
    if (!tcp || tcp->state() != QAbstractSocket::ConnectedState || !m_socket->isOpen()) {
        stop();
        return;
    }
    m_filling = true;
    while (m_remaining > 0 && tcp->bytesToWrite() < kQueuedBytes) {
        const qint64 got = m_source->read(m_piece.data(), qMin(m_remaining, kPieceBytes));
        if (got <= 0) {
            qWarning("A file being sent ended %lld bytes short of its length", m_remaining);
            stop();
            m_filling = false;
            // Cut off once Qt is done with the write that called here.
            QTimer::singleShot(0, tcp, &QTcpSocket::abort);
            return;
        }
        m_remaining -= got;
        m_socket->write(m_piece.constData(), got);
    }
    m_filling = false;
    if (m_remaining == 0) {
        stop();
        // What is queued still goes out; the socket closes once it has.
        m_socket->close();
    }
}

void FileSender::stop()
{
    if (!m_source)
        return;
    if (QTcpSocket* tcp = m_socket->tcpSocket())
        disconnect(tcp, &QTcpSocket::bytesWritten, this, &FileSender::fill);
    delete m_source;
    m_source = nullptr;
    m_piece = QByteArray();
}

} // namespace QHttpEngine
