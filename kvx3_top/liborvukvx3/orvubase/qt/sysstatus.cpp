/*
 * Gathers host status from /proc, /sys, system calls, Qt and an external command, mostly as
 * QVariants where an invalid value means the reading is not available. File paths pass through
 * platformPath, so the same parsing works under another root. The CPU usage methods keep their
 * previous counters in function statics, so a result covers the time since the preceding call,
 * whoever made it. Network listing first copies Qt's interface data into plain structs, then
 * filters them and adds details read from files.
 */
#include "qt/sysstatus.h"

#include <fcntl.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QStringList>
#include <QSysInfo>
#include <QVariantMap>
#include <QtEndian>

#include <mutex>

#include "orvubyteunits.h"
#include "system/orvucommandrunner.h"
#include "system/orvuplatformroot.h"

namespace orvu {

namespace {

constexpr int kCommandTimeoutMs = 5000;
// A shorter serial number is reported as an invalid QVariant.
constexpr int kMinSerialLength = 6;

// Indexed by the TemperatureUnit value, so the order has to match the enum.
constexpr const char* kTemperatureUnits[] = {"C", "F", "K", "R"};

double dataSizeFactor(int unit)
{
    // A unit outside 1 to 4 gets factor 1, so it counts as plain bytes.
    return unit >= 1 && unit <= 4 ? kByteUnits[unit].bytes : 1.0;
}

QString platformFile(const QString& absolutePath)
{
    return QString::fromStdString(platformPath(absolutePath.toStdString()));
}

// The whole seconds of /proc/uptime under the platform root: the digits before the first '.'
// or blank, after leading blanks. One open and one read into a small buffer.
bool secondsFromUptimeFile(int& seconds)
{
    const std::string path = platformPath("/proc/uptime");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    const char* p = text;
    const char* const end = text + n;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p == end || *p == '\n')
        return false;
    int s = 0;
    // The bound on s admits at most nine significant digits, so the result stays below 1000000000
    // and fits an int. "350735.47" gives 350735.
    for (; p < end && *p >= '0' && *p <= '9' && s < 100000000; ++p)
        s = s * 10 + (*p - '0');
    seconds = s;
    return true;
}

// The lines of a platform file (trimmed), or false when it cannot be read or is empty.
bool readPlatformLines(const QString& absolutePath, QList<QByteArray>& lines)
{
    return linuxReadFileContents(platformFile(absolutePath), lines, true) && !lines.isEmpty();
}

// Interface names come from the system; anything that could leave /sys/class/net is refused.
bool isPlainInterfaceName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

QString firstLineSimplified(const QString& absolutePath)
{
    QList<QByteArray> lines;
    if (!readPlatformLines(absolutePath, lines))
        return QString();
    return QString::fromUtf8(lines.first()).simplified();
}

// Gateways of the routes of one interface that are up and go through a gateway, in table order
// with adjacent repeats dropped, one per line.
QString gatewaysFor(const QString& name)
{
    QList<QByteArray> lines;
    if (!readPlatformLines("/proc/net/route", lines))
        return QString();
    QStringList gateways;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = QString::fromLatin1(lines[i]).simplified().split(' ');
        if (fields.size() < 4 || fields[0] != name)
            continue;
        bool ok = false;
        const uint flags = fields[3].toUInt(&ok, 16);
        constexpr uint kUp = 0x1, kGateway = 0x2;
        // Both bits must be set: flags 0003 pass, while 0001, a directly connected route, is
        // skipped.
        if (!ok || (flags & (kUp | kGateway)) != (kUp | kGateway))
            continue;
        // On a little-endian machine the text 04030201 parses to 0x04030201, and the swap below
        // turns it into 0x01020304, the host-order value QHostAddress expects.
        const quint32 raw = fields[2].toUInt(&ok, 16);
        if (!ok)
            continue;
        // The kernel prints the address in memory order, which is network order.
        const QString gateway = QHostAddress(qFromBigEndian(qToLittleEndian(raw))).toString();
        if (gateways.isEmpty() || gateways.last() != gateway)
            gateways << gateway;
    }
    return gateways.join('\n').trimmed();
}

// The text after the first ':' of the first line naming `field`, trimmed.
QString fieldValue(const QString& text, const QString& field)
{
    for (const QString& line : text.split('\n')) {
        if (!line.contains(field))
            continue;
        // The first line that contains the field decides, even when it has no colon and the result
        // is empty. Cutting at the first colon keeps later colons in the value.
        const int colon = line.indexOf(':');
        return colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    }
    return QString();
}

