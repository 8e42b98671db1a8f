/*
 * Prints a request failure when it starts and sums it up when it ends. failed and succeeded are
 * the entry points; both take _lock and update two separate records, one outage for all paths and
 * one run per method and path. endOutage and endRun take no lock themselves and rely on the caller
 * holding it.
 */
#include "rest_failure_log.h"

#include "RestFailure.h"

#include <QMutexLocker>

#include <cstdio>

namespace {

QString runKey(const char* what, const QString& path)
{
    return QString::fromLatin1(what) + QLatin1Char(' ') + path;
}

} // namespace

void RestFailureLog::failed(const char* what, const QString& path, CURLcode rc, CURL* curl)
{
    QMutexLocker lock(&_lock);
    if (rc != CURLE_HTTP_RETURNED_ERROR) {
        if (_outage) {
            ++_outageCount;
            return;
        }
        _outage = true;
        _outageCount = 1;
        _outageTimer.start();
        printRestFailure(what, path, rc, curl);
        fprintf(stderr, "portad not answering: request errors are counted until it answers\n");
        return;
    }
    // An HTTP status is an answer: portad is there.
    endOutage();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const QString key = runKey(what, path);
    auto it = _runs.find(key);
    if (it != _runs.end() && it->status == status) {
        ++it->count;
        return;
    }
    // A changed status, say 404 to 500, closes the old run; the insert below then overwrites its
    // entry with a count of 1.
    if (it != _runs.end())
        endRun(key, *it);
    printRestFailure(what, path, rc, curl);
    _runs.insert(key, Run{status, 1});
}

void RestFailureLog::succeeded(const char* what, const QString& path)
{
    QMutexLocker lock(&_lock);
    endOutage();
    const QString key = runKey(what, path);
    auto it = _runs.find(key);
    if (it == _runs.end())
        return;
    endRun(key, *it);
    _runs.erase(it);
}

void RestFailureLog::endOutage()
{
    if (!_outage)
        return;
    _outage = false;
    fprintf(stderr, "portad answering again after %d failed requests in %.1f s\n", _outageCount,
            _outageTimer.elapsed() / 1000.0);
}

void RestFailureLog::endRun(const QString& key, const Run& run)
{
    // A single failure was already printed in full. The key is split at its first space, so spaces
    // in the path survive.
    if (run.count > 1)
        fprintf(stderr, "%s error: <%s> ended after %d failed requests\n",
                key.section(QLatin1Char(' '), 0, 0).toLocal8Bit().constData(),
                key.section(QLatin1Char(' '), 1).toLocal8Bit().constData(), run.count);
}
