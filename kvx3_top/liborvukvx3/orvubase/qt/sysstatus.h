// Static probes of the running Linux system: names, CPU count, load and temperature, memory,
// network counters and interfaces, uptime and serial numbers. Every /proc, /sys and
// device-tree file is read under the platform root.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "qt/uptime.h"

namespace orvu {

class SysStatus : public QObject
{
    Q_OBJECT

public:
    // Fixed underlying types: values outside the lists are valid arguments, answered with
    // factor 1, an empty unit text or the transmit direction.
    enum DataSize : int { Bytes = 0, Kilobytes = 1, Megabytes = 2, Gigabytes = 3, Terabytes = 4 };
    enum TemperatureUnit : int { Celsius = 0, Fahrenheit = 1, Kelvin = 2, Rankine = 3 };
    enum NetworkDirection : int { Receive = 0, Transmit = 1 };

    SysStatus() = delete;

    static bool convertDataSize(const DataSize& from, const DataSize& to, const float& in, float& out);
    static bool convertTemperature(const TemperatureUnit& from, const TemperatureUnit& to, const float& in, float& out);
    static QString unitStringForDataSize(const DataSize& unit);
    static QString unitStringForTemperature(const TemperatureUnit& unit);

    static QVariant cpuNumCores();
    static QVariant cpuArch();
    static QVariant hostName();
    static QVariant kernelName();
    static QVariant kernelVersion();
    static QVariant osVersion();
    static QVariant osProductName();

    static QVariant cpuUsageCurrentProcess();
    static QVariant cpuUsageTotal();
    static QVariant cpuUsageForPID(const long long& pid);
    static QVariant cpuTemeratureTotal(const TemperatureUnit& unit);

    static bool memoryGetValues(float& total, float& available, float& used, const DataSize& unit);
    static QVariant memoryUsedPercentage();

    static QVariant networkGetBytesForDeviceNamed(const QString& name, const NetworkDirection& dir);
    static bool networkGetBytesForDeviceNamed(const QString& name, long long& rx, long long& tx);
    static QVariantList networkDevices(QAbstractSocket::NetworkLayerProtocol protocol, bool includeLoopback);

    static Uptime uptime();
    static QVariant tintoraSerialNumber();
    static QVariant dulvoSerialNumber();
    static QString runCmd(const QString& command, int timeoutMs, const QString& defaultText);

    static double cpuUpperBoundForGood() { return 75; }
    static double cpuUpperBoundForMaybeGood() { return 90; }
    static double orvuCoreTempUpperBoundForGood() { return 80; }
    static double orvuCoreTempUpperBoundForMaybeGood() { return 85; }
    static double networkUpperBoundForGood() { return 80; }
    static double networkUpperBoundForMaybeGood() { return 90; }
    static double memoryUpperBoundForGood() { return 75; }
    static double memoryUpperBoundForMaybeGood() { return 90; }
};

// Reads the non-empty lines of a file (trimmed when asked); false when it cannot be read.
bool linuxReadFileContents(const QString& path, QList<QByteArray>& lines, bool trim);
// Runs a command through the command runner: its output, or defaultText when it does not
// finish within timeoutMs. Callers build commands only from fixed texts.
QString linuxCmd(const QString& command, int timeoutMs, const QString& defaultText);
// Blank-separated words with their first letter upper-cased, joined by single blanks.
QString capitalizeWords(const QString& text);

// What networkDevices needs of one interface; the probe fills it from QNetworkInterface.
struct NetworkInterfaceInfo
{
    struct Address
    {
        QString ip;
        QString netmask;
        QAbstractSocket::NetworkLayerProtocol protocol = QAbstractSocket::UnknownNetworkLayerProtocol;
        bool permanent = true;
    };
    QString name;
    QString mac;
    int mtu = 0;
    bool ethernet = false;
    bool loopback = false;
    bool running = false;
    QList<Address> addresses;
};
QVariantList networkDevicesFrom(const QList<NetworkInterfaceInfo>& interfaces,
                                QAbstractSocket::NetworkLayerProtocol protocol, bool includeLoopback);

}  // namespace orvu
