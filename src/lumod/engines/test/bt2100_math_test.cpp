// BT.2100 transfer functions, SDR curves, code ranges and YCbCr against
// OpenColorIO's built-ins and numpy.
#include "bt2100_math.h"
#include "engine_test_support.h"
#include "parametric_lut.h"
#include "velia_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetest::peer;
using enginetest::toArray;
using enginetest::toDoubles;

// Named, so that the using-directive stays within this file in a unity build.
namespace bt2100_tests {
using namespace velia;

namespace {

// The parameters behind veliaParams() are shared by the whole process, and several tests here
// write to them. Resetting both before and after each test keeps a changed clamping or look value
// from leaking into the next test, whatever order they run in.
class Bt2100Test : public ::testing::Test
{
protected:
    void SetUp() override { resetVeliaParams(); }
    void TearDown() override { resetVeliaParams(); }
};

// Signals run over the nominal 0 to 1 range and luminances up to 10000 cd/m², the top of PQ.
// Results from the peers are matched to these lists by index, so the order matters.
const std::vector<double> kPqSignals = {0.0, 0.01, 0.1, 0.25, 0.5, 0.58, 0.75, 0.9, 1.0};
const std::vector<double> kNits = {0.0, 0.005, 0.1, 1.0, 48.0, 100.0, 203.0, 1000.0, 4000.0, 10000.0};

// Runs the same samples through two independent references, so an error common to the engine and
// one reference would still show against the other.
TEST_F(Bt2100Test, PqAgainstOcioAndNumpy)
{
    QJsonObject args{{"signals", toArray(kPqSignals)}, {"nits", toArray(kNits)}};
    for (const char* source : {"pq_ocio", "pq_numpy"}) {
        SCOPED_TRACE(source);
        const QJsonObject ref = peer(QString::fromLatin1(source), args);
        // peer() returns an empty object when its script fails. Stopping here matters, because the
        // loops below would otherwise index empty vectors.
        ASSERT_FALSE(ref.isEmpty());
        const std::vector<double> nits = toDoubles(ref["nits"]);
        const std::vector<double> signalLevels = toDoubles(ref["signals"]);
        for (std::size_t i = 0; i < kPqSignals.size(); ++i) {
            const double got = eotf_PQ_BT2100(static_cast<float>(kPqSignals[i]));
            // The tolerance has a relative and an absolute part: about 2 cd/m² at 10000, but
            // 0.0002 at zero, where a purely relative bound would demand exact equality.
            EXPECT_NEAR(got, nits[i], 2e-4 * nits[i] + 2e-4) << kPqSignals[i];
            // Negative signals must mirror the positive ones: the curve is extended as an odd
            // function rather than clipped at zero.
            EXPECT_NEAR(-eotf_PQ_BT2100(static_cast<float>(-kPqSignals[i])), got, 1e-6);
        }
        for (std::size_t i = 0; i < kNits.size(); ++i)
            EXPECT_NEAR(eotf_inverse_PQ_BT2100(static_cast<float>(kNits[i])), signalLevels[i], 5e-6) << kNits[i];
    }
}

// With the reset parameters, zero maps to zero both ways. The pure PQ formula instead gives zero
// light a tiny positive signal, c1 to the power m2, which is 0.8359375^78.84375 or about 7.31e-7.
// Switching stretch_black off must bring that value back.
TEST_F(Bt2100Test, StretchBlackMakesSignalZeroMeanNoLight)
{
    EXPECT_NEAR(eotf_PQ_BT2100(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(eotf_inverse_PQ_BT2100(0.0f), 0.0f, 1e-6f);
    veliaParams().stretch_black = false;
    EXPECT_NEAR(eotf_inverse_PQ_BT2100(0.0f), 7.309558895940427e-7, 1e-9);
    EXPECT_NEAR(PLcd2pq(0.0f), 7.309558895940427e-7, 1e-9);
}

// Checks the scalar HLG curves and the full colour EOTF against numpy, then inverts the EOTF. The
// scene samples lie on both sides of 1/12 and the signal samples on both sides of 0.5, where the
// curve changes from square root to logarithm. Negative samples cover the extension below black.
TEST_F(Bt2100Test, HlgOetfAndEotfAgainstNumpy)
{
    const std::vector<double> scene = {-0.05, 0.0, 0.01, 1.0 / 12.0, 0.1, 0.26, 0.5, 1.0};
    const std::vector<double> signalLevels = {-0.2, 0.0, 0.1, 0.4999, 0.5, 0.75, 1.0};
    QJsonArray display;
    const std::vector<std::array<float, 3>> colours = {{0.75f, 0.75f, 0.75f}, {0.9f, 0.4f, 0.1f}, {0.0f, 0.0f, 0.0f}};
    const std::vector<float> peaks = {1000.0f, 400.0f, 2000.0f};
    // Each request row is a colour followed by a peak, with the peak varying fastest. The
    // comparison loops below repeat this nesting, because their running row counter relies on it.
    for (const auto& c : colours)
        for (float p : peaks)
            display.append(QJsonArray{QJsonArray{c[0], c[1], c[2]}, p});
    const QJsonObject ref = peer(QStringLiteral("hlg_numpy"),
                                 {{"scene", toArray(scene)}, {"signals", toArray(signalLevels)}, {"display", display}});
    ASSERT_FALSE(ref.isEmpty());
    const std::vector<double> oetf = toDoubles(ref["oetf"]);
    const std::vector<double> inverse = toDoubles(ref["inverse"]);
    for (std::size_t i = 0; i < scene.size(); ++i)
        EXPECT_NEAR(oetf_HLG_BT2100(static_cast<float>(scene[i])), oetf[i], 2e-6) << scene[i];
    for (std::size_t i = 0; i < signalLevels.size(); ++i)
        EXPECT_NEAR(oetf_inverse_HLG_BT2100(static_cast<float>(signalLevels[i])), inverse[i], 2e-6) << signalLevels[i];
    const QJsonArray eotf = ref["eotf"].toArray();
    int row = 0;
    for (const auto& c : colours) {
        for (float p : peaks) {
            const std::vector<double> want = toDoubles(eotf[row++]);
            const floatTriple got = eotf_HLG_BT2100({c[0], c[1], c[2]}, p);
            EXPECT_NEAR(got.r, want[0], 1e-4 * want[0] + 1e-5);
            EXPECT_NEAR(got.g, want[1], 1e-4 * want[1] + 1e-5);
            EXPECT_NEAR(got.b, want[2], 1e-4 * want[2] + 1e-5);
            // The inverse needs the same peak, since the HLG system gamma depends on it. The black
            // colour is a real edge case here: the inverse formula raises luminance to a negative
            // power, yet zero light has to return as zero and not as NaN or infinity.
            const floatTriple back = eotf_inverse_HLG_BT2100(got, p);
            EXPECT_NEAR(back.r, c[0], 1e-5);
            EXPECT_NEAR(back.b, c[2], 1e-5);
        }
    }
    // Both branches meet at 1/12.
    EXPECT_NEAR(oetf_HLG_BT2100(1.0f / 12.0f), 0.5f, 1e-6f);
    // The square-root branch gives sqrt(3/12) = 0.5, and its inverse gives 0.5²/3 = 1/12.
    EXPECT_NEAR(oetf_inverse_HLG_BT2100(0.5f), 1.0f / 12.0f, 1e-7f);
}

// A second reference for the HLG EOTF at a fixed peak of 1000 cd/m². The set mixes greys with
// saturated colours, because the system gamma acts on luminance and so couples the three channels;
// greys alone would not show a wrong luminance weight.
TEST_F(Bt2100Test, HlgEotfAt1000NitsAgainstOcioDisplay)
{
    const std::vector<std::array<float, 3>> colours = {
        {0.75f, 0.75f, 0.75f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.8f, 0.3f, 0.2f}, {0.1f, 0.6f, 0.9f}};
    QJsonArray signalLevels;
    for (const auto& c : colours)
        signalLevels.append(QJsonArray{c[0], c[1], c[2]});
    const QJsonObject ref = peer(QStringLiteral("hlg_ocio"), {{"signals", signalLevels}});
    ASSERT_FALSE(ref.isEmpty());
    const QJsonArray nits = ref["nits"].toArray();
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
        const std::vector<double> want = toDoubles(nits[i]);
        const floatTriple got = eotf_HLG_BT2100({colours[i][0], colours[i][1], colours[i][2]}, 1000.0f);
        EXPECT_NEAR(got.r, want[0], 2e-4 * want[0] + 1e-3) << i;
        EXPECT_NEAR(got.g, want[1], 2e-4 * want[1] + 1e-3) << i;
        EXPECT_NEAR(got.b, want[2], 2e-4 * want[2] + 1e-3) << i;
    }
    // Worked value: signal 0.75 decodes to scene light 0.26496, and 0.26496^1.2 × 1000 is 203.15.
    // This is the familiar 203 cd/m² reference white of HLG, and it needs no peer.
    EXPECT_NEAR(eotf_HLG_BT2100({0.75f, 0.75f, 0.75f}, 1000.0f).r, 203.15f, 0.01f);
}

// The last argument of eotf_sdr selects the direction: false turns signal into light, true turns
// light back into signal. The samples are dense near zero, where a relative error would be easiest
// to miss.
TEST_F(Bt2100Test, SdrCurvesAgainstDisplayBuiltinsAndNumpy)
{
    const std::vector<double> values = {0.0, 0.001, 0.02, 0.03, 0.05, 0.18, 0.5, 0.9, 1.0};
    for (int style : {0, 1, 2, 3}) {
        SCOPED_TRACE(style);
        const QJsonObject ref = peer(QStringLiteral("sdr"), {{"style", style}, {"values", toArray(values)}});
        ASSERT_FALSE(ref.isEmpty());
        const std::vector<double> light = toDoubles(ref["light"]);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float x = static_cast<float>(values[i]);
            const float l = eotf_sdr(x, style, false);
            EXPECT_NEAR(l, light[i], 2e-5 + 2e-5 * light[i]) << values[i];
            // The inverse is fed the engine's own light value, so this line tests the round trip
            // and not the agreement with the reference.
            EXPECT_NEAR(eotf_sdr(l, style, true), x, 2e-5) << values[i];
            // Odd extension.
            EXPECT_FLOAT_EQ(eotf_sdr(-x, style, false), -l);
        }
    }
}

TEST_F(Bt2100Test, CodeRangesAgainstNumpy)
{
    QJsonArray codes;
    // The product is truncated to an integer. The fraction 0.0625 therefore yields 15, 63 and 255
    // for 8, 10 and 12 bits, one code below narrow-range black at 16, 64 and 256, which exercises
    // the values under black.
    for (int n : {8, 10, 12})
        for (double frac : {0.0, 0.0625, 0.25, 0.5, 0.9, 1.0})
            codes.append(QJsonArray{static_cast<int>(frac * ((1 << n) - 1)), n});
    const QJsonObject ref = peer(QStringLiteral("ranges"), {{"codes", codes}});
    ASSERT_FALSE(ref.isEmpty());
    const QJsonArray rows = ref["ranges"].toArray();
    for (int i = 0; i < codes.size(); ++i) {
        const int code = codes[i].toArray()[0].toInt();
        const int n = codes[i].toArray()[1].toInt();
        // The float from the full-range code is the input of the remaining conversions, so a fault
        // in fullToFloat would also disturb the checks that follow it.
        const float x = fullToFloat(code, n);
        const QJsonObject want = rows[i].toObject();
        SCOPED_TRACE(QStringLiteral("code %1 n %2").arg(code).arg(n).toStdString());
        EXPECT_NEAR(legalToFloat(code, n), want["legalToFloat"].toDouble(), 1e-6);
        EXPECT_NEAR(x, want["fullToFloat"].toDouble(), 1e-7);
        EXPECT_NEAR(legalToFull(x, n), want["legalToFull"].toDouble(), 1e-5);
        EXPECT_NEAR(fullToLegal(x, n), want["fullToLegal"].toDouble(), 1e-6);
        // Integer codes are compared exactly, so the engine has to round the same way as the
        // reference; the float results above have tolerances.
        EXPECT_EQ(floatToLegal(x, n), want["floatToLegal"].toInt());
        EXPECT_EQ(floatToFull(x, n), want["floatToFull"].toInt());
        EXPECT_NEAR(fullToLegal(legalToFull(x, n), n), x, 1e-6);
    }
}

TEST_F(Bt2100Test, YCbCrAgainstNumpy)
{
    const std::vector<std::array<float, 3>> colours = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.75f, 0.75f, 0.0f}, {0.1f, 0.7f, 0.3f}, {0.9f, 0.05f, 0.6f}};
    // Each row carries its colorimetry and bit depth after the three components, because the peer
    // receives all 45 combinations in one call.
    QJsonArray rgb;
    for (int colorimetry : {0, 1, 2})
        for (int n : {8, 10, 12})
            for (const auto& c : colours)
                rgb.append(QJsonArray{c[0], c[1], c[2], colorimetry, n});
    // The engine's own codes are sent to the peer for the reverse direction. Both sides then
    // decode identical integers, and a rounding difference in encoding cannot spill over into the
    // decoding check.
    QJsonArray ycc;
    for (const QJsonValue& row : rgb) {
        const QJsonArray r = row.toArray();
        const intTriple v = rgbToYCbCr(static_cast<float>(r[0].toDouble()), static_cast<float>(r[1].toDouble()),
                                       static_cast<float>(r[2].toDouble()), r[3].toInt(), r[4].toInt());
        ycc.append(QJsonArray{v.r, v.g, v.b, r[3].toInt(), r[4].toInt()});
    }
    const QJsonObject ref = peer(QStringLiteral("ycbcr"), {{"rgb", rgb}, {"ycc", ycc}});
    ASSERT_FALSE(ref.isEmpty());
    for (int i = 0; i < rgb.size(); ++i) {
        const QJsonArray got = ycc[i].toArray();
        const QJsonArray want = ref["ycc"].toArray()[i].toArray();
        // One code of difference is accepted, since a value near a half can round either way in
        // float and double arithmetic.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c].toInt(), want[c].toInt(), 1) << i;
        // Decodes the engine's codes, not the expected ones: the peer's RGB was computed from the
        // codes sent to it, which may differ by one from its own encoding.
        const floatTriple back = YCbCrToRgb({got[0].toInt(), got[1].toInt(), got[2].toInt()}, got[3].toInt(),
                                            got[4].toInt());
        const QJsonArray wantRgb = ref["rgb"].toArray()[i].toArray();
        EXPECT_NEAR(back.r, wantRgb[0].toDouble(), 1e-4) << i;
        EXPECT_NEAR(back.g, wantRgb[1].toDouble(), 1e-4) << i;
        EXPECT_NEAR(back.b, wantRgb[2].toDouble(), 1e-4) << i;
    }
}

