/*
 * Predicts in integer codes what a 12-bit RGB triplet becomes after seven table and matrix stages.
 * expectedTriplet hands each stage's result to the next, and every stage gives codes in 0..4095,
 * so that the next one can index its table with them. The 3D stage widens the codes to 16 bits for
 * Tetrahedral16bit and narrows them again. No state is kept between calls.
 */
#include "triplet_model.h"

#include <algorithm>
#include <cmath>

namespace pipeline {

namespace {

short toCode12(double v)
{
    // NaN fails every ordered comparison, so it needs its own test; casting it or an out-of-range
    // double to short is undefined.
    if (std::isnan(v) || v < 0.0)
        return 0;
    if (v > 4095.0)
        return 4095;
    return static_cast<short>(v);
}

// Codes between the stages are 12-bit, as the board clamps them after every block; they are
// also the indices into the 4096-entry tables.
short code12(int v)
{
    return static_cast<short>(std::clamp(v, 0, kLut1DHardwareEntries - 1));
}

} // namespace

Triple get1DLookup(Triple v, const Tavo1DLUTContainer& table)
{
    return {code12(table.lut[code12(v.r)].r), code12(table.lut[code12(v.g)].g), code12(table.lut[code12(v.b)].b)};
}

Triple getmatrixLookup(Triple v, const TavoMatrixContainer& m)
{
    // The coefficients lie in G, B, R order both ways: c[0..2] make green, c[3..5] blue and
    // c[6..8] red.
    const double* c = m.coefficients; // container indices 6..14
    const double dR = v.r - m.preOffset[0];
    const double dG = v.g - m.preOffset[1];
    const double dB = v.b - m.preOffset[2];
    return {toCode12(c[8] * dR + c[6] * dG + c[7] * dB + m.postOffset[0]),
            toCode12(c[2] * dR + c[0] * dG + c[1] * dB + m.postOffset[1]),
            toCode12(c[5] * dR + c[3] * dG + c[4] * dB + m.postOffset[2])};
}

RGBValues<unsigned short> Tetrahedral16bit(RGBValues<unsigned short> v, const Tavo3DLUTContainer& table)
{
    const int in[3] = {v.r, v.g, v.b};
    int index[3];
    int frac[3];
    for (int c = 0; c < 3; ++c) {
        // The index reaches 31 at most, so the upper neighbour is point 32 and the table needs an
        // edge of at least 33.
        index[c] = in[c] >> 11;
        frac[c] = in[c] & 2047;
    }
    int axis[3] = {0, 1, 2};
    // Ties may sort either way: the corner they disagree on then has weight 0.
    std::sort(axis, axis + 3, [&frac](int x, int y) { return frac[x] > frac[y]; });
    const int stride[3] = {1, kLut3DHardwareEdge, kLut3DHardwareEdge * kLut3DHardwareEdge};
    const int base = index[0] * stride[0] + index[1] * stride[1] + index[2] * stride[2];
    const int v1 = base + stride[axis[0]];
    const int v2 = v1 + stride[axis[1]];
    const int v7 = base + stride[0] + stride[1] + stride[2];
    // The four weights add up to 2048, which the shift by 11 divides out. Input 65520 on all
    // channels gives index 31 and fraction 2032, so w0 is 15, w1 and w2 are 0 and w3 is 2033.
    const int w0 = 2047 - frac[axis[0]];
    const int w1 = frac[axis[0]] - frac[axis[1]];
    const int w2 = frac[axis[1]] - frac[axis[2]];
    const int w3 = frac[axis[2]] + 1;
    auto mix = [&](unsigned short RGBValues<unsigned short>::*component) {
        const int sum = w0 * (table.lut[base].*component) + w1 * (table.lut[v1].*component) +
                        w2 * (table.lut[v2].*component) + w3 * (table.lut[v7].*component);
        return static_cast<unsigned short>(std::min((sum + 1024) >> 11, 65535));
    };
    return {mix(&RGBValues<unsigned short>::r), mix(&RGBValues<unsigned short>::g),
            mix(&RGBValues<unsigned short>::b)};
}

Triple get3DLookup(Triple v, const Tavo3DLUTContainer& table)
{
    auto to16 = [](short c) { return static_cast<unsigned short>(code12(c) << 4); };
    const RGBValues<unsigned short> out = Tetrahedral16bit({to16(v.r), to16(v.g), to16(v.b)}, table);
    return {static_cast<short>(out.r >> 4), static_cast<short>(out.g >> 4), static_cast<short>(out.b >> 4)};
}

Triple expectedTriplet(Triple v, const TavoAllLutsContainer& luts)
{
    v = get1DLookup(v, luts.lut1D[0]);
    v = getmatrixLookup(v, luts.matrix[0]);
    v = get1DLookup(v, luts.lut1D[1]);
    v = get3DLookup(v, luts.lut3D);
    v = get1DLookup(v, luts.lut1D[2]);
    v = getmatrixLookup(v, luts.matrix[1]);
    return get1DLookup(v, luts.lut1D[3]);
}

} // namespace pipeline
