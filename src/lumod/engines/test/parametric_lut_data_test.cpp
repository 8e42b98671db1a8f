// The parametric engine's LUT set: version scan, raw and zlib files, code
// decoding, missing and corrupt files, and the grading parameters.
#include "engine_test_support.h"
#include "parametric_lut.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <cmath>
#include <memory>

namespace {

// A small grid keeps the generated files short: 125 points with three 16-bit channels make 750
// bytes raw, the size written as kPoints * 6 below.
constexpr int kEdge = 5;
constexpr int kPoints = kEdge * kEdge * kEdge;

struct Built
{
    std::unique_ptr<ParametricLut> engine;
    std::string output;
};

// Constructs an engine and keeps what it prints, so that tests can check its reports of missing
// files. The engine receives the folder as a prefix, hence the added slash. Captures in GoogleTest
// do not nest, so callers must not have one running.
Built build(const QString& folder)
{
    Built b;
    const QByteArray path = (folder + QLatin1Char('/')).toLocal8Bit();
    testing::internal::CaptureStdout();
    b.engine = std::make_unique<ParametricLut>(path.constData(), kEdge);
    b.output = testing::internal::GetCapturedStdout();
    return b;
}

// One constant set (with one file stored raw although it is valid zlib data,
// one missing, one truncated and one corrupt), built once for the suite.
class LutSetTest : public ::testing::Test
{
protected:
    // Runs once per suite. GradingTest inherits it, so that suite builds a set of its own. Each
    // option names the file to be damaged in one particular way, and the tests below depend on
    // exactly these names.
    static void SetUpTestSuite()
    {
        dir = new testsupport::TempDir;
        folder = new QString(dir->path(QStringLiteral("set")));
        ASSERT_TRUE(enginetest::makeLutSet(*folder, kEdge, QStringLiteral("constant"),
                                           {"--zlib-as-raw", "HDR10_CfLogAP1D65", "--missing", "SDRSoftness",
                                            "--truncate", "HdrAmount", "--corrupt", "HdrRange"}));
        built = new Built(build(*folder));
    }
    // The engine is released before the temporary folder it was loaded from.
    static void TearDownTestSuite()
    {
        delete built;
        delete folder;
        delete dir;
    }
    // All tests of a suite share this engine, so whatever one test sets on it is still there for
    // the next one.
    static ParametricLut& engine() { return *built->engine; }

