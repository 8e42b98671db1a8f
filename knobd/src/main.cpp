// knobd: front-panel buttons, status LED and fan, reported to the web server daemon over REST.
#include "DaemonKey.h"
#include "KnobSettings.h"
#include "MainObject.h"
#include "QtLogHandler.h"
#include "orvulog/orvulog.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Start-up runs in a fixed sequence: options, log, settings from the environment, daemon key, then
// the Qt application and the object that works inside its event loop. An unknown option or a key
// that cannot be loaded ends the process with status 1 before any Qt application exists. Otherwise
// the event loop's return value becomes the exit status.
ORVU_LOG_CHANNEL(kLogChan, "main");

namespace {

void usage()
{
    printf("Usage: knobd [option0] .. [optionN]\n");
    printf("Options:\n");
    printf("-h           Show this usage\n");
    printf("-m <level>   Set the log output level (0 = critical only, 4 = debug)\n");
}

} // namespace

int main(int argc, char **argv)
{
    int level = ORVU_LOG_WARNING;
    int c;
    while ((c = getopt(argc, argv, "hdm:")) != -1) {
        switch (c) {
        case 'h':
            usage();
            return 0;
        case 'd':
            break;
        case 'm':
            level = static_cast<int>(strtol(optarg, nullptr, 10));
            break;
        default:
            printf("ERROR: Unknown option '%c'\n", c);
            usage();
            return 1;
        }
    }

    orvuLogEnableConsoleOutput(1);
    orvuLogLevelSet(level);
    orvuLogInit("knobd");
    installQtLogHandler();

    const KnobSettings settings = KnobSettings::fromEnvironment();
    std::string key;
    std::string error;
    if (!DaemonKey::load(settings.rest.keyFile, key, error)) {
        fprintf(stderr, "knobd: %s\n", error.c_str());
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("orvu");
    QCoreApplication::setOrganizationDomain(QString::fromStdString(settings.organizationDomain));
    QCoreApplication::setApplicationName("knobd");

    // Built after the application object, on the stack, so it is destroyed before the application
    // when main returns; settings and key also outlive it.
    MainObject root(settings, key);
    return app.exec();
}
