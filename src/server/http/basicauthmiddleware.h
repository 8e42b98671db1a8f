// HTTP Basic authentication: a request passes when its "Authorization" header carries
// "Basic" and the Base64 of "user:password" that verify() accepts; otherwise it is answered
// 401 with the realm. Repeated wrong credentials from one client address are answered later
// and later (a bounded, growing delay) until that address logs in. The delay holds for the
// address, not the connection: while it runs, further tries from that address, on any number
// of connections, wait in line and are checked one after the other, each wrong one adding its
// delay. A right password from an address that is not waiting passes at once.
#pragma once

#include "handler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

namespace QHttpEngine {

class BasicAuthMiddleware : public Middleware
{
    Q_OBJECT

public:
    explicit BasicAuthMiddleware(const QString& realm, QObject* parent = nullptr);

    QString realm() const { return m_realm; }
    bool process(Socket* socket) override;

    // Routes a request again whose credentials passed after waiting in line (the handler that
    // runs this middleware); this middleware lets it through then.
    void setResume(std::function<void(Socket*)> resume) { m_resume = std::move(resume); }

protected:
    virtual bool verify(const QString& username, const QString& password) = 0;
    // Answers 401 with "WWW-Authenticate" for the realm.
    void refuse(Socket* socket);

private:
    struct Failures {
        int count = 0;         // wrong credentials in a row
        qint64 busyUntil = 0;  // the last try in line is answered then (m_clock)
    };

    // Delay of the answer to the nth wrong credentials in a row from one address.
    static int failureDelayMs(int failures);
    // Checks the credentials now, or later when the address is waiting; false when the request
    // has been (or will be) answered.
    bool attempt(Socket* socket, const QString& address);
    bool check(Socket* socket, const QString& address);
    // The entry of an address; a full table first gives up the one that waits least.
    Failures& entry(const QString& address);

    QString m_realm;
    QHash<QString, Failures> m_failures; // by client address
    QElapsedTimer m_clock;
    std::function<void(Socket*)> m_resume;
};

} // namespace QHttpEngine