    static testsupport::TempDir* dir;
    static QString* folder;
    static Built* built;
};

testsupport::TempDir* LutSetTest::dir = nullptr;
QString* LutSetTest::folder = nullptr;
Built* LutSetTest::built = nullptr;

bool allZero(const int* table)
{
    for (int i = 0; i < kPoints * 3; ++i)
        if (table[i] != 0)
            return false;
    return true;
}

// The exact comparison of the output is the point: the truncated and corrupt files produce no
// message while loading, and the missing one is reported once.
TEST_F(LutSetTest, LoadsEveryListedFileAndReportsOnlyTheMissingOne)
{
    int version = 0, program = 0;
    // The program number is both the return value and the second output argument.
    EXPECT_EQ(engine().getVersion(version, program), 55234u);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(program, 55234);
    const std::string missing = folder->toStdString() + "/SDRSoftness_v001.lut16 not found\n";
    EXPECT_EQ(built->output, missing);

    // The list: 142 distinct files, every table slot filled once.
    const auto& list = ParametricLut::fileList();
    ASSERT_EQ(list.size(), 142u);
    QSet<QString> names;
    for (const auto& e : list)
        names.insert(QString::fromLatin1(e.baseName));
    // Putting the names into a set removes duplicates, so an equal count proves that no file is
    // listed twice.
    EXPECT_EQ(names.size(), 142);
    int scaled = 0;
    for (const auto& e : list)
        scaled += e.scaled ? 1 : 0;
    EXPECT_EQ(scaled, 14);
}

// Every entry of a file in a constant set holds the same code, which the manifest records. The
// test can therefore predict the whole decoded table from a single number and would notice a table
// taken from the wrong file.
TEST_F(LutSetTest, ConstantTablesDecodeToTheirCode)
{
    const int code = enginetest::manifestCode(*folder, QStringLiteral("CfLogAP1D65_BT709"));
    ASSERT_NE(code, 0);
    const int* table = engine().getLut(engine().outputLut(13));
    const int want = Float2Int(engine().codeValue(code));
    for (int i = 0; i < kPoints * 3; ++i)
        ASSERT_EQ(table[i], want) << i;
    // Decoded once: the same table on every call.
    EXPECT_EQ(engine().getLut(engine().outputLut(13)), table);
}

// The file size decides the format, not the content. A file of exactly 750 bytes has to be read as
// raw codes even though it begins like a zlib stream.
TEST_F(LutSetTest, FileOfRawSizeIsTakenRawEvenIfItIsZlib)
{
    const QByteArray bytes = testsupport::readFile(*folder + QStringLiteral("/HDR10_CfLogAP1D65_v001.lut16"));
    ASSERT_EQ(bytes.size(), kPoints * 6);
    ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x78); // a zlib header
    const int* table = engine().getLut(engine().inputLut(9));
    // Codes are stored low byte first. The casts to unsigned char prevent sign extension, which
    // would otherwise let a low byte of 0x80 or more overwrite the high byte.
    const int16_t first = static_cast<int16_t>(static_cast<unsigned char>(bytes[0]) |
                                               (static_cast<unsigned char>(bytes[1]) << 8));
    EXPECT_EQ(table[0], Float2Int(engine().codeValue(first)));
    EXPECT_EQ(table[kPoints * 3 - 1], 0); // the zero padding
    EXPECT_FALSE(engine().getLut(engine().inputLut(9)) == nullptr);
}

// Whatever went wrong, getLut must hand out a usable table of zeros and not a null pointer, while
// the failed flag records the problem. The last case is a slot for which the list contains no
// file.
TEST_F(LutSetTest, MissingTruncatedAndCorruptTablesReadAsZeros)
{
    struct Case
    {
        const char* what;
        ParametricLut::lut* table;
    };
    for (const Case& c : {Case{"missing", &engine().adjustmentLut(ParametricLut::SDRSoftness)},
                          Case{"truncated", &engine().adjustmentLut(ParametricLut::HdrAmount)},
                          Case{"corrupt", &engine().adjustmentLut(ParametricLut::HdrRange)},
                          Case{"never listed", &engine().tvInputLut(0)}}) {
        SCOPED_TRACE(c.what);
        const int* table = engine().getLut(*c.table);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(allZero(table));
        EXPECT_TRUE(c.table->failed.load());
    }
    // The call succeeds for a table already marked as failed, even with a null output pointer. The
    // temporary work buffer lives until the end of the full expression, so it outlasts the call.
    EXPECT_TRUE(engine().UncompressLut(engine().adjustmentLut(ParametricLut::HdrRange), nullptr,
                                       std::vector<unsigned char>(kPoints * 16).data()));
}

