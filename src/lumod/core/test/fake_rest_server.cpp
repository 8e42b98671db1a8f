/*
 * Serves canned HTTP replies on a loopback port, one connection at a time, from a thread that runs
 * from constructor to destructor. That thread accepts a connection, reads one whole request,
 * records it, looks up the reply and closes the connection. Test threads change the replies and
 * read the record through methods that share one mutex with it.
 */
#include "fake_rest_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

FakeRestServer::FakeRestServer()
{
    _listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero here, so the system picks a free one; getsockname then reads
    // back which. The thread starts last, once the socket it polls is listening.
    bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(_listen, 64);
    socklen_t len = sizeof addr;
    getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { serve(); });
}

FakeRestServer::~FakeRestServer()
{
    _stop = true;
    // Joined before the close, so that serve() never polls a closed descriptor.
    _thread.join();
    close(_listen);
}

void FakeRestServer::setBody(const QByteArray& path, const QByteArray& body, int delayMs)
{
    std::lock_guard<std::mutex> lock(_lock);
    _bodies[path] = {body, delayMs};
}

void FakeRestServer::remove(const QByteArray& path)
{
    std::lock_guard<std::mutex> lock(_lock);
    _bodies.erase(path);
}

std::vector<FakeRestServer::Request> FakeRestServer::requests() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _requests;
}

std::vector<FakeRestServer::Request> FakeRestServer::requests(const QByteArray& method) const
{
    std::vector<Request> out;
    // Goes through the other overload, which locks and returns a copy. Taking the lock here as
    // well would deadlock, since the mutex is not recursive.
    for (const Request& r : requests()) {
        if (r.method == method)
            out.push_back(r);
    }
    return out;
}

void FakeRestServer::clear()
{
    std::lock_guard<std::mutex> lock(_lock);
    _requests.clear();
}

void FakeRestServer::serve()
{
    while (!_stop) {
        pollfd p{_listen, POLLIN, 0};
        // The wait ends every 20 ms without a connection, so an idle server soon sees _stop.
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int fd = accept(_listen, nullptr, nullptr);
        if (fd >= 0) {
            answer(fd);
            close(fd);
        }
    }
}

void FakeRestServer::answer(int fd)
{
    QByteArray data;
    char buf[4096];
    int headerEnd = -1;
    long contentLength = 0;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return;
        data.append(buf, static_cast<int>(n));
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : data.left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    contentLength = line.mid(15).trimmed().toLong();
            }
        }
        // The body may arrive in later reads than the headers. With headerEnd at 60 and a
        // Content-Length of 10, reading goes on until 60 + 4 + 10 = 74 bytes are in.
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + contentLength)
            break;
    }
    const QByteArray head = data.left(headerEnd);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    Request r{requestLine.value(0), requestLine.value(1), head.mid(head.indexOf("\r\n") + 2),
              data.mid(headerEnd + 4)};
    std::pair<QByteArray, int> reply;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(_lock);
        // Recorded before the delay, so a test can see a request whose reply is still held back.
        // The lock ends with this block, so setBody() and requests() need not wait for the sleep.
        _requests.push_back(r);
        auto it = _bodies.find(r.path);
        if (it != _bodies.end() && r.method == "GET") {
            reply = it->second;
            found = true;
        }
    }
    if (reply.second > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.second));
    QByteArray response;
    // A PUT gets 200 with an empty body whether or not its path has one set; a POST is recorded
    // but gets 404.
    if (found || r.method == "PUT") {
        response = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(reply.first.size())
                   + "\r\n\r\n" + reply.first;
    } else {
        response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    }
    const ssize_t written = write(fd, response.constData(), response.size());
    (void)written;
}
