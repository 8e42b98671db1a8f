// Matrix choice of the input and output converters per personality, the colour description
// Colorfront and Velia give the pipeline output, the down-conversion flags, and the converters
// as the simulated board holds them after the set-up.
#include "videoboard.h"

#include "kvx3enhancedcsc.h"

#include <functional>

using namespace videosetup;
using namespace OpenAPI;

namespace {

// One row of the table: arrange changes a fresh rig, and the remaining fields say what the two
// choice functions must then return. Matrix numbers are KVX3ColorSpaceMatrixType values.
struct MatrixCase
{
    const char* name;
    const TavoVideoPolicy* policy;
    std::function<void(Rig&)> arrange;
    // -1 skips this check too, as in the rows that look only at the output.
    int inputMatrix;
    int outputMatrix;            // -1: not checked
    // Compared in each row, even where a matrix is -1; 1 means no gain.
    double inputGain, outputGain;
    OutputColour colour;         // {0,0,0}: not checked
    const char* warning;         // a line the input choice logs, or null
};

// GoogleTest finds this overload by its name and prints the row's name on a failure instead of the
// bytes of the struct.
void PrintTo(const MatrixCase& c, std::ostream* out)
{
    *out << c.name;
}

// The video format is the same for all callers, so the rows differ only in their colour
// description.
void status(Rig& r, int colorSpace, int range, int colorimetry = k709, int transfer = kSdr)
{
    r.sdiInputStatus = input(KVX3_FORMAT_1080p_2500, colorSpace, range, colorimetry, transfer);
}

// Leaves the colour space unset: a pipeline description here carries only range, colorimetry and
// transfer.
OAISDI pipe(int range, int colorimetry, int transfer = kSdr)
{
    OAISDI d;
    d.setRgbRange(oaiEnum<OAIRgbRange>(range));
    d.setColorimetry(oaiEnum<OAIColorimetry>(colorimetry));
    d.setTransfer(oaiEnum<OAITransfer>(transfer));
    return d;
}

// Writes the same two numbers into the TV and the Live settings, though the modes have separate
// enumerations. The mode therefore decides how a row's numbers are read.
void colorfront(Rig& r, bool enabled, int mode, int in, int out)
{
    r.colorfrontConfig.setEnabled(enabled);
    r.colorfrontConfig.setMode(oaiEnum<OAIColorfrontMode>(mode));
    OAIColorfrontTvMode tv;
    OAIColorfrontLiveMode live;
    tv.setInDynRangeGamut(oaiEnum<OAIColorfrontDynRangeGamutTvModeIn>(in));
    tv.setOutDynRangeGamut(oaiEnum<OAIColorfrontDynRangeGamutTvModeOut>(out));
    live.setInDynRangeGamut(oaiEnum<OAIColorfrontDynRangeGamutLiveModeIn>(in));
    live.setOutDynRangeGamut(oaiEnum<OAIColorfrontDynRangeGamutLiveModeOut>(out));
    r.colorfrontConfig.setTvMode(tv);
    r.colorfrontConfig.setLiveMode(live);
}

void velia(Rig& r, bool enabled, int conversion)
{
    r.veliaConfig.setEnabled(enabled);
    r.veliaConfig.setConversion(oaiEnum<OAIVeliaConversion>(conversion));
}

// The inverse of the 1.09 output gain: 100/109 × 1.09 = 1, so the two converters together leave
// the level unchanged.
constexpr double kTvIn = 100.0 / 109.0;
constexpr int kTv = 1, kLive = 2;

// For YCbCr the rows expect input matrix 9 for narrow BT.709, 11 for full BT.709, 19 for narrow
// BT.2020 and 20 for full BT.2020; the matching outputs are 5, 7, 17 and 18. A row whose status
// differs from the expected matrix shows that something else decided, such as Colorfront TV giving
// 9 on a full-range status.
const MatrixCase kMatrixCases[] = {
    {"LUT, YCbCr narrow BT.2020", kLut, [](Rig& r) { status(r, kYcbcr, kNarrow, k2020); r.usePipelineConfig = false; },
     19, 17, 1, 1, {}, nullptr},
    {"LUT, YCbCr full BT.2020", kLut, [](Rig& r) { status(r, kYcbcr, kFull, k2020); r.usePipelineConfig = false; },
     20, 18, 1, 1, {}, nullptr},
    {"LUT, RGB narrow, source override full", kLut,
     [](Rig& r) {
         // The status stays narrow and only the override says full. That gives 16 here, while Auto
         // in the next row leaves the status in charge and gives 3.
         status(r, kRgb, kNarrow);
         r.usePipelineConfig = false;
         r.sdiInputConfig.setRgbRange(oaiEnum<OAIRgbRange>(kFull));
     },
     16, 3, 1, 1, {}, nullptr},
    {"LUT, RGB narrow, source override Auto", kLut,
     [](Rig& r) {
         status(r, kRgb, kNarrow);
         r.usePipelineConfig = false;
         r.sdiInputConfig.setRgbRange(oaiEnum<OAIRgbRange>(kAuto));
     },
     3, -1, 1, 1, {}, nullptr},
    {"LUT set, pipeline description in use", kLut,
     [](Rig& r) {
         // Status and pipeline description disagree on purpose. 19 is the narrow BT.2020 matrix,
         // so the description wins over the full BT.709 status.
         status(r, kYcbcr, kFull, k709);
         r.pipelineInputConfig = pipe(kNarrow, k2020);
     },
     19, -1, 1, 1, {}, nullptr},
    {"LUT set, pipeline description, bypass on", kLut,
     [](Rig& r) {
         // Same data as the row above, but with bypass on the status counts again: 11, full
         // BT.709.
         status(r, kYcbcr, kFull, k709);
         r.pipelineInputConfig = pipe(kNarrow, k2020);
         r.routing.setPipelineBypassButton(true);
     },
     11, -1, 1, 1, {}, nullptr},
    {"LUT, RGB, output full, pipeline output narrow", kLut,
     [](Rig& r) {
         // The pipeline delivers narrow and the output wants full, so the output converter has to
         // change the range (15). The input matrix is left unchecked.
         status(r, kRgb, kNarrow);
         r.pipelineOutputConfig = pipe(kNarrow, k709);
         r.outputConfig.setRgbRange(oaiEnum<OAIRgbRange>(kFull));
     },
     -1, 15, 1, 1, {}, nullptr},
    {"Colorfront TV, active", kCf, [](Rig& r) { status(r, kYcbcr, kFull); colorfront(r, true, kTv, 1, 1); },
     9, 5, kTvIn, 1.09, {kNarrow, k709, kSdr}, nullptr},
    {"Colorfront TV, bypass on", kCf,
     [](Rig& r) {
         // Bypass does not alter Colorfront's choice: matrices, gains and colour equal those of
         // the active row. The SDR status does not fit input setting 2, hence the warning about
         // the transfer.
         status(r, kYcbcr, kNarrow);
         colorfront(r, true, kTv, 2, 2);
         r.routing.setPipelineBypassUser(true);
     },
     9, 5, kTvIn, 1.09, {kNarrow, k709, kSdr}, "InputTransfer forced to match Colorfront Transform "},
    {"Colorfront Live, Canon Log 3 in", kCf, [](Rig& r) { status(r, kYcbcr, kFull); colorfront(r, true, kLive, 16, 1); },
     11, -1, 1, 1, {}, nullptr},
    {"Colorfront Live, ARRI LogC4 in", kCf, [](Rig& r) { status(r, kYcbcr, kFull); colorfront(r, true, kLive, 12, 1); },
     9, -1, 1, 1, {}, nullptr},
    {"Colorfront Live, PQ in, BT.709 input", kCf, [](Rig& r) { status(r, kYcbcr, kFull); colorfront(r, true, kLive, 3, 1); },
     19, -1, 1, 1, {}, "InputColorimetry forced to match Colorfront Colorimetry "},
    {"Colorfront Live, Sony SLog3 BT.2020 out", kCf, [](Rig& r) { status(r, kYcbcr, kFull); colorfront(r, true, kLive, 1, 9); },
     -1, 7, 1, 1, {kFull, k709, kSdr}, nullptr},
    {"Colorfront disabled, narrow BT.2020 input", kCf,
     [](Rig& r) { status(r, kYcbcr, kNarrow, k2020, kHlg); colorfront(r, false, kLive, 1, 1); },
     19, 17, 1, 1, {kNarrow, k2020, kHlg}, nullptr},
    {"Velia SDR to PQ, BT.2020 input", kVe, [](Rig& r) { status(r, kYcbcr, kFull, k2020); velia(r, true, 5); },
     11, 18, 1, 1, {kFull, k2020, kPq}, "InputColorimetry forced to match Velia Colorimetry "},
    {"Velia HLG to SDR, RGB narrow", kVe,
     [](Rig& r) { status(r, kRgb, kNarrow, k2020, kHlg); velia(r, true, 1); },
     15, 16, 1, 1, {kFull, k709, kSdr}, nullptr},
    {"Velia input override matches the conversion", kVe,
     [](Rig& r) {
         // The status alone would be BT.709 SDR. The overrides make it BT.2020 HLG, which gives
         // 20, the full BT.2020 matrix.
         status(r, kYcbcr, kFull, k709, kSdr);
         r.sdiInputConfig.setTransfer(oaiEnum<OAITransfer>(kHlg));
         r.sdiInputConfig.setColorimetry(oaiEnum<OAIColorimetry>(k2020));
         velia(r, true, 7);
     },
     20, 18, 1, 1, {kFull, k2020, kPq}, nullptr},
    {"Velia disabled, status narrow", kVe, [](Rig& r) { status(r, kYcbcr, kNarrow); velia(r, false, 7); },
     9, 5, 1, 1, {kNarrow, k709, kSdr}, nullptr},
};

class Matrices : public MonitorBoard, public ::testing::WithParamInterface<MatrixCase>
{
};

} // namespace

