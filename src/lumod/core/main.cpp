// lumod: the processing daemon. Sets up its signal handling, reads its command line, finds the
// card, sets up its logs and runs the feature manager until a quit signal.
#include "TavoFeature.h"
#include "crashlog.h"
#include "lumodlogging.h"
#include "lumodsettings.h"
#include "orvudebug.h"
#include "qt/quitsignals.h"

#include <QApplication>
#include <QDebug>

namespace {

TavoFeature* feature = nullptr;

} // namespace

int main(int argc, char* argv[])
{
    lumodlog::lineBufferStandardOutput();
    QCoreApplication::setOrganizationName("orvu");
    QCoreApplication::setOrganizationDomain("orvu.example");
    QCoreApplication::setApplicationName("lumod");
    QApplication app(argc, argv);
    // Before the card search, which waits for a card that does not open yet: a quit signal
    // ends that wait too.
    orvu::installSignalHandlers();

    LumodCommandLine commandLine = parseLumodCommandLine(app.arguments(), cardProbe());
    if (commandLine.outcome == LumodCommandLine::Exit)
        return commandLine.exitStatus;
    QVariantMap& settings = commandLine.settings;

    if (!commandLine.writeLog || !lumodlog::useDebugLogFile(settings.value("logDir").toString()))
        lumodlog::useConsolePattern();
    settings.insert("crashLogRootName", "lumod_crash");
    orvu::setup_crashlog_path(settings.value("logDir").toString(),
                              settings.value("crashLogRootName").toString());
    lumodlog::rollLogs(settings.value("logDir").toString(),
                       settings.value("crashLogRootName").toString());
    ORVUDebug::Open(false);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        qInfo() << "lumod shutting down";
        delete feature;
        feature = nullptr;
        ORVUDebug::Close(false);
    });
    qInfo() << "lumod starting up";
    feature = new TavoFeature(settings);
    feature->initialize();
    return app.exec();
}
