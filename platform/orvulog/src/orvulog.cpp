// Logging library: channel table, record pool, console and file output with roll-over.
#include "orvulog/orvulog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <pthread.h>
#include <algorithm>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Everything here is constant-initialised so that channels can be registered from static
// initialisers in any order, before orvuLogInit.
int orvuLogLevel[ORVU_LOG_MAX_CHANNELS];

namespace {

constexpr size_t kNameMax = 32;

// Guards the channel table, the output settings, the file state and the pool's in-use flags. It
// isn't recursive, so code that already holds it must not call a public function that takes a
// Guard.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
// Given to each channel as it registers, so a level set before registration still reaches it.
int gDefaultLevel = ORVU_LOG_WARNING;
int gChannelCount = 0;
char gChannelNames[ORVU_LOG_MAX_CHANNELS][kNameMax];
bool gConsole = false;
size_t gRollover = 0;
FILE *gFile = nullptr;
// Bytes in the current file, tracked here so the roll-over test needs no system call per record.
size_t gFileSize = 0;
char gFilePath[4096];

orvuLogMsg gPool[ORVU_LOG_POOL_SIZE];
bool gPoolUsed[ORVU_LOG_POOL_SIZE];

struct Guard {
    Guard() { pthread_mutex_lock(&gLock); }
    ~Guard() { pthread_mutex_unlock(&gLock); }
};

const char *levelTag(int level)
{
    switch (level) {
    case ORVU_LOG_FATAL: return "FATAL";
    case ORVU_LOG_ERROR: return "ERROR";
    case ORVU_LOG_WARNING: return "WARN ";
    case ORVU_LOG_INFO: return "INFO ";
    case ORVU_LOG_DEBUG: return "DEBUG";
    default: return "LOG  ";
    }
}

// Renames the full log to "<file>.1" (one old generation is kept) and starts a new one.
void rollOverLocked()
{
    if (!gFile)
        return;
    fclose(gFile);
    std::string old = std::string(gFilePath) + ".1";
    rename(gFilePath, old.c_str());
    gFile = fopen(gFilePath, "a");
    gFileSize = 0;
}

// Caller holds gLock. Formats the whole record into one buffer, so console and file get identical
// bytes.
void writeLocked(const orvuLogMsg &m)
{
    struct tm tmv;
    localtime_r(&m.time.tv_sec, &tmv);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tmv);
    // A caller may push a record it filled itself, so the channel number is checked before it is
    // used as an index.
    const char *chan = (m.chan >= 0 && m.chan < gChannelCount) ? gChannelNames[m.chan] : "?";
    const char *file = m.file ? m.file : "";
    if (const char *slash = strrchr(file, '/'))
        file = slash + 1;
    // The text usually ends with its own line end; add one only when it does not.
    size_t n = strnlen(m.text, sizeof m.text);
    const char *eol = (n > 0 && m.text[n - 1] == '\n') ? "" : "\n";
    char line[ORVU_LOG_TEXT_MAX + 256];
    int len = snprintf(line, sizeof line, "%s.%03ld [%d] %s %s %s:%d: %s%s", stamp,
                       m.time.tv_nsec / 1000000, static_cast<int>(m.tid), chan, levelTag(m.level),
                       file, m.line, m.text, eol);
    if (len < 0)
        return;
    // snprintf returns the length it wanted, not what it stored. With a 512-byte buffer, a result
    // of 600 is cut to 511, which keeps the writes inside the buffer.
    size_t size = std::min(static_cast<size_t>(len), sizeof line - 1);
    if (gConsole)
        fwrite(line, 1, size, stderr);
    if (gFile) {
        // With a limit of 1000 and 950 bytes in the file, an 80-byte line would make 1030, so it
        // rolls first and the new file starts at 80. An empty file never rolls, so a line longer
        // than the limit is still written.
        if (gRollover > 0 && gFileSize + size > gRollover && gFileSize > 0)
            rollOverLocked();
        if (gFile) {
            fwrite(line, 1, size, gFile);
            fflush(gFile);
            gFileSize += size;
        }
    }
}

} // namespace

