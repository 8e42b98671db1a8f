// Routing plans per personality, resolved to the crosspoint each input ends on (a later
// connection replaces an earlier one), and the plan applied to the simulated board.
#include "videoboard.h"

#include <map>

using namespace videosetup;

namespace {

// All ones, which is distinct from KVX3_XptBlack: black is a real connection, this is the absence
// of one.
constexpr auto kNone = static_cast<KVX3OutputCrosspointID>(0xFFFFFFFF); // input left unconnected

// One routing situation and the parts of the plan that matter for it. The fields are filled by
// position, and eight bools in a row make a swapped pair easy to miss.
struct RouteCase
{
    const char* name;
    const TavoVideoPolicy* policy;
    bool inputRgb, outputRgb, bypass, tapInput, frameStore, inputPresent, sdiDown, hdmiDown;
    // Only the inputs listed are checked, so a row need not name the whole plan. Pairing an input
    // with kNone demands that the plan leaves it alone.
    std::vector<Crosspoint> expected;
    // In the rows the foreground is off whenever the frame store is on or there is no input, and
    // mixing otherwise.
    KVX3MixerKeyerMode mixer;
    // 48-bit RGB exactly in the rows with the frame store on, ARGB in the others.
    KVX3FrameBufferFormat fb2;
};

void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Assigning through operator[] lets the last connection for an input win, as it would on the card;
// insert() would keep the first. If a plan connects LUT1 to CSC1 and later to frame buffer 2, the
// map holds frame buffer 2.
std::map<KVX3InputCrosspointID, KVX3OutputCrosspointID> resolve(const RoutingPlan& plan)
{
    std::map<KVX3InputCrosspointID, KVX3OutputCrosspointID> m;
    for (const Crosspoint& c : plan.connections)
        m[c.input] = c.output;
    return m;
}

// Writes the case's flags into the rig. It must run before rig.view() so that the view is built
// over the finished state.
void arrange(Rig& rig, const RouteCase& c)
{
    rig.sdiInputStatus.setColorSpace(oaiEnum<OpenAPI::OAIColorSpace>(c.inputRgb ? 3 : 2));
    // The output colour goes into the status, not the requested configuration, so the plan follows
    // what the output was actually set to.
    rig.outputStatus.setColorSpace(oaiEnum<OpenAPI::OAIColorSpace>(c.outputRgb ? 3 : 2));
    rig.routing.setPipelineBypassUser(c.bypass);
    // 1 taps the input, 2 the output.
    rig.routing.setPreviewTap(oaiEnum<OpenAPI::OAIPreviewTap>(c.tapInput ? 1 : 2));
    rig.frameStore.setEnabled(c.frameStore);
    rig.inputPresent = c.inputPresent;
    // Both active flags are set directly, so a routing case does not depend on how a
    // down-conversion is chosen.
    rig.sdiDownConvertActive = c.sdiDown;
    rig.hdmiDownConvertActive = c.hdmiDown;
}


// RoutingOnBoard picks rows 0, 7, 12 and 15 by position, so new rows belong at the end. The frame
// buffer 1 source shows the tap rules: tap OUTPUT takes the mixer, tap INPUT takes CSC1, or frame
// buffer 2 when the frame store is on. RGB reaches SDI through the dual-link output with its
// second stream, while YCbCr puts black on that stream. A bypassed YCbCr input goes straight out
// and leaves the dual-link output unconnected, even in the row where the output is RGB.
const RouteCase kRouteCases[] = {
    {"LUT, no input, frame store off", kLut, false, false, false, false, false, false, false, false,
     {{KVX3_XptLUT1Input, KVX3_XptFrameBuffer2RGB}, {KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB},
      {KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV}, {KVX3_XptHDMIOutInput, KVX3_XptCSC4VidYUV},
      {KVX3_XptSDIOut2InputDS2, KVX3_XptBlack}, {KVX3_XptCSC2VidInput, KVX3_XptLUT1Out}},
     KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_ARGB},
    {"LUT, frame store on with an input", kLut, false, false, false, false, true, true, false, false,
     {{KVX3_XptLUT1Input, KVX3_XptFrameBuffer2RGB}}, KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_48BIT_RGB},
    {"LUT, input present", kLut, false, false, false, false, false, true, false, false,
     {{KVX3_XptLUT1Input, KVX3_XptCSC1VidRGB}, {KVX3_XptCSC1VidInput, KVX3_XptSDIIn1},
      {KVX3_XptDualLinkIn1Input, KVX3_XptSDIIn1}, {KVX3_XptDualLinkIn1DSInput, KVX3_XptSDIIn1DS2},
      {KVX3_Xpt3DLUT1Input, KVX3_XptLUT2Out}, {KVX3_XptLUT3Input, KVX3_Xpt3DLUT1RGB},
      {KVX3_XptCSC3VidInput, KVX3_XptLUT3Out}, {KVX3_XptLUT4Input, KVX3_XptCSC3VidRGB},
      {KVX3_XptLUT2Input, KVX3_XptCSC2VidRGB}, {KVX3_XptMixer1BGVidInput, KVX3_XptLUT4Out},
      {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB}, {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
      {KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB}, {KVX3_Xpt4KDCQ1Input, kNone}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"bypass, RGB input, YCbCr output", kLut, true, false, true, false, false, true, false, false,
     {{KVX3_XptCSC1VidInput, KVX3_XptDuallinkIn1}, {KVX3_XptDualLinkOut2Input, KVX3_XptDuallinkIn1},
      {KVX3_XptSDIOut2Input, KVX3_XptDuallinkOut2}, {KVX3_XptSDIOut2InputDS2, KVX3_XptDuallinkOut2DS2},
      {KVX3_XptHDMIOutInput, KVX3_XptDuallinkIn1}, {KVX3_XptFrameBuffer1Input, KVX3_XptDuallinkIn1}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"bypass, RGB input, YCbCr output, frame store on", kLut, true, false, true, false, true, true, false, false,
     {{KVX3_XptCSC4VidInput, KVX3_XptFrameBuffer2RGB}, {KVX3_XptSDIOut2Input, KVX3_XptCSC4VidYUV},
      {KVX3_XptHDMIOutInput, KVX3_XptCSC4VidYUV}, {KVX3_XptSDIOut2InputDS2, KVX3_XptBlack},
      {KVX3_XptFrameBuffer1Input, KVX3_XptFrameBuffer2RGB}, {KVX3_XptLUT1Input, KVX3_XptFrameBuffer2RGB}},
     KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_48BIT_RGB},
    {"bypass, YCbCr input, tap INPUT", kLut, false, true, true, true, false, true, false, false,
     {{KVX3_XptSDIOut2InputDS2, KVX3_XptBlack}, {KVX3_XptSDIOut2Input, KVX3_XptSDIIn1},
      {KVX3_XptHDMIOutInput, KVX3_XptSDIIn1}, {KVX3_XptFrameBuffer1Input, KVX3_XptCSC1VidRGB},
      {KVX3_XptDualLinkOut2Input, kNone}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"bypass, YCbCr input, tap OUTPUT", kLut, false, false, true, false, false, true, false, false,
     {{KVX3_XptFrameBuffer1Input, KVX3_XptCSC1VidRGB}}, KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"SDI down-conversion, RGB output", kLut, true, true, false, false, false, true, true, false,
     {{KVX3_Xpt4KDCQ1Input, KVX3_XptCSC4VidRGB}, {KVX3_XptDualLinkOut2Input, KVX3_Xpt4KDownConverterOutRGB},
      {KVX3_XptSDIOut2Input, KVX3_XptDuallinkOut2}, {KVX3_XptHDMIOutInput, KVX3_XptCSC4VidRGB}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"both down-conversions, YCbCr output", kLut, false, false, false, false, false, true, true, true,
     {{KVX3_Xpt4KDCQ1Input, KVX3_XptCSC4VidYUV}, {KVX3_XptSDIOut2Input, KVX3_Xpt4KDownConverterOut},
      {KVX3_XptHDMIOutInput, KVX3_Xpt4KDownConverterOut}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"tap OUTPUT with frame store", kLut, false, false, false, false, true, true, false, false,
     {{KVX3_XptFrameBuffer1Input, KVX3_XptMixer1VidRGB}}, KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_48BIT_RGB},
    {"tap INPUT with frame store", kLut, false, false, false, true, true, true, false, false,
     {{KVX3_XptFrameBuffer1Input, KVX3_XptFrameBuffer2RGB}}, KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_48BIT_RGB},
    {"tap INPUT with an input", kLut, false, false, false, true, false, true, false, false,
     {{KVX3_XptFrameBuffer1Input, KVX3_XptCSC1VidRGB}}, KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"Velia, RGB output", kVe, true, true, false, false, false, true, false, false,
     {{KVX3_XptDualLinkOut2Input, KVX3_XptMixer1VidRGB}, {KVX3_XptHDMIOutInput, KVX3_XptMixer1VidRGB},
      {KVX3_XptSDIOut2Input, KVX3_XptDuallinkOut2}, {KVX3_Xpt3DLUT1Input, KVX3_XptCSC1VidRGB},
      {KVX3_XptMixer1BGVidInput, KVX3_Xpt3DLUT1RGB}, {KVX3_XptCSC4VidInput, KVX3_XptMixer1VidRGB},
      {KVX3_XptLUT1Input, kNone}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"Velia, bypass, frame store, RGB output", kVe, true, true, true, false, true, true, false, false,
     {{KVX3_XptDualLinkOut2Input, KVX3_XptFrameBuffer2RGB}, {KVX3_XptHDMIOutInput, KVX3_XptFrameBuffer2RGB},
      {KVX3_XptFrameBuffer1Input, KVX3_XptFrameBuffer2RGB}, {KVX3_Xpt3DLUT1Input, KVX3_XptFrameBuffer2RGB}},
     KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_48BIT_RGB},
    {"Colorfront, RGB output", kCf, true, true, false, false, false, true, false, false,
     {{KVX3_XptDualLinkOut2Input, KVX3_XptCSC4VidRGB}, {KVX3_XptHDMIOutInput, KVX3_XptCSC4VidRGB},
      {KVX3_Xpt3DLUT1Input, KVX3_XptCSC1VidRGB}, {KVX3_XptMixer1BGVidInput, KVX3_Xpt3DLUT1RGB},
      {KVX3_XptMixer1FGVidInput, KVX3_XptFrameBuffer2RGB}, {KVX3_XptLUT2Input, kNone}},
     KVX3MIXERMODE_MIX, KVX3_FBF_ARGB},
    {"Colorfront, no input", kCf, false, false, false, false, false, false, false, false,
     {{KVX3_Xpt3DLUT1Input, KVX3_XptFrameBuffer2RGB}, {KVX3_XptLUT1Input, kNone}},
     KVX3MIXERMODE_FOREGROUND_OFF, KVX3_FBF_ARGB},
};

// Carries the RouteCase parameter and no state; each test builds its own Rig.
class Routing : public ::testing::TestWithParam<RouteCase>
{
};

} // namespace

TEST_P(Routing, PlanEndsOnTheExpectedCrosspoints)
{
    const RouteCase& c = GetParam();
    Rig rig(*c.policy);
    arrange(rig, c);
    const RoutingPlan plan = planRouting(rig.view(), rig.policy);
    const auto m = resolve(plan);
    for (const Crosspoint& e : c.expected) {
        const auto it = m.find(e.input);
        // An input missing from the plan counts as kNone, which lets one comparison cover both
        // connected and deliberately unconnected inputs.
        const KVX3OutputCrosspointID got = it == m.end() ? kNone : it->second;
        EXPECT_EQ(got, e.output) << "input crosspoint " << e.input;
    }
    EXPECT_EQ(plan.mixerMode, c.mixer);
    EXPECT_EQ(plan.frameBuffer2Format, c.fb2);
    // The LUT plan overwrites routes in place; the other two personalities ask for the old routing
    // to be cleared first, since inputs their plans do not touch would otherwise keep earlier
    // connections.
    EXPECT_EQ(plan.clearFirst, c.policy != kLut);
}

INSTANTIATE_TEST_SUITE_P(Personalities, Routing, ::testing::ValuesIn(kRouteCases));

// Adds nothing to VideoBoard; it separates the tests that need a board from the pure plan tests.
class RoutingOnBoard : public VideoBoard
{
};

// Every input the plan touches reads back its last connection; the mixer and frame buffer 2
// follow the plan; only Colorfront and Velia clear what was routed before.
TEST_F(RoutingOnBoard, CardHoldsThePlan)
{
    // Two LUT rows (no input, and SDI down-conversion), one Velia row and one Colorfront row, so
    // both settings of clearFirst reach the card.
    for (const RouteCase* c : {&kRouteCases[0], &kRouteCases[7], &kRouteCases[12], &kRouteCases[15]}) {
        SCOPED_TRACE(c->name);
        Rig rig(*c->policy);
        open(rig);
        ASSERT_TRUE(rig.card.ClearRouting());
        // Plants a leftover route on LUT2 after the clear. The check further down then shows
        // whether the set-up replaced it, removed it or left it behind.
        ASSERT_TRUE(rig.card.Connect(KVX3_XptLUT2Input, KVX3_XptSDIIn1, false));
        arrange(rig, *c);
        TavoVideoSetupView v = rig.view();
        setupRouting(v, rig.policy);
        // Checks the whole resolved plan, not only the inputs listed in the row. Planning again
        // from the same view gives the reference, and resolving it matters because the card holds
        // only the last connection of each input.
        for (const auto& e : resolve(planRouting(v, rig.policy))) {
            KVX3OutputCrosspointID out = kNone;
            EXPECT_TRUE(rig.card.GetConnectedOutput(e.first, out));
            EXPECT_EQ(out, e.second) << "input crosspoint " << e.first;
        }
        KVX3OutputCrosspointID lut2 = kNone;
        rig.card.GetConnectedOutput(KVX3_XptLUT2Input, lut2);
        // The LUT plan connects LUT2 itself, so the planted SDI route becomes CSC2. The other
        // plans do not use LUT2, so it reads black, which only the clearing can bring about. The
        // initial kNone matches neither, so a failed read also fails here.
        EXPECT_EQ(lut2, c->policy == kLut ? KVX3_XptCSC2VidRGB : KVX3_XptBlack);
        // Starting from the invalid mode, and the invalid format below, keeps an unwritten result
        // from matching a row.
        KVX3MixerKeyerMode mode = KVX3MIXERMODE_INVALID;
        EXPECT_TRUE(rig.card.GetMixerMode(0, mode));
        EXPECT_EQ(mode, c->mixer);
        KVX3FrameBufferFormat fb2 = KVX3_FBF_INVALID;
        EXPECT_TRUE(rig.card.GetFrameBufferFormat(KVX3_CHANNEL2, fb2));
        EXPECT_EQ(fb2, c->fb2);
    }
}

// open() is never called for this rig, so the set-up meets a closed card and must return without
// opening it.
TEST(RoutingClosedCard, TouchesNothing)
{
    Rig rig;
    TavoVideoSetupView v = rig.view();
    setupRouting(v, rig.policy);
    EXPECT_FALSE(rig.card.IsOpen());
}
