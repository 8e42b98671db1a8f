// Running the test peers: shell commands, the Python peer script, files they write.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ancpeer {

// Returns standard output only; the exit status is dropped, so callers notice failures through the
// output.
inline std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    // Waits for the command to end, so files it wrote are complete afterwards.
    pclose(pipe);
    return out;
}

inline std::string peer(const std::string& args)
{
    // The shell splits args at spaces, paths included.
    return run(std::string(ORVU_TEST_PYTHON) + " " + ORVUANC_TEST_DIR + "/anc_peer.py " + args);
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    // An unopened file yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace ancpeer
