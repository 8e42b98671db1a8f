#include "hostcheckmiddleware.h"

#include "socket.h"

#include <QFile>
#include <QHostAddress>

namespace QHttpEngine {

namespace {

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Letters, digits, dashes and dots only: a DNS name or an IPv4 literal.
bool isNameText(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace

bool HostCheckMiddleware::isOwnHost(const QByteArray& value, const OwnNames& own)
{
    QByteArray host = value.trimmed();
    QByteArray port;
    if (host.startsWith('[')) {
        const int close = host.indexOf(']');
        if (close < 0)
            return false;
        port = host.mid(close + 1);
        if (!port.isEmpty() && (!port.startsWith(':') || !isDigits(port.mid(1))))
            return false;
        const QHostAddress address(QString::fromLatin1(host.mid(1, close - 1)));
        return address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    const int colon = host.indexOf(':');
    if (colon >= 0) {
        if (!isDigits(host.mid(colon + 1)))
            return false;
        host.truncate(colon);
    }
    if (!isNameText(host))
        return false;
    if (host.endsWith('.'))
        host.chop(1);
    const QString name = QString::fromLatin1(host).toLower();
    if (name == QLatin1String("localhost"))
        return true;
    // Dots and digits alone: an IPv4 literal, no name an attacker can register.
    if (QHostAddress(name).protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    // The first label must be one of the unit's names and the rest nothing, "local" or one of
    // its own domains: "<name>.<any domain>" is a name anybody can point at this address.
    const QString label = name.section(QLatin1Char('.'), 0, 0);
    const QString domain = name.section(QLatin1Char('.'), 1);
    QStringList domains = own.domains;
    domains.append(QStringLiteral("local"));
    bool labelIsOwn = false;
    for (const QString& ownName : own.names) {
        const QString lower = ownName.toLower();
        const QString ownLabel = lower.section(QLatin1Char('.'), 0, 0);
        labelIsOwn = labelIsOwn || (!ownLabel.isEmpty() && ownLabel == label);
        // A fully qualified name of the unit's: its domain is the unit's.
        const QString ownDomain = lower.section(QLatin1Char('.'), 1);
        if (!ownDomain.isEmpty())
            domains.append(ownDomain);
    }
    if (!labelIsOwn)
        return false;
    if (domain.isEmpty())
        return true;
    for (QString ownDomain : domains) {
        if (ownDomain.endsWith(QLatin1Char('.')))
            ownDomain.chop(1);
        if (!ownDomain.isEmpty() && domain == ownDomain.toLower())
            return true;
    }
    return false;
}

QStringList HostCheckMiddleware::resolverDomains(const QString& resolvConfPath)
{
    QStringList domains;
    QFile file(resolvConfPath);
    if (!file.open(QIODevice::ReadOnly))
        return domains;
    // A resolver file is a few lines; anything far longer is not one.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || (words[0] != "domain" && words[0] != "search"))
            continue;
        for (int i = 1; i < words.size(); ++i) {
            if (words[i].startsWith('#') || words[i].startsWith(';'))
                break;
            if (isNameText(words[i]))
                domains.append(QString::fromLatin1(words[i]).toLower());
        }
    }
    return domains;
}

bool HostCheckMiddleware::process(Socket* socket)
{
    // The value as sent; several "Host" headers join with ", " and are refused so.
    QByteArray host = socket->rawHeader("Host");
    if (host.isNull() && socket->hasHeader("Host"))
        host = socket->header("Host");
    if (host.isNull() || isOwnHost(host, m_names ? m_names() : OwnNames()))
        return true;
    socket->writeText(Socket::MisdirectedRequest, "Error: the host name is not this appliance's\r\n");
    return false;
}

} // namespace QHttpEngine
