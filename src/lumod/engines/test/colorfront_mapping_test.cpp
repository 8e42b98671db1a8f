// Colorfront configuration to engine terms, and the colour descriptions of the
// Colorfront and Velia choices.
#include "colorfront_mapping.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <memory>


// Named, so that the using-directive stays within this file in a unity build.
namespace colorfront_tests {
using namespace colorfront;

namespace {

// Checks the translation of configuration values into the engine's colour space numbers, including
// values without an entry of their own, which must fall back to a default instead of failing.
TEST(ColorfrontMapping, ColourSpaceTables)
{
    const int tvIn[] = {10, 13, 10, 9, 2, 10}; // values 0..5
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(getInColorSpaceTvMode(v), tvIn[v]) << v;
    struct TvOut
    {
        int value;
        int clamped, unclamped;
    };
    // The clamp choice matters for values 1 and 2 and makes no difference for 3, 4 and 5. Values 0
    // and 9 give the same pair as value 1.
    for (const TvOut& c : {TvOut{1, 13, 14}, TvOut{2, 5, 9}, TvOut{3, 0, 0}, TvOut{4, 2, 2}, TvOut{5, 12, 12},
                           TvOut{0, 13, 14}, TvOut{9, 13, 14}}) {
        EXPECT_EQ(getOutColorSpaceTvMode(c.value, true), c.clamped) << c.value;
        EXPECT_EQ(getOutColorSpaceTvMode(c.value, false), c.unclamped) << c.value;
    }
    const int liveIn[] = {13, 13, 14, 9, 15, 10, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 13};
    for (int v = 0; v < 18; ++v)
        EXPECT_EQ(getInColorSpaceLiveMode(v), liveIn[v]) << v;
    struct LiveOut
    {
        int value;
        bool sdrPreview, p3;
        int out;
    };
    // For value 3 the SDR preview takes precedence over P3: with both set the result is 1. Without
    // the preview, P3 selects 2 and otherwise 0. Values 0 and 12 give 12, the same result as value
    // 9.
    for (const LiveOut& c : {LiveOut{1, true, true, 13}, LiveOut{2, false, false, 14}, LiveOut{3, true, true, 1},
                             LiveOut{3, false, true, 2}, LiveOut{3, false, false, 0}, LiveOut{4, true, false, 4},
                             LiveOut{4, false, true, 3}, LiveOut{5, true, false, 6}, LiveOut{5, false, false, 5},
                             LiveOut{6, true, false, 8}, LiveOut{7, false, false, 9}, LiveOut{7, true, false, 10},
                             LiveOut{8, false, false, 11}, LiveOut{9, false, false, 12},
                             LiveOut{10, false, false, 15}, LiveOut{11, false, false, 16},
                             LiveOut{0, false, false, 12}, LiveOut{12, true, true, 12}})
        EXPECT_EQ(getOutColorSpaceLiveMode(c.value, c.sdrPreview, c.p3), c.out) << c.value;
}

TEST(ColorfrontMapping, ColourDescriptions)
{
    struct Row
    {
        // Holding the function in the row lets one table and one loop cover all four description
        // functions, which share this signature. A failure message prints just the value, so look
        // the row up by its expected result as well.
        ColourDescription (*fn)(int);
        int value;
        ColourDescription want;
    };
    const Row rows[] = {
        {tvInputDescription, 4, {ColorimetryBT709, TransferSDR, false}},
        {tvInputDescription, 3, {ColorimetryBT2020, TransferPQ, false}},
        {tvInputDescription, 0, {ColorimetryBT709, TransferSDR, false}},
        {tvOutputDescription, 5, {ColorimetryBT2020, TransferSDR, false}},
        {tvOutputDescription, 0, {ColorimetryBT2020, TransferSDR, false}},
        {liveInputDescription, 10, {ColorimetryBT2020, TransferSDR, true}},
        {liveInputDescription, 12, {ColorimetryBT709, TransferSDR, false}},
        {liveInputDescription, 16, {ColorimetryBT709, TransferSDR, true}},
        {liveInputDescription, 7, {ColorimetryBT2020, TransferHLG, true}},
        {liveInputDescription, 0, {ColorimetryBT709, TransferSDR, false}},
        {liveOutputDescription, 6, {ColorimetryBT709, TransferHLG, true}},
        {liveOutputDescription, 9, {ColorimetryBT709, TransferSDR, true}},
        {liveOutputDescription, 11, {ColorimetryBT709, TransferSDR, false}},
        {liveOutputDescription, 0, {ColorimetryBT2020, TransferHLG, false}},
    };
    for (const Row& r : rows) {
        const ColourDescription got = r.fn(r.value);
        EXPECT_EQ(got.colorimetry, r.want.colorimetry) << r.value;
        EXPECT_EQ(got.transfer, r.want.transfer) << r.value;
        EXPECT_EQ(got.wideRange, r.want.wideRange) << r.value;
    }
    struct Velia
    {
        int conversion;
        int inC, inT, outC, outT;
    };
    // Conversions 1 and 2 are mirror images, with input and output exchanged. Conversions 0 and 9
    // show the fallback, where both sides get the same description.
    for (const Velia& v : {Velia{1, 3, 3, 2, 2}, Velia{2, 2, 2, 3, 3}, Velia{5, 2, 2, 3, 4}, Velia{8, 3, 4, 3, 3},
                           Velia{0, 2, 2, 2, 2}, Velia{9, 2, 2, 2, 2}}) {
        EXPECT_EQ(velia::getInputColorimetry(v.conversion), v.inC) << v.conversion;
        EXPECT_EQ(velia::getInputTransfer(v.conversion), v.inT) << v.conversion;
        EXPECT_EQ(velia::getOutputColorimetry(v.conversion), v.outC) << v.conversion;
        EXPECT_EQ(velia::getOutputTransfer(v.conversion), v.outT) << v.conversion;
    }
}

// The engine choice decides whether the user's controls count. With EngineDefault the calls carry
// neutral values whatever is set; with EngineAdjust the same settings reach their numbered slots.
// The slot order must match what the engine's SetColorCorrection functions read.
TEST(ColorfrontMapping, ParameterCalls)
{
    TvSettings tv;
    tv.engine = EngineDefault;
    tv.grading.exposure = 2.0f;
    tv.superHighlight = 0.5f;
    tv.roundtrip = true;
    // Exposure 2, super highlight 0.5 and the round trip flag are set on purpose, so the neutral
    // results prove that they are ignored. Neutral is not zero everywhere: slot 7 has to be 1.
    const TvCall neutralTv = tvParameters(tv);
    EXPECT_EQ(neutralTv.values[0], 0.0f);
    EXPECT_EQ(neutralTv.values[7], 1.0f);
    EXPECT_EQ(neutralTv.values[16], 0.0f);
    EXPECT_EQ(neutralTv.roundtrip, 0);
    tv.engine = EngineAdjust;
    tv.brightness = -0.25f;
    tv.colorfulness = 0.4f;
    tv.highlight = 0.1f;
    // Nothing set earlier is repeated: exposure and super highlight now appear because the engine
    // choice changed.
    const TvCall adjusted = tvParameters(tv);
    EXPECT_EQ(adjusted.values[0], 2.0f);
    EXPECT_EQ(adjusted.values[16], 0.5f);
    EXPECT_EQ(adjusted.values[17], -0.25f);
    EXPECT_EQ(adjusted.values[18], 0.4f);
    EXPECT_EQ(adjusted.values[19], 0.1f);
    EXPECT_EQ(adjusted.roundtrip, 1);

    LiveSettings live;
    live.engine = EngineDefault;
    live.sdrSoftness = 0.7f;
    // The softness of 0.7 is suppressed here. Slots 21 and 23 have the non-zero neutral values 0.5
    // and 1000, the latter being the peak in cd/m².
    const std::array<float, 24> neutralLive = liveParameters(live);
    EXPECT_EQ(neutralLive[16], 0.0f);
    EXPECT_EQ(neutralLive[21], 0.5f);
    EXPECT_EQ(neutralLive[23], 1000.0f);
    live.engine = EngineAdjust;
    live.ambLightComp = 0.2f;
    live.hdrAmount = -0.3f;
    live.hdrLogLook = 0.8f;
    live.bt2408Mode = 0.6f;
    live.pqOutputNitLevel = 600.0f;
    const std::array<float, 24> v = liveParameters(live);
    EXPECT_EQ(v[16], 0.7f);
    EXPECT_EQ(v[17], 0.0f);
    EXPECT_EQ(v[18], 0.0f);
    EXPECT_EQ(v[19], 0.2f);
    EXPECT_EQ(v[20], -0.3f);
    EXPECT_EQ(v[21], 0.8f);
    EXPECT_EQ(v[22], 0.6f);
    EXPECT_EQ(v[23], 600.0f);
}

TEST(ColorfrontMapping, ModesSetTheEngineUp)
{
    testsupport::TempDir dir;
    // The folder does not exist, so the constructor reports its tables as not found on standard
    // output. Capturing and dropping that text keeps the test log readable; the checks below need
    // no table contents.
    testing::internal::CaptureStdout();
    ParametricLut engine((dir.path(QStringLiteral("none")) + QLatin1Char('/')).toLocal8Bit().constData(), 2);
    testing::internal::GetCapturedStdout();

    // Live "SDR BT.709 100 Nits" both ways with the default engine: the identity.
    LiveSettings live;
    live.inDynRangeGamut = 1;
    live.outDynRangeGamut = 1;
    live.engine = EngineDefault;
    applyLiveMode(engine, live);
    EXPECT_EQ(engine.renderMode, 0);
    EXPECT_EQ(engine.inputSpace, 13);
    EXPECT_EQ(engine.outputSpace, 13);
    EXPECT_TRUE(engine.NoConversion());
    // Three 16-bit channels for each of 33³ grid points.
    std::vector<unsigned short> cube(3 * 33 * 33 * 33);
    EXPECT_TRUE(engine.RenderLut(cube.data(), 33));
    // Red varies fastest, so entry 3 × 1 is the red of the second point: 65535 / 32 = 2047.97,
    // rounded to 2048. Entry 3 × 32 is the end of that first red line and reaches full scale.
    EXPECT_EQ(cube[3 * 1], 2048);
    EXPECT_EQ(cube[3 * 32], 65535);

    // PQ output at 600 cd/m²: HDR600 and HDR1000 with blend 0.
    live.outDynRangeGamut = 3;
    // The default engine would discard the 600 and use the neutral peak, so the engine choice has
    // to change along with the level.
    live.engine = EngineAdjust;
    live.pqOutputNitLevel = 600.0f;
    applyLiveMode(engine, live);
    EXPECT_EQ(engine.outputSpace, 0);
    EXPECT_EQ(engine.peakLowLut, 31);
    EXPECT_EQ(engine.peakHighLut, 0);
    EXPECT_EQ(engine.peakBlend, 0);

    // TV with the default engine is never the identity.
    TvSettings tv;
    tv.inDynRangeGamut = 3;
    tv.outDynRangeGamut = 1;
    tv.clampToLegal = true;
    tv.engine = EngineDefault;
    applyTvMode(engine, tv);
    EXPECT_EQ(engine.renderMode, 3);
    EXPECT_EQ(engine.inputSpace, 9);
    EXPECT_EQ(engine.outputSpace, 13);
    // Engine amounts are fixed point with 0x1000000 as 1.0, so this softness is 0.5 and the roll
    // below is 1.0.
    EXPECT_EQ(engine.softness, 0x800000);
    EXPECT_EQ(engine.curveRoll, 0x1000000);
    EXPECT_FALSE(engine.NoConversion());
}

} // namespace

} // namespace colorfront_tests
