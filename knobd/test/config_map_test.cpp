// The parameter map's requests against a small HTTP server on the loopback interface: which
// calls make a request at all, and the watch list.
#include "ConfigMap.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Answers every request with 200 and the current body; records the request lines.
class TinyHttpServer {
public:
    TinyHttpServer()
    {
        _listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // sin_port stays zero, so the kernel picks a free port at bind; getsockname reads the
        // number back for the client. A fixed port could clash with another process on the same
        // machine.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(_listen, reinterpret_cast<sockaddr *>(&a), &n);
        _port = ntohs(a.sin_port);
        listen(_listen, 8);
        _thread = std::thread([this] { serve(); });
    }
    ~TinyHttpServer()
    {
        // The flag is set before shutdown, which on Linux makes a blocked accept return an error.
        // serve() then returns and join can finish; without the wake-up, join would wait for a
        // connection that never comes.
        _stop = true;
        shutdown(_listen, SHUT_RDWR);
        close(_listen);
        _thread.join();
    }
    int port() const { return _port; }
    void setBody(const std::string &body)
    {
        std::lock_guard<std::mutex> g(_lock);
        _body = body;
    }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> g(_lock);
        return _requests;
    }

private:
    void serve()
    {
        while (!_stop) {
            int c = accept(_listen, nullptr, nullptr);
            if (c < 0)
                return;
            std::string in;
            char buf[4096];
            ssize_t n;
            // Reads until the blank line that ends the headers, or until the peer closes or an
            // error occurs. The body of a PUT is not waited for, since only the request line is
            // recorded.
            while (in.find("\r\n\r\n") == std::string::npos && (n = read(c, buf, sizeof buf)) > 0)
                in.append(buf, static_cast<size_t>(n));
            std::string body;
            {
                std::lock_guard<std::mutex> g(_lock);
                // Recorded before the answer is written, so a request whose answer the client has
                // received is already in requests(). The test can therefore count without waiting.
                _requests.push_back(in.substr(0, in.find("\r\n")));
                body = _body;
            }
            // Each answer closes its connection, so one accept stands for one request and the next
            // request needs a new connection.
            std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            ssize_t w = write(c, out.data(), out.size());
            (void)w;
            close(c);
        }
    }

    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::mutex _lock;
    std::string _body = "{}";
    std::vector<std::string> _requests;
    std::thread _thread;
};

DaemonRestClient client(int port)
{
    DaemonRestClient::Options o;
    o.port = std::to_string(port);
    o.key = "Unit-Key-01";
    o.connectTimeoutMs = 1000;
    o.timeoutMs = 2000;
    return DaemonRestClient(o);
}

TEST(ConfigMapRequests, OnlyParametersWithAReadOrAMatchingWriteMakeARequest)
{
    TinyHttpServer server;
    ConfigMap map(client(server.port()));
    int value = 7;
    EXPECT_FALSE(map.getInt(ConfigMap::FactoryReset, value));
    // A refused read still overwrites the caller's variable: the 7 becomes 0.
    EXPECT_EQ(value, 0);
    // Three refusals for two reasons: ShutdownTime takes an int and PipelineBypassButton a bool,
    // so the types do not match, and DieTemp cannot be written at all. The empty request list
    // shows that they are refused before anything is sent.
    EXPECT_FALSE(map.set(ConfigMap::ShutdownTime, true));
    EXPECT_FALSE(map.set(ConfigMap::PipelineBypassButton, 1));
    EXPECT_FALSE(map.set(ConfigMap::DieTemp, 40));
    EXPECT_TRUE(server.requests().empty());

    server.setBody(R"({"deviceDieTemp":{"state":"StatusStateGood","valueInt":61.5}})");
    EXPECT_TRUE(map.getInt(ConfigMap::DieTemp, value));
    EXPECT_EQ(value, 61);
    EXPECT_TRUE(map.set(ConfigMap::ResetTime, -1));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /v2/status HTTP/1.1", "PUT /v2/status HTTP/1.1"}));
    // A temperature beyond any int is limited, not converted out of range.
    server.setBody(R"({"deviceDieTemp":{"state":"StatusStateGood","valueInt":1e300}})");
    EXPECT_TRUE(map.getInt(ConfigMap::DieTemp, value));
    EXPECT_EQ(value, std::numeric_limits<int>::max());
}

TEST(ConfigMapRequests, WatchesSignalChangesOfFanSpeedAndDieTempOnly)
{
    TinyHttpServer server;
    ConfigMap map(client(server.port()));
    server.setBody(R"({"fanSpeed":130,"deviceDieTemp":{"state":"StatusStateGood","valueInt":60}})");
    map.watchForChange(ConfigMap::FanSpeed);
    map.watchForChange(ConfigMap::DieTemp);
    map.watchForChange(ConfigMap::Identify); // kept, but never polled
    // Registering a watch reads the value once as the baseline: one request for FanSpeed, one for
    // DieTemp, none for Identify.
    EXPECT_EQ(server.requests().size(), 2u);

    struct Change {
        ConfigMap::ParamId id;
        QString text;
        uint value;
    };
    std::vector<Change> changes;
    QObject::connect(&map, &ConfigMap::paramChanged,
                     [&](ConfigMap::ParamId id, QString text, uint value) { changes.push_back({id, text, value}); });
    map.checkWatches();
    // The poll finds the same 130 and 60 that were read at registration, so the first check gives
    // no signal of its own.
    EXPECT_TRUE(changes.empty());
    server.setBody(R"({"fanSpeed":70,"deviceDieTemp":{"state":"StatusStateGood","valueInt":60}})");
    map.checkWatches();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, ConfigMap::FanSpeed);
    EXPECT_EQ(changes[0].text, QString());
    EXPECT_EQ(changes[0].value, 70u);
    // Two baseline reads plus two polls of two parameters each: 2 + 2 + 2 = 6. Identify would have
    // made it more.
    EXPECT_EQ(server.requests().size(), 6u);
}

} // namespace
