/*
 * Tests for the status queries of SysStatus, the Uptime object and a few free helpers, covering
 * unit conversion, load, temperature, memory, network and serial numbers. Most query tests create
 * a PlatformFixture, write small /proc and /sys files under its root, call the query and compare
 * the parsed result; a missing file stands for a failed reading. FakeCommands does the same for
 * shell output. The queries are static calls, yet the CPU load reading remembers earlier counters,
 * so the order of writes and calls inside that test matters. A few tests run against the real host
 * and compare with what the system itself reports.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSysInfo>
#include <QVariantMap>

#include <cmath>
#include <fstream>

#include "platform_fixture.h"
#include "qt/sysstatus.h"
#include "qt/uptime.h"

using orvu::SysStatus;

namespace {

TEST(SysStatus, TemperatureConversions)
{
    // One conversion with its input and expected output; the rows cover the twelve pairs of
    // different units plus one conversion of a unit to itself.
    struct Case
    {
        SysStatus::TemperatureUnit from, to;
        float in, out;
    };
    const Case cases[] = {
        {SysStatus::Celsius, SysStatus::Fahrenheit, 100, 212},
        {SysStatus::Celsius, SysStatus::Kelvin, 0, 273.15f},
        {SysStatus::Celsius, SysStatus::Rankine, 0, 491.67f},
        {SysStatus::Fahrenheit, SysStatus::Celsius, 212, 100},
        {SysStatus::Fahrenheit, SysStatus::Kelvin, 32, 273.15f},
        {SysStatus::Fahrenheit, SysStatus::Rankine, 0, 459.67f},
        {SysStatus::Kelvin, SysStatus::Celsius, 0, -273.15f},
        {SysStatus::Kelvin, SysStatus::Fahrenheit, 273.15f, 32},
        {SysStatus::Kelvin, SysStatus::Rankine, 100, 180},
        {SysStatus::Rankine, SysStatus::Celsius, 491.67f, 0},
        {SysStatus::Rankine, SysStatus::Fahrenheit, 491.67f, 32},
        {SysStatus::Rankine, SysStatus::Kelvin, 491.67f, 273.15f},
        {SysStatus::Kelvin, SysStatus::Kelvin, 12.5f, 12.5f},
    };
    for (const Case& c : cases) {
        // Starts at a value that none of the rows expects, so a conversion that leaves its output
        // untouched shows up as a mismatch.
        float out = -999;
        EXPECT_TRUE(SysStatus::convertTemperature(c.from, c.to, c.in, out));
        // A tolerance is needed because the offsets 273.15 and 459.67 have no exact float form.
        EXPECT_NEAR(out, c.out, 1e-3) << c.from << "->" << c.to;
    }
    // An unknown target unit still returns true but leaves the output as it was, so callers can't
    // detect a bad unit from the return value.
    float kept = 42;
    EXPECT_TRUE(SysStatus::convertTemperature(SysStatus::Celsius, SysStatus::TemperatureUnit(7), 10, kept));
    EXPECT_EQ(kept, 42);
    EXPECT_EQ(SysStatus::unitStringForTemperature(SysStatus::Rankine), "R");
    // Value 4 lies just past the four units and gives an empty unit text.
    EXPECT_EQ(SysStatus::unitStringForTemperature(SysStatus::TemperatureUnit(4)), "");
}

TEST(SysStatus, DataSizeConversions)
{
    // Units are held as int so that a row can carry a number outside the enum, such as 9; the cast
    // happens at the call.
    struct Case
    {
        int from, to;
        float in, out;
    };
    // Steps between units are 1024, not 1000: 1.5 terabytes become 1536 gigabytes. With the
    // unknown unit 9 as source, 2048 is read as plain bytes and gives 2 kilobytes; as target, 1
    // megabyte gives 1048576.
    const Case cases[] = {
        {SysStatus::Kilobytes, SysStatus::Megabytes, 2048, 2},
        {SysStatus::Bytes, SysStatus::Gigabytes, 1073741824.0f, 1},
        {SysStatus::Terabytes, SysStatus::Gigabytes, 1.5f, 1536},
        {9, SysStatus::Kilobytes, 2048, 2},  // out of range counts as factor 1
        {SysStatus::Megabytes, 9, 1, 1048576},
    };
    for (const Case& c : cases) {
        float out = -1;
        EXPECT_TRUE(SysStatus::convertDataSize(SysStatus::DataSize(c.from), SysStatus::DataSize(c.to), c.in, out));
        EXPECT_FLOAT_EQ(out, c.out) << c.from << "->" << c.to;
    }
    // Indexed by the numeric unit value, so this order must follow the enum from bytes (0) to
    // terabytes (4). The last entry is the empty text for the unknown value 5.
    const char* texts[] = {"B", "KB", "MB", "GB", "TB", ""};
    for (int unit = 0; unit <= 5; ++unit)
        EXPECT_EQ(SysStatus::unitStringForDataSize(SysStatus::DataSize(unit)), texts[unit]);
}

TEST(SysStatus, NamesFromQtSystemInformation)
{
    // Counts the processors that are online, which can be fewer than those configured.
    EXPECT_EQ(SysStatus::cpuNumCores().toLongLong(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(SysStatus::cpuArch().toString(), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(SysStatus::kernelName().toString(), "linux");
    EXPECT_EQ(SysStatus::hostName().toString(), QSysInfo::machineHostName());
    const QString product = SysStatus::osProductName().toString();
    // Only the form is checked, since the name depends on the host: a capitalized name, one blank,
    // then the version Qt reports.
    EXPECT_TRUE(product.endsWith(" " + QSysInfo::productVersion()));
    EXPECT_TRUE(product[0].isUpper());
    // Outer blanks are dropped and inner runs shrink to one blank, besides the capital at each
    // word start.
    EXPECT_EQ(orvu::capitalizeWords("  full   duplex "), "Full Duplex");
    EXPECT_EQ(orvu::capitalizeWords(""), "");
}

TEST(SysStatus, ReadFileContentsKeepsEmptyTrimmedLines)
{
    PlatformFixture fx;
    // Three lines, the middle one empty. The line feed at the end closes the third line and
    // doesn't start a fourth.
    fx.write("/f.txt", "  one \n\n two\n");
    QList<QByteArray> lines;
    ASSERT_TRUE(orvu::linuxReadFileContents(QString::fromStdString(fx.root() + "/f.txt"), lines, true));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "two");
    // Without trimming, a line keeps its blanks and its line feed. The same list is passed again
    // and its first entry is the new text, so old content is replaced, not appended to.
    ASSERT_TRUE(orvu::linuxReadFileContents(QString::fromStdString(fx.root() + "/f.txt"), lines, false));
    EXPECT_EQ(lines[0], "  one \n");
    // A file that can't be read also empties the list, so the lines of the previous read don't
    // survive a failure.
    EXPECT_FALSE(orvu::linuxReadFileContents(QString::fromStdString(fx.root() + "/none"), lines, true));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(SysStatus, UptimeFromProc)
{
    PlatformFixture fx;
    EXPECT_TRUE(SysStatus::uptime().toString().isNull());  // unreadable: cleared
    // 90061 is 86400 + 3600 + 60 + 1, which puts a one in each of the four fields. The fraction
    // .53 is cut off, and the second number on the line plays no part.
    fx.write("/proc/uptime", "90061.53 12345.00\n");
    const orvu::Uptime up = SysStatus::uptime();
    EXPECT_EQ(up.days(), 1);
    EXPECT_EQ(up.hours(), 1);
    EXPECT_EQ(up.minutes(), 1);
    EXPECT_EQ(up.seconds(), 1);
    EXPECT_EQ(up.secondsSinceBoot(), 90061);
    EXPECT_EQ(up.toString(), "1days 1hrs 1m 1s");
}

TEST(SysStatus, UptimeOfTheSystemAgreesWithProc)
{
    // On the system's own root: the whole seconds of /proc/uptime, read before and after.
    const auto procSeconds = [] {
        std::ifstream in("/proc/uptime");
        // Stays -1 if the file can't be opened, and the assertion on the first reading then ends
        // the test.
        double seconds = -1;
        in >> seconds;
        // The cast drops the fraction, matching the whole seconds that Uptime holds.
        return static_cast<qint64>(seconds);
    };
    // Reading before and after brackets the tested value, so the test still holds if a second
    // passes between the calls.
    const qint64 before = procSeconds();
    ASSERT_GE(before, 0);
    const orvu::Uptime up = SysStatus::uptime();
    const qint64 after = procSeconds();
    ASSERT_FALSE(up.toString().isNull());
    EXPECT_GE(up.secondsSinceBoot(), before);
    EXPECT_LE(up.secondsSinceBoot(), after);
}

TEST(Uptime, TextsSignalsAndClearedFlag)
{
    // Days, hours, minutes and seconds with their text. Leading zero days and hours are left out,
    // but zeros after the first shown unit stay, as in "3days 0hrs 0m 0s"; minutes and seconds
    // appear even when all is zero.
    struct Case
    {
        int d, h, m, s;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "0m 0s"},
        {0, 1, 0, 5, "1hrs 0m 5s"},
        {3, 0, 0, 0, "3days 0hrs 0m 0s"},
        {2, 3, 4, 5, "2days 3hrs 4m 5s"},
        {0, 0, 7, 9, "7m 9s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvu::Uptime(c.d, c.h, c.m, c.s).toString(), c.text);
    // A default-constructed object is cleared and gives a null text, which differs from the "0m
    // 0s" of an uptime that was set to zero.
    EXPECT_TRUE(orvu::Uptime().toString().isNull());

    orvu::Uptime up;
    int dayChanges = 0, minuteChanges = 0, lastMinutes = -1;
    QObject::connect(&up, &orvu::Uptime::daysChanged, [&](int) { ++dayChanges; });
    QObject::connect(&up, &orvu::Uptime::minutesChanged, [&](int m) {
        ++minuteChanges;
        lastMinutes = m;
    });
    up.setDays(0);  // same value: no signal, but no longer cleared
    EXPECT_EQ(dayChanges, 0);
    EXPECT_EQ(up.toString(), "0m 0s");
    up.setMinutes(12);
    EXPECT_EQ(minuteChanges, 1);
    // Clearing reports only the fields that really change: minutes go from 12 to 0 and signal
    // once, while days were already 0 and stay silent.
    up.clear();
    EXPECT_EQ(minuteChanges, 2);
    EXPECT_EQ(lastMinutes, 0);
    EXPECT_EQ(dayChanges, 0);
    EXPECT_TRUE(up.toString().isNull());

    // Goes through Qt's property system by name, so this fails if the property is renamed or loses
    // its setter.
    EXPECT_TRUE(up.setProperty("hours", 4));
    EXPECT_EQ(up.hours(), 4);
    // A copy takes over the values and the not-cleared state, but has no parent.
    const orvu::Uptime copy(up);
    EXPECT_EQ(copy.toString(), "4hrs 0m 0s");
    EXPECT_EQ(copy.parent(), nullptr);

    QString printed;
    // The temporary QDebug ends with this statement, so its text is complete when checked. The
    // trim removes the blank that QDebug may add after an item.
    QDebug(&printed) << orvu::Uptime(1, 2, 3, 4);
    EXPECT_EQ(printed.trimmed(), "OrvuUptime(1, 2, 3, 4)");
}

TEST(SysStatus, CpuLoadFromProcStat)
{
    PlatformFixture fx;
    EXPECT_FALSE(SysStatus::cpuUsageTotal().isValid());
    // The first reading has nothing earlier to compare with, so it covers the totals themselves:
    // 200 busy of 1000 gives 20 percent. The "cpu0" line must not be mixed into the sum.
    fx.write("/proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
    const QVariant first = SysStatus::cpuUsageTotal();
    ASSERT_TRUE(first.isValid());
    EXPECT_NEAR(first.toFloat(), 20.0f, 1e-4);
    // The second reading uses differences: the total grows from 1000 to 1200 and the idle part
    // from 800 to 900, leaving 100 busy of 200.
    fx.write("/proc/stat", "cpu  150 0 150 900 0 0 0 0 0 0\n");
    EXPECT_NEAR(SysStatus::cpuUsageTotal().toFloat(), 50.0f, 1e-4);  // 100 busy of 200
    // The call above made these counters the new baseline, so the total difference is now zero and
    // no percentage can be formed; the result is invalid rather than 0.
    EXPECT_FALSE(SysStatus::cpuUsageTotal().isValid());  // counters did not move

    // Per process: utime, stime, cutime, cstime are fields 14 to 17.
    fx.write("/proc/4242/stat",
             "4242 (probe) S 1 1 1 0 -1 0 0 0 0 0 30 20 5 5 20 0 1 0 100 0 0\n");
    // The four times add up to 60, set against the total of 1200 in the /proc/stat written last,
    // which makes 5 percent. Changing that file above changes this result.
    const QVariant pid = SysStatus::cpuUsageForPID(4242);
    ASSERT_TRUE(pid.isValid());
    EXPECT_NEAR(pid.toDouble(), 60.0 * 100.0 / 1200.0, 1e-9);
    // The line stops after six fields, before the times begin, so there is no value.
    fx.write("/proc/4243/stat", "4243 (short) S 1 2 3\n");
    EXPECT_FALSE(SysStatus::cpuUsageForPID(4243).isValid());
    EXPECT_FALSE(SysStatus::cpuUsageForPID(99999).isValid());

    // The process id of the test run isn't known beforehand, so both no value and a non-negative
    // one are accepted.
    const QVariant self = SysStatus::cpuUsageCurrentProcess();
    EXPECT_TRUE(!self.isValid() || self.toDouble() >= 0.0);
}

TEST(SysStatus, TemperatureSources)
{
    {
        PlatformFixture fx;
        EXPECT_FALSE(SysStatus::cpuTemeratureTotal(SysStatus::Celsius).isValid());
        // The files hold thousandths of a degree Celsius, so 45000 reads as 45.0. With no thermal
        // zone present, this sensor is the fallback.
        fx.write("/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp1_input", "45000\n");
        EXPECT_FLOAT_EQ(SysStatus::cpuTemeratureTotal(SysStatus::Celsius).toFloat(), 45.0f);
        // Once the thermal zone exists it wins over the coretemp sensor, which is still there with
        // 45000.
        fx.write("/sys/class/thermal/thermal_zone0/temp", "51500\n");
        EXPECT_FLOAT_EQ(SysStatus::cpuTemeratureTotal(SysStatus::Celsius).toFloat(), 51.5f);
        // 51.5 * 1.8 + 32 = 124.7; the conversion comes after scaling to degrees.
        EXPECT_NEAR(SysStatus::cpuTemeratureTotal(SysStatus::Fahrenheit).toFloat(), 124.7f, 1e-3);
    }
    {
        PlatformFixture fx;
        fx.write("/sys/class/thermal/thermal_zone0/temp", "");  // readable but empty
        fx.write("/sys/devices/platform/coretemp.0/hwmon/hwmon0/temp1_input", "45000\n");
        // The fallback depends on whether the thermal zone can be read, not on its content: an
        // empty file gives no value even though coretemp has one.
        EXPECT_FALSE(SysStatus::cpuTemeratureTotal(SysStatus::Celsius).isValid());
    }
}

TEST(SysStatus, MemoryFromMeminfo)
{
    PlatformFixture fx;
    // Non-zero start values show that a failed call resets all three outputs to zero.
    float total = 1, available = 1, used = 1;
    EXPECT_FALSE(SysStatus::memoryGetValues(total, available, used, SysStatus::Bytes));
    EXPECT_EQ(total + available + used, 0);
    EXPECT_FALSE(SysStatus::memoryUsedPercentage().isValid());

    // Used memory is total minus available, 4 - 1 = 3 gigabytes or 75 percent. MemFree is set to 1
    // kB so that using it by mistake would give a clearly different figure.
    fx.write("/proc/meminfo", "MemTotal:        4194304 kB\nMemFree:  1 kB\nMemAvailable:    1048576 kB\n");
    ASSERT_TRUE(SysStatus::memoryGetValues(total, available, used, SysStatus::Gigabytes));
    EXPECT_FLOAT_EQ(total, 4);
    EXPECT_FLOAT_EQ(available, 1);
    EXPECT_FLOAT_EQ(used, 3);
    EXPECT_FLOAT_EQ(SysStatus::memoryUsedPercentage().toFloat(), 75.0f);

    // Without a MemAvailable line the call still succeeds, counts available as 0 and reports the
    // whole 2048 kB as used.
    fx.write("/proc/meminfo", "MemTotal:        2048 kB\n");
    ASSERT_TRUE(SysStatus::memoryGetValues(total, available, used, SysStatus::Kilobytes));
    EXPECT_FLOAT_EQ(total, 2048);
    EXPECT_FLOAT_EQ(available, 0);
    EXPECT_FLOAT_EQ(used, 2048);
}

TEST(SysStatus, NetworkCountersAndNames)
{
    PlatformFixture fx;
    fx.write("/sys/class/net/eth0/statistics/rx_bytes", "123456\n");
    fx.write("/sys/class/net/eth0/statistics/tx_bytes", "789\n");
    EXPECT_EQ(SysStatus::networkGetBytesForDeviceNamed("eth0", SysStatus::Receive).toString(), "123456");
    // A direction outside the enum is treated as transmit, hence the 789 of tx_bytes.
    EXPECT_EQ(SysStatus::networkGetBytesForDeviceNamed("eth0", SysStatus::NetworkDirection(5)).toString(), "789");
    long long rx = -1, tx = -1;
    EXPECT_TRUE(SysStatus::networkGetBytesForDeviceNamed("eth0", rx, tx));
    EXPECT_EQ(rx, 123456);
    EXPECT_EQ(tx, 789);

    fx.write("/sys/class/net/half/statistics/rx_bytes", "5\n");
    rx = tx = -1;
    // Both counters are needed. With tx_bytes missing the call fails and leaves rx at -1, although
    // rx_bytes could be read.
    EXPECT_FALSE(SysStatus::networkGetBytesForDeviceNamed("half", rx, tx));
    EXPECT_EQ(rx, -1);
    // Names that would leave the interface folder are refused.
    fx.write("/secret/statistics/rx_bytes", "1\n");
    // Three steps up from /sys/class/net lead to the root, where the file written above does
    // exist. The call thus fails because of the name, not because of a missing file.
    EXPECT_FALSE(SysStatus::networkGetBytesForDeviceNamed("../../../secret", SysStatus::Receive).isValid());
}

TEST(SysStatus, NetworkDevicesFromSysAndRoutes)
{
    PlatformFixture fx;
    FakeCommands noShell;  // the probe reads files only
    fx.write("/sys/class/net/eth0/speed", "1000\n");
    fx.write("/sys/class/net/eth0/duplex", "full\n");
    fx.write("/sys/class/net/eth0/statistics/rx_bytes", "10\n");
    fx.write("/sys/class/net/eth0/statistics/tx_bytes", "20\n");
    // Gets no duplex, counter or route entry, so eth1 shows what a device looks like when little
    // is known.
    fx.write("/sys/class/net/eth1/speed", "-1\n");
    fx.write("/proc/net/route",
             "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
             "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
             "eth0.5\t00000000\t0505A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
             "eth0\t0000000A\tFE00000A\t0003\t0\t0\t100\t000000FF\t0\t0\t0\n");

    using Info = orvu::NetworkInterfaceInfo;
    Info eth0;
    eth0.name = "eth0";
    eth0.mac = "02:00:00:00:00:01";
    eth0.mtu = 1500;
    eth0.ethernet = true;
    eth0.running = true;
    // The IPv6 address comes first, so taking simply the first entry instead of the first of the
    // requested protocol would fail the check on "ip".
    eth0.addresses.append({"fe80::1", "ffff:ffff:ffff:ffff::", QAbstractSocket::IPv6Protocol, true});
    eth0.addresses.append({"192.168.1.20", "255.255.255.0", QAbstractSocket::IPv4Protocol, false});
    Info eth1;
    eth1.name = "eth1";
    eth1.mac = "02:00:00:00:00:02";
    eth1.mtu = 9000;
    eth1.ethernet = true;
    Info lo;
    lo.name = "lo";
    // Marked as ethernet on purpose of the case: only the loopback flag can keep this one out of
    // the result.
    lo.ethernet = true;
    lo.loopback = true;
    Info wifi;
    wifi.name = "wlan0";
    wifi.ethernet = false;

    const QVariantList devices =
        orvu::networkDevicesFrom({eth0, eth1, lo, wifi}, QAbstractSocket::IPv4Protocol, false);
    // The loopback and the non-ethernet device are left out, and the other two keep their input
    // order.
    ASSERT_EQ(devices.size(), 2);
    const QVariantMap first = devices[0].toMap();
    EXPECT_EQ(first["name"].toString(), "eth0");
    EXPECT_EQ(first["mac"].toString(), "02:00:00:00:00:01");
    EXPECT_EQ(first["mtu"].toInt(), 1500);
    EXPECT_TRUE(first["running"].toBool());
    // The file gives megabits, and the shift by 20 multiplies by 1048576, not by a million: 1000
    // becomes 1048576000.
    EXPECT_EQ(first["speed"].toULongLong(), 1000ull << 20);
    EXPECT_EQ(first["duplex"].toString(), "Full-Duplex");
    EXPECT_EQ(first["ip"].toString(), "192.168.1.20");
    EXPECT_EQ(first["subnet"].toString(), "255.255.255.0");
    EXPECT_TRUE(first["dhcp"].toBool());
    EXPECT_EQ(first["gateway"].toString(), "192.168.1.1\n10.0.0.254");
    EXPECT_EQ(first["rx_bytes"].toLongLong(), 10);
    EXPECT_EQ(first["tx_bytes"].toLongLong(), 20);

    const QVariantMap second = devices[1].toMap();
    // QVariantMap returns its keys sorted, so the expected list is alphabetical. Address, gateway
    // and counter keys are absent when unknown, whereas speed and duplex are present with 0 and an
    // empty text.
    EXPECT_EQ(second.keys(), (QStringList{"duplex", "mac", "mtu", "name", "running", "speed"}));
    EXPECT_EQ(second["speed"].toULongLong(), 0u);  // link down reports -1
    EXPECT_EQ(second["duplex"].toString(), "");

    // With the last argument true, one more of the four is let in; the count alone doesn't tell
    // which.
    EXPECT_EQ(orvu::networkDevicesFrom({eth0, eth1, lo, wifi}, QAbstractSocket::IPv4Protocol, true).size(), 3);
    EXPECT_TRUE(noShell.asked.empty());

    // The real interface list goes through the same path without failing.
    const QVariantList real = SysStatus::networkDevices(QAbstractSocket::IPv4Protocol, false);
    // A host without a matching interface gives an empty list, and the loop then checks nothing.
    for (const QVariant& device : real)
        EXPECT_TRUE(device.toMap().contains("name"));
}

TEST(SysStatus, SerialNumbers)
{
    {
        PlatformFixture fx;
        EXPECT_FALSE(SysStatus::tintoraSerialNumber().isValid());
        // The explicit length keeps the NUL bytes, at which a plain C string would end. Blanks,
        // line feed and NULs are stripped, leaving eight characters.
        fx.write("/proc/device-tree/serial-number", std::string("  AB12CD34\n\0", 13));
        EXPECT_EQ(SysStatus::tintoraSerialNumber().toString(), "AB12CD34");
        // The literal is split because a hex escape takes in every hex digit that follows, so
        // "\x01123" would be read as one character.
        fx.write("/proc/device-tree/serial-number", std::string("AB\x01" "123\0", 7));
        EXPECT_FALSE(SysStatus::tintoraSerialNumber().isValid());  // five characters once cleaned
        // An invalid result turns into an empty text, so a name built from it ends after the dash.
        const QString hostName = "Tintora-" + SysStatus::tintoraSerialNumber().toString();
        EXPECT_EQ(hostName, "Tintora-");
    }
    {
        FakeCommands fake;
        // Only the value of the "Product Serial" line counts, with the blanks around it removed.
        // The shorter serial 12345 below is refused.
        fake.answers["ipmitool fru print 2>/dev/null"] =
            " Product Name          : Bridge\n Product Serial        : DV-998877 \n";
        EXPECT_EQ(SysStatus::dulvoSerialNumber().toString(), "DV-998877");
        fake.answers["ipmitool fru print 2>/dev/null"] = " Product Serial : 12345\n";
        EXPECT_FALSE(SysStatus::dulvoSerialNumber().isValid());
        fake.startable = false;
        EXPECT_FALSE(SysStatus::dulvoSerialNumber().isValid());
    }
}

TEST(SysStatus, RunCmdFallsBackToDefaultText)
{
    // The shell's printf emits x, a NUL and y; the result ends at the NUL.
    EXPECT_EQ(SysStatus::runCmd("printf 'x\\0y'", 5000, "fallback"), "x");
    // A command that succeeds without output gives an empty text; the default is not used for
    // that.
    EXPECT_EQ(SysStatus::runCmd("true", 5000, "fallback"), "");
    // With exec, sleep takes the place of the shell instead of running as its child. The limit of
    // 100 runs out well before the five seconds, so the default text is returned.
    EXPECT_EQ(SysStatus::runCmd("exec sleep 5", 100, "fallback"), "fallback");
}

TEST(SysStatus, FixedBounds)
{
    // In each pair the bound for good lies below the one for maybe good, which keeps a middle band
    // between them; keep that order when changing a value.
    EXPECT_EQ(SysStatus::cpuUpperBoundForGood(), 75);
    EXPECT_EQ(SysStatus::cpuUpperBoundForMaybeGood(), 90);
    EXPECT_EQ(SysStatus::orvuCoreTempUpperBoundForGood(), 80);
    EXPECT_EQ(SysStatus::orvuCoreTempUpperBoundForMaybeGood(), 85);
    EXPECT_EQ(SysStatus::networkUpperBoundForGood(), 80);
    EXPECT_EQ(SysStatus::networkUpperBoundForMaybeGood(), 90);
    EXPECT_EQ(SysStatus::memoryUpperBoundForGood(), 75);
    EXPECT_EQ(SysStatus::memoryUpperBoundForMaybeGood(), 90);
}

}  // namespace
