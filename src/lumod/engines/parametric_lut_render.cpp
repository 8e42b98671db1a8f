// Pixel and cube rendering of the parametric engine, all in 8.24 integers.
#include "parametric_lut.h"

#include "engine_math.h"
#include "split_render.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace {

using engines::isOneOf;
// 1.0 in 8.24 fixed point, which is 1 << 24.
constexpr int kOne = engines::kFixedOne;

int oneMinus(int k)
{
    return kOne - k;
}

// Allows for float error around 1000 nits. NoConversion, liveTableChoice and renderLive share this
// test so that they agree on when the peak tables are blended.
bool peakIsNominal(float nits)
{
    return nits > 999.5f && nits < 1000.5f;
}

// x moved toward (or, for negative amounts, away from) t: (1 + k) x - k t.
int blendAway(int x, int t, int k)
{
    // k runs from -1 to 1: -1 gives t, 0 gives x and 1 gives 2x - t.
    return mul(kOne + k, x) + mul(-k, t);
}

// x moved toward t by k: k t + (1 - k) x.
int blendToward(int x, int t, int k)
{
    return mul(t, k) + mul(x, oneMinus(k));
}

// An input and an output value with the same encoding, for which an ungraded render may leave the
// colours untouched.
struct IdentityPair
{
    int input;
    int output;
};
constexpr IdentityPair kIdentityPairs[] = {{9, 0},  {10, 5}, {11, 7}, {12, 9},  {13, 13}, {14, 14}, {0, 11},
                                           {2, 12}, {3, 15}, {4, 16}, {16, 17}, {17, 18}, {18, 19}};

// An input and output combination with its own pair of tables, which replace the ones numbered
// like the spaces.
struct FixedPair
{
    int input;
    int output;
    int inputTable;
    int outputTable;
};
// The table numbers point at Unity entries of the name lists: {3, 15, 27, 42} sends LogC to LogC
// through LogC_CfLogAP1D65_Unity and CfLogAP1D65_LogC_Unity.
constexpr FixedPair kFixedPairs[] = {{0, 11, 25, 40}, {2, 12, 26, 41},  {3, 15, 27, 42},
                                     {4, 16, 28, 43}, {16, 17, 29, 44}, {16, 18, 29, 45},
                                     {17, 17, 30, 44}, {17, 18, 30, 45}, {18, 19, 31, 46}};

// Rounds 8.24 to 16 bits, so 0x800000 (0.5) becomes 32768. From 0xFFFF80 up the rounding would
// give 65536, which wraps to 0 in an unsigned short, hence the cap.
unsigned short to16(int v)
{
    if (v < 0)
        return 0;
    if (v >= 0xFFFF80)
        return 65535;
    return static_cast<unsigned short>((v + 128) >> 8);
}

void storeParametricPoint(unsigned short* p, int r, int g, int b)
{
    p[0] = to16(r);
    p[1] = to16(g);
    p[2] = to16(b);
}

// The 64-bit shift is needed because index << 24 overflows an int from index 128. The last index
// gives exactly 1.0, and N = 1 gives 0 instead of dividing by zero. For N = 33, index 16 gives
// 0x800000.
int latticeValue(int index, int N)
{
    return N > 1 ? static_cast<int>((static_cast<int64_t>(index) << 24) / (N - 1)) : 0;
}

} // namespace

