// HTTP Basic authentication: a request passes when its "Authorization" header carries
// "Basic" and the Base64 of "user:password" that verify() accepts; otherwise it is answered
// 401 with the realm. Repeated wrong credentials are answered later and later (a bounded,
// growing delay) for the client address that sent them, and for its address group (the /64 of
// an IPv6 address, which one host may fill with addresses of its own); and all addresses
// together have a budget of wrong tries a second. While a delay or the budget holds, further
// tries wait in line and are checked one after the other, each wrong one adding its delay; a
// waiting request holds its connection as any other (the server may end it to make room). A
// right password from an address that is not waiting passes at once; it forgives that
// address's own failures, in its group too, and makes the address known: from then on its
// tries are held only by its own failures (and its group's), not by the budget that others
// spend, and at the connection limit the server ends its connections last. Every wrong try, a
// known address's too, counts against the budget.
#pragma once

#include "handler.h"

#include <QElapsedTimer>
#include <QHostAddress>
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

    // The key of an address's group in the failure table: the /64 of an IPv6 address; empty
    // for an IPv4 address (also in its IPv6-mapped form), which is its own group.
    static QString groupOf(const QHostAddress& address);

    // Whether the address has logged in with the right password since the start.
    bool isKnown(const QHostAddress& address) const { return m_known.contains(address.toString()); }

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
    // The client address and its group.
    struct Client {
        QString address;
        QString group;  // empty: none besides the address
    };

    // Checks the credentials now, or later when the client is waiting; false when the request
    // has been (or will be) answered.
    bool attempt(Socket* socket, const Client& client);
    bool check(Socket* socket, const Client& client);
    // How long a try of the client has to wait for its turn (0: none).
    qint64 waitFor(const Client& client) const;
    // Counts a wrong try against the key; answers the delay of its answer.
    int fail(const QString& key, qint64 now);
    // The entry of an address or group; a full table first gives up the one that waits least.
    Failures& entry(const QString& key);
    // Notes a right password from the address; a full table first gives up the one that logged
    // in longest ago.
    void remember(const QString& address);

    QString m_realm;
    QHash<QString, Failures> m_failures; // by client address and by address group
    QHash<QString, qint64> m_known;      // addresses that logged in, with the time of the last
    qint64 m_budgetFreeAt = 0;           // the budget of wrong tries is spent up to then
    QElapsedTimer m_clock;
    std::function<void(Socket*)> m_resume;
};

} // namespace QHttpEngine
