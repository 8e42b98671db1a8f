// Runs a script under Debian's own Python interpreter, the peer that checks our tables against
// the standard library's own reading (fractions, urllib).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace pythonpeer {

// Writes `script` and `input` to temporary files, runs the script with the input on stdin and
// returns what it printed; `ok` is false when the interpreter could not run or exited non-zero.
inline std::string run(const std::string& script, const std::string& input, bool& ok)
{
    ok = false;
    char scriptPath[] = "/tmp/orvukvx3-peer-XXXXXX";
    char inputPath[] = "/tmp/orvukvx3-peer-in-XXXXXX";
    const int scriptFd = mkstemp(scriptPath);
    const int inputFd = mkstemp(inputPath);
    if (scriptFd < 0 || inputFd < 0)
        return std::string();
    close(scriptFd);
    close(inputFd);
    std::ofstream(scriptPath) << script;
    std::ofstream(inputPath, std::ios::binary) << input;
    const std::string command =
        std::string(ORVU_TEST_PYTHON) + " " + scriptPath + " < " + inputPath + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        ok = pclose(pipe) == 0;
    }
    unlink(scriptPath);
    unlink(inputPath);
    return output;
}

} // namespace pythonpeer