// Compares a matrix with a JSON array of rows. A failed ASSERT leaves this helper but not the
// calling test, which goes on to its next matrix.
void expectMatrix(const Matrix3& m, const QJsonValue& ref, double tolerance)
{
    const QJsonArray rows = ref.toArray();
    ASSERT_EQ(rows.size(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], rows[r].toArray()[c].toDouble(), tolerance) << r << "," << c;
}

// The stored constants are held to 1e-9, while the matrices that ParametricLut builds at run time
// are single precision and get 1e-6. Both are compared with the same reference, which ties the two
// sources of matrices together.
TEST_F(Bt2100Test, StoredMatricesAndColorConvAgainstPrimaries)
{
    const QJsonObject ref = peer(QStringLiteral("matrices"), {});
    ASSERT_FALSE(ref.isEmpty());
    expectMatrix(kBT2020toBT709, ref["bt2020_to_bt709"], 1e-9);
    expectMatrix(kBT709toBT2020, ref["bt709_to_bt2020"], 1e-9);
    expectMatrix(kBT2020toP3, ref["bt2020_to_p3"], 1e-9);
    expectMatrix(kP3toBT2020, ref["p3_to_bt2020"], 1e-9);

    struct Case
    {
        ParametricLut::ColorSpace from;
        ParametricLut::ColorSpace to;
        const char* key;
    };
    for (const Case& c : {Case{ParametricLut::ColorSpaceBT2020, ParametricLut::ColorSpaceBT709, "bt2020_to_bt709"},
                          Case{ParametricLut::ColorSpaceBT709, ParametricLut::ColorSpaceBT2020, "bt709_to_bt2020"}}) {
        float m[9];
        ParametricLut::MakeConversionMatrix(c.from, c.to, m);
        const QJsonArray rows = ref[QLatin1String(c.key)].toArray();
        // The flat array is row-major: element 5 is compared with row 1, column 2.
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], rows[i / 3].toArray()[i % 3].toDouble(), 1e-6) << c.key << i;
        float r = 0.3f, g = 0.6f, b = 0.1f;
        ParametricLut::ColorConv(r, g, b, c.from, c.to);
        // ColorConv overwrites r, g and b in place, so the original components are written out
        // again as literals to compute the expected red.
        EXPECT_NEAR(r, m[0] * 0.3f + m[1] * 0.6f + m[2] * 0.1f, 1e-6);
    }
}

