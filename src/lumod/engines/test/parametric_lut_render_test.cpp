// Rendering of the parametric engine: the fixed-point multiply against Python
// integers, the 3D lookup against OpenColorIO, the table choice of the live and
// TV chains on constant tables, the identity cube, a float model of the live
// chain on identity tables, and the three cube renderers.
#include "engine_test_support.h"
#include "parametric_lut.h"
#include "split_render.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// 1.0 in the fixed-point format of the engine, which has 24 fraction bits, so 0x800000 is one half
// and a 32-bit int spans -128 up to just under 128.
constexpr int kOne = 0x1000000;

// Appends the slash before the constructor sees the folder, and captures standard output around
// construction so that whatever the constructor prints stays out of the test log. The edge has to
// match the one the table set was made with.
std::unique_ptr<ParametricLut> buildEngine(const QString& folder, int edge)
{
    const QByteArray path = (folder + QLatin1Char('/')).toLocal8Bit();
    testing::internal::CaptureStdout();
    auto engine = std::make_unique<ParametricLut>(path.constData(), edge);
    testing::internal::GetCapturedStdout();
    return engine;
}

// Reduces 24 fraction bits to 16 with rounding: 0x800000 gives 32768. From 0xFFFF80 upwards the
// rounded shift would reach 65536, which wraps to 0 in an unsigned short, so that range is pinned
// to 65535. Negative values become 0.
unsigned short to16(int v)
{
    return v < 0 ? 0 : v >= 0xFFFF80 ? 65535 : static_cast<unsigned short>((v + 128) >> 8);
}

TEST(FixedPoint, MulOnTheEdgeCasesAndRandomPairsAgainstPythonIntegers)
{
    // These four fix the rounding and the operand limit. 32.0 times 1.0 gives 0x0FFFFFFF, just
    // under 16.0, so a factor is limited before multiplying. Half a unit rounds towards plus
    // infinity: 0.5 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ(mul(0x1000000, 0x1000000), 0x1000000);
    EXPECT_EQ(mul(0x20000000, 0x1000000), 0x0FFFFFFF);
    EXPECT_EQ(mul(1, 0x800000), 1);
    EXPECT_EQ(mul(-1, 0x800000), 0);
    // Beyond [-128, 128) the product saturates instead of wrapping.
    EXPECT_EQ(mul(0x0FFFFFFF, 0x0FFFFFFF), 2147483647);
    // -16 times almost 16 is close to -256, below the smallest value an int can hold here, so the
    // result must be the minimum int. It is written as a subtraction because the literal
    // 2147483648 does not fit an int.
    EXPECT_EQ(mul(-0x10000000, 0x0FFFFFFF), -2147483647 - 1);
    EXPECT_EQ(mul(-0x10000000, -0x10000000), 2147483647);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    std::uniform_int_distribution<int> signal(-2 * kOne, 2 * kOne);
    QJsonArray pairs;
    std::vector<std::pair<int, int>> values;
    // The two remainders mix the ranges: an odd i draws a from all ints, and a multiple of 3 does
    // the same for b. So i = 2 gives two signal-sized factors within -2.0 to 2.0, i = 3 two
    // unrestricted ones, and i = 6 one of each.
    for (int i = 0; i < 400; ++i) {
        const int a = i % 2 ? any(rng) : signal(rng);
        const int b = i % 3 ? signal(rng) : any(rng);
        values.emplace_back(a, b);
        // JSON numbers travel as doubles, which hold every 32-bit int exactly, so the comparison
        // below can ask for equality.
        pairs.append(QJsonArray{static_cast<double>(a), static_cast<double>(b)});
    }
    // An empty object counts as a failed peer run. The assertion stops the test there, before the
    // products are indexed.
    const QJsonObject ref = enginetest::peer(QStringLiteral("mul"), {{"pairs", pairs}});
    ASSERT_FALSE(ref.isEmpty());
    const QJsonArray products = ref["products"].toArray();
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        ASSERT_EQ(mul(values[i].first, values[i].second), static_cast<int>(products[i].toDouble()))
            << values[i].first << " x " << values[i].second;
}

