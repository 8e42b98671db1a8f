// Detaching from the terminal, stop signals, the pid file and the stop counter of a plain POSIX
// daemon.
#pragma once

#include <atomic>
#include <string>

class Daemonizer {
public:
    using StopHook = void (*)(int);
    using StatusHook = std::string (*)();

    static void daemonize(std::string name, StopHook stopHook, StatusHook statusHook,
                          bool cleanupAfterKilled);
    static void setupSignalHandler(std::string name, StopHook stopHook, StatusHook statusHook,
                                   bool cleanupAfterKilled);
    static void signalHandler(int sig);
    static void sleepUntilKilled();
    static void setDone();
    static void printStatus();

    static bool isKilled() { return killed.load() != 0; }

    static std::string name;        // display name and ": "
    static char pidfile[128];
    // The same prefix for the signal handler: a plain array has no destructor, so a signal that
    // arrives while the process ends (after static destructors ran) still reads a whole text.
    static char signalName[128];
    static std::atomic<int> killed; // stop signals received

private:
    static StopHook stopHook;
    static StatusHook statusHook;
    static bool _hasCleanupAfterKilled;
    static void *backtraceBuffer[256];
    static int backtraceCount;
};
