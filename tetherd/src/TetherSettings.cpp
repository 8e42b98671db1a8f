#include "TetherSettings.h"

#include <cstdlib>

namespace {

std::string env(const char *name, const char *dflt)
{
    const char *v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(dflt);
}

long envLong(const char *name, long dflt)
{
    const char *v = getenv(name);
    if (!v || !*v)
        return dflt;
    char *end = nullptr;
    long n = strtol(v, &end, 0);
    return (end && *end == 0 && n > 0) ? n : dflt;
}

} // namespace

TetherSettings TetherSettings::fromEnvironment()
{
    TetherSettings s;
    s.platformRoot = env("ORVU_PLATFORM_ROOT", "/");
    s.portPath = env("TETHERD_PORT", "/dev/ttyGS0");
    s.memPath = env("TETHERD_MEM", "/dev/mem");
    std::string reg = env("TETHERD_OTG_REGISTER", "0xFE20CC10");
    s.otgRegister = strtoull(reg.c_str(), nullptr, 0);
    s.pidDir = env("TETHERD_PID_DIR", "/var/run");
    s.consolePath = env("TETHERD_CONSOLE", "/dev/console");
    s.uploadPath = env("TETHERD_UPLOAD_PATH", "/tmp/upload.pkg");
    s.restBase = env("ORVU_REST_BASE", "http://127.0.0.1");
    s.restPort = env("ORVU_REST_PORT", "");
    s.keyFile = env("ORVU_DAEMON_KEY_FILE", "/mnt/config/daemonKey");
    s.restConnectTimeoutMs = envLong("ORVU_REST_CONNECT_TIMEOUT_MS", 2000);
    s.restTimeoutMs = envLong("ORVU_REST_TIMEOUT_MS", 10000);
    return s;
}

const TetherSettings &TetherSettings::get()
{
    static const TetherSettings s = fromEnvironment();
    return s;
}

std::string TetherSettings::underRoot(const std::string &path) const
{
    if (platformRoot.empty() || platformRoot == "/")
        return path;
    std::string root = platformRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return path.empty() || path[0] != '/' ? root + "/" + path : root + path;
}