// An engine over a constant set, shared by the suite.
class RenderTest : public ::testing::Test
{
protected:
    static constexpr int kEdge = 5;
    // Runs once before the tests of the suite. The directory comes first because the folder path
    // is taken from it, and the engine last because it reads that folder. "HdrAmount" is left out
    // of the set on purpose, for the test of a missing table.
    static void SetUpTestSuite()
    {
        dir = new testsupport::TempDir;
        folder = new QString(dir->path(QStringLiteral("constant")));
        ASSERT_TRUE(enginetest::makeLutSet(*folder, kEdge, QStringLiteral("constant"), {"--missing", "HdrAmount"}));
        engine = buildEngine(*folder, kEdge).release();
    }
    static void TearDownTestSuite()
    {
        delete engine;
        delete folder;
        delete dir;
    }
    // Puts the shared engine back to the live mode, one space pair and neutral values before each
    // test. It does not restore tables: one replaced through SetCompressedLut stays replaced for
    // the tests that run later. The spaces are set before SetColorCorrection, an order the tests
    // below keep too.
    void SetUp() override
    {
        engine->renderMode = 0;
        engine->inputSpace = 9;
        engine->outputSpace = 0;
        engine->SetColorCorrection(neutral());
    }
    // Slider values that change nothing: 0 for offsets and amounts, 1 for entries 7 to 15, 0.5 at
    // entry 21 and a peak of 1000 at entry 23. Tests override single entries, such as 15 for
    // saturation, 20 for the HDR amount and 23 for the peak.
    static std::array<float, 24> neutral()
    {
        return {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0.5f, 0, 1000};
    }
    // The value a constant table should leave in a rendered cube: its code from the manifest,
    // decoded by the engine and rounded by to16 just as the compared pixels are, so equality can
    // be demanded.
    static unsigned short constantOf(const char* name)
    {
        const int code = enginetest::manifestCode(*folder, QString::fromLatin1(name));
        return to16(Float2Int(engine->codeValue(code)));
    }
    // As constantOf, but without the reduction to 16 bits, for comparing blends to the last
    // fixed-point unit.
    static int fixedOf(const char* name)
    {
        return Float2Int(engine->codeValue(enginetest::manifestCode(*folder, QString::fromLatin1(name))));
    }
    // Renders n nodes per axis into a buffer prefilled with 0xABCD, so a value the renderer
    // skipped does not pass for black. The result of RenderLut is handed on through the optional
    // pointer.
    static std::vector<unsigned short> render(int n, bool* complete = nullptr)
    {
        std::vector<unsigned short> out(3 * n * n * n, 0xABCD);
        const bool ok = engine->RenderLut(out.data(), n);
        if (complete)
            *complete = ok;
        return out;
    }

    static testsupport::TempDir* dir;
    static QString* folder;
    static ParametricLut* engine;
};

testsupport::TempDir* RenderTest::dir = nullptr;
QString* RenderTest::folder = nullptr;
ParametricLut* RenderTest::engine = nullptr;