// An amount of zero, or one as small as 0.00009, and a value below the knee must come back bit for
// bit, hence the exact comparisons.
TEST_F(Bt2100Test, RollOffKneeAndInverse)
{
    EXPECT_EQ(roll_off(0.9f, 0.0f, 0.5f, false), 0.9f);
    EXPECT_EQ(roll_off(0.9f, 0.00009f, 0.5f, true), 0.9f);
    EXPECT_EQ(roll_off(0.4f, 0.5f, 0.5f, false), 0.4f);
    for (float amount : {0.1f, 0.5f, 0.9f})
        for (float knee : {0.5f, 0.75f})
            for (float x : {0.75f, 0.8f, 1.0f, 1.2f}) {
                if (x < knee)
                    continue;
                const float y = roll_off(x, amount, knee, false);
                EXPECT_LE(y, x);
                // The compressed value stays strictly under an upper limit set by knee and amount.
                // For knee 0.5 and amount 0.5 the limit is 0.5 + 1 = 1.5; for amount 0.1 it is
                // about 3.82, so a smaller amount leaves more headroom.
                EXPECT_LT(y, knee - std::log2(std::min(amount, 0.999f)));
                EXPECT_NEAR(roll_off(y, amount, knee, true), x, 1e-4) << amount << " " << knee << " " << x;
            }
}

