#include "OAIApiRequestHandler.h"

#include "OAIApiRouter.h"
#include "socket.h"

#include <QPointer>

namespace OpenAPI {

void OAIApiRequestHandler::process(QHttpEngine::Socket* socket, const QString&)
{
    if (m_routeCheck && !m_routeCheck(socket)) {
        OAIApiRouter::answerNotFound(socket);
        return;
    }
    if (socket->bytesAvailable() >= socket->contentLength()) {
        emit requestReceived(socket);
        return;
    }
    // The gate may be gone (server shut down) by the time the body is in.
    QPointer<OAIApiRequestHandler> gate(this);
    connect(socket, &QIODevice::readChannelFinished, socket, [gate, socket]() {
        if (gate)
            emit gate->requestReceived(socket);
    });
}

} // namespace OpenAPI
