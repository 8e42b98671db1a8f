// The config monitor's HTTP exchanges with portad: one libcurl easy handle per request, the
// daemon key on every request, bounded connect and transfer times.
#include "TavoConfigMonitor.h"

#include <QDebug>
#include <QThread>

#include <curl/curl.h>

namespace {

// Collects a response body; libcurl calls it once per chunk.
size_t collectBody(void* data, size_t size, size_t count, void* buffer)
{
    const size_t n = size * count;
    auto* body = static_cast<QByteArray*>(buffer);
    body->append(static_cast<const char*>(data), static_cast<int>(n));
    // Any count other than the one received makes libcurl abort the transfer with a write error.
    return n;
}

// libcurl copies the URL but not the header list, so the caller has to keep `headers` alive until
// the transfer is over.
void setCommonOptions(CURL* curl, const QByteArray& url, curl_slist* headers, long connectMs,
                      long totalMs)
{
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Turns an HTTP status of 400 or more into CURLE_HTTP_RETURNED_ERROR; without it an error page
    // would be taken for a configuration body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Time-outs without SIGALRM: requests run on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalMs);
}

} // namespace

// No separator is put between port and path, so `path` must begin with a slash, as "/v2/status"
// does.
static QByteArray monitorRequestUrl(const QString& address, int port, const QString& path)
{
    return QString("http://%1:%2%3").arg(address).arg(port).arg(path).toLocal8Bit();
}

// On a failed transfer `body` is emptied, so no old text is left in it. The kind of failure is
// kept too: `_lastGetAnswered` is what noteFailedGet goes by.
bool TavoConfigMonitor::getConfig(const QString& path, QString& body)
{
    const QByteArray url = monitorRequestUrl(_address, _port, path);
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    const std::string keyLine = "X-API-KEY: " + _key;
    curl_slist* headers = curl_slist_append(nullptr, "accept: application/json");
    headers = curl_slist_append(headers, keyLine.c_str());
    setCommonOptions(curl, url, headers, _connectTimeoutMs, _timeoutMs);
    QByteArray received;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    const CURLcode rc = curl_easy_perform(curl);
    bool ok = rc == CURLE_OK;
    if (ok) {
        _failureLog.succeeded("get", path);
        // The body ends at its first zero byte.
        const int end = received.indexOf('\0');
        body = QString::fromUtf8(end < 0 ? received : received.left(end));
    } else {
        _failureLog.failed("get", path, rc, curl);
        // An HTTP error is still an answer from a running server, unlike a refused connection or a
        // time-out.
        _lastGetAnswered = rc == CURLE_HTTP_RETURNED_ERROR;
        body.clear();
        if (rc == CURLE_OPERATION_TIMEDOUT)
            _passEnded = true;
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return ok;
}

bool TavoConfigMonitor::putConfig(const QString& path, const QString& body,
                                  const QString& contentType)
{
    return sendConfig("PUT", path, body, contentType);
}

bool TavoConfigMonitor::postConfig(const QString& path, const QString& body,
                                   const QString& contentType)
{
    return sendConfig("POST", path, body, contentType);
}

// libcurl does not copy the data given as CURLOPT_POSTFIELDS, so `payload` must live until the
// transfer has ended.
bool TavoConfigMonitor::sendConfig(const char* method, const QString& path, const QString& body,
                                   const QString& contentType)
{
    // "put" or "post", as the failure lines name the request.
    const QByteArray what = QByteArray(method).toLower();
    const QByteArray payload = body.toUtf8();
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    const QByteArray url = monitorRequestUrl(_address, _port, path);
    const QByteArray typeLine = "Content-Type: " + contentType.toLocal8Bit();
    const std::string keyLine = "X-API-KEY: " + _key;
    curl_slist* headers = curl_slist_append(nullptr, typeLine.constData());
    headers = curl_slist_append(headers, keyLine.c_str());
    // A header name without a value takes the header out: libcurl would otherwise announce larger
    // bodies with "Expect: 100-continue" and wait for the reply before sending them.
    headers = curl_slist_append(headers, "Expect:");
    setCommonOptions(curl, url, headers, _connectTimeoutMs, _timeoutMs);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    // CURLOPT_POSTFIELDS makes the request a POST; this changes just the method word, so a PUT
    // carries its body the same way.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        _failureLog.succeeded(what.constData(), path);
    } else {
        _failureLog.failed(what.constData(), path, rc, curl);
        // Callers on other threads leave the flag alone; it is set here only for a time-out on the
        // monitor's own thread.
        if (rc == CURLE_OPERATION_TIMEDOUT && QThread::currentThread() == thread())
            _passEnded = true;
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return rc == CURLE_OK;
}

// Acts only on the change from down to up, so it can be called after every answered request. The
// flag is set first, and the owned status goes out before the system status is taken over.
void TavoConfigMonitor::serverUp()
{
    if (_serverUp)
        return;
    _serverUp = true;
    qDebug() << "server is up";
    // A portad that was away may have been restarted: give it back what lumod measured.
    putOwnedStatus();
    adoptSystemStatus();
}

void TavoConfigMonitor::serverDown()
{
    if (_serverUp) {
        _serverUp = false;
        qDebug() << "server is down";
    }
}

// Decides between up and down after a failed GET. A 404, for example, counts as up: the resource
// is missing, but the server answered.
void TavoConfigMonitor::noteFailedGet()
{
    if (_lastGetAnswered)
        serverUp();
    else
        serverDown();
}