// Inside about ±0.398 the compensation has to be invertible. Outside it, both directions return
// the input exactly, and 0.3981 is chosen to sit just past that edge.
TEST_F(Bt2100Test, ShadowCompensationRoundTripAndEdges)
{
    for (float x : {-0.39f, -0.2f, -0.01f, 0.0f, 0.001f, 0.05f, 0.2f, 0.39f}) {
        const float y = shadow_comp(x, false);
        EXPECT_NEAR(shadow_comp(y, true), x, 1e-5) << x;
    }
    for (float x : {-0.5f, 0.3981f, 0.5f, 1.0f}) {
        EXPECT_EQ(shadow_comp(x, false), x);
        EXPECT_EQ(shadow_comp(x, true), x);
    }
    // At the range edge g(0, d) is 0/0 in closed form; its limit keeps the value.
    for (float x : {0.398f, -0.398f}) {
        EXPECT_FALSE(std::isnan(shadow_comp(x, true)));
        EXPECT_NEAR(shadow_comp(x, true), x, 1e-6);
        EXPECT_NEAR(shadow_comp(x, false), x, 1e-6);
    }
    EXPECT_EQ(g(0.0, -0.485), 0.0);
    EXPECT_NEAR(g(f(0.3, -0.485), -0.485), 0.3, 1e-12);
}

