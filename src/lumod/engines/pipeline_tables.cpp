/*
 * Builds, converts and checks pipeline tables and matrices in memory. A range conversion has two
 * forms, a ramp and a matrix, both computed from the same kRanges row. containerFromRgbMatrix
 * sorts coefficients into green, blue, red order but leaves the offsets in red, green, blue order;
 * cscValuesFromContainer relies on that and reorders just the offsets. The two FitsStage checks
 * only report and leave their argument unchanged.
 */
#include "pipeline_tables.h"

#include "engine_math.h"
#include "stage_sources.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pipeline {

namespace {

// Entry 4000 + n: value (i - p) x s + q (its text is in the stage-source table).
struct RangeConversion
{
    double numerator;
    double denominator;
    double pre;
    double post;
};

// Row n belongs to entry 4000 + n, so the row order is fixed and the count must match
// kLastRangeEntry. Row 0 maps 256 to 0 and 3760 to 3504 x 4095 / 3504 = 4095.
constexpr RangeConversion kRanges[] = {
    {4095, 3504, 256, 0},
    {3504, 4095, 0, 256},
    {4095, 4063, 16, 0},
    {4063, 4095, 0, 16},
    {3504, 4063, 16, 256},
    {4063, 3504, 256, 16},
};

const RangeConversion* rangeOf(int entry)
{
    return isRangeEntry(entry) ? &kRanges[entry - kFirstRangeEntry] : nullptr;
}

// An offset of 256 becomes 2048, and 4095 becomes 32760, which still fits in 16 bits.
int16_t cscOffset(double v)
{
    return engines::truncTo<int16_t>(v * 8.0);
}

enum { R = 0, G = 1, B = 2 };

} // namespace

void identity1DLUT(Tavo1DLUTContainer& table)
{
    for (int i = 0; i < kLut1DHardwareEntries; ++i)
        table.lut[i] = {static_cast<short>(i), static_cast<short>(i), static_cast<short>(i)};
}

void identity3DLUT(Tavo3DLUTContainer& table)
{
    // At k = 32 this truncates 65535.9 to 65535, the largest 16-bit value; 65536 would not fit.
    // The midpoint v(16) is 32767.
    auto v = [](int k) { return static_cast<unsigned short>(k * 65535.9 / 32); };
    for (int b = 0; b < kLut3DHardwareEdge; ++b)
        for (int g = 0; g < kLut3DHardwareEdge; ++g)
            for (int r = 0; r < kLut3DHardwareEdge; ++r)
                table.lut[r + kLut3DHardwareEdge * g + kLut3DHardwareEdge * kLut3DHardwareEdge * b] = {v(r), v(g),
                                                                                                      v(b)};
}

TavoMatrixContainer unityMatrix()
{
    TavoMatrixContainer m{};
    m.coefficients[0] = 1.0;
    m.coefficients[4] = 1.0;
    m.coefficients[8] = 1.0;
    return m;
}

bool isRangeEntry(int entry)
{
    return entry >= kFirstRangeEntry && entry <= kLastRangeEntry;
}

const char* rangeConversionText(int entry)
{
    const stagesources::Source* s = isRangeEntry(entry) ? stagesources::find(entry, stagesources::kLut1D) : nullptr;
    return s ? s->text : nullptr;
}

bool rangeRamp(int entry, Tavo1DLUTContainer& table)
{
    const RangeConversion* r = rangeOf(entry);
    if (!r)
        return false;
    for (int i = 0; i < kLut1DHardwareEntries; ++i) {
        // Multiplying before dividing keeps whole results exact, so trunc does not lose a code.
        // For entry 4000, code 0 gives about -299 and is clamped to 0, while codes from 3760 up
        // give 4095.
        const double v = std::trunc((i - r->pre) * r->numerator / r->denominator + r->post);
        const short code = static_cast<short>(std::clamp(v, 0.0, 4095.0));
        table.lut[i] = {code, code, code};
    }
    return true;
}

bool rangeMatrix(int entry, TavoMatrixContainer& matrix)
{
    const RangeConversion* r = rangeOf(entry);
    if (!r)
        return false;
    const double s = r->numerator / r->denominator;
    // Clears any off-diagonal coefficients the caller's matrix held. The scale is the same in all
    // three diagonal places, so the green, blue, red order makes no difference here.
    matrix = TavoMatrixContainer{};
    for (int c = 0; c < 3; ++c) {
        matrix.preOffset[c] = r->pre;
        matrix.postOffset[c] = r->post;
    }
    matrix.coefficients[0] = s;
    matrix.coefficients[4] = s;
    matrix.coefficients[8] = s;
    return true;
}

TavoMatrixContainer containerFromRgbMatrix(const double m[3][3], const double pre[3], const double post[3])
{
    TavoMatrixContainer c{};
    for (int i = 0; i < 3; ++i) {
        c.preOffset[i] = pre[i];
        c.postOffset[i] = post[i];
    }
    // Rows green, blue, red; within a row the green, blue and red inputs.
    const int order[3] = {G, B, R};
    // As a result coefficients[0] is green from green, coefficients[2] green from red and
    // coefficients[8] red from red.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            c.coefficients[3 * row + col] = m[order[row]][order[col]];
    return c;
}

CscValues cscValuesFromContainer(const TavoMatrixContainer& m)
{
    CscValues v{};
    v.offsets = {cscOffset(m.preOffset[G]),  cscOffset(m.preOffset[B]),  cscOffset(m.preOffset[R]),
                 cscOffset(m.postOffset[G]), cscOffset(m.postOffset[B]), cscOffset(m.postOffset[R])};
    for (int i = 0; i < 9; ++i)
        v.coefficients[i] = m.coefficients[i];
    return v;
}

bool lut1DFitsStage(const Tavo1DLUTContainer& table)
{
    const auto code = [](short v) { return v >= 0 && v < kLut1DHardwareEntries; };
    return std::all_of(std::begin(table.lut), std::end(table.lut),
                       [&code](const RGBValues<short>& e) { return code(e.r) && code(e.g) && code(e.b); });
}

bool matrixFitsStage(const TavoMatrixContainer& m)
{
    return std::all_of(std::begin(m.coefficients), std::end(m.coefficients), coefficientFitsConverter) &&
           std::all_of(std::begin(m.preOffset), std::end(m.preOffset), offsetFitsConverter) &&
           std::all_of(std::begin(m.postOffset), std::end(m.postOffset), offsetFitsConverter);
}

TavoMatrixContainer containerFromDynamicMatrix(const TavoDynamicMatrix& d)
{
    const double rgb[3][3] = {{d.m[0], d.m[1], d.m[2]}, {d.m[4], d.m[5], d.m[6]}, {d.m[8], d.m[9], d.m[10]}};
    const double pre[3] = {0.0, 0.0, 0.0};
    // The fourth column is added after the multiplication, in red, green, blue order; the bottom
    // row, m[12] to m[15], is not read.
    const double post[3] = {d.m[3], d.m[7], d.m[11]};
    return containerFromRgbMatrix(rgb, pre, post);
}

} // namespace pipeline