namespace {

// mul(a, f) for a weight f in [0, 1]: f needs no clamp and the product no saturation.
inline int mulWeight(int a, int f)
{
    // Limits a to the range from -16.0 to just under 16.0, so the result fits an int for a weight
    // up to 1.0. The added 1 << 23 rounds to the nearest step.
    a = std::clamp(a, -0x10000000, 0x0FFFFFFF);
    return static_cast<int>((static_cast<int64_t>(a) * f + (int64_t{1} << 23)) >> 24);
}

// Linear interpolation between t[i] and t[i + 1] at the weight f in [0, 1). The engine's own
// 1D tables hold Float2Int values, already within mul's operand range; only a table from
// outside needs its entries clamped.
template <bool kOwnTable>
inline int interpolate(const int* t, int i, int f)
{
    // The two products are rounded separately, as two mul calls would do. Rounding their sum once
    // could change the last bit.
    if (kOwnTable)
        return static_cast<int>((static_cast<int64_t>(t[i + 1]) * f + (int64_t{1} << 23)) >> 24) +
               static_cast<int>((static_cast<int64_t>(t[i]) * oneMinus(f) + (int64_t{1} << 23)) >> 24);
    return mulWeight(t[i + 1], f) + mulWeight(t[i], oneMinus(f));
}

// Reads a table of 65536 entries covering 0 to 8.0, one entry per 0x800, or 1/8192. The offset
// shifts the input first, so a table can also cover negative values.
template <bool kOwnTable>
inline int functionAt(int a, int offset, const int* table)
{
    a += offset;
    if (a < 0)
        return table[0];
    // The largest value let through, 0x7FFF7FF, has index 65534, so the read of entry i + 1 stays
    // inside the table.
    if (a > 0x7FFF7FF)
        return table[65535];
    // The upper bits choose the entry. The low 11 bits shifted by 13 become an 8.24 weight below
    // 1.0.
    return interpolate<kOwnTable>(table, a >> 11, (a & 0x7FF) << 13);
}

// What PowLookUp derives from the exponent: the two tables it blends and their weight.
struct PowCurve
{
    bool passThrough; // a negative exponent leaves every value as it is
    // Point into powTables, so a PowCurve is valid only while that vector isn't resized.
    const int* lo;
    const int* hi;
    int weight;
};

// powTables holds one table of 65536 entries for each exponent step of 1/16. Exponent 1.0 selects
// table 16 with weight 0, and 1.03125 selects table 16 with weight 0.5 toward table 17.
inline PowCurve powCurve(const std::vector<int>& powTables, int e)
{
    if (e < 0)
        return {true, nullptr, nullptr, 0};
    // Caps the exponent just below 8.0. That gives table 127 with 128 as its upper neighbour, so
    // powTables must hold at least 129 tables.
    e = std::min(e, 0x7FFFFFF);
    const int* lo = &powTables[static_cast<std::size_t>(e >> 20) * 65536];
    return {false, lo, lo + 65536, (e << 4) & 0xFFFFF0};
}

// Negative values come back unchanged. The others are read from both neighbouring exponent tables
// and the two results are blended, an approximation between the 1/16 steps.
inline int powAt(int x, const PowCurve& c)
{
    if (x < 0 || c.passThrough)
        return x;
    const int i = x >> 11;
    int vLo;
    int vHi;
    // At the top of the range there is no entry i + 1, so the last entries are used without
    // interpolation.
    if (i > 65534) {
        vLo = c.lo[65535];
        vHi = c.hi[65535];
    } else {
        const int f = (x & 0x7FF) << 13;
        vLo = interpolate<true>(c.lo, i, f);
        vHi = interpolate<true>(c.hi, i, f);
    }
    return mulWeight(vHi, c.weight) + mulWeight(vLo, oneMinus(c.weight));
}

} // namespace

// Takes a table supplied by the caller, so it uses the variant that clamps the entries.
int ParametricLut::FunctionLookUp(int a, int offset, const int* table) const
{
    return functionAt<false>(a, offset, table);
}

// Derives the curve on each call. The render loops build a PowCurve once per batch instead.
int ParametricLut::PowLookUp(int x, int e) const
{
    return powAt(x, powCurve(powTables, e));
}

