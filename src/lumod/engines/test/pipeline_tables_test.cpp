// Tables of the LUT-family pipeline: identities, range conversions, the matrix
// record in converter order, the proc amp and colour corrector, and the triplet
// model with its 16-bit tetrahedral interpolation against OpenColorIO.
#include "pipeline_tables.h"
#include "procamp.h"
#include "triplet_model.h"

#include <OpenColorIO/OpenColorIO.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace OCIO = OCIO_NAMESPACE;

// Named, so that the using-directive stays within this file in a unity build.
namespace pipeline_tests {
using namespace pipeline;

namespace {

// Applies a container to an RGB code vector without clamping.
std::array<double, 3> applyContainer(const TavoMatrixContainer& m, const std::array<double, 3>& v)
{
    // Coefficients are stored row by row as green, blue, red, with the columns in that same order,
    // while the offsets and the vector are in red, green, blue. That is why red output reads c[8],
    // c[6], c[7]: its own weight from red, then green, then blue.
    const double* c = m.coefficients;
    // The pre-offset is subtracted before the matrix and the post-offset is added after it. The
    // result stays unclamped so that callers can compare values below 0 or above 4095.
    const double d[3] = {v[0] - m.preOffset[0], v[1] - m.preOffset[1], v[2] - m.preOffset[2]};
    return {c[8] * d[0] + c[6] * d[1] + c[7] * d[2] + m.postOffset[0],
            c[2] * d[0] + c[0] * d[1] + c[1] * d[2] + m.postOffset[1],
            c[5] * d[0] + c[3] * d[1] + c[4] * d[2] + m.postOffset[2]};
}

TEST(PipelineTables, IdentityTablesAndUnityMatrix)
{
    // The containers hold whole tables, so they are kept on the heap rather than on the test's
    // stack.
    auto luts = std::make_unique<TavoAllLutsContainer>();
    identity1DLUT(luts->lut1D[2]);
    EXPECT_EQ(luts->lut1D[2].lut[0].r, 0);
    EXPECT_EQ(luts->lut1D[2].lut[4095].b, 4095);
    EXPECT_EQ(luts->lut1D[2].lut[1234].g, 1234);
    identity3DLUT(luts->lut3D);
    EXPECT_EQ(luts->lut3D.lut[0].r, 0);
    // Lattice point k holds k x 2048 - 1, except that point 0 holds 0. Point 1 is therefore 2047,
    // point 16 is 32767 and point 32 is exactly 65535. Red runs fastest, so entry 1 moves red
    // alone.
    EXPECT_EQ(luts->lut3D.lut[1].r, 2047);
    EXPECT_EQ(luts->lut3D.lut[1].g, 0);
    const auto& top = luts->lut3D.lut[kLut3DHardwareEntries - 1];
    EXPECT_EQ(top.r, 65535);
    EXPECT_EQ(top.g, 65535);
    EXPECT_EQ(top.b, 65535);
    // Index 33 x 33 x 16 is the lattice point with red and green at 0 and blue at 16.
    EXPECT_EQ(luts->lut3D.lut[33 * 33 * 16].b, 16 * 2048 - 1);
    const TavoMatrixContainer u = unityMatrix();
    // Rows and columns share one component order, so the unity diagonal still falls on indexes 0,
    // 4 and 8.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(u.coefficients[i], (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0);
}

TEST(PipelineTables, RangeRampsAndMatrices)
{
    struct Case
    {
        int entry;
        int in, out;
    };
    auto table = std::make_unique<Tavo1DLUTContainer>();
    // The rows pin the end points of each conversion: narrow is 256 to 3760, SDI full is 16 to
    // 4079 and full is 0 to 4095. Inputs 0 and 4095 under 4000 lie outside the narrow range and
    // must stop at the ends of the table.
    for (const Case& c : {Case{4000, 256, 0}, Case{4000, 3760, 4095}, Case{4000, 0, 0}, Case{4000, 4095, 4095},
                          Case{4001, 0, 256}, Case{4001, 4095, 3760}, Case{4002, 16, 0}, Case{4003, 4095, 4079},
                          Case{4004, 16, 256}, Case{4005, 256, 16}, Case{4005, 3760, 4079}}) {
        ASSERT_TRUE(rangeRamp(c.entry, *table));
        EXPECT_EQ(table->lut[c.in].r, c.out) << c.entry << " " << c.in;
        EXPECT_EQ(table->lut[c.in].b, c.out) << c.entry << " " << c.in;
        TavoMatrixContainer m{};
        ASSERT_TRUE(rangeMatrix(c.entry, m));
        const auto out = applyContainer(m, {double(c.in), double(c.in), double(c.in)});
        // A ramp entry is already limited to 12 bits but a matrix result is not. Code 0 under 4000
        // gives -256 x 4095 / 3504, about -299, which has to be clamped before it can match the
        // ramp's 0. The tolerance of one code covers the ramp's whole-number entries.
        EXPECT_NEAR(std::clamp(out[0], 0.0, 4095.0), c.out, 1.0) << c.entry << " " << c.in;
    }
    TavoMatrixContainer m{};
    // The entries just past either end of 4000 to 4005 are refused through the return value, and
    // an entry that is no range conversion has a null text instead of an empty one.
    EXPECT_FALSE(rangeMatrix(4006, m));
    EXPECT_FALSE(rangeRamp(3999, *table));
    EXPECT_STREQ(rangeConversionText(4000), "*SMPTE Narrow to SMPTE Full");
    EXPECT_STREQ(rangeConversionText(4005), "*SMPTE Narrow to SDI Full");
    EXPECT_EQ(rangeConversionText(1000), nullptr);
    ASSERT_TRUE(rangeMatrix(4004, m));
    // The gain is the ratio of the two spans: 3760 - 256 = 3504 for narrow over 4079 - 16 = 4063
    // for SDI full. The source black of 16 comes off first and the target black of 256 is added
    // last.
    EXPECT_DOUBLE_EQ(m.coefficients[4], 3504.0 / 4063.0);
    EXPECT_EQ(m.preOffset[1], 16.0);
    EXPECT_EQ(m.postOffset[2], 256.0);
}

TEST(PipelineTables, ConverterValuesTruncateOffsetsInGreenBlueRedOrder)
{
    // All nine values differ, so a swapped row or column shows up as a wrong coefficient.
    const double rgb[3][3] = {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}};
    const double pre[3] = {256.0, -256.0, 0.9};
    const double post[3] = {-0.9, 1.26, 2047.99};
    const TavoMatrixContainer m = containerFromRgbMatrix(rgb, pre, post);
    // Rows green, blue, red; columns green, blue, red.
    const double want[9] = {0.5, 0.6, 0.4, 0.8, 0.9, 0.7, 0.2, 0.3, 0.1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.coefficients[i], want[i]) << i;
    const CscValues v = cscValuesFromContainer(m);
    // Offsets are counted in eighths of a code, the pre-offsets first and then the post-offsets,
    // each triple as green, blue, red. Truncation goes toward zero: 0.9 x 8 = 7.2 gives 7, -0.9 x
    // 8 = -7.2 gives -7 and not -8, and 2047.99 x 8 = 16383.92 gives 16383.
    const std::array<int16_t, 6> offsets = {-2048, 7, 2048, 10, 16383, -7};
    EXPECT_EQ(v.offsets, offsets);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(v.coefficients[i], want[i]);
}

TEST(PipelineTables, DynamicMatrixMapping)
{
    // The sixteen values are four rows of four. In the first three rows the fourth value is the
    // offset for red, green and blue, here 10, 20 and 30.
    TavoDynamicMatrix d{{1.1f, 0.2f, 0.3f, 10.0f, 0.4f, 1.5f, 0.6f, 20.0f, 0.7f, 0.8f, 1.9f, 30.0f, 5, 6, 7, 8}};
    const TavoMatrixContainer m = containerFromDynamicMatrix(d);
    // The source rows are red, green, blue and the container wants green, blue, red, so the list
    // starts with the second row, and each row is read from its second column round to its first.
    const float expected[9] = {d.m[5], d.m[6], d.m[4], d.m[9], d.m[10], d.m[8], d.m[1], d.m[2], d.m[0]};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.coefficients[i], static_cast<double>(expected[i])) << i;
    EXPECT_EQ(m.postOffset[0], 10.0);
    EXPECT_EQ(m.postOffset[1], 20.0);
    EXPECT_EQ(m.postOffset[2], 30.0);
    EXPECT_EQ(m.preOffset[0], 0.0);
    // The last row does not take part.
    TavoDynamicMatrix e = d;
    e.m[12] = e.m[13] = e.m[14] = 0.0f;
    e.m[15] = 1.0f;
    const TavoMatrixContainer n = containerFromDynamicMatrix(e);
    // Comparing the bytes covers the coefficients and both sets of offsets at once.
    EXPECT_EQ(std::memcmp(&m, &n, sizeof m), 0);
}

