// Grading controls to engine parameters: clamps, gamma exponents, white balance
// and the peak-luminance output tables.
#include "parametric_lut.h"

#include <cmath>

namespace {

// One temperature with its coefficients: c1 and c2 are the green share divided by the red and blue
// shares, and c3 is the blue change per unit of red change when tint is applied.
struct WhiteBalanceRow
{
    float kelvin;
    float c1;
    float c2;
    float c3;
};

// Must stay in ascending kelvin, since setWhiteBalance searches it upward. The 4300 row is the
// neutral point: its 1.426 and 1.6467 are the divisors in the gain formulas there.
constexpr WhiteBalanceRow kWhiteBalance[] = {
    {2000, 0.6786f, 3.5958f, 2.0923f}, {2100, 0.7231f, 3.3729f, 1.9542f}, {2200, 0.7663f, 3.1765f, 1.8362f},
    {2400, 0.849f, 2.8492f, 1.6456f},  {2600, 0.9265f, 2.5898f, 1.4991f}, {2900, 1.0329f, 2.2914f, 1.3341f},
    {3200, 1.1282f, 2.0688f, 1.2126f}, {3500, 1.2132f, 1.8977f, 1.1196f}, {3900, 1.3123f, 1.7242f, 1.0252f},
    {4300, 1.426f, 1.6467f, 0.9536f},  {4700, 1.5051f, 1.54f, 0.8974f},   {5100, 1.5731f, 1.4534f, 0.8524f},
    {5600, 1.645f, 1.3667f, 0.8073f},  {6500, 1.7458f, 1.2528f, 0.7473f}, {7500, 1.8276f, 1.1667f, 0.701f},
    {9000, 1.9125f, 1.0828f, 0.6548f}, {11000, 1.9853f, 1.0151f, 0.6165f}, {12000, 1.9853f, 1.0151f, 0.6165f},
};
constexpr int kWhiteBalanceRows = sizeof kWhiteBalance / sizeof kWhiteBalance[0];

// Peak-luminance bands: from `nits` on, the low and high output tables (plain,
// P3-constrained) and the band limits of the blend.
struct PeakBand
{
    float nits;
    int low;
    int lowP3;
    int high;
    int highP3;
    float a;
    float b;
};

// Must stay in ascending nits, since the last band starting at or below the peak wins. The first
// and last bands name the same table as low and high, so their blend weight doesn't change the
// picture.
constexpr PeakBand kPeakBands[] = {
    {0, 25, 26, 25, 26, 0, 100},          {48, 25, 26, 27, 28, 48, 100},
    {100, 27, 28, 29, 30, 100, 300},      {300, 29, 30, 31, 32, 300, 600},
    {600, 31, 32, 0, 2, 600, 1000},       {1000, 0, 2, 33, 34, 1000, 2000},
    {2000, 33, 34, 35, 36, 2000, 4000},   {4000, 35, 36, 35, 36, 3000, 5000},
};

// Live exponent of one gamma control.
float liveExponent(float g)
{
    // Maps the control around 1: 0.5 gives 2, 1 gives 1 and 1.5 gives 0.5. The branch above 1
    // falls linearly, with a floor that keeps the exponent positive at 2.
    g = clampf(g, 0.0f, 2.0f);
    if (g >= 1.0f)
        return std::fmax(2.0f - g, 0.000001f);
    // Avoids dividing by zero. The caller caps the product of exponents at 7.9999 anyway.
    if (g < 0.000001f)
        return 1000000.0f;
    return 1.0f / g;
}

} // namespace

void ParametricLut::setWhiteBalance(float exposure, float a, float tint)
{
    // For a from -10 to 10 this rises steadily from 2000 through 4300 at 0 to 11000, so it stays
    // inside kWhiteBalance. SetColorCorrection clamps a to that range first.
    const float kelvin = 22.0f * a * a + 450.0f * a + 4300.0f;
    int hi = 0;
    while (hi < kWhiteBalanceRows - 1 && kWhiteBalance[hi].kelvin < kelvin)
        ++hi;
    // At exactly 2000 K the search stops at row 0, which has no lower neighbour, so the first pair
    // of rows is used.
    if (hi < 1)
        hi = 1;
    const WhiteBalanceRow& h = kWhiteBalance[hi];
    const WhiteBalanceRow& l = kWhiteBalance[hi - 1];
    // Interpolates in reciprocal temperature rather than in kelvin. At 4300 K the upper row is the
    // 4300 row and f is 1, so its coefficients are used as they stand.
    const float f = (1.0f / kelvin - 1.0f / l.kelvin) / (1.0f / h.kelvin - 1.0f / l.kelvin);
    const float c1 = (1.0f - f) * l.c1 + f * h.c1;
    const float c2 = (1.0f - f) * l.c2 + f * h.c2;
    const float c3 = (1.0f - f) * l.c3 + f * h.c3;

    // Turns the ratios into shares of red, green and blue that sum to 1, with green as the unit
    // before the division.
    float r = 1.0f / c1;
    float bl = 1.0f / c2;
    const float d = r + 1.0f + bl;
    r = r / d;
    bl = bl / d;
    // Normalises the tint step (u, u * c3) so that its length in the red and blue shares is tint *
    // 0.005 at any temperature. Green takes what remains, so a positive tint lowers the red and
    // blue gains.
    const float k = std::sqrt(c3 * c3 + 1.0f);
    const float u = tint * 0.005f / k;
    const float bt = u * c3 + bl;
    const float gr = 1.0f - (u + r) - bt;
    // Exposure is in stops. The exponent 0.41666666 is 1/2.4, because the gains multiply
    // gamma-encoded values: one stop gives a green gain of about 1.335 instead of 2.
    const float stops = std::exp2(exposure);
    whiteGainRed = Float2Int(std::pow(gr / (u + r) / 1.426f * stops, 0.41666666f));
    whiteGainGreen = Float2Int(std::pow(stops, 0.41666666f));
    whiteGainBlue = Float2Int(std::pow(gr / bt / 1.6467f * stops, 0.41666666f));
}

