/*
 * Turns the process into a background daemon, records its PID in a file and counts stop signals in
 * killed. daemonize forks twice, points the standard descriptors away from the terminal and then
 * calls setupSignalHandler, which stores the hooks, installs signalHandler and writes the pid
 * file. The handler and ordinary code share their state through static members. The program waits
 * in sleepUntilKilled or polls isKilled; with cleanupAfterKilled it calls setDone after its own
 * cleanup, because the handler then leaves the pid file in place.
 */
#include "Daemonizer.h"

#include "TetherSettings.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string Daemonizer::name;
char Daemonizer::pidfile[128];
char Daemonizer::signalName[128];
std::atomic<int> Daemonizer::killed{0};
Daemonizer::StopHook Daemonizer::stopHook = nullptr;
Daemonizer::StatusHook Daemonizer::statusHook = nullptr;
bool Daemonizer::_hasCleanupAfterKilled = false;
void *Daemonizer::backtraceBuffer[256];
int Daemonizer::backtraceCount = 0;

namespace {

// Signal-safe write of a whole text to a descriptor.
void writeAll(int fd, const char *text, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// A line assembled without the C library's formatting (not async-signal-safe) and written with
// one call, so that it does not interleave with other output.
class SignalLine {
public:
    void append(const char *text)
    {
        while (*text && _n < sizeof _buf)
            _buf[_n++] = *text++;
    }

    void append(long value)
    {
        // A 64-bit long takes at most 20 characters with its sign, plus the null, so 24 are
        // enough. The digits are produced from the last one backwards.
        char digits[24];
        char *p = digits + sizeof digits;
        *--p = 0;
        // Negating in unsigned arithmetic also works for the smallest long, whose positive
        // counterpart does not fit in a long.
        unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                            : static_cast<unsigned long>(value);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            *--p = '-';
        append(p);
    }

    void writeTo(int fd) const { writeAll(fd, _buf, _n); }

private:
    char _buf[256];
    size_t _n = 0;
};

} // namespace

void Daemonizer::daemonize(std::string dname, StopHook stop, StatusHook status,
                           bool cleanupAfterKilled)
{
    pid_t pid = fork();
    if (pid != 0)
        exit(0);  // parent, also when the fork failed
    if (setsid() < 0)
        perror("static void Daemonizer::daemonize(std::string, void (*)(int), std::string (*)(), bool)");
    // After setsid the process leads its session. The second fork leaves a child that does not, so
    // a terminal opened later cannot become its controlling terminal.
    pid = fork();
    if (pid != 0)
        exit(0);
    if (chdir("/tmp") < 0)
        perror("Daemonizer::daemonize(): chdir()");
    umask(0);
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    // Descriptors 0, 1 and 2 are taken in this order by the three opens.
    if (open("/dev/null", O_RDONLY) < 0 || open("/dev/null", O_WRONLY) < 0)
        _exit(1);
    if (open(TetherSettings::get().console().c_str(), O_WRONLY | O_NOCTTY) < 0)
        open("/dev/null", O_WRONLY);
    setupSignalHandler(dname, stop, status, cleanupAfterKilled);
}

void Daemonizer::setupSignalHandler(std::string dname, StopHook stop, StatusHook status,
                                    bool cleanupAfterKilled)
{
    // Hooks and prefix are stored before the sigaction calls, because a signal may arrive as soon
    // as the handler is installed.
    stopHook = stop;
    statusHook = status;
    _hasCleanupAfterKilled = cleanupAfterKilled;
    killed = 0;
    name = dname + ": ";
    snprintf(signalName, sizeof signalName, "%s", name.c_str());
    // backtrace loads its unwinder on first use, which allocates: do that now, not in the
    // handler of a segmentation fault.
    backtraceCount = backtrace(backtraceBuffer, 1);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = signalHandler;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a blocking call such as read fails with EINTR when a signal arrives, so
    // callers have to expect that.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGSEGV, &sa, nullptr);
    if (statusHook)
        sigaction(SIGUSR1, &sa, nullptr);

    snprintf(pidfile, sizeof pidfile, "%s/%s.pid", TetherSettings::get().pidDir.c_str(),
             program_invocation_short_name);
    FILE *f = fopen(pidfile, "w");
    if (!f) {
        fprintf(stderr, "**** Fuck me, I cannot open the pidfile: %s ****\n", pidfile);
        return;
    }
    // When called from daemonize this runs after both forks, so the number is that of the process
    // that stays.
    fprintf(f, "%d\n", static_cast<int>(getpid()));
    fclose(f);
}

// Only async-signal-safe calls: the handler may run at any point, also while the process ends.
void Daemonizer::signalHandler(int sig)
{
    // The interrupted code may be about to look at errno, which the calls below can change.
    const int savedErrno = errno;
    switch (sig) {
    case SIGINT:
    case SIGTERM: {
        if (stopHook)
            stopHook(sig);
        killed.fetch_add(1);
        SignalLine line;
        line.append(signalName);
        line.append(" Received SIGNAL ");
        line.append(static_cast<long>(sig));
        line.append(", shutting down (PID:");
        line.append(static_cast<long>(getpid()));
        line.append(")\n");
        line.writeTo(STDERR_FILENO);
        if (!_hasCleanupAfterKilled)
            unlink(pidfile);
        break;
    }
    case SIGUSR1:
        printStatus();
        break;
    case SIGSEGV:
        backtraceCount = backtrace(backtraceBuffer, 256);
        backtrace_symbols_fd(backtraceBuffer, backtraceCount, STDOUT_FILENO);
        unlink(pidfile);
        // Returning would execute the faulting instruction again. _exit skips destructors and
        // atexit handlers; the parent sees -99 as exit status 157 (256 - 99).
        _exit(-99);
    default:
        break;
    }
    errno = savedErrno;
}

void Daemonizer::printStatus()
{
}

void Daemonizer::sleepUntilKilled()
{
    // A signal delivered to this thread ends usleep early; otherwise a stop is noticed after about
    // 250 ms at most.
    while (killed.load() == 0)
        usleep(250 * 1000);
}

void Daemonizer::setDone()
{
    if (!_hasCleanupAfterKilled)
        fprintf(stderr, "%s setDone usage: Call daemonize with hasCleanupAfterKilled=true\n",
                name.c_str());
    unlink(pidfile);
}
