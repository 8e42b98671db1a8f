/*
 * Keeps one key for the whole process and compares header values with it. load or set stores the
 * key, and an empty one stands for unset. In that state matches refuses every value, and inHeaders
 * does too because it relies on matches.
 */
#include "daemonkey.h"

#include <QFile>

namespace DaemonKey {

namespace {

QByteArray& storedKey()
{
    static QByteArray key;
    return key;
}

bool isPrintableKey(const QByteArray& key)
{
    if (key.size() != kLength)
        return false;
    for (char c : key) {
        // Bytes 33 to 126 pass. A byte of 128 or more fails either way: it is negative where char
        // is signed and above 127 where it is not.
        if (c <= 32 || c >= 127)
            return false;
    }
    return true;
}

} // namespace

bool load(const QString& path, QString& error)
{
    // Cleared before the file is opened, so a failed reload drops the previous key as well.
    storedKey().clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("daemon key file %1 cannot be read").arg(path);
        return false;
    }
    QByteArray line = file.readLine(256);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (!isPrintableKey(line)) {
        error = QStringLiteral("daemon key file %1 does not hold 11 printable characters").arg(path);
        return false;
    }
    storedKey() = line;
    return true;
}

void set(const QString& key)
{
    storedKey() = isPrintableKey(key.toUtf8()) ? key.toUtf8() : QByteArray();
}

bool isSet()
{
    return !storedKey().isEmpty();
}

bool matches(const QByteArray& value)
{
    const QByteArray& key = storedKey();
    if (key.isEmpty())
        return false;
    // Every byte of the key is looked at whatever the value; only the result depends on it.
    unsigned diff = static_cast<unsigned>(value.size() ^ key.size());
    for (int i = 0; i < key.size(); ++i) {
        const char v = i < value.size() ? value.at(i) : 0;
        diff |= static_cast<unsigned char>(v ^ key.at(i));
    }
    return diff == 0;
}

bool inHeaders(const QMap<QString, QString>& headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // The first header of this name in map order decides: a wrong value ends the search even
        // if another spelling of the name follows.
        if (it.key().compare(QLatin1String("X-API-KEY"), Qt::CaseInsensitive) == 0)
            return matches(it.value().toUtf8());
    }
    return false;
}

} // namespace DaemonKey
