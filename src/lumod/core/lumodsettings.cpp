/*
 * Reads lumod's settings from the environment and the command line, and picks the card to run on.
 * main passes the probe from cardProbe to parseLumodCommandLine; without "-d", waitForTavo runs
 * findTavo over that probe until the answer is something other than kCardUnusable or a quit signal
 * comes. The card index and the options end up in one QVariantMap, or the outcome is Exit with the
 * status main returns. The signal handlers have to be installed before the parsing, since they are
 * what ends the wait for a card.
 */
#include "lumodsettings.h"

#include "RestEnvironment.h"
#include "TavoFirmware.h"
#include "cardretry.h"
#include "kvx3card.h"
#include "kvx3syscallport.h"
#include "qt/quitsignals.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

LumodRestSettings LumodRestSettings::fromEnvironment()
{
    return {envText("ORVU_DAEMON_KEY_FILE", "/mnt/config/daemonKey"),
            envPositive("ORVU_REST_CONNECT_TIMEOUT_MS", 1000),
            envPositive("ORVU_REST_TIMEOUT_MS", 2000)};
}

LumodWebSocketSettings LumodWebSocketSettings::fromEnvironment()
{
    // The cast would keep only the low 16 bits, turning 70000 into 4464, so a port above 65535 is
    // replaced by the default.
    const long port = envPositive("LUMOD_WEBSOCKET_PORT", 5000);
    return {static_cast<quint16>(port <= 65535 ? port : 5000),
            QString::fromStdString(envText("LUMOD_WEBSOCKET_ADDRESS", ""))};
}

// Foreign at 0 and a "TAVO-VE" name at 1 gives 1; Foreign at 0 and Absent at 1 gives 0; Absent at
// 0 gives -1.
int findTavo(const LumodCardProbe& probe)
{
    static const char* const kPrefixes[] = {"Pexa5-3DLUT", "Pexa5-VE", "TAVO-3DLUT", "TAVO-VE"};
    int foreign = -1;
    for (int index = 0; index < 4; ++index) {
        // Declared anew for each index, so a probe that sets no name cannot leave the previous
        // card's name to be matched.
        std::string name;
        const CardProbeResult result = probe(index, name);
        if (result == CardProbeResult::Absent)
            break;
        // Returned even when a foreign card was noted before: the silent card may hold the
        // product's design, and settling for the foreign one now would miss it.
        if (result == CardProbeResult::Unusable)
            return kCardUnusable;
        if (result == CardProbeResult::Unlisted) {
            if (foreign < 0)
                foreign = index;
            // The cards after it are named, once, for the one who wonders why they are not used.
            std::string next;
            // With Foreign at 0, Unlisted at 1 and a card at 2, this warns that card 2 cannot be
            // opened, that the scan ends at card 1 and that card 0 is used. The bound keeps the
            // extra probe within 0..3.
            if (index + 1 < 4 && probe(index + 1, next) != CardProbeResult::Absent)
                qWarning().noquote()
                    << QString("card %1 and any after it cannot be opened: the device library's "
                               "scan ends at card %2, whose FPGA holds no design the library "
                               "knows; card %3 is given the product's design and used")
                           .arg(index + 1).arg(index).arg(foreign);
            break;
        }
        for (const char* prefix : kPrefixes) {
            // rfind with position 0 tests only the start of the name. An Opened card that matches
            // no prefix is passed over and is not kept as the foreign choice either.
            if (name.rfind(prefix, 0) == 0)
                return index;
        }
        // The product's card showing another design, or none: taken when no card shows the
        // product's.
        if (result == CardProbeResult::Foreign && foreign < 0)
            foreign = index;
    }
    return foreign;
}

