// How the server and the login tell clients apart. An IPv4 address (also in its IPv6-mapped
// form) is a client of its own; an IPv6 address counts with its /64, which one host may fill
// with addresses of its own.
#pragma once

#include <QString>

class QHostAddress;

namespace QHttpEngine {
namespace ClientAddress {

// The /64 of an IPv6 address ("2001:db8:1:2::/64"); empty for an IPv4 address.
QString group(const QHostAddress& address);
// What a client is counted by: its group, or its address when it has none.
QString key(const QHostAddress& address);
// The address on which the unit's own daemons reach the server: 127.0.0.1 or ::1. Whether a
// connection from it is a daemon's, only its request tells (the daemon key).
bool isDaemonAddress(const QHostAddress& address);

} // namespace ClientAddress
} // namespace QHttpEngine
