// Gamma tables: the worked points, and every curve of both depths and directions against the
// same formulas evaluated by numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3csclut.h"
#include "pythonpeer.h"

namespace gammatabletest {

// Builds gamma tables through CKVX3Card without opening a board and compares them with hand-worked
// points, identity tables and curves computed by numpy. This helper returns the table as doubles,
// which most comparisons use because rounding to codes would hide small errors. Other tests cover
// the pointer and integer forms, including the size each depth gives and the warning for a table
// with hardly any zero codes. The curve types checked here are 3 to 7; the other types tried
// return each index unchanged.
std::vector<double> gamma(uint32_t type, int direction, KVX3LutBitDepth depth)
{
    CKVX3Card card;
    std::vector<double> t;
    EXPECT_TRUE(card.GenerateGammaTable(KVX3LutType(type), direction, t, depth));
    return t;
}

TEST(GammaTable, WorkedPoints)
{
    struct Row
    {
        uint32_t type;
        int direction;
        KVX3LutBitDepth depth;
        size_t k;
        double value;
        double tolerance;
    };
    // Points lie on both sides of the limits where a curve starts or ends. For type 7, direction
    // 0, 939 gives (939 - 64) x 1023 / 876 = 1021.83, while 940 already jumps to 1023. A tolerance
    // of 0.0 marks entries that are set or passed through without arithmetic. The last row shows
    // that direction 2 follows the direction 0 formula here, since direction 1 would give about
    // 118.8.
    const Row rows[] = {
        {3, 0, KVX3_LUT10BIT, 512, 580.66, 0.005},   {3, 1, KVX3_LUT10BIT, 512, 439.00, 0.005},
        {7, 1, KVX3_LUT10BIT, 0, 64.0, 1e-9},        {7, 1, KVX3_LUT10BIT, 1023, 940.0, 0.001},
        {7, 0, KVX3_LUT10BIT, 63, 0.0, 0.0},         {7, 0, KVX3_LUT10BIT, 939, 1021.83, 0.005},
        {7, 0, KVX3_LUT10BIT, 940, 1023.0, 0.0},     {6, 0, KVX3_LUT12BIT, 3759, 3759.0, 1e-9},
        {6, 1, KVX3_LUT12BIT, 3760, 3760.0, 0.0},    {5, 1, KVX3_LUT10BIT, 64, 64.0, 0.0},
        {7, 0, KVX3_LUT12BIT, 4095, 4092.0, 0.0},    {7, 2, KVX3_LUT10BIT, 64, 0.0, 1e-9},
    };
    for (const Row& row : rows)
    {
        const std::vector<double> t = gamma(row.type, row.direction, row.depth);
        // The size must be confirmed before t[row.k] is read, or a short table would be indexed
        // past its end.
        ASSERT_EQ(t.size(), row.depth == KVX3_LUT12BIT ? 4096u : 1024u);
        EXPECT_NEAR(t[row.k], row.value, row.tolerance) << "type " << row.type << " dir " << row.direction << " k "
                                                        << row.k;
    }
}

TEST(GammaTable, OtherTypesAreIdentitiesAndLongerTablesKeepTheirLength)
{
    for (uint32_t type : {0u, 1u, 2u, 8u, 99u})
    {
        const std::vector<double> t = gamma(type, 0, KVX3_LUT12BIT);
        for (size_t k = 0; k < t.size(); ++k)
            ASSERT_EQ(t[k], double(k)) << type;
    }
    CKVX3Card card;
    // A vector that is already large enough is not shrunk: only the first 1024 entries are written
    // and entry 1024 keeps its -1.
    std::vector<double> longer(5000, -1.0);
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(3), 1, longer, KVX3_LUT10BIT));
    EXPECT_EQ(longer.size(), 5000u);
    EXPECT_EQ(longer[1024], -1.0);
    // Any depth other than 12-bit is 10-bit in the double form.
    std::vector<double> other;
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(3), 1, other, KVX3LutBitDepth(2)));
    EXPECT_EQ(other.size(), 1024u);
}

TEST(GammaTable, PointerAndCodeForms)
{
    CKVX3Card card;
    double values[1024];
    // The cast selects the pointer overload, as a bare nullptr would not name one form.
    EXPECT_FALSE(card.GenerateGammaTable(KVX3LutType(7), 1, static_cast<double*>(nullptr)));
    // A raw pointer carries no length, so the caller must provide room for the whole table.
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(7), 1, values));
    EXPECT_EQ(values[0], 64.0);
    std::vector<uint16_t> codes;
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(3), 0, codes, KVX3_LUT10BIT));
    ASSERT_EQ(codes.size(), 1024u);
    // Codes are rounded, not truncated: the double value at 512 is 580.66.
    EXPECT_EQ(codes[512], 581u);
    EXPECT_EQ(codes[0], 0u);
    // Reuses the 1024-entry vector to show that it grows to the 12-bit length.
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(7), 0, codes, KVX3_LUT12BIT));
    EXPECT_EQ(codes.size(), 4096u);
    EXPECT_EQ(codes[4095], 4092u);
    EXPECT_FALSE(card.GenerateGammaTable(KVX3LutType(7), 0, codes, KVX3LutBitDepth(2)))
        << "the double table of depth 2 has only 1024 entries";
}

