// Signal handling of the Qt daemons (portad, lumod). Quit signals (SIGHUP, SIGINT, SIGQUIT and
// SIGTERM) only wake the event loop through a pipe, which then leaves with status 0 so that the
// about-to-quit work (portad saves its configuration) runs in the main thread.
// Fatal signals and uncaught exceptions write a crash log and end the process with status 1.
// SIGPIPE is ignored: a client that goes away must not end the daemon.
#pragma once

namespace orvu {

// Installs the handlers; call after the application object exists.
void installSignalHandlers();

// Waits up to `timeoutMs` for a quit signal; true when one came (then or before, since the
// handlers were installed), which the event loop still sees. Without the handlers it only waits.
bool waitForQuitSignal(int timeoutMs);

} // namespace orvu