QVariant serialOrInvalid(const QString& serial)
{
    return serial.size() >= kMinSerialLength ? QVariant(serial) : QVariant();
}

}  // namespace

// Reads line by line until readLine returns nothing, because files under /proc report size 0. A
// blank line inside the file still carries its newline and does not end the loop. An empty file
// gives true with no lines.
bool linuxReadFileContents(const QString& path, QList<QByteArray>& lines, bool trim)
{
    lines.clear();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        lines.append(trim ? line.trimmed() : line);
    }
    return true;
}

QString linuxCmd(const QString& command, int timeoutMs, const QString& defaultText)
{
    const CommandResult result = runCommand(command.toStdString(), timeoutMs);
    // The default replaces the output only when the command did not start or did not finish in
    // time; its exit status is not considered here.
    if (!result.started || !result.finished)
        return defaultText;
    return QString::fromUtf8(result.output.c_str());
}

QString capitalizeWords(const QString& text)
{
    // Skipping empty parts guarantees that word[0] exists, and also reduces runs of spaces to one.
    QStringList words = text.split(' ', Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(' ');
}

bool SysStatus::convertDataSize(const DataSize& from, const DataSize& to, const float& in, float& out)
{
    // Converts by way of bytes. The intermediate value is a float, so large sizes keep only about
    // seven significant digits.
    const float bytes = float(double(in) * dataSizeFactor(from));
    out = float(double(bytes) / dataSizeFactor(to));
    return true;
}

// Each case computes straight from the source unit, for example 100 Celsius to Rankine as (100 +
// 273.15) * 1.8 = 671.67. An unknown unit on either side leaves out untouched, and the return
// value is true all the same, so it cannot be used to detect that.
bool SysStatus::convertTemperature(const TemperatureUnit& from, const TemperatureUnit& to, const float& in, float& out)
{
    constexpr double kFiveNinths = 0.5555555555555556;
    const double v = in;
    if (from == to) {
        out = in;
        return true;
    }
    double result = 0;
    bool known = true;
    switch (from) {
    case Celsius:
        known = to == Fahrenheit || to == Kelvin || to == Rankine;
        result = to == Fahrenheit ? v * 1.8 + 32 : to == Kelvin ? v + 273.15 : (v + 273.15) * 1.8;
        break;
    case Fahrenheit:
        known = to == Celsius || to == Kelvin || to == Rankine;
        result = to == Celsius ? (v - 32) / 1.8 : to == Kelvin ? (v + 459.67) * kFiveNinths : v + 459.67;
        break;
    case Kelvin:
        known = to == Celsius || to == Fahrenheit || to == Rankine;
        result = to == Celsius ? v - 273.15 : to == Fahrenheit ? v * 1.8 - 459.67 : v * 1.8;
        break;
    case Rankine:
        known = to == Celsius || to == Fahrenheit || to == Kelvin;
        result = to == Celsius ? (v - 491.67) * kFiveNinths : to == Fahrenheit ? v - 459.67 : v * kFiveNinths;
        break;
    default:
        known = false;
    }
    if (known)
        out = float(result);
    return true;
}

QString SysStatus::unitStringForDataSize(const DataSize& unit)
{
    return unit >= Bytes && unit <= Terabytes ? QString(kByteUnits[unit].text) : QString("");
}

QString SysStatus::unitStringForTemperature(const TemperatureUnit& unit)
{
    return unit >= Celsius && unit <= Rankine ? QString(kTemperatureUnits[unit]) : QString("");
}

QVariant SysStatus::cpuNumCores()
{
    return QVariant::fromValue<long>(sysconf(_SC_NPROCESSORS_ONLN));
}

QVariant SysStatus::cpuArch() { return QSysInfo::currentCpuArchitecture(); }
QVariant SysStatus::hostName() { return QSysInfo::machineHostName(); }
QVariant SysStatus::kernelName() { return QSysInfo::kernelType(); }
QVariant SysStatus::kernelVersion() { return QSysInfo::kernelVersion(); }
QVariant SysStatus::osVersion() { return QSysInfo::productVersion(); }

QVariant SysStatus::osProductName()
{
    QString type = QSysInfo::productType();
    if (type == "osx")
        type = "macOS";
    else if (!type.isEmpty())
        type[0] = type[0].toUpper();
    return QString(type + " " + QSysInfo::productVersion());
}

// Returns the share of the whole machine's CPU capacity this process used since the last call, in
// percent. The first call has no earlier sample and measures against zero.
QVariant SysStatus::cpuUsageCurrentProcess()
{
    static int numProcessors = 0;
    static std::once_flag once;
    static qint64 lastCPU = 0, lastSysCPU = 0, lastUserCPU = 0;
    std::call_once(once, [] { numProcessors = cpuNumCores().toInt(); });

    tms sample{};
    // times returns elapsed ticks in the same unit as the CPU times in the struct, so their ratio
    // needs no conversion.
    const qint64 now = qint64(times(&sample));
    const qint64 sys = qint64(sample.tms_stime);
    const qint64 user = qint64(sample.tms_utime);
    QVariant result;
    // Requires that the clock moved on and no counter went back; otherwise the result stays
    // invalid. With 100 ticks elapsed, 50 ticks of CPU time and 2 cores, the result is 50 / 100 /
    // 2 * 100 = 25.
    if (now > lastCPU && sys >= lastSysCPU && user >= lastUserCPU && numProcessors > 0) {
        result = double((sys - lastSysCPU) + (user - lastUserCPU)) / double(now - lastCPU) / numProcessors * 100.0;
    }
    // The sample is stored even when no result came out, so the next call starts from here.
    lastCPU = now;
    lastSysCPU = sys;
    lastUserCPU = user;
    return result;
}

QVariant SysStatus::cpuUsageTotal()
{
    static qint64 prevIdleTime = 0, prevTotalTime = 0;
    QList<QByteArray> lines;
    if (!readPlatformLines("/proc/stat", lines))
        return QVariant();
    QStringList fields = QString::fromLatin1(lines.first()).simplified().split(' ');
    // The first line sums up all CPUs; its leading "cpu" label is dropped so that index 3 is the
    // idle counter.
    fields.removeFirst();
    if (fields.size() < 4)
        return QVariant();
    const qint64 idle = fields[3].toLongLong();
    qint64 total = 0;
    for (const QString& field : fields)
        total += field.toLongLong();
    // The counters run from boot, so the first call gives the average load since then. Later, a
    // total delta of 200 with an idle delta of 150 gives 25 percent.
    const qint64 totalDelta = total - prevTotalTime;
    const qint64 idleDelta = idle - prevIdleTime;
    prevIdleTime = idle;
    prevTotalTime = total;
    if (totalDelta == 0)
        return QVariant();  // no time has passed on the counters: no load to tell
    return float((1.0 - double(idleDelta) / double(totalDelta)) * 100.0);
}

// Relates the ticks of one process to the ticks of all CPUs together, so 100 means the entire
// machine. There is one pair of previous counters, not one per pid, so a result describes a
// process only when the preceding call asked for the same pid.
QVariant SysStatus::cpuUsageForPID(const long long& pid)
{
    static quint64 lastProcessTotalTime = 0, lastTotalTimeCpuUsage = 0;
    QList<QByteArray> lines;
    if (!readPlatformLines("/proc/stat", lines))
        return QVariant();
    QStringList fields = QString::fromLatin1(lines.first()).simplified().split(' ');
    fields.removeFirst();
    quint64 usage = 0;
    for (const QString& field : fields)
        usage += field.toULongLong();

    QList<QByteArray> processLines;
    if (!readPlatformLines(QString("/proc/%1/stat").arg(pid), processLines))
        return QVariant();
    const QStringList pieces = QString::fromLatin1(processLines.first()).trimmed().split(' ');
    if (pieces.size() < 18)
        return QVariant();
    // Indexes 13 to 16 are user and system time, followed by the same two for children already
    // waited for.
    const quint64 processTime = pieces[13].toULong() + pieces[14].toULong() + quint64(pieces[15].toLong()) +
                                quint64(pieces[16].toLong());
    const quint64 processDelta = processTime - lastProcessTotalTime;
    const quint64 usageDelta = usage - lastTotalTimeCpuUsage;
    lastProcessTotalTime = processTime;
    lastTotalTimeCpuUsage = usage;
    if (usageDelta == 0)
        return QVariant();
    return double(processDelta) * 100.0 / double(usageDelta);
}

QVariant SysStatus::cpuTemeratureTotal(const TemperatureUnit& unit)
{
    static const char* const kSources[] = {
        "/sys/class/thermal/thermal_zone0/temp",
        "/sys/devices/platform/coretemp.0/hwmon/hwmon0/temp1_input",
        "/sys/devices/platform/coretemp.0/hwmon/hwmon1/temp1_input",
        "/sys/devices/platform/coretemp.0/hwmon/hwmon2/temp1_input",
    };
    QList<QByteArray> lines;
    bool read = false;
    for (const char* source : kSources) {
        // The first file that can be opened ends the search, even if it turns out to be empty.
        if ((read = linuxReadFileContents(platformFile(source), lines, true)))
            break;
    }
    if (!read || lines.isEmpty())
        return QVariant();
    // The kernel reports thousandths of a degree: 45000 becomes 45.0.
    float celsius = QString::fromLatin1(lines.first()).simplified().toFloat() / 1000.0f;
    // The input is a temporary copy because the output goes to the same variable.
    if (unit != Celsius)
        convertTemperature(Celsius, unit, float(celsius), celsius);
    return celsius;
}

bool SysStatus::memoryGetValues(float& total, float& available, float& used, const DataSize& unit)
{
    // Zeroed first, so the caller gets defined values on failure too.
    total = available = used = 0;
    QList<QByteArray> lines;
    if (!readPlatformLines("/proc/meminfo", lines))
        return false;
    qint64 totalBytes = 0, availableBytes = 0;
    bool haveTotal = false, haveAvailable = false;
    for (const QByteArray& raw : lines) {
        if (haveTotal && haveAvailable)
            break;
        const QString line = QString::fromLatin1(raw);
        const bool isTotal = line.startsWith("MemTotal");
        if (!isTotal && !line.startsWith("MemAvailable"))
            continue;
        const QStringList pieces = line.split(':');
        if (pieces.size() < 2)
            continue;
        // The file counts in units of 1024 bytes: "16384 kB" becomes 16777216.
        const qint64 bytes = QString(pieces[1]).remove("kB").simplified().toLongLong() * 1024;
        if (isTotal)
            totalBytes = bytes, haveTotal = true;
        else
            availableBytes = bytes, haveAvailable = true;
    }
    convertDataSize(Bytes, unit, float(totalBytes), total);
    convertDataSize(Bytes, unit, float(availableBytes), available);
    // Subtracted as integers, before rounding to float can distort the difference.
    convertDataSize(Bytes, unit, float(totalBytes - availableBytes), used);
    return true;
}

QVariant SysStatus::memoryUsedPercentage()
{
    float total = 0, available = 0, used = 0;
    if (!memoryGetValues(total, available, used, Bytes))
        return QVariant();
    return total == 0 ? 0.0f : used / total * 100.0f;
}

// Returns the counter as text, not as a number. Any direction other than Receive reads the
// transmit counter.
QVariant SysStatus::networkGetBytesForDeviceNamed(const QString& name, const NetworkDirection& dir)
{
    if (!isPlainInterfaceName(name))
        return QVariant();
    QList<QByteArray> lines;
    const QString path =
        QString("/sys/class/net/%1/statistics/%2_bytes").arg(name, dir == Receive ? QString("rx") : QString("tx"));
    if (!readPlatformLines(path, lines))
        return QVariant();
    return QString::fromLatin1(lines.first());
}

bool SysStatus::networkGetBytesForDeviceNamed(const QString& name, long long& rx, long long& tx)
{
    const QVariant rxText = networkGetBytesForDeviceNamed(name, Receive);
    const QVariant txText = networkGetBytesForDeviceNamed(name, Transmit);
    // Both counters must be readable; otherwise rx and tx keep the caller's values.
    if (!rxText.isValid() || !txText.isValid())
        return false;
    rx = rxText.toString().toLongLong();
    tx = txText.toString().toLongLong();
    return true;
}

// An interface with no address of the wanted protocol is still listed, but without the ip, subnet,
// dhcp, gateway and byte count keys. With several matching addresses the last one wins, since each
// pass overwrites the same keys.
QVariantList networkDevicesFrom(const QList<NetworkInterfaceInfo>& interfaces,
                                QAbstractSocket::NetworkLayerProtocol protocol, bool includeLoopback)
{
    QVariantList devices;
    for (const NetworkInterfaceInfo& iface : interfaces) {
        if (!iface.ethernet || (!includeLoopback && iface.loopback) || !isPlainInterfaceName(iface.name))
            continue;
        QVariantMap device;
        device["mac"] = iface.mac;
        device["mtu"] = iface.mtu;
        device["running"] = iface.running;
        device["name"] = iface.name;
        device["duplex"] = QString("");
        const quint64 speed = firstLineSimplified(QString("/sys/class/net/%1/speed").arg(iface.name)).toULongLong();
        // The file gives megabits per second, scaled here by 2^20: 1000 becomes 1048576000. A
        // missing or non-numeric speed becomes 0.
        device["speed"] = QVariant::fromValue<quint64>(speed << 20);
        const QString duplex = firstLineSimplified(QString("/sys/class/net/%1/duplex").arg(iface.name));
        if (!duplex.isEmpty())
            device["duplex"] = capitalizeWords(duplex) + "-Duplex";
        for (const NetworkInterfaceInfo::Address& address : iface.addresses) {
            if (address.protocol != protocol)
                continue;
            device["ip"] = address.ip;
            device["subnet"] = address.netmask;
            // Inferred from the address lifetime: one that is not permanent is taken as assigned
            // by DHCP.
            device["dhcp"] = !address.permanent;
            device["gateway"] = gatewaysFor(iface.name);
            long long rx = 0, tx = 0;
            if (!SysStatus::networkGetBytesForDeviceNamed(iface.name, rx, tx))
                rx = tx = 0;
            device["rx_bytes"] = rx;
            device["tx_bytes"] = tx;
        }
        devices.append(device);
    }
    return devices;
}

QVariantList SysStatus::networkDevices(QAbstractSocket::NetworkLayerProtocol protocol, bool includeLoopback)
{
    QList<NetworkInterfaceInfo> interfaces;
    for (const QNetworkInterface& qi : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info;
        info.name = qi.name();
        info.mac = qi.hardwareAddress();
        info.mtu = qi.maximumTransmissionUnit();
        info.ethernet = qi.type() == QNetworkInterface::Ethernet;
        info.loopback = qi.flags().testFlag(QNetworkInterface::IsLoopBack);
        info.running = qi.flags().testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry& entry : qi.addressEntries()) {
            NetworkInterfaceInfo::Address address;
            address.ip = entry.ip().toString();
            address.netmask = entry.netmask().toString();
            address.protocol = entry.ip().protocol();
            address.permanent = entry.isPermanent();
            info.addresses.append(address);
        }
        interfaces.append(info);
    }
    return networkDevicesFrom(interfaces, protocol, includeLoopback);
}