TEST_F(RenderTest, TetrahedralLookUpAgainstOcioLut3D)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> code(9000, 16300);
    // Three 16-bit codes per node make 6 bytes, stored low byte first. The buffer is passed to
    // SetCompressedLut and not freed here.
    char* raw = new char[kEdge * kEdge * kEdge * 6];
    for (int i = 0; i < kEdge * kEdge * kEdge * 3; ++i) {
        const uint16_t c = static_cast<uint16_t>(code(rng));
        raw[2 * i] = static_cast<char>(c & 0xFF);
        raw[2 * i + 1] = static_cast<char>(c >> 8);
    }
    ParametricLut::lut& l = engine->lookLut(5);
    engine->SetCompressedLut(l, raw, kEdge * kEdge * kEdge * 6, false);
    const int* table = engine->getLut(l);

    auto lut = OCIO::Lut3DTransform::Create(kEdge);
    lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (int b = 0; b < kEdge; ++b)
        for (int g = 0; g < kEdge; ++g)
            for (int r = 0; r < kEdge; ++r) {
                // Red runs fastest in the engine table, then green, then blue. Node r = 1, g = 2,
                // b = 3 is (3 * 5 + 2) * 5 + 1 = 86, so its red value sits at offset 258.
                const int* p = table + 3 * ((b * kEdge + g) * kEdge + r);
                lut->setValue(r, g, b, Int2Float(p[0]), Int2Float(p[1]), Int2Float(p[2]));
            }
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(lut)->getDefaultCPUProcessor();

    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        float rgb[3] = {unit(rng), unit(rng), unit(rng)};
        // The first three samples each put one channel on the lower face of the cube: red, then
        // green, then blue.
        if (i < 3)
            rgb[i] = 0.0f;
        // Converted before either lookup, since both work in place: applyRGB overwrites rgb, and
        // TetrahedralLookUp overwrites r, g and b.
        int r = Float2Int(rgb[0]), g = Float2Int(rgb[1]), b = Float2Int(rgb[2]);
        engine->TetrahedralLookUp(r, g, b, table);
        cpu->applyRGB(rgb);
        // 2e-6 is about 34 units of the 24-bit fraction, which leaves room for fixed-point
        // rounding against the float arithmetic of the library.
        EXPECT_NEAR(Int2Float(r), rgb[0], 2e-6) << i;
        EXPECT_NEAR(Int2Float(g), rgb[1], 2e-6) << i;
        EXPECT_NEAR(Int2Float(b), rgb[2], 2e-6) << i;
    }
    // Black falls on the first node and must return it unchanged. White addresses the last node,
    // number 124, and may be off by up to 16 units, about one millionth.
    int r = 0, g = 0, b = 0;
    engine->TetrahedralLookUp(r, g, b, table);
    EXPECT_EQ(r, table[0]);
    EXPECT_EQ(b, table[2]);
    r = g = b = kOne;
    engine->TetrahedralLookUp(r, g, b, table);
    const int* last = table + 3 * (kEdge * kEdge * kEdge - 1);
    EXPECT_NEAR(r, last[0], 16);
    EXPECT_NEAR(b, last[2], 16);
}

TEST_F(RenderTest, FunctionAndPowerLookups)
{
    // The expectations below fit an index of (input + offset) / 2048, the offset being the second
    // argument. With an offset of 1.0 the table spans -1 to just under 8 - 1: input 0 lands on
    // entry 8192, and inputs outside the span stop at the end entries.
    std::vector<int> ramp(65536);
    for (int j = 0; j < 65536; ++j)
        ramp[j] = j * 100;
    EXPECT_EQ(engine->FunctionLookUp(-kOne - 1, kOne, ramp.data()), 0);
    EXPECT_EQ(engine->FunctionLookUp(Float2Int(6.9999f), kOne, ramp.data()), ramp[65535]);
    EXPECT_EQ(engine->FunctionLookUp(0, kOne, ramp.data()), 8192 * 100);
    // With offset 0, input 1024 lies midway between entries 0 and 1, so interpolating between 0
    // and 100 gives 50.
    EXPECT_EQ(engine->FunctionLookUp((1 << 10), 0, ramp.data()), 50); // half a step
    // x^e from the power tables.
    for (float x : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 3.0f})
        for (float e : {0.0f, 0.5f, 1.0f, 1.25f, 2.4f, 7.9999f}) {
            const float got = Int2Float(engine->PowLookUp(Float2Int(x), Float2Int(e)));
            // Results are capped at 16, so 3^7.9999 is expected as 16 while 3^2.4, about 13.97, is
            // compared as it is. The tolerance grows with the power above 1. Base 0 with exponent
            // 0 has to give 1, as std::pow does.
            EXPECT_NEAR(got, std::min(std::pow(x, e), 16.0f), 2e-3 * std::max(1.0f, std::pow(x, e))) << x << "^" << e;
        }
    // A negative base or a negative exponent returns the base untouched.
    EXPECT_EQ(engine->PowLookUp(-5, kOne), -5);
    EXPECT_EQ(engine->PowLookUp(kOne / 2, -1), kOne / 2);
}

