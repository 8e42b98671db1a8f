// Linux implementation of the system-information table: values from the environment, POSIX
// calls, files under the platform root and a few fixed commands run through the command runner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orvustatus.h"

class ORVUSystemInfoImpl
{
public:
    explicit ORVUSystemInfoImpl(int32_t memoryUnit);
    virtual ~ORVUSystemInfoImpl() = default;

    virtual ORVUStatus Rescan(int32_t sections);

    std::map<int32_t, std::string> mLabels;
    std::map<int32_t, std::string> mValues;
    const int32_t mMemoryUnit;
};

// Output of a fixed command, as read; raises std::runtime_error("popen() failed!") when the
// shell cannot be started.
std::string orvu_cmd(const char* command);
// The second colon-separated field of the first line of the /proc file that holds the key,
// blanks collapsed and trimmed (read under the platform root).
std::string orvu_procfs(const char* file, const char* key);
std::string orvu_productname();
std::string orvu_osversion();
// Local date and time of boot, "%Y-%m-%d %H:%M:%S".
std::string orvu_uptime();
std::string orvu_getgputype();
void get_vendor_and_device(std::map<std::string, std::string>& record, std::vector<std::string>& adapters);
