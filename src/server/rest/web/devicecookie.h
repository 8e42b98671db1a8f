// Device cookies of the web login: at a login a browser is handed a cookie that names a random
// device and carries an HMAC-SHA256 of the user and the device under a key of the unit's own.
// A later login that carries it proves the browser logged in before, so the failed-login
// throttle counts its tries against that device rather than against its address. The cookie
// is no credential: every request still needs the password.
#pragma once

#include <QByteArray>
#include <QString>

class DeviceCookie
{
public:
    static constexpr const char* kName = "orvu_device";
    static constexpr int kKeyBytes = 32;

    void setKey(const QByteArray& key) { m_key = key; }
    bool hasKey() const { return !m_key.isEmpty(); }

    // The value of a "Set-Cookie" header for a new device of the user: HttpOnly, SameSite
    // Strict, for the whole site, kept for a year.
    QByteArray issue(const QString& user) const;
    // The device of the first cookie of this name in a "Cookie" header that is signed for the
    // user under the key; empty when there is none.
    QString deviceOf(const QByteArray& cookieHeader, const QString& user) const;

private:
    QByteArray mac(const QString& user, const QByteArray& device) const;

    QByteArray m_key;
};
