// Placeholder bodies of the video set-up until each part is built: plans are empty and the
// apply functions touch no card.
#include "videosetup.h"

namespace videosetup {

bool bypassEnabled(const OAIRouting& routing)
{
    // Either flag on its own turns the bypass on; with both set the result is the same as with
    // one.
    return routing.isPipelineBypassButton() || routing.isPipelineBypassUser();
}

// The empty braces give each plan the defaults its struct declares: here no connections, mixer
// mode KVX3MIXERMODE_MIX and KVX3_FBF_ARGB for frame buffer 2.
RoutingPlan planRouting(const TavoVideoSetupView&, const TavoVideoPolicy&) { return {}; }
// The defaults read as RGB444 in and out, matrix type 3 and a gain of 1.0, which means no gain.
CscChoice chooseInputCsc(const TavoVideoSetupView&, const TavoVideoPolicy&) { return {}; }
// The OutputColour pointer is not written through, so a caller's struct keeps the values it held
// before the call.
CscChoice chooseOutputCsc(const TavoVideoSetupView&, const TavoVideoPolicy&, OutputColour*) { return {}; }
DownConversion chooseDownConversion(const TavoVideoSetupView&) { return {}; }
OAIOutputConfig describeOutput(const TavoVideoSetupView&, const TavoVideoPolicy&, const DownConversion&) { return {}; }
OutputPlan planOutput(const OAIOutputConfig&) { return {}; }
FormatChoice chooseFormat(const TavoVideoSetupView&) { return {}; }
OAISDI defaultInputDescription() { return {}; }

void setupRouting(TavoVideoSetupView&, const TavoVideoPolicy&) {}
void setupInputCSC(TavoVideoSetupView&, const TavoVideoPolicy&) {}
void setupOutputCSC(TavoVideoSetupView&, const TavoVideoPolicy&) {}
void setupOutput(TavoVideoSetupView&, const TavoVideoPolicy&, OAIOutputConfig, bool) {}
void setupDevice(TavoVideoSetupView&, const TavoVideoPolicy&) {}
// Answers true without asking the card, so a caller carries on as it would with the needed design
// loaded.
bool checkFirmware(TavoVideoSetupView&, const TavoVideoPolicy&) { return true; }

void setSdiInputState(TavoVideoSetupView&, const TavoVideoPolicy&, const OAISDI&) {}
void setSdiInputConfig(TavoVideoSetupView&, const TavoVideoPolicy&, const OAISDI&) {}
void setOutputConfig(TavoVideoSetupView&, const TavoVideoPolicy&, const OAIOutputConfig&) {}
void setRouting(TavoVideoSetupView&, const TavoVideoPolicy&, const OAIRouting&) {}

} // namespace videosetup
