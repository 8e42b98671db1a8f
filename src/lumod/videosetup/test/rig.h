// The members a personality keeps for the video set-up, a view over them and hooks that record
// what the set-up emits, so that each case sets up only the state it is about.
#pragma once

#include "videosetup.h"

#include "tavosupport.h"

#include <string>
#include <vector>

// The card with the calls whose order a set-up is about noted in the rig's events; every call
// still goes to the board.
struct NotingCard : CKVX3Card
{
    using CKVX3Card::SetSDITransmitEnable;
    bool SetSDITransmitEnable(KVX3Channel channel, bool enable) override
    {
        events->push_back(std::string("transmit ") + (enable ? "1" : "0"));
        return CKVX3Card::SetSDITransmitEnable(channel, enable);
    }
    bool WaitForOutputVerticalInterrupt(KVX3Channel channel, uint16_t repeatCount) override
    {
        events->push_back("vertical");
        return CKVX3Card::WaitForOutputVerticalInterrupt(channel, repeatCount);
    }
    std::vector<std::string>* events = nullptr;
};

struct Rig
{
    explicit Rig(const videosetup::TavoVideoPolicy& p = videosetup::kLutFamilyPolicy) : policy(p)
    {
        card.events = &events;
    }

    const videosetup::TavoVideoPolicy& policy;
    NotingCard card;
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

// Enumeration value n of a REST model's field type, and the number a field holds.
using TavoSupport::oaiEnum;
template <class E>
int value(const E& e)
{
    return static_cast<int>(e.getValue());
}

// REST enumeration numbers, typed from the schema's lists.
constexpr int kYcbcr = 2, kRgb = 3;
constexpr int kAuto = 1, kFull = 2, kNarrow = 3;
constexpr int k709 = 2, k2020 = 3;
constexpr int kSdr = 2, kHlg = 3, kPq = 4;
constexpr int k10 = 2, k12 = 3;
constexpr int kA = 2, kB = 3;

// The three rows, as the case tables name them.
inline const videosetup::TavoVideoPolicy* const kLut = &videosetup::kLutFamilyPolicy;
inline const videosetup::TavoVideoPolicy* const kCf = &videosetup::kColorfrontPolicy;
inline const videosetup::TavoVideoPolicy* const kVe = &videosetup::kVeliaPolicy;

// An input description: format (KVX3), colour space, range, colorimetry, transfer, depth, 3G mode.
OpenAPI::OAISDI input(KVX3VideoFormat format, int colorSpace, int range = 2, int colorimetry = 2,
                      int transfer = 2, int depth = 2, int mode3g = 2);