Uptime SysStatus::uptime()
{
    Uptime result;
    int s = 0;
    if (platformPath("/proc/uptime") == "/proc/uptime") {
        // The system's own /proc: its first number is the boot-time clock, read here without
        // a file (the status answer asks on every request). Under another root the file is read.
        timespec boot{};
        if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || boot.tv_sec < 0)
            return result;
        // Capped so that the cast to int cannot overflow.
        s = static_cast<int>(qMin<qint64>(boot.tv_sec, 999999999));
    } else if (!secondsFromUptimeFile(s)) {
        return result;
    }
    // Splits the seconds into parts: 93784 gives 1 day, 2 hours, 3 minutes and 4 seconds. On the
    // failure paths above, the default-constructed Uptime is returned instead.
    result.setSeconds(s % 60);
    result.setMinutes((s / 60) % 60);
    result.setHours((s / 3600) % 24);
    result.setDays(s / 86400);
    return result;
}

QVariant SysStatus::tintoraSerialNumber()
{
    QFile file(platformFile("/proc/device-tree/serial-number"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QVariant();
    QByteArray bytes = file.readAll();
    QByteArray printable;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Device-tree strings end with a NUL byte, which is dropped here with the other control
        // characters. Bytes from 0x80 up are kept so that UTF-8 text survives.
        if (u >= 0x20 && u != 0x7F)
            printable.append(c);
    }
    return serialOrInvalid(QString::fromUtf8(printable).trimmed());
}

QVariant SysStatus::dulvoSerialNumber()
{
    // A failed start or a timeout yields an empty inventory, which ends as an invalid QVariant
    // through the length check.
    const QString inventory = linuxCmd("ipmitool fru print 2>/dev/null", kCommandTimeoutMs, QString(""));
    return serialOrInvalid(fieldValue(inventory, "Product Serial"));
}

QString SysStatus::runCmd(const QString& command, int timeoutMs, const QString& defaultText)
{
    return linuxCmd(command, timeoutMs, defaultText);
}

}  // namespace orvu
