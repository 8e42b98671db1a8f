// Every test program gets a runtime folder of its own, as each lumod on a unit has its session's:
// what lumod keeps there (the mark of a design load in progress) belongs to the simulated board
// of one test process, and test processes run side by side.
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

struct OwnRuntimeFolder
{
    std::string path;
    OwnRuntimeFolder()
    {
        char name[] = "/tmp/lumod-test-runtime-XXXXXX";
        // Made for the owner alone, as the session manager makes it.
        if (::mkdtemp(name)) {
            path = name;
            ::setenv("XDG_RUNTIME_DIR", name, 1);
        }
    }
    ~OwnRuntimeFolder()
    {
        if (!path.empty())
            ::nftw(path.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
};

const OwnRuntimeFolder folder;

} // namespace