// Feeds hand-made codes through the decoder. An empty folder makes the engine fall back to version
// 0, as the v000 in the reported file names shows.
TEST(ParametricLutCodes, CodesDecodeAndSaturate)
{
    testsupport::TempDir dir;
    Built b = build(dir.path(QStringLiteral("empty")));
    ParametricLut& e = *b.engine;
    EXPECT_NE(b.output.find("BT709_CfLogAP1D65_v000.lut16 not found"), std::string::npos);
    int version = -1, program = 0;
    e.getVersion(version, program);
    EXPECT_EQ(version, 0);

    // The codes are logarithmic: 16000 stands for 1.0 and each 3200 codes make a factor of ten, so
    // 12800 is 0.1 and 19200 is 10. Zero stands for exactly 0 and a negative code for the mirrored
    // negative value. The two extremes lie far beyond the fixed-point range and must saturate.
    const int16_t codes[] = {16000, 0, -16000, 32767, -32768, 12800, 19200, 1};
    char* raw = new char[kPoints * 6]();
    for (int i = 0; i < kPoints * 3; ++i) {
        // Going through uint16_t gives the two's complement pattern without shifting a negative
        // number: -16000 becomes 0xC180 and is stored as 0x80, 0xC1.
        const uint16_t c = static_cast<uint16_t>(codes[i % 8]);
        raw[2 * i] = static_cast<char>(c & 0xFF);
        raw[2 * i + 1] = static_cast<char>(c >> 8);
    }
    ParametricLut::lut& l = e.lookLut(3);
    e.SetCompressedLut(l, raw, kPoints * 6, false);
    const int* t = e.getLut(l);
    EXPECT_EQ(t[0], 0x1000000);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], -0x1000000);
    EXPECT_EQ(t[3], 0x0FFFFFFF);
    EXPECT_EQ(t[4], -0x10000000);
    EXPECT_NEAR(Int2Float(t[5]), 0.1f, 1e-6f);
    EXPECT_NEAR(Int2Float(t[6]), 10.0f, 1e-4f);
    EXPECT_NEAR(Int2Float(t[7]), 1.0008e-5f, 1e-7f);
    EXPECT_FALSE(l.failed.load());
}

// A set that starts at version 2 must be found without version 1 being present, and without any
// message about missing files.
TEST(ParametricLutVersion, FolderWithOnlyVersion2)
{
    testsupport::TempDir dir;
    const QString folder = dir.path(QStringLiteral("v2"));
    ASSERT_TRUE(enginetest::makeLutSet(folder, kEdge, QStringLiteral("constant"), {"--version", "2"}));
    Built b = build(folder);
    int version = 0, program = 0;
    b.engine->getVersion(version, program);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(b.output, "");
    const int code = enginetest::manifestCode(folder, QStringLiteral("TvMode2_UpColorfulness_Scaled"));
    const int* t = b.engine->getLut(b.engine->furtherLut(ParametricLut::TvUpColorfulness));
    EXPECT_EQ(t[0], Float2Int(b.engine->codeValue(code)));
    // The scaled flag belongs to the individual table: two neighbouring TV tables differ in it.
    EXPECT_TRUE(b.engine->furtherLut(ParametricLut::TvUpColorfulness).scaled);
    EXPECT_FALSE(b.engine->furtherLut(ParametricLut::TvUpAmbientSurround).scaled);
}

// The fixed-point format has 24 fraction bits and covers -16 up to just under 16. That is why +16
// saturates at 0x0FFFFFFF while -16 is represented exactly.
TEST(ParametricLutConversions, Float2IntAndTexts)
{
    EXPECT_EQ(Float2Int(1.0f), 0x1000000);
    EXPECT_EQ(Float2Int(16.0f), 0x0FFFFFFF);
    EXPECT_EQ(Float2Int(-16.0f), -0x10000000);
    EXPECT_EQ(Float2Int(-17.0f), -0x10000000);
    // The scaled value is -0.5 and must become -1, so a plain cast, which truncates towards zero,
    // would fail here.
    EXPECT_EQ(Float2Int(-std::ldexp(1.0f, -25)), -1);
    EXPECT_EQ(Float2Int(std::nanf("")), 0);
    EXPECT_EQ(Float2Int(INFINITY), 0x0FFFFFFF);

    EXPECT_STREQ(ParametricLut::getColorSpaceString(0), "Slog3Sgamut3");
    EXPECT_STREQ(ParametricLut::getColorSpaceString(18), "ACEScct");
    EXPECT_STREQ(ParametricLut::getColorSpaceString(19), "Unknown");
    EXPECT_STREQ(ParametricLut::getColorSpaceString(-1), "Unknown");
    // Output numbering differs from input numbering: 3 is a gap inside the range, and ACEScct is
    // 19 here but 18 above. The two kinds of number must not be exchanged.
    EXPECT_STREQ(ParametricLut::getOutColorSpaceString(3), "Unknown");
    EXPECT_STREQ(ParametricLut::getOutColorSpaceString(5), "HLG");
    EXPECT_STREQ(ParametricLut::getOutColorSpaceString(19), "ACEScct");
    EXPECT_STREQ(ParametricLut::getOutColorSpaceString(20), "Unknown");
    EXPECT_STREQ(ParametricLut::getLookString(0), "None");
    EXPECT_STREQ(ParametricLut::getLookString(4), "Arri K1S1");
    EXPECT_STREQ(ParametricLut::getLookString(24), "ReversalClassic");
    EXPECT_STREQ(ParametricLut::getLookString(25), "None");
}

