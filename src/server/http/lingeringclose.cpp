#include "lingeringclose.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace QHttpEngine {

namespace {

// Holds a second descriptor of the connection, so that Qt closing its own one neither resets
// nor ends the connection, and drains it once Qt is done.
class Linger : public QObject
{
public:
    Linger(int fd, QObject* owner) : QObject(owner), m_fd(fd) {}
    ~Linger() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Qt has written everything and closed its descriptor: send the end of the answer, then
    // drop what the client still sends until it closes.
    void start(int maxMs)
    {
        ::shutdown(m_fd, SHUT_WR);
        auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier]() {
            char buffer[16384];
            for (;;) {
                const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
                if (got > 0)
                    continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    return;
                notifier->setEnabled(false);
                deleteLater();
                return;
            }
        });
        QTimer::singleShot(maxMs, this, &QObject::deleteLater);
    }

private:
    int m_fd;
};

bool bytesWaiting(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace

void lingerOnClose(QTcpSocket* tcp, QObject* owner, std::function<bool()> wanted, int maxMs)
{
    // Armed between the start of the graceful close and Qt letting go of its descriptor.
    auto armed = std::make_shared<QPointer<Linger>>();
    QObject::connect(tcp, &QAbstractSocket::stateChanged, owner,
                     [tcp, owner, wanted, maxMs, armed](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::ClosingState && !*armed) {
                             const int fd = static_cast<int>(tcp->socketDescriptor());
                             if (fd < 0 || !(bytesWaiting(fd) || wanted()))
                                 return;
                             const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                             if (copy >= 0)
                                 *armed = new Linger(copy, owner);
                         } else if (state == QAbstractSocket::UnconnectedState && *armed) {
                             (*armed)->start(maxMs);
                             *armed = nullptr;
                         }
                     });
    // Destroyed before Qt let go of the socket: nothing to linger on.
    QObject::connect(tcp, &QObject::destroyed, owner, [armed]() { delete armed->data(); });
}

} // namespace QHttpEngine
