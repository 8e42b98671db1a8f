// lumod with a stand-in for the colour personality: the real feature manager, configuration
// follower, monitors and preview worker, wired and started as lumod brings up a personality.
// The stand-in asks for live pictures and tells the preview that the video format is set, as a
// personality does at the end of its set-up; the routing is the test's. Takes lumod's command
// line.
#include "TavoFeature.h"
#include "probe_main.h"

#include <QDebug>

namespace {

class StandInPersonality : public ProbePersonality
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}
    void start()
    {
        qDebug() << "stand-in personality: preview on";
        emit updateVideoFormat();
        emit setPreview(true);
    }

signals:
    void updateVideoFormat();
    void setPreview(bool enable);
};

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(
        argc, argv,
        [](lumodcore::FeatureParts& parts) {
            parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();
        },
        true);
}

#include "preview_probe.moc"