// Gives the warning test access to the captured debug reports without a simulated board.
class GammaWarningTest : public drivertest::DebugRingTest
{
};

TEST_F(GammaWarningTest, ATableWithoutZeroCodeIsWarnedAbout)
{
    ORVUDebug::SetDestination(ORVU_DebugUnit_LUT, 1);
    CKVX3Card card;
    std::vector<uint16_t> codes;
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(7), 1, codes, KVX3_LUT10BIT));
    EXPECT_EQ(codes[0], 64u);
    EXPECT_EQ(codes[1023], 940u);
    // Direction 1 of type 7 lifts entry 0 to 64, so all 1024 codes are nonzero, which is over the
    // limit of 1023.
    EXPECT_EQ(countReports("GenerateGammaTable: 1024 non-zero values -- at least 1023", ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
    clearReports();
    // Direction 0 maps everything up to 64 to zero, leaving too few nonzero codes for a warning.
    ASSERT_TRUE(card.GenerateGammaTable(KVX3LutType(7), 0, codes, KVX3_LUT10BIT));
    EXPECT_TRUE(reports().empty()) << allReports();
}

// numpy evaluates the curves over the whole table; every entry agrees to 1e-9 of a code.
TEST(GammaTable, EveryCurveAgainstNumpy)
{
    // Types 5 and 6 change only entries strictly between u and c and pass the rest through.
    // np.where computes both branches for the whole array, so the clip keeps negative bases, which
    // would give NaN, out of the fractional powers.
    const std::string script = R"(
import sys
import numpy as np

def table(kind, direction, twelve):
    n, u, c, h, g = (4096, 256.0, 3760.0, 3503.0, 4092.0) if twelve else (1024, 64.0, 940.0, 875.0, 1023.0)
    k = np.arange(n, dtype=np.float64)
    p = 11.0 / 9.0 if direction != 0 else 9.0 / 11.0
    def bt709(x):
        if direction == 0:
            v = np.power(x, 1.8)
            return np.where(v < 0.018, v * 4.5, 1.099 * np.power(v, 0.45) - 0.099)
        y = np.where(x < 0.081, x / 4.5, np.power(np.maximum(x + 0.099, 0) / 1.099, 1.0 / 0.45))
        return np.power(y, 1.0 / 1.8)
    inside = (k > u) & (k < c)
    if kind == 3:
        return np.power(k / g, p) * g
    if kind == 4:
        return bt709(k / g) * g
    if kind == 5:
        return np.where(inside, u + h * np.power(np.clip((k - u) / h, 0, None), p), k)
    if kind == 6:
        return np.where(inside, u + h * bt709(np.clip((k - u) / h, 0, None)), k)
    if direction == 1:
        return u + k * 876.0 / 1023.0
    return np.where(k < u, 0.0, np.where(k < c, (k - u) * 1023.0 / 876.0, g))

worst = 0.0
for line in sys.stdin:
    kind, direction, twelve, *values = line.split()
    ours = np.array([float(v) for v in values])
    expected = table(int(kind), int(direction), twelve == "1")
    worst = max(worst, float(np.max(np.abs(ours - expected))))
print("%.3e" % worst)
)";
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged; fewer would add errors
    // larger than the 1e-9 limit.
    input.precision(17);
    // Five types, two directions and two depths give twenty lines, each starting with the three
    // values the script needs to choose its formula.
    for (uint32_t type = 3; type <= 7; ++type)
        for (int direction : {0, 1})
            for (KVX3LutBitDepth depth : {KVX3_LUT10BIT, KVX3_LUT12BIT})
            {
                input << type << " " << direction << " " << (depth == KVX3_LUT12BIT ? 1 : 0);
                for (double v : gamma(type, direction, depth))
                    input << " " << v;
                input << "\n";
            }
    bool ok = false;
    const std::string out = pythonpeer::run(script, input.str(), ok);
    // Stops before std::stod, which throws if a failed run returned something other than a number.
    ASSERT_TRUE(ok) << out;
    EXPECT_LT(std::stod(out), 1e-9) << out;
}

}  // namespace gammatabletest