namespace {

// Tetrahedral lookups of up to kMax colours, in two passes: the first finds each colour's cell
// and fetches its corners toward the cache, the second interpolates. The cells of a batch lie
// far apart in a table of megabytes, so their reads overlap instead of each waiting on the last.
// The tetrahedron by falling fraction: c1 is c0 stepped along the largest fraction's axis, c2
// is c7 stepped back along the smallest's. Where fractions tie, the corners that the choice
// changes get weight 0, so any order of tied axes gives the same sum. Selections, not
// branches: the order of the fractions follows no pattern.
template <int kMax, typename Rgb>
void tetrahedralBatch(const Rgb* in, Rgb* out, int n, const int* table, int64_t N)
{
    // The first pass reduces the inputs to these arrays and the second doesn't read in again, so
    // in and out may be the same array. n must not exceed kMax.
    int64_t base[kMax];
    int64_t frac[kMax][3];
    // Distances in ints between neighbouring points: red varies fastest and each point holds three
    // values.
    const int64_t strideR = 3;
    const int64_t strideG = 3 * N;
    const int64_t strideB = 3 * N * N;
    for (int i = 0; i < n; ++i) {
        // Clamping to just below 1.0 keeps the cell index at N - 2 or less, so the far corner c7
        // stays inside the table. N must be at least 2.
        const int64_t sr = static_cast<int64_t>(std::clamp(in[i].v[0], 0, 0xFFFFFF)) * (N - 1);
        const int64_t sg = static_cast<int64_t>(std::clamp(in[i].v[1], 0, 0xFFFFFF)) * (N - 1);
        const int64_t sb = static_cast<int64_t>(std::clamp(in[i].v[2], 0, 0xFFFFFF)) * (N - 1);
        frac[i][0] = sr & 0xFFFFFF;
        frac[i][1] = sg & 0xFFFFFF;
        frac[i][2] = sb & 0xFFFFFF;
        base[i] = (sr >> 24) * strideR + (sg >> 24) * strideG + (sb >> 24) * strideB;
        // Fetches the four corners at the low red side. Their red neighbours lie three ints
        // further on, often in the same cache line.
        const int* c0 = table + base[i];
        __builtin_prefetch(c0);
        __builtin_prefetch(c0 + strideG);
        __builtin_prefetch(c0 + strideB);
        __builtin_prefetch(c0 + strideG + strideB);
    }
    const int64_t allStrides = strideR + strideG + strideB;
    for (int i = 0; i < n; ++i) {
        const int64_t fr = frac[i][0];
        const int64_t fg = frac[i][1];
        const int64_t fb = frac[i][2];
        const int* c0 = table + base[i];
        const int64_t fmax = std::max({fr, fg, fb});
        const int64_t fmin = std::min({fr, fg, fb});
        const int64_t fmid = fr + fg + fb - fmax - fmin;
        const int64_t maxStride = fr == fmax ? strideR : (fg == fmax ? strideG : strideB);
        const int64_t minStride = fb == fmin ? strideB : (fg == fmin ? strideG : strideR);
        const int* c1 = c0 + maxStride;
        const int* c2 = c0 + (allStrides - minStride);
        const int* c7 = c0 + allStrides;
        // The four weights add up to 1.0. Fractions of 0.5, 0.25 and 0.125 in red, green and blue
        // give 0.5, 0.25, 0.125 and 0.125, with c1 one step along red and c2 one step along red
        // and green.
        const int64_t w0 = kOne - fmax;
        const int64_t w1 = fmax - fmid;
        const int64_t w2 = fmid - fmin;
        #pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) {
            // Summed in 64 bits and rounded once at the end, since a single product of weight and
            // entry already exceeds an int.
            const int64_t sum = w0 * c0[c] + w1 * c1[c] + w2 * c2[c] + fmin * c7[c];
            out[i].v[c] = static_cast<int>((sum + (int64_t{1} << 23)) >> 24);
        }
    }
}

} // namespace

void ParametricLut::TetrahedralLookUp(int& r, int& g, int& b, const int* table) const
{
    Rgb px{{r, g, b}};
    tetrahedralBatch<1>(&px, &px, 1, table, cubeEdge);
    r = px.v[0];
    g = px.v[1];
    b = px.v[2];
}

// Modifies the colour in place, and applies lutInputScale only for a table with the scaled flag.
void ParametricLut::TetrahedralLutLookUp(int& r, int& g, int& b, lut& l)
{
    if (l.scaled) {
        r = mul(r, lutInputScale);
        g = mul(g, lutInputScale);
        b = mul(b, lutInputScale);
    }
    TetrahedralLookUp(r, g, b, getLut(l));
}

// True when the render would change nothing: the spaces form an identity pair and the live
// controls are neutral. Looks need no test, because liveTableChoice leaves them off for the pairs
// in kIdentityPairs.
bool ParametricLut::NoConversion() const
{
    bool pairFound = false;
    for (const IdentityPair& p : kIdentityPairs)
        pairFound = pairFound || (p.input == inputSpace && p.output == outputSpace);
    if (!pairFound)
        return false;
    // Exact comparison works because the controls are integers: a control of 0 is stored as 0.
    for (int v : {liftMaster, liftRed, liftGreen, liftBlue, softness, kneeAmount, curveRoll, rangeAmount,
                  ambientAmount, bt2408Amount})
        if (v != 0)
            return false;
    for (int v : {gainMaster, gainRed, gainGreen, gainBlue, liveGammaRed, liveGammaGreen, liveGammaBlue, saturation,
                  whiteGainRed, whiteGainGreen, whiteGainBlue})
        if (v != kOne)
            return false;
    // Output 0 is the identity output whose table depends on the peak. With another peak
    // renderLive blends the peak tables, so the colours do change.
    return outputSpace != 0 || peakIsNominal(peakNits);
}

