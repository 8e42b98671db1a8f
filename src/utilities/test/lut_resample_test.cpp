// Tetrahedral interpolation, resampling and rendering into hardware tables.
#include "lut_handler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Red is the fastest index and blue the slowest, so an entry sits at r + n*g + n*n*b. The divisor
// n - 1 needs n of at least 2. With n = 5, grid point 3 holds 3/4 = 0.75.
void makeIdentity(CLUTHandler& h, int n)
{
    h.lut3DSize = n;
    h.lut3D.resize(n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                h.lut3D[r + n * g + n * n * b] = {double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1)};
}

// Distinct values per vertex of a 2-edge table, so weights can be read back.
void makeCornerTable(CLUTHandler& h)
{
    h.lut3DSize = 2;
    h.lut3D.resize(8);
    for (int i = 0; i < 8; ++i)
        h.lut3D[i] = {double(1 << i), 0.0, 0.0};
}

} // namespace

TEST(LutResample, ColorAtPointOnGridAndIdentity)
{
    CLUTHandler h;
    makeIdentity(h, 5);
    // Index 4 is the last on each axis of a 5-edge table: there is no further vertex to
    // interpolate towards, and the stored corner must come back.
    const RGBValues<double> last = h.colorAtPoint(4, 4, 4);
    EXPECT_DOUBLE_EQ(last.r, 1.0);
    EXPECT_DOUBLE_EQ(last.b, 1.0);
    // One point in each of the six tetrahedra.
    const double points[][3] = {{0.1, 0.5, 0.3}, {0.5, 0.1, 0.7}, {0.1, 0.3, 0.7},
                                {0.7, 0.5, 0.1}, {0.3, 0.7, 0.1}, {0.7, 0.1, 0.5}};
    for (const auto& p : points) {
        // The whole parts 1, 2 and 0 differ per axis, so swapped axes would show. An identity
        // table returns position / 4; the first point gives red 1.1 / 4 = 0.275.
        const RGBValues<double> c = h.colorAtPoint(1 + p[0], 2 + p[1], 0 + p[2]);
        EXPECT_NEAR(c.r, (1 + p[0]) / 4, 1e-15);
        EXPECT_NEAR(c.g, (2 + p[1]) / 4, 1e-15);
        EXPECT_NEAR(c.b, p[2] / 4, 1e-15);
    }
}

TEST(LutResample, TetrahedronChoiceAndWeights)
{
    CLUTHandler h;
    makeCornerTable(h);
    // Entry index r + 2g + 4b holds 2^index: C000=1, C100=2, C010=4, C110=8, C001=16,
    // C101=32, C011=64, C111=128.
    EXPECT_DOUBLE_EQ(h.colorAtPoint(0.5, 0.5, 0.5).r, 0.5 * 1 + 0.5 * 128) << "C000, C010, C011, C111";
    // Fractions in falling order give the weights 1 - 0.7, 0.7 - 0.2, 0.2 - 0.2 and 0.2, which add
    // up to 1. The tie between g and b makes the third weight zero, leaving 0.3 + 1.0 + 25.6 =
    // 26.9.
    EXPECT_DOUBLE_EQ(h.colorAtPoint(0.7, 0.2, 0.2).r, 0.3 * 1 + 0.5 * 2 + 0.0 * 32 + 0.2 * 128);
}

TEST(LutResample, Resize3D)
{
    CLUTHandler h;
    makeIdentity(h, 17);
    ASSERT_TRUE(h.resize3DLut(33));
    EXPECT_EQ(h.lut3DSize, 33);
    ASSERT_EQ(h.lut3D.size(), 33 * 33 * 33);
    // Flat indices are split back into axes: 1000 is r 10, g 30, b 0, and 35936 is the last entry.
    // Going from 17 to 33 points halves the step, so odd targets fall midway between source
    // points.
    for (int i : {0, 1, 34, 1000, 35936}) {
        const int r = i % 33, g = i / 33 % 33, b = i / 1089;
        EXPECT_NEAR(h.lut3D[i].r, r / 32.0, 1e-15);
        EXPECT_NEAR(h.lut3D[i].g, g / 32.0, 1e-15);
        EXPECT_NEAR(h.lut3D[i].b, b / 32.0, 1e-15);
    }

    CLUTHandler big;
    makeIdentity(big, 65);
    // The marked source point (2, 4, 6) must land on (1, 2, 3), because 64 / 32 gives a step of 2.
    big.lut3D[2 + 65 * 4 + 65 * 65 * 6] = {0.123, 0.456, 0.789};
    ASSERT_TRUE(big.resize3DLut(33));
    EXPECT_DOUBLE_EQ(big.lut3D[1 + 33 * 2 + 1089 * 3].g, 0.456) << "step 2 picks grid points exactly";

    // A refused edge leaves the 33-point table in place, which the later request for the same edge
    // of 33 relies on.
    EXPECT_FALSE(big.resize3DLut(66));
    EXPECT_EQ(big.lut3DSize, 33);
    EXPECT_FALSE(big.resize3DLut(1));
    EXPECT_FALSE(big.resize3DLut(0));
    EXPECT_TRUE(big.resize3DLut(33));

    CLUTHandler empty;
    // Resizing without a table still succeeds and leaves 9 * 9 * 9 = 729 entries.
    ASSERT_TRUE(empty.resize3DLut(9));
    EXPECT_EQ(empty.lut3DSize, 9);
    EXPECT_EQ(empty.lut3D.size(), 729);
}

