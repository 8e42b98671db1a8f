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
constexpr int kOne = engines::kFixedOne;

int oneMinus(int k)
{
    return kOne - k;
}

bool peakIsNominal(float nits)
{
    return nits > 999.5f && nits < 1000.5f;
}

// x moved toward (or, for negative amounts, away from) t: (1 + k) x - k t.
int blendAway(int x, int t, int k)
{
    return mul(kOne + k, x) + mul(-k, t);
}

// x moved toward t by k: k t + (1 - k) x.
int blendToward(int x, int t, int k)
{
    return mul(t, k) + mul(x, oneMinus(k));
}

struct IdentityPair
{
    int input;
    int output;
};
constexpr IdentityPair kIdentityPairs[] = {{9, 0},  {10, 5}, {11, 7}, {12, 9},  {13, 13}, {14, 14}, {0, 11},
                                           {2, 12}, {3, 15}, {4, 16}, {16, 17}, {17, 18}, {18, 19}};

struct FixedPair
{
    int input;
    int output;
    int inputTable;
    int outputTable;
};
constexpr FixedPair kFixedPairs[] = {{0, 11, 25, 40}, {2, 12, 26, 41},  {3, 15, 27, 42},
                                     {4, 16, 28, 43}, {16, 17, 29, 44}, {16, 18, 29, 45},
                                     {17, 17, 30, 44}, {17, 18, 30, 45}, {18, 19, 31, 46}};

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

int latticeValue(int index, int N)
{
    return N > 1 ? static_cast<int>((static_cast<int64_t>(index) << 24) / (N - 1)) : 0;
}

} // namespace

int ParametricLut::FunctionLookUp(int a, int offset, const int* table) const
{
    a += offset;
    if (a < 0)
        return table[0];
    if (a > 0x7FFF7FF)
        return table[65535];
    const int i = a >> 11;
    const int f = (a & 0x7FF) << 13;
    return mul(table[i + 1], f) + mul(table[i], oneMinus(f));
}

int ParametricLut::PowLookUp(int x, int e) const
{
    if (x < 0 || e < 0)
        return x;
    e = std::min(e, 0x7FFFFFF);
    const int k = e >> 20;
    const int fe = (e << 4) & 0xFFFFF0;
    const int i = x >> 11;
    const int* lo = &powTables[static_cast<std::size_t>(k) * 65536];
    const int* hi = lo + 65536;
    int vLo;
    int vHi;
    if (i > 65534) {
        vLo = lo[65535];
        vHi = hi[65535];
    } else {
        const int f = (x & 0x7FF) << 13;
        vLo = mul(lo[i + 1], f) + mul(lo[i], oneMinus(f));
        vHi = mul(hi[i + 1], f) + mul(hi[i], oneMinus(f));
    }
    return mul(vHi, fe) + mul(vLo, oneMinus(fe));
}

void ParametricLut::TetrahedralLookUp(int& r, int& g, int& b, const int* table) const
{
    const int N = cubeEdge;
    int index[3];
    int64_t frac[3];
    const int in[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const int64_t scaled = static_cast<int64_t>(std::clamp(in[c], 0, 0xFFFFFF)) * (N - 1);
        index[c] = static_cast<int>(scaled >> 24);
        frac[c] = scaled & 0xFFFFFF;
    }
    // Axes by falling fraction (ties keep red, green, blue order).
    int axis[3] = {0, 1, 2};
    if (frac[axis[1]] > frac[axis[0]])
        std::swap(axis[0], axis[1]);
    if (frac[axis[2]] > frac[axis[1]])
        std::swap(axis[1], axis[2]);
    if (frac[axis[1]] > frac[axis[0]])
        std::swap(axis[0], axis[1]);
    const int64_t stride[3] = {3, 3LL * N, 3LL * N * N};
    const int64_t base = index[0] * stride[0] + index[1] * stride[1] + index[2] * stride[2];
    const int* c0 = table + base;
    const int* c1 = c0 + stride[axis[0]];
    const int* c2 = c1 + stride[axis[1]];
    const int* c7 = c0 + stride[0] + stride[1] + stride[2];
    const int64_t fmax = frac[axis[0]];
    const int64_t fmid = frac[axis[1]];
    const int64_t fmin = frac[axis[2]];
    int out[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t sum = (kOne - fmax) * c0[c] + (fmax - fmid) * c1[c] + (fmid - fmin) * c2[c] + fmin * c7[c];
        out[c] = static_cast<int>((sum + (int64_t{1} << 23)) >> 24);
    }
    r = out[0];
    g = out[1];
    b = out[2];
}

