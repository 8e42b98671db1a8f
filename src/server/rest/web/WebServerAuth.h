// The web login: HTTP Basic authentication for the one web user, whose password exists only as
// a hash (SHA3-512 of SHA3-512, lower-case hex) in the password file. Requests carrying the
// daemon key and the two requests of a UPnP/SSDP client pass without credentials. A browser
// that logs in is handed a device cookie; its later logins are throttled by their own failures
// only (devicecookie.h).
#pragma once

#include "basicauthmiddleware.h"
#include "devicecookie.h"

#include <QDir>
#include <QMap>
#include <QString>

namespace QHttpEngine {
struct RequestHead;
}

class WebServerAuth : public QHttpEngine::BasicAuthMiddleware
{
    Q_OBJECT

public:
    // The web user's name; the web UI names it in its password hint.
    static constexpr const char* kWebUser = "admin";

    WebServerAuth(const QString& realm, QObject* parent = nullptr);

    void setFilePath(const QString& folder, const QString& fileName);
    // The key that signs device cookies; cookies signed under another are not trusted.
    void setDeviceKey(const QByteArray& key) { m_devices.setKey(key); }
    static QString hashPassword(const QString& password);

    // Whether the request, or a request head as the server reads it before it is parsed,
    // carries the daemon key (the header value byte for byte as sent).
    static bool isDaemonRequest(QHttpEngine::Socket* socket);
    static bool isDaemonHead(const QHttpEngine::RequestHead& head);
    bool process(QHttpEngine::Socket* socket) override;
    bool verify(const QString& username, const QString& password) override;
    // Registers (or replaces) the user with a password hash.
    virtual void add(const QString& username, const QString& password);
    void remove(const QString& username);

    // The stored hash, trimmed; empty when the file is missing or unreadable.
    QString hashedPasswordFromFile();
    // Checks the current password, replaces the file's content atomically with the new hash
    // and registers it; on failure message says why and nothing changes.
    bool updatePassword(const QString& username, const QString& currentPassword,
                        const QString& newPassword, QString& message);

protected:
    QString trustedDevice(QHttpEngine::Socket* socket, const QString& username) const override;
    void trustDevice(QHttpEngine::Socket* socket, const QString& username) override;

private:
    QString filePath() const;

    QDir m_folder;
    QString m_fileName;
    QMap<QString, QString> m_users;
    DeviceCookie m_devices;
};
