#include "veliaengine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvx3sim {

// The engine's arithmetic, after BT.2100 (HLG, PQ), BT.2087 (the gamut matrices) and the SDR
// display curves; single precision, as the engine computes.
namespace veliamath {

constexpr float kHlgA = 0.17883277f, kHlgB = 0.28466892f, kHlgC = 0.5599107f;
constexpr float kPqM1 = 0.1593017578125f, kPqM2 = 78.84375f;
constexpr float kPqC1 = 0.8359375f, kPqC2 = 18.8515625f, kPqC3 = 18.6875f;
// PQ signal 0 stands for 0 cd/m²: the curve's black offset c1^m2 is taken out.
constexpr double kPqBlack = 7.309558895940427e-7;
constexpr double kPqStretch = 0.9999992690441104;
constexpr float kCompensatedPeak = 400.0f;  // the display the gamma compensation assumes

struct Rgb {
    float r, g, b;
};

inline float SignOf(float x) { return x < 0.0f ? -1.0f : 1.0f; }

inline float Luma2020(const Rgb& c) { return 0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b; }
inline float Luma709(const Rgb& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Linear-light gamut conversions (rows R, G, B).
constexpr float k2020To709[3][3] = {{1.660491002108434f, -0.58764113878855f, -0.072849863319885f},
                                    {-0.12455047452159f, 1.132899897125961f, -0.008349422604369f},
                                    {-0.018150763354905f, -0.100578898008007f, 1.118729661362913f}};
constexpr float k709To2020[3][3] = {{0.627403895934699f, 0.329283038377884f, 0.043313065687417f},
                                    {0.069097289358232f, 0.919540395075459f, 0.011362315566309f},
                                    {0.01639143887515f, 0.088013307877226f, 0.895595253247624f}};

inline Rgb Multiply(const float m[3][3], const Rgb& c) {
    return {m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b, m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
            m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b};
}

template <typename Fn>
inline Rgb EachChannel(const Rgb& c, const Fn& fn) {
    return {fn(c.r), fn(c.g), fn(c.b)};
}

// HLG scene light (0-1) to signal and back.
inline float HlgOetf(float e) {
    if (double(e) >= 1.0 / 12.0)
        return kHlgA * std::log(12.0f * e - kHlgB) + kHlgC;
    return SignOf(e) * std::sqrt(3.0f * std::fabs(e));
}

inline float HlgOetfInverse(float s) {
    if (s < 0.5f)
        return SignOf(s) * s * s / 3.0f;
    return (std::exp((s - kHlgC) / kHlgA) + kHlgB) / 12.0f;
}

// The HLG display at `peak` cd/m²: signal to light, with the system gamma's exponent γ - 1.
inline Rgb HlgDisplay(const Rgb& signal, float peak, float gammaMinus1) {
    const Rgb e = EachChannel(signal, [](float x) { return HlgOetfInverse(std::min(x, 10.0f)); });
    const float ys = std::fabs(Luma2020(e));
    const float gain = peak * std::pow(ys, gammaMinus1);
    return EachChannel(e, [gain](float x) {
        const float v = gain * x;
        return std::isnan(v) ? 0.0f : v;
    });
}

// Display light back to the HLG signal, with the exponent (1 - γ) / γ.
inline Rgb HlgDisplayInverse(const Rgb& light, float peak, float inverseExponent) {
    const float yd = std::fabs(Luma2020(light)) / peak;
    const float gain = std::pow(yd, inverseExponent) / peak;
    return EachChannel(light, [gain](float f) {
        float e = gain * f;
        if (f == 0.0f || std::isnan(e))
            e = 0.0f;
        return HlgOetf(e);
    });
}

inline float PqToLight(float s) {
    double p = std::fabs(s);
    p = p * kPqStretch + kPqBlack;
    const float n = std::pow(float(p), 1.0f / kPqM2);
    const float v = 10000.0f * std::pow(std::max(n - kPqC1, 0.0f) / (kPqC2 - kPqC3 * n), 1.0f / kPqM1);
    return SignOf(s) * v;
}

inline float LightToPq(float f) {
    const float y = std::pow(std::fabs(f) / 10000.0f, kPqM1);
    const double e = std::pow((kPqC1 + kPqC2 * y) / (1.0f + kPqC3 * y), kPqM2);
    return SignOf(f) * float((e - kPqBlack) / kPqStretch);
}

// The SDR display: signal to light (forward) or light to signal, odd about 0.
inline float SdrCurve(float x, uint32_t style, bool toLight) {
    const float a = std::fabs(x);
    float v;
    switch (style) {
    case 1:
        v = std::pow(a, toLight ? 2.2f : 1.0f / 2.2f);
        break;
    case 2:  // exponent 2.5 with an offset of 0.033 and a linear foot
        if (toLight)
            v = a >= 0.022f ? std::pow((a + 0.033f) / 1.033f, 2.5f) : 0.029732618f * a;
        else
            v = a >= 0.0006541176f ? 1.033f * std::pow(a, 0.4f) - 0.033f : a / 0.029732618f;
        break;
    case 3:  // the sRGB curve
        if (toLight)
            v = double(a) >= 0.04045 ? std::pow((a + 0.055f) / 1.055f, 2.4f) : a / 12.92f;
        else
            v = double(a) >= 0.0031308 ? 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f : 12.92f * a;
        break;
    default:
        v = std::pow(a, toLight ? 2.4f : 1.0f / 2.4f);
        break;
    }
    return SignOf(x) * v;
}

// The soft knee: slope 1 at the knee, approaching knee + S above it. The engine is given S,
// S - knee and knee + S.
inline float KneeCompress(float x, float knee, float s, float sMinusKnee) {
    if (x < knee)
        return x;
    if (s <= 0.0f)  // an amount of 1 leaves no headroom: a hard clip at the knee
        return knee;
    return knee + (x - knee) * s / (x + sMinusKnee);
}

inline float KneeExpand(float x, float knee, float s, float kneePlusS) {
    if (x < knee)
        return x;
    return std::max(knee * (knee - x) + s * x, 0.0001f) / std::max(kneePlusS - x, 0.00001f);
}

// The gamma compensation's shadow curve: within ±0.398 values bend toward black (forward) or
// away from it (inverse), strength -0.485.
constexpr double kShadowStrength = -0.485;
constexpr double kShadowRange = 0.398;

inline double ShadowBend(double t) {  // 0 at t = 0, 1 at t = 1
    if (t <= 0.0)
        return 0.0;
    return 1.0 / ((1.0 - t) * (1.0 / t + kShadowStrength) + 1.0);
}

inline double ShadowUnbend(double y) {  // the inverse of ShadowBend
    if (y <= 0.0)
        return 0.0;
    const double d = kShadowStrength;
    return (d * y - 1.0 + std::sqrt((d * d + 4.0 * d) * y * y - 2.0 * d * y + 1.0)) / (2.0 * d * y);
}

inline float Shadow(float x, bool inverse) {
    const double a = std::fabs(x);
    if (a > kShadowRange)
        return x;
    const double t = 1.0 - a / kShadowRange;
    const double bent = inverse ? ShadowUnbend(t) : ShadowBend(t);
    return float(SignOf(x) * (1.0 - bent) * kShadowRange);
}

inline float ClampIre(float x, uint32_t clamping) {
    switch (clamping) {
    case 1:
        return std::max(x, 0.0f);
    case 2:
        return std::min(std::max(x, (4.0f - 64.0f) / 876.0f), (1019.0f - 64.0f) / 876.0f);
    case 3:
        return std::min(std::max(x, (20.0f - 64.0f) / 876.0f), (984.0f - 64.0f) / 876.0f);
    case 4:
        return std::min(std::max(x, 0.0f), 1.0f);
    default:
        return x;
    }
}

// Stage 2 acts on all three channels by the gain its curve gives the largest channel or the
// luma.
template <typename Curve>
inline Rgb ScaleByMeasure(const Rgb& c, bool lumaMax, bool luma2020, const Curve& curve) {
    const float m = lumaMax ? std::max(c.r, std::max(c.g, c.b)) : luma2020 ? Luma2020(c) : Luma709(c);
    if (m == 0.0f)
        return c;
    const float gain = curve(m) / m;
    return {c.r * gain, c.g * gain, c.b * gain};
}

}  // namespace veliamath

VeliaEngineSetting VeliaEngineFromRegisters(const uint32_t regs[kVeliaRegisterCount]) {
    float f[kVeliaRegisterCount];
    std::memcpy(f, regs, sizeof f);
    VeliaEngineSetting s;
    s.k1 = f[0];
    s.c1 = f[1];
    s.hlgKnee = f[2];
    s.c2 = f[3];
    s.peak = f[4];
    s.scale = f[5];
    s.s2 = f[7];
    s.s2MinusKnee = f[8];
    s.kneePlusS2 = f[9];
    s.s1 = f[10];
    s.s1MinusKnee = f[11];
    s.kneePlusS1 = f[12];
    s.gamma = f[13];
    s.gammaMinus1 = f[14];
    s.inverseExponent = f[15];
    const uint32_t flags = regs[5895 - kVeliaFirstRegister];
    s.lumaMax = (flags & 0xF) != 0;
    s.clamping = (flags >> 4) & 0xF;
    s.sdrStyle = (flags >> 8) & 0xF;
    s.stage2Off = (flags >> 12) & 1;
    s.stage1Off = (flags >> 16) & 1;
    s.direction = (flags >> 20) & 0xF;
    s.mode = (flags >> 24) & 0xF;
    s.comp100 = (flags >> 28) != 0;
    return s;
}

void VeliaEngineSample(const VeliaEngineSetting& s, float rgb[3]) {
    using namespace veliamath;
    const uint32_t d = s.direction;
    if (d > 7)  // pass-through, and the directions the engine does not know
        return;
    const bool sdrIn = d == 1 || d == 4, sdrOut = d == 0 || d == 3;
    const bool pqIn = d == 3 || d == 5 || d == 7, pqOut = d == 4 || d == 5 || d == 6;
    const bool towardsHdr = d == 1 || d == 4 || d == 6;
    const bool sceneLight = s.mode == 1;
    // The display the transfer conversion assumes: with the gamma compensation a 400 cd/m²
    // one, whose system gamma the engine derives itself.
    float displayPeak = s.peak, displayGammaMinus1 = s.gammaMinus1, displayInverse = s.inverseExponent;
    if (s.comp100) {
        const float gamma = 1.2f + 0.42f * std::log10(kCompensatedPeak / 1000.0f);
        displayPeak = kCompensatedPeak;
        displayGammaMinus1 = gamma - 1.0f;
        displayInverse = (1.0f - gamma) / gamma;
    }
    const bool stage1 = !s.stage1Off, stage2 = !s.stage2Off;
    const auto compress1 = [&s](float x) { return KneeCompress(x, s.hlgKnee, s.s1, s.s1MinusKnee); };
    const auto expand1 = [&s](float x) { return KneeExpand(x, s.hlgKnee, s.s1, s.kneePlusS1); };
    const auto compress2 = [&s](float x) { return KneeCompress(x, s.k1, s.s2, s.s2MinusKnee); };
    const auto expand2 = [&s](float x) { return KneeExpand(x, s.k1, s.s2, s.kneePlusS2); };

    Rgb c{rgb[0], rgb[1], rgb[2]};
    if (sdrIn && s.comp100)
        c = EachChannel(c, [](float x) { return Shadow(x, true); });
    if (pqIn)
        c = HlgDisplayInverse(EachChannel(c, PqToLight), s.peak, s.inverseExponent);
    if (stage1 && !towardsHdr)
        c = EachChannel(c, compress1);
    if (stage2 && towardsHdr)
        c = ScaleByMeasure(c, s.lumaMax, d == 6, expand2);

    const float scale = s.scale;
    if (sdrOut && sceneLight) {
        c = EachChannel(c, [scale](float x) { return scale * HlgOetfInverse(x); });
        c = EachChannel(Multiply(k2020To709, c), [](float x) { return SignOf(x) * std::sqrt(std::fabs(x)); });
    } else if (sdrIn && sceneLight) {
        c = EachChannel(c, [scale](float x) { return scale * SignOf(x) * x * x; });
        c = EachChannel(Multiply(k709To2020, c), HlgOetf);
    } else if (sdrOut) {
        c = HlgDisplay(c, displayPeak, displayGammaMinus1);
        c = Multiply(k2020To709, EachChannel(c, [scale](float x) { return scale * x; }));
        const uint32_t style = s.sdrStyle;
        c = EachChannel(c, [style](float x) { return SdrCurve(x, style, false); });
    } else if (sdrIn) {
        const uint32_t style = s.sdrStyle;
        c = EachChannel(c, [style, scale](float x) { return scale * SdrCurve(x, style, true); });
        c = HlgDisplayInverse(Multiply(k709To2020, c), displayPeak, displayInverse);
    }

    if (stage2 && (sdrOut || d == 7))
        c = ScaleByMeasure(c, s.lumaMax, d == 7, compress2);
    if (sdrOut && s.comp100)
        c = EachChannel(c, [](float x) { return Shadow(x, false); });
    if (stage1 && towardsHdr)
        c = EachChannel(c, expand1);
    if (pqOut)
        c = EachChannel(HlgDisplay(c, s.peak, s.gammaMinus1), LightToPq);
    const uint32_t clamping = s.clamping;
    c = EachChannel(c, [clamping](float x) { return ClampIre(x, clamping); });
    rgb[0] = c.r;
    rgb[1] = c.g;
    rgb[2] = c.b;
}

void ApplyVeliaEngine(Frame& frame, const VeliaEngineSetting& setting) {
    if (setting.direction > 7)
        return;
    // 12-bit narrow range: black at 256, nominal white at 256 + 3504.
    constexpr float kBlackCode = 256.0f, kCodeSpan = 3504.0f;
    ForEachPixelRange(frame, [&](size_t begin, size_t end) {
        // Runs of one colour (flat fields, patterns, the frame store) are converted once.
        Pixel lastIn{0, 0, 0}, lastOut{0, 0, 0};
        bool haveLast = false;
        for (size_t i = begin; i < end; ++i) {
            Pixel& p = frame.pixels[i];
            if (haveLast && p.r == lastIn.r && p.g == lastIn.g && p.b == lastIn.b) {
                p = lastOut;
                continue;
            }
            lastIn = p;
            float v[3] = {(p.r - kBlackCode) / kCodeSpan, (p.g - kBlackCode) / kCodeSpan, (p.b - kBlackCode) / kCodeSpan};
            VeliaEngineSample(setting, v);
            p = {Code12(kCodeSpan * v[0] + kBlackCode), Code12(kCodeSpan * v[1] + kBlackCode), Code12(kCodeSpan * v[2] + kBlackCode)};
            lastOut = p;
            haveLast = true;
        }
    });
}

}  // namespace kvx3sim
