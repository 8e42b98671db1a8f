/*
 * Tests for ORVUSystemInfo, which collects labelled facts about the host by section and hands them
 * out by tag, as a list of pairs or as an aligned text table, and for the orvu_ functions that
 * obtain single facts. Constructing the object already scans the requested sections, so fake
 * files, command answers and HOME must be in place before it is created. FakeCommands both
 * supplies answers and records what was asked, which lets tests prove that a section ran no
 * command. The last tests cover only text formatting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <stdexcept>

#include "platform_fixture.h"
#include "system/linux/orvusysteminfoimpl.h"
#include "system/orvufileio.h"
#include "system/orvusysteminfo.h"

namespace {

// Sets HOME, or removes it when given null, and puts the former state back at the end of the
// scope. The environment belongs to the whole process, so without this a change would leak into
// later tests.
class HomeGuard
{
public:
    explicit HomeGuard(const char* value)
    {
        // The old value is copied into a string because the pointer from getenv may become invalid
        // once setenv runs.
        if (const char* old = std::getenv("HOME"))
            mOld = old, mHad = true;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeGuard()
    {
        if (mHad)
            setenv("HOME", mOld.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::string mOld;
    // Tells an unset HOME from an empty one, so that the destructor restores the right one of the
    // two.
    bool mHad = false;
};

// The order matters, as lists are compared whole. The first two entries depend on HOME and must
// stay in front, because the test without HOME skips them with begin() + 2.
const ORVULabelValueList kPathPairsWithHome = {
    {"User Home Path", "/home/op"},
    {"User Persistence Store Path", "/home/op/.orvu/config/"},
    {"System Persistence Store Path", "/opt/orvu/config/"},
    {"ORVU Applications Path", "/opt/orvu/bin/"},
    {"ORVU Utilities Path", "/opt/orvu/bin/"},
    {"ORVU Firmware Path", "/opt/orvu/firmware/"},
};

TEST(ORVUSystemInfo, PathSectionRunsNoCommand)
{
    // Lives across both blocks, so the final check covers the scans with and without HOME.
    FakeCommands fake;
    {
        HomeGuard home("/home/op");
        ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Megabytes, ORVU_SystemInfoSection_Path);
        // The old entry must be gone afterwards: true asks for the list to be emptied first.
        ORVULabelValueList pairs = {{"stale", "x"}};
        EXPECT_EQ(info.GetLabelValuePairs(pairs, true), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(pairs, kPathPairsWithHome);
        std::string firmware;
        EXPECT_EQ(info.GetValue(ORVU_SystemInfoTag_Path_Firmware, firmware), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(firmware, "/opt/orvu/firmware/");
    }
    {
        HomeGuard home(nullptr);
        ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Megabytes, ORVU_SystemInfoSection_Path);
        ORVULabelValueList pairs;
        EXPECT_EQ(info.GetLabelValuePairs(pairs, true), ORVU_STATUS_SUCCESS);
        // Without HOME the two user paths are left out entirely instead of appearing with empty
        // values.
        EXPECT_EQ(pairs, ORVULabelValueList(kPathPairsWithHome.begin() + 2, kPathPairsWithHome.end()));
    }
    EXPECT_TRUE(fake.asked.empty());
}

TEST(ORVUSystemInfo, LookupsAndRescanWithoutSections)
{
    FakeCommands fake;
    ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Bytes, ORVUSystemInfoSections(0));
    // The old text shows that a failed lookup empties its output.
    std::string text = "stale";
    EXPECT_EQ(info.GetValue(ORVU_SystemInfoTag_System_BIOS, text), ORVU_STATUS_FAIL);
    EXPECT_EQ(text, "");
    // Labels are fixed texts and need no scan, unlike values; only an unknown tag such as 20
    // fails.
    EXPECT_EQ(info.GetLabel(ORVU_SystemInfoTag_System_BIOS, text), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(text, "System BIOS");
    EXPECT_EQ(info.GetLabel(ORVUSystemInfoTag(20), text), ORVU_STATUS_FAIL);
    EXPECT_EQ(info.GetValue(ORVU_SystemInfoTag_GPU_Type, text), ORVU_STATUS_FAIL);
    // A rescan must name at least one known section: neither zero nor a mask of these two bits
    // alone is accepted.
    EXPECT_EQ(info.Rescan(ORVUSystemInfoSections(0)), ORVU_STATUS_FAIL);
    EXPECT_EQ(info.Rescan(ORVUSystemInfoSections(0x40 | 0x100)), ORVU_STATUS_FAIL);
    ORVULabelValueList pairs;
    EXPECT_EQ(info.GetLabelValuePairs(pairs, true), ORVU_STATUS_FAIL);
    pairs = {{"kept", "1"}};
    // With false, entries already in the list are kept, and the call succeeds although nothing was
    // collected.
    EXPECT_EQ(info.GetLabelValuePairs(pairs, false), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(pairs.size(), 1u);

    // A GPU scan on a host without lspci answers with the empty text.
    EXPECT_EQ(info.Rescan(ORVU_SystemInfoSection_GPU), ORVU_STATUS_SUCCESS);
    // A scanned but empty value is a success, while the same tag failed before the scan. Callers
    // can thus tell "nothing found" from "not looked up".
    EXPECT_EQ(info.GetValue(ORVU_SystemInfoTag_GPU_Type, text), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(text, "");
    EXPECT_EQ(fake.asked, std::vector<std::string>{"lspci -vmm | grep VGA -A 4"});
    // Scanning one section doesn't make the values of another available.
    EXPECT_EQ(info.GetValue(ORVU_SystemInfoTag_System_BIOS, text), ORVU_STATUS_FAIL);
}

TEST(ORVUSystemInfo, SystemOsAndCpuSections)
{
    PlatformFixture fx;
    // The first "model name" line is used, and its runs of blanks shrink to one.
    fx.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t:  Test   CPU @ 2.00GHz\nmodel name\t: second\n");
    fx.write("/proc/uptime", "3600.75 100.0\n");
    FakeCommands fake;
    // The \n in these keys is a real line feed inside the shell quotes, since C++ converts it
    // first. The key has to equal the command text character for character.
    fake.answers["uname -m | tr -d '\n'"] = "aarch64";
    fake.answers["uname -v | tr -d '\n'"] = "#1 SMP";
    fake.answers["uname -r | tr -d '\n'"] = "6.1.0-test";
    // The answer comes with quotes and a line feed, and both are gone from the expected product
    // name.
    fake.answers["lsb_release -d -s 2>/dev/null"] = "\"Debian GNU/Linux 12 (bookworm)\"\n";
    fake.answers["lsb_release -r -s 2>/dev/null"] = "12\n";

    // The scan happens in the constructor, so the moment used for the boot time lies between these
    // two clock readings.
    const time_t before = time(nullptr);
    ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Gigabytes,
                        ORVUSystemInfoSections(ORVU_SystemInfoSection_System | ORVU_SystemInfoSection_OS |
                                               ORVU_SystemInfoSection_CPU));
    const time_t after = time(nullptr);
    struct Expect
    {
        ORVUSystemInfoTag tag;
        const char* value;
    };
    const Expect expected[] = {
        {ORVU_SystemInfoTag_System_Model, "aarch64"},
        {ORVU_SystemInfoTag_OS_ProductName, "Debian GNU/Linux 12 (bookworm)"},
        {ORVU_SystemInfoTag_OS_Version, "12"},
        {ORVU_SystemInfoTag_OS_Build, "#1 SMP"},
        {ORVU_SystemInfoTag_OS_KernelVersion, "6.1.0-test"},
        {ORVU_SystemInfoTag_CPU_Type, "Test CPU @ 2.00GHz"},
    };
    for (const Expect& e : expected) {
        std::string value;
        EXPECT_EQ(info.GetValue(e.tag, value), ORVU_STATUS_SUCCESS) << e.tag;
        EXPECT_EQ(value, e.value) << e.tag;
    }
    std::string cores, name, boot;
    info.GetValue(ORVU_SystemInfoTag_CPU_NumCores, cores);
    EXPECT_EQ(cores, std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    info.GetValue(ORVU_SystemInfoTag_System_Name, name);
    char host[256] = {};
    // One byte less than the array is offered, so the zeroed last byte ends the name even if it
    // gets cut.
    gethostname(host, sizeof(host) - 1);
    EXPECT_EQ(name, host);

    // Boot time: now minus the whole seconds of /proc/uptime, local time.
    info.GetValue(ORVU_SystemInfoTag_System_BootTime, boot);
    // The exact second of the scan is unknown, so each candidate from before to one past after is
    // tried. The uptime of 3600.75 counts as 3600 seconds.
    bool matched = false;
    for (time_t now = before; now <= after + 1; ++now) {
        const time_t bootTime = now - 3600;
        tm local{};
        localtime_r(&bootTime, &local);
        char buffer[32];
        strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
        matched = matched || boot == buffer;
    }
    EXPECT_TRUE(matched) << boot;
    // Files under /proc must be read directly, so no recorded command may mention that path.
    for (const std::string& command : fake.asked)
        EXPECT_EQ(command.find("/proc"), std::string::npos) << command;
}

TEST(ORVUSystemInfo, ProductNameAndVersionFallbacks)
{
    // Checked on the real host, before a fixture exists, because the expected fallback depends on
    // which of these release files is there.
    if (ORVUFileIO::FileExists(std::string("/etc/redhat-release")) ||
        !ORVUFileIO::FileExists(std::string("/etc/os-release")))
        GTEST_SKIP() << "needs a host with /etc/os-release and no /etc/redhat-release";
    FakeCommands fake;
    // Nothing is left once blanks and quotes are removed, so the product name falls back to
    // PRETTY_NAME from os-release.
    fake.answers["lsb_release -d -s 2>/dev/null"] = " \"\" \n";
    fake.answers["cat /etc/os-release 2>/dev/null | grep 'PRETTY_NAME' | head -n 1 | cut -d '=' -f 2 | tr -d '\"' | tr -d '\n'"] =
        "Debian GNU/Linux 12 (bookworm)";
    fake.answers["lsb_release -r -s 2>/dev/null"] = "";
    fake.answers["cat /etc/os-release 2>/dev/null | grep 'VERSION_ID' | head -n 1 | cut -d '=' -f 2 | tr -d '\"' | tr -d '\n'"] = "12";
    EXPECT_EQ(orvu_productname(), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(orvu_osversion(), "12");

    // A version answer of blanks only counts as an answer, and ends empty.
    fake.answers["lsb_release -r -s 2>/dev/null"] = "  \n";
    // The os-release answer "12" is still set here, so the empty result shows that the fallback
    // wasn't taken.
    EXPECT_EQ(orvu_osversion(), "");

    // Without /proc/uptime the boot time comes from "uptime -s".
    PlatformFixture fx;
    // The empty fixture root has no /proc/uptime. The answer is used as it is, apart from its line
    // feed.
    fake.answers["uptime -s 2>/dev/null"] = "2026-01-02 03:04:05\n";
    EXPECT_EQ(orvu_uptime(), "2026-01-02 03:04:05");
}

TEST(ORVUSystemInfo, MemoryFiguresInEachUnit)
{
    PlatformFixture fx;
    // Used is total minus free: 2621440 - 524288 = 2097152 kB.
    fx.write("/proc/meminfo", "MemTotal:        2621440 kB\nMemFree:          524288 kB\n");
    FakeCommands fake;
    struct Case
    {
        // A plain integer, so that the unknown unit 7 can be listed; it is handled like bytes.
        int32_t unit;
        const char* total;
        const char* used;
        const char* free;
    };
    // Division cuts off the remainder: 2560 MB is 2.5 GB and shows as "2 GB", and 512 MB shows as
    // "0 GB". The byte figures exceed a signed 32-bit integer, so a wider type is needed on the
    // way.
    const Case cases[] = {
        {ORVU_SystemInfoMemoryUnit_Gigabytes, "2 GB", "2 GB", "0 GB"},
        {ORVU_SystemInfoMemoryUnit_Megabytes, "2560 MB", "2048 MB", "512 MB"},
        {ORVU_SystemInfoMemoryUnit_Kilobytes, "2621440 KB", "2097152 KB", "524288 KB"},
        {ORVU_SystemInfoMemoryUnit_Bytes, "2684354560 B", "2147483648 B", "536870912 B"},
        {7, "2684354560 B", "2147483648 B", "536870912 B"},
    };
    for (const Case& c : cases) {
        ORVUSystemInfo info(ORVUSystemInfoMemoryUnit(c.unit), ORVU_SystemInfoSection_Memory);
        std::string total, used, free;
        info.GetValue(ORVU_SystemInfoTag_Memory_Total, total);
        info.GetValue(ORVU_SystemInfoTag_Memory_Used, used);
        info.GetValue(ORVU_SystemInfoTag_Memory_Free, free);
        EXPECT_EQ(total, c.total) << c.unit;
        EXPECT_EQ(used, c.used) << c.unit;
        EXPECT_EQ(free, c.free) << c.unit;
    }
    fx.write("/proc/meminfo", "MemTotal: 4096\nMemFree: 1024\n");  // no " kB": bytes
    ORVUSystemInfo bytes(ORVU_SystemInfoMemoryUnit_Kilobytes, ORVU_SystemInfoSection_Memory);
    std::string total;
    bytes.GetValue(ORVU_SystemInfoTag_Memory_Total, total);
    // 4096 counts as bytes here and gives 4 KB; read as kilobytes it would have given 4096 KB.
    EXPECT_EQ(total, "4 KB");
    EXPECT_TRUE(fake.asked.empty());
}

TEST(ORVUSystemInfo, DisplayAdaptersFromLspci)
{
    FakeCommands fake;
    // Blocks are split at the "--" that grep puts between matches. The board's SVendor and SDevice
    // win over Vendor and Device, and the value starts after the first colon only, so "Fast 3D:
    // OEM" stays whole. The last block has a vendor but no device and is left out.
    fake.answers["lspci -vmm | grep VGA -A 4"] =
        "Class:\tVGA compatible controller\n"
        "Vendor:\tAcme Graphics\n"
        "Device:\tFast 3D\n"
        "SVendor:\tBoard Maker\n"
        "SDevice:\tFast 3D: OEM\n"
        "--\n"
        "Class:\tVGA compatible controller\n"
        "Vendor:\tOther Corp\n"
        "Device:\tBasic VGA\n"
        "Rev:\t01\n"
        "--\n"
        "Class:\tVGA compatible controller\n"
        "Vendor:\tLonely\n";
    EXPECT_EQ(orvu_getgputype(), "Board Maker Fast 3D: OEM, Other Corp Basic VGA");
    fake.answers["lspci -vmm | grep VGA -A 4"] = "";
    EXPECT_EQ(orvu_getgputype(), "");
}

TEST(ORVUSystemInfo, CommandThatCannotStartRaises)
{
    FakeCommands fake;
    fake.startable = false;
    try {
        // The scan runs inside the constructor, so the exception leaves from here and no object
        // comes into being.
        ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Gigabytes, ORVU_SystemInfoSection_OS);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "popen() failed!");
    }
}

TEST(ORVUSystemInfo, RealCommandsRunThroughTheShell)
{
    // orvu_cmd returns the output exactly as read, trailing line feeds kept.
    EXPECT_EQ(orvu_cmd("printf 'one\\ntwo\\n\\n'"), "one\ntwo\n\n");
    EXPECT_EQ(orvu_cmd("uname -s | tr -d '\n'"), "Linux");
}

TEST(ORVUSystemInfo, TextLayout)
{
    // Pairs, the wrap width (0 means no wrapping), the blanks after the widest label, and the
    // resulting text.
    struct Case
    {
        ORVULabelValueList pairs;
        size_t wrap;
        size_t gutter;
        const char* text;
    };
    // Values start at the widest label with its colon plus the gutter: "OS Version:" has 11
    // characters, so with 3 the column is 14. Wrapping at 3 cuts "abcdefgh" into abc, def and gh,
    // each indented to that column. An empty value further down, like B, gets a blank line before
    // it and no colon. CR LF, a lone CR and a lone LF each count as one line break.
    const Case cases[] = {
        {{{"HOST INFO", ""}, {"OS Version", "20.04"}}, 0, 3, "HOST INFO:    \nOS Version:   20.04\n"},
        {{{"GPU Type", "abcdefgh"}}, 3, 2, "GPU Type:  abc\n           def\n           gh\n"},
        {{{"A", "1"}, {"B", ""}, {"C", "2"}}, 0, 1, "A: 1\n\nB  \nC: 2\n"},
        {{{"L", "x\r\ny\rz"}}, 0, 3, "L:   x\n     y\n     z\n"},
        {{{"L", "ab\n\ncd"}}, 1, 1, "L: a\n   b\n   \n   c\n   d\n"},
        {{}, 0, 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ORVUSystemInfo::ToString(c.pairs, c.wrap, c.gutter), c.text);

    FakeCommands fake;
    HomeGuard home("/h");
    ORVUSystemInfo info(ORVU_SystemInfoMemoryUnit_Gigabytes, ORVU_SystemInfoSection_Path);
    const std::string table = info.ToString(0, 3);
    // A search limited to position 0 is a test for the start of the text. The heading isn't among
    // the collected path pairs; the table adds it.
    EXPECT_EQ(table.rfind("HOST INFO:", 0), 0u);
    // Labels fill the width of the longest, "System Persistence Store Path" and its colon.
    const std::string firmwareLine = "\nORVU Firmware Path:" + std::string(30 - 19 + 3, ' ') + "/opt/orvu/firmware/\n";
    // The longest label takes 30 characters with its colon and this one 19, so 11 + 3 = 14 blanks
    // precede the path.
    EXPECT_NE(table.find(firmwareLine), std::string::npos) << table;
    std::string viaOut;
    // The short form and the stream operator must give the same table as a wrap of 0 and a gutter
    // of 3.
    EXPECT_EQ(info.ToString(viaOut), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(viaOut, table);
    std::ostringstream stream;
    stream << info;
    EXPECT_EQ(stream.str(), table);
}

TEST(ORVUSystemInfo, CompactForms)
{
    ORVULabelValueList pairs;
    // append returns the list it was given, so calls can be nested; the inner one runs first and
    // its pair comes first.
    ORVUSystemInfo::append(ORVUSystemInfo::append(pairs, "CPU Num Cores", "4"), " Memory Total: ", "8 GB");
    std::ostringstream one;
    one << pairs[0];
    EXPECT_EQ(one.str(), "CPU_Num_Cores=4");
    std::ostringstream list;
    list << pairs;
    // In compact form the label loses its outer blanks and final colon, and inner blanks become
    // underscores; the value "8 GB" keeps its blank.
    EXPECT_EQ(list.str(), "CPU_Num_Cores=4, Memory_Total=8 GB");
    std::ostringstream empty;
    // An empty label suppresses the whole pair, even with a value, and an empty list prints
    // nothing.
    empty << ORVULabelValuePair("", "x") << ORVULabelValueList{};
    EXPECT_EQ(empty.str(), "");
    std::ostringstream blank;
    // A label of blanks isn't empty, so the pair is printed, with nothing left before the equals
    // sign.
    blank << ORVULabelValuePair("  ", "v");
    EXPECT_EQ(blank.str(), "=v");
}

}  // namespace
