// The LUT family's video path: routing, converters, output and device set-up and the SDI
// input, output and routing slots, all done by the shared video set-up with the LUT row.
#include "TavoLutDevice.h"

#include "videosetup.h"

#include <QTimer>

namespace {

// Every call below that takes a policy gets this one row, so changing it changes routing,
// converters, the firmware check, device set-up and the input, output and routing slots together.
const videosetup::TavoVideoPolicy& policy()
{
    return videosetup::kLutFamilyPolicy;
}

} // namespace

// Built afresh for each use rather than kept. The hooks capture the device pointer and two members
// go in by address, so a view must not outlive the device. The hooks are how the shared code emits
// this device's signals and calls back its start, stop and set-up.
videosetup::TavoVideoSetupView TavoLutDevice::videoView()
{
    videosetup::TavoVideoSetupView v{card, firmware, deviceIndex, savedTaskMode, running,
                                     sdiInputState, sdiInputConfig, sdiInputStatus, outputConfig,
                                     outputStatus, routing, frameStore, stages,
                                     pipelineOutputConfig, videoFormat, inputChannel,
                                     outputChannel, inputPresent, sdiDownConvertActive,
                                     hdmiDownConvertActive};
    v.pipelineInputConfig = &pipelineInputConfig;
    v.usePipelineConfig = &usePipelineConfig;
    v.hooks.setPreview = [this](bool e) { emit setPreview(e); };
    v.hooks.setPlayout = [this](bool e) { emit setPlayout(e); };
    v.hooks.setTextLumaScale = [this](float s) { emit setTextLumaScale(s); };
    v.hooks.updateVideoFormat = [this] { emit updateVideoFormat(); };
    v.hooks.sdiInputStatusChanged = [this](const OpenAPI::OAISDI& s) { emit sdiInputStatusChanged(s); };
    v.hooks.outputStatusChanged = [this](const OpenAPI::OAIOutputConfig& s) {
        emit outputStatusChanged(s);
    };
    v.hooks.stopProcessingThreads = [this] { emit stopProcessingThreads(); };
    v.hooks.startProcessingThreads = [this] { emit startProcessingThreads(); };
    v.hooks.designLoadFailed = [this] { emit designLoadFailed(); };
    v.hooks.designLoaded = [this] { emit designLoaded(); };
    v.hooks.start = [this] { start(); };
    v.hooks.stop = [this] { stop(); };
    // setupDevice is virtual, so this reaches a subclass's override as well, such as the one with
    // which the test probe counts set-ups. The argument has no effect on the set-up in this class.
    v.hooks.setupDevice = [this] { setupDevice(false); };
    v.hooks.retryCardLater = [this](KVX3DeviceID needed, int delayMs) {
        // The device is the timer's context, so destroying it cancels the retry. The view is taken
        // again when the timer fires, because the one that asked for the retry may be gone by
        // then; the needed device ID is copied in.
        QTimer::singleShot(delayMs, this, [this, needed] {
            auto later = videoView();
            videosetup::bringCardBack(later, needed);
        });
    };
    return v;
}

void TavoLutDevice::setupRouting()
{
    auto v = videoView();
    videosetup::setupRouting(v, policy());
}

void TavoLutDevice::setupInputCSC()
{
    auto v = videoView();
    videosetup::setupInputCSC(v, policy());
}

void TavoLutDevice::setupOutputCSC()
{
    auto v = videoView();
    videosetup::setupOutputCSC(v, policy());
}

bool TavoLutDevice::checkFirmware()
{
    auto v = videoView();
    return videosetup::checkFirmware(v, policy());
}

void TavoLutDevice::setupDevice(bool)
{
    auto v = videoView();
    videosetup::setupDevice(v, policy());
}

void TavoLutDevice::setSdiInputState(const OpenAPI::OAISDI& state)
{
    inputLatch.take(this, state, [this](const OpenAPI::OAISDI& newest) {
        // Taken inside the callback, since the latch can run it later from the event loop: states
        // queued up behind one another end in one set-up, for the newest.
        auto v = videoView();
        videosetup::setSdiInputState(v, policy(), newest);
    });
}

void TavoLutDevice::readSdiInputState()
{
    auto v = videoView();
    videosetup::readSdiInputState(v);
}

void TavoLutDevice::setSdiInputConfig(const OpenAPI::OAISDI& config)
{
    auto v = videoView();
    videosetup::setSdiInputConfig(v, policy(), config);
}

void TavoLutDevice::setOutputConfig(const OpenAPI::OAIOutputConfig& config)
{
    auto v = videoView();
    videosetup::setOutputConfig(v, policy(), config);
}

void TavoLutDevice::setRouting(const OpenAPI::OAIRouting& newRouting)
{
    auto v = videoView();
    videosetup::setRouting(v, policy(), newRouting);
}