// Checks the choice functions alone, without setting up a card. The view is taken after arrange,
// so it describes the finished rig.
TEST_P(Matrices, FollowTheRules)
{
    const MatrixCase& c = GetParam();
    Rig rig(*c.policy);
    c.arrange(rig);
    const TavoVideoSetupView v = rig.view();
    const CscChoice in = chooseInputCsc(v, rig.policy);
    OutputColour colour;
    const CscChoice out = chooseOutputCsc(v, rig.policy, &colour);
    if (c.inputMatrix >= 0) {
        EXPECT_EQ(in.matrixType, c.inputMatrix);
    }
    if (c.outputMatrix >= 0) {
        EXPECT_EQ(out.matrixType, c.outputMatrix);
    }
    EXPECT_DOUBLE_EQ(in.gain, c.inputGain);
    EXPECT_DOUBLE_EQ(out.gain, c.outputGain);
    // A range of 0 marks an empty expectation and skips all three colour fields, not just the
    // range.
    if (c.colour.pipeRange) {
        EXPECT_EQ(colour.pipeRange, c.colour.pipeRange);
        EXPECT_EQ(colour.colorimetry, c.colour.colorimetry);
        EXPECT_EQ(colour.transfer, c.colour.transfer);
    }
    // Exactly one line is expected, so a warning logged twice fails as well. Rows with a null
    // warning make no statement about the log.
    if (c.warning) {
        EXPECT_EQ(logged(c.warning), 1);
    }
    // No row sets an output colour space, so the outer side of both converters follows the input
    // status: RGB 4:4:4 for RGB, YCbCr 4:2:2 otherwise.
    const bool rgb = value(rig.sdiInputStatus.getColorSpace()) == kRgb;
    EXPECT_EQ(in.inputFormat, rgb ? KVX3_EnhCSC_PixelFormat_RGB444 : KVX3_EnhCSC_PixelFormat_YCbCr422);
    EXPECT_EQ(out.outputFormat, rgb ? KVX3_EnhCSC_PixelFormat_RGB444 : KVX3_EnhCSC_PixelFormat_YCbCr422);
}

