// The error lines a daemon prints for a failed REST request: the path and libcurl's text, and
// for an HTTP error status the status.
#pragma once

#include <QString>
#include <curl/curl.h>

void printRestFailure(const char *what, const QString &path, CURLcode rc, CURL *curl);