// Starts from the tables numbered like the spaces and swaps in Unity tables for particular
// combinations. The input and output tables are chosen together, since a Unity input is meant to
// meet a Unity output.
ParametricLut::LiveChoice ParametricLut::liveTableChoice() const
{
    const int c = inputSpace;
    const int b = outputSpace;
    LiveChoice choice{c, b, false};
    if (isOneOf(c, {13, 14}) && isOneOf(b, {13, 14})) {
        // SDR to SDR: input 13 with output 14 gives input table 19 and output table 21.
        choice.inputIndex = c == 13 ? 19 : 20;
        choice.outputIndex = b == 13 ? 20 : 21;
    } else if (c >= 9 && c <= 12 && (isOneOf(b, {3, 5, 7, 9}) || (isOneOf(b, {0, 2}) && peakIsNominal(peakNits)))) {
        // Inputs 9 to 12 map to tables 21 to 24 in the same order, so 10 (HLG) becomes 22. This
        // relies on the order of kInputNames.
        choice.inputIndex = c + 12;
        switch (b) {
        case 0: choice.outputIndex = 22; break;
        case 2: choice.outputIndex = 23; break;
        case 3: choice.outputIndex = 24; break;
        case 5: choice.outputIndex = 37; break;
        case 7: choice.outputIndex = 38; break;
        default: choice.outputIndex = 39; break;
        }
    }
    bool fixed = false;
    for (const FixedPair& p : kFixedPairs) {
        if (p.input == c && p.output == b) {
            choice.inputIndex = p.inputTable;
            choice.outputIndex = p.outputTable;
            fixed = true;
        }
    }
    // Looks are left for the log inputs 0 to 8 and ACEScct, 18. A Unity choice moves the index to
    // 19 or above and so turns them off too.
    choice.looks = !fixed && (choice.inputIndex <= 8 || choice.inputIndex == 18);
    return choice;
}

// Collects what stays the same for a whole render, so it isn't worked out per batch. The plan is a
// snapshot: after a change of spaces or grading a new one is needed.
ParametricLut::RenderPlan ParametricLut::renderPlan(int N) const
{
    RenderPlan plan{NoConversion(), liveTableChoice(), std::vector<int>(static_cast<std::size_t>(std::max(N, 0)))};
    for (int i = 0; i < N; ++i)
        plan.lattice[static_cast<std::size_t>(i)] = latticeValue(i, N);
    return plan;
}

// Passes N = 0 because a single colour needs no lattice.
void ParametricLut::RenderPixel(int& r, int& g, int& b)
{
    Rgb px{{r, g, b}};
    renderPixels(&px, 1, renderPlan(0));
    r = px.v[0];
    g = px.v[1];
    b = px.v[2];
}

// n must not exceed kBatch, the size of the stack arrays in the steps below. Colours are changed
// in place, and an identity plan leaves them as they are.
void ParametricLut::renderPixels(Rgb* px, int n, const RenderPlan& plan)
{
    if (plan.identity)
        return;
    // Mode 3 takes the TV chain, which picks its own tables and ignores plan.choice.
    if (renderMode == 3)
        renderTv(px, n);
    else
        renderLive(px, n, plan.choice);
}

// Each step of the chains below runs over all the colours of a batch before the next step:
// the colours' chains are independent, so their table reads overlap instead of waiting on
// one another. Per colour the arithmetic is the same as one colour at a time.


