/*
 * Reduces a client's address to the text it is counted by, so that an IPv6 host changing addresses
 * within its /64 keeps one key.
 */
#include "clientaddress.h"

#include <QHostAddress>

namespace QHttpEngine {
namespace ClientAddress {

QString group(const QHostAddress& address)
{
    bool v4 = false;
    address.toIPv4Address(&v4);
    if (v4 || address.protocol() != QAbstractSocket::IPv6Protocol)
        return QString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the lower 64 bits: 2001:db8:1:2:a:b:c:d becomes 2001:db8:1:2::, shown with "/64".
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString key(const QHostAddress& address)
{
    const QString own = group(address);
    return own.isEmpty() ? address.toString() : own;
}

bool isDaemonAddress(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? ip == 0x7f000001u : address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace ClientAddress
} // namespace QHttpEngine