void ParametricLut::TetrahedralLutLookUp(int& r, int& g, int& b, lut& l)
{
    if (l.scaled) {
        r = mul(r, lutInputScale);
        g = mul(g, lutInputScale);
        b = mul(b, lutInputScale);
    }
    TetrahedralLookUp(r, g, b, getLut(l));
}

bool ParametricLut::NoConversion() const
{
    bool pairFound = false;
    for (const IdentityPair& p : kIdentityPairs)
        pairFound = pairFound || (p.input == inputSpace && p.output == outputSpace);
    if (!pairFound)
        return false;
    for (int v : {liftMaster, liftRed, liftGreen, liftBlue, softness, kneeAmount, curveRoll, rangeAmount,
                  ambientAmount, bt2408Amount})
        if (v != 0)
            return false;
    for (int v : {gainMaster, gainRed, gainGreen, gainBlue, liveGammaRed, liveGammaGreen, liveGammaBlue, saturation,
                  whiteGainRed, whiteGainGreen, whiteGainBlue})
        if (v != kOne)
            return false;
    return outputSpace != 0 || peakIsNominal(peakNits);
}

ParametricLut::LiveChoice ParametricLut::liveTableChoice() const
{
    const int c = inputSpace;
    const int b = outputSpace;
    LiveChoice choice{c, b, false};
    if (isOneOf(c, {13, 14}) && isOneOf(b, {13, 14})) {
        choice.inputIndex = c == 13 ? 19 : 20;
        choice.outputIndex = b == 13 ? 20 : 21;
    } else if (c >= 9 && c <= 12 && (isOneOf(b, {3, 5, 7, 9}) || (isOneOf(b, {0, 2}) && peakIsNominal(peakNits)))) {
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
    choice.looks = !fixed && (choice.inputIndex <= 8 || choice.inputIndex == 18);
    return choice;
}

ParametricLut::RenderPlan ParametricLut::renderPlan(int N) const
{
    RenderPlan plan{NoConversion(), liveTableChoice(), std::vector<int>(static_cast<std::size_t>(std::max(N, 0)))};
    for (int i = 0; i < N; ++i)
        plan.lattice[static_cast<std::size_t>(i)] = latticeValue(i, N);
    return plan;
}

void ParametricLut::RenderPixel(int& r, int& g, int& b)
{
    renderPixel(r, g, b, renderPlan(0));
}

void ParametricLut::renderPixel(int& r, int& g, int& b, const RenderPlan& plan)
{
    if (plan.identity)
        return;
    if (renderMode == 3)
        renderTv(r, g, b);
    else
        renderLive(r, g, b, plan.choice);
}

void ParametricLut::renderLive(int& r, int& g, int& b, const LiveChoice& choice)
{
    const int c = inputSpace;
    int* x[3] = {&r, &g, &b};

    if (c == 13 || c == 14) {
        int s[3] = {r, g, b};
        lookUp(s[0], s[1], s[2], adjustmentLuts[SDRSoftness]);
        for (int i = 0; i < 3; ++i)
            *x[i] = mul(softness, s[i]) + mul(oneMinus(softness), *x[i]);
    }
    if (choice.inputIndex >= 0 && choice.inputIndex < InputColorSpaceCount)
        lookUp(r, g, b, inputLuts[choice.inputIndex]);
    else
        lookUp(r, g, b, inputLuts[0]);
    for (int* v : x)
        *v = FunctionLookUp(*v, kOne, cfLogToGamma.data());

    r = mul(r, whiteGainRed);
    g = mul(g, whiteGainGreen);
    b = mul(b, whiteGainBlue);

    const int lift[3] = {liftRed, liftGreen, liftBlue};
    const int gain[3] = {gainRed, gainGreen, gainBlue};
    const int gamma[3] = {liveGammaRed, liveGammaGreen, liveGammaBlue};
    for (int i = 0; i < 3; ++i) {
        const int y = mul(mul(*x[i], gainMaster), gain[i]) + mul(oneMinus(*x[i]), liftMaster + lift[i]);
        *x[i] = PowLookUp(y, gamma[i]);
    }

    const int64_t sum = static_cast<int64_t>(r) + g + b;
    const int m = mul(static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), 0x555555);
    for (int* v : x)
        *v = mul(*v, saturation) + mul(m, oneMinus(saturation));
    for (int* v : x)
        *v = FunctionLookUp(*v, kOne, gammaToCfLog.data());

    const int ao = choice.outputIndex;
    if (choice.looks && isOneOf(ao, {0, 1, 2, 5, 6, 7, 9, 10, 13, 14, 17, 18})) {
        for (int* v : x)
            *v = mul(*v, lutInputScale);
        lookUp(r, g, b, outputLuts[42]);
        for (int* v : x)
            *v = mul(*v, lutInputScale);
        int a[3] = {r, g, b};
        int bb[3] = {r, g, b};
        lookUp(a[0], a[1], a[2], lookLuts[std::clamp(lookA, 0, LookCount - 1)]);
        lookUp(bb[0], bb[1], bb[2], lookLuts[std::clamp(lookB, 0, LookCount - 1)]);
        for (int i = 0; i < 3; ++i)
            *x[i] = mul(a[i], oneMinus(lookMix)) + mul(lookMix, bb[i]);
    }

    struct Adjust
    {
        int amount;
        Adjustment table;
        bool prescale;
    };
    const Adjust adjustments[] = {{ambientAmount, HdrRange, true},
                                  {rangeAmount, HdrAmount, true},
                                  {bt2408Amount, Modifier_Bt2408Clamp, false}};
    for (const Adjust& a : adjustments) {
        if (a.amount == 0)
            continue;
        int h[3] = {r, g, b};
        if (a.prescale)
            for (int& v : h)
                v = mul(v, lutInputScale);
        lookUp(h[0], h[1], h[2], adjustmentLuts[a.table]);
        for (int i = 0; i < 3; ++i)
            *x[i] = blendAway(*x[i], h[i], a.amount);
    }

    for (int* v : x)
        *v = mul(*v, lutInputScale);
    if ((outputSpace == 0 || outputSpace == 2) && !peakIsNominal(peakNits)) {
        int lo[3] = {r, g, b};
        int hi[3] = {r, g, b};
        lookUp(lo[0], lo[1], lo[2], outputLuts[peakLowLut]);
        lookUp(hi[0], hi[1], hi[2], outputLuts[peakHighLut]);
        for (int i = 0; i < 3; ++i)
            *x[i] = mul(lo[i], oneMinus(peakBlend)) + mul(peakBlend, hi[i]);
    } else if (ao >= 0 && ao < OutputColorSpaceCount) {
        lookUp(r, g, b, outputLuts[ao]);
    }
}