void ParametricLut::lookUpBatch(const Rgb* in, Rgb* out, int n, lut& l, bool prescale)
{
    const Rgb* source = in;
    Rgb scaled[kBatch];
    // The scaled values go into a copy, so that in stays unscaled for callers that blend the
    // result with the original.
    if (prescale) {
        for (int i = 0; i < n; ++i)
            #pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                scaled[i].v[k] = mul(in[i].v[k], lutInputScale);
        source = scaled;
    }
    // Loaded once per batch, so the whole batch uses the same table. The acquire load pairs with a
    // release store of the pointer, which makes the entries visible before they are read.
    const int* table = l.table.load(std::memory_order_acquire);
    if (table && !l.failed.load(std::memory_order_relaxed)) {
        tetrahedralBatch<kBatch>(source, out, n, table, cubeEdge);
        return;
    }
    // Not decoded yet, or failed: getLut for each colour as a lone lookup does.
    for (int i = 0; i < n; ++i) {
        // source already carries any scaling asked for. With in and out the same array and no
        // scaling, this is a harmless self-copy.
        out[i] = source[i];
        lookUp(out[i].v[0], out[i].v[1], out[i].v[2], l);
    }
}

void ParametricLut::lookUpAll(Rgb* px, int n, lut& l)
{
    lookUpBatch(px, px, n, l, false);
}

// prescale affects the lookup alone: the blend combines the unscaled colour with the table's
// result.
void ParametricLut::blendAwayAll(Rgb* px, int n, lut& l, int amount, bool prescale)
{
    Rgb h[kBatch];
    lookUpBatch(px, h, n, l, prescale);
    for (int i = 0; i < n; ++i)
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            px[i].v[k] = blendAway(px[i].v[k], h[i].v[k], amount);
}

// Both lookups read the original px before it is overwritten, so the tables act side by side and
// not one after the other. mix 0 gives a, 1.0 gives b.
void ParametricLut::mixAll(Rgb* px, int n, lut& a, lut& b, int mix, bool scaledLookups)
{
    Rgb x[kBatch];
    Rgb y[kBatch];
    lookUpBatch(px, x, n, a, scaledLookups && a.scaled);
    lookUpBatch(px, y, n, b, scaledLookups && b.scaled);
    for (int i = 0; i < n; ++i)
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            px[i].v[k] = mul(x[i].v[k], oneMinus(mix)) + mul(mix, y[i].v[k]);
}

// The offset of 1.0 puts -1.0 at entry 0 and 0 at entry 8192, so these tables cover -1.0 to just
// under 7.0.
void ParametricLut::functionAll(Rgb* px, int n, const int* table)
{
    for (int i = 0; i < n; ++i)
        #pragma GCC unroll 3
        for (int& v : px[i].v)
            v = functionAt<true>(v, kOne, table);
}

void ParametricLut::scaleAll(Rgb* px, int n, const int* factors)
{
    for (int i = 0; i < n; ++i)
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            px[i].v[k] = mul(px[i].v[k], factors[k]);
}

void ParametricLut::saturateAll(Rgb* px, int n)
{
    for (int i = 0; i < n; ++i) {
        // Three ints can overflow an int, so the sum is taken in 64 bits and clamped before it is
        // narrowed. 0x555555 is one third in 8.24, which makes m the mean of the channels.
        const int64_t sum = static_cast<int64_t>(px[i].v[0]) + px[i].v[1] + px[i].v[2];
        const int m = mul(static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), 0x555555);
        #pragma GCC unroll 3
        // Saturation 0 gives the mean m, 1.0 keeps v and 2.0 gives 2v - m. m is fixed before the
        // loop, because the channels are overwritten one by one.
        for (int& v : px[i].v)
            v = mul(v, saturation) + mul(m, oneMinus(saturation));
    }
}

