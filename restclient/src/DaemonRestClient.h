// The small REST client with which the daemons reach the web server daemon: one libcurl easy
// handle per call, the daemon key on every request, bounded connect and transfer times. A failed
// request ends the process with status 1; a write whose content portad refuses is not a failed
// link: put reports it with false and the daemon goes on.
#pragma once

#include <QString>
#include <cstddef>
#include <string>

class DaemonRestClient {
public:
    struct Options {
        std::string base = "http://127.0.0.1"; // scheme and host
        std::string port;                      // empty: the scheme's default port
        std::string key;                       // daemon key, 11 printable characters
        long connectTimeoutMs = 2000;
        long timeoutMs = 10000;
        // Called on the requesting thread just before a failed request ends the process, so
        // that what the daemon drives does not keep showing a healthy state; null: nothing.
        void (*beforeFailureExit)() = nullptr;
    };

    explicit DaemonRestClient(Options options);

    bool get(const QString &path, QString &body) const;
    // False when portad refused the body (400 or 413); the error lines are printed all the same.
    bool put(const QString &path, const QString &json) const;

    // HTTP statuses by which portad refuses a request's content rather than failing it.
    static bool isRefusal(long httpStatus) { return httpStatus == 400 || httpStatus == 413; }

    // Reply-body receiver: appends to a NUL-terminated heap buffer.
    static size_t cb(void *data, size_t size, size_t count, void *buffer);

    QString url(const QString &path) const;

private:
    Options _options;
};