void ParametricLut::renderTv(int& r, int& g, int& b)
{
    const int c = inputSpace;
    const int o = outputSpace;
    const bool sdrIn = c == 13;
    const bool sdrOut = o == 13 || o == 14;
    int* x[3] = {&r, &g, &b};

    auto blendWith = [this, &r, &g, &b, &x](lut& table, int k) {
        int t[3] = {r, g, b};
        TetrahedralLutLookUp(t[0], t[1], t[2], table);
        for (int i = 0; i < 3; ++i)
            *x[i] = blendToward(*x[i], t[i], k);
    };

    if (c >= 0 && c <= 31)
        TetrahedralLutLookUp(r, g, b, tvInputLuts[c]);
    for (int* v : x)
        *v = FunctionLookUp(*v, kOne, cfLogToGammaTv.data());
    r = mul(r, whiteGainRed);
    g = mul(g, whiteGainGreen);
    b = mul(b, whiteGainBlue);
    for (int* v : x)
        *v = FunctionLookUp(*v, kOne, gammaToCfLogTv.data());

    const int lift[3] = {liftRed, liftGreen, liftBlue};
    const int gain[3] = {gainRed, gainGreen, gainBlue};
    const int gamma[3] = {tvGammaRed, tvGammaGreen, tvGammaBlue};
    for (int i = 0; i < 3; ++i)
        *x[i] = PowLookUp(mul(mul(gainMaster, *x[i]), gain[i]) + liftMaster + lift[i], gamma[i]);

    const int64_t sum = static_cast<int64_t>(r) + g + b;
    const int m = mul(static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), 0x555555);
    for (int* v : x)
        *v = mul(*v, saturation) + mul(m, oneMinus(saturation));

    if (kneeAmount <= 0)
        blendWith(furtherLuts[sdrIn ? TvKneeDownSDR : TvKneeDownHDR], -kneeAmount);
    else
        blendWith(furtherLuts[sdrIn ? TvKneeUpSDR : TvKneeUpHDR], kneeAmount);

    const int colourfulness = 2 * softness - kOne;
    blendWith(furtherLuts[colourfulness > 0 ? TvUpColorfulness : TvDownColorfulness],
              colourfulness < 0 ? -colourfulness : colourfulness);

    if (rangeAmount <= 0)
        blendWith(furtherLuts[TvDownDynamicRange], -rangeAmount);
    else
        blendWith(furtherLuts[TvUpDynamicRange], rangeAmount);

    int norm[3] = {r, g, b};
    int rt[3] = {r, g, b};
    if (sdrIn == sdrOut) {
        TetrahedralLutLookUp(norm[0], norm[1], norm[2], furtherLuts[sdrIn ? TvSdrUnityRemap : TvHdrUnityRemap]);
        std::copy(norm, norm + 3, rt);
    } else {
        TetrahedralLutLookUp(norm[0], norm[1], norm[2], furtherLuts[sdrIn ? TvSdrToHdrNorm : TvHdrToSdrNorm]);
        TetrahedralLutLookUp(rt[0], rt[1], rt[2], furtherLuts[sdrIn ? TvSdrToHdrRT : TvHdrToSdrRT]);
    }
    for (int i = 0; i < 3; ++i)
        *x[i] = mul(norm[i], oneMinus(lookMix)) + mul(lookMix, rt[i]);

    if (ambientAmount <= 0)
        blendWith(furtherLuts[TvDownAmbientSurround], -ambientAmount);
    else
        blendWith(furtherLuts[TvUpAmbientSurround], ambientAmount);

    if (o >= 0 && o <= 46)
        TetrahedralLutLookUp(r, g, b, tvOutputLuts[o]);
}

