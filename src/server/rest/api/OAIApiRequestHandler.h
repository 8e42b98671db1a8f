// The handler that receives every request under "/v2": a request for no known operation is
// answered 404 on its head; any other waits until its whole body (as announced by
// Content-Length) has arrived and is then handed on. An upload's body (multipart/form-data)
// is written to a file in the spool folder as it arrives instead of being held in memory.
#pragma once

#include "handler.h"

#include <functional>

namespace OpenAPI {

class OAIApiRequestHandler : public QHttpEngine::Handler
{
    Q_OBJECT

public:
    OAIApiRequestHandler() = default;

    // Decides on the head whether a request has an operation; unset: every request has.
    void setRouteCheck(std::function<bool(QHttpEngine::Socket*)> check) { m_routeCheck = std::move(check); }
    // Folder for upload bodies; unset: uploads are held in memory.
    void setSpoolFolder(std::function<QString()> folder) { m_spoolFolder = std::move(folder); }

signals:
    void requestReceived(QHttpEngine::Socket* socket);

protected:
    void process(QHttpEngine::Socket* socket, const QString& path) override;

private:
    bool spoolBody(QHttpEngine::Socket* socket);

    std::function<bool(QHttpEngine::Socket*)> m_routeCheck;
    std::function<QString()> m_spoolFolder;
};

} // namespace OpenAPI