void ParametricLut::renderLive(Rgb* px, int n, const LiveChoice& choice)
{
    const int c = inputSpace;

    // The BT709 inputs are mixed with the SDRSoftness table before their conversion, so this step
    // has to come first. A softness of 0 leaves the colours unchanged.
    if (c == 13 || c == 14) {
        Rgb s[kBatch];
        lookUpBatch(px, s, n, adjustmentLuts[SDRSoftness], false);
        for (int i = 0; i < n; ++i)
            #pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                px[i].v[k] = mul(softness, s[i].v[k]) + mul(oneMinus(softness), px[i].v[k]);
    }
    // An index outside the input tables falls back to table 0.
    if (choice.inputIndex >= 0 && choice.inputIndex < InputColorSpaceCount)
        lookUpAll(px, n, inputLuts[choice.inputIndex]);
    else
        lookUpAll(px, n, inputLuts[0]);
    // The white gain, lift, gain, gamma and saturation below work on gamma values. The later call
    // with gammaToCfLog returns to the log space that the look, adjustment and output tables take.
    functionAll(px, n, cfLogToGamma.data());

    const int whiteGain[3] = {whiteGainRed, whiteGainGreen, whiteGainBlue};
    scaleAll(px, n, whiteGain);

    const int lift[3] = {liftRed, liftGreen, liftBlue};
    const int gain[3] = {gainRed, gainGreen, gainBlue};
    const PowCurve gamma[3] = {powCurve(powTables, liveGammaRed), powCurve(powTables, liveGammaGreen),
                               powCurve(powTables, liveGammaBlue)};
    for (int i = 0; i < n; ++i) {
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const int x = px[i].v[k];
            // Lift is weighted by 1 - x, so it moves the dark end and fades to nothing at 1.0.
            // With gains of 1 and a lift of 0.1, 0.25 becomes 0.25 + 0.75 * 0.1 = 0.325.
            const int y = mul(mul(x, gainMaster), gain[k]) + mul(oneMinus(x), liftMaster + lift[k]);
            px[i].v[k] = powAt(y, gamma[k]);
        }
    }

    saturateAll(px, n);
    functionAll(px, n, gammaToCfLog.data());

    const int ao = choice.outputIndex;
    const int inputScale[3] = {lutInputScale, lutInputScale, lutInputScale};
    // Looks apply to these output choices alone. The list holds table numbers after
    // liveTableChoice, so Unity outputs are left out.
    if (choice.looks && isOneOf(ao, {0, 1, 2, 5, 6, 7, 9, 10, 13, 14, 17, 18})) {
        scaleAll(px, n, inputScale);
        // Table 42 is CfLogAP1D65_LogC_Unity, so the look tables receive LogC. lutInputScale is
        // applied before both this lookup and the look lookups, which is why mixAll is told not to
        // scale again.
        lookUpAll(px, n, outputLuts[42]);
        scaleAll(px, n, inputScale);
        mixAll(px, n, lookLuts[std::clamp(lookA, 0, LookCount - 1)], lookLuts[std::clamp(lookB, 0, LookCount - 1)],
               lookMix, false);
    }

    // An amount of 0 would blend to the unchanged colour, so skipping it saves a lookup. Note the
    // pairing: ambientAmount drives the HdrRange table and rangeAmount drives HdrAmount.
    if (ambientAmount != 0)
        blendAwayAll(px, n, adjustmentLuts[HdrRange], ambientAmount, true);
    if (rangeAmount != 0)
        blendAwayAll(px, n, adjustmentLuts[HdrAmount], rangeAmount, true);
    if (bt2408Amount != 0)
        blendAwayAll(px, n, adjustmentLuts[Modifier_Bt2408Clamp], bt2408Amount, false);

    scaleAll(px, n, inputScale);
    // For HDR10 outputs away from the nominal peak, the two tables chosen by UpdateHDR10Luts
    // replace the output table, so that function must have run for the current output space and
    // peak.
    if ((outputSpace == 0 || outputSpace == 2) && !peakIsNominal(peakNits))
        mixAll(px, n, outputLuts[peakLowLut], outputLuts[peakHighLut], peakBlend, false);
    else if (ao >= 0 && ao < OutputColorSpaceCount)
        lookUpAll(px, n, outputLuts[ao]);
}

