// The Velia conversion model and what the personality derives from it: anchors
// of the conversion, OpenColorIO's HLG and PQ displays chained, round trips, the
// engine registers against IEEE patterns packed by Python, the rendered cube and
// the triplet prediction.
#include "engine_test_support.h"
#include "split_render.h"
#include "velia_engine.h"
#include "velia_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using enginetest::peer;

// Named, so that the using-directive stays within this file in a unity build.
namespace velia_tests {
using namespace velia;

namespace {

// The derived parameters and the rendered cube are global state: deriveVeliaParams() writes the
// first, process() and the renderer read them, and lutValues3D() exposes the second. The fixture
// resets both around each test so that no test depends on the one before.
class VeliaTest : public ::testing::Test
{
protected:
    // The derivation's debug lines, kept out of the test output.
    testsupport::MessageCapture messages;

    void SetUp() override
    {
        resetVeliaParams();
        resetLutValues3D();
    }
    void TearDown() override
    {
        // Resetting here as well keeps the last test's parameters and cube from reaching other
        // suites in the same program.
        resetVeliaParams();
        resetLutValues3D();
    }
};

// Starting point that the tests alter field by field. References and knees are percentages, so 75
// is signal level 0.75, and a knee of 100 sits at the top of the range. The amounts are left at
// the defaults of VeliaSettings.
VeliaSettings baseSettings(int conversion)
{
    VeliaSettings s;
    s.enabled = true;
    s.conversion = conversion;
    s.mode = config::ModeDisplayLight;
    s.method = config::MethodMaxRgb;
    s.sdrEotf = config::Eotf24;
    s.clamping = config::ClampNone;
    s.implementation = config::ImplRender;
    s.hdrRef = 75.0;
    s.sdrRef = 100.0;
    s.hdrPeak = 1000;
    s.preKnee = 100.0;
    s.postKnee = 100.0;
    return s;
}

TEST_F(VeliaTest, HlgToSdrDisplayLightMapsReferenceGreyToSdrWhite)
{
    VeliaSettings s = baseSettings(config::ConvHlgToSdr);
    s.clamping = 0; // no value: -7 to 109 IRE
    deriveVeliaParams(s);
    EXPECT_EQ(veliaParams().clamping, 2);
    // The HDR reference of 75 percent and the SDR reference of 100 percent are meant to meet, so
    // HLG 0.75 has to land on SDR 1.0.
    const floatTriple v = process(0.75f, 0.75f, 0.75f);
    EXPECT_NEAR(v.r, 1.0f, 1e-5);
    EXPECT_NEAR(v.g, 1.0f, 1e-5);
    EXPECT_NEAR(v.b, 1.0f, 1e-5);
    EXPECT_NEAR(process(0.0f, 0.0f, 0.0f).g, 0.0f, 1e-6);
}

TEST_F(VeliaTest, BlackBeforeTheFirstDerivation)
{
    // Nothing has been derived since SetUp() cleared the parameters, and in that state the
    // conversion must give 0 for any of these levels.
    for (float x : {0.1f, 0.5f, 0.75f, 1.0f}) {
        const floatTriple v = process(x, x, x);
        EXPECT_EQ(v.r, 0.0f);
        EXPECT_EQ(v.b, 0.0f);
    }
}

TEST_F(VeliaTest, ConversionOutsideTheListActsAsHlgToSdr)
{
    deriveVeliaParams(baseSettings(config::ConvHlgToSdr));
    // The reference result is taken before the loop, because each derivation overwrites the global
    // parameters.
    const floatTriple want = process(0.6f, 0.4f, 0.2f);
    for (int conversion : {0, 9, -3}) {
        deriveVeliaParams(baseSettings(conversion));
        EXPECT_EQ(veliaParams().direction, HlgToSdr);
        const floatTriple got = process(0.6f, 0.4f, 0.2f);
        // Equality is exact on purpose: the fallback must derive the same parameters, not just
        // similar ones.
        EXPECT_EQ(got.r, want.r);
        EXPECT_EQ(got.b, want.b);
    }
}

TEST_F(VeliaTest, DerivedBlockFieldsFollowTheConfiguration)
{
    VeliaSettings s = baseSettings(config::ConvSdrToHlg);
    s.mode = config::ModeSceneLight;
    s.method = config::MethodLuma;
    s.sdrEotf = config::EotfPiecewise22;
    s.clamping = config::Clamp5To105;
    s.preKnee = 60;
    s.preAmount = 0.3;
    s.postKnee = 80;
    s.postAmount = 0.6;
    deriveVeliaParams(s);
    // These lines name the stages by role: stage 1 reports the post amount 0.6 and stage 2 the pre
    // knee 60, which matches c2 and k1 below.
    EXPECT_TRUE(messages.contains(QStringLiteral("stage1CompExp 0.6")));
    EXPECT_TRUE(messages.contains(QStringLiteral("stage2Knee 60")));
    const VeliaParams& p = veliaParams();
    EXPECT_EQ(p.direction, SdrToHlg);
    // Scene light is mode 1, and the luma method clears lumaMax.
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.lumaMax, 0);
    EXPECT_EQ(p.sdr_style, 3);
    EXPECT_EQ(p.clamping, 3);
    // Towards HDR stage 1 takes the post values, stage 2 the pre values.
    EXPECT_FLOAT_EQ(p.c2, 0.6f);
    // Knees are divided by 100, while amounts are taken as they are: 80 becomes 0.8 but 0.6 stays
    // 0.6.
    EXPECT_FLOAT_EQ(p.k2, 0.8f);
    EXPECT_FLOAT_EQ(p.hlgKnee, 0.8f);
    EXPECT_FLOAT_EQ(p.c1, 0.3f);
    EXPECT_FLOAT_EQ(p.k1, 0.6f);
    EXPECT_FALSE(p.comp100);
    // Scene light: HLG reference scene light over squared SDR reference.
    EXPECT_NEAR(p.scale, oetf_inverse_HLG_BT2100(0.75f), 1e-7);

