// Answers only requests that name this server in "Host": an IP address literal, "localhost", or
// a name whose first label is one of the server's own names (bare, ".local", or under a LAN
// domain), each with a port or none. Others are answered 421 before any handler runs: a page on
// a name of an attacker's that resolves to this server (DNS rebinding) is its own origin, so
// the same-origin check cannot see it. A request without "Host" (HTTP/1.0) passes.
#pragma once

#include "handler.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace QHttpEngine {

class HostCheckMiddleware : public Middleware
{
    Q_OBJECT

public:
    // `names`: the server's own host names, asked for each request (they may change).
    explicit HostCheckMiddleware(std::function<QStringList()> names, QObject* parent = nullptr)
        : Middleware(parent), m_names(std::move(names))
    {
    }

    // Whether a "Host" value names the server known by `names`.
    static bool isOwnHost(const QByteArray& host, const QStringList& names);
    bool process(Socket* socket) override;

private:
    std::function<QStringList()> m_names;
};

} // namespace QHttpEngine
