// Settings that every daemon talking to portad reads from its environment:
// where the REST server is, the daemon key file and the request time-outs.
#pragma once

#include <string>

#include "DaemonRestClient.h"

struct RestEnvironment {
    std::string base = "http://127.0.0.1";               // ORVU_REST_BASE
    std::string port;                                    // ORVU_REST_PORT (empty: scheme default)
    std::string keyFile = "/mnt/config/daemonKey";       // ORVU_DAEMON_KEY_FILE
    long connectTimeoutMs = 2000;                        // ORVU_REST_CONNECT_TIMEOUT_MS
    long timeoutMs = 10000;                              // ORVU_REST_TIMEOUT_MS

    static RestEnvironment fromEnvironment();
    // Client options for these settings; the key is loaded separately.
    DaemonRestClient::Options clientOptions() const;
};

// The variable's text, or the fallback when it is unset or empty.
std::string envText(const char *name, const char *fallback);
// The variable as a positive decimal number, or the fallback.
long envPositive(const char *name, long fallback);
