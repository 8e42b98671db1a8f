// HTTP Basic authentication: a request passes when its "Authorization" header carries
// "Basic" and the Base64 of "user:password" that verify() accepts; otherwise it is answered
// 401 with the realm. Repeated wrong credentials from one client address are answered later
// and later (a bounded, growing delay) until that address logs in.
#pragma once

#include "handler.h"

#include <QHash>
#include <QString>

namespace QHttpEngine {

class BasicAuthMiddleware : public Middleware
{
    Q_OBJECT

public:
    explicit BasicAuthMiddleware(const QString& realm, QObject* parent = nullptr);

    QString realm() const { return m_realm; }
    bool process(Socket* socket) override;

protected:
    virtual bool verify(const QString& username, const QString& password) = 0;
    // Answers 401 with "WWW-Authenticate" for the realm.
    void refuse(Socket* socket);

private:
    // Delay of the answer to the nth wrong credentials in a row from one address.
    static int failureDelayMs(int failures);

    QString m_realm;
    QHash<QString, int> m_failures; // client address: wrong credentials in a row
};

} // namespace QHttpEngine