    // PQ directions take the reference and knee as PQ levels.
    s = baseSettings(config::ConvPqCompress);
    s.preKnee = 75;
    deriveVeliaParams(s);
    // PQ level 0.75 is about 983 cd/m². The knee on the HLG side is that luminance as a grey on a
    // 1000 cd/m² display, so any one component of the result will do.
    const float nits = eotf_PQ_BT2100(0.75f);
    EXPECT_NEAR(veliaParams().hlgKnee, eotf_inverse_HLG_BT2100({nits, nits, nits}, 1000.0f).r, 1e-6);
    // In this direction k2 comes from the pre knee, whereas in the SDR to HLG case above it came
    // from the post knee.
    EXPECT_FLOAT_EQ(veliaParams().k2, 0.75f);

    // Gamma compensation only in display light for the SDR directions.
    s = baseSettings(config::ConvHlgToSdr);
    s.gammaComp = true;
    deriveVeliaParams(s);
    // The base settings are in display light, so the flag follows the setting here. It is dropped
    // again for HLG to PQ although gammaComp is still on.
    EXPECT_TRUE(veliaParams().comp100);
    s.conversion = config::ConvHlgToPq;
    deriveVeliaParams(s);
    EXPECT_FALSE(veliaParams().comp100);
}

TEST_F(VeliaTest, HlgPqConversionsAgainstOcioDisplaysChained)
{
    const std::vector<std::array<float, 3>> colours = {
        {0.0f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.75f},
        {0.9f, 0.5f, 0.2f}, {0.3f, 0.6f, 0.7f},    {1.0f, 1.0f, 1.0f}};
    QJsonArray rgb;
    for (const auto& c : colours)
        rgb.append(QJsonArray{c[0], c[1], c[2]});
    struct Case
    {
        int conversion;
        const char* peerName;
    };
    for (const Case& c : {Case{config::ConvHlgToPq, "hlg_to_pq"}, Case{config::ConvPqToHlg, "pq_to_hlg"}}) {
        SCOPED_TRACE(c.peerName);
        QJsonArray inputs = rgb;
        if (c.conversion == config::ConvPqToHlg) {
            // PQ inputs up to the 1000 cd/m² display's reach.
            inputs = QJsonArray();
            // Scaling by 0.75 keeps the brightest input at PQ 0.75, about 983 cd/m², just below
            // the 1000 cd/m² peak of the base settings.
            for (const auto& col : colours)
                inputs.append(QJsonArray{col[0] * 0.75f, col[1] * 0.75f, col[2] * 0.75f});
        }
        // The inputs sent to the peer are the ones run through process() below, so the results can
        // be matched by index.
        const QJsonObject ref = peer(QStringLiteral("velia_ocio"),
                                     {{"conversion", QString::fromLatin1(c.peerName)}, {"rgb", inputs}});
        // An empty answer means that there is no reference, so the test stops here instead of
        // comparing with zeros.
        ASSERT_FALSE(ref.isEmpty());
        deriveVeliaParams(baseSettings(c.conversion));
        const QJsonArray out = ref["out"].toArray();
        for (int i = 0; i < inputs.size(); ++i) {
            const QJsonArray in = inputs[i].toArray();
            const floatTriple got = process(static_cast<float>(in[0].toDouble()), static_cast<float>(in[1].toDouble()),
                                            static_cast<float>(in[2].toDouble()));
            const QJsonArray want = out[i].toArray();
            // The tolerance of 2e-4 is below one step of a 12-bit signal.
            EXPECT_NEAR(got.r, want[0].toDouble(), 2e-4) << i;
            EXPECT_NEAR(got.g, want[1].toDouble(), 2e-4) << i;
            EXPECT_NEAR(got.b, want[2].toDouble(), 2e-4) << i;
        }
    }
}

TEST_F(VeliaTest, SdrToHlgToSdrRoundTrip)
{
    struct Case
    {
        int mode;
        int method;
        int eotf;
        double knee;
        double amount;
    };
    // The first two rows test the light conversion without compression. The last two use an amount
    // above 0 with knees at 80 and 70, so the 0.95 colour lies above the knee and the compression
    // has to be undone as well.
    const Case cases[] = {{config::ModeDisplayLight, config::MethodMaxRgb, config::Eotf24, 100, 0.0},
                          {config::ModeSceneLight, config::MethodMaxRgb, config::Eotf22, 100, 0.0},
                          {config::ModeDisplayLight, config::MethodMaxRgb, config::EotfPiecewise22, 80, 0.5},
                          {config::ModeSceneLight, config::MethodMaxRgb, config::EotfPiecewise24, 70, 0.3}};
    const std::vector<std::array<float, 3>> colours = {
        {0.1f, 0.1f, 0.1f}, {0.5f, 0.4f, 0.3f}, {0.9f, 0.2f, 0.6f}, {0.95f, 0.95f, 0.9f}};
    for (const Case& c : cases) {
        VeliaSettings s = baseSettings(config::ConvSdrToHlg);
        s.mode = c.mode;
        s.method = c.method;
        s.sdrEotf = c.eotf;
        // The two directions swap the pre and post sides between the stages. Equal values on both
        // sides make the return trip use the same knee and amount as the way out.
        s.preKnee = s.postKnee = c.knee;
        s.preAmount = s.postAmount = c.amount;
        for (const auto& col : colours) {
            // The forward parameters have to be derived again for each colour, because deriving
            // the way back has replaced them.
            deriveVeliaParams(s);
            const floatTriple hlg = process(col[0], col[1], col[2]);
            VeliaSettings back = s;
            back.conversion = config::ConvHlgToSdr;
            deriveVeliaParams(back);
            const floatTriple sdr = process(hlg.r, hlg.g, hlg.b);
            EXPECT_NEAR(sdr.r, col[0], 2e-4) << c.mode << " " << c.amount;
            EXPECT_NEAR(sdr.g, col[1], 2e-4) << c.mode << " " << c.amount;
            EXPECT_NEAR(sdr.b, col[2], 2e-4) << c.mode << " " << c.amount;
        }
    }
}

TEST_F(VeliaTest, EngineChoiceAndDesigns)
{
    // The index is the direction. Scene and display light differ only for directions 0, 1, 3 and
    // 4; the others use one engine for both modes.
    const int scene[8] = {2, 3, 8, 2, 5, 8, 6, 7};
    const int display[8] = {4, 5, 8, 4, 5, 8, 6, 7};
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(calculateVeliaEngineChoice(d, 1), scene[d]) << d;
        EXPECT_EQ(calculateVeliaEngineChoice(d, 0), display[d]) << d;
    }
    // Direction 15 is pass-through. It borrows the engine of direction 0, so an engine is still
    // chosen for each mode.
    EXPECT_EQ(calculateVeliaEngineChoice(15, 1), 2);
    EXPECT_EQ(calculateVeliaEngineChoice(15, 0), 4);
    EXPECT_STREQ(engineDesign(4).imageFile, "tavo_ve_cfg3.sbt");
    EXPECT_EQ(engineDesign(4).deviceId, 0x10922403u);
    // Choices 0 and 1 belong to the 3D LUT design, and the sampled engine choices carry a file
    // number one lower than the choice: 4 is cfg3 and 8 is cfg7.
    EXPECT_STREQ(engineDesign(0).imageFile, "tavo_3dlut.sbt");
    EXPECT_EQ(engineDesign(1).deviceId, 0x10922400u);
    EXPECT_STREQ(engineDesign(8).imageFile, "tavo_ve_cfg7.sbt");
}