// The generated tests are numbered by their place in the table; PrintTo supplies the readable
// name.
INSTANTIATE_TEST_SUITE_P(Personalities, Matrices, ::testing::ValuesIn(kMatrixCases));

// The last two fields are the formats expected on the connectors, whether converted or not.
struct DownCase
{
    KVX3VideoFormat format;
    int sdi, hdmi; // OAIDownConvert: 1 "Follow Input", 2 "2K/1080p", 0 unset
    bool sdiActive, hdmiActive;
    KVX3VideoFormat sdiOut, hdmiOut;
};

// A request alone is not enough: 1080p25 asks for both conversions and gets neither. UHD goes to
// 1080p, while 4096 wide goes to the 2K format of the same rate.
TEST(DownConversion, OnlyFormatsWithADownConvertedForm)
{
    const DownCase cases[] = {
        {KVX3_FORMAT_3840x2160p_2398, 2, 1, true, false, KVX3_FORMAT_1080p_2398, KVX3_FORMAT_3840x2160p_2398},
        {KVX3_FORMAT_3840x2160p_5000, 2, 2, true, true, KVX3_FORMAT_1080p_5000_A, KVX3_FORMAT_1080p_5000_A},
        {KVX3_FORMAT_1080p_2500, 2, 2, false, false, KVX3_FORMAT_1080p_2500, KVX3_FORMAT_1080p_2500},
        {KVX3_FORMAT_4096x2160p_2398, 0, 2, false, true, KVX3_FORMAT_4096x2160p_2398, KVX3_FORMAT_1080p_2K_2398},
    };
    for (const DownCase& c : cases) {
        SCOPED_TRACE(c.format);
        Rig rig;
        rig.videoFormat = c.format;
        // 0 leaves the field unset instead of storing a zero, so the last row covers a
        // configuration that says nothing about SDI.
        if (c.sdi)
            rig.outputConfig.setSdiDownConvert(oaiEnum<OAIDownConvert>(c.sdi));
        if (c.hdmi)
            rig.outputConfig.setHdmiDownConvert(oaiEnum<OAIDownConvert>(c.hdmi));
        const DownConversion dc = chooseDownConversion(rig.view());
        EXPECT_EQ(dc.sdiActive, c.sdiActive);
        EXPECT_EQ(dc.hdmiActive, c.hdmiActive);
        EXPECT_EQ(dc.sdiActive ? dc.sdiOutFormat : dc.sdiFormat, c.sdiOut);
        // An inactive HDMI conversion is compared with sdiFormat, the unconverted format that both
        // connectors share. In the first row HDMI therefore stays at 3840x2160 while SDI drops to
        // 1080p.
        EXPECT_EQ(dc.hdmiActive ? dc.hdmiOutFormat : dc.sdiFormat, c.hdmiOut);
    }
}

