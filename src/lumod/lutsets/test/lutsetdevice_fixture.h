// A personality of the LUT-set family running on simulated board 0 (the 3D-LUT design loaded),
// with a library and an extra-data folder of the test's own, and what the board latched.
#pragma once

#include "monitorfixture.h"

#include "TavoFirmware.h"

#include "OAISDI.h"
#include "OAIStage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The protected state a test reads.
template <class Device>
struct Exposed : Device
{
    using Device::Device;
    using Device::luts;
    using Device::pipelineInputConfig;
    using Device::pipelineOutputConfig;
    using Device::sdiInputStatus;
    using Device::usePipelineConfig;
};

class LutSetDeviceTest : public MonitorBoard
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes, initialises and starts a device of the class; the test owns it.
    template <class Device>
    std::unique_ptr<Exposed<Device>> startDevice()
    {
        auto device = std::make_unique<Exposed<Device>>(settings);
        EXPECT_TRUE(device->initialize(firmware.get()));
        device->start();
        return device;
    }

    QString libDir() const;
    QString extraDir() const;

    // Unit 0-3: 1D LUTs of channels 0-3; 8: the 3D LUT.
    QByteArray latched(unsigned unit);
    uint32_t loads(unsigned unit);
    static QByteArray identity3D();
    static QByteArray identity1D();
    static QByteArray fileBytes(const QString& path);

    static OpenAPI::OAIStage stage(bool enabled, int entry, bool dynamic = false);

    QMap<QString, QVariant> settings;
    std::unique_ptr<TavoFirmware> firmware;
};