// Each pair is tested as a round trip in one direction, from the working-space value through gamma
// and back. The PQ pair is checked at 1000 cd/m² and at its top, where 10000 cd/m² has to give 1.
TEST(ParametricLutCurves, WorkingSpaceCurvesInvertEachOther)
{
    for (float v : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        EXPECT_NEAR(ParametricLut::Gamma2CFLog(ParametricLut::CFLog2Gamma(v)), v, 1e-5) << v;
        EXPECT_NEAR(ParametricLut::Gamma2CFLogTV2(ParametricLut::CFLog2GammaTV2(v)), v, 1e-5) << v;
    }
    EXPECT_NEAR(PLpq2cd(PLcd2pq(1000.0f)), 1000.0f, 0.05f);
    EXPECT_NEAR(PLcd2pq(10000.0f), 1.0f, 1e-6f);
}

// Grading on the engine of a constant set (no table is decoded by it).
class GradingTest : public LutSetTest
{
protected:
    // The engine outlives the single test, so the grading has to be put back to neutral after each
    // one.
    void TearDown() override { neutral(); }
    static std::array<float, 24> neutralValues()
    {
        // Slots 7 to 15, which include the gain, gamma and saturation controls, are neutral at 1.
        // Slot 21, the mix, is neutral at 0.5, and slot 23 is the peak of 1000 cd/m².
        return {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0.5f, 0, 1000};
    }
    static void neutral() { engine().SetColorCorrection(neutralValues()); }
};

// Exact equality matters: a gain off by a single unit would be a rounding error that could stop
// the engine from recognising the identity. Equal input and output spaces are the other condition
// set up here.
TEST_F(GradingTest, NeutralWhiteBalanceIsExactlyOne)
{
    neutral();
    EXPECT_EQ(engine().whiteGainRed, 0x1000000);
    EXPECT_EQ(engine().whiteGainGreen, 0x1000000);
    EXPECT_EQ(engine().whiteGainBlue, 0x1000000);
    engine().inputSpace = 13;
    engine().outputSpace = 13;
    EXPECT_TRUE(engine().NoConversion());
}

// Recomputes the expected gain independently of the engine. After normalisation, green over red is
// simply c1 and green over blue is c2, so the results are (c1 / 1.426)^(1/2.4) and (c2 /
// 1.6467)^(1/2.4).
double wbGain(double c1, double c2, double c3, bool red)
{
    double r = 1 / c1, bl = 1 / c2;
    const double d = r + 1 + bl;
    r /= d;
    bl /= d;
    const double gr = 1 - r - bl;
    (void)c3;
    return std::pow(red ? gr / r / 1.426 : gr / bl / 1.6467, 0.41666666);
}

