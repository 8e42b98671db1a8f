/*
 * Writes a crash report with time, system facts, signal or exception, and stack trace to a file
 * named after the moment of the crash. setup_crashlog_path has to run early, because it gathers in
 * static buffers what a signal handler cannot obtain: path prefix, system text and local time
 * offset. write_crashlog then opens the file, writes the parts in order through one shared
 * descriptor and closes it. An atomic thread id admits one writer at a time, which is what
 * protects the shared buffers. Without set-up the report goes to standard error.
 */
#include "crashlog.h"


#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

#include "fullwrite.h"
#include "qt/sysstatus.h"
#include "signalsafetext.h"
#include "stacktrace.h"

namespace orvu {

namespace {

constexpr unsigned kCrashTraceFrames = 63;
constexpr size_t kSysInfoSize = 4096;
constexpr int kNoOutput = -1;

struct SignalName
{
    int number;
    const char* name;
};

// A table of its own, since strsignal is not async-signal-safe. Numbers 16 and 30 have no entry
// and are reported by number.
constexpr SignalName kSignalNames[] = {
    {1, "SIGHUP"},     {2, "SIGINT"},    {3, "SIGQUIT"},   {4, "SIGILL"},    {5, "SIGTRAP"},
    {6, "SIGABRT"},    {7, "SIGBUS"},    {8, "SIGFPE"},    {9, "SIGKILL"},   {10, "SIGUSR1"},
    {11, "SIGSEGV"},   {12, "SIGUSR2"},  {13, "SIGPIPE"},  {14, "SIGALRM"},  {15, "SIGTERM"},
    {17, "SIGCHLD"},   {18, "SIGCONT"},  {19, "SIGSTOP"},  {20, "SIGTSTP"},  {21, "SIGTTIN"},
    {22, "SIGTTOU"},   {23, "SIGURG"},   {24, "SIGXCPU"},  {25, "SIGXFSZ"},  {26, "SIGVTALRM"},
    {27, "SIGPROF"},   {28, "SIGWINCH"}, {29, "SIGPOLL"},  {31, "SIGSYS"},
};

// Process-wide state, prepared at set-up and only read (or completed) at crash time.
char orvu_crashlog_path[kCrashLogPathSize];
char orvu_crash_timestamp[kCrashTimestampSize];
QString orvu_sys_info;
char sSysInfoText[kSysInfoSize];   // orvu_sys_info in UTF-8, for the signal path
long sUtcOffsetSeconds = 0;        // local time offset found at set-up
int orvu_crashlog_file = kNoOutput; // descriptor of the current crash write

// Thread id of the crash write in progress, 0 when none.
std::atomic<long> sWriterThread{0};

// Thread ids are positive, which leaves 0 free to mean that nobody is writing.
long currentThreadId()
{
    return long(syscall(SYS_gettid));
}

// One arg call fills in all six values in a single pass, so a percent sign in a host name is not
// taken for a placeholder.
QString collectSystemFacts()
{
    return QStringLiteral("host name: %1\nos name: %2\nkernel name: %3\nkernel version: %4\n"
                          "cpu arch: %5\ncpu num: %6\n")
        .arg(SysStatus::hostName().toString(), SysStatus::osProductName().toString(),
             SysStatus::kernelName().toString(), SysStatus::kernelVersion().toString(),
             SysStatus::cpuArch().toString(), SysStatus::cpuNumCores().toString());
}

// Civil date from days since 1970-01-01 (proleptic Gregorian), without library calls.
void civilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last and
    // month lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of it, year 369,
    // day 306, month index 10, which is 1 January 1970.
    days += 719468;
    // Division truncates toward zero, so negative days are lowered first to round down.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0; 10 and 11 are January and February and belong to the next
    // calendar year, hence the added 1 below.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "%Y-%m-%dT%H-%M-%S" of the current local time. In a signal handler the local-time library
// is off limits (it locks and may read zone files), so the offset found at set-up is used.
void formatTimestamp(char* out, size_t size, bool inSignalHandler)
{
    SignalSafeText text;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        std::strncpy(out, "localtimehere", size - 1);
        // strncpy leaves no terminator when the text fills the buffer.
        out[size - 1] = '\0';
        return;
    }
    int64_t seconds = int64_t(now.tv_sec) + sUtcOffsetSeconds;
    // Outside a handler the offset is looked up afresh, so a daylight saving change since set-up
    // is taken into account.
    if (!inSignalHandler) {
        struct tm local;
        const time_t t = now.tv_sec;
        if (localtime_r(&t, &local))
            seconds = int64_t(now.tv_sec) + local.tm_gmtoff;
    }
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    // Before 1970 the remainder is negative: second -1 must become 86399 of the day before.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    text.appendPadded(year, 4).appendChar('-').appendPadded(month, 2).appendChar('-');
    text.appendPadded(day, 2).appendChar('T').appendPadded(secondOfDay / 3600, 2).appendChar('-');
    text.appendPadded(secondOfDay / 60 % 60, 2).appendChar('-').appendPadded(secondOfDay % 60, 2);
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.c_str(), length);
    out[length] = '\0';
}

