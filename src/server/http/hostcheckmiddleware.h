// Answers only requests that name this server in "Host": an IP address literal, "localhost", or
// one of the server's own names, bare, with ".local" or under one of its own DNS domains, each
// with a port or none. Others are answered 421 before any handler runs: a page on a name of an
// attacker's that resolves to this server (DNS rebinding) is its own origin, so the same-origin
// check cannot see it. A request without "Host" (HTTP/1.0) passes.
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
    // The names the server is known by. A name with dots counts as its first label under the
    // domain of the rest; `domains` are the unit's further DNS domains (the resolver's).
    struct OwnNames {
        QStringList names;
        QStringList domains;
    };

    // `names`: asked for each request (the names and the network may change).
    explicit HostCheckMiddleware(std::function<OwnNames()> names, QObject* parent = nullptr)
        : Middleware(parent), m_names(std::move(names))
    {
    }

    // Whether a "Host" value names the server known by `own`.
    static bool isOwnHost(const QByteArray& host, const OwnNames& own);
    // The domains of a resolver configuration file's "domain" and "search" lines, lower case;
    // none when it cannot be read.
    static QStringList resolverDomains(const QString& resolvConfPath);
    bool process(Socket* socket) override;

private:
    std::function<OwnNames()> m_names;
};

} // namespace QHttpEngine
