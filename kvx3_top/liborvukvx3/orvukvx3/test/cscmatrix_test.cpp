// The converter matrix value type: presets against matrices numpy derives from the standards'
// luma weights and the 876/896 code ranges, the arithmetic, and the comparisons.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "kvx3cscmatrix.h"
#include "pythonpeer.h"

namespace cscmatrixtest {

// Prints "type c0 ... c8 o0 ... o5" per preset 5-20: the matrix in code values (Y 876, chroma
// 896, full-range RGB 1023, SMPTE RGB 876 codes wide), RGB in the order G, B, R, offsets
// scaled by 32 from 10-bit codes.
const char* kPresetScript = R"PY(
import numpy as np
K = {'709': (0.2126, 0.0722), '601': (0.299, 0.114), '2020': (0.2627, 0.0593)}
def A(std):
    kr, kb = K[std]
    kg = 1 - kr - kb
    return np.array([[kr, kg, kb],
                     [-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5],
                     [0.5, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))]])
D = np.diag([876.0, 896.0, 896.0])
GBR = [1, 2, 0]
def to_ycc(std, rgb_range):   # RGB columns reordered to G, B, R
    return (D @ A(std) / rgb_range)[:, GBR]
def from_ycc(std, rgb_range):  # RGB rows reordered to G, B, R
    return (rgb_range * np.linalg.inv(A(std)) @ np.linalg.inv(D))[GBR, :]
black, mid = 64 * 32, 512 * 32
ycc = [black, mid, mid]
rgb_smpte = [black] * 3
none = [0, 0, 0]
rows = {
    5: (to_ycc('709', 1023), none, ycc), 6: (to_ycc('601', 1023), none, ycc),
    7: (to_ycc('709', 876), rgb_smpte, ycc), 8: (to_ycc('601', 876), rgb_smpte, ycc),
    9: (from_ycc('709', 1023), ycc, none), 10: (from_ycc('601', 1023), ycc, none),
    11: (from_ycc('709', 876), ycc, rgb_smpte), 12: (from_ycc('601', 876), ycc, rgb_smpte),
    13: (D @ A('709') @ np.linalg.inv(A('601')) @ np.linalg.inv(D), none, none),
    14: (D @ A('601') @ np.linalg.inv(A('709')) @ np.linalg.inv(D), none, none),
    15: (np.eye(3) * 876 / 1023, none, rgb_smpte), 16: (np.eye(3) * 1023 / 876, rgb_smpte, none),
    17: (to_ycc('2020', 1023), none, ycc), 18: (to_ycc('2020', 876), rgb_smpte, ycc),
    19: (from_ycc('2020', 1023), ycc, none), 20: (from_ycc('2020', 876), ycc, rgb_smpte),
}
for t, (m, pre, post) in sorted(rows.items()):
    print(t, ' '.join('%.9f' % v for v in m.flatten()), ' '.join(str(v) for v in pre + post))
)PY";

// The expected numbers come from running kPresetScript in a Python process, so this test needs an
// interpreter with numpy. Each output line holds a type number, nine coefficients in row order,
// then three pre and three post offsets. The nested loops below read exactly that sequence, so a
// change to the script's print order has to be matched here.
TEST(CSCMatrix, PresetsAgreeWithMatricesDerivedFromTheStandards)
{
    bool ok = false;
    const std::string out = pythonpeer::run(kPresetScript, "", ok);
    // Stop here if the script failed: its output would not parse as rows, and printing it shows
    // the Python error instead of a bare count mismatch.
    ASSERT_TRUE(ok) << out;
    std::istringstream lines(out);
    int type = 0, seen = 0;
    // Ends at the end of the output or at the first token that is not an integer. A truncated or
    // garbled table therefore leaves the loop quietly, and the row count after it turns that into
    // a failure.
    while (lines >> type)
    {
        // The braces matter. With parentheses this would declare a function taking a parameter
        // named type, not construct a matrix.
        const CKVX3CSCMatrix m{KVX3ColorSpaceMatrixType(type)};
        for (uint32_t i = 0; i < 9; ++i)
        {
            double expected = 0;
            lines >> expected;
            // The presets are stored rounded, so they can't match exactly. For 709 full range,
            // coefficient 0 is the green luma weight 1 - 0.2126 - 0.0722 = 0.7152 times 876 /
            // 1023, about 0.612429, while the preset holds 0.612427.
            EXPECT_NEAR(m.GetCoefficient(KVX3CSCCoeff(i)), expected, 1e-4) << "type " << type << " coefficient " << i;
        }
        for (uint32_t i = 0; i < 6; ++i)
        {
            int expected = 0;
            lines >> expected;
            // Offsets are whole numbers and must match exactly: black is 64 * 32 = 2048 and chroma
            // mid-level is 512 * 32 = 16384.
            EXPECT_EQ(m.GetOffset(KVX3CSCOffset(i)), expected) << "type " << type << " offset " << i;
        }
        EXPECT_EQ(m.GetMatrixType(), KVX3ColorSpaceMatrixType(type));
        ++seen;
    }
    // Types 5 to 20 make sixteen rows.
    EXPECT_EQ(seen, 16);
}