void put(const char* text)
{
    if (orvu_crashlog_file != kNoOutput)
        writeFully(orvu_crashlog_file, text, std::strlen(text));
}

void put(const SignalSafeText& text)
{
    if (orvu_crashlog_file != kNoOutput)
        writeFully(orvu_crashlog_file, text.c_str(), text.size());
}

} // namespace

void _prep_crash_file(bool inSignalHandler)
{
    // A descriptor left from an earlier write is closed first. The standard streams are not ours
    // to close and are used further as they are.
    if (orvu_crashlog_file != kNoOutput) {
        if (orvu_crashlog_file == STDERR_FILENO || orvu_crashlog_file == STDOUT_FILENO)
            return;
        ::close(orvu_crashlog_file);
    }
    orvu_crashlog_file = STDERR_FILENO;
    if (orvu_crashlog_path[0] == '\0')
        return;

    // The stamp is also what the header prints, so this has to come before _write_crash_header.
    formatTimestamp(orvu_crash_timestamp, sizeof orvu_crash_timestamp, inSignalHandler);
    const size_t pathLength = strnlen(orvu_crashlog_path, kCrashLogPathSize - 1);
    const size_t stampLength = std::strlen(orvu_crash_timestamp);
    // The name is completed in place, so the buffer holds a prefix before the crash and the full
    // file name after it. Copying five bytes brings the terminator along.
    if (pathLength + stampLength + 4 <= kCrashLogPathSize - 2) {
        std::memcpy(orvu_crashlog_path + pathLength, orvu_crash_timestamp, stampLength);
        std::memcpy(orvu_crashlog_path + pathLength + stampLength, ".log", 5);
    } else if (pathLength < kCrashLogPathSize - 1) {
        // Fill up to the last character and end in ".log" all the same.
        const size_t room = kCrashLogPathSize - 1 - pathLength;
        // This branch is taken when prefix and stamp reach at least to where ".log" goes, so no
        // gap remains before the ending, which overwrites the tail of the stamp.
        std::memcpy(orvu_crashlog_path + pathLength, orvu_crash_timestamp,
                    stampLength < room ? stampLength : room);
        std::memcpy(orvu_crashlog_path + kCrashLogPathSize - 5, ".log", 4);
        orvu_crashlog_path[kCrashLogPathSize - 1] = '\0';
    }

    orvu_crashlog_file =
        ::open(orvu_crashlog_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (orvu_crashlog_file < 0)
        orvu_crashlog_file = kNoOutput;
}

void _write_crash_header()
{
    SignalSafeText line;
    line.append("crash time: ").append(orvu_crash_timestamp).appendChar('\n');
    put(line);
    // The facts end with a line feed, so the extra one leaves a blank line.
    if (sSysInfoText[0] != '\0') {
        put(sSysInfoText);
        put("\n");
    }
}

// Signal 11 gives "SIGSEGV(11)", a number outside the table just the number.
void _write_signal(int signal)
{
    SignalSafeText line;
    line.append("crash due to signal: ");
    const char* name = _signal_text(signal);
    if (std::strcmp(name, "unknown") != 0)
        line.append(name).appendChar('(').appendInt(signal).appendChar(')');
    else
        line.appendInt(signal);
    line.append("\n\n");
    put(line);
}

void _write_exception()
{
    // Needs a current exception. Without one the bare throw below would call std::terminate and
    // enter the crash path again.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        put("crash due to unknown reason\n\n");
        return;
    }
    try {
        throw;
    } catch (const std::exception& error) {
        put("crash due to exception:\n");
        put("  type: ");
        // This is the mangled name as the ABI stores it.
        put(type->name());
        put("\n  reason: ");
        put(error.what());
        put("\n\n");
    } catch (...) {
        put("crash due to unknown exception\n\n");
    }
}