// The proc amp at hue 0 is a saturation about BT.2020 luma and a gain, between
// the SMPTE black offsets: the same chain in OpenColorIO.
TEST(ProcAmp, AtHueZeroAgainstOcioSatAndScale)
{
    struct Case
    {
        double gain, sat;
    };
    for (const Case& c : {Case{1, 1}, Case{1, 0}, Case{1.3, 0.6}, Case{0.7, 1.4}, Case{1.5, 1.5}}) {
        // The settings are given in the order gain, black lift, hue, saturation.
        const TavoMatrixContainer m = procAmpMatrix({c.gain, 0.0, 0.0, c.sat}, false);
        auto group = OCIO::GroupTransform::Create();
        // The offsets are in 12-bit codes, as are the inputs, because the chain is run on code
        // values and not on a 0 to 1 scale. The fourth value belongs to alpha and stays 0.
        const double toBlack[4] = {-256, -256, -256, 0}, fromBlack[4] = {256, 256, 256, 0};
        const double unity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        auto offset = [&unity](const double* o) {
            auto t = OCIO::MatrixTransform::Create();
            t->setMatrix(unity);
            t->setOffset(o);
            return t;
        };
        // The order matters: black has to be at 0 before saturation and gain are applied,
        // otherwise the gain would move it. With the order kept, code 256 comes out as 256 for
        // every row.
        group->appendTransform(offset(toBlack));
        double sat[16], satOffset[4];
        const double luma[3] = {0.2627, 0.678, 0.0593};
        OCIO::MatrixTransform::Sat(sat, satOffset, c.sat, luma);
        auto satT = OCIO::MatrixTransform::Create();
        satT->setMatrix(sat);
        satT->setOffset(satOffset);
        group->appendTransform(satT);
        double scale[16], scaleOffset[4];
        const double gains[4] = {c.gain, c.gain, c.gain, 1};
        OCIO::MatrixTransform::Scale(scale, scaleOffset, gains);
        auto scaleT = OCIO::MatrixTransform::Create();
        scaleT->setMatrix(scale);
        scaleT->setOffset(scaleOffset);
        group->appendTransform(scaleT);
        group->appendTransform(offset(fromBlack));
        auto cpu = OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor();
        for (const std::array<double, 3>& in : {std::array<double, 3>{256, 256, 256}, {3760, 3760, 3760},
                                               {1000, 2000, 3000}, {3500, 400, 900}, {0, 4095, 2048}}) {
            // OpenColorIO works in place on floats, so the input is copied first. Neither side
            // clamps: at gain 1.3 code 3760 becomes 3504 x 1.3 + 256, about 4811, and is compared
            // at that value.
            float rgb[3] = {float(in[0]), float(in[1]), float(in[2])};
            cpu->applyRGB(rgb);
            const auto got = applyContainer(m, in);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], rgb[k], 0.2) << c.gain << " " << c.sat << " " << k;
        }
    }
}

