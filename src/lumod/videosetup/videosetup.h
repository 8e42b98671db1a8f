// The video set-up of every processing personality, written once: crosspoint routing, the
// input and output colour-space converters, the SDI and HDMI output set-up with its status
// report, the device set-up sequence with the FPGA image check, and the SDI input, input
// configuration, output configuration and routing slots.
//
// A personality keeps its own members (names as its class declares them) and hands the set-up
// a TavoVideoSetupView: references to those members plus the hooks through which the set-up
// emits the personality's signals and calls back into it. What differs between the LUT family,
// Colorfront and Velia is one TavoVideoPolicy row.
//
// The pure seams (routing plan, matrix choice, output description and plan, format choice)
// touch no card; the apply functions are a thin layer that runs a plan on the card.
#pragma once

#include "colorfront_mapping.h"

#include "OAIColorfrontConfig.h"
#include "OAIFrameStore.h"
#include "OAIOutputConfig.h"
#include "OAIPipelineStages.h"
#include "OAIRouting.h"
#include "OAISDI.h"
#include "OAIVeliaConfig.h"

#include "kvx3card.h"
#include "kvx3enhancedcsc.h"
#include "kvx3enums.h"
#include "kvx3utilshdr.h"

#include <cstdint>
#include <functional>
#include <vector>

class TavoFirmware;

namespace videosetup {

using OpenAPI::OAIColorfrontConfig;
using OpenAPI::OAIFrameStore;
using OpenAPI::OAIOutputConfig;
using OpenAPI::OAIPipelineStages;
using OpenAPI::OAIRouting;
using OpenAPI::OAISDI;
using OpenAPI::OAIVeliaConfig;

// The 3D-LUT design that the LUT family and Colorfront need (product form).
constexpr KVX3DeviceID kLutDesignId = static_cast<KVX3DeviceID>(0x10922400);

// ---- The per-personality differences --------------------------------------------------------

enum class Personality { LutFamily, Colorfront, Velia };

struct Crosspoint
{
    KVX3InputCrosspointID input;
    KVX3OutputCrosspointID output;
    bool operator==(const Crosspoint& o) const { return input == o.input && output == o.output; }
};

struct TavoVideoPolicy
{
    Personality personality;

    // Routing.
    bool clearRoutingFirst;                   // ClearRouting() right after the open-card test
    const Crosspoint* fixedConnections;       // the pipeline's fixed connections, in order
    int fixedConnectionCount;
    KVX3InputCrosspointID pipelineHead;       // replaced by frame buffer 2 (frame store, no input)
    KVX3OutputCrosspointID rgbOutputSource;   // output source for RGB with bypass off

    // Colour-space converters.
    const char* inputMatrixText;              // debug text before the input matrix type
    const char* outputMatrixText;             // debug text before the output matrix type

    // Output set-up.
    bool hdmiPrefer420AndRegister127;         // SetHDMIOutPrefer420(false) and bit 27 of reg 127

    // Device set-up.
    bool textLumaScaleAtStart;                // setTextLumaScale(1.0) beside setPreview(false)
    const char* referenceInputText;           // "Reference = SDI input" / "... SDI Input"
    bool colorSpaceMethodAllChannels;         // channels 0-3, else 0 and 3 only
    bool transformBeforeConverters;           // mixer FG control, transform, CSCs, routing
    bool logNeededDesign;                     // debug line with the needed id in hexadecimal
    const char* reloadMessage;                // info text before a reload, or null
    bool inputConverterOnOutputConfig;        // setOutputConfig also redoes the input converter
};

const TavoVideoPolicy& policyFor(Personality personality);
extern const TavoVideoPolicy kLutFamilyPolicy;
extern const TavoVideoPolicy kColorfrontPolicy;
extern const TavoVideoPolicy kVeliaPolicy;

// ---- The view of a personality ----------------------------------------------------------------

// What the set-up emits and calls back. Unset hooks are skipped.
struct TavoVideoHooks
{
    // Signals of the personality.
    std::function<void(bool)> setPreview;
    std::function<void(bool)> setPlayout;
    std::function<void(float)> setTextLumaScale;
    std::function<void()> updateVideoFormat;
    std::function<void(const OAISDI&)> sdiInputStatusChanged;
    std::function<void(const OAIOutputConfig&)> outputStatusChanged;
    std::function<void()> stopProcessingThreads;
    std::function<void()> startProcessingThreads;
    // Operations of the personality.
    std::function<void()> start;        // its start(): sets running, runs its set-up
    std::function<void()> stop;         // its stop(): clears running
    std::function<void()> setupDevice;  // its (virtual) setupDevice(false)
    std::function<void()> transform;    // setupColorfrontTransform / setupVeliaTransform
    std::function<KVX3DeviceID()> neededDesign; // the design it needs; unset: kLutDesignId
    // Calls bringCardBack with the design after the pause, unless the personality is gone.
    std::function<void(KVX3DeviceID, int delayMs)> retryCardLater;
    // The design it needs was not loaded: it stays stopped, its workers too, and the load is
    // tried again.
    std::function<void()> designLoadFailed;
    // The design is loaded after failed tries and the personality is up again.
    std::function<void()> designLoaded;
};

struct TavoVideoSetupView
{
    // The members in this order; the optional pointers and the hooks are set afterwards.
    TavoVideoSetupView(CKVX3Card& card_, TavoFirmware*& firmware_, uint32_t& deviceIndex_,
                       KVX3EveryFrameTaskMode& savedTaskMode_, bool& running_, OAISDI& sdiInputState_,
                       OAISDI& sdiInputConfig_, OAISDI& sdiInputStatus_, OAIOutputConfig& outputConfig_,
                       OAIOutputConfig& outputStatus_, OAIRouting& routing_, OAIFrameStore& frameStore_,
                       OAIPipelineStages& stages_, OAISDI& pipelineOutputConfig_,
                       KVX3VideoFormat& videoFormat_, KVX3Channel& inputChannel_,
                       KVX3Channel& outputChannel_, bool& inputPresent_, bool& sdiDownConvertActive_,
                       bool& hdmiDownConvertActive_)
        : card(card_), firmware(firmware_), deviceIndex(deviceIndex_), savedTaskMode(savedTaskMode_),
          running(running_), sdiInputState(sdiInputState_), sdiInputConfig(sdiInputConfig_),
          sdiInputStatus(sdiInputStatus_), outputConfig(outputConfig_), outputStatus(outputStatus_),
          routing(routing_), frameStore(frameStore_), stages(stages_),
          pipelineOutputConfig(pipelineOutputConfig_), videoFormat(videoFormat_),
          inputChannel(inputChannel_), outputChannel(outputChannel_), inputPresent(inputPresent_),
          sdiDownConvertActive(sdiDownConvertActive_), hdmiDownConvertActive(hdmiDownConvertActive_)
    {
    }

