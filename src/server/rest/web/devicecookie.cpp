/*
 * Issues and recognizes device cookies without keeping a list of devices. issue signs a random
 * device, and deviceOf accepts it later by computing the same mac again from the user and the
 * device. The two must therefore agree on the field order, the encoding and the "." between the
 * parts.
 */
#include "devicecookie.h"

#include "secretfile.h"
#include "veliasignature.h"

#include <QList>
#include <QMessageAuthenticationCode>

namespace {

constexpr int kDeviceBytes = 16;
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QByteArray DeviceCookie::mac(const QString& user, const QByteArray& device) const
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, m_key);
    code.addData("device\n");
    code.addData(user.toUtf8());
    // The device comes last and is 16 bytes long, so its border with the user stays clear even if
    // the name holds a line feed.
    code.addData("\n");
    code.addData(device);
    return code.result();
}

QByteArray DeviceCookie::issue(const QString& user) const
{
    const QByteArray device = randomBytes(kDeviceBytes);
    return QByteArray(kName) + '=' + device.toBase64(kBase64) + '.' +
           mac(user, device).toBase64(kBase64) +
           "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict";
}

QString DeviceCookie::deviceOf(const QByteArray& cookieHeader, const QString& user) const
{
    if (m_key.isEmpty())
        return QString();
    // Pairs are parted by ";" ("," where a client sent the header more than once).
    QByteArray pairs = cookieHeader;
    pairs.replace(',', ';');
    for (const QByteArray& pair : pairs.split(';')) {
        const int equals = pair.indexOf('=');
        if (equals < 0 || pair.left(equals).trimmed() != kName)
            continue;
        const QList<QByteArray> parts = pair.mid(equals + 1).trimmed().split('.');
        // A malformed or wrongly signed cookie does not end the search; a later one of the same
        // name can still count.
        if (parts.size() != 2)
            continue;
        // 16 bytes take 22 characters, the last of which has 4 spare bits, so different texts can
        // decode to the same device.
        const QByteArray device = QByteArray::fromBase64(parts[0], kBase64);
        const QByteArray signature = QByteArray::fromBase64(parts[1], kBase64);
        // Only the canonical texts count, so that one device has one key and one cookie.
        if (device.size() == kDeviceBytes && device.toBase64(kBase64) == parts[0] &&
            signature.toBase64(kBase64) == parts[1] && signaturesEqual(signature, mac(user, device)))
            return QString::fromLatin1(parts[0]);
    }
    return QString();
}
