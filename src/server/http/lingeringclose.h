// Closing a connection whose client is still sending (a body refused on its head, bytes past
// the declared body, a body still on its way) makes the kernel answer with a reset, and the
// client may lose the answer it was sent. Such connections close in two steps instead: once Qt
// has written the answer out and let go of the socket, the sending side is shut down and what
// still arrives is read and dropped until the client closes or a short time has passed.
#pragma once

#include <QObject>

class QTcpSocket;

namespace QHttpEngine {

class LingeringClose : public QObject
{
public:
    // At the start of a graceful close of `tcp` (its closing state; an abort closes at once):
    // when the client may still be sending (`clientSending`, or bytes are waiting), a helper
    // that holds a second descriptor of the connection, so that Qt closing its own one neither
    // resets nor ends the connection; else null. Owned by `owner`; deleting it before start()
    // closes that descriptor and nothing lingers.
    static LingeringClose* arm(QTcpSocket* tcp, QObject* owner, bool clientSending);

    // Qt has written everything and let go of its descriptor: sends the end of the answer, then
    // drops what the client still sends until it closes, for `maxMs` at the most; then the
    // helper deletes itself.
    void start(int maxMs);

    ~LingeringClose() override;

private:
    LingeringClose(int fd, QObject* owner) : QObject(owner), m_fd(fd) {}

    int m_fd;
};

} // namespace QHttpEngine