TEST(LutResample, Render3D)
{
    CLUTHandler h;
    makeIdentity(h, 33);
    // One entry covers both clamps and the rounding: -0.1 becomes 0, 1.2 becomes 65535, and 0.5 *
    // 65535 = 32767.5 rounds up to 32768.
    h.lut3D[5] = {-0.1, 0.5, 1.2};
    std::vector<RGBValues<unsigned short>> table(33 * 33 * 33);
    ASSERT_TRUE(h.render3DLut(table.data(), 33));
    EXPECT_EQ(table[5].r, 0);
    EXPECT_EQ(table[5].g, 32768);
    EXPECT_EQ(table[5].b, 65535);
    EXPECT_EQ(table[35936].r, 65535);

    CLUTHandler small;
    makeIdentity(small, 17);
    ASSERT_TRUE(small.render3DLut(table.data(), 33));
    EXPECT_EQ(small.lut3DSize, 33) << "the handler keeps the new edge";
    EXPECT_EQ(table[1].r, 2048); // 1/32 of full scale

    CLUTHandler none;
    EXPECT_FALSE(none.render3DLut(table.data(), 33));
    CLUTHandler tooBig;
    makeIdentity(tooBig, 9);
    // The buffer holds 33 * 33 * 33 entries, so an edge of 66 has to be refused before output is
    // written.
    EXPECT_FALSE(tooBig.render3DLut(table.data(), 66));
}

TEST(LutResample, Resize1D)
{
    CLUTHandler h;
    h.lut1DSize = 2;
    h.lut1D = {{0, 0, 0}, {1, 1, 1}};
    ASSERT_TRUE(h.resize1DLut(4096));
    ASSERT_EQ(h.lut1DSize, 4096);
    for (int i : {0, 1, 2047, 4095})
        EXPECT_NEAR(h.lut1D[i].g, i / 4095.0, 1e-15);

    CLUTHandler k;
    k.lut1DSize = 1024;
    k.lut1D.resize(1024);
    for (int i = 0; i < 1024; ++i)
        k.lut1D[i] = {i / 1023.0, 0.5, 1.0 - i / 1023.0};
    // The last source entry breaks the ramp, so the checks on entry 4095 show that the end point
    // is taken over exactly.
    k.lut1D[1023] = {0.9, 0.25, 0.125};
    ASSERT_TRUE(k.resize1DLut(4096));
    EXPECT_DOUBLE_EQ(k.lut1D[4095].r, 0.9);
    EXPECT_DOUBLE_EQ(k.lut1D[4095].b, 0.125);

    // Shrinking from 4096 to 1024 entries is refused with code 6. The render below asks for the
    // same size, so it fails alike and leaves the zeroed table alone.
    EXPECT_FALSE(k.resize1DLut(1024));
    EXPECT_EQ(k.errorCode, 6u);
    RGBValues<short> table[4096] = {};
    EXPECT_FALSE(k.render1DLut(table, 1024));
    EXPECT_EQ(table[0].r, 0);
    EXPECT_EQ(k.errorCode, 6u);

    CLUTHandler empty;
    ASSERT_TRUE(empty.resize1DLut(4096));
    EXPECT_EQ(empty.lut1D.size(), 4096);
    // The entries exist but the size field stays 0, and the render that follows reports failure.
    EXPECT_EQ(empty.lut1DSize, 0);
    EXPECT_FALSE(empty.render1DLut(table, 4096));
}

TEST(LutResample, Render1D)
{
    CLUTHandler h;
    h.lut1DSize = 4096;
    // Codes run from 0 to 4095: 0.5 * 4095 = 2047.5 rounds to 2048, and 7.0 is clamped to 4095.
    h.lut1D.fill({0.5, 1.0, 7.0}, 4096);
    h.lut1D[1] = {-3.0, 0.0, 2047.0 / 4095.0};
    RGBValues<short> table[4096];
    ASSERT_TRUE(h.render1DLut(table, 4096));
    EXPECT_EQ(table[0].r, 2048);
    EXPECT_EQ(table[0].g, 4095);
    EXPECT_EQ(table[0].b, 4095);
    EXPECT_EQ(table[1].r, 0);
    EXPECT_EQ(table[1].b, 2047);
}
