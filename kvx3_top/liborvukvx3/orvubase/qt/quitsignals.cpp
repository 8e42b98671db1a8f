#include "qt/quitsignals.h"

#include "crashlog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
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

} // namespace orvu
