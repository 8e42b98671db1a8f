// Crash logs of the Qt daemons. Set-up at start-up fixes the path prefix and collects the
// system facts while the process is healthy; at crash time the fatal-signal handler calls
// write_crashlog_signal and the terminate handler write_crashlog_exception, each writing one
// file "<folder>/<root>_<local time>.log" and telling standard error where it went.
// The signal path is async-signal-safe: it allocates nothing and writes with write(2).
#pragma once

#include <QString>

#include <string>

namespace orvu {

constexpr size_t kCrashLogPathSize = 4096;
constexpr size_t kCrashTimestampSize = 256;

// Creates the folder, fixes the prefix "<folder>/<root>_" and collects the system facts.
void setup_crashlog_path(const std::string& folder, const std::string& rootName);
void setup_crashlog_path(const QString& folder, const QString& rootName);

// The prefix until a crash write completes it to the file's path.
const char* get_crashlog_path();
// The system facts written into every crash log.
QString crashlog_system_info();

// Writes one crash log. A second call while one is running in the same thread (a crash
// inside the crash handler) ends the process with status 1 at once.
void write_crashlog(int signal, bool exception);
void write_crashlog_signal(int signal);
void write_crashlog_exception();

// Linux signal name ("SIGSEGV"), or "unknown".
const char* _signal_text(int signal);

} // namespace orvu
