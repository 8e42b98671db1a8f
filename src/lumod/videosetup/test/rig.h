// The members a personality keeps for the video set-up, a view over them and hooks that record
// what the set-up emits, so that each case sets up only the state it is about.
#pragma once

#include "videosetup.h"

#include "tavosupport.h"

#include <string>
#include <vector>

struct Rig
{
    explicit Rig(const videosetup::TavoVideoPolicy& p = videosetup::kLutFamilyPolicy) : policy(p) {}

    const videosetup::TavoVideoPolicy& policy;
    CKVX3Card card;
    TavoFirmware* firmware = nullptr;
    uint32_t deviceIndex = 0;
    KVX3EveryFrameTaskMode savedTaskMode = static_cast<KVX3EveryFrameTaskMode>(255);
    bool running = false;
    OpenAPI::OAISDI sdiInputState, sdiInputConfig, sdiInputStatus;
    OpenAPI::OAIOutputConfig outputConfig, outputStatus;
    OpenAPI::OAIRouting routing;
    OpenAPI::OAIFrameStore frameStore;
    OpenAPI::OAIPipelineStages stages;
    OpenAPI::OAISDI pipelineInputConfig, pipelineOutputConfig;
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    KVX3Channel inputChannel = KVX3_CHANNEL1;
    KVX3Channel outputChannel = KVX3_CHANNEL2;
    bool inputPresent = false;
    bool sdiDownConvertActive = false;
    bool hdmiDownConvertActive = false;
    bool usePipelineConfig = true;
    OpenAPI::OAIColorfrontConfig colorfrontConfig;
    OpenAPI::OAIVeliaConfig veliaConfig;

    // What the hooks saw, in order: "preview 0", "status", "output", "start", ...
    std::vector<std::string> events;
    std::vector<OpenAPI::OAISDI> inputReports;
    std::vector<OpenAPI::OAIOutputConfig> outputReports;
    KVX3DeviceID needed = videosetup::kLutDesignId;

    videosetup::TavoVideoSetupView view();
    int count(const std::string& event) const;
};

// Enumeration value n of a REST model's field type.
using TavoSupport::oaiEnum;

// An input description: format (KVX3), colour space, range, colorimetry, transfer, depth, 3G mode.
OpenAPI::OAISDI input(KVX3VideoFormat format, int colorSpace, int range = 2, int colorimetry = 2,
                      int transfer = 2, int depth = 2, int mode3g = 2);
