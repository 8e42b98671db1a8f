#include "KnobSettings.h"

#include <cstdlib>

namespace {

std::string envText(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

long envMilliseconds(const char *name, long fallback)
{
    std::string text = envText(name, "");
    char *end = nullptr;
    long n = text.empty() ? 0 : strtol(text.c_str(), &end, 10);
    return (n > 0 && end && *end == 0) ? n : fallback;
}

bool isRealRoot(const std::string &root)
{
    return root.find_first_not_of('/') == std::string::npos;
}

} // namespace

KnobSettings KnobSettings::fromEnvironment()
{
    KnobSettings s;
    s.platformRoot = envText("ORVU_PLATFORM_ROOT", "/");
    s.restBase = envText("ORVU_REST_BASE", "http://127.0.0.1");
    s.restPort = envText("ORVU_REST_PORT", "");
    s.keyFile = envText("ORVU_DAEMON_KEY_FILE", "/mnt/config/daemonKey");
    s.restConnectTimeoutMs = envMilliseconds("ORVU_REST_CONNECT_TIMEOUT_MS", 2000);
    s.restTimeoutMs = envMilliseconds("ORVU_REST_TIMEOUT_MS", 10000);
    std::string test = envText("ORVU_TEST_MODE", "0");
    s.testMode = test != "0";
    s.organizationDomain = envText("ORVU_ORGANIZATION_DOMAIN", "orvu-video.com");
    return s;
}

QString KnobSettings::path(const char *platformPath) const
{
    if (isRealRoot(platformRoot))
        return QString::fromLatin1(platformPath);
    QString root = QString::fromStdString(platformRoot);
    while (root.endsWith('/'))
        root.chop(1);
    return root + QString::fromLatin1(platformPath);
}

bool KnobSettings::systemActionsAllowed() const
{
    return !(testMode && isRealRoot(platformRoot));
}

DaemonRestClient::Options KnobSettings::restOptions() const
{
    DaemonRestClient::Options o;
    o.base = restBase;
    o.port = restPort;
    o.connectTimeoutMs = restConnectTimeoutMs;
    o.timeoutMs = restTimeoutMs;
    return o;
}
