// A small HTTP server on a thread of its own for the config monitor's tests: answers each path
// with the body set for it (404 when none), optionally after a delay, and records requests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class FakeRestServer
{
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers;
        QByteArray body;
    };

    FakeRestServer();
    ~FakeRestServer();
    int port() const { return _port; }

    void setBody(const QByteArray& path, const QByteArray& body, int delayMs = 0);
    void remove(const QByteArray& path);
    std::vector<Request> requests() const;
    std::vector<Request> requests(const QByteArray& method) const;
    void clear();

private:
    void serve();
    void answer(int fd);

    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    mutable std::mutex _lock;
    std::map<QByteArray, std::pair<QByteArray, int>> _bodies;
    std::vector<Request> _requests;
    std::thread _thread;
};