void ParametricLut::renderTv(Rgb* px, int n)
{
    const int c = inputSpace;
    const int o = outputSpace;
    const bool sdrIn = c == 13;
    const bool sdrOut = o == 13 || o == 14;

    // k must be 0 or more, so the calls below pass the magnitude and choose the table by sign. The
    // table's own flag decides whether its input is scaled.
    auto blendWith = [this, px, n](lut& table, int k) {
        Rgb t[kBatch];
        lookUpBatch(px, t, n, table, table.scaled);
        for (int i = 0; i < n; ++i)
            #pragma GCC unroll 3
            for (int j = 0; j < 3; ++j)
                px[i].v[j] = blendToward(px[i].v[j], t[i].v[j], k);
    };

    if (c >= 0 && c <= 31)
        lookUpBatch(px, px, n, tvInputLuts[c], tvInputLuts[c].scaled);
    // Only the white gain works on gamma values here. The colours return to log before lift, gain
    // and gamma, unlike in renderLive.
    functionAll(px, n, cfLogToGammaTv.data());
    const int whiteGain[3] = {whiteGainRed, whiteGainGreen, whiteGainBlue};
    scaleAll(px, n, whiteGain);
    functionAll(px, n, gammaToCfLogTv.data());

    const int lift[3] = {liftRed, liftGreen, liftBlue};
    const int gain[3] = {gainRed, gainGreen, gainBlue};
    const PowCurve gamma[3] = {powCurve(powTables, tvGammaRed), powCurve(powTables, tvGammaGreen),
                               powCurve(powTables, tvGammaBlue)};
    // Lift is a plain offset, equal for dark and bright values, not faded toward white as in
    // renderLive.
    for (int i = 0; i < n; ++i)
        #pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            px[i].v[k] = powAt(mul(mul(gainMaster, px[i].v[k]), gain[k]) + liftMaster + lift[k], gamma[k]);

    saturateAll(px, n);

    // Zero takes the down table with weight 0, which leaves the colours unchanged.
    if (kneeAmount <= 0)
        blendWith(furtherLuts[sdrIn ? TvKneeDownSDR : TvKneeDownHDR], -kneeAmount);
    else
        blendWith(furtherLuts[sdrIn ? TvKneeUpSDR : TvKneeUpHDR], kneeAmount);

    // Brings softness from 0..1 back to -1..1: a stored 0.75 becomes 0.5 and takes half of the up
    // table, and 0.5 becomes 0, no change.
    const int colourfulness = 2 * softness - kOne;
    blendWith(furtherLuts[colourfulness > 0 ? TvUpColorfulness : TvDownColorfulness],
              colourfulness < 0 ? -colourfulness : colourfulness);

    if (rangeAmount <= 0)
        blendWith(furtherLuts[TvDownDynamicRange], -rangeAmount);
    else
        blendWith(furtherLuts[TvUpDynamicRange], rangeAmount);

    // With SDR on both sides or HDR on both sides there is no range to convert, so a unity remap
    // table replaces the Norm and RT pair.
    if (sdrIn == sdrOut) {
        // Norm and RT are the same lookup: the blend of a value with itself.
        lut& unity = furtherLuts[sdrIn ? TvSdrUnityRemap : TvHdrUnityRemap];
        Rgb t[kBatch];
        lookUpBatch(px, t, n, unity, unity.scaled);
        for (int i = 0; i < n; ++i)
            #pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                px[i].v[k] = mul(t[i].v[k], oneMinus(lookMix)) + mul(lookMix, t[i].v[k]);
    } else {
        // lookMix selects between Norm at 0 and RT at 1.0, the values SetColorCorrectionTv stores
        // from roundtrip.
        mixAll(px, n, furtherLuts[sdrIn ? TvSdrToHdrNorm : TvHdrToSdrNorm], furtherLuts[sdrIn ? TvSdrToHdrRT : TvHdrToSdrRT],
               lookMix, true);
    }

    if (ambientAmount <= 0)
        blendWith(furtherLuts[TvDownAmbientSurround], -ambientAmount);
    else
        blendWith(furtherLuts[TvUpAmbientSurround], ambientAmount);

    // Runs last, so the ambient step above still works in the log space. An output number outside
    // 0 to 46 leaves the colours in that space.
    if (o >= 0 && o <= 46)
        lookUpBatch(px, px, n, tvOutputLuts[o], tvOutputLuts[o].scaled);
}

// Renders the red points first to last - 1 of one green and blue row and writes nothing else. Rows
// and separate red ranges therefore don't overlap in out, which lets slices share the buffer.
void ParametricLut::renderRow(unsigned short* out, int N, int ig, int ib, int first, int last,
                              const RenderPlan& plan)
{
    // Red varies fastest, then green, then blue. The size_t arithmetic keeps large cubes from
    // overflowing an int.
    unsigned short* p = out + 3 * ((static_cast<std::size_t>(ib) * N + ig) * N + first);
    const int g0 = plan.lattice[static_cast<std::size_t>(ig)];
    const int b0 = plan.lattice[static_cast<std::size_t>(ib)];
    Rgb px[kBatch];
    for (int ir = first; ir < last;) {
        // Splits the row into pieces of at most kBatch, the last one possibly shorter.
        const int n = std::min(kBatch, last - ir);
        for (int i = 0; i < n; ++i)
            px[i] = Rgb{{plan.lattice[static_cast<std::size_t>(ir + i)], g0, b0}};
        renderPixels(px, n, plan);
        for (int i = 0; i < n; ++i, p += 3)
            storeParametricPoint(p, px[i].v[0], px[i].v[1], px[i].v[2]);
        ir += n;
    }
}

