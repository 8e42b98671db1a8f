// The one place where the base layer runs its fixed shell commands. Tests replace the runner
// to answer commands without starting processes.
#pragma once

#include <functional>
#include <string>

namespace orvu {

struct CommandResult
{
    bool started = false;   // the shell could be started
    bool finished = false;  // it ended within the time limit
    std::string output;     // its standard output (standard error is not collected)
};

// Runs `command` with "/bin/sh -c". A negative timeout waits for the end; a command still
// running at the limit is killed.
using CommandRunner = std::function<CommandResult(const std::string& command, int timeoutMs)>;

CommandResult runCommand(const std::string& command, int timeoutMs);
// Replaces the runner for this process; an empty function restores the real one.
void setCommandRunner(CommandRunner runner);
// The real runner, for replacements that pass some commands on.
CommandResult runShellCommand(const std::string& command, int timeoutMs);

}  // namespace orvu
