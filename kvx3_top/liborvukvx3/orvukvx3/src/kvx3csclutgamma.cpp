// Gamma tables: standard transfer curves (power, BT.709 with a 1.8 power, their video-range
// forms, and range conversion) as tables of code values for the 10-bit and 12-bit LUTs.
#include "kvx3csclut.h"

#include <cmath>

#include "kvx3card.h"
#include "orvudebug.h"

namespace {

// Curve parameters of a depth: entries, black, video end, video span and full scale.
struct GammaRange
{
    // Also the smallest table size GenerateGammaTable produces for the depth.
    size_t entries;
    double black;
    double videoEnd;
    double span;
    double fullScale;
    double rangeOffset;  // video-to-full conversion: k x 1023/876 - rangeOffset
};
// The span of 875 reaches from black to the last code below the video end, so 939 maps to 64 + 875
// = 939 and the curve meets the unchanged codes at 940.
constexpr GammaRange k10BitRange = {1024, 64, 940, 875, 1023, 74.73972602739725};
// Four times the 10-bit limits. Full scale is 4 x 1023 = 4092, so entries 4093-4095 enter the
// full-range curves with a ratio slightly above 1.
constexpr GammaRange k12BitRange = {4096, 256, 3760, 3503, 4092, 298.958904109589};

constexpr double kToVideo = 0.8563049853372434;  // 876 / 1023
constexpr double kToFull = 1.167808219178082;    // 1023 / 876

// The BT.709 curve after a 1.8 power (direction 0), and its inverse (direction not 0).
double bt709(double x, int direction)
{
    if (direction == 0)
    {
        // An input of 0.1 becomes 0.1585 / 10 = 0.01585, falls in the linear part and gives about
        // 0.0713.
        const double v = std::pow(x, 1.8);
        return v < 0.018 ? v * 4.5 : 1.099 * std::pow(v, 0.45) - 0.099;
    }
    // The switch point is the image of the forward one, 0.018 x 4.5 = 0.081; the exponents are
    // 1/0.45 and, below, 1/1.8.
    const double y = x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 2.2222222222222223);
    return std::pow(y, 0.5555555555555556);
}

double curve(KVX3LutType type, int direction, double k, const GammaRange& r)
{
    // The exponents are 11/9 and 9/11, reciprocals, so one direction undoes the other apart from
    // rounding. In direction 0, entry 512 of a 10-bit table gives about 580.7, stored as code 581.
    const double p = direction != 0 ? 1.2222222222222223 : 0.8181818181818181;
    switch (uint32_t(type))
    {
    case KVX3_LUTTYPE_POWER:
        return std::pow(k / r.fullScale, p) * r.fullScale;
    case KVX3_LUTTYPE_BT709:
        return bt709(k / r.fullScale, direction) * r.fullScale;
    case KVX3_LUTTYPE_POWER_VIDEO:
        // Codes outside the video range pass unchanged, which also keeps a negative base away from
        // the power.
        if (k <= r.black || k >= r.videoEnd)
            return k;
        return r.black + r.span * std::pow((k - r.black) / r.span, p);
    case KVX3_LUTTYPE_BT709_VIDEO:
        if (k <= r.black || k >= r.videoEnd)
            return k;
        return r.black + r.span * bt709((k - r.black) / r.span, direction);
    case KVX3_LUTTYPE_RANGE:
        // Direction 1 alone compresses: 1023 becomes 64 + 876 = 940. Any other direction, 0
        // included, expands, taking 940 back to 1023.
        if (direction == 1)
            return r.black + k * kToVideo;
        if (k < r.black)
            return 0.0;
        return k < r.videoEnd ? k * kToFull - r.rangeOffset : r.fullScale;
    default:
        return k;
    }
}

}  // namespace

bool CKVX3Card::GenerateGammaTable(KVX3LutType lutType, int direction, std::vector<double>& table,
                                   KVX3LutBitDepth bitDepth)
{
    const GammaRange& range = bitDepth == KVX3_LUT12BIT ? k12BitRange : k10BitRange;
    // Grows a short table but never shrinks one; entries past the depth's count keep their old
    // values.
    if (table.size() < range.entries)
        table.resize(range.entries, 0.0);
    for (size_t k = 0; k < range.entries; ++k)
        table[k] = curve(lutType, direction, double(k), range);
    return true;
}

bool CKVX3Card::GenerateGammaTable(KVX3LutType lutType, int direction, double* table)
{
    if (!table)
        return false;
    std::vector<double> values;
    GenerateGammaTable(lutType, direction, values, KVX3_LUT10BIT);
    // The caller must provide room for 1024 doubles, as the pointer carries no size.
    std::copy(values.begin(), values.begin() + k10BitRange.entries, table);
    return true;
}

bool CKVX3Card::GenerateGammaTable(KVX3LutType lutType, int direction, std::vector<uint16_t>& table,
                                   KVX3LutBitDepth bitDepth)
{
    // Any non-zero depth asks for 4096 entries here, but the double form makes 4096 for
    // KVX3_LUT12BIT alone; for another non-zero value the size test below fails the call.
    const size_t n = bitDepth != 0 ? 4096 : 1024;
    const int32_t limit = bitDepth != 0 ? 4095 : 1023;
    std::vector<double> values;
    if (!GenerateGammaTable(lutType, direction, values, bitDepth) || values.size() < n)
        return false;
    if (table.size() < n)
        table.resize(n, 0);
    size_t nonZero = 0;
    for (size_t k = 0; k < n; ++k)
    {
        const double rounded = values[k] + 0.5;
        // Rounds to nearest and clamps. The limit is compared before the conversion to an integer,
        // and NaN fails the first test and becomes 0.
        const int32_t code = rounded >= 0.0 ? (rounded < double(limit) ? int32_t(rounded) : limit) : 0;
        table[k] = uint16_t(code);
        if (code)
            ++nonZero;
    }
    // Fires when no entry is zero, as in a full-to-video range table, whose first entry is already
    // 64.
    if (nonZero == n)
        ORVUDebug::Report(ORVU_DebugUnit_LUT, ORVU_DebugSeverity_Warning, __FILE__, __LINE__,
                          "GenerateGammaTable: " + std::to_string(nonZero) + " non-zero values -- at least " +
                              std::to_string(limit));
    return true;
}
