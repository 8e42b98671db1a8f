// Refuses a state-changing request (any method but GET, HEAD and OPTIONS) that a browser sent
// from a page of another origin: its "Origin" header, or without one its "Referer", must name
// the origin the request was addressed to (its "Host"). A page elsewhere can post forms,
// "no-cors" fetches and beacons without any CORS answer, and the browser adds stored login
// credentials itself. Requests with neither header (the daemons, command-line clients) pass.
#pragma once

#include "handler.h"

#include <QByteArray>

namespace QHttpEngine {

class SameOriginMiddleware : public Middleware
{
    Q_OBJECT

public:
    explicit SameOriginMiddleware(QObject* parent = nullptr) : Middleware(parent) {}
    bool process(Socket* socket) override;

    // Whether the origin or address of a page (`source`: scheme, host and port, maybe a path)
    // is the server's own as the client named it in "Host".
    static bool sameOrigin(const QByteArray& source, const QByteArray& host);
};

} // namespace QHttpEngine
