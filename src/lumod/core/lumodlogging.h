// lumod's message output: the console pattern, or with "-w" a debug log file in the log
// folder; and the rolling of old crash and debug logs at start.
#pragma once

#include <QString>

namespace lumodlog {

// Makes standard output line-buffered. The messages go to standard error unbuffered; what the
// engines print on standard output then reaches a log file or pipe in whole lines, in order.
void lineBufferStandardOutput();

// Console output: "hh:mm:ss.zzz [type] function -> message".
void useConsolePattern();
// Opens "<logDir>/lumod_debug_yyyy-MM-dd-hh-mm-ss-zzz.log" and sends every message there.
// false (and console output) when it cannot be opened.
bool useDebugLogFile(const QString& logDir);
// Keeps the ten newest crash logs and debug logs of the folder.
void rollLogs(const QString& logDir, const QString& crashLogRootName);

} // namespace lumodlog
