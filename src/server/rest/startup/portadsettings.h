// Settings of portad that are not command-line options: where the daemon key lives, the
// initial web password, the shared-files folder, the HTTP limits and the folder of the
// appliance's mounted configuration. Each comes from the environment with the appliance's
// value as default.
#pragma once

#include "TavoWebServer.h"

#include <QString>

struct PortadSettings {
    QString daemonKeyFile;   // ORVU_DAEMON_KEY_FILE, "/mnt/config/daemonKey"
    QString mountConfigDir;  // PORTAD_MOUNT_CONFIG_DIR, empty: the store's default "/mnt/config"
    WebServerSettings web;   // PORTAD_INITIAL_PASSWORD ("velum"), PORTAD_SHARED_FILES_DIR
                             // ("/var/www/html/"), PORTAD_MAX_BODY_BYTES (1 GiB),
                             // PORTAD_MAX_HEADER_BYTES (16 KiB), PORTAD_MAX_PATH_BYTES (8 KiB),
                             // PORTAD_IDLE_TIMEOUT_MS (30000),
                             // PORTAD_LOGIN_FAILURE_DECAY_MS (30000),
                             // PORTAD_LOGIN_MAX_WAIT_MS (10000)

    static PortadSettings fromEnvironment();
};