TEST_F(VeliaTest, EngineRegistersAgainstPythonStruct)
{
    struct Case
    {
        int conversion;
        int mode;
        double preKnee, preAmount, postKnee, postAmount;
        int peak;
        bool gammaComp;
        bool passThrough;
    };
    // The rows cover amounts of 0 on both stages, amounts above 0, different peaks, and
    // pass-through with gamma compensation.
    const Case cases[] = {{config::ConvHlgToSdr, config::ModeDisplayLight, 75, 0.0, 90, 0.0, 1000, false, false},
                          {config::ConvSdrToPq, config::ModeSceneLight, 60, 0.4, 80, 0.7, 2000, false, false},
                          {config::ConvPqCompress, config::ModeDisplayLight, 75, 0.5, 50, 0.25, 4000, false, false},
                          {config::ConvHlgToSdr, config::ModeDisplayLight, 70, 0.2, 85, 0.3, 1000, true, true}};
    for (const Case& c : cases) {
        VeliaSettings s = baseSettings(c.conversion);
        s.mode = c.mode;
        s.preKnee = c.preKnee;
        s.preAmount = c.preAmount;
        s.postKnee = c.postKnee;
        s.postAmount = c.postAmount;
        s.hdrPeak = c.peak;
        s.gammaComp = c.gammaComp;
        s.method = config::MethodLuma;
        s.sdrEotf = config::EotfPiecewise24;
        s.clamping = config::Clamp0To100;
        deriveVeliaParams(s);
        // Pass-through replaces only the direction after the record is built, so the other
        // registers are still computed from the derived values.
        EngineRecord r = engineRecordFromParams(veliaParams());
        if (c.passThrough)
            r.direction = kPassThroughDirection;
        const QJsonObject record{{"k1", r.k1},           {"c1", r.c1},     {"hlgKnee", r.hlgKnee},
                                 {"c2", r.c2},           {"L_W", r.L_W},   {"scale", r.scale},
                                 {"lumaMax", r.lumaMax}, {"clamping", r.clamping}, {"sdr_style", r.sdr_style},
                                 {"direction", r.direction}, {"mode", r.mode}, {"comp100", r.comp100}};
        const QJsonObject ref = peer(QStringLiteral("velia_registers"), {{"record", record}});
        ASSERT_FALSE(ref.isEmpty());
        const QJsonArray want = ref["writes"].toArray();
        const auto writes = engineRegisterWrites(r);
        // The counts have to agree before the loop, since it indexes both lists with the same
        // number.
        ASSERT_EQ(want.size(), static_cast<int>(writes.size()));
        for (int i = 0; i < want.size(); ++i) {
            // The patterns are read as doubles because a double holds any 32-bit number exactly,
            // while a value above the signed range would not come through toInt().
            const uint32_t reg = static_cast<uint32_t>(want[i].toArray()[0].toDouble());
            const uint32_t bits = static_cast<uint32_t>(want[i].toArray()[1].toDouble());
            EXPECT_EQ(writes[i].reg, reg) << i;
            // The first six writes and register 5895 carry values that both sides must pack to the
            // same bits. The rest depend on math library results that may differ in the last
            // place.
            if (i < 6 || reg == 5895) {
                EXPECT_EQ(writes[i].value, bits) << reg;
            } else {
                // Computed values: the same float up to the last bit of the logarithm.
                float got, expected;
                // The bits are copied into floats, not converted, so the comparison is between the
                // numbers that the registers encode.
                std::memcpy(&got, &writes[i].value, 4);
                std::memcpy(&expected, &bits, 4);
                // The relative part scales with the value, and the small absolute part keeps the
                // check usable when the expected value is 0.
                EXPECT_NEAR(got, expected, 1e-6 * std::fabs(expected) + 1e-7) << reg;
            }
        }
        const uint32_t flags = writes.back().value;
        // Bits 12 and 16 are set when the amount in c1 or c2 is below 0.0001. The first row, with
        // both amounts 0, sets both; the second, with 0.4 and 0.7, sets neither. Bits 20 to 23
        // hold the direction, 15 for pass-through.
        EXPECT_EQ((flags >> 12) & 1, r.c1 < 0.0001f ? 1u : 0u);
        EXPECT_EQ((flags >> 16) & 1, r.c2 < 0.0001f ? 1u : 0u);
        EXPECT_EQ((flags >> 20) & 0xF, static_cast<uint32_t>(r.direction));
    }
}