// Clamps the controls and stores them as 8.24 integers. outputSpace must be set beforehand,
// because the closing UpdateHDR10Luts picks the peak tables from it; its blend weight is the
// return value.
int ParametricLut::SetColorCorrection(const std::array<float, 24>& v)
{
    setWhiteBalance(clampf(v[0], -4.0f, 4.0f), clampf(v[1], -10.0f, 10.0f), clampf(v[2], -16.0f, 16.0f));
    liftMaster = Float2Int(clampf(v[3], -1.0f, 1.0f));
    liftRed = Float2Int(clampf(v[4], -1.0f, 1.0f));
    liftGreen = Float2Int(clampf(v[5], -1.0f, 1.0f));
    liftBlue = Float2Int(clampf(v[6], -1.0f, 1.0f));
    gainMaster = Float2Int(clampf(v[7], 0.0f, 5.0f));
    gainRed = Float2Int(clampf(v[8], 0.0f, 5.0f));
    gainGreen = Float2Int(clampf(v[9], 0.0f, 5.0f));
    gainBlue = Float2Int(clampf(v[10], 0.0f, 5.0f));

    const float gm = clampf(v[11], 0.0f, 8.0f);
    const float gr = clampf(v[12], 0.0f, 8.0f);
    const float gg = clampf(v[13], 0.0f, 8.0f);
    const float gb = clampf(v[14], 0.0f, 8.0f);
    // TV mode uses the product of the controls as the exponent, while live mode multiplies
    // exponents from liveExponent. With master 1 and red 0.5 the TV exponent is 0.5 and the live
    // one 2. The cap of 7.9999 stays below the 8.0 where powTables end.
    tvGammaRed = Float2Int(clampf(gm * gr, 0.0f, 7.9999f));
    tvGammaGreen = Float2Int(clampf(gm * gg, 0.0f, 7.9999f));
    tvGammaBlue = Float2Int(clampf(gm * gb, 0.0f, 7.9999f));
    const float em = liveExponent(gm);
    liveGammaRed = Float2Int(clampf(em * liveExponent(gr), 0.0f, 7.9999f));
    liveGammaGreen = Float2Int(clampf(em * liveExponent(gg), 0.0f, 7.9999f));
    liveGammaBlue = Float2Int(clampf(em * liveExponent(gb), 0.0f, 7.9999f));

    saturation = Float2Int(clampf(v[15], 0.0f, 2.0f));
    softness = Float2Int(clampf(v[16], 0.0f, 1.0f));
    kneeAmount = Float2Int(clampf(v[17], -1.0f, 1.0f));
    curveRoll = Float2Int(clampf(v[18], -1.0f, 1.0f));
    ambientAmount = Float2Int(clampf(v[19], -1.0f, 1.0f));
    rangeAmount = Float2Int(clampf(v[20], -1.0f, 1.0f));
    lookMix = Float2Int(clampf(v[21], 0.0f, 1.0f));
    bt2408Amount = Float2Int(clampf(v[22], -1.0f, 1.0f));
    peakNits = v[23];
    return UpdateHDR10Luts();
}

int ParametricLut::SetColorCorrectionTv(const std::array<float, 20>& f, int roundtrip)
{
    // Rearranges the TV controls into the general layout, so both paths share the same clamps.
    std::array<float, 24> v{};
    for (int i = 0; i < 16; ++i)
        v[i] = f[i];
    // Moves -1..1 to 0..1 to fit the softness clamp. renderTv undoes it with 2 * softness - 1.
    v[16] = f[18] * 0.5f + 0.5f;
    v[17] = f[16];
    // A curveRoll of 1 makes NoConversion return false, so a grade set here goes through the full
    // chain.
    v[18] = 1.0f;
    v[19] = f[17];
    v[20] = f[19];
    // lookMix serves as the switch in renderTv between the Norm table at 0 and the RT table at 1.
    v[21] = roundtrip ? 1.0f : 0.0f;
    v[22] = 1.0f;
    v[23] = 1000.0f;
    return SetColorCorrection(v);
}

// Depends on outputSpace and peakNits, so it has to run again after either changes.
int ParametricLut::UpdateHDR10Luts()
{
    const float n = peakNits;
    const bool p3 = outputSpace == OutHDR10_P3_Constrained;
    const PeakBand* band = &kPeakBands[0];
    // No early exit: later bands overwrite earlier ones. A peak below 0 keeps the first band.
    for (const PeakBand& b : kPeakBands)
        if (n >= b.nits)
            band = &b;
    peakLowLut = p3 ? band->lowP3 : band->low;
    peakHighLut = p3 ? band->highP3 : band->high;
    // The weight is linear in PQ code values, not in nits. At 1000 nits it is 0 and the low table,
    // 0 or 2, is used alone.
    peakBlend = Float2Int((PLcd2pq(n) - PLcd2pq(band->a)) / (PLcd2pq(band->b) - PLcd2pq(band->a)));
    return peakBlend;
}