// Converting NaN or an out-of-range float to int is undefined behaviour in C++, so the functions
// must settle such values before the cast. These expectations fix the results.
TEST_F(Bt2100Test, NumberlessValuesConvertToZeroCodes)
{
    const float nan = std::nanf("");
    EXPECT_EQ(floatToFull(nan, 10), 0);
    EXPECT_EQ(floatToLegal(nan, 12), 0);
    // One NaN component is enough to make the weighted luma sum NaN, although the other two are
    // ordinary numbers.
    const intTriple ycc = rgbToYCbCr(nan, 0.5f, 0.5f, YCbCrBT2020, 10);
    EXPECT_EQ(ycc.r, 0);
    // A huge value saturates at the limit of int and not at 1023: floatToFull does not clip to the
    // bit depth.
    EXPECT_EQ(floatToFull(1e30f, 10), std::numeric_limits<int>::max());
}

// The table spells out the field: 0 leaves values alone, 1 cuts just the negative side, 2 and 3
// limit to code ranges that extend beyond black and white, and 4 limits to 0 to 1.
TEST_F(Bt2100Test, ClampIreByClampingField)
{
    struct Case
    {
        int clamping;
        float in;
        float out;
    };
    // Limits come from 10-bit narrow-range codes, with black at 64 and white 876 codes higher.
    // Codes 4 and 1019 become about -0.068 and 1.090; codes 20 and 984 become about -0.050 and
    // 1.050.
    const float lo7 = (4.0f - 64.0f) / 876.0f, hi109 = (1019.0f - 64.0f) / 876.0f;
    const float lo5 = (20.0f - 64.0f) / 876.0f, hi105 = (984.0f - 64.0f) / 876.0f;
    for (const Case& c : {Case{0, -0.5f, -0.5f}, Case{0, 1.5f, 1.5f}, Case{1, -0.5f, 0.0f}, Case{1, 1.5f, 1.5f},
                          Case{2, -0.5f, lo7}, Case{2, 1.5f, hi109}, Case{2, 0.5f, 0.5f}, Case{3, -0.5f, lo5},
                          Case{3, 1.5f, hi105}, Case{4, -0.5f, 0.0f}, Case{4, 1.5f, 1.0f}}) {
        veliaParams().clamping = c.clamping;
        EXPECT_NEAR(clampIRE(c.in), c.out, 1e-6) << c.clamping << " " << c.in;
    }
}

