// The handler that receives every request under "/v2": it waits until the request's whole
// body (as announced by Content-Length) has arrived and then hands the connection on.
#pragma once

#include "handler.h"

namespace OpenAPI {

class OAIApiRequestHandler : public QHttpEngine::Handler
{
    Q_OBJECT

public:
    OAIApiRequestHandler() = default;

signals:
    void requestReceived(QHttpEngine::Socket* socket);

protected:
    void process(QHttpEngine::Socket* socket, const QString& path) override;
};

} // namespace OpenAPI
