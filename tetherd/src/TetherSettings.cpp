/*
 * Builds the settings from environment variables with fallbacks, once per process through get(),
 * and puts device paths under the platform root.
 */
#include "TetherSettings.h"

#include <cstdlib>

#include "KermitIO.h"
#include "RestEnvironment.h"

TetherSettings TetherSettings::fromEnvironment()
{
    TetherSettings s;
    s.platformRoot = envText("ORVU_PLATFORM_ROOT", "/");
    s.portPath = envText("TETHERD_PORT", "/dev/ttyGS0");
    s.memPath = envText("TETHERD_MEM", "/dev/mem");
    std::string reg = envText("TETHERD_OTG_REGISTER", "0xFE20CC10");
    // Base 0 accepts 0x hex, leading-zero octal and plain decimal; text that is no number gives 0.
    s.otgRegister = strtoull(reg.c_str(), nullptr, 0);
    s.pidDir = envText("TETHERD_PID_DIR", "/var/run");
    s.consolePath = envText("TETHERD_CONSOLE", "/dev/console");
    s.uploadPath = envText("TETHERD_UPLOAD_PATH", "/tmp/upload.pkg");
    s.kermitTimeoutMs = envPositive("TETHERD_KERMIT_TIMEOUT_MS", KERMIT_DEFAULT_TIMEOUT_MS);
    s.rest = RestEnvironment::fromEnvironment();
    return s;
}

const TetherSettings &TetherSettings::get()
{
    // Built on the first call, so later changes to the environment have no effect here.
    static const TetherSettings s = fromEnvironment();
    return s;
}

std::string TetherSettings::underRoot(const std::string &path) const
{
    if (platformRoot.empty() || platformRoot == "/")
        return path;
    std::string root = platformRoot;
    // Stripping trailing slashes avoids a doubled one: root "/srv/t/" with "/dev/mem" gives
    // "/srv/t/dev/mem".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return path.empty() || path[0] != '/' ? root + "/" + path : root + path;
}
