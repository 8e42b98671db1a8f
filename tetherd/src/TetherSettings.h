// Settings of tetherd. The command line only chooses foreground or daemon, so every path and
// platform value comes from the environment, each with the appliance's value as default.
#pragma once

#include "RestEnvironment.h"

#include <cstdint>
#include <string>

struct TetherSettings {
    std::string platformRoot;  // ORVU_PLATFORM_ROOT, "/": prefixes the /dev paths
    std::string portPath;      // TETHERD_PORT, "/dev/ttyGS0"
    std::string memPath;       // TETHERD_MEM, "/dev/mem"
    uint64_t otgRegister;      // TETHERD_OTG_REGISTER, 0xFE20CC10
    std::string pidDir;        // TETHERD_PID_DIR, "/var/run"
    std::string consolePath;   // TETHERD_CONSOLE, "/dev/console"
    std::string uploadPath;    // TETHERD_UPLOAD_PATH, "/tmp/upload.pkg"
    long kermitTimeoutMs;      // TETHERD_KERMIT_TIMEOUT_MS, 10000: the Kermit receiver's wait for a packet
    RestEnvironment rest;           // ORVU_REST_* and ORVU_DAEMON_KEY_FILE

    // Reads the environment once.
    static const TetherSettings &get();
    static TetherSettings fromEnvironment();

    // A /dev path under the platform root.
    std::string underRoot(const std::string &path) const;
    std::string port() const { return underRoot(portPath); }
    std::string mem() const { return underRoot(memPath); }
    std::string console() const { return underRoot(consolePath); }
};