TEST(CSCMatrix, IdentityPresetsAndTypesOutsideTheTable)
{
    // 0-3 and anything beyond 20 give the identity with zero offsets; the type is kept.
    for (uint32_t type : {0u, 1u, 2u, 3u, 21u, 0xFFFFFFFFu})
    {
        // Start from a preset whose coefficients and post offsets are not those of the identity,
        // so that the checks fail if InitMatrix leaves old values behind.
        CKVX3CSCMatrix m(KVX3_MatrixType_FullRGBToYCbCr709);
        m.InitMatrix(KVX3ColorSpaceMatrixType(type));
        EXPECT_TRUE(m.IsUnityMatrix()) << type;
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(m.GetOffset(KVX3CSCOffset(i)), 0) << type;
        EXPECT_EQ(uint32_t(m.GetMatrixType()), type);
    }
    const CKVX3CSCMatrix ycc(KVX3_MatrixType_YCbCrToYCbCr);
    EXPECT_TRUE(ycc.IsUnityMatrix());  // offsets are not looked at
    // Three pre offsets, then three post offsets: the same black and mid-level codes are taken off
    // before the matrix and put back after it.
    const int16_t expected[6] = {2048, 16384, 16384, 2048, 16384, 16384};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ycc.GetOffset(KVX3CSCOffset(i)), expected[i]);
    EXPECT_EQ(CKVX3CSCMatrix().GetMatrixType(), KVX3_MatrixType_Identity);
}

TEST(CSCMatrix, AccessorsIgnoreIndicesOutOfRangeButMarkTheMatrixCustom)
{
    CKVX3CSCMatrix m(KVX3_MatrixType_Identity);
    // Coefficients run from 0 to 8, so 9 is the first index outside. The write changes the type
    // but no coefficient, and reading the same index gives 0.
    m.SetCoefficient(KVX3CSCCoeff(9), 5.0);
    EXPECT_EQ(m.GetMatrixType(), KVX3_MatrixType_Custom);
    EXPECT_TRUE(m.IsUnityMatrix());
    EXPECT_EQ(m.GetCoefficient(KVX3CSCCoeff(9)), 0.0);
    // Back to the identity type first; otherwise the Custom left by SetCoefficient would hide
    // whether SetOffset sets it as well.
    m.InitMatrix(KVX3_MatrixType_Identity);
    m.SetOffset(KVX3CSCOffset(6), 7);
    EXPECT_EQ(m.GetMatrixType(), KVX3_MatrixType_Custom);
    EXPECT_EQ(m.GetOffset(KVX3CSCOffset(6)), 0);
    m.SetOffset(KVX3_CSCOffsetPost2, -3);
    m.SetCoefficient(KVX3_CSCCoeff5, 0.25);
    EXPECT_EQ(m.GetOffset(KVX3_CSCOffsetPost2), -3);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff5), 0.25);
}

// Coefficients are laid out by row, index = 3 * row + column. PreMultiply puts the argument on the
// right and PostMultiply puts it on the left, which the two different expected products tell
// apart.
TEST(CSCMatrix, ProductsTakeTheOtherMatrixOnTheirSide)
{
    CKVX3CSCMatrix a, b;
    for (uint32_t i = 0; i < 9; ++i)
    {
        // Small whole numbers keep the products exact in a double, so they can be compared with
        // EXPECT_EQ.
        a.SetCoefficient(KVX3CSCCoeff(i), double(i + 1));        // 1 2 3 / 4 5 6 / 7 8 9
        b.SetCoefficient(KVX3CSCCoeff(i), double(i % 3 == 0 ? 2 : i));  // 2 1 2 / 2 4 5 / 2 7 8
    }
    a.SetPreOffsets(1, 2, 3);
    CKVX3CSCMatrix ab(a), ba(a);
    ab.PreMultiply(b);   // a x b
    ba.PostMultiply(b);  // b x a
    // First entry of a x b: 1*2 + 2*2 + 3*2 = 12. First entry of b x a: 2*1 + 1*4 + 2*7 = 20.
    const double axb[9] = {12, 30, 36, 30, 66, 81, 48, 102, 126};
    const double bxa[9] = {20, 25, 30, 53, 64, 75, 86, 103, 120};
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(ab.GetCoefficient(KVX3CSCCoeff(i)), axb[i]) << i;
        EXPECT_EQ(ba.GetCoefficient(KVX3CSCCoeff(i)), bxa[i]) << i;
    }
    EXPECT_EQ(ab.GetOffset(KVX3_CSCOffsetPre1), 2);  // offsets untouched
    // A matrix multiplied by itself uses the values from before the call.
    CKVX3CSCMatrix sq(a);
    sq.PreMultiply(sq);
    // Row 0 times column 0 is 1*1 + 2*4 + 3*7 = 30, and row 2 times column 2 is 7*3 + 8*6 + 9*9 =
    // 150. Writing results in place would feed changed entries into the later sums.
    EXPECT_EQ(sq.GetCoefficient(KVX3_CSCCoeff0), 30.0);
    EXPECT_EQ(sq.GetCoefficient(KVX3_CSCCoeff8), 150.0);
}

