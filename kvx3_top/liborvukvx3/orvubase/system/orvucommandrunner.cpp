/*
 * Runs a shell command through a replaceable runner and collects its output within a time limit.
 * runCommand picks the runner set by setCommandRunner, or runShellCommand when none is set. The
 * latter spawns the shell, reads a pipe until it closes or the deadline passes, and then reaps the
 * child.
 */
#include "system/orvucommandrunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace orvu {

namespace {

std::mutex& runnerMutex()
{
    static std::mutex m;
    return m;
}

CommandRunner& currentRunner()
{
    static CommandRunner runner;
    return runner;
}

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

CommandResult runShellCommand(const std::string& command, int timeoutMs)
{
    CommandResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end has to go, or read would never report end of file. In the child
    // both pipe descriptors close on exec, and only the duplicate on standard output stays open.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    result.started = true;

    const int64_t deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - nowMs();
            // With timeoutMs 0 nothing is left on the first pass, so the shell is killed before
            // any output is read.
            if (left <= 0) {
                timedOut = true;
                break;
            }
            wait = int(left);
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;  // the deadline check above ends the loop
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, std::size_t(n));
    }
    close(fds[0]);

    if (timedOut) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return result;
    }
    // Output closed: the shell has ended or is about to; wait for it within what is left.
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, deadline < 0 ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0) {
            // Reached only with a time limit, as the blocking waitpid used without one does not
            // return 0.
            if (nowMs() >= deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return result;
            }
            usleep(1000);
        }
    }
    // Set whatever the exit status was; the status itself is not passed on.
    result.finished = true;
    return result;
}

CommandResult runCommand(const std::string& command, int timeoutMs)
{
    CommandRunner runner;
    {
        std::lock_guard<std::mutex> guard(runnerMutex());
        // Copied under the mutex and called outside it, so a slow command does not block
        // setCommandRunner and a runner may call runCommand itself.
        runner = currentRunner();
    }
    return runner ? runner(command, timeoutMs) : runShellCommand(command, timeoutMs);
}

void setCommandRunner(CommandRunner runner)
{
    std::lock_guard<std::mutex> guard(runnerMutex());
    currentRunner() = std::move(runner);
}

}  // namespace orvu