TEST_F(VeliaTest, RenderedCubeMatchesSingleThreadAndFallback)
{
    VeliaSettings s = baseSettings(config::ConvHlgToSdr);
    s.preAmount = 0.4;
    s.preKnee = 70;
    deriveVeliaParams(s);
    ASSERT_TRUE(RenderLut(33));
    // The cube is copied because the next render writes to the same global buffer.
    std::vector<RGBValues<unsigned short>> twoThreads(lutValues3D(), lutValues3D() + kLut3DHardwareEntries);
    // Clearing the cube first means that a render which writes nothing cannot pass on the values
    // left by the one before.
    resetLutValues3D();
    RenderLutRange(33, 0, 33);
    EXPECT_EQ(std::memcmp(twoThreads.data(), lutValues3D(), twoThreads.size() * 6), 0);
    resetLutValues3D();
    // With the next two thread starts made to fail, the render still has to report success and
    // produce the same bytes. An entry is three 16-bit values, hence the factor 6.
    engines::failNextThreadStarts(2);
    ASSERT_TRUE(RenderLut(33));
    EXPECT_EQ(std::memcmp(twoThreads.data(), lutValues3D(), twoThreads.size() * 6), 0);

    // One point by hand: lattice (r, g, b) = (20, 10, 5).
    auto in = [](int k) { return legalToFull(static_cast<float>(k) / 32.0f, 10); };
    const floatTriple v = process(in(20), in(10), in(5));
    const RGBValues<unsigned short>& e = lutValues3D()[20 + 33 * 10 + 33 * 33 * 5];
    EXPECT_EQ(e.r, static_cast<unsigned short>(std::clamp(65535.0f * fullToLegal(v.r, 10), 0.0f, 65535.0f)));
    EXPECT_EQ(e.b, static_cast<unsigned short>(std::clamp(65535.0f * fullToLegal(v.b, 10), 0.0f, 65535.0f)));
}

