// lumod with the real playout worker and a stand-in for the colour personality, which is not
// built yet: it switches the playout on when started and passes websocket RGB-triplet requests
// on to the frame store as a personality does, without any video set-up of its own. The other
// parts are lumod's own. Takes lumod's command line.
#include "TavoFeature.h"
#include "lumodsettings.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

namespace {

class StandInPersonality : public QObject
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}
    bool initialize(TavoFirmware*) { return true; }
    void start()
    {
        qDebug() << "stand-in personality: playout on";
        emit setPlayout(true);
    }
    void stop() {}
    void release() {}

signals:
    void setPlayout(bool enable);
    void setRGBTripletValueInFrameStore(const QJsonObject& obj);

public slots:
    void requestRGBTripletExpectedValue(const QJsonObject& obj) { emit setRGBTripletValueInFrameStore(obj); }
};

class StandInWorker : public QObject
{
    Q_OBJECT
public:
    explicit StandInWorker(const QVariantMap&) {}
public slots:
    void start() {}
    void stop() {}
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    LumodCommandLine commandLine = parseLumodCommandLine(app.arguments(), cardProbe());
    if (commandLine.outcome == LumodCommandLine::Exit)
        return commandLine.exitStatus;
    portad::installSignalHandlers();

    lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    if (!parts.workers[static_cast<int>(lumodcore::Role::Preview)])
        parts.workers[static_cast<int>(lumodcore::Role::Preview)] = lumodcore::workerFactory<StandInWorker>();
    parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();

    auto* feature = new TavoFeature(commandLine.settings, parts);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&feature] {
        qInfo() << "lumod shutting down";
        delete feature;
        feature = nullptr;
    });
    qInfo() << "lumod starting up";
    feature->initialize();
    return app.exec();
}

#include "playout_probe.moc"
