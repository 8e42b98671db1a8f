// Test helper: writes bitfiles through the Python generator (test/bitfilegen.py), the peer
// that knows the ".bit" layout independently of our parser.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pythonpeer.h"

namespace bitfilegen {

// Runs the generator over a JSON list of specs; answers false when it did not run.
inline bool generate(const std::vector<std::string>& specs)
{
    std::ostringstream input;
    input << "[";
    for (size_t i = 0; i < specs.size(); ++i)
        input << (i ? "," : "") << specs[i];
    input << "]";
    std::ifstream script(ORVUKVX3_TEST_DIR "/bitfilegen.py");
    const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    bool ok = false;
    const std::string out = pythonpeer::run(text, input.str(), ok);
    return ok && out.find("ok") != std::string::npos;
}

inline std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A spec for `path` plus extra JSON members (e.g. "\"pad\": 10").
inline std::string spec(const std::string& path, const std::string& extra = std::string())
{
    return "{\"path\": " + quoted(path) + (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder removed with the object.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/orvukvx3-fw-XXXXXX";
        const char* made = mkdtemp(pattern);
        mPath = made ? made : "/tmp";
    }
    ~TempDir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

}  // namespace bitfilegen
