// Closing a connection whose client is still sending (a body refused on its head, bytes past
// the declared body, a body still on its way) makes the kernel answer with a reset, and the
// client may lose the answer it was sent. Such connections close in two steps instead: once Qt
// has written the answer out and let go of the socket, the sending side is shut down and what
// still arrives is read and dropped until the client closes or a short time has passed.
#pragma once

#include <functional>

class QObject;
class QTcpSocket;

namespace QHttpEngine {

// Arms `tcp` for a lingering close when it is closed gracefully (an abort closes at once).
// `wanted` is asked at that moment whether the client may still be sending. The lingering
// part is owned by `owner` and ends after `maxMs` at the latest.
void lingerOnClose(QTcpSocket* tcp, QObject* owner, std::function<bool()> wanted, int maxMs);

} // namespace QHttpEngine