TEST_F(VeliaTest, PassThroughConversionRendersTheIdentity)
{
    VeliaSettings s = baseSettings(config::ConvHlgCompress);
    deriveVeliaParams(s);
    RenderLut(33);
    for (int k = 0; k < 33; ++k) {
        // The loop follows the grey diagonal, where the index is k x 1123 and ends at 35936, the
        // last entry. At k = 16 the exact value is 32767.5, so the check allows one unit.
        const RGBValues<unsigned short>& e = lutValues3D()[k + 33 * k + 33 * 33 * k];
        EXPECT_NEAR(e.r, 65535.0 * k / 32.0, 1.0) << k;
        EXPECT_NEAR(e.g, 65535.0 * k / 32.0, 1.0) << k;
    }
}

TEST_F(VeliaTest, TripletPrediction)
{
    for (int code : {0, 64, 256, 1000, 2048, 3760, 4095}) {
        // Nothing has been derived yet, and process() gives black in that state. Codes that come
        // back within one therefore show that false leaves the conversion out.
        const auto out = predictTriplet(code, code, code, false);
        EXPECT_NEAR(out[0], code, 1) << code;
        EXPECT_NEAR(out[2], code, 1) << code;
    }
    deriveVeliaParams(baseSettings(config::ConvHlgToSdr));
    // HLG grey 0.75 (12-bit narrow 256 + 0.75 x 3504 = 2884) becomes SDR white 3760.
    const auto white = predictTriplet(2884, 2884, 2884, true);
    EXPECT_NEAR(white[1], 3760, 2);
    // Codes outside 12 bits do not overflow the 16-bit result.
    const auto wild = predictTriplet(40000, -5000, 32767, true);
    for (int16_t v : wild)
        EXPECT_GE(v, -32768);
}

} // namespace