// Covers a range of red values for every green and blue. The range is clamped to 0..N, and an
// empty one or a null buffer writes nothing.
void ParametricLut::renderRange(unsigned short* out, int N, int first, int last)
{
    if (N <= 0 || !out)
        return;
    first = std::max(first, 0);
    last = std::min(last, N);
    if (first >= last)
        return;
    const RenderPlan plan = renderPlan(N);
    for (int ib = 0; ib < N; ++ib)
        for (int ig = 0; ig < N; ++ig)
            renderRow(out, N, ig, ib, first, last, plan);
}

// Returns false if the render consulted a table that had failed. The flag belongs to the object
// and is reset at the start, so overlapping renders on one engine would mix their results.
bool ParametricLut::RenderLutRange(unsigned short* out, int N, int first, int last)
{
    failedTableConsulted = false;
    renderRange(out, N, first, last);
    return !failedTableConsulted;
}

bool ParametricLut::RenderLut(unsigned short* out, int N)
{
    failedTableConsulted = false;
    // With nothing to render this returns true, because the flag was just cleared.
    if (N <= 0 || !out)
        return !failedTableConsulted;
    const RenderPlan plan = renderPlan(N);
    // One slice per row: small slices keep the workers even and a preempted one brief.
    const bool ok = engines::runSlices(N * N, [this, out, N, &plan](int row) {
        // Rows are numbered ib * N + ig, so the remainder is green and the quotient blue. The plan
        // is shared by reference and only read.
        renderRow(out, N, row % N, row / N, 0, N, plan);
    });
    return ok && !failedTableConsulted;
}

// Renders one of parts nearly equal runs of the cube into the full-size buffer. Running the parts
// 0 to parts - 1 covers each point once.
bool ParametricLut::RenderLutMulti(unsigned short* out, int N, int part, int parts)
{
    failedTableConsulted = false;
    if (N <= 0 || !out || parts <= 0 || part < 0 || part >= parts)
        return !failedTableConsulted;
    const int64_t total = static_cast<int64_t>(N) * N * N;
    // The end of one part uses the same formula as the start of the next, so no gap or overlap
    // appears. For N = 33 and 4 parts the 35937 points split at 8984, 17968 and 26952.
    const int64_t begin = part * total / parts;
    const int64_t end = (part + 1) * total / parts;
    const int64_t plane = static_cast<int64_t>(N) * N;
    const RenderPlan plan = renderPlan(N);
    // A part is a run of points in (red, green, blue) order, blue fastest.
    Rgb px[kBatch];
    // Remembers where each colour goes, because the points of a batch aren't adjacent in out.
    std::size_t at[kBatch];
    for (int64_t i = begin; i < end;) {
        const int n = static_cast<int>(std::min<int64_t>(kBatch, end - i));
        for (int k = 0; k < n; ++k, ++i) {
            // Unpacks i with red slowest, while the position below is computed with red fastest,
            // the same layout as renderRow. Points of a part are therefore spread across the
            // buffer.
            const int ir = static_cast<int>(i / plane);
            const int ig = static_cast<int>((i % plane) / N);
            const int ib = static_cast<int>(i % N);
            px[k] = Rgb{{plan.lattice[static_cast<std::size_t>(ir)], plan.lattice[static_cast<std::size_t>(ig)],
                         plan.lattice[static_cast<std::size_t>(ib)]}};
            at[k] = 3 * ((static_cast<std::size_t>(ib) * N + ig) * N + ir);
        }
        renderPixels(px, n, plan);
        for (int k = 0; k < n; ++k)
            storeParametricPoint(out + at[k], px[k].v[0], px[k].v[1], px[k].v[2]);
    }
    return !failedTableConsulted;
}