    CKVX3Card& card;
    TavoFirmware*& firmware;
    uint32_t& deviceIndex;
    KVX3EveryFrameTaskMode& savedTaskMode;
    bool& running;

    OAISDI& sdiInputState;
    OAISDI& sdiInputConfig;
    OAISDI& sdiInputStatus;
    OAIOutputConfig& outputConfig;
    OAIOutputConfig& outputStatus;
    OAIRouting& routing;
    OAIFrameStore& frameStore;
    OAIPipelineStages& stages;
    OAISDI& pipelineOutputConfig;

    KVX3VideoFormat& videoFormat;
    KVX3Channel& inputChannel;
    KVX3Channel& outputChannel;
    bool& inputPresent;
    bool& sdiDownConvertActive;
    bool& hdmiDownConvertActive;

    // LUT family only (null elsewhere).
    OAISDI* pipelineInputConfig = nullptr;
    bool* usePipelineConfig = nullptr;
    // The personality's own configuration (null for the others).
    const OAIColorfrontConfig* colorfrontConfig = nullptr;
    const OAIVeliaConfig* veliaConfig = nullptr;

    TavoVideoHooks hooks;
};

// ---- Pure seams -------------------------------------------------------------------------------

// pipelineBypassButton, else pipelineBypassUser.
bool bypassEnabled(const OAIRouting& routing);

// Routing: the connections in the order they are made, the mixer mode and frame buffer 2's format.
struct RoutingPlan
{
    bool clearFirst = false;
    std::vector<Crosspoint> connections;
    KVX3MixerKeyerMode mixerMode = KVX3MIXERMODE_MIX;
    KVX3FrameBufferFormat frameBuffer2Format = KVX3_FBF_ARGB;
};
RoutingPlan planRouting(const TavoVideoSetupView& view, const TavoVideoPolicy& policy);

// A converter programme: pixel formats, preset and the TV-mode gain (1.0: none), applied after
// the preset (post-multiplied) on the input and before it (pre-multiplied) on the output.
struct CscChoice
{
    KVX3EnhancedCSCPixelFormat inputFormat = KVX3_EnhCSC_PixelFormat_RGB444;
    KVX3EnhancedCSCPixelFormat outputFormat = KVX3_EnhCSC_PixelFormat_RGB444;
    int matrixType = 3;
    double gain = 1.0;
};
CscChoice chooseInputCsc(const TavoVideoSetupView& view, const TavoVideoPolicy& policy);
// Also yields the pipeline output range, colorimetry and transfer (REST enumeration numbers)
// that the personality writes into pipelineOutputConfig (Colorfront, Velia).
struct OutputColour
{
    int pipeRange = 0;
    int colorimetry = 0;
    int transfer = 0;
};
CscChoice chooseOutputCsc(const TavoVideoSetupView& view, const TavoVideoPolicy& policy,
                          OutputColour* colour = nullptr);

// Down-conversion of SDI output 2 and HDMI; the formats after it.
struct DownConversion
{
    KVX3VideoFormat sdiFormat = KVX3_FORMAT_UNKNOWN;
    KVX3VideoFormat sdiOutFormat = KVX3_FORMAT_UNKNOWN;
    KVX3VideoFormat hdmiOutFormat = KVX3_FORMAT_UNKNOWN;
    bool sdiActive = false;
    bool hdmiActive = false;
};
DownConversion chooseDownConversion(const TavoVideoSetupView& view);

// The output description that setupOutputCSC hands to setupOutput.
OAIOutputConfig describeOutput(const TavoVideoSetupView& view, const TavoVideoPolicy& policy,
                               const DownConversion& dc);

// Everything setupOutput programs, derived from a description.
struct OutputPlan
{
    KVX3VideoFormat sdiFormat = KVX3_FORMAT_UNKNOWN; // after the level-B mapping
    uint32_t vpidA = 0;
    uint32_t vpidB = 0;
    KVX3Standard sdiStandard{};
    bool g3 = false, g6 = false, g12 = false, is3Gb = false;
    bool rgbLevelAConversion = false;
    KVX3Standard hdmiStandard{};
    KVX3FrameRate hdmiRate{};
    bool centreCrop = false;
    bool cropped = false;
    KVX3HDMIRange hdmiRange{};
    KVX3HDMIBitDepth hdmiDepth{};
    KVX3HDMIProtocol hdmiProtocol{};
    bool hdrEnabled = false;
    HDRRegValues hdr{};
    OAIOutputConfig reported; // the description with the cropped HDMI format
};
OutputPlan planOutput(const OAIOutputConfig& config);

// Format and reference of the device set-up.
struct FormatChoice
{
    KVX3VideoFormat videoFormat = KVX3_FORMAT_UNKNOWN;
    KVX3ReferenceSource reference = KVX3_REFERENCE_FREERUN;
    bool inputPresent = false;
    bool defaulted = false; // "Unknown format using default"
};
FormatChoice chooseFormat(const TavoVideoSetupView& view);

// Colorfront's colour descriptions of its input and output (colorimetry, transfer, wide range):
// the TV choice in "TV" mode, the Live choice otherwise; unset choices give the last rows.
colorfront::ColourDescription colorfrontInputDescription(const OAIColorfrontConfig& config);
colorfront::ColourDescription colorfrontOutputDescription(const OAIColorfrontConfig& config);

// The input description reported when there is no input.
OAISDI defaultInputDescription();

// ---- Apply layer ------------------------------------------------------------------------------

void setupRouting(TavoVideoSetupView& view, const TavoVideoPolicy& policy);
void setupInputCSC(TavoVideoSetupView& view, const TavoVideoPolicy& policy);
void setupOutputCSC(TavoVideoSetupView& view, const TavoVideoPolicy& policy);
void setupOutput(TavoVideoSetupView& view, const TavoVideoPolicy& policy,
                 OAIOutputConfig config, bool ancPassthrough);
void setupDevice(TavoVideoSetupView& view, const TavoVideoPolicy& policy);
// True when the card carries the needed design, or it was loaded and the card reopened. One
// reload per set-up: a design still wrong after it is refused (critical line, stopped).
bool checkFirmware(TavoVideoSetupView& view, const TavoVideoPolicy& policy);
// Whether the card shows the design the personality needs (an unreadable design read again).
bool carriesNeededDesign(TavoVideoSetupView& view);
// The second half of a reload, the card closed: loads the design when the card does not
// carry it, reopens the card, restarts the workers and the personality. When the load fails
// or the board does not answer after it, the personality stays stopped and the hook
// `retryCardLater` runs this again later, until it is up (`designLoadFailed` when a load
// failed first, `designLoaded` once it is up after that). No try is made, nor another one
// planned, when lumod quits inside the load or the configuration wants another personality
// by now (the loader's `designStillWanted`).
bool bringCardBack(TavoVideoSetupView& view, KVX3DeviceID needed);
// The personality whose card is tried again is released, or another personality is wanted:
// its tries end (the next personality's start from the first), and a failed load the loader
// told as tried again is told as no longer tried.
void endDesignTries(TavoFirmware* firmware);

// The SDI input as it arrives now, read once from the card into the view's input state: a
// personality starts on it, so the input monitor's first report (the same description) sets
// nothing up again.
void readSdiInputState(TavoVideoSetupView& view);

// ---- Slots ------------------------------------------------------------------------------------

void setSdiInputState(TavoVideoSetupView& view, const TavoVideoPolicy& policy, const OAISDI& state);
void setSdiInputConfig(TavoVideoSetupView& view, const TavoVideoPolicy& policy, const OAISDI& config);
void setOutputConfig(TavoVideoSetupView& view, const TavoVideoPolicy& policy,
                     const OAIOutputConfig& config);
void setRouting(TavoVideoSetupView& view, const TavoVideoPolicy& policy, const OAIRouting& routing);

} // namespace videosetup
