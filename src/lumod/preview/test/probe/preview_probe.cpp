// lumod with a stand-in for the colour personality, which is not built yet: the real feature
// manager, configuration follower, monitors and preview worker, wired and started as lumod
// brings up a personality. The stand-in asks for live pictures and tells the preview that the
// video format is set, as a personality does at the end of its set-up; the routing is the test's.
// Takes lumod's command line.
#include "probe_main.h"

#include <QDebug>
#include <QGuiApplication>

namespace {

class StandInPersonality : public QObject
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}
    bool initialize(TavoFirmware*) { return true; }
    void start()
    {
        qDebug() << "stand-in personality: preview on";
        emit updateVideoFormat();
        emit setPreview(true);
    }
    void stop() {}
    void release() {}

signals:
    void updateVideoFormat();
    void setPreview(bool enable);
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
    QGuiApplication app(argc, argv);
    lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    if (!parts.workers[static_cast<int>(lumodcore::Role::Playout)])
        parts.workers[static_cast<int>(lumodcore::Role::Playout)] = lumodcore::workerFactory<StandInWorker>();
    parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();
    return runLumodProbe(app, parts);
}

#include "preview_probe.moc"
