/*
 * Decides whether a request may pass: the daemon key is tried first, then two fixed paths, and
 * everything else goes to the Basic login of the base class, whose verify, trustedDevice and
 * trustDevice are overridden here. The password hashes used for logins live in a map in memory
 * that starts empty. Reading the password file does not fill that map, so its hash has to be
 * registered through add before a login can succeed. updatePassword changes the file and the map
 * together.
 */
#include "WebServerAuth.h"

#include "daemonkey.h"
#include "requesthead.h"
#include "secretfile.h"
#include "socket.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// Equal texts, compared without an early exit.
bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // The lengths enter the result first, so a text that is only the beginning of the other still
    // differs: lengths 3 and 5 give 6, and the OR below can't clear those bits again.
    unsigned diff = static_cast<unsigned>(x.size() ^ y.size());
    for (int i = 0; i < x.size() && i < y.size(); ++i)
        diff |= static_cast<unsigned char>(x.at(i) ^ y.at(i));
    return diff == 0;
}

} // namespace

WebServerAuth::WebServerAuth(const QString& realm, QObject* parent)
    : BasicAuthMiddleware(realm, parent), m_folder(QString())
{
}

void WebServerAuth::setFilePath(const QString& folder, const QString& fileName)
{
    m_folder.setPath(folder);
    m_fileName = fileName;
}

QString WebServerAuth::filePath() const
{
    return m_folder.absoluteFilePath(m_fileName);
}

QString WebServerAuth::hashPassword(const QString& password)
{
    // The inner digest is hashed as its 64 raw bytes, not as hex; only the outer one becomes text,
    // 128 hex digits. A change to either step would make the hashes already stored in password
    // files unmatchable.
    const QByteArray once =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::RealSha3_512);
    return QString::fromLatin1(
        QCryptographicHash::hash(once, QCryptographicHash::RealSha3_512).toHex());
}

bool WebServerAuth::isDaemonRequest(QHttpEngine::Socket* socket)
{
    // The key is compared with the header value as sent: the parsed one is trimmed.
    return socket->hasHeader("X-API-KEY") && DaemonKey::matches(socket->rawHeader("X-API-KEY"));
}

bool WebServerAuth::isDaemonHead(const QHttpEngine::RequestHead& head)
{
    const QByteArray key = head.rawValue("X-API-KEY");
    return !key.isNull() && DaemonKey::matches(key);
}

bool WebServerAuth::process(QHttpEngine::Socket* socket)
{
    if (isDaemonRequest(socket))
        return true;
    const QString path = socket->path();
    // Both texts must equal the whole path, letter case included, so other paths below /files
    // still need a login.
    if (path == QLatin1String("/tintora_upnp_ssdp_1.xml") ||
        path == QLatin1String("/files/tintora_upnp_ssdp_1.xml"))
        return true;
    return BasicAuthMiddleware::process(socket);
}

QString WebServerAuth::trustedDevice(QHttpEngine::Socket* socket, const QString& username) const
{
    const QByteArray raw = socket->rawHeader("Cookie");
    return m_devices.deviceOf(raw.isNull() ? socket->header("Cookie") : raw, username);
}

void WebServerAuth::trustDevice(QHttpEngine::Socket* socket, const QString& username)
{
    // Without a key no cookie is handed out; deviceOf would not recognize one then either.
    if (m_devices.hasKey())
        socket->setHeader("Set-Cookie", m_devices.issue(username));
}

bool WebServerAuth::verify(const QString& username, const QString& password)
{
    const auto user = m_users.constFind(username);
    if (user == m_users.constEnd())
        return false;
    return sameText(user.value(), hashPassword(password));
}

void WebServerAuth::add(const QString& username, const QString& password)
{
    // Despite its name, password must already be the result of hashPassword: verify hashes the
    // typed password and compares it with this text, so a plain one would not match.
    m_users.insert(username, password);
}

void WebServerAuth::remove(const QString& username)
{
    m_users.remove(username);
}

QString WebServerAuth::hashedPasswordFromFile()
{
    if (m_fileName.isEmpty() || !m_folder.exists() || !m_folder.exists(m_fileName))
        return QString();
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray content = file.readAll();
    // Everything from the first NUL on is dropped before the trim, so a file holding "ab", a line
    // feed and two NULs yields "ab".
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    return QString::fromLatin1(content).trimmed();
}

bool WebServerAuth::updatePassword(const QString& username, const QString& currentPassword,
                                   const QString& newPassword, QString& message)
{
    const auto user = m_users.constFind(username);
    if (user == m_users.constEnd()) {
        message = QStringLiteral("Username '%1' is not recognized.").arg(username);
        return false;
    }
    if (!sameText(user.value(), hashPassword(currentPassword))) {
        message = QStringLiteral("Incorrect password, please try again.");
        return false;
    }
    if (newPassword.isEmpty()) {
        message = QStringLiteral("The new password must not be empty.");
        return false;
    }
    const QString hash = hashPassword(newPassword);
    if (!m_folder.exists()) {
        message = QStringLiteral("Can not find password file, not updating password.");
        return false;
    }
    // The file is replaced whole, never truncated in place: a failure keeps the old password.
    if (!writeSecretFile(filePath(), hash.toUtf8())) {
        message = QStringLiteral("Can not write new password to file, not updating password.");
        return false;
    }
    // The map changes only after the file was written, so each earlier return leaves the old
    // password valid in memory.
    m_users.insert(username, hash);
    message = QStringLiteral("Password successfully updated.");
    return true;
}
