/*
 * Starts lumod as a probe with some parts swapped. The command line is read first and may end the
 * run with its own exit status. Otherwise the caller's function edits the default parts, the
 * feature manager is built from them, and the event loop runs until quit.
 */
#include "probe_main.h"

#include "TavoFeature.h"
#include "lumodlogging.h"
#include "lumodsettings.h"
#include "qt/quitsignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>

#include <memory>

namespace {

class IdleWorker : public QObject
{
    Q_OBJECT
public:
    explicit IdleWorker(const QVariantMap&) {}
public slots:
    void start() {}
    void stop() {}
};

} // namespace

lumodcore::WorkerFactory idleWorker()
{
    return lumodcore::workerFactory<IdleWorker>();
}

int runLumodProbe(int argc, char* argv[], const std::function<void(lumodcore::FeatureParts&)>& standIns,
                  bool gui)
{
    lumodlog::lineBufferStandardOutput();
    std::unique_ptr<QCoreApplication> application(gui ? new QApplication(argc, argv)
                                                      : new QCoreApplication(argc, argv));
    QCoreApplication& app = *application;
    orvu::installSignalHandlers();
    LumodCommandLine commandLine = parseLumodCommandLine(app.arguments(), cardProbe());
    if (commandLine.outcome == LumodCommandLine::Exit)
        return commandLine.exitStatus;

    lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    standIns(parts);
    auto* feature = new TavoFeature(commandLine.settings, parts);
    // The feature goes while the application object still exists. Capturing the local pointer by
    // reference is sound because aboutToQuit fires inside exec(), before this function returns.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&feature] {
        qInfo() << "lumod shutting down";
        delete feature;
        feature = nullptr;
    });
    qInfo() << "lumod starting up";
    feature->initialize();
    return app.exec();
}

#include "probe_main.moc"
