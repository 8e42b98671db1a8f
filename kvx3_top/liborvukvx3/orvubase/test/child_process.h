// Helpers for tests that run parts of themselves in child processes: re-running this test
// binary for one test case and waiting for children.
#pragma once

#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts this test binary running only `testName`, with extra environment variables.
inline pid_t spawnSelf(const std::string& testName, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e)
        strings.emplace_back(*e);
    for (const auto& entry : env)
        strings.push_back(entry.first + "=" + entry.second);
    std::vector<char*> envp;
    for (std::string& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + testName;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// Waits for a child; the exit status, or 128 + signal number, or -1.
inline int waitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

inline std::string envOr(const char* name, const std::string& fallback = std::string())
{
    const char* value = getenv(name);
    return value ? value : fallback;
}

} // namespace testsupport
