/*
 * Reports a failed request on stderr; the status is read from the curl handle, so call this before
 * cleaning the handle up.
 */
#include "RestFailure.h"

#include <cstdio>

void printRestFailure(const char *what, const QString &path, CURLcode rc, CURL *curl)
{
    fprintf(stderr, "%s error: <%s> %s\n", what, path.toLocal8Bit().constData(),
            curl_easy_strerror(rc));
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        fprintf(stderr, "%s error: response code = %ld\n", what, code);
    }
}
