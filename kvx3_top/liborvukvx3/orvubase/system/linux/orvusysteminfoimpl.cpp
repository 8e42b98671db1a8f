/*
 * Collects facts about the machine as text from shell commands, /proc files and system calls, and
 * keeps them in a map by tag. Rescan() takes a bit mask of sections and refreshes the entries of
 * the chosen ones through the free functions before it, which keep no state of their own. A
 * command that cannot be started raises an exception that Rescan() lets through, so entries stored
 * before that point keep their new values.
 */
#include "system/linux/orvusysteminfoimpl.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "orvubyteunits.h"
#include "orvustringutils.h"
#include "system/orvucommandrunner.h"
#include "system/orvufileio.h"
#include "system/orvuplatformroot.h"
#include "system/orvusysteminfo.h"

namespace {

// Fixed commands of the scans.
const char* const kMachineCmd = "uname -m | tr -d '\n'";
const char* const kBuildCmd = "uname -v | tr -d '\n'";
const char* const kKernelCmd = "uname -r | tr -d '\n'";
const char* const kLsbDescriptionCmd = "lsb_release -d -s 2>/dev/null";
const char* const kRedhatReleaseCmd = "cat /etc/redhat-release 2>/dev/null";
// Takes the first matching line, keeps the field after "=" and drops quotes and the newline:
// PRETTY_NAME="Some OS 1" becomes Some OS 1.
const char* const kOsReleaseNameCmd =
    "cat /etc/os-release 2>/dev/null | grep 'PRETTY_NAME' | head -n 1 | cut -d '=' -f 2 | tr -d '\"' | tr -d '\n'";
const char* const kLsbReleaseCmd = "lsb_release -r -s 2>/dev/null";
const char* const kOsReleaseVersionCmd =
    "cat /etc/os-release 2>/dev/null | grep 'VERSION_ID' | head -n 1 | cut -d '=' -f 2 | tr -d '\"' | tr -d '\n'";
const char* const kUptimeSinceCmd = "uptime -s 2>/dev/null";
// The four lines kept after each match are where orvu_getgputype() looks for the vendor and device
// names.
const char* const kGpuCmd = "lspci -vmm | grep VGA -A 4";


std::string stripped(std::string text, const std::string& chars = orvu::WHITESPACE)
{
    return orvu::strip(text, chars);
}

// Runs of blanks become one and those at both ends vanish. A blank is only noted when met, and
// written before the next other character if some text has already gone out.
std::string collapseBlanks(const std::string& text)
{
    std::string out;
    bool pendingBlank = false;
    for (char c : text) {
        if (orvu::WHITESPACE.find(c) != std::string::npos || c == '\v' || c == '\f') {
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank)
            out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

// A /proc figure as bytes: "123 kB" counts kibibytes, a bare number bytes.
int64_t memoryBytes(std::string text)
{
    const bool kibibytes = text.find(" kB") != std::string::npos;
    orvu::replace(text, " kB", "");
    // "16384 kB" gives 16384 * 1024 = 16777216. Empty text parses as 0, so a figure that was not
    // found counts as 0 bytes.
    const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    return kibibytes ? value * 1024 : value;
}

// The cast drops the fraction: 1536 bytes in a unit of 1024 bytes are shown as 1.
std::string memoryFigure(int64_t bytes, const orvu::ByteUnit& unit)
{
    return orvu::to_string(static_cast<long long>(int64_t(double(bytes) / unit.bytes))) + " " + unit.text;
}

std::string hostName()
{
    char buffer[4096] = {};
    // One byte less than the array is offered, so the zeroed last byte ends the text even if the
    // name fills the rest.
    if (gethostname(buffer, sizeof(buffer) - 1) != 0)
        return std::string();
    return std::string(buffer);
}

}  // namespace

std::string orvu_cmd(const char* command)
{
    const orvu::CommandResult result = orvu::runCommand(command ? command : "", -1);
    if (!result.started)
        throw std::runtime_error("popen() failed!");
    return result.output;
}

// The first line containing the key at any position wins, and the text after its colon is returned
// with blanks collapsed: "MemTotal:   16384 kB" gives "16384 kB". A line without a colon comes
// back whole; a missing key or unreadable file gives an empty string.
std::string orvu_procfs(const char* file, const char* key)
{
    std::ifstream in(orvu::platformPath(std::string("/proc/") + file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(key) == std::string::npos)
            continue;
        const std::vector<std::string> fields = orvu::split(line, ':');
        const std::string field = line.find(':') == std::string::npos ? line : (fields.size() > 1 ? fields[1] : "");
        return collapseBlanks(field);
    }
    return std::string();
}

std::string orvu_productname()
{
    // Blanks go first, so that the quotes are outermost when the second pass removes them.
    std::string s = stripped(stripped(orvu_cmd(kLsbDescriptionCmd)), "\"");
    if (s.empty()) {
        if (ORVUFileIO::FileExists(std::string("/etc/redhat-release")))
            s = orvu_cmd(kRedhatReleaseCmd);
        else if (ORVUFileIO::FileExists(std::string("/etc/os-release")))
            s = orvu_cmd(kOsReleaseNameCmd);
    }
    return stripped(s);
}

std::string orvu_osversion()
{
    std::string s = orvu_cmd(kLsbReleaseCmd);
    if (s.empty() && ORVUFileIO::FileExists(std::string("/etc/os-release")))
        s = orvu_cmd(kOsReleaseVersionCmd);
    return stripped(s);
}

// Returns the local date and time of the boot, not a duration. It is the current time minus the
// seconds in /proc/uptime; the command is asked only when that yields no text.
std::string orvu_uptime()
{
    std::string s;
    std::ifstream in(orvu::platformPath("/proc/uptime"));
    std::string first;
    if (in >> first) {
        // The figure carries a fraction, as in "3600.52"; parsing stops at the dot and gives 3600.
        const long long seconds = std::strtoll(first.c_str(), nullptr, 10);
        const time_t boot = time(nullptr) - time_t(seconds);
        tm local{};
        char buffer[64] = {};
        if (localtime_r(&boot, &local) && strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local) > 0)
            s = buffer;
    }
    if (s.empty())
        s = stripped(orvu_cmd(kUptimeSinceCmd));
    return s;
}

// Adds one "vendor device" text for a record with at least two entries and ignores smaller ones.
// The record is left as it is, so the caller has to clear it before the next adapter.
void get_vendor_and_device(std::map<std::string, std::string>& record, std::vector<std::string>& adapters)
{
    if (record.size() <= 1)
        return;
    // The subsystem names are preferred over the chip's own; if neither key is present, that part
    // is empty.
    const auto pick = [&record](const char* preferred, const char* fallback) {
        auto it = record.find(preferred);
        if (it == record.end())
            it = record.find(fallback);
        return it == record.end() ? std::string() : it->second;
    };
    adapters.push_back(pick("SVendor", "Vendor") + " " + pick("SDevice", "Device"));
}

std::string orvu_getgputype()
{
    const std::vector<std::string> lines = orvu::split(orvu_cmd(kGpuCmd), '\n');
    std::map<std::string, std::string> record;
    std::vector<std::string> adapters;
    for (const std::string& line : lines) {
        // grep puts "--" between separate groups of matches, and lspci puts an empty line between
        // devices, so either one ends a record.
        if (line == "--" || line.empty()) {
            if (record.size() > 1) {
                get_vendor_and_device(record, adapters);
                record.clear();
            }
            continue;
        }
        const std::vector<std::string> parts = orvu::split(line, ':');
        if (parts.size() < 2)
            continue;
        const std::string key = stripped(parts[0]);
        std::string value = parts[1];
        // A value may itself contain colons, so the pieces after the first are joined again.
        for (std::size_t i = 2; i < parts.size(); ++i)
            value += ":" + parts[i];
        value = stripped(value);
        if (key == "Class")
            record.clear();
        else if (key == "Vendor" || key == "Device" || key == "SVendor" || key == "SDevice")
            record[key] = value;
    }
    // The last record may have no separator after it and would otherwise be lost.
    if (record.size() > 1)
        get_vendor_and_device(record, adapters);
    return orvu::join(adapters, ", ");
}

ORVUSystemInfoImpl::ORVUSystemInfoImpl(int32_t memoryUnit)
    : mMemoryUnit(memoryUnit)
{
}

// Succeeds when the mask names at least one known section; a mask without any changes nothing and
// returns failure. Entries of sections not asked for keep their earlier values.
ORVUStatus ORVUSystemInfoImpl::Rescan(int32_t sections)
{
    ORVUStatus status = ORVU_STATUS_FAIL;
    if (sections & ORVU_SystemInfoSection_System) {
        mValues[ORVU_SystemInfoTag_System_Model] = orvu_cmd(kMachineCmd);
        mValues[ORVU_SystemInfoTag_System_Name] = hostName();
        mValues[ORVU_SystemInfoTag_System_BootTime] = orvu_uptime();
        status = ORVU_STATUS_SUCCESS;
    }
    if (sections & ORVU_SystemInfoSection_OS) {
        mValues[ORVU_SystemInfoTag_OS_ProductName] = orvu_productname();
        mValues[ORVU_SystemInfoTag_OS_Version] = orvu_osversion();
        mValues[ORVU_SystemInfoTag_OS_Build] = orvu_cmd(kBuildCmd);
        mValues[ORVU_SystemInfoTag_OS_KernelVersion] = orvu_cmd(kKernelCmd);
        status = ORVU_STATUS_SUCCESS;
    }
    if (sections & ORVU_SystemInfoSection_CPU) {
        mValues[ORVU_SystemInfoTag_CPU_Type] = orvu_procfs("cpuinfo", "model name");
        // Counts the processors online at this moment, which can be fewer than those installed.
        mValues[ORVU_SystemInfoTag_CPU_NumCores] = orvu::to_string(static_cast<long long>(sysconf(_SC_NPROCESSORS_ONLN)));
        status = ORVU_STATUS_SUCCESS;
    }
    if (sections & ORVU_SystemInfoSection_Memory) {
        const int64_t total = memoryBytes(orvu_procfs("meminfo", "MemTotal"));
        const int64_t free = memoryBytes(orvu_procfs("meminfo", "MemFree"));
        // A unit outside 0 to 3 falls back to entry 0, which keeps the table index in range.
        const bool known = mMemoryUnit >= 0 && mMemoryUnit <= 3;
        const orvu::ByteUnit& unit = orvu::kByteUnits[known ? mMemoryUnit : 0];
        mValues[ORVU_SystemInfoTag_Memory_Total] = memoryFigure(total, unit);
        // Used is everything that is not MemFree, so memory the kernel holds as file cache counts
        // as used.
        mValues[ORVU_SystemInfoTag_Memory_Used] = memoryFigure(total - free, unit);
        mValues[ORVU_SystemInfoTag_Memory_Free] = memoryFigure(free, unit);
        status = ORVU_STATUS_SUCCESS;
    }
    if (sections & ORVU_SystemInfoSection_GPU) {
        mValues[ORVU_SystemInfoTag_GPU_Type] = orvu_getgputype();
        status = ORVU_STATUS_SUCCESS;
    }
    if (sections & ORVU_SystemInfoSection_Path) {
        // Without HOME the two user paths are not touched: they stay absent or keep the values of
        // an earlier scan.
        if (const char* home = std::getenv("HOME")) {
            mValues[ORVU_SystemInfoTag_Path_UserHome] = home;
            mValues[ORVU_SystemInfoTag_Path_UserPersistenceStore] = std::string(home) + "/.orvu/config/";
        }
        mValues[ORVU_SystemInfoTag_Path_SystemPersistenceStore] = "/opt/orvu/config/";
        mValues[ORVU_SystemInfoTag_Path_Applications] = "/opt/orvu/bin/";
        mValues[ORVU_SystemInfoTag_Path_Utilities] = "/opt/orvu/bin/";
        // The firmware folder is a setting; the folder above it holds the remote-device plug-ins.
        const char* firmware = std::getenv("ORVU_FIRMWARE_PATH");
        // A variable that is set but empty counts as not set and gives the default folder.
        mValues[ORVU_SystemInfoTag_Path_Firmware] = firmware && *firmware ? firmware : "/opt/orvu/firmware/";
        status = ORVU_STATUS_SUCCESS;
    }
    return status;
}
