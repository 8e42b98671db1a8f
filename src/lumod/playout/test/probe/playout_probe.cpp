// lumod with the real playout worker and a stand-in for the colour personality, which is not
// built yet: it switches the playout on when started and passes websocket RGB-triplet requests
// on to the frame store as a personality does, without any video set-up of its own. The preview
// is an idle stand-in too: while the frame store is off it plays its overlay ring (frames 8 to
// 11) out of the playout's frame buffer, which would put its frames, not the playout's, on air.
// The other parts are lumod's own. Takes lumod's command line.
#include "TavoFeature.h"
#include "probe_main.h"

#include <QDebug>
#include <QJsonObject>

namespace {

class StandInPersonality : public ProbePersonality
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}
    void start()
    {
        qDebug() << "stand-in personality: playout on";
        emit setPlayout(true);
    }

signals:
    void setPlayout(bool enable);
    void setRGBTripletValueInFrameStore(const QJsonObject& obj);

public slots:
    void requestRGBTripletExpectedValue(const QJsonObject& obj) { emit setRGBTripletValueInFrameStore(obj); }
};

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(argc, argv, [](lumodcore::FeatureParts& parts) {
        parts.workers[static_cast<int>(lumodcore::Role::Preview)] = idleWorker();
        parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();
    });
}

#include "playout_probe.moc"