TEST_F(GradingTest, WhiteBalanceBracketsByReciprocalTemperature)
{
    struct Case
    {
        float control;
        double loK, hiK;
        double lo[3], hi[3];
    };
    // Each case gives the two tabulated temperatures around the target with their coefficients.
    // Controls 10 and -10 land exactly on 11000 and 2000, the ends of the range, and so test the
    // outermost rows.
    const Case cases[] = {{10.0f, 9000, 11000, {1.9125, 1.0828, 0.6548}, {1.9853, 1.0151, 0.6165}},
                          {9.9f, 9000, 11000, {1.9125, 1.0828, 0.6548}, {1.9853, 1.0151, 0.6165}},
                          {-10.0f, 2000, 2100, {0.6786, 3.5958, 2.0923}, {0.7231, 3.3729, 1.9542}},
                          {-1.0f, 3500, 3900, {1.2132, 1.8977, 1.1196}, {1.3123, 1.7242, 1.0252}},
                          {1.0f, 4700, 5100, {1.5051, 1.54, 0.8974}, {1.5731, 1.4534, 0.8524}}};
    for (const Case& c : cases) {
        std::array<float, 24> v = neutralValues();
        v[1] = c.control;
        engine().SetColorCorrection(v);
        const double t = 22.0 * c.control * c.control + 450.0 * c.control + 4300.0;
        // Interpolation is linear in 1/T. Control -1 gives 22 - 450 + 4300 = 3872 K between 3500
        // and 3900, and the weight is about 0.937, where interpolating in T itself would give
        // 0.93.
        const double f = (1 / t - 1 / c.loK) / (1 / c.hiK - 1 / c.loK);
        double m[3];
        for (int i = 0; i < 3; ++i)
            m[i] = (1 - f) * c.lo[i] + f * c.hi[i];
        EXPECT_NEAR(Int2Float(engine().whiteGainRed), wbGain(m[0], m[1], m[2], true), 2e-5) << c.control;
        EXPECT_NEAR(Int2Float(engine().whiteGainBlue), wbGain(m[0], m[1], m[2], false), 2e-5) << c.control;
        EXPECT_EQ(engine().whiteGainGreen, 0x1000000);
    }
    std::array<float, 24> v = neutralValues();
    v[0] = 1.0f; // one stop
    engine().SetColorCorrection(v);
    // One stop doubles the light, and the gain works in the gamma domain, so each channel is
    // multiplied by 2^(1/2.4), about 1.335.
    EXPECT_NEAR(Int2Float(engine().whiteGainGreen), std::pow(2.0, 0.41666666), 1e-6);
    EXPECT_NEAR(Int2Float(engine().whiteGainRed), std::pow(2.0, 0.41666666), 1e-5);
}

TEST_F(GradingTest, GammaControlsToExponents)
{
    struct Case
    {
        float master, red;
        float live, tv;
    };
    // In live mode a control c becomes 1/c below 1 and 2 - c from 1 upwards, floored at 0.000001;
    // master and red results are multiplied. Thus 0.5 and 0.5 give 2 × 2 = 4. TV mode multiplies
    // the controls directly, giving 0.25. Both are capped at 7.9999, which also covers the control
    // value 0.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{1, 0, 7.9999f, 0}, Case{1, 0.5f, 2, 0.5f}, Case{1, 1.5f, 0.5f, 1.5f},
                          Case{2, 2, 0.000001f * 0.000001f, 4}, Case{4, 4, 0, 7.9999f}, Case{0.5f, 0.5f, 4, 0.25f}}) {
        std::array<float, 24> v = neutralValues();
        v[11] = c.master;
        v[12] = c.red;
        engine().SetColorCorrection(v);
        EXPECT_NEAR(Int2Float(engine().liveGammaRed), c.live, 1e-6) << c.master << " " << c.red;
        EXPECT_NEAR(Int2Float(engine().tvGammaRed), c.tv, 1e-6) << c.master << " " << c.red;
        // The green control stays at 1, so its exponent comes from the master alone.
        EXPECT_EQ(engine().liveGammaGreen, Float2Int(std::min(c.master >= 1 ? std::max(2 - std::min(c.master, 2.0f), 1e-6f)
                                                                           : 1 / c.master, 7.9999f)));
    }
}