void _close_crash_file()
{
    // If the report went to standard error, there is no file to announce or close.
    if (orvu_crashlog_path[0] == '\0' || orvu_crashlog_file == kNoOutput ||
        orvu_crashlog_file == STDERR_FILENO)
        return;
    static const char kNotice[] = "the application has crashed, log written to:\n  ";
    writeFully(STDERR_FILENO, kNotice, sizeof kNotice - 1);
    writeFully(STDERR_FILENO, orvu_crashlog_path, std::strlen(orvu_crashlog_path));
    writeFully(STDERR_FILENO, "\n", 1);
    ::close(orvu_crashlog_file);
    orvu_crashlog_file = kNoOutput;
}

const char* _signal_text(int signal)
{
    for (const SignalName& entry : kSignalNames)
        if (entry.number == signal)
            return entry.name;
    return "unknown";
}

void setup_crashlog_path(const std::string& folder, const std::string& rootName)
{
    std::error_code error;
    // A folder that cannot be created is reported and set-up carries on.
    if (!std::filesystem::exists(folder, error) &&
        !std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr,
                     "[err] in orvu_setup_crashlog_path() could not fs::create_directories() "
                     "for: %s\n",
                     folder.c_str());
    }
    // Generic form, one "/" between components.
    std::string prefix =
        (std::filesystem::path(folder) / (rootName + "_")).generic_string();
    // The prefix ends in an underscore, after which the time stamp is added. A longer one is cut
    // to leave room for the terminator.
    std::strncpy(orvu_crashlog_path, prefix.c_str(), kCrashLogPathSize - 1);
    orvu_crashlog_path[kCrashLogPathSize - 1] = '\0';
    orvu_crash_timestamp[0] = '\0';

    // Qt strings allocate memory, which a signal handler must not do, so the text is made now and
    // copied to a plain buffer, cut if too long.
    orvu_sys_info = collectSystemFacts();
    const QByteArray facts = orvu_sys_info.toUtf8();
    const size_t length = size_t(facts.size()) < kSysInfoSize - 1 ? size_t(facts.size())
                                                                   : kSysInfoSize - 1;
    std::memcpy(sSysInfoText, facts.constData(), length);
    sSysInfoText[length] = '\0';

    // localtime_r is not required to read the time zone setting itself. If the lookup fails the
    // offset stays 0 and stamps are in UTC.
    tzset();
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local))
        sUtcOffsetSeconds = local.tm_gmtoff;
    prepare_stacktrace();
}

void setup_crashlog_path(const QString& folder, const QString& rootName)
{
    setup_crashlog_path(std::string(folder.toUtf8().constData()),
                        std::string(rootName.toUtf8().constData()));
}

// Points into the static buffer, so the text changes once a crash completes the name.
const char* get_crashlog_path()
{
    return orvu_crashlog_path;
}

QString crashlog_system_info()
{
    return orvu_sys_info;
}

void write_crashlog(int signal, bool exception)
{
    const long self = currentThreadId();
    long expected = 0;
    // On failure the exchange puts the owner's id into expected, which tells a crash within this
    // thread's own report from one in another thread.
    if (!sWriterThread.compare_exchange_strong(expected, self)) {
        // A crash inside the crash writer of this thread: end at once.
        if (expected == self)
            _exit(1);
        // Another thread is writing its report and will end the process; wait a while.
        for (int i = 0; i < 200 && sWriterThread.load() != 0; ++i) {
            // 200 pauses of 10 ms, about two seconds at most. _exit then ends the process without
            // running exit handlers or static destructors.
            struct timespec pause = {0, 10000000};
            nanosleep(&pause, nullptr);
        }
        _exit(1);
    }

    // The exception path runs in the terminate handler, outside any signal handler.
    const bool inSignalHandler = !exception;
    _prep_crash_file(inSignalHandler);
    _write_crash_header();
    if (signal > 0)
        _write_signal(signal);
    if (exception)
        _write_exception();
    // Goes last among the parts, so the header and the reason are already written should the trace
    // itself crash.
    if (orvu_crashlog_file != kNoOutput)
        stacktrace_to_fd(orvu_crashlog_file, kCrashTraceFrames, !inSignalHandler);
    _close_crash_file();

    sWriterThread.store(0);
}

void write_crashlog_signal(int signal)
{
    write_crashlog(signal, false);
}

// Belongs in a terminate handler, where the exception is still current. The signal of -1 skips the
// signal part.
void write_crashlog_exception()
{
    write_crashlog(-1, true);
}

} // namespace orvu