namespace {

// Whether the driver has a device node for `index`, whatever its card answers.
bool cardNodeThere(int index)
{
    const std::string node = KVX3DeviceNodePath(static_cast<unsigned>(index));
    const int fd = KVX3CurrentSyscallPort().open(node.c_str(), O_RDWR);
    if (fd >= 0) {
        KVX3CurrentSyscallPort().close(fd);
        return true;
    }
    // These three codes mean there is no node or no device behind it. Another failure, such as
    // EBUSY or EACCES, still counts as a card that is there, so the search is repeated instead of
    // ending.
    return errno != ENOENT && errno != ENODEV && errno != ENXIO;
}

// waitForTavo's answer when a quit signal ended the wait.
constexpr int kQuitWhileWaiting = -3;

// The card search, repeated while it meets a card that does not open, until a quit signal.
int waitForTavo(const LumodCardProbe& probe)
{
    CardRetry retry;
    int found = findTavo(probe);
    // Only kCardUnusable is tried again; -1 leaves the loop at once, so lumod does not wait for a
    // card that is absent.
    while (found == kCardUnusable) {
        if (retry.tries() == 0)
            qWarning() << "card does not open: tried again until it answers";
        // Waiting for the signal is also the pause between two tries, so a quit request is
        // answered without sitting the pause out.
        if (orvu::waitForQuitSignal(retry.failed())) {
            qInfo() << "quit signal while waiting for the card";
            return kQuitWhileWaiting;
        }
        found = findTavo(probe);
    }
    if (retry.tries() > 0)
        qInfo() << "card search answered after" << retry.tries() << "tries";
    return found;
}

} // namespace

LumodCardProbe cardProbe()
{
    return [](int index, std::string& displayName) {
        // A card whose driver an interrupted design load left suspended answers no read.
        TavoFirmware firmware(QVariantMap{{"device", index}});
        firmware.resumeInterruptedLoad();
        // The device library opens only cards whose design it knows: the design is read
        // through the device node as well.
        CKVX3Card card;
        // Opened only to learn whether the library takes the card and what it is called, then
        // closed before the design is read through firmware.
        const bool opened = card.Open(static_cast<uint16_t>(index));
        if (opened) {
            displayName = card.GetDisplayName();
            card.Close();
        }
        KVX3DeviceID shown = DEVICE_ID_NOTFOUND;
        // When the design cannot be read, the result rests on opened alone. A product design on a
        // card the library did not open falls through as well, and gives Unusable while its node
        // is there.
        if (firmware.designShown(shown) && TavoFirmware::tavoDeviceID(shown) == DEVICE_ID_NOTFOUND) {
            qInfo().noquote() << "card" << index << "holds no design of the product's"
                              << QString("0x%1").arg(static_cast<uint32_t>(shown), 8, 16, QChar('0'));
            return opened ? CardProbeResult::Foreign : CardProbeResult::Unlisted;
        }
        if (opened)
            return CardProbeResult::Opened;
        return cardNodeThere(index) ? CardProbeResult::Unusable : CardProbeResult::Absent;
    };
}

namespace {

// A folder option: its value, or the default when empty; logged when given.
QString folderSetting(const QCommandLineParser& parser, const QCommandLineOption& option,
                      const char* logWord)
{
    // parser.value already gives the default for an absent option; the check below covers one
    // given with empty text, as in --log "".
    QString value = parser.value(option);
    if (value.isEmpty())
        value = option.defaultValues().value(0);
    if (parser.isSet(option))
        qInfo() << logWord << option.names().value(1) << "is" << value;
    return value;
}

} // namespace

