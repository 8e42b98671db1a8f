// Runs a shell command line built by a test from fixed texts and temporary paths, and
// returns its standard output.
#pragma once

#include <cstdio>
#include <string>

inline std::string runCommand(const std::string& command, int* exitStatus = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (exitStatus)
        *exitStatus = status;
    return out;
}
