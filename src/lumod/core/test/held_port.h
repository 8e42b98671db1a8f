// A TCP port held while the object lives: a socket bound to it on every address (IPv6 and
// IPv4; IPv4 alone where the machine has no IPv6) with SO_REUSEADDR that never listens.
// Connections to it are refused and no other program can bind it on any address or get it as
// the local port of a connection, while a server that sets SO_REUSEADDR (Qt's do) binds it
// beside the holder, on any address, as often as it is started again. A holder on one address
// only would let another program bind the port on a second one (say ::1 beside 127.0.0.1),
// which fails a server that listens on every address.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

class HeldPort
{
public:
    HeldPort()
    {
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_addr = in6addr_any;
        if (hold(AF_INET6, any6)) {
            _port = ntohs(any6.sin6_port);
            return;
        }
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        if (hold(AF_INET, any4))
            _port = ntohs(any4.sin_port);
    }
    ~HeldPort()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    std::uint16_t port() const { return _port; }

private:
    // Binds a new socket of the family to port 0 of the address, which then holds the port
    // the system chose; IPv6 sockets take IPv4 too.
    template <typename Address>
    bool hold(int family, Address& address)
    {
        const int on = 1;
        const int off = 0;
        _fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = sizeof address;
        if (_fd >= 0 &&
            (family != AF_INET6 || ::setsockopt(_fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0) &&
            ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            return true;
        if (_fd >= 0)
            ::close(_fd);
        _fd = -1;
        return false;
    }

    int _fd = -1;
    std::uint16_t _port = 0;
};

// A port held for the rest of the program (see HeldPort).
inline std::uint16_t heldPortForTheProgram()
{
    static std::vector<std::unique_ptr<HeldPort>> held;
    held.push_back(std::make_unique<HeldPort>());
    return held.back()->port();
}