// Each early return leaves an Exit outcome: status 1 for a parse error, a bad index or no card, 0
// for help or a quit signal. What is logged here comes before main opens the debug log file, so
// "-w" does not divert it.
LumodCommandLine parseLumodCommandLine(const QStringList& arguments, const LumodCardProbe& probe)
{
    LumodCommandLine result;
    const QString folder = QString("%1/%2").arg(
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), "orvu");
    auto folderText = [&](const char* what) { return QString("%1\n%2").arg(what, folder); };
    const QCommandLineOption device({"d", "device"}, "Device index", "d", "0");
    const QCommandLineOption log({"l", "log"}, folderText("Directory to store logs, default is:"),
                                 "dir", folder);
    const QCommandLineOption lib({"L", "lib"}, folderText("Directory to store library, default is:"),
                                 "dir", folder);
    const QCommandLineOption extra(
        {"e", "extra"}, folderText("Directory where extra files are stored, default is:"), "dir",
        folder);
    const QCommandLineOption address({"a", "address"}, "Force the webserver ip address.", "a",
                                     "127.0.0.1");
    const QCommandLineOption port({"p", "port"}, "Force the webserver port number.", "p", "8080");
    const QCommandLineOption reset({"r", "reset"}, "Force hardware reset");
    const QCommandLineOption writeLog({"w", "write-log"}, "Write qDebug etc to Log File");

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({device, log, lib, extra, address, port, reset, writeLog});
    // parse() reports errors by its return value, where process() would end the application
    // itself; the exit stays with main.
    if (!parser.parse(arguments)) {
        fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        result.outcome = LumodCommandLine::Exit;
        result.exitStatus = 1;
        return result;
    }
    // parse() does not act on the help option by itself. Answered ahead of the card search, so
    // help needs no card.
    if (parser.isSet("help")) {
        fprintf(stdout, "%s", qPrintable(parser.helpText()));
        result.outcome = LumodCommandLine::Exit;
        return result;
    }

    QVariantMap& s = result.settings;
    if (parser.isSet(device)) {
        QString value = parser.value(device);
        if (value.isEmpty())
            value = device.defaultValues().value(0);
        qInfo() << "command line argument" << device.names().value(1) << "is" << value;
        // Every reader takes the index as an unsigned number: text that is none would open
        // card 0 without a word, so it is refused here.
        bool ok = false;
        // Decimal only: "1" passes, "-1" and "0x1" fail. 65536 converts but is refused, since
        // cardProbe hands the library a 16-bit index.
        const uint index = value.toUInt(&ok);
        if (!ok || index > 0xFFFF) {
            fprintf(stderr, "lumod: invalid device index '%s'\n", qPrintable(value));
            result.outcome = LumodCommandLine::Exit;
            result.exitStatus = 1;
            return result;
        }
        // Stored as text, while the search below stores an int; QVariant converts either one to a
        // number for its reader. An index given this way skips the probe altogether.
        s.insert("device", value);
    } else {
        const int found = waitForTavo(probe);
        // Has to come before the test for negative answers, which would take -3 for a missing card
        // and exit with status 1.
        if (found == kQuitWhileWaiting) {
            // Ends as any quit signal ends lumod.
            result.outcome = LumodCommandLine::Exit;
            return result;
        }
        if (found < 0) {
            qDebug() << "device not found";
            result.outcome = LumodCommandLine::Exit;
            result.exitStatus = 1;
            return result;
        }
        s.insert("device", found);
        qDebug() << "found device index" << found;
    }
    s.insert("logDir", folderSetting(parser, log, "command line argument"));
    s.insert("libDir", folderSetting(parser, lib, "command line argument"));
    s.insert("extraDir", folderSetting(parser, extra, "command line argument"));
    s.insert("address", parser.value(address));
    if (parser.isSet(address))
        qInfo() << "Command line argument" << address.names().value(1) << "is"
                << parser.value(address);
    // Not a folder, but the same rule applies: an empty value gives 8080. The port stays text in
    // the map.
    s.insert("port", folderSetting(parser, port, "Command line argument"));
    s.insert("hardwareReset", parser.isSet(reset));
    if (parser.isSet(reset))
        qInfo() << "command line argument" << reset.names().value(1)
                << "is present, resetting hardware";
    result.writeLog = parser.isSet(writeLog);
    if (result.writeLog)
        qInfo() << "command line argument" << writeLog.names().value(1)
                << "is present, writing to log file";
    return result;
}