TEST(ProcAmp, BlackLiftHueAndNeutral)
{
    const std::array<double, 3> grey{1000, 1000, 1000};
    struct Case
    {
        bool narrow;
        double lift;
    };
    // A lift of 10 is ten percent of a span that depends on the flag: 4095 gives 409.5 when it is
    // set, and 3504 gives 350.4 when it is not.
    for (const Case& c : {Case{true, 409.5}, Case{false, 350.4}}) {
        const auto out = applyContainer(procAmpMatrix({1.0, 10.0, 0.0, 1.0}, c.narrow), grey);
        for (double v : out)
            EXPECT_NEAR(v, 1000 + c.lift, 0.05) << c.narrow;
    }
    // Default settings must be neutral. The tolerance of 2e-5 on a coefficient is worth about 0.08
    // of a code at 4095, which is why the code comparisons in these tests allow a fraction of a
    // code.
    const TavoMatrixContainer neutral = procAmpMatrix({}, false);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(neutral.coefficients[i], (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0, 2e-5);
    for (double o : neutral.postOffset)
        EXPECT_NEAR(o, 0.0, 0.01);
    // Hue 180 turns the colour differences round: RGB' = 2 Y - RGB about black.
    const std::array<double, 3> in{3000, 1200, 600};
    // The weights add up to 1, so greys keep their level. Here the luma above black is about
    // 1381.3, and at hue 180 red becomes 2 x 1381.3 - 2744, about 18.6 above black.
    const double y = 0.2627 * (in[0] - 256) + 0.678 * (in[1] - 256) + 0.0593 * (in[2] - 256);
    const auto out = applyContainer(procAmpMatrix({1.0, 0.0, 180.0, 1.0}, false), in);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k] - 256, 2 * y - (in[k] - 256), 0.2) << k;
    // Saturation 0 gives the luma on every component.
    const auto grey0 = applyContainer(procAmpMatrix({1.0, 0.0, 0.0, 0.0}, false), in);
    for (double v : grey0)
        EXPECT_NEAR(v, y + 256, 0.1);
}

