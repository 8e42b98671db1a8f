/*
 * Collects the REST settings from environment variables and turns them into client options. The
 * defaults come from the struct's own member values, which serve as fallbacks for each variable.
 */
#include "RestEnvironment.h"

#include <cstdlib>

std::string envText(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

long envPositive(const char *name, long fallback)
{
    const char *v = getenv(name);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    const long n = strtol(v, &end, 10);
    // The whole text must be a number above zero: "250" gives 250, while "250ms", "0" and "-5"
    // give the fallback.
    return (end && *end == 0 && n > 0) ? n : fallback;
}

DaemonRestClient::Options RestEnvironment::clientOptions() const
{
    // The key stays empty and beforeFailureExit null; the caller fills them in.
    DaemonRestClient::Options o;
    o.base = base;
    o.port = port;
    o.connectTimeoutMs = connectTimeoutMs;
    o.timeoutMs = timeoutMs;
    return o;
}

RestEnvironment RestEnvironment::fromEnvironment()
{
    RestEnvironment e;
    e.base = envText("ORVU_REST_BASE", e.base.c_str());
    e.port = envText("ORVU_REST_PORT", "");
    e.keyFile = envText("ORVU_DAEMON_KEY_FILE", e.keyFile.c_str());
    e.connectTimeoutMs = envPositive("ORVU_REST_CONNECT_TIMEOUT_MS", e.connectTimeoutMs);
    e.timeoutMs = envPositive("ORVU_REST_TIMEOUT_MS", e.timeoutMs);
    return e;
}
