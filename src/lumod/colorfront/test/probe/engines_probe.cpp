// lumod with stand-ins for the preview and playout workers that log what the personality sends
// them: the real feature manager, configuration follower, image loader, monitors and
// personalities. Takes lumod's command line.
#include "probe_main.h"

#include "OAIFrameStore.h"
#include "OAILibraryControl.h"
#include "OAILibraryEntry.h"
#include "OAINetDevice.h"
#include "OAIOverlay.h"
#include "OAISDI.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// Every slot a personality's connection rows name on the preview and the playout.
class StandInWorker : public QObject
{
    Q_OBJECT
public:
    explicit StandInWorker(const QVariantMap&) {}
public slots:
    void start() {}
    void stop() {}
    void updateSystemConfig(const OpenAPI::OAISystemConfig&) {}
    void setFrameStore(const OpenAPI::OAIFrameStore&) {}
    void setImageLibrary(QList<OpenAPI::OAILibraryEntry>) {}
    void setOverlay(const OpenAPI::OAIOverlay&) {}
    void setLibraryControl(const OpenAPI::OAILibraryControl&) {}
    void setOverlayLibrary(QList<OpenAPI::OAILibraryEntry>) {}
    void setNetDeviceList(QList<OpenAPI::OAINetDevice>) {}
    void setStatus(const OpenAPI::OAIStatus&) {}
    void updateVideoFormat() {}
    void setSdiInputStatus(const OpenAPI::OAISDI&) {}
    void setPreview(bool) {}
    void setPlayout(bool) {}
    void setPipelineConfig(const OpenAPI::OAISDI&, QString text) { qInfo().noquote() << "pipeline text:" << text.trimmed(); }
    void setTextLumaScale(float scale) { qInfo() << "text luma scale" << scale; }
    void delayPreview(int ms) { qInfo() << "preview delayed" << ms; }
    void requestFrameGrab(bool) {}
    void setRGBTripletValueInFrameStore(const QJsonObject&) {}
};

} // namespace

int main(int argc, char* argv[])
{
    return runLumodProbe(argc, argv, [](lumodcore::FeatureParts& parts) {
        parts.workers[static_cast<int>(lumodcore::Role::Preview)] = lumodcore::workerFactory<StandInWorker>();
        parts.workers[static_cast<int>(lumodcore::Role::Playout)] = lumodcore::workerFactory<StandInWorker>();
    });
}

#include "engines_probe.moc"
