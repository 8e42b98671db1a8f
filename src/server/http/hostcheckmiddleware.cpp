#include "hostcheckmiddleware.h"

#include "socket.h"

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

bool HostCheckMiddleware::isOwnHost(const QByteArray& value, const QStringList& names)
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
    const QString label = name.section(QLatin1Char('.'), 0, 0);
    for (const QString& own : names) {
        if (!own.isEmpty() && label == own.toLower())
            return true;
    }
    return false;
}

bool HostCheckMiddleware::process(Socket* socket)
{
    // The value as sent; several "Host" headers join with ", " and are refused so.
    QByteArray host = socket->rawHeader("Host");
    if (host.isNull() && socket->hasHeader("Host"))
        host = socket->header("Host");
    if (host.isNull() || isOwnHost(host, m_names ? m_names() : QStringList()))
        return true;
    socket->writeText(Socket::MisdirectedRequest, "Error: the host name is not this appliance's\r\n");
    return false;
}

} // namespace QHttpEngine