TEST_F(RenderTest, DefaultsRenderTheIdentityCube)
{
    ASSERT_TRUE(engine->NoConversion());
    bool complete = false;
    const std::vector<unsigned short> cube = render(33, &complete);
    EXPECT_TRUE(complete);
    for (int k = 0; k < 33; ++k) {
        // 33 nodes leave 32 steps of 65536 / 32 = 2048, so node 16 is 32768. The last node would
        // be 65536 and is held at 65535. Each axis is scanned with the other two fixed, which also
        // catches swapped channels or axes.
        const unsigned short want = k == 32 ? 65535 : static_cast<unsigned short>(k * 2048);
        EXPECT_EQ(cube[3 * (k + 33 * 7 + 33 * 33 * 20)], want) << k;
        EXPECT_EQ(cube[3 * (3 + 33 * k + 33 * 33 * 20) + 1], want) << k;
        EXPECT_EQ(cube[3 * (3 + 33 * 7 + 33 * 33 * k) + 2], want) << k;
    }
}

TEST_F(RenderTest, LiveTableChoiceByClass)
{
    // The ai and ao fields are the table indices expected after the choice, which may differ from
    // the selected spaces: 13 to 13 becomes 19 and 20, while 13 to 5 keeps its own.
    struct Row
    {
        const char* what;
        int in, out;
        float saturation, peak;
        int ai, ao;
        bool looks;
        const char* lastTable;
    };
    const Row rows[] = {
        {"SDR to SDR", 13, 13, 1.5f, 1000, 19, 20, false, "CfLogAP1D65_BT709_Unity"},
        {"SDR ext to SDR ext", 14, 14, 1.5f, 1000, 20, 21, false, "CfLogAP1D65_BT709_Extended_Unity"},
        {"HDR identity PQ", 9, 3, 1.5f, 1000, 21, 24, false, "CfLogAP1D65_P3D65PQ_Unity"},
        {"HDR identity HDR10", 10, 0, 1.5f, 1000, 22, 22, false, "CfLogAP1D65_HDR10_Unity"},
        {"HDR identity HLG ext", 12, 9, 1.5f, 1000, 24, 39, false, "CfLogAP1D65_HLG_Extended_Unity"},
        {"fixed pair", 16, 18, 1.0f, 1000, 29, 45, false, "CfLogAP1D65_XYZGamma26_Unity"},
        {"fixed pair log", 0, 11, 1.2f, 1000, 25, 40, false, "CfLogAP1D65_Slog3Sgamut3_Unity"},
        {"camera log with looks", 3, 13, 1.0f, 1000, 3, 13, true, "CfLogAP1D65_BT709"},
        {"ACEScct, output without looks", 18, 12, 1.0f, 1000, 18, 12, true, "CfLogAP1D65_Slog3BT2020"},
        {"plain", 13, 5, 1.0f, 1000, 13, 5, false, "CfLogAP1D65_HLG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::array<float, 24> v = neutral();
        v[15] = row.saturation;
        v[23] = row.peak;
        engine->inputSpace = row.in;
        engine->outputSpace = row.out;
        // Comes after both spaces are set and before the choice is read, so that the choice sees
        // the complete settings of this row.
        engine->SetColorCorrection(v);
        const ParametricLut::LiveChoice choice = engine->liveTableChoice();
        EXPECT_EQ(choice.inputIndex, row.ai);
        EXPECT_EQ(choice.outputIndex, row.ao);
        EXPECT_EQ(choice.looks, row.looks);
        // The inputs differ per channel, yet a constant output table must give the same value in
        // red and blue. That value tells which table the chain ended in.
        int r = kOne / 3, g = kOne / 2, b = kOne / 5;
        engine->RenderPixel(r, g, b);
        EXPECT_EQ(to16(r), constantOf(row.lastTable));
        EXPECT_EQ(to16(b), constantOf(row.lastTable));
    }
}

TEST_F(RenderTest, PeakTablesBlendOffNominalPeak)
{
    std::array<float, 24> v = neutral();
    // A peak of 800 lies between the 600 and 1000 tables, so neither of them alone can give the
    // expected result.
    v[23] = 800.0f;
    engine->inputSpace = 13;
    engine->outputSpace = 0;
    engine->SetColorCorrection(v);
    int r = kOne / 2, g = kOne / 2, b = kOne / 2;
    engine->RenderPixel(r, g, b);
    const int lo = fixedOf("CfLogAP1D65_HDR600");
    const int hi = fixedOf("CfLogAP1D65_HDR1000");
    // Repeats the blend as two separate products, each rounded by mul. Folding it into one product
    // could differ in the last unit and break the exact comparison.
    EXPECT_EQ(r, mul(lo, kOne - engine->peakBlend) + mul(engine->peakBlend, hi));
}

// Uses the constant tables as the live test does: the value at the centre of the cube names the
// last table applied. A missing input table makes the render incomplete but leaves that value
// intact, while a missing output table leaves 0.
TEST_F(RenderTest, TvChainEndsInTheTvOutputTable)
{
    struct Row
    {
        int in, out;
        const char* lastTable;
        bool complete;
    };
    const Row rows[] = {{9, 13, "TvMode2_Output_rec709_legal", true},
                        {10, 5, "TvMode2_Output_rec2020_hlg_legal", true},
                        {13, 12, "TvMode2_Output_Slog2020", true},
                        // No TV input table for 0 and no TV output table for 1.
                        {0, 13, "TvMode2_Output_rec709_legal", false},
                        {13, 1, nullptr, false}};
    for (const Row& row : rows) {
        // Entries 7 to 15 are set to 1 and the rest stay 0, as in the first 20 values of the
        // neutral live set.
        std::array<float, 20> tv{};
        for (int i = 7; i < 16; ++i)
            tv[i] = 1.0f;
        engine->renderMode = 3;
        engine->inputSpace = row.in;
        engine->outputSpace = row.out;
        engine->SetColorCorrectionTv(tv, 0);
        // Guards the test itself: if the engine saw no conversion to do, the cube would say
        // nothing about the tables.
        ASSERT_FALSE(engine->NoConversion());
        bool complete = true;
        const std::vector<unsigned short> cube = render(3, &complete);
        EXPECT_EQ(complete, row.complete) << row.in << " " << row.out;
        // Node 13 of 27 is 1 + 3 + 9, the centre of the cube.
        EXPECT_EQ(cube[13 * 3], row.lastTable ? constantOf(row.lastTable) : 0) << row.in << " " << row.out;
    }
}

TEST_F(RenderTest, MissingTableIsReportedAndReadsZeros)
{
    std::array<float, 24> v = neutral();
    v[20] = 0.5f; // HDR amount: consults the missing "HdrAmount"
    engine->inputSpace = 13;
    engine->outputSpace = 13;
    engine->SetColorCorrection(v);
    bool complete = true;
    const std::vector<unsigned short> cube = render(5, &complete);
    EXPECT_FALSE(complete);
    // The render goes on despite the missing table: the cube is still written and still ends in
    // the output table.
    EXPECT_EQ(cube[0], constantOf("CfLogAP1D65_BT709_Unity"));
    // Taking the amount back to zero stops the missing table from being consulted. The same engine
    // then has to report a complete render, so the failure must not stick from one render to the
    // next.
    v[20] = 0.0f;
    engine->SetColorCorrection(v);
    v[15] = 1.2f;
    engine->SetColorCorrection(v);
    render(5, &complete);
    EXPECT_TRUE(complete);
}

// The cube from RenderLut is the reference for the other ways to fill the same buffer. Each buffer
// starts with a different filler, so nodes left out by one renderer show up as differences.
TEST_F(RenderTest, CubeRenderersAgree)
{
    std::array<float, 24> v = neutral();
    v[15] = 0.7f;
    v[19] = 0.3f;
    engine->inputSpace = 3;
    engine->outputSpace = 0;
    engine->SetColorCorrection(v);
    // An edge of 2 is smaller than the three parts used below, and 9 and 17 do not divide or do
    // not divide evenly among them all alike, so uneven shares are covered.
    for (int n : {2, 9, 17}) {
        SCOPED_TRACE(n);
        const std::vector<unsigned short> whole = render(n);
        std::vector<unsigned short> range(whole.size(), 1);
        engine->RenderLutRange(range.data(), n, 0, n);
        EXPECT_EQ(range, whole);
        std::vector<unsigned short> multi(whole.size(), 2);
        // The three parts write into one buffer and together have to cover the whole cube without
        // gaps.
        for (int part = 0; part < 3; ++part)
            engine->RenderLutMulti(multi.data(), n, part, 3);
        EXPECT_EQ(multi, whole);
        // With one and then two thread starts made to fail, the render must still give the full
        // cube, so the share of a thread that never started has to be done elsewhere.
        engines::failNextThreadStarts(1);
        EXPECT_EQ(render(n), whole);
        engines::failNextThreadStarts(2);
        EXPECT_EQ(render(n), whole);
    }
}

// The live chain on identity tables against a float model written from its
// description, within 2 codes at 16 bits.
TEST(LiveChainModel, AgreesWithFloatModelOnIdentityTables)
{
    constexpr int kEdge = 9;
    constexpr int kRenderEdge = 9;
    // Declared before the engine, so it is destroyed after it and the folder outlives the engine.
    testsupport::TempDir dir;
    const QString folder = dir.path(QStringLiteral("identity"));
    ASSERT_TRUE(enginetest::makeLutSet(folder, kEdge, QStringLiteral("identity")));
    std::unique_ptr<ParametricLut> engine = buildEngine(folder, kEdge);

    struct Config
    {
        const char* what;
        int in, out;
        std::array<float, 24> values;
    };
    const Config configs[] = {
        {"SDR graded to HDR10", 13, 0,
         {0.5f, 2.0f, 3.0f, 0.05f, 0.02f, -0.01f, 0, 1.2f, 0.9f, 1, 1.1f, 1, 0.8f, 1, 1.5f, 0.8f, 0.3f, 0, 0, 0.2f,
          -0.3f, 0.5f, 0.1f, 1000}},
        {"camera log with looks", 3, 13,
         {0, -1.0f, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1.1f, 0, 0, 0, 0, 0, 0.4f, 0, 1000}},
    };
    for (const Config& c : configs) {
        SCOPED_TRACE(c.what);
        engine->inputSpace = c.in;
        engine->outputSpace = c.out;
        engine->SetColorCorrection(c.values);
        const ParametricLut::LiveChoice choice = engine->liveTableChoice();
        std::vector<unsigned short> cube(3 * kRenderEdge * kRenderEdge * kRenderEdge);
        ASSERT_TRUE(engine->RenderLut(cube.data(), kRenderEdge));

        auto f = [](int v) { return static_cast<double>(Int2Float(v)); };
        // The model receives the values the engine derived from the sliders, not the sliders
        // themselves. The comparison therefore tests the pixel chain, and an error in how
        // SetColorCorrection derives a value would reach both sides alike.
        const QJsonObject params{
            {"inputSpace", c.in},
            {"lutInputScale", f(engine->lutInputScale)},
            {"softness", f(engine->softness)},
            {"whiteGain", QJsonArray{f(engine->whiteGainRed), f(engine->whiteGainGreen), f(engine->whiteGainBlue)}},
            {"liftMaster", f(engine->liftMaster)},
            {"lift", QJsonArray{f(engine->liftRed), f(engine->liftGreen), f(engine->liftBlue)}},
            {"gainMaster", f(engine->gainMaster)},
            {"gain", QJsonArray{f(engine->gainRed), f(engine->gainGreen), f(engine->gainBlue)}},
            {"liveGamma", QJsonArray{f(engine->liveGammaRed), f(engine->liveGammaGreen), f(engine->liveGammaBlue)}},
            {"saturation", f(engine->saturation)},
            {"looks", choice.looks},
            {"lookMix", f(engine->lookMix)},
            {"ambientAmount", f(engine->ambientAmount)},
            {"rangeAmount", f(engine->rangeAmount)},
            {"bt2408Amount", f(engine->bt2408Amount)}};
        const auto& list = ParametricLut::fileList();
        // Turns a group and index back into the base name under which the peer finds the table. A
        // pair that is not in the list gives an empty name.
        auto nameOf = [&list](ParametricLut::TableGroup group, int index) {
            for (const auto& e : list)
                if (e.group == group && e.index == index)
                    return QString::fromLatin1(e.baseName);
            return QString();
        };
        const QJsonObject ref = enginetest::peer(
            QStringLiteral("live_model"),
            {{"folder", folder},
             {"n", kEdge},
             {"edge", kRenderEdge},
             {"params", params},
             {"inputName", nameOf(ParametricLut::GroupInput, choice.inputIndex)},
             {"outputName", nameOf(ParametricLut::GroupOutput, choice.outputIndex)},
             {"lookAName", nameOf(ParametricLut::GroupLook, engine->lookA)},
             {"lookBName", nameOf(ParametricLut::GroupLook, engine->lookB)}});
        ASSERT_FALSE(ref.isEmpty());
        const QJsonArray want = ref["cube"].toArray();
        // 3 * 9 * 9 * 9 = 2187 values are expected. The check comes before the loop, which indexes
        // the cube by the length of the answer.
        ASSERT_EQ(want.size(), static_cast<int>(cube.size()));
        // Keeps the largest difference of the cube, so a mismatch is reported once as a single
        // figure.
        int worst = 0;
        for (int i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<int>(cube[i]) - want[i].toInt()));
        EXPECT_LE(worst, 2);
    }
}

} // namespace

