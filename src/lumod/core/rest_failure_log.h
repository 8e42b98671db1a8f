// Keeps lumod's log readable while portad is away or a resource keeps failing. Requests are
// retried every polling pass, so each fault is printed when it starts and once more when it
// ends, with the number of failed requests it lasted, instead of one line per request.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <curl/curl.h>

class RestFailureLog
{
public:
    // A request that failed with libcurl's code `rc`; `curl` holds its HTTP status.
    void failed(const char* what, const QString& path, CURLcode rc, CURL* curl);
    void succeeded(const char* what, const QString& path);

private:
    struct Run
    {
        long status = 0;
        int count = 0;
    };
    void endOutage();
    void endRun(const QString& key, const Run& run);

    QMutex _lock;
    // No answer at all (refused, reset, timed out): one outage, whatever the path.
    bool _outage = false;
    int _outageCount = 0;
    QElapsedTimer _outageTimer;
    // An HTTP error status per method and path, while it repeats.
    QHash<QString, Run> _runs;
};