TEST(ColorCorrector, Rows)
{
    auto table = std::make_unique<Tavo1DLUTContainer>();
    // The control runs from -1 to 1 and gives the power for the curve, with 0 as the neutral power
    // 1. Above 0 each 0.1 adds 0.5, so 0.5 gives 3.5.
    EXPECT_DOUBLE_EQ(translateUIGamma(-1.0), 0.2);
    EXPECT_DOUBLE_EQ(translateUIGamma(0.0), 1.0);
    EXPECT_DOUBLE_EQ(translateUIGamma(1.0), 6.0);

    colorCorrectorTable({}, false, *table);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(table->lut[i].r, i) << i;

    ColorCorrectorValues bright;
    // Gain acts before the power. Code 3000 is 0.733, times 1.5 is 1.099, and to the sixth power
    // that stays above 1 and is limited to 4095. With the power taken first it would end near 950.
    // Code 1000 gives 0.366 to the sixth power, just under 10.
    bright.gain[0] = 1.5;
    bright.gamma[0] = 1.0;
    colorCorrectorTable(bright, false, *table);
    EXPECT_EQ(table->lut[4095].r, 4095);
    EXPECT_EQ(table->lut[3000].r, 4095);
    EXPECT_LT(table->lut[1000].r, 10);
    // Green has no setting of its own, so red's gain and gamma must not reach it.
    EXPECT_NEAR(table->lut[2048].g, 2048, 1);

    ColorCorrectorValues dark;
    dark.black[1] = -20.0;
    dark.black[2] = -20.0;
    dark.gamma[2] = 0.5; // power 3.5 of a negative base: no number, stores 0
    for (bool narrow : {false, true}) {
        colorCorrectorTable(dark, narrow, *table);
        EXPECT_EQ(table->lut[0].g, 0);
        EXPECT_EQ(table->lut[100].g, 0);
        EXPECT_EQ(table->lut[100].b, 0);
        // One unit of black is a hundredth of 4095 when the flag is set and a hundredth of 3504
        // when it is not. At -20 the top code falls to 3276 or, from 4095 - 700.8, to 3394 after
        // truncation.
        const double step = narrow ? 0.01 : 3504.0 / 409500.0;
        EXPECT_EQ(table->lut[4095].g, static_cast<short>(std::trunc((1.0 - 20 * step) * 4095)));
    }
}

