// HTTP Basic authentication: a request passes when its "Authorization" header carries
// "Basic" and the Base64 of "user:password" that verify() accepts; otherwise it is answered
// 401 with the realm.
//
// The failed-login throttle: wrong credentials are answered later and later (a bounded, growing
// delay) for the client that sent them, and all clients together have a budget of wrong tries a
// second. A client is a trusted device when the request carries a device token the subclass
// vouches for (trustedDevice: a signed cookie handed out at an earlier login); otherwise it is
// its address and its address group (the /64 of an IPv6 address, which one host may fill with
// addresses of its own: clientaddress.h). A trusted device is held only by the failures counted against it, from
// any address; other requests by their address's and group's failures and, unless the address
// has logged in before, by the budget that others spend. Failures are forgotten with time only,
// one each decay interval: a right password forgives nothing, so a guesser that shares the
// owner's address gains no tries from the owner's logins. While a delay or the budget holds,
// further tries wait in line and are checked one after the other, each wrong one adding its
// delay; a try whose turn would come later than the longest wait is answered 429 with
// "Retry-After" at once. A waiting request holds its connection as any other (the server may
// end it to make room); an address that has logged in is favoured by the server at the
// connection limit (isKnown). Every wrong try counts against the budget.
#pragma once

#include "handler.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHash>
#include <QString>

#include <functional>

namespace QHttpEngine {

struct LoginThrottle {
    int freeFailures = 3;           // failures not yet forgotten that are answered at once
    int firstDelayMs = 250;         // then this, doubled with each further one
    int maxDelayMs = 5000;
    int failureDecayMs = 30000;     // one failure of a client is forgotten per this time
    qint64 budgetIntervalMs = 100;  // all clients together: one wrong try checked each interval
    qint64 budgetBurstMs = 2000;    // after a burst of this many intervals' worth
    int maxWaitMs = 10000;          // a try that would wait longer for its turn: 429
};

class BasicAuthMiddleware : public Middleware
{
    Q_OBJECT

public:
    explicit BasicAuthMiddleware(const QString& realm, QObject* parent = nullptr);

    QString realm() const { return m_realm; }
    bool process(Socket* socket) override;

    void setThrottle(const LoginThrottle& throttle) { m_throttle = throttle; }

    // Whether the address has logged in with the right password since the start.
    bool isKnown(const QHostAddress& address) const { return m_known.contains(address.toString()); }

    // Routes a request again whose credentials passed after waiting in line (the handler that
    // runs this middleware); this middleware lets it through then.
    void setResume(std::function<void(Socket*)> resume) { m_resume = std::move(resume); }

protected:
    virtual bool verify(const QString& username, const QString& password) = 0;
    // The device the request proves it comes from for the user (a token handed out by
    // trustDevice), or an empty text when it proves none.
    virtual QString trustedDevice(Socket* socket, const QString& username) const;
    // A request of a device not yet trusted logged in: hands it a token for the next logins
    // (a response header).
    virtual void trustDevice(Socket* socket, const QString& username);
    // Answers 401 with "WWW-Authenticate" for the realm.
    void refuse(Socket* socket);

private:
    struct Failures {
        int count = 0;         // failures not yet forgotten
        qint64 decayedAt = 0;  // the count was last lowered by the decay then (m_clock)
        qint64 busyUntil = 0;  // the last try in line is answered then
    };

    // The sender of a request as the throttle counts it.
    struct Client {
        QString address;
        QString group;   // empty: none besides the address
        QString device;  // a trusted device's key: then address and group do not count
    };

    // Delay of the answer to a wrong try when the client has `failures` not yet forgotten.
    int failureDelayMs(int failures) const;
    // Checks the credentials now, or later when the client is waiting; false when the request
    // has been (or will be) answered.
    bool attempt(Socket* socket, const Client& client);
    bool check(Socket* socket, const Client& client);
    // How long a try of the client has to wait for its turn (0: none).
    qint64 waitFor(const Client& client) const;
    // Counts a wrong try against the key; answers the delay of its answer.
    int fail(const QString& key, qint64 now);
    // Forgets the failures whose time is up.
    void decay(Failures& failures, qint64 now) const;
    // Answers 429 with the seconds until the client's turn.
    void tooManyTries(Socket* socket, qint64 waitMs);
    // The entry of a key; a full table first gives up the one that waits least.
    Failures& entry(const QString& key);
    // Notes a right password from the address; a full table first gives up the one that logged
    // in longest ago.
    void remember(const QString& address);

    QString m_realm;
    LoginThrottle m_throttle;
    QHash<QString, Failures> m_failures; // by client address, address group and device
    QHash<QString, qint64> m_known;      // addresses that logged in, with the time of the last
    qint64 m_budgetFreeAt = 0;           // the budget of wrong tries is spent up to then
    QElapsedTimer m_clock;
    std::function<void(Socket*)> m_resume;
};

} // namespace QHttpEngine
