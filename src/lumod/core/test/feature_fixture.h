// A feature manager made of stand-ins, a real config monitor pointing at a port the test holds
// (nothing answers there), and the websocket server on another held port.
#pragma once

#include "TavoFeature.h"
#include "standins.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

// A loopback port held while the object lives: a socket bound to it with SO_REUSEADDR that
// never listens. Connections to it are refused and no other program can bind it or get it as
// the local port of a connection, while a Qt server (which sets SO_REUSEADDR) binds it beside
// the holder.
class HeldPort
{
public:
    HeldPort()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (_fd >= 0 && ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            _port = ntohs(a.sin_port);
    }
    ~HeldPort()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
};

// A loopback port held for the rest of the test program (see HeldPort).
inline quint16 freeLoopbackPort()
{
    static std::vector<std::unique_ptr<HeldPort>> held;
    held.push_back(std::make_unique<HeldPort>());
    return held.back()->port();
}

// Runs the event loop until the condition holds or the bound passes.
inline bool waitUntil(const std::function<bool()>& condition, int boundMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Names every object after its role, so the recorder tells them apart.
template <class T>
lumodcore::WorkerFactory namedWorker(const char* name)
{
    return [name](const QVariantMap& s) -> QObject* {
        auto* w = new T(s);
        w->setObjectName(name);
        return w;
    };
}

lumodcore::FeatureParts standInParts();

class FeatureFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Lets every worker thread handle what was queued to it before now.
    void drainWorkers();

    HeldPort _restHold;
    HeldPort _wsHold;
    quint16 _wsPort = 0;
    std::unique_ptr<TavoFeature> _feature;
};
