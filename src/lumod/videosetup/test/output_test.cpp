// The output plan of a description (link rate, level A/B, VPID fields, HDMI properties, HDR
// metadata), the description a personality composes, and both outputs as the simulated board
// holds them after the set-up, with the status it reports.
#include "videoboard.h"

#include "kvx3vpid.h"
#include "tavosupportcard.h"

using namespace videosetup;
using namespace OpenAPI;

namespace {

// Puts one format into all three format fields, so a plan can differ between signal, SDI and HDMI
// only through what the planner itself does. HDMI crop 3 and connection 2 are fixed here; a test
// that wants others must overwrite them after the call.
OAIOutputConfig description(KVX3VideoFormat format, int colorSpace, int mode3g, int range, int depth,
                            int colorimetry = k709, int transfer = kSdr)
{
    OAIOutputConfig c;
    c.setFormat(TavoSupport::convertToOAI(format));
    c.setSdiFormat(TavoSupport::convertToOAI(format));
    c.setHdmiFormat(TavoSupport::convertToOAI(format));
    c.setColorSpace(oaiEnum<OAIColorSpace>(colorSpace));
    c.setSdiMode3g(oaiEnum<OAISdiMode3g>(mode3g));
    c.setRgbRange(oaiEnum<OAIRgbRange>(range));
    c.setBitDepth(oaiEnum<OAIBitDepth>(depth));
    c.setColorimetry(oaiEnum<OAIColorimetry>(colorimetry));
    c.setTransfer(oaiEnum<OAITransfer>(transfer));
    c.setHdmiCrop4k2k(oaiEnum<OAICrop4k2k>(3));
    c.setHdmiConnection(oaiEnum<OAIConnection>(2));
    return c;
}

// One row: a description and what its plan must hold. The rows are aggregate-initialised by
// position, so inserting or moving a field silently shifts the neighbouring bools and numbers in
// each row.
struct LinkCase
{
    const char* name;
    OAIOutputConfig config;
    // May differ from the format given in the description: 1080p_5000_A asked for with level B has
    // to come out as 1080p_5000_B.
    KVX3VideoFormat sdiFormat;
    // The first five are compared with plan members. linkB is not a plan member; it tells the test
    // whether a second VPID word is expected or a zero.
    bool g3, g6, g12, is3Gb, rgbLevelA, linkB;
    // VPID word A: sampling (0 4:2:2, 2 RGB), bit-depth code (range and depth), transfer, colorimetry.
    uint32_t sampling, depth, transfer, colorimetry;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// LinkCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

// The 3G rows separate two routes to the same link rate. YCbCr 1080p50 with level B sets g3 and
// is3Gb and needs words for both links, while RGB 1080p25 with level A sets g3 and the RGB level A
// conversion and has one word. The same 1080p25 in YCbCr sets no rate flag, and both 3840x2160
// rows set g12 alone. No row expects g6, so it is only checked as false.
const LinkCase kLinkCases[] = {
    {"1080p YCbCr, 3G level B", description(KVX3_FORMAT_1080p_5000_A, kYcbcr, kB, kFull, k10),
     KVX3_FORMAT_1080p_5000_B, true, false, false, true, false, true, 0, 1, 0, 0},
    {"RGB 3G level A, 10 bit", description(KVX3_FORMAT_1080p_2500, kRgb, kA, kNarrow, k10),
     KVX3_FORMAT_1080p_2500, true, false, false, false, true, false, 2, 0, 0, 0},
    {"RGB 3G level A, 12 bit", description(KVX3_FORMAT_1080p_2500, kRgb, kA, kNarrow, k12),
     KVX3_FORMAT_1080p_2500, true, false, false, false, true, false, 2, 3, 0, 0},
    {"RGB 12G, HLG BT.2020", description(KVX3_FORMAT_3840x2160p_2500, kRgb, kA, kFull, k10, k2020, kHlg),
     KVX3_FORMAT_3840x2160p_2500, false, false, true, false, true, false, 2, 1, 1, 2},
    {"YCbCr HD link, PQ", description(KVX3_FORMAT_1080p_2500, kYcbcr, kA, kNarrow, k10, k2020, kPq),
     KVX3_FORMAT_1080p_2500, false, false, false, false, false, false, 0, 3, 2, 2},
    {"YCbCr 12G", description(KVX3_FORMAT_3840x2160p_5000, kYcbcr, kA, kFull, k12),
     KVX3_FORMAT_3840x2160p_5000, false, false, true, false, false, false, 0, 2, 0, 0},
};

class Links : public ::testing::TestWithParam<LinkCase>
{
};

} // namespace

TEST_P(Links, PlanTheSdiOutput)
{
    const LinkCase& c = GetParam();
    const OutputPlan p = planOutput(c.config);
    EXPECT_EQ(p.sdiFormat, c.sdiFormat);
    EXPECT_EQ(p.g3, c.g3);
    EXPECT_EQ(p.g6, c.g6);
    EXPECT_EQ(p.g12, c.g12);
    EXPECT_EQ(p.is3Gb, c.is3Gb);
    EXPECT_EQ(p.rgbLevelAConversion, c.rgbLevelA);
    // A zero word means there is no VPID to decode, so the case stops here rather than reporting
    // four misleading field mismatches.
    ASSERT_NE(p.vpidA, 0u);
    const CKVX3VPID a(p.vpidA);
    // The fields are cast to plain numbers because the table holds the raw codes, which also makes
    // a mismatch print as a number.
    EXPECT_EQ(uint32_t(a.GetSampling()), c.sampling);
    EXPECT_EQ(uint32_t(a.GetBitDepth()), c.depth);
    EXPECT_EQ(uint32_t(a.GetTransferCharacteristics()), c.transfer);
    EXPECT_EQ(uint32_t(a.GetColorimetry()), c.colorimetry);
    if (c.linkB) {
        const CKVX3VPID b(p.vpidB);
        EXPECT_EQ(uint32_t(a.GetChannel()), 0u);
        EXPECT_EQ(uint32_t(b.GetChannel()), 1u);
        // 0xC0 masks out bits 6 and 7, where the two words must differ because link A is channel 0
        // and link B channel 1. Every other bit has to match.
        EXPECT_EQ(p.vpidB & ~0xC0u, p.vpidA & ~0xC0u); // the same word but for the channel
    } else {
        // A single-link plan leaves the second word at zero, so a stray value here would announce
        // a link that is not in use.
        EXPECT_EQ(p.vpidB, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Output, Links, ::testing::ValuesIn(kLinkCases));

TEST(OutputPlan, HdrSignallingByTransfer)
{
    struct Row
    {
        int transfer, colorimetry;
        bool enabled;
        uint16_t maxMastering;
        uint8_t eotf;
        uint16_t greenX;
    };
    // Either a transfer other than SDR or BT.2020 colorimetry is enough to enable the metadata;
    // only SDR with BT.709 leaves it off, with the fields at zero. SDR in BT.2020 still has
    // transfer function 0 but a maximum of 10000 instead of 4000. The HLG row uses BT.709 and
    // expects the same green primary as the BT.2020 rows.
    const Row rows[] = {
        {kPq, k2020, true, 4000, 2, 8500},
        {kHlg, k709, true, 4000, 3, 8500},
        {kSdr, k2020, true, 10000, 0, 8500},
        {kSdr, k709, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Packs both inputs into one number for the failure trace: PQ with BT.2020 shows as 4 * 10
        // + 3 = 43, SDR with BT.709 as 22.
        SCOPED_TRACE(r.transfer * 10 + r.colorimetry);
        const OutputPlan p =
            planOutput(description(KVX3_FORMAT_1080p_2500, kYcbcr, kA, kFull, k10, r.colorimetry, r.transfer));
        EXPECT_EQ(p.hdrEnabled, r.enabled);
        EXPECT_EQ(p.hdr.maxMasteringLuminance, r.maxMastering);
        EXPECT_EQ(p.hdr.electroOpticalTransferFunction, r.eotf);
        EXPECT_EQ(p.hdr.greenPrimaryX, r.greenX);
        // Not a table column because it follows from enabled alone: 50 in all three enabled rows,
        // 0 in the other.
        EXPECT_EQ(p.hdr.minMasteringLuminance, r.enabled ? 50 : 0);
    }
}

TEST(OutputPlan, HdmiProperties)
{
    struct Row
    {
        const char* name;
        KVX3VideoFormat format;
        int crop, connection, range, depth;
        // centreCrop follows the request, cropped says whether the format really changed. 1080p
        // with crop On gives true and false, since that format has no cropped form.
        bool centreCrop, cropped;
        KVX3VideoFormat reported;
        KVX3HDMIProtocol protocol;
        KVX3HDMIRange hdmiRange;
        KVX3HDMIBitDepth hdmiDepth;
    };
    // Crop Auto turns 4096x2160p_2398 into a reported 3840x2160p_2398, while the same format with
    // crop Off is reported unchanged. Only connection 2 gives the HDMI protocol; 1 (Auto) and 3
    // give DVI. Range number 2 is expected as KVX3_HDMIRangeSMPTE, 1 and 3 as KVX3_HDMIRangeFull.
    const Row rows[] = {
        {"crop Off", KVX3_FORMAT_4096x2160p_2398, 3, 2, kFull, k10, false, false, KVX3_FORMAT_4096x2160p_2398,
         KVX3_HDMIProtocolHDMI, KVX3_HDMIRangeSMPTE, KVX3_HDMI10Bit},
        {"crop Auto on a croppable format", KVX3_FORMAT_4096x2160p_2398, 1, 3, kNarrow, k12, true, true,
         KVX3_FORMAT_3840x2160p_2398, KVX3_HDMIProtocolDVI, KVX3_HDMIRangeFull, KVX3_HDMI12Bit},
        {"crop On without a cropped form", KVX3_FORMAT_1080p_2500, 2, 2, kAuto, k10, true, false,
         KVX3_FORMAT_1080p_2500, KVX3_HDMIProtocolHDMI, KVX3_HDMIRangeFull, KVX3_HDMI10Bit},
        {"connection Auto", KVX3_FORMAT_1080p_2500, 3, 1, kFull, k10, false, false, KVX3_FORMAT_1080p_2500,
         KVX3_HDMIProtocolDVI, KVX3_HDMIRangeSMPTE, KVX3_HDMI10Bit},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OAIOutputConfig c = description(r.format, kYcbcr, kA, r.range, r.depth);
        // These two calls replace the fixed crop and connection that description() has just set,
        // so they must come after it.
        c.setHdmiCrop4k2k(oaiEnum<OAICrop4k2k>(r.crop));
        c.setHdmiConnection(oaiEnum<OAIConnection>(r.connection));
        const OutputPlan p = planOutput(c);
        EXPECT_EQ(p.centreCrop, r.centreCrop);
        EXPECT_EQ(p.cropped, r.cropped);
        EXPECT_EQ(TavoSupport::convertToKVX3(p.reported.getHdmiFormat()), r.reported);
        EXPECT_EQ(p.hdmiProtocol, r.protocol);
        EXPECT_EQ(p.hdmiRange, r.hdmiRange);
        EXPECT_EQ(p.hdmiDepth, r.hdmiDepth);
    }
}

// Bypass hands the input's own description on; otherwise the output configuration's range and
// depth and the pipeline's colour; "Auto" connection reads HDMI.
TEST(OutputDescription, FollowsBypassAndOverrides)
{
    // Each pass builds its own Rig, so nothing set up for one bypass state reaches the other.
    for (bool bypass : {false, true}) {
        SCOPED_TRACE(bypass);
        Rig rig;
        rig.videoFormat = KVX3_FORMAT_3840x2160p_2398;
        // Range, depth, colorimetry and transfer all differ from the values set on the output and
        // pipeline configurations below, so each expectation shows which source the value was
        // taken from.
        rig.sdiInputStatus = input(KVX3_FORMAT_3840x2160p_2398, kYcbcr, kFull, k709, kSdr, k10, kA);
        rig.pipelineOutputConfig.setColorimetry(oaiEnum<OAIColorimetry>(k2020));
        rig.pipelineOutputConfig.setTransfer(oaiEnum<OAITransfer>(kHlg));
        rig.outputConfig.setRgbRange(oaiEnum<OAIRgbRange>(kNarrow));
        rig.outputConfig.setBitDepth(oaiEnum<OAIBitDepth>(k12));
        rig.outputConfig.setHdmiConnection(oaiEnum<OAIConnection>(kAuto));
        // With 2 the 3840x2160p_2398 signal leaves SDI as 1080p_2398, while the main and HDMI
        // formats stay at 3840x2160. The conversion applies in both bypass states.
        rig.outputConfig.setSdiDownConvert(oaiEnum<OAIDownConvert>(2));
        rig.routing.setPipelineBypassUser(bypass);
        const TavoVideoSetupView v = rig.view();
        // The down-conversion is chosen from the same view first and handed in, because the
        // description's SDI and HDMI formats depend on it.
        const OAIOutputConfig d = describeOutput(v, rig.policy, chooseDownConversion(v));
        EXPECT_EQ(TavoSupport::convertToKVX3(d.getFormat()), KVX3_FORMAT_3840x2160p_2398);
        EXPECT_EQ(TavoSupport::convertToKVX3(d.getSdiFormat()), KVX3_FORMAT_1080p_2398);
        EXPECT_EQ(TavoSupport::convertToKVX3(d.getHdmiFormat()), KVX3_FORMAT_3840x2160p_2398);
        EXPECT_EQ(value(d.getRgbRange()), bypass ? kFull : kNarrow);
        EXPECT_EQ(value(d.getBitDepth()), bypass ? k10 : k12);
        EXPECT_EQ(value(d.getColorimetry()), bypass ? k709 : k2020);
        EXPECT_EQ(value(d.getTransfer()), bypass ? kSdr : kHlg);
        EXPECT_EQ(value(d.getHdmiConnection()), 2);
        EXPECT_EQ(value(d.getSdiDownConvert()), 2);
        // The rig never sets this field, and the description has to leave it unset rather than
        // fill in a default.
        EXPECT_FALSE(d.is_hdmi_down_convert_Set());
    }
}

// Adds nothing to VideoBoard; it only gives these tests a suite name of their own.
class OutputOnBoard : public VideoBoard
{
};

// SDI and HDMI read back as planned; register 127 bit 27 and the 4:2:0 preference only from the
// LUT family; anc pass-through off while a frame store plays; the status is reported once for
// a fixed crop and again on every run for "Auto".
TEST_F(OutputOnBoard, ProgramsBothOutputsAndReports)
{
    for (const TavoVideoPolicy* policy : {kLut, kCf}) {
        SCOPED_TRACE(policy == kLut ? "LUT" : "Colorfront");
        // Register 127 is cleared before each pass because the LUT pass leaves bit 27 set, which
        // would make the Colorfront pass fail its check for zero.
        ASSERT_TRUE(_board->Poke(127, 0));
        Rig rig(*policy);
        open(rig);
        // One description that exercises the most at once: level B gives two VPID words and the
        // 3Gb flag, and PQ makes the HDR registers hold something other than their off values.
        const OAIOutputConfig config =
            description(KVX3_FORMAT_1080p_5000_A, kYcbcr, kB, kFull, k10, k2020, kPq);
        const OutputPlan p = planOutput(config);
        TavoVideoSetupView v = rig.view();
        // The last argument decides the ancillary pass-through: false here must leave it off, and
        // the later call with true and the same description must turn it on.
        setupOutput(v, rig.policy, config, false);

        uint32_t a = 0, b = 0;
        EXPECT_TRUE(rig.card.GetSDIOutVPID(a, b, 1));
        EXPECT_EQ(a, p.vpidA);
        EXPECT_EQ(b, p.vpidB);
        // One variable serves all four reads, so each getter's return value is checked as well;
        // otherwise a true left from the 3G read could pass for the 3Gb result.
        bool on = false;
        EXPECT_TRUE(rig.card.GetSDIOut3GEnable(KVX3_CHANNEL2, on));
        EXPECT_TRUE(on);
        EXPECT_TRUE(rig.card.GetSDIOut3GbEnable(KVX3_CHANNEL2, on));
        EXPECT_TRUE(on);
        EXPECT_TRUE(rig.card.GetSDIOut12GEnable(KVX3_CHANNEL2, on));
        EXPECT_FALSE(on);
        EXPECT_TRUE(rig.card.GetSDITransmitEnable(KVX3_CHANNEL2, on));
        EXPECT_TRUE(on);
        EXPECT_FALSE(TavoSupport::getAncPassthrough(rig.card));
        EXPECT_TRUE(TavoSupport::getSdiRgbBlank(rig.card));
        KVX3Standard standard{};
        EXPECT_TRUE(rig.card.GetHDMIOutVideoStandard(standard));
        EXPECT_EQ(standard, p.hdmiStandard);
        // Starts at the value that is not expected, so a read that wrote nothing would fail the
        // comparison below.
        KVX3HDMIRange range = KVX3_HDMIRangeFull;
        EXPECT_TRUE(rig.card.GetHDMIOutRange(range));
        EXPECT_EQ(range, KVX3_HDMIRangeSMPTE);
        HDRRegValues hdr{};
        EXPECT_TRUE(rig.card.GetHDRData(hdr));
        EXPECT_EQ(hdr.maxMasteringLuminance, 4000);
        EXPECT_EQ(hdr.electroOpticalTransferFunction, 2);
        EXPECT_TRUE(rig.card.GetHDMIHDREnabled());
        // 0x8000000 is bit 27. Only that bit is compared, so other bits of the register may change
        // freely.
        EXPECT_EQ(peek(127) & 0x8000000u, policy == kLut ? 0x8000000u : 0u);

        // Stops the test if there is no report, because the next line indexes the first one.
        ASSERT_EQ(rig.outputReports.size(), 1u);
        EXPECT_EQ(value(rig.outputReports[0].getHdmiCrop4k2k()), 3);
        setupOutput(v, rig.policy, config, true);
        EXPECT_EQ(rig.outputReports.size(), 1u);
        EXPECT_TRUE(TavoSupport::getAncPassthrough(rig.card));
        OAIOutputConfig automatic = config;
        automatic.setHdmiCrop4k2k(oaiEnum<OAICrop4k2k>(1));
        // Two runs with an unchanged Auto request must add a report each, taking the count from 1
        // to 3. The report carries the resolved crop, 3, not the requested 1.
        setupOutput(v, rig.policy, automatic, true);
        setupOutput(v, rig.policy, automatic, true);
        ASSERT_EQ(rig.outputReports.size(), 3u);
        EXPECT_EQ(value(rig.outputReports[2].getHdmiCrop4k2k()), 3); // 1080p has no crop
    }
}
