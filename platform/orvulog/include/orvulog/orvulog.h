// The maker's logging library, as the small daemons use it: channels registered at load time,
// a level per channel, console output, a log file with roll-over, and message records taken from
// a fixed pool and handed back filled.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ORVU_LOG_FATAL = 8,
    ORVU_LOG_ERROR = 9,
    ORVU_LOG_WARNING = 10,
    ORVU_LOG_INFO = 11,
    ORVU_LOG_DEBUG = 12,
};

enum {
    ORVU_LOG_MAX_CHANNELS = 1000,  // channel numbers at or above this are never logged
    ORVU_LOG_TEXT_MAX = 256,       // text bytes per record, terminator included
    ORVU_LOG_POOL_SIZE = 64,       // records that can be in flight at once
};

typedef struct orvuLogMsg {
    int chan;
    int level;
    pid_t tid;
    int line;
    const char *file;
    struct timespec time;  // wall clock
    char text[ORVU_LOG_TEXT_MAX];
    int len;               // formatter's length (may exceed what fits in text)
} orvuLogMsg;

// Current level per channel; a message above its channel's level is dropped.
extern int orvuLogLevel[ORVU_LOG_MAX_CHANNELS];

void orvuLogEnableConsoleOutput(int on);
// Sets the level of every channel registered so far and of those registered later.
void orvuLogLevelSet(int level);
// Rolls the log file over once it would grow past this many bytes (0: never).
void orvuLogEnableRollover(size_t bytes);
// Opens "<log dir>/<program>.log"; the log dir is the ORVU_LOG_DIR environment setting
// (default "/var/log"). Without a file, records still reach the console when that is on.
void orvuLogInit(const char *program);
// Closes the log file (records go to the console only afterwards).
void orvuLogClose(void);
// Registers a channel (works before orvuLogInit); the same name gives the same number.
int __orvuLogChanReg(const char *name, const char *path, int line);
// Name of a registered channel, or null.
const char *orvuLogChanName(int chan);

orvuLogMsg *orvuLogMsgAlloc(void);
void orvuLogMsgPush(orvuLogMsg *msg);

// The logging call: drops by channel and level, else fills a record and pushes it; with no free
// record writes "LOG DROP: path:line: text" to standard error.
void orvuLogPrintfV(int chan, int level, const char *path, int line, const char *fmt, va_list ap);
void orvuLogPrintf(int chan, int level, const char *path, int line, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

#ifdef __cplusplus
}
#endif

// Registers a channel for the current source file at load time.
#define ORVU_LOG_CHANNEL(var, name) static const int var __attribute__((unused)) = __orvuLogChanReg(name, __FILE__, __LINE__)
// Logs with the calling file and line.
#define ORVU_LOG(chan, level, ...) orvuLogPrintf((chan), (level), __FILE__, __LINE__, __VA_ARGS__)