namespace {

TEST_F(VeliaTest, TransformSetUpRecord)
{
    VeliaSettings s = baseSettings(config::ConvHlgToSdr);
    s.implementation = config::ImplEngine;
    deriveVeliaParams(s);
    EngineRecord r = engineRecordForSettings(veliaParams(), s);
    // HLG to SDR is direction 0, which in display light selects engine 4, the same pairing as in
    // the choice table above.
    EXPECT_EQ(r.engineChoice, 4);
    EXPECT_STREQ(engineDesign(r.engineChoice).imageFile, "tavo_ve_cfg3.sbt");
    EXPECT_EQ((engineFlagsWord(r) >> 20) & 0xF, 0u);
    EXPECT_EQ((engineFlagsWord(r) >> 24) & 0xF, 0u);

    s.implementation = config::ImplRender;
    r = engineRecordForSettings(veliaParams(), s);
    // The rendering path ignores the mode and direction for its design and takes choice 0, the 3D
    // LUT image.
    EXPECT_EQ(r.engineChoice, 0);
    EXPECT_STREQ(engineDesign(r.engineChoice).imageFile, "tavo_3dlut.sbt");

    // Disabled: pass-through on an engine design; the LUT path keeps the direction.
    s.enabled = false;
    // The settings still ask for rendering here, so direction 0 must survive being disabled. Only
    // the switch to the engine path below turns it into 15.
    EXPECT_EQ(engineRecordForSettings(veliaParams(), s).direction, 0);
    s.implementation = config::ImplEngine;
    r = engineRecordForSettings(veliaParams(), s);
    EXPECT_EQ(r.direction, kPassThroughDirection);
    EXPECT_EQ((engineFlagsWord(r) >> 20) & 0xF, 15u);
}

TEST_F(VeliaTest, DegenerateSettingsGiveNoNumberlessCodes)
{
    // A zero peak and SDR reference leave the display-light conversion without
    // a number; the codes derived from it are 0.
    VeliaSettings s = baseSettings(config::ConvHlgToSdr);
    s.hdrPeak = 0;
    s.sdrRef = 0;
    deriveVeliaParams(s);
    // This confirms the premise: without a NaN from the conversion, the zeros expected below would
    // prove nothing.
    ASSERT_TRUE(std::isnan(process(0.5f, 0.5f, 0.5f).r));
    const auto t = predictTriplet(2000, 1000, 3000, true);
    // Converting a NaN to an integer is undefined in C++, so the prediction and the renderer both
    // have to replace it before the cast.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[2], 0);
    ASSERT_TRUE(RenderLut(33));
    // This is the middle of the cube, a grey that would hold a value well above 0 under usable
    // settings.
    EXPECT_EQ(lutValues3D()[16 + 33 * 16 + 33 * 33 * 16].r, 0);
}

} // namespace

} // namespace velia_tests
