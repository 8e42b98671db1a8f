// Processing personality 2: the Velia HDR/SDR conversion, run either on one of the engine
// designs (parameters in the engine registers) or on the 3D-LUT design as a rendered cube in
// frame 20. Routing, converters and output come from the shared video set-up.
#pragma once

#include "engine_cube.h"
#include "sdiinputlatch.h"
#include "velia_engine.h"

#include "OAIFrameStore.h"
#include "OAIOutputConfig.h"
#include "OAIPipelineStages.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIVeliaConfig.h"

#include "kvx3card.h"
#include "kvx3enums.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class TavoFirmware;
namespace videosetup {
struct TavoVideoSetupView;
struct TavoVideoPolicy;
}

class TavoVeliaDevice : public QObject
{
    Q_OBJECT
public:
    explicit TavoVeliaDevice(const QMap<QString, QVariant>& settings);
    ~TavoVeliaDevice() override;

    bool initialize(TavoFirmware* firmware);
    void release();
    void start();
    void stop();
    bool bypassEnabled() const;

public slots:
    void setVeliaConfig(OpenAPI::OAIVeliaConfig veliaConfig);
    void setStages(OpenAPI::OAIPipelineStages stages);
    void setFrameStore(OpenAPI::OAIFrameStore frameStore);
    void requestRGBTripletExpectedValue(QJsonObject obj);
    void setSdiInputState(OpenAPI::OAISDI state);
    void setSdiInputConfig(OpenAPI::OAISDI config);
    void setOutputConfig(OpenAPI::OAIOutputConfig config);
    void setRouting(OpenAPI::OAIRouting routing);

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
    void setTextLumaScale(float scale);

private:
    friend struct EngineDevice;
    static const videosetup::TavoVideoPolicy& policy();
    // The design a set-up loads follows from the configuration: until the first one arrived
    // (logged) there is nothing to set up.
    bool configured() const;
    void setupDevice(bool);
    void setupVeliaTransform();
    void setupVeliaWidget();
    void set3DLUTData(RGBValues<unsigned short>* values);
    void write3DLUTtoHW();
    KVX3DeviceID neededDesign() const;
    videosetup::TavoVideoSetupView view();

    QMap<QString, QVariant> settings;
    uint32_t deviceIndex;
    TavoFirmware* firmware = nullptr;
    CKVX3Card card;
    KVX3EveryFrameTaskMode savedTaskMode = static_cast<KVX3EveryFrameTaskMode>(255);
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    KVX3Channel outputChannel = KVX3_CHANNEL2;
    bool inputPresent = false;
    bool sdiDownConvertActive = false;
    bool hdmiDownConvertActive = false;
    OpenAPI::OAIVeliaConfig veliaConfig;
    OpenAPI::OAISDI sdiInputState;
    videosetup::SdiInputLatch inputLatch;
    OpenAPI::OAISDI sdiInputConfig;
    OpenAPI::OAISDI sdiInputStatus;
    OpenAPI::OAIOutputConfig outputConfig;
    OpenAPI::OAIOutputConfig outputStatus;
    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAIPipelineStages stages;
    OpenAPI::OAISDI pipelineOutputConfig;
    bool running = false;
    // The engine record: the block's values as written to the engine registers, with the
    // engine choice.
    velia::EngineRecord engineRecord;
    QMap<int, KVX3DeviceID> engineChoiceMap;
    EngineCube lut3D;
};
