/*
 * Keeps a process-wide override behind a mutex and resolves platform paths against it, reading the
 * environment afresh whenever no override is set.
 */
#include "system/orvuplatformroot.h"

#include <cstdlib>
#include <mutex>

namespace orvu {

namespace {
std::mutex& rootMutex()
{
    static std::mutex m;
    return m;
}

std::string& overrideRoot()
{
    static std::string root;
    return root;
}
}  // namespace

std::string platformRoot()
{
    {
        std::lock_guard<std::mutex> guard(rootMutex());
        if (!overrideRoot().empty())
            return overrideRoot();
    }
    const char* env = std::getenv("ORVU_PLATFORM_ROOT");
    return env && *env ? std::string(env) : std::string("/");
}

void setPlatformRoot(const std::string& root)
{
    std::lock_guard<std::mutex> guard(rootMutex());
    overrideRoot() = root;
}

std::string platformPath(const std::string& absolutePath)
{
    std::string root = platformRoot();
    // Trailing slashes go so the join has just one: "/fix//" with "/proc/stat" gives
    // "/fix/proc/stat". A lone "/" is kept for the test below.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        return absolutePath;
    if (absolutePath.empty() || absolutePath.front() != '/')
        return root + "/" + absolutePath;
    return root + absolutePath;
}

}  // namespace orvu