void ParametricLut::renderRow(unsigned short* out, int N, int ig, int ib, int first, int last,
                              const RenderPlan& plan)
{
    unsigned short* p = out + 3 * ((static_cast<std::size_t>(ib) * N + ig) * N + first);
    const int g0 = plan.lattice[static_cast<std::size_t>(ig)];
    const int b0 = plan.lattice[static_cast<std::size_t>(ib)];
    for (int ir = first; ir < last; ++ir, p += 3) {
        int r = plan.lattice[static_cast<std::size_t>(ir)];
        int g = g0;
        int b = b0;
        renderPixel(r, g, b, plan);
        storeParametricPoint(p, r, g, b);
    }
}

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

bool ParametricLut::RenderLutRange(unsigned short* out, int N, int first, int last)
{
    failedTableConsulted = false;
    renderRange(out, N, first, last);
    return !failedTableConsulted;
}

bool ParametricLut::RenderLut(unsigned short* out, int N)
{
    failedTableConsulted = false;
    if (N <= 0 || !out)
        return !failedTableConsulted;
    const RenderPlan plan = renderPlan(N);
    // One slice per row: small slices keep the workers even and a preempted one brief.
    const bool ok = engines::runSlices(N * N, [this, out, N, &plan](int row) {
        renderRow(out, N, row % N, row / N, 0, N, plan);
    });
    return ok && !failedTableConsulted;
}

bool ParametricLut::RenderLutMulti(unsigned short* out, int N, int part, int parts)
{
    failedTableConsulted = false;
    if (N <= 0 || !out || parts <= 0 || part < 0 || part >= parts)
        return !failedTableConsulted;
    const int64_t total = static_cast<int64_t>(N) * N * N;
    const int64_t begin = part * total / parts;
    const int64_t end = (part + 1) * total / parts;
    const int64_t plane = static_cast<int64_t>(N) * N;
    const RenderPlan plan = renderPlan(N);
    // A part is a run of points in (red, green, blue) order, blue fastest.
    for (int64_t i = begin; i < end; ++i) {
        const int ir = static_cast<int>(i / plane);
        const int ig = static_cast<int>((i % plane) / N);
        const int ib = static_cast<int>(i % N);
        int r = plan.lattice[static_cast<std::size_t>(ir)];
        int g = plan.lattice[static_cast<std::size_t>(ig)];
        int b = plan.lattice[static_cast<std::size_t>(ib)];
        renderPixel(r, g, b, plan);
        storeParametricPoint(out + 3 * ((static_cast<std::size_t>(ib) * N + ig) * N + ir), r, g, b);
    }
    return !failedTableConsulted;
}
