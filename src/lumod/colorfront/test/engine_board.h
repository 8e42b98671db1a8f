// The engine personalities' test bench: the simulated board 0 with its FPGA manager, the
// real image loader, the 3D table the board latched and the personality's signals as they
// were emitted.
#pragma once

#include "monitorfixture.h"

#include "TavoFirmware.h"
#include "OAISDI.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class EngineBoard : public MonitorBoard
{
protected:
    void SetUp() override;
    void TearDown() override;

    QVariantMap settings() const;
    // The latched 3D table as 16-bit R, G, B per point, red fastest, and its load count.
    std::vector<uint16_t> latchedCube();
    uint32_t cubeLoads();
    // The identity cube the personalities load: v(k) = trunc(k x 65535.9 / 32).
    static std::vector<uint16_t> identityCube();
    // A cube whose points all hold (v, v, v).
    static std::vector<uint16_t> constantCube(uint16_t v);

    std::unique_ptr<TavoFirmware> _firmware;
};

// Records what a personality emits (direct connections, on the test's thread).
struct EmittedSignals
{
    std::vector<int> delays;
    std::vector<float> lumaScales;
    std::vector<QString> pipelineTexts;
    std::vector<QJsonObject> triplets;

    template <class Device>
    void watch(Device& d)
    {
        QObject::connect(&d, &Device::setTextLumaScale, [this](float s) { lumaScales.push_back(s); });
        QObject::connect(&d, &Device::setPipelineConfig,
                         [this](OpenAPI::OAISDI, QString text) { pipelineTexts.push_back(text); });
        QObject::connect(&d, &Device::setRGBTripletValueInFrameStore,
                         [this](QJsonObject o) { triplets.push_back(o); });
    }
    void clear() { *this = EmittedSignals(); }
};