// A colour already inside P3 must pass unchanged with the hue option on or off.
TEST_F(Bt2100Test, P3LimitKeepsColoursInsideP3)
{
    const floatTriple inside{0.4f, 0.35f, 0.3f};
    for (bool hue : {false, true}) {
        const floatTriple out = p3Limit(inside, true, hue);
        EXPECT_NEAR(out.r, inside.r, 1e-5);
        EXPECT_NEAR(out.g, inside.g, 1e-5);
        EXPECT_NEAR(out.b, inside.b, 1e-5);
    }
    // A saturated BT.2020 green leaves P3: limited, luminance kept.
    const floatTriple out = p3Limit({0.0f, 0.8f, 0.0f}, true, false);
    // The weights are the BT.2020 luminance coefficients. For the input (0, 0.8, 0) just the green
    // term counts, giving 0.5424.
    EXPECT_NEAR(0.2627f * out.r + 0.678f * out.g + 0.0593f * out.b, 0.678f * 0.8f, 1e-5);
    // A negative component after conversion to P3 means the colour lies outside that gamut. The
    // small negative allowance absorbs float rounding.
    const floatTriple p3 = applyMatrix(kBT2020toP3, out);
    EXPECT_GE(std::min({p3.r, p3.g, p3.b}), -1e-5f);
}

TEST_F(Bt2100Test, HlgLookNeutralByDefaultAndInvertible)
{
    const floatTriple neutral = hlgLook(0.3f, 0.5f, 0.7f);
    EXPECT_NEAR(neutral.r, 0.3f, 1e-5);
    EXPECT_NEAR(neutral.b, 0.7f, 1e-5);
    VeliaParams& p = veliaParams();
    p.lookLift = 0.05f;
    p.lookSat = 1.2f;
    p.lookGamma = 1.1f;
    p.lookExposure = 0.5f;
    const floatTriple looked = hlgLook(0.3f, 0.5f, 0.7f);
    // Flipping the flag alone must undo the look, so lift, saturation, gamma and exposure have to
    // keep the values used in the forward call. They differ from neutral together, which also
    // tests that the steps are undone in reverse order.
    p.lookInvert = true;
    const floatTriple back = hlgLook(looked.r, looked.g, looked.b);
    EXPECT_NEAR(back.r, 0.3f, 1e-4);
    EXPECT_NEAR(back.g, 0.5f, 1e-4);
    EXPECT_NEAR(back.b, 0.7f, 1e-4);
}

} // namespace

} // namespace bt2100_tests