class ConvertersOnBoard : public VideoBoard
{
};

// The board's converters after the set-up hold the chosen preset (with Colorfront's TV gains),
// the pixel formats and the fixed chroma settings; the down-converter words follow the input form
// and the output range; Colorfront writes its pipeline output description.
TEST_F(ConvertersOnBoard, HoldTheChosenPresets)
{
    // Picked by position, one row per personality: LUT with RGB and full output, Colorfront TV
    // with its gains, and Velia SDR to PQ. A row inserted before any of these shifts the indexes.
    for (const MatrixCase* c : {&kMatrixCases[6], &kMatrixCases[7], &kMatrixCases[14]}) {
        SCOPED_TRACE(c->name);
        Rig rig(*c->policy);
        open(rig);
        c->arrange(rig);
        TavoVideoSetupView v = rig.view();
        setupInputCSC(v, rig.policy);
        setupOutputCSC(v, rig.policy);
        // Worked out again from the same view after the set-up, to serve as the expected values.
        // Index 0 is the input converter on channel 1, index 1 the output converter on channel 4.
        const CscChoice choices[] = {chooseInputCsc(v, rig.policy), chooseOutputCsc(v, rig.policy)};
        const KVX3Channel channels[] = {KVX3_CHANNEL1, KVX3_CHANNEL4};
        for (int i = 0; i < 2; ++i) {
            CKVX3EnhancedCSC held;
            ASSERT_TRUE(held.GetFromHardware(rig.card, channels[i]));
            CKVX3CSCMatrix expected(static_cast<KVX3ColorSpaceMatrixType>(choices[i].matrixType));
            if (choices[i].gain != 1.0) {
                CKVX3CSCMatrix gain;
                gain.SetGain(choices[i].gain, choices[i].gain, choices[i].gain);
                // The gain goes on opposite sides of the two matrices. Being equal on all three
                // channels it commutes with the coefficients, so only offsets can reveal a swapped
                // side.
                if (i == 0)
                    expected.PostMultiply(gain);
                else
                    expected.PreMultiply(gain);
            }
            // The matrix is read back from the board, so a difference of up to 1/4096 is accepted
            // as rounding.
            EXPECT_TRUE(held.Matrix().IsEqual(expected, 1.0 / 4096)) << "converter " << i;
            EXPECT_EQ(held.GetInputPixelFormat(), choices[i].inputFormat);
            EXPECT_EQ(held.GetOutputPixelFormat(), choices[i].outputFormat);
            EXPECT_EQ(held.GetChromaFilterSelect(), KVX3_EnhCSC_ChromaFilter_None);
        }
        const bool rgb = value(rig.sdiInputStatus.getColorSpace()) == kRgb;
        const bool full = value(rig.outputConfig.getRgbRange()) == kFull;
        const uint32_t words[] = {peek(8193), peek(8194), peek(8195), peek(8196)};
        // The Colorfront and Velia rows take the YCbCr branch, the LUT row the one for RGB with
        // full output. There the four words are combined with OR, so a single set bit in any of
        // them fails.
        if (!rgb) {
            EXPECT_EQ(words[0], 0x10000000u);
            EXPECT_EQ(words[1], 0x80000001u);
        } else if (full) {
            EXPECT_EQ(words[0] | words[1] | words[2] | words[3], 0u);
        }
        // The set-up writes through the view into the rig, so the description can be read from the
        // rig's own configuration afterwards.
        if (c->policy == kCf) {
            EXPECT_EQ(value(rig.pipelineOutputConfig.getRgbRange()), kNarrow);
            EXPECT_EQ(value(rig.pipelineOutputConfig.getColorimetry()), k709);
        }
        // The two set-up calls together report the output once.
        EXPECT_EQ(rig.count("output"), 1);
    }
}
