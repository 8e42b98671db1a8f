// A test program that crashes writes the crashing thread's stack to standard error first, so
// that a crash seen once on a loaded machine shows where it happened. The handler runs once:
// it raises the signal again with the default action, and the program ends by it as before.
// Sanitizer builds keep their own, fuller report.
#include "crash_stack.h"
#include "stacktrace.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

void writeStack(int signal)
{
    static const char head[] = "\n*** fatal signal; the crashing thread's stack:\n";
    if (::write(STDERR_FILENO, head, sizeof head - 1) > 0)
        orvu::stacktrace_to_fd(STDERR_FILENO, 63, false);
    ::raise(signal);
}

struct CrashStack
{
    CrashStack()
    {
#ifndef ORVU_TEST_SANITIZED
        orvu::prepare_stacktrace();
        struct sigaction action = {};
        action.sa_handler = writeStack;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(signal, &action, nullptr);
#endif
    }
};

const CrashStack installed;

} // namespace