TEST(CSCMatrix, GainAndHueRotation)
{
    CKVX3CSCMatrix m(KVX3_MatrixType_FullRGBToYCbCr709);
    // SetHueRotate overwrites the lower-right 2 x 2 block with cos, sin, -sin, cos of an angle in
    // degrees; it does not multiply into it. Coefficient 4 of this preset is about 0.5 * 896 /
    // 1023 = 0.438 and becomes exactly 1 at angle 0, while the first column and the offsets stay.
    m.SetHueRotate(0);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff4), 1.0);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff5), 0.0);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff7), 0.0);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff8), 1.0);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff0), 0.612427);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff3), -0.337585);
    EXPECT_EQ(m.GetCoefficient(KVX3_CSCCoeff6), -0.397766);
    EXPECT_EQ(m.GetOffset(KVX3_CSCOffsetPost1), 16384);
    m.SetHueRotate(90);
    // The cosine of 90 degrees computed in floating point is a tiny non-zero value, hence the
    // tolerance.
    EXPECT_NEAR(m.GetCoefficient(KVX3_CSCCoeff4), 0.0, 1e-10);
    EXPECT_NEAR(m.GetCoefficient(KVX3_CSCCoeff5), 1.0, 1e-10);
    EXPECT_NEAR(m.GetCoefficient(KVX3_CSCCoeff7), -1.0, 1e-10);

    CKVX3CSCMatrix g(KVX3_MatrixType_Identity);
    // The unity test has no tolerance: a gain off by 1e-7 is enough to fail it.
    g.SetGain(1.0, 1.0, 1.0000001);
    EXPECT_FALSE(g.IsUnityMatrix());
    EXPECT_EQ(g.GetMatrixType(), KVX3_MatrixType_Custom);
    EXPECT_EQ(g.GetCoefficient(KVX3_CSCCoeff8), 1.0000001);
}

TEST(CSCMatrix, OffsetSumsSaturate)
{
    struct Case
    {
        int16_t start, add, sum;
    };
    // The first four sums leave the int16_t range and must stop at its ends: 32767 + 32767 = 65534
    // would wrap to -2 in 16 bits. The last two stay inside and must be plain sums.
    const Case cases[] = {
        {1, 32767, 32767}, {-1, -32768, -32768}, {32767, 32767, 32767}, {-32768, -1, -32768},
        {100, -50, 50}, {-2048, 2048, 0},
    };
    for (const Case& c : cases)
    {
        CKVX3CSCMatrix m;
        // Slot 2 gets the same start value but nothing is added to it, so it shows that a sum
        // stays in its own slot.
        m.SetPreOffsets(c.start, 0, c.start);
        m.SetPostOffsets(0, c.start, 0);
        m.AddPreOffsets(c.add, 0, 0);
        m.AddPostOffsets(0, c.add, 0);
        EXPECT_EQ(m.GetOffset(KVX3_CSCOffsetPre0), c.sum) << c.start << " + " << c.add;
        EXPECT_EQ(m.GetOffset(KVX3_CSCOffsetPost1), c.sum) << c.start << " + " << c.add;
        EXPECT_EQ(m.GetOffset(KVX3_CSCOffsetPre2), c.start);
    }
}

TEST(CSCMatrix, Comparisons)
{
    // The type is not compared; offsets count for == but not for IsEqual.
    EXPECT_TRUE(CKVX3CSCMatrix(KVX3_MatrixType_Identity) == CKVX3CSCMatrix(KVX3_MatrixType_Rec709));
    CKVX3CSCMatrix a(KVX3_MatrixType_SmpteRGBToYCbCr601), b(a);
    b.SetOffset(KVX3_CSCOffsetPost0, 1);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a.IsEqual(b, 1e-12));
    b.SetCoefficient(KVX3_CSCCoeff2, a.GetCoefficient(KVX3_CSCCoeff2) + 0.5);
    EXPECT_FALSE(a.IsEqual(b, 0.5));  // the bound is exclusive
    EXPECT_TRUE(a.IsEqual(b, 0.5000001));
    // 1.0, 1.5 and 0.5 are exact in binary, so the difference equals the bound and must be
    // refused.
    EXPECT_FALSE(a.CoeffEqual(1.0, 1.5, 0.5));
    EXPECT_TRUE(a.CoeffEqual(1.0, 1.4, 0.5));

    // IsEqual asks CoeffEqual through the virtual slot.
    struct Loose : CKVX3CSCMatrix
    {
        bool CoeffEqual(double, double, double) const override { return true; }
    };
    // With a bound of 0.0 and an exclusive comparison even equal coefficients would be refused, so
    // a true result here can only come from the override.
    Loose loose;
    EXPECT_TRUE(loose.IsEqual(CKVX3CSCMatrix(KVX3_MatrixType_YCbCr709ToFullRGB), 0.0));
}

}  // namespace cscmatrixtest
