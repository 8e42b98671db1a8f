// The preview worker on a clocked simulated board at 720p59.94, with a 12-bit RGB picture on
// SDI input 1 and the crosspoints routed by the LUT family's own routing. The worker runs on
// the test's thread; each tick is called after the board's clock has moved on.
#pragma once

#include "TavoPreview.h"

#include "tavosupport.h"
#include "videosetup.h"

#include "kvx3devicescanner.h"
#include "kvx3syscallport.h"
#include "simfixture.h"

#include <QThread>

#include <memory>
#include <vector>

namespace previewbench {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// The members of a personality that its routing reads.
struct PersonalityState {
    TavoFirmware* firmware = nullptr;
    uint32_t deviceIndex = 0;
    KVX3EveryFrameTaskMode savedTaskMode = static_cast<KVX3EveryFrameTaskMode>(0);
    bool running = true;
    OpenAPI::OAISDI sdiInputState, sdiInputConfig, sdiInputStatus, pipelineOutputConfig;
    OpenAPI::OAIOutputConfig outputConfig, outputStatus;
    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAIPipelineStages stages;
    KVX3VideoFormat videoFormat = KVX3_FORMAT_720p_5994;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    KVX3Channel outputChannel = KVX3_CHANNEL2;
    bool inputPresent = true;
    bool sdiDownConvertActive = false;
    bool hdmiDownConvertActive = false;
};

class PreviewBench : public simtest::SimBoardTest
{
protected:
    kvx3sim::ClockMode Mode() const override { return kvx3sim::ClockMode::Clocked; }

    void SetUp() override
    {
        SimBoardTest::SetUp();
        KVX3InstallSyscallPort(&KVX3SimulatedSyscallPort());
        lib = QString::fromStdString(folder_) + "/lib";
        ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, setup));
        ASSERT_TRUE(setup.SetVideoFormat(KVX3_FORMAT_720p_5994));
        // A smooth 12-bit RGB picture on SDI input 1 and its link pair.
        kvx3sim::Picture p;
        p.width = kWidth;
        p.height = kHeight;
        p.format = kvx3sim::PictureFormat::RGB444_12;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                p.samples.push_back(uint16_t(x * 4095 / (kWidth - 1)));
                p.samples.push_back(uint16_t(y * 4095 / (kHeight - 1)));
                p.samples.push_back(uint16_t((x + y) * 4095 / (kWidth + kHeight - 2)));
            }
        }
        input = p.samples;
        std::string error;
        ASSERT_TRUE(kvx3sim::SetInputPicture(folder_, 0, 0, p, &error)) << error;
        personality.sdiInputStatus.setFormat(TavoSupport::convertToOAI(KVX3_FORMAT_720p_5994));
        personality.sdiInputStatus.setColorSpace(TavoSupport::oaiEnum<OpenAPI::OAIColorSpace>(3)); // RGB

        QMap<QString, QVariant> settings;
        settings["device"] = 0;
        settings["libDir"] = lib;
        preview = std::make_unique<TavoPreview>(settings);
        QObject::connect(preview.get(), &TavoPreview::previewChanged,
                         [this](const OpenAPI::OAIPreview& p) { previews << p; });
        QObject::connect(preview.get(), &TavoPreview::frameGrabChanged,
                         [this](const OpenAPI::OAIFrame& f) { grabs << f; });
    }

    void TearDown() override
    {
        if (preview)
            preview->stop();
        preview.reset();
        setup.Close();
        KVX3InstallSyscallPort(nullptr);
        SimBoardTest::TearDown();
    }

    // The crosspoints, mixer mode and frame buffer 2's format as the LUT family sets them for
    // the frame store's state.
    void routeAsPersonality(bool frameStoreOn)
    {
        PersonalityState& s = personality;
        s.frameStore.setEnabled(frameStoreOn);
        videosetup::TavoVideoSetupView view{setup, s.firmware, s.deviceIndex, s.savedTaskMode, s.running,
                                            s.sdiInputState, s.sdiInputConfig, s.sdiInputStatus,
                                            s.outputConfig, s.outputStatus, s.routing, s.frameStore,
                                            s.stages, s.pipelineOutputConfig, s.videoFormat,
                                            s.inputChannel, s.outputChannel, s.inputPresent,
                                            s.sdiDownConvertActive, s.hdmiDownConvertActive};
        videosetup::setupRouting(view, videosetup::kLutFamilyPolicy);
    }

    // Started with live pictures wanted and the start delay run out.
    void startLive()
    {
        preview->start();
        preview->setPreview(true);
        preview->updateVideoFormat();
        ticks(preview->pendingDelayTicks());
        ASSERT_EQ(preview->pendingDelayTicks(), 0);
        ticks(3); // the capture ring holds frames of this routing
        previews.clear();
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            QThread::msleep(40); // more than two frames of 59.94
            preview->updatePreview();
        }
    }

    QString lib;
    CKVX3Card setup;
    PersonalityState personality;
    std::vector<uint16_t> input;
    std::unique_ptr<TavoPreview> preview;
    QList<OpenAPI::OAIPreview> previews;
    QList<OpenAPI::OAIFrame> grabs;
};

} // namespace previewbench
