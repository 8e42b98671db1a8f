// Crosspoint routing of the personalities: the plan as an ordered connection list, and its
// application to the card. A later connection to the same input replaces an earlier one, so
// the order of the plan decides the result.
#include "videosetup.h"

#include "enumvalues.h"

namespace videosetup {

namespace {

// Appends to the caller's plan through a reference and touches no hardware. Repeated inputs are
// kept in the list; their order settles which one holds.
struct Planner
{
    RoutingPlan& plan;
    bool sdiDownConvert;
    bool hdmiDownConvert;

    void connect(KVX3InputCrosspointID in, KVX3OutputCrosspointID out) { plan.connections.push_back({in, out}); }

    // SDI output 2 (through dual-link out 2 for RGB) and HDMI from `source`, each through the
    // 4K down-converter when its flag is set.
    void outputs(bool rgb, KVX3OutputCrosspointID source)
    {
        const KVX3OutputCrosspointID converted = rgb ? KVX3_Xpt4KDownConverterOutRGB : KVX3_Xpt4KDownConverterOut;
        const KVX3InputCrosspointID sdiIn = rgb ? KVX3_XptDualLinkOut2Input : KVX3_XptSDIOut2Input;
        // There is one down-converter for both connectors. With both flags set its input is
        // connected twice to the same source, and SDI and HDMI share its output.
        if (sdiDownConvert) {
            connect(KVX3_Xpt4KDCQ1Input, source);
            connect(sdiIn, converted);
        } else {
            connect(sdiIn, source);
        }
        if (rgb) {
            connect(KVX3_XptSDIOut2Input, KVX3_XptDuallinkOut2);
            connect(KVX3_XptSDIOut2InputDS2, KVX3_XptDuallinkOut2DS2);
        } else {
            // YCbCr needs no second stream. Black replaces the dual-link stream that an earlier
            // RGB set-up may have left there when the routing is not cleared first.
            connect(KVX3_XptSDIOut2InputDS2, KVX3_XptBlack);
        }
        if (hdmiDownConvert) {
            connect(KVX3_Xpt4KDCQ1Input, source);
            connect(KVX3_XptHDMIOutInput, converted);
        } else {
            connect(KVX3_XptHDMIOutInput, source);
        }
    }
};

} // namespace

bool bypassEnabled(const OAIRouting& routing)
{
    return routing.isPipelineBypassButton() || routing.isPipelineBypassUser();
}

// Builds the whole plan without writing to the card. The base connections come first and the
// special cases are appended as overrides. Example: the LUT family without an input first gets
// LUT1 from converter 1, then the same LUT1 input from frame buffer 2, which holds.
RoutingPlan planRouting(const TavoVideoSetupView& view, const TavoVideoPolicy& policy)
{
    RoutingPlan plan;
    plan.clearFirst = policy.clearRoutingFirst;
    Planner p{plan, view.sdiDownConvertActive, view.hdmiDownConvertActive};

    const bool inputRgb = num(view.sdiInputStatus.getColorSpace()) == kColorSpaceRgb;
    const bool outputRgb = num(view.outputStatus.getColorSpace()) == kColorSpaceRgb;
    const bool bypass = bypassEnabled(view.routing);
    const bool tapInput = num(view.routing.getPreviewTap()) == kPreviewTapInput;

    // Must stay the first thing added: setupRouting splits the plan after exactly this many
    // entries, and the overrides below have to come later.
    for (int i = 0; i < policy.fixedConnectionCount; ++i)
        plan.connections.push_back(policy.fixedConnections[i]);

    // RGB arrives through the dual-link receiver, YCbCr directly from the SDI input. Converter 1
    // is fed even in bypass, because the preview of a YCbCr input needs its RGB output.
    const KVX3OutputCrosspointID bypassSource = inputRgb ? KVX3_XptDuallinkIn1 : KVX3_XptSDIIn1;
    p.connect(KVX3_XptCSC1VidInput, bypassSource);

    // A bypassed signal leaves in the form it came in, so the input colour space decides here;
    // otherwise the output colour space does.
    if (bypass)
        p.outputs(inputRgb, bypassSource);
    else
        p.outputs(outputRgb, outputRgb ? policy.rgbOutputSource : KVX3_XptCSC4VidYUV);

    if (!bypass) {
        p.connect(KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB);
        // Overrides the line above when the preview taps the input: frame buffer 1 then shows
        // converter 1 instead of the mixer.
        p.connect(KVX3_XptFrameBuffer1Input, tapInput ? KVX3_XptCSC1VidRGB : KVX3_XptMixer1VidRGB);
    } else {
        p.connect(KVX3_XptFrameBuffer1Input, inputRgb ? KVX3_XptDuallinkIn1 : KVX3_XptCSC1VidRGB);
    }

    const bool frameStore = view.frameStore.isEnabled();
    if (frameStore || !view.inputPresent) {
        // Frame buffer 2 takes the input's place at the head of the pipeline.
        p.connect(policy.pipelineHead, KVX3_XptFrameBuffer2RGB);
        // Frame buffer 2 is also wired to the mixer's foreground by the fixed list. As it now
        // feeds the background path, the foreground is switched off.
        plan.mixerMode = KVX3MIXERMODE_FOREGROUND_OFF;
        plan.frameBuffer2Format = frameStore ? KVX3_FBF_48BIT_RGB : KVX3_FBF_ARGB;
        if (!bypass) {
            p.connect(KVX3_XptFrameBuffer1Input, tapInput ? KVX3_XptFrameBuffer2RGB : KVX3_XptMixer1VidRGB);
        } else {
            // Past the pipeline and the mixer; the output form follows the output colour space.
            if (outputRgb) {
                // Replaces the SDI and HDMI connections made for the bypassed input above, which
                // followed the input's colour space and would carry no picture from frame buffer
                // 2.
                p.outputs(true, KVX3_XptFrameBuffer2RGB);
            } else {
                // Takes converter 4 away from the mixer, where the fixed list put it, so that it
                // turns frame buffer 2 into YCbCr directly.
                p.connect(KVX3_XptCSC4VidInput, KVX3_XptFrameBuffer2RGB);
                p.outputs(false, KVX3_XptCSC4VidYUV);
            }
            p.connect(KVX3_XptFrameBuffer1Input, KVX3_XptFrameBuffer2RGB);
        }
    } else {
        plan.mixerMode = KVX3MIXERMODE_MIX;
        plan.frameBuffer2Format = KVX3_FBF_ARGB;
    }
    return plan;
}

void setupRouting(TavoVideoSetupView& view, const TavoVideoPolicy& policy)
{
    // A closed card leaves everything as it is, before any plan is made.
    if (!view.card.IsOpen())
        return;
    const RoutingPlan plan = planRouting(view, policy);
    if (plan.clearFirst)
        view.card.ClearRouting();
    // Valid because planRouting pushes the fixed connections first and in full; the plan is const,
    // so the iterator stays good for both loops.
    const auto fixedEnd = plan.connections.begin() + policy.fixedConnectionCount;
    for (auto it = plan.connections.begin(); it != fixedEnd; ++it)
        view.card.Connect(it->input, it->output, false);
    view.card.SetSDIInLevelBtoLevelAConversion(static_cast<uint16_t>(view.inputChannel), false);
    for (auto it = fixedEnd; it != plan.connections.end(); ++it)
        view.card.Connect(it->input, it->output, false);
    view.card.SetMixerMode(0, plan.mixerMode);
    view.card.SetFrameBufferFormat(KVX3_CHANNEL2, plan.frameBuffer2Format, false,
                                   static_cast<KVX3VPIDTransferCharacteristics>(0),
                                   static_cast<KVX3VPIDColorimetry>(0), static_cast<KVX3VPIDLuminance>(0));
}

} // namespace videosetup
