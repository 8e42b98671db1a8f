// Processing personality 3: the 3D LUT carries a cube rendered by the parametric LUT engine
// from "colorfrontConfig"; routing, converters and output come from the shared video set-up.
#pragma once

#include "engine_cube.h"
#include "sdiinputlatch.h"
#include "parametric_lut.h"

#include "OAIColorfrontConfig.h"
#include "OAIFrameStore.h"
#include "OAIOutputConfig.h"
#include "OAIPipelineStages.h"
#include "OAIRouting.h"
#include "OAISDI.h"

#include "kvx3card.h"
#include "kvx3enums.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// Forward declarations are enough for the pointers, references and return types below; code that
// calls view or policy needs the full definitions.
class TavoFirmware;
namespace videosetup {
struct TavoVideoSetupView;
struct TavoVideoPolicy;
}

// Has no QObject parent, so its creator must delete it. Call initialize before start, since start
// works on the opened card; release frees the engine and gives up the card.
class TavoColorfrontDevice : public QObject
{
    Q_OBJECT
public:
    explicit TavoColorfrontDevice(const QMap<QString, QVariant>& settings);
    ~TavoColorfrontDevice() override;

    bool initialize(TavoFirmware* firmware);
    void release();
    void start();
    void stop();
    bool bypassEnabled() const;

public slots:
    // Applied to the card at once while running, otherwise just stored.
    void setColorfrontConfig(OpenAPI::OAIColorfrontConfig colorfrontConfig);
    void setStages(OpenAPI::OAIPipelineStages stages);
    void setFrameStore(OpenAPI::OAIFrameStore frameStore);
    void requestRGBTripletExpectedValue(QJsonObject obj);
    void setSdiInputConfig(OpenAPI::OAISDI config);
    void setOutputConfig(OpenAPI::OAIOutputConfig config);
    void setRouting(OpenAPI::OAIRouting routing);
    void setSdiInputState(OpenAPI::OAISDI state);

signals:
    void updateVideoFormat();
    void setPreview(bool enable);
    void setPlayout(bool enable);
    void sdiInputStatusChanged(OpenAPI::OAISDI status);
    void outputStatusChanged(OpenAPI::OAIOutputConfig status);
    void stopProcessingThreads();
    void startProcessingThreads();
    void designLoadFailed();
    void designLoaded();
    void setRGBTripletValueInFrameStore(QJsonObject obj);
    void setPipelineConfig(OpenAPI::OAISDI pipelineConfig, QString pipelineString);
    void delayPreview(int delayMs);
    void setTextLumaScale(float scale);

private:
    // The shared helpers take this object by reference and need its private members, such as view
    // and policy.
    friend struct EngineDevice;
    static const videosetup::TavoVideoPolicy& policy();
    void setupDevice(bool);
    void write3DLUTtoHW();
    void initialize3DLUT();
    void set3DLUTData(RGBValues<unsigned short>* values);
    void setupColorfrontTransform();
    videosetup::TavoVideoSetupView view();

    QMap<QString, QVariant> settings;
    // Borrowed from the caller of initialize and not deleted here; it is passed on again in
    // release, so it must live until then.
    TavoFirmware* firmware = nullptr;
    CKVX3Card card;
    // Taken from the "device" setting; a missing or non-numeric value becomes 0.
    uint32_t deviceIndex;
    // Passed to openCard and later to releaseCard, so it must keep its value between the two.
    KVX3EveryFrameTaskMode savedTaskMode = static_cast<KVX3EveryFrameTaskMode>(255);
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    bool inputPresent = false;
    bool sdiDownConvertActive = false;
    bool hdmiDownConvertActive = false;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    KVX3Channel outputChannel = KVX3_CHANNEL2;
    OpenAPI::OAIColorfrontConfig colorfrontConfig;
    OpenAPI::OAISDI sdiInputState;
    // Stands between setSdiInputState and the shared set-up and decides which state is applied.
    videosetup::SdiInputLatch inputLatch;
    OpenAPI::OAISDI sdiInputConfig;
    OpenAPI::OAISDI sdiInputStatus;
    OpenAPI::OAIOutputConfig outputConfig;
    OpenAPI::OAIOutputConfig outputStatus;
    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAIPipelineStages stages;
    // Sent together with the overlay text whenever the colorfront configuration changes.
    OpenAPI::OAISDI pipelineOutputConfig;
    // True between start and stop; decides whether a new colorfront configuration touches the
    // card.
    bool running = false;
    // The cube most recently prepared for the card. It starts as all zeros, which would show
    // black, so it must be filled before it is written.
    EngineCube lutTable;
    // Owned here. Null before initialize and after release, which makes the transform choose the
    // identity cube.
    ParametricLut* engine = nullptr;
};
