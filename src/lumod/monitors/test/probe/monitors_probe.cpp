// lumod with stand-ins for the parts that are not built yet (the colour personality and the
// preview and playout workers): the real feature manager, configuration follower, FPGA image
// loader and input and status monitors, wired and started as lumod brings up a personality.
// The stand-in personality republishes the input monitor's description as its input status,
// as a personality does, without any set-up of its own. Takes lumod's command line.
#include "probe_main.h"

#include "OAISDI.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

class StandInPersonality : public QObject
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}
    bool initialize(TavoFirmware*) { return true; }
    void start() {}
    void stop() {}
    void release() {}

signals:
    void sdiInputStatusChanged(const OpenAPI::OAISDI& status);

public slots:
    void setSdiInputState(const OpenAPI::OAISDI& state)
    {
        if (state.asJson() == _last)
            return;
        _last = state.asJson();
        qDebug() << "stand-in personality: input status";
        emit sdiInputStatusChanged(state);
    }

private:
    QString _last;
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
    lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    parts.workers[static_cast<int>(lumodcore::Role::Preview)] =
        lumodcore::workerFactory<StandInWorker>();
    parts.workers[static_cast<int>(lumodcore::Role::Playout)] =
        lumodcore::workerFactory<StandInWorker>();
    parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();
    return runLumodProbe(app, parts);
}

#include "monitors_probe.moc"
