/*
 * Keeps a closing connection alive on a duplicate descriptor so that the client can still read its
 * answer. arm() makes the duplicate while Qt's socket is still valid; start() later ends the
 * sending side and drains input until the client closes, reading fails or time runs out, and the
 * destructor closes the duplicate.
 */
#include "lingeringclose.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace QHttpEngine {

namespace {

bool bytesWaiting(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace

LingeringClose* LingeringClose::arm(QTcpSocket* tcp, QObject* owner, bool clientSending)
{
    const int fd = static_cast<int>(tcp->socketDescriptor());
    if (fd < 0 || !(clientSending || bytesWaiting(fd)))
        return nullptr;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? new LingeringClose(copy, owner) : nullptr;
}

LingeringClose::~LingeringClose()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LingeringClose::start(int maxMs)
{
    ::shutdown(m_fd, SHUT_WR);
    auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier]() {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0)
                continue;
            // Nothing more for now: the notifier calls again when bytes arrive. The duplicate
            // shares the non-blocking mode of Qt's socket, so read() does not stall here.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            notifier->setEnabled(false);
            deleteLater();
            return;
        }
    });
    QTimer::singleShot(maxMs, this, &QObject::deleteLater);
}

} // namespace QHttpEngine
