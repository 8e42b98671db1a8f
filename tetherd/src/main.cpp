// tetherd: lets a host identify the unit and read and set its network and system parameters over
// the USB device port, and receive a file by Kermit on the same port.
#include "ConfigMapRestV2.h"
#include "DaemonKey.h"
#include "DaemonRestClient.h"
#include "Daemonizer.h"
#include "QuelloProtocolServerRestV2.h"
#include "TetherSettings.h"
#include "USBConfigManager.h"
#include "orvulog/orvulog.h"

#include <cstdio>
#include <cstring>

namespace {

const char kDisplayName[] = "USB Config Manager";

QuelloProtocolServer *protocol = nullptr;
USBConfigManager *pManager = nullptr;

// Does no work itself; shutdown continues in main once sleepUntilKilled returns.
void stopHook(int)
{
}

} // namespace

int main(int argc, char **argv)
{
    // Only the second character of a sole argument is tested, so "-d" and "-debug" both select the
    // foreground. The length test comes first to keep the index inside the string when the
    // argument is empty.
    bool foreground = argc == 2 && strlen(argv[1]) >= 2 && argv[1][1] == 'd';
    if (foreground)
        Daemonizer::setupSignalHandler(kDisplayName, stopHook, nullptr, true);
    else
        Daemonizer::daemonize(kDisplayName, stopHook, nullptr, true);

    orvuLogEnableConsoleOutput(1);
    orvuLogLevelSet(ORVU_LOG_WARNING);
    orvuLogEnableRollover(524288);
    orvuLogInit("tetherd");

    const TetherSettings &settings = TetherSettings::get();
    DaemonRestClient::Options rest = settings.rest.clientOptions();
    std::string error;
    // The key is loaded into rest before the client is built from those options below, so a failed
    // load exits before any manager exists.
    if (!DaemonKey::load(settings.rest.keyFile, rest.key, error)) {
        fprintf(stderr, "%s%s. Exiting\n", Daemonizer::name.c_str(), error.c_str());
        Daemonizer::setDone();
        return 1;
    }

    // The server is given this object's address, so the map stays in main's frame for the whole
    // run.
    ConfigMapRestV2 map{DaemonRestClient(rest)};
    protocol = new QuelloProtocolServerRestV2(&map);
    pManager = new USBConfigManager(protocol, true);

    if (pManager->init(false) != 0) {
        fprintf(stderr, "%scannot initialize. Exiting\n", Daemonizer::name.c_str());
        Daemonizer::setDone();
        delete pManager;
        // A POSIX parent sees this as exit status 255, distinct from the 1 used for a key failure.
        return -1;
    }
    pManager->run(true);
    Daemonizer::sleepUntilKilled();
    pManager->cleanup();
    delete pManager;
    Daemonizer::setDone();
    orvuLogClose();
    return 0;
}
