/*
 * Performs blocking GET and PUT requests with libcurl, using a fresh easy handle and header list
 * for each call. Both methods build the address with url, share their options through prepare and
 * check the result of the transfer. A failure goes to failAndExit, which does not return, so the
 * code after it handles success alone; put first sorts out the refusals it reports to its caller.
 */
#include "DaemonRestClient.h"
#include "RestFailure.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace {

// Reply text collected by cb. The block comes from realloc, so get must release it with free; data
// stays null when no body arrives.
struct Buffer {
    char *data = nullptr;
    size_t length = 0;
};

// Without a write function libcurl would print the reply to stdout. Returning the full size tells
// it that everything was consumed.
size_t discard(void *, size_t size, size_t count, void *)
{
    return size * count;
}

// Settings common to both methods; the key header goes in the caller's list.
void prepare(CURL *curl, const QByteArray &url, curl_slist *headers, long connectMs, long totalMs)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Turns statuses of 400 and above into CURLE_HTTP_RETURNED_ERROR, the code by which put
    // recognises a refusal.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for time-outs, which matters when requests run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
}

[[noreturn]] void failAndExit(const char *what, const QString &path, CURLcode rc, CURL *curl,
                              void (*beforeExit)())
{
    // Needs the handle still alive to read the status. The handle and header list are not freed on
    // this path because the process ends.
    printRestFailure(what, path, rc, curl);
    if (beforeExit)
        beforeExit();
    // The request may run on a worker thread while others are still busy:
    // end the process at once instead of running exit handlers under them.
    fflush(stdout);
    // _exit does not flush stdio buffers, so text still waiting there would be lost.
    fflush(stderr);
    _exit(1);
}

} // namespace

DaemonRestClient::DaemonRestClient(Options options) : _options(std::move(options))
{
}

QString DaemonRestClient::url(const QString &path) const
{
    QString u = QString::fromStdString(_options.base);
    if (!_options.port.empty())
        u += ":" + QString::fromStdString(_options.port);
    return u + path;
}

size_t DaemonRestClient::cb(void *data, size_t size, size_t count, void *buffer)
{
    Buffer *b = static_cast<Buffer *>(buffer);
    size_t n = size * count;
    // One extra byte holds the terminator: pieces of 2 and 3 bytes grow the block to 3 and then 6
    // bytes, with length 5. If realloc fails, the old block stays in the buffer for get to free,
    // and returning 0 makes libcurl abort the transfer.
    char *grown = static_cast<char *>(realloc(b->data, b->length + n + 1));
    if (!grown)
        return 0;
    b->data = grown;
    memcpy(b->data + b->length, data, n);
    b->length += n;
    b->data[b->length] = 0;
    return n;
}

bool DaemonRestClient::get(const QString &path, QString &body) const
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return false;
    std::string keyLine = "X-API-KEY: " + _options.key;
    curl_slist *headers = curl_slist_append(nullptr, "accept: application/json");
    headers = curl_slist_append(headers, keyLine.c_str());
    QByteArray u = url(path).toLocal8Bit();
    prepare(curl, u, headers, _options.connectTimeoutMs, _options.timeoutMs);
    Buffer buffer;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DaemonRestClient::cb);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        body.clear();
        free(buffer.data);
        failAndExit("get", path, rc, curl, _options.beforeFailureExit);
    }
    body = buffer.data ? QString::fromUtf8(buffer.data, static_cast<int>(buffer.length)) : QString();
    free(buffer.data);
    // libcurl refers to the caller's header list without copying it, so the list is freed after
    // the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return true;
}

bool DaemonRestClient::put(const QString &path, const QString &json) const
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return true;
    std::string keyLine = "X-API-KEY: " + _options.key;
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, keyLine.c_str());
    QByteArray u = url(path).toLocal8Bit();
    prepare(curl, u, headers, _options.connectTimeoutMs, _options.timeoutMs);
    QByteArray payload = json.toLatin1();
    // POSTFIELDS alone would send a POST; this replaces the method name and keeps the body.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    // libcurl does not copy this data, so payload must stay alive until curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(strlen(payload.constData())));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    CURLcode rc = curl_easy_perform(curl);
    bool written = true;
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A 413 is printed and returned as false, with rc reset so that the exit below is skipped;
        // a 404 keeps its rc and ends the process.
        if (isRefusal(status)) {
            printRestFailure("put", path, rc, curl);
            written = false;
            rc = CURLE_OK;
        }
    }
    if (rc != CURLE_OK)
        failAndExit("put", path, rc, curl, _options.beforeFailureExit);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return written;
}
