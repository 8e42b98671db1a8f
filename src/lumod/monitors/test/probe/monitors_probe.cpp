// lumod with stand-ins for the parts that are not built yet (the colour personality and the
// preview and playout workers): the real feature manager, configuration follower, FPGA image
// loader and input and status monitors, wired and started as lumod brings up a personality.
// The stand-in personality republishes the input monitor's description as its input status,
// as a personality does, without any set-up of its own; LUMOD_PROBE_PERSONALITY=real runs the
// build's own LUT personality in its place. Takes lumod's command line.
#include "TavoFeature.h"
#include "probe_main.h"

#include "OAISDI.h"

#include <QDebug>

namespace {

class StandInPersonality : public ProbePersonality
{
    Q_OBJECT
public:
    explicit StandInPersonality(const QVariantMap&) {}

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

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(argc, argv, [](lumodcore::FeatureParts& parts) {
        parts.workers[static_cast<int>(lumodcore::Role::Preview)] = idleWorker();
        parts.workers[static_cast<int>(lumodcore::Role::Playout)] = idleWorker();
        // LUMOD_PROBE_PERSONALITY=real keeps the build's own LUT personality (the video set-up's
        // end-to-end test); otherwise the stand-in.
        const bool realPersonality = qgetenv("LUMOD_PROBE_PERSONALITY") == "real"
            && parts.devices[TavoFeature::ePersonalityLut].create;
        if (!realPersonality)
            parts.devices[TavoFeature::ePersonalityLut] = lumodcore::deviceOps<StandInPersonality>();
    });
}

#include "monitors_probe.moc"
