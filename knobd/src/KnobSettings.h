// Settings of knobd. The command line only sets the log level, so the platform root, the REST
// peer and the key file come from the environment, each with the appliance's value as default.
#pragma once

#include "RestEnvironment.h"

#include "DaemonRestClient.h"

#include <QString>
#include <string>

struct KnobSettings {
    std::string platformRoot;       // ORVU_PLATFORM_ROOT, "/": prefixes every sysfs and /dev path
    RestEnvironment rest;           // ORVU_REST_* and ORVU_DAEMON_KEY_FILE
    bool testMode;                  // ORVU_TEST_MODE, off: set by test runs and the simulated panel
    std::string organizationDomain; // ORVU_ORGANIZATION_DOMAIN, "orvu-video.com"

    static KnobSettings fromEnvironment();

    // An absolute platform path (sysfs, /dev) under the platform root.
    QString path(const char *platformPath) const;

    // Whether the shutdown pin and the factory-reset request may act: never on the real
    // platform root while a test setting is on.
    bool systemActionsAllowed() const;

    // REST client options without the key (read separately from the key file).
    DaemonRestClient::Options restOptions() const;
};
