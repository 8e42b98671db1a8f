// The test's port holder: no other program takes the port on any address, while lumod's Qt
// servers listen on it, on every address or on loopback, as often as they start again.
#include "held_port.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

// Binds the port on one loopback address without SO_REUSEADDR, as an unrelated program does.
bool otherProgramBinds(int family, quint16 port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc = -1;
    if (family == AF_INET6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::close(fd);
    return rc == 0;
}

} // namespace

TEST(HeldPort, NoOtherProgramBindsItAndQtServersListenBeside)
{
    HeldPort held;
    ASSERT_NE(held.port(), 0);
    EXPECT_FALSE(otherProgramBinds(AF_INET, held.port()));
    EXPECT_FALSE(otherProgramBinds(AF_INET6, held.port()));
    for (const QHostAddress& address : {QHostAddress(QHostAddress::Any), QHostAddress(QHostAddress::LocalHost)}) {
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(address.toString().toStdString() + " start " + std::to_string(start));
            QTcpServer server;
            EXPECT_TRUE(server.listen(address, held.port())) << server.errorString().toStdString();
        }
    }
}
