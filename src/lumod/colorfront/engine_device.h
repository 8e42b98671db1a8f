// What the two engine personalities (Colorfront and Velia) share beyond the video set-up:
// the card's open and release steps, the stage and frame-store slots and the set-up view
// over their members. Each class befriends EngineDevice; the member names are the same.
#pragma once

#include "tavosupport.h"
#include "videosetup.h"

#include "kvx3card.h"

#include <QTimer>

namespace enginedevice {

// Opens card `index`, logs it open, saves the every-frame mode, turns the services off and
// clears the routing; false (critical line) when the card cannot be opened or is not ready.
bool openCard(CKVX3Card& card, uint32_t index, KVX3EveryFrameTaskMode& savedTaskMode);
// Ends the personality's tries of its design, restores the every-frame mode and closes an
// open card.
void releaseCard(CKVX3Card& card, KVX3EveryFrameTaskMode savedTaskMode, TavoFirmware* firmware);

} // namespace enginedevice

struct EngineDevice
{
    template <class D>
    static videosetup::TavoVideoSetupView view(D& d)
    {
        videosetup::TavoVideoSetupView v{d.card, d.firmware, d.deviceIndex, d.savedTaskMode, d.running,
                                         d.sdiInputState, d.sdiInputConfig, d.sdiInputStatus,
                                         d.outputConfig, d.outputStatus, d.routing, d.frameStore,
                                         d.stages, d.pipelineOutputConfig, d.videoFormat,
                                         d.inputChannel, d.outputChannel, d.inputPresent,
                                         d.sdiDownConvertActive, d.hdmiDownConvertActive};
        D* p = &d;
        v.hooks.setPreview = [p](bool on) { emit p->setPreview(on); };
        v.hooks.setPlayout = [p](bool on) { emit p->setPlayout(on); };
        v.hooks.setTextLumaScale = [p](float scale) { emit p->setTextLumaScale(scale); };
        v.hooks.updateVideoFormat = [p] { emit p->updateVideoFormat(); };
        v.hooks.sdiInputStatusChanged = [p](const OpenAPI::OAISDI& s) { emit p->sdiInputStatusChanged(s); };
        v.hooks.outputStatusChanged = [p](const OpenAPI::OAIOutputConfig& s) { emit p->outputStatusChanged(s); };
        v.hooks.stopProcessingThreads = [p] { emit p->stopProcessingThreads(); };
        v.hooks.startProcessingThreads = [p] { emit p->startProcessingThreads(); };
        v.hooks.designLoadFailed = [p] { emit p->designLoadFailed(); };
        v.hooks.designLoaded = [p] { emit p->designLoaded(); };
        v.hooks.start = [p] { p->start(); };
        v.hooks.stop = [p] { p->stop(); };
        v.hooks.setupDevice = [p] { p->setupDevice(false); };
        v.hooks.retryCardLater = [p](KVX3DeviceID needed, int delayMs) {
            QTimer::singleShot(delayMs, p, [p, needed] {
                auto later = p->view();
                videosetup::bringCardBack(later, needed);
            });
        };
        return v;
    }

    // Only the CSC filter of the stages matters to these personalities.
    template <class D>
    static void setStages(D& d, const OpenAPI::OAIPipelineStages& stages)
    {
        const auto previousFilter = d.stages.getCscFilter().getValue();
        d.stages = stages;
        if (d.stages.getCscFilter().getValue() != previousFilter) {
            auto v = d.view();
            videosetup::setupInputCSC(v, D::policy());
            videosetup::setupOutputCSC(v, D::policy());
        }
    }

    // A new set-up when the frame store is switched, or is on with another format.
    template <class D>
    static void setFrameStore(D& d, const OpenAPI::OAIFrameStore& frameStore)
    {
        const bool wasEnabled = d.frameStore.isEnabled();
        d.frameStore = frameStore;
        const KVX3VideoFormat format = TavoSupport::convertToKVX3(d.frameStore.getFormat());
        if (d.running
            && (wasEnabled != d.frameStore.isEnabled() || (d.frameStore.isEnabled() && format != d.videoFormat)))
            d.setupDevice(false);
    }

    // A slot of the shared set-up, run over the personality's view.
    template <class D, class Model>
    static void forward(D& d, void (*slot)(videosetup::TavoVideoSetupView&, const videosetup::TavoVideoPolicy&,
                                           const Model&),
                        const Model& model)
    {
        auto v = d.view();
        slot(v, D::policy(), model);
    }
};