namespace {

// A decoding that cannot take its lock reads zeros for that colour and the
// render reports it; the table decodes on a later use.
TEST_F(RenderTest, LockFailureOnARenderThreadIsContained)
{
    char* raw = new char[kEdge * kEdge * kEdge * 6];
    for (int i = 0; i < kEdge * kEdge * kEdge * 3; ++i) {
        // 16000 is 0x3E80, stored as 0x80 and then 0x3E. Every channel of every node gets the same
        // code.
        raw[2 * i] = static_cast<char>(16000 & 0xFF);
        raw[2 * i + 1] = static_cast<char>(16000 >> 8);
    }
    // Storing the table anew means it has to be decoded again, which gives the forced lock failure
    // a decoding to hit during the render.
    engine->SetCompressedLut(engine->outputLut(5), raw, kEdge * kEdge * kEdge * 6, false);
    engine->inputSpace = 13;
    engine->outputSpace = 5;
    std::array<float, 24> v = neutral();
    v[15] = 1.2f;
    engine->SetColorCorrection(v);
    // Armed right before the render, so that nothing in the setup uses up the failure. The reset
    // to 0 afterwards keeps an unused failure from reaching later renders.
    ParametricLut::failNextDecodeLocks(1);
    bool complete = true;
    render(3, &complete);
    ParametricLut::failNextDecodeLocks(0);
    EXPECT_FALSE(complete);
    // Same settings, no forced failure: the table now decodes, so the earlier failure must not
    // have been stored as a finished table of zeros.
    const std::vector<unsigned short> cube = render(3, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(cube[0], 65535); // every point of the table is 1.0
}

} // namespace
