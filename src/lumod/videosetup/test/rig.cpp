/*
 * Builds the view through which the video set-up works on a test's own state, and records what the
 * set-up emits. Each hook appends a short string to one shared event list, so a test can check
 * order as well as occurrence, and the two status hooks also keep the reported values. The hooks
 * that start, set up or check firmware call back into the real set-up code with a newly built
 * view. They capture the rig's address, so the rig must stay in place for as long as a view is
 * used.
 */
#include "rig.h"

#include <algorithm>

using namespace videosetup;

TavoVideoSetupView Rig::view()
{
    TavoVideoSetupView v{card, firmware, deviceIndex, savedTaskMode, running, sdiInputState,
                         sdiInputConfig, sdiInputStatus, outputConfig, outputStatus, routing,
                         frameStore, stages, pipelineOutputConfig, videoFormat, inputChannel,
                         outputChannel, inputPresent, sdiDownConvertActive, hdmiDownConvertActive};
    // Each personality gets only the pointers to its own configuration; the others keep the view's
    // defaults, so the policy must be settled before view() is called.
    if (policy.personality == Personality::LutFamily) {
        v.pipelineInputConfig = &pipelineInputConfig;
        v.usePipelineConfig = &usePipelineConfig;
    }
    if (policy.personality == Personality::Colorfront)
        v.colorfrontConfig = &colorfrontConfig;
    if (policy.personality == Personality::Velia)
        v.veliaConfig = &veliaConfig;
    TavoVideoHooks& h = v.hooks;
    h.setPreview = [this](bool e) { events.push_back(std::string("preview ") + (e ? "1" : "0")); };
    h.setPlayout = [this](bool e) { events.push_back(std::string("playout ") + (e ? "1" : "0")); };
    h.setTextLumaScale = [this](float) { events.push_back("luma"); };
    h.updateVideoFormat = [this] { events.push_back("format"); };
    h.sdiInputStatusChanged = [this](const OpenAPI::OAISDI& s) {
        events.push_back("status");
        inputReports.push_back(s);
    };
    h.outputStatusChanged = [this](const OpenAPI::OAIOutputConfig& s) {
        events.push_back("output");
        outputReports.push_back(s);
    };
    h.stopProcessingThreads = [this] { events.push_back("stop threads"); };
    h.startProcessingThreads = [this] { events.push_back("start threads"); };
    h.retryCardLater = [this](KVX3DeviceID, int) { events.push_back("retry"); };
    h.designLoadFailed = [this] { events.push_back("load failed"); };
    h.designLoaded = [this] { events.push_back("loaded"); };
    h.stop = [this] {
        events.push_back("stop");
        running = false;
    };
    // The event and the running flag are recorded before the nested set-up, so its own events
    // follow "start" and its view is built with running already true.
    h.start = [this] {
        events.push_back("start");
        running = true;
        TavoVideoSetupView again = view();
        videosetup::setupDevice(again, policy);
    };
    h.setupDevice = [this] {
        events.push_back("setup");
        TavoVideoSetupView again = view();
        videosetup::setupDevice(again, policy);
    };
    // For the LUT family these two hooks stay unassigned.
    if (policy.personality != Personality::LutFamily) {
        h.transform = [this] {
            events.push_back("transform");
            TavoVideoSetupView again = view();
            videosetup::checkFirmware(again, policy);
        };
        // Returns the rig's needed member at the time of the call, so a test can change the design
        // after building the view.
        h.neededDesign = [this] { return needed; };
    }
    return v;
}

// Compares whole strings: "preview" does not count "preview 1".
int Rig::count(const std::string& event) const
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

OpenAPI::OAISDI input(KVX3VideoFormat format, int colorSpace, int range, int colorimetry, int transfer,
                      int depth, int mode3g)
{
    OpenAPI::OAISDI s;
    s.setFormat(TavoSupport::convertToOAI(format));
    s.setColorSpace(oaiEnum<OpenAPI::OAIColorSpace>(colorSpace));
    s.setRgbRange(oaiEnum<OpenAPI::OAIRgbRange>(range));
    s.setColorimetry(oaiEnum<OpenAPI::OAIColorimetry>(colorimetry));
    s.setTransfer(oaiEnum<OpenAPI::OAITransfer>(transfer));
    s.setBitDepth(oaiEnum<OpenAPI::OAIBitDepth>(depth));
    // The scan mode is the one field the caller cannot choose; a test that needs another must set
    // it on the result.
    s.setScanMode(oaiEnum<OpenAPI::OAIScanMode>(2));
    s.setSdiMode3g(oaiEnum<OpenAPI::OAISdiMode3g>(mode3g));
    return s;
}
