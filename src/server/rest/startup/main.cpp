// portad: the web server daemon. Builds the start options from the command line, prepares
// the crash log and the signal handling, rolls old logs, attaches to the shared debug log,
// builds the configuration store and the HTTP front end, and runs the event loop until a quit
// signal arrives; on the way out it shuts the server down and saves the configuration.
#include "tavoconfig.h"
#include "TavoWebServer.h"
#include "crashlog.h"
#include "daemonkey.h"
#include "descriptorbudget.h"
#include "librarywiring.h"
#include "libraryservices.h"
#include "orvudebug.h"
#include "portadsettings.h"
#include "qt/logroller.h"
#include "qt/quitsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QStandardPaths>
#include <QVariantMap>

#include <cstdio>

namespace {

// One row per command line option. The loop in main turns the rows into parser options, and the
// values are read back by long name.
struct OptionSpec {
    const char* shortName;
    const char* longName;
    const char* valueName; // nullptr: a flag
    const char* help;
    int folder;            // index into the folder defaults, -1 for none
};

// The values index the folders array in main, and FolderCount, kept last, gives its size.
enum Folder { ConfigFolder, LibraryFolder, LogFolder, PresetFolder, FolderCount };

// The long names are also spelled out in main, both for the defaults of "port" and "www" and for
// reading the values, so a rename has to be made there too.
constexpr OptionSpec kOptions[] = {
    {"a", "address", "a", "Force the webserver ip address.", -1},
    {"p", "port", "p", "Force the webserver port number.", -1},
    {"w", "www", "w",
     "Force the webserver root (for devel).\nThe special value @cwd can be used which will be "
     "replaced with the current working directory of the application.",
     -1},
    {"c", "config", "dir", "The directory to load/save config file from. Default is:", ConfigFolder},
    {"L", "lib", "dir", "The directory to load/save library files from. Default is:", LibraryFolder},
    {"l", "log", "dir", "The directory to store logs. Default is:", LogFolder},
    {"P", "preset", "dir", "The directory to store preset files. Default is:", PresetFolder},
    {"r", "reset", nullptr, "Force a reset of the config.", -1},
};

// The parser supplies a default only for an option that is absent. One given with an empty value,
// such as "--port=", comes back empty and gets its default here.
QString orDefault(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

} // namespace

int main(int argc, char** argv)
{
    // Every connection takes a descriptor: the server's limits are fitted to what it may open.
    QHttpEngine::raiseOpenFilesLimit();
    // Without TZ the C library checks /etc/localtime again on every local-time conversion
    // (several per status answer and log line); naming the same file reads it once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Set before the application object exists, so that messages from its construction already
    // have this form.
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddTh:mm:ss.zzz} [%{type}] %{message}"));
    QCoreApplication::setOrganizationName(QStringLiteral("orvu"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvu.example"));
    // The name is used again below for the debug log, whose root name becomes "Tavo_debug".
    QCoreApplication::setApplicationName(QStringLiteral("Tavo"));
    QCoreApplication app(argc, argv);

    const QString configLocation = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    const QString cacheLocation =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString folders[FolderCount];
    // On Linux neither base location contains the organization or application name, so "orvu" is
    // added by hand. Without XDG overrides this gives ~/.config/orvu for the configuration and
    // ~/.cache/orvu for logs, with library and presets beneath the latter.
    folders[ConfigFolder] = QStringLiteral("%1/%2").arg(configLocation, QStringLiteral("orvu"));
    folders[LibraryFolder] =
        QStringLiteral("%1/%2/%3").arg(cacheLocation, QStringLiteral("orvu"), QStringLiteral("library"));
    folders[LogFolder] = QStringLiteral("%1/%2").arg(cacheLocation, QStringLiteral("orvu"));
    folders[PresetFolder] =
        QStringLiteral("%1/%2/%3").arg(cacheLocation, QStringLiteral("orvu"), QStringLiteral("presets"));

    QCommandLineParser parser;
    parser.addHelpOption();
    for (const OptionSpec& spec : kOptions) {
        QString help = QString::fromUtf8(spec.help);
        QString fallback;
        // Folder defaults are known only at run time, so they are appended to the help text here,
        // and --help shows the real path for this user.
        if (spec.folder >= 0) {
            fallback = folders[spec.folder];
            help = QStringLiteral("%1\n%2").arg(help, fallback);
        } else if (QLatin1String(spec.longName) == QLatin1String("port")) {
            fallback = QStringLiteral("8080");
        } else if (QLatin1String(spec.longName) == QLatin1String("www")) {
            fallback = QStringLiteral(":/www");
        }
        const QStringList names{QString::fromLatin1(spec.shortName), QString::fromLatin1(spec.longName)};
        // An option without a value name is a flag: it takes no argument and is read with isSet.
        if (spec.valueName)
            parser.addOption(QCommandLineOption(names, help, QString::fromLatin1(spec.valueName), fallback));
        else
            parser.addOption(QCommandLineOption(names, help));
    }
    // Ends the program itself for --help or an unknown option. Nothing that needs closing or
    // saving has been opened by then.
    parser.process(app);

    QVariantMap options;
    options.insert(QStringLiteral("address"), parser.value(QStringLiteral("address")));
    // The port stays a text in the map and becomes a number only where the server is built.
    options.insert(QStringLiteral("port"),
                   orDefault(parser.value(QStringLiteral("port")), QStringLiteral("8080")));
    QString www = orDefault(parser.value(QStringLiteral("www")), QStringLiteral(":/www"));
    if (parser.isSet(QStringLiteral("www")))
        www.replace(QStringLiteral("@cwd"), QCoreApplication::applicationDirPath());
    options.insert(QStringLiteral("www"), www);
    options.insert(QStringLiteral("configDir"),
                   orDefault(parser.value(QStringLiteral("config")), folders[ConfigFolder]));
    options.insert(QStringLiteral("libDir"),
                   orDefault(parser.value(QStringLiteral("lib")), folders[LibraryFolder]));
    options.insert(QStringLiteral("logDir"),
                   orDefault(parser.value(QStringLiteral("log")), folders[LogFolder]));
    options.insert(QStringLiteral("presetDir"),
                   orDefault(parser.value(QStringLiteral("preset")), folders[PresetFolder]));
    options.insert(QStringLiteral("configReset"), parser.isSet(QStringLiteral("reset")));
    options.insert(QStringLiteral("primaryConfigFile"), QStringLiteral("primaryConfig"));
    options.insert(QStringLiteral("primaryConfigFileExt"), QStringLiteral("json"));
    options.insert(QStringLiteral("crashLogRootName"), QStringLiteral("tavo_crash"));
    options.insert(QStringLiteral("secondaryConfigFile"), QStringLiteral("secondaryConfig"));
    options.insert(QStringLiteral("secondaryConfigFileExt"), QStringLiteral("json"));

    PortadSettings settings = PortadSettings::fromEnvironment();
    // The functions themselves are handed over, not their results: they take the store, which is
    // built further down.
    settings.web.libraryActionsFactory = portad::libraryActions;
    settings.web.uploadReaderFactory = portad::uploadReader;
    // Without a mount folder the key is left out of the map altogether instead of being stored as
    // an empty text.
    if (!settings.mountConfigDir.isEmpty())
        options.insert(QStringLiteral("mountConfigDir"), settings.mountConfigDir);

    // Read back from the map, so the crash log, the roller and the store all work from the same
    // values.
    const QString logDir = options.value(QStringLiteral("logDir")).toString();
    const QString crashRoot = options.value(QStringLiteral("crashLogRootName")).toString();
    orvu::setup_crashlog_path(logDir, crashRoot);
    orvu::installSignalHandlers();

    // Rolling comes before the debug log is opened below, so its files are not moved while this
    // process is attached to them.
    orvu::LogRoller::roll(
        {orvu::LogType(QStringLiteral("crash log"), logDir, crashRoot, 10, QStringLiteral(".log"), true),
         orvu::LogType(QStringLiteral("debug log"), logDir,
                       QCoreApplication::applicationName() + QStringLiteral("_debug"), 10,
                       QStringLiteral(".log"), true)},
        true);
    ORVUDebug::Open(false);

    QString keyError;
    // A key that cannot be loaded does not stop the start: the reason is printed and the server
    // runs on. Loading comes before the server starts, so the first request already meets the
    // final state.
    if (!DaemonKey::load(settings.daemonKeyFile, keyError))
        fprintf(stderr, "Warning: %s; no request is accepted as a daemon's.\n", qPrintable(keyError));

    // Static, like the web server below, so the quit handler can name both without capturing them.
    // Statics are destroyed in reverse order, so the server, which holds a pointer to the store,
    // goes first. Both outlive app, so work that needs the application object belongs in the quit
    // handler.
    static TavoConfig theConfig(options, portad::libraryHandlerFactory());

    // Any covers IPv4 and IPv6 together and stays in force when no address is given.
    QHostAddress address(QHostAddress::Any);
    const QString addressText = options.value(QStringLiteral("address")).toString();
    // A text that is no number becomes 0, which leaves the choice of port to the system.
    const int port = options.value(QStringLiteral("port")).toInt();
    const bool addressGiven = !addressText.isEmpty();
    if (addressGiven)
        address.setAddress(addressText);

    static TavoWebServer webserver(&theConfig, address, port, www,
                                   options.value(QStringLiteral("libDir")).toString(),
                                   options.value(QStringLiteral("presetDir")).toString(), settings.web);

    // The order matters: the server is shut down first, so that requests no longer change the
    // store while it is saved, and the debug log closes last, so that both steps can still write
    // to it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, []() {
        webserver.shutdown();
        theConfig.save();
        ORVUDebug::Close(false);
    });

    if (webserver.start()) {
        // Where the server listens: the address given, or every IPv4 and IPv6 address; the
        // port it got (the system's choice for port 0).
        const quint16 listening = webserver.listeningPort();
        // An IPv6 address contains colons itself, so brackets set it apart from the port:
        // "[::1]:8080".
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
            ? QStringLiteral("[%1]").arg(address.toString())
            : address.toString();
        const QString where = addressGiven ? QStringLiteral("'%1:%2'").arg(host).arg(listening)
                                           : QStringLiteral("'*:%1' (all addresses)").arg(listening);
        fprintf(stderr, "webserver started at: %s\n", where.toUtf8().constData());
    } else {
        fprintf(stderr, "Error: Could not load the webserver!\n");
    }
    // The quit handler runs inside this call, before it returns, so the configuration has been
    // saved by the time main ends.
    return QCoreApplication::exec();
}
