/*
 * Turns quit signals into bytes on a non-blocking pipe, which a socket notifier on the application
 * object reads to leave the event loop. Fatal signals and uncaught exceptions bypass the loop and
 * end the process at once.
 */
#include "qt/quitsignals.h"

#include "crashlog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orvu {

namespace {

int quitPipe[2] = {-1, -1};

constexpr int kQuitSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kFatalSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

void signal_handler(int signal)
{
    for (int quit : kQuitSignals) {
        if (signal == quit) {
            // Only the arrival of a byte matters; the reader discards its value.
            const char byte = static_cast<char>(signal);
            const ssize_t ignored = write(quitPipe[1], &byte, 1);
            (void)ignored;
            return;
        }
    }
    write_crashlog_signal(signal);
    quick_exit(1);
}

void exception_handler()
{
    write_crashlog_exception();
    quick_exit(1);
}

} // namespace

void installSignalHandlers()
{
    // The pipe is made before the handlers are set, so they find it open. Non-blocking mode lets
    // the drain loop below stop once the pipe is empty.
    if (pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, []() {
            char bytes[16];
            while (read(quitPipe[0], bytes, sizeof bytes) > 0) {
            }
            QCoreApplication::exit(0);
        });
    }
    for (int s : kQuitSignals)
        std::signal(s, signal_handler);
    for (int s : kFatalSignals)
        std::signal(s, signal_handler);
    std::signal(SIGPIPE, SIG_IGN);
    std::set_terminate(exception_handler);
}

bool waitForQuitSignal(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now()).count();
        // The pipe is read only by the event loop: a byte in it is a quit signal not handled yet.
        pollfd quit = {quitPipe[0], POLLIN, 0};
        // Polling leaves the byte in place for the notifier. With no pipe, zero descriptors are
        // passed and poll is just a sleep.
        const int ready = poll(quitPipe[0] >= 0 ? &quit : nullptr, quitPipe[0] >= 0 ? 1 : 0,
                               static_cast<int>(left > 0 ? left : 0));
        if (ready > 0)
            return true;
        // An interrupted poll is retried with the time left until the fixed deadline, so repeated
        // signals do not lengthen the wait.
        if (ready == 0 || errno != EINTR || left <= 0)
            return false;
    }
}

} // namespace orvu
