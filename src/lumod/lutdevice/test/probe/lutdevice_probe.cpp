// lumod with the real LUT personality, feature manager, configuration follower, image loader and
// monitors, and two small stand-ins for the preview and playout workers: the playout stand-in
// hands an expected RGB triplet straight to the preview stand-in, which answers it as measured
// (no pixel goes on air), so the websocket reply carries the personality's expected values.
// Takes lumod's command line.
#include "probe_main.h"

#include <QJsonObject>

namespace {

class StandInPlayout : public QObject
{
    Q_OBJECT
public:
    explicit StandInPlayout(const QVariantMap&) {}
signals:
    void getRGBTripletActualValue(const QJsonObject& obj);
public slots:
    void start() {}
    void stop() {}
    void setRGBTripletValueInFrameStore(const QJsonObject& obj) { emit getRGBTripletActualValue(obj); }
};

class StandInPreview : public QObject
{
    Q_OBJECT
public:
    explicit StandInPreview(const QVariantMap&) {}
signals:
    void rgbTripletChanged(const QJsonObject& obj);
public slots:
    void start() {}
    void stop() {}
    void requestRGBTripletActualValue(const QJsonObject& obj) { emit rgbTripletChanged(obj); }
};

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(argc, argv, [](lumodcore::FeatureParts& parts) {
        parts.workers[static_cast<int>(lumodcore::Role::Preview)] =
            lumodcore::workerFactory<StandInPreview>();
        parts.workers[static_cast<int>(lumodcore::Role::Playout)] =
            lumodcore::workerFactory<StandInPlayout>();
    });
}

#include "lutdevice_probe.moc"