TEST(TripletModel, Tetrahedral16bitAgainstOcioWithinOneCode)
{
    auto luts = std::make_unique<TavoAllLutsContainer>();
    // A smooth table: a matrix close to unity with a mild curve.
    auto lut = OCIO::Lut3DTransform::Create(33);
    lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                const double x[3] = {r / 32.0, g / 32.0, b / 32.0};
                // The weights of each row add up to 0.95 or less, so the curve's results stay
                // below 1 and fit the 16-bit entries.
                double o[3] = {0.8 * x[0] + 0.1 * x[1] + 0.05 * x[2], 0.1 * x[0] + 0.7 * x[1] + 0.1 * x[2],
                               0.05 * x[0] + 0.1 * x[1] + 0.75 * x[2]};
                for (double& v : o)
                    v = std::pow(v, 1.1);
                RGBValues<unsigned short> e{static_cast<unsigned short>(std::lround(o[0] * 65535)),
                                            static_cast<unsigned short>(std::lround(o[1] * 65535)),
                                            static_cast<unsigned short>(std::lround(o[2] * 65535))};
                luts->lut3D.lut[r + 33 * g + 1089 * b] = e;
                // OpenColorIO gets the rounded 16-bit entries, not the exact doubles, so both
                // sides interpolate the same lattice and only the interpolation itself is
                // compared.
                lut->setValue(r, g, b, e.r / 65535.0f, e.g / 65535.0f, e.b / 65535.0f);
            }
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(lut)->getDefaultCPUProcessor();
    // The fixed seed repeats the same samples on each run, so a failing index can be reproduced.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> code(0, 65535);
    for (int i = 0; i < 2000; ++i) {
        RGBValues<unsigned short> in{static_cast<unsigned short>(code(rng)), static_cast<unsigned short>(code(rng)),
                                     static_cast<unsigned short>(code(rng))};
        // The first sample is the top corner, where 65535 + 1 over 65536 is exactly 1.0 and the
        // lookup has no further lattice point to lean on.
        if (i == 0)
            in = {65535, 65535, 65535};
        // Lattice point k stands for input k x 2048, and the weights lean one
        // unit toward the far corner: the exact interpolation one code further on.
        float rgb[3] = {(in.r + 1) / 65536.0f, (in.g + 1) / 65536.0f, (in.b + 1) / 65536.0f};
        cpu->applyRGB(rgb);
        const RGBValues<unsigned short> out = Tetrahedral16bit(in, luts->lut3D);
        EXPECT_NEAR(out.r, rgb[0] * 65535.0f, 1.0) << i;
        EXPECT_NEAR(out.g, rgb[1] * 65535.0f, 1.0) << i;
        EXPECT_NEAR(out.b, rgb[2] * 65535.0f, 1.0) << i;
    }
    const RGBValues<unsigned short> top = Tetrahedral16bit({65535, 65535, 65535}, luts->lut3D);
    EXPECT_EQ(top.r, luts->lut3D.lut[kLut3DHardwareEntries - 1].r);
}

TEST(PipelineTables, WhatAStageHoldsAsItIs)
{
    auto table = std::make_unique<Tavo1DLUTContainer>();
    identity1DLUT(*table);
    EXPECT_TRUE(lut1DFitsStage(*table));
    // A stage takes codes 0 to 4095 only. The value is put in the blue of the last entry, so the
    // check has to run through the whole table and all three components to find it.
    for (const short bad : {short(-1), short(-100), short(4096), short(5000), short(30000)}) {
        auto t = std::make_unique<Tavo1DLUTContainer>(*table);
        t->lut[4095].b = bad;
        EXPECT_FALSE(lut1DFitsStage(*t)) << bad;
    }

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(matrixFitsStage(unityMatrix()));
    const struct
    {
        const char* what;
        int index; // container order: 0..2 pre-offsets, 3..5 post-offsets, 6..14 coefficients
        double value;
        // The limits follow from fixed-point storage. Offsets are truncated to eighths in 16 bits:
        // 4095.875 gives 32767 and fits, 4096 gives 32768 and does not. On the negative side
        // -4096.1 truncates to -32768 and fits, while -4096.125 gives -32769. Coefficients reach
        // from -128 up to, but not including, 128.
        bool fits;
    } rows[] = {
        {"coefficient NaN", 14, nan, false},         {"coefficient inf", 6, inf, false},
        {"coefficient -inf", 10, -inf, false},       {"coefficient 128", 8, 128.0, false},
        {"coefficient -128", 8, -128.0, true},       {"coefficient 127.9", 8, 127.9, true},
        {"post-offset NaN", 3, nan, false},          {"pre-offset inf", 1, inf, false},
        {"post-offset 4095.875", 5, 4095.875, true}, {"post-offset 4096", 5, 4096.0, false},
        {"pre-offset -4096.1", 0, -4096.1, true},    {"pre-offset -4096.125", 0, -4096.125, false},
    };
    for (const auto& row : rows) {
        TavoMatrixContainer m = unityMatrix();
        // One value of a unity matrix is replaced, so the verdict depends on that value alone.
        double* target = row.index < 3   ? m.preOffset + row.index
                         : row.index < 6 ? m.postOffset + (row.index - 3)
                                         : m.coefficients + (row.index - 6);
        *target = row.value;
        EXPECT_EQ(matrixFitsStage(m), row.fits) << row.what;
    }
}