extern "C" {

void orvuLogEnableConsoleOutput(int on)
{
    Guard g;
    gConsole = on != 0;
}

void orvuLogLevelSet(int level)
{
    Guard g;
    gDefaultLevel = level;
    for (int i = 0; i < gChannelCount; ++i)
        orvuLogLevel[i] = level;
}

void orvuLogEnableRollover(size_t bytes)
{
    Guard g;
    gRollover = bytes;
}

void orvuLogInit(const char *program)
{
    const char *dir = getenv("ORVU_LOG_DIR");
    if (!dir || !*dir)
        dir = "/var/log";
    Guard g;
    if (gFile)
        fclose(gFile);
    gFile = nullptr;
    snprintf(gFilePath, sizeof gFilePath, "%s/%s.log", dir, program ? program : "orvu");
    gFile = fopen(gFilePath, "a");
    if (!gFile) {
        fprintf(stderr, "orvuLogInit: cannot open %s: %s\n", gFilePath, strerror(errno));
        return;
    }
    // The file is opened for append, so what an earlier run left in it counts towards the
    // roll-over limit.
    struct stat st;
    gFileSize = (fstat(fileno(gFile), &st) == 0) ? static_cast<size_t>(st.st_size) : 0;
}

void orvuLogClose(void)
{
    Guard g;
    if (gFile)
        fclose(gFile);
    // Cleared so that later records skip the file and a later orvuLogInit doesn't close the stream
    // twice.
    gFile = nullptr;
}

int __orvuLogChanReg(const char *name, const char *, int)
{
    if (!name)
        name = "";
    Guard g;
    // Only the first 31 characters are compared, as that is all the table stores; longer names
    // that agree that far share one channel.
    for (int i = 0; i < gChannelCount; ++i)
        if (strncmp(gChannelNames[i], name, kNameMax - 1) == 0)
            return i;
    if (gChannelCount >= ORVU_LOG_MAX_CHANNELS)
        return ORVU_LOG_MAX_CHANNELS;  // out of channels: such a channel never logs
    int chan = gChannelCount++;
    snprintf(gChannelNames[chan], kNameMax, "%s", name);
    orvuLogLevel[chan] = gDefaultLevel;
    return chan;
}

const char *orvuLogChanName(int chan)
{
    Guard g;
    // The pointer stays valid after the lock is released: the table is static and an entry isn't
    // rewritten once registered.
    return (chan >= 0 && chan < gChannelCount) ? gChannelNames[chan] : nullptr;
}

// Claims the first free slot and returns it zeroed, or null when all are taken. The caller fills
// it without the lock and owns it until orvuLogMsgPush, after which the slot may be handed out
// again.
orvuLogMsg *orvuLogMsgAlloc(void)
{
    Guard g;
    for (int i = 0; i < ORVU_LOG_POOL_SIZE; ++i) {
        if (!gPoolUsed[i]) {
            gPoolUsed[i] = true;
            memset(&gPool[i], 0, sizeof gPool[i]);
            return &gPool[i];
        }
    }
    return nullptr;
}

void orvuLogMsgPush(orvuLogMsg *msg)
{
    if (!msg)
        return;
    Guard g;
    writeLocked(*msg);
    ptrdiff_t i = msg - gPool;
    if (i >= 0 && i < ORVU_LOG_POOL_SIZE)
        gPoolUsed[i] = false;
}

void orvuLogPrintfV(int chan, int level, const char *path, int line, const char *fmt, va_list ap)
{
    // The range test must come before the array lookup; it also drops the number given out when
    // the table is full. At level 10 (warning), an info message (11) is dropped and an error (9)
    // passes.
    if (chan < 0 || chan >= ORVU_LOG_MAX_CHANNELS || level > orvuLogLevel[chan])
        return;
    orvuLogMsg *m = orvuLogMsgAlloc();
    // This path bypasses the pool and the console setting. ap is consumed once on either path, so
    // it needs no va_copy.
    if (!m) {
        char text[ORVU_LOG_TEXT_MAX];
        int n = snprintf(text, sizeof text, "LOG DROP: %s:%d: ", path ? path : "", line);
        if (n >= 0 && n < static_cast<int>(sizeof text))
            vsnprintf(text + n, sizeof text - n, fmt, ap);
        fputs(text, stderr);
        return;
    }
    clock_gettime(CLOCK_REALTIME, &m->time);
    m->chan = chan;
    m->level = level;
    m->line = line;
    m->file = path;
    m->tid = static_cast<pid_t>(syscall(SYS_gettid));
    m->len = vsnprintf(m->text, sizeof m->text, fmt, ap);
    orvuLogMsgPush(m);
}

void orvuLogPrintf(int chan, int level, const char *path, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    orvuLogPrintfV(chan, level, path, line, fmt, ap);
    va_end(ap);
}

} // extern "C"