// Out-of-range controls are limited, not rejected: lift stops at -1, gain at 5, saturation at 2,
// softness at 0 and mix at 1.
TEST_F(GradingTest, ControlsAreClampedAndTvFormMapsItsArguments)
{
    std::array<float, 24> v = neutralValues();
    v[3] = -3.0f;  // lift master
    v[8] = 9.0f;   // gain red
    v[15] = 2.5f;  // saturation
    v[16] = -1.0f; // softness
    v[21] = 1.5f;  // mix
    engine().SetColorCorrection(v);
    EXPECT_EQ(engine().liftMaster, -0x1000000);
    EXPECT_EQ(engine().gainRed, 5 * 0x1000000);
    EXPECT_EQ(engine().saturation, 2 * 0x1000000);
    EXPECT_EQ(engine().softness, 0);
    EXPECT_EQ(engine().lookMix, 0x1000000);

    // The TV form has 20 slots. Value initialisation sets them to 0, and slots 7 to 15 need 1 to
    // be neutral.
    std::array<float, 20> tv{};
    for (int i = 7; i < 16; ++i)
        tv[i] = 1.0f;
    tv[16] = 0.25f;  // super highlight
    tv[17] = -0.5f;  // brightness
    tv[18] = -1.0f;  // colourfulness
    tv[19] = 0.75f;  // highlight
    engine().SetColorCorrectionTv(tv, 1);
    EXPECT_EQ(engine().kneeAmount, Float2Int(0.25f));
    EXPECT_EQ(engine().ambientAmount, Float2Int(-0.5f));
    EXPECT_EQ(engine().softness, 0);
    EXPECT_EQ(engine().rangeAmount, Float2Int(0.75f));
    EXPECT_EQ(engine().lookMix, 0x1000000);
    EXPECT_EQ(engine().curveRoll, 0x1000000);
    EXPECT_EQ(engine().bt2408Amount, 0x1000000);
    // The TV array has no slot for the peak, so it has to be 1000 after this call.
    EXPECT_EQ(engine().peakNits, 1000.0f);
}

TEST_F(GradingTest, PeakLuminanceSelectsOutputTables)
{
    // The blend is the position between the two table luminances measured on the PQ scale, not in
    // cd/m². The result is fixed point: 0 uses the low table alone and 0x1000000 the high one.
    auto blend = [](float n, float a, float b) { return Float2Int((PLcd2pq(n) - PLcd2pq(a)) / (PLcd2pq(b) - PLcd2pq(a))); };
    struct Case
    {
        float nits;
        int outputSpace;
        int low, high, blend;
    };
    // Space 2 uses the table number after that of space 0, for example 32 and 31, except that 1000
    // cd/m² has the spaces' own tables 2 and 0. Below 48 and at the top, low and high name the
    // same table, so the blend has no visible effect there. A level that matches a table, such as
    // 600, has blend 0.
    const Case cases[] = {
        {1000, 2, 2, 34, 0},     {1000, 0, 0, 33, 0},    {47, 0, 25, 25, blend(47, 0, 100)},
        {47, 2, 26, 26, blend(47, 0, 100)},              {48, 0, 25, 27, 0},
        {600, 0, 31, 0, 0},      {800, 0, 31, 0, blend(800, 600, 1000)},
        {800, 2, 32, 2, blend(800, 600, 1000)},          {100, 13, 27, 29, 0},
        {2500, 0, 33, 35, blend(2500, 2000, 4000)},      {4000, 2, 36, 36, blend(4000, 3000, 5000)},
        {5000, 0, 35, 35, 0x1000000},
    };
    for (const Case& c : cases) {
        engine().outputSpace = c.outputSpace;
        engine().peakNits = c.nits;
        // Output space and peak must be set first, because the selection is computed from them.
        // The returned blend is also stored in peakBlend, and both are checked.
        const int b = engine().UpdateHDR10Luts();
        EXPECT_EQ(engine().peakLowLut, c.low) << c.nits << " " << c.outputSpace;
        EXPECT_EQ(engine().peakHighLut, c.high) << c.nits << " " << c.outputSpace;
        EXPECT_EQ(b, c.blend) << c.nits;
        EXPECT_EQ(engine().peakBlend, c.blend);
    }
    // Puts the shared engine back to an SDR output at 1000 cd/m² and selects the tables again, so
    // the last case does not remain in effect.
    engine().outputSpace = 13;
    engine().peakNits = 1000;
    engine().UpdateHDR10Luts();
}

} // namespace