TEST(TripletModel, ChainOnIdentityTablesAndClamping)
{
    auto luts = std::make_unique<TavoAllLutsContainer>();
    // With each stage an identity, a code comes back within one, and any larger change can be
    // traced to the stage a later step alters.
    for (auto& t : luts->lut1D)
        identity1DLUT(t);
    luts->matrix[0] = unityMatrix();
    luts->matrix[1] = unityMatrix();
    identity3DLUT(luts->lut3D);
    struct Case
    {
        Triple in;
        Triple out;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{2048, 2048, 2048}, {2047, 2047, 2047}},
                          Case{{4095, 4095, 4095}, {4095, 4095, 4095}},
                          // Out-of-range requests are limited to the tables.
                          Case{{-5, 5000, 32767}, {0, 4095, 4095}}}) {
        const Triple got = expectedTriplet(c.in, *luts);
        EXPECT_NEAR(got.r, c.out.r, 1) << c.in.r;
        EXPECT_NEAR(got.g, c.out.g, 1) << c.in.g;
        EXPECT_NEAR(got.b, c.out.b, 1) << c.in.b;
    }
    // A 1D table holding values outside 12 bits is indexed safely downstream.
    luts->lut1D[0].lut[100] = {-300, 9000, 100};
    const Triple wild = expectedTriplet({100, 100, 100}, *luts);
    EXPECT_EQ(wild.r, 0);
    EXPECT_EQ(wild.g, 4095);
    // Values outside 12 bits in the tables around the 3D node and in the last node are clamped
    // as the board clamps its codes, never wrapped: -100 is 0, 5000 and 30000 are 4095.
    for (const auto& [value, code] : {std::pair<short, short>{-100, 0}, {5000, 4095}, {30000, 4095}}) {
        // The copy keeps the odd values set in entry 100 above, which does not matter here because
        // code 600 never reaches that entry.
        auto again = std::make_unique<TavoAllLutsContainer>(*luts);
        again->lut1D[1].lut[600] = {value, value, value};
        EXPECT_EQ(expectedTriplet({600, 600, 600}, *again).r, code) << "before the 3D node: " << value;
        again = std::make_unique<TavoAllLutsContainer>(*luts);
        // Code 600 has to pass the 3D node unchanged to meet this entry, so the line also shows
        // that the identity cube is exact there. The fresh copy keeps the earlier change in table
        // 1 out of the result.
        again->lut1D[3].lut[600] = {value, value, value};
        EXPECT_EQ(expectedTriplet({600, 600, 600}, *again).g, code) << "last node: " << value;
    }

    TavoMatrixContainer m = unityMatrix();
    m.postOffset[0] = -5000;
    m.postOffset[1] = 5000;
    // Each component meets a different case: 1000 - 5000 stops at 0, 1000 + 5000 stops at 4095,
    // and blue without an offset passes through.
    const Triple clamped = getmatrixLookup({1000, 1000, 1000}, m);
    EXPECT_EQ(clamped.r, 0);
    EXPECT_EQ(clamped.g, 4095);
    EXPECT_EQ(clamped.b, 1000);
}

} // namespace

} // namespace pipeline_tests
