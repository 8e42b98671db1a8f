/*
 * Converts between integer codes, normalised signal and linear light for SDR, HLG and PQ, and adds
 * the tone and gamut shaping used around those steps. Most operations come as a forward and
 * inverse pair whose constants and branch points must stay matched, or a round trip drifts.
 * Signals are not limited to 0..1 on the way: negative values are generally mirrored by sign, and
 * limiting is left to clampIRE() and p3Limit(). The PQ functions, clampIRE() and hlgLook() read
 * veliaParams() on every call; the other functions depend on their arguments alone.
 */
#include "bt2100_math.h"

#include "engine_math.h"
#include "velia_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velia {

using engines::signOf;

namespace {

// Holds the rounded factors of one colorimetry. The inverse matrix uses the stored kg, while
// rgbToYCbCr() derives its own as 1 - kr - kb.
struct LumaCoefficients
{
    float kr;
    float kb;
    float oneMinusKb; // as the standards round them
    float oneMinusKr;
    float crToR;      // 2 (1 - Kr)
    float cbToB;      // 2 (1 - Kb)
    float kg;
};

const LumaCoefficients& coefficientsFor(int colorimetry)
{
    static const LumaCoefficients bt601{0.299f, 0.114f, 0.886f, 0.701f, 1.402f, 1.772f, 0.587f};
    static const LumaCoefficients bt2020{0.2627f, 0.0593f, 0.9407f, 0.7373f, 1.4746f, 1.8814f, 0.678f};
    static const LumaCoefficients bt709{0.2126f, 0.0722f, 0.9278f, 0.7874f, 1.5748f, 1.8556f, 0.7152f};
    if (colorimetry == YCbCrBT601)
        return bt601;
    if (colorimetry == YCbCrBT2020)
        return bt2020;
    // BT.709 also serves any selector value that is not listed.
    return bt709;
}

// 2^k, exactly as std::ldexp(1.0f, k) gives it; the per-sample conversions call these, and
// the shift is many times cheaper than ldexp.
float powerOfTwo(int k)
{
    // The shift is defined only for 0 to 63; a negative k, as codeScale() passes for n below 8,
    // goes to ldexp.
    if (k >= 0 && k < 64)
        return static_cast<float>(uint64_t{1} << k);
    return std::ldexp(1.0f, k);
}

// Scales the 8-bit code levels to n bits: at n = 10 the factor is 4, so black 16 becomes 64 and
// the 219-step range becomes 876.
float codeScale(int n)
{
    return powerOfTwo(n - 8);
}

float maxCode(int n)
{
    return powerOfTwo(n) - 1.0f;
}

// sign(x) |x|^p
float signedPow(float x, float p)
{
    return std::copysign(std::pow(std::fabs(x), p), x);
}

// With these constants the logarithmic branch meets the square root branch at scene light 1/12,
// where both give signal 0.5.
constexpr float kHlgA = 0.17883277f;
constexpr float kHlgB = 0.28466892f;
constexpr float kHlgC = 0.5599107f;

// The two constants add up to 1, so the stretch lifts signal 0 to about 7.31e-7 and leaves signal
// 1 in place.
constexpr double kPqBlackSignal = 7.309558895940427e-7;
constexpr double kPqStretch = 0.9999992690441104;

float lumaBT2020(floatTriple v)
{
    return 0.2627f * v.r + 0.678f * v.g + 0.0593f * v.b;
}

floatTriple zeroIfNan(floatTriple v)
{
    if (std::isnan(v.r))
        v.r = 0.0f;
    if (std::isnan(v.g))
        v.g = 0.0f;
    if (std::isnan(v.b))
        v.b = 0.0f;
    return v;
}

} // namespace

// The result carries Y, Cb and Cr in r, g and b. Adding 0.5 before truncation rounds to the
// nearest code: at n = 10, white gives Y = 64 + 876 + 0.5, cut to 940, and neutral chroma gives
// 512.
intTriple rgbToYCbCr(float R, float G, float B, int colorimetry, int n)
{
    const LumaCoefficients& k = coefficientsFor(colorimetry);
    const float s = codeScale(n);
    const float kg = 1.0f - k.kr - k.kb;
    const float y = k.kr * R + kg * G + k.kb * B;
    const float cb = (B - y) * 0.5f / k.oneMinusKb;
    const float cr = (R - y) * 0.5f / k.oneMinusKr;
    return {engines::truncTo<int>(16.0f * s + 0.5f + 219.0f * s * y),
            engines::truncTo<int>(224.0f * s * cb + 128.0f * s + 0.5f),
            engines::truncTo<int>(224.0f * s * cr + 128.0f * s + 0.5f)};
}

floatTriple YCbCrToRgb(intTriple ycc, int colorimetry, int n)
{
    const LumaCoefficients& k = coefficientsFor(colorimetry);
    const float s = codeScale(n);
    const float y = (ycc.r - 16.0f * s) / (219.0f * s);
    const float cb = (ycc.g - 128.0f * s) / (224.0f * s);
    const float cr = (ycc.b - 128.0f * s) / (224.0f * s);
    const float r = y + cr * k.crToR;
    const float b = y + cb * k.cbToB;
    // Green comes from solving the luma equation for G once R and B are known, so it must follow
    // them.
    const float g = (y - k.kr * r - k.kb * b) / k.kg;
    return {r, g, b};
}

// At 10 bits code 64 gives 0 and 940 gives 1. Codes outside that range are kept, so code 4 gives
// about -0.068.
float legalToFloat(int code, int n)
{
    const float s = codeScale(n);
    return (code - 16.0f * s) / (219.0f * s);
}

// Here x is a code divided by the full-range maximum. At 10 bits 940/1023 comes out as 1, and
// fullToLegal() takes it back.
float legalToFull(float x, int n)
{
    const float s = codeScale(n);
    return (x * maxCode(n) - 16.0f * s) / (219.0f * s);
}

float fullToLegal(float x, int n)
{
    const float s = codeScale(n);
    return (219.0f * s * x + 16.0f * s) / maxCode(n);
}

float fullToFloat(int code, int n)
{
    return code / maxCode(n);
}

int floatToLegal(float x, int n)
{
    const float s = codeScale(n);
    return engines::truncTo<int>(219.0f * s * x + 16.0f * s + 0.5f);
}

int floatToFull(float x, int n)
{
    return engines::truncTo<int>(maxCode(n) * x + 0.5f);
}

float eotf_sdr(float x, int style, bool inverse)
{
    const float a = std::fabs(x);
    switch (style) {
    case 1:
        return signedPow(x, inverse ? 0.45454547f : 2.2f);
    case 2:
        if (inverse)
            return a >= 0.0006541176f ? signOf(x) * (1.033f * std::pow(a, 0.4f) - 0.033f) : x / 0.029732618f;
        return a >= 0.022f ? signOf(x) * std::pow((a + 0.033f) / 1.033f, 2.5f) : 0.029732618f * x;
    case 3:
        if (inverse)
            return static_cast<double>(a) >= 0.0031308 ? signOf(x) * (1.055f * std::pow(a, 0.41666666f) - 0.055f)
                                                       : 12.92f * x;
        return static_cast<double>(a) >= 0.04045 ? signOf(x) * std::pow((a + 0.055f) / 1.055f, 2.4f) : x / 12.92f;
    default:
        return signedPow(x, inverse ? 0.41666666f : 2.4f);
    }
}

float oetf_HLG_BT2100(float E)
{
    if (static_cast<double>(E) >= 1.0 / 12.0)
        return kHlgA * std::log(12.0f * E - kHlgB) + kHlgC;
    // All negative light lands in this branch and is mirrored, so the logarithm never sees it.
    return signOf(E) * std::sqrt(3.0f * std::fabs(E));
}

float oetf_inverse_HLG_BT2100(float E)
{
    // Signal 0.5 corresponds to light 1/12, the same joint as in oetf_HLG_BT2100().
    if (E < 0.5f)
        return signOf(E) * E * E / 3.0f;
    return (std::exp((E - kHlgC) / kHlgA) + kHlgB) / 12.0f;
}

// A peak of 1000 gives 1.2 and a peak of 100 gives 0.78. The value falls below 1 for peaks under
// roughly 334, which matters for black in hlgOotf().
float hlgSystemGamma(float peak)
{
    return 1.2f + 0.42f * std::log10(peak / 1000.0f);
}

float hlgSceneLight(float E)
{
    // The exponential would overflow a float for signals above about 16.4; the limit of 10 keeps
    // the light finite.
    return oetf_inverse_HLG_BT2100(std::min(E, 10.0f));
}

floatTriple hlgOotf(floatTriple lin, float peak, float gamma)
{
    // The magnitude is taken because pow of a negative base with a fractional exponent is NaN.
    const float ys = std::fabs(lumaBT2020(lin));
    const float gain = peak * std::pow(ys, gamma - 1.0f);
    // With gamma below 1, black has zero luma and an infinite gain, and infinity times 0 is NaN;
    // it is turned back into 0.
    return zeroIfNan({gain * lin.r, gain * lin.g, gain * lin.b});
}

floatTriple eotf_HLG_BT2100(floatTriple E, float peak)
{
    return hlgOotf({hlgSceneLight(E.r), hlgSceneLight(E.g), hlgSceneLight(E.b)}, peak, hlgSystemGamma(peak));
}

floatTriple eotf_inverse_HLG_BT2100(floatTriple F, float peak)
{
    return eotf_inverse_HLG_BT2100(F, peak, hlgSystemGamma(peak));
}

floatTriple eotf_inverse_HLG_BT2100(floatTriple F, float peak, float gamma)
{
    const float yd = std::fabs(lumaBT2020(F)) / peak;
    // Display luma is peak * Ys^gamma, so yd^((1 - gamma) / gamma) equals Ys^(1 - gamma). That
    // cancels the gain of hlgOotf() without first solving for the scene luma Ys.
    const float gain = std::pow(yd, (1.0f - gamma) / gamma) / peak;
    auto channel = [gain](float in) {
        const float e = gain * in;
        // For black with gamma above 1 the gain is infinite, so zero input is answered directly
        // instead of by the product.
        return (in == 0.0f || std::isnan(e)) ? 0.0f : e;
    };
    return {oetf_HLG_BT2100(channel(F.r)), oetf_HLG_BT2100(channel(F.g)), oetf_HLG_BT2100(channel(F.b))};
}

float eotf_PQ_BT2100(float E)
{
    // The curve works on the magnitude and the sign is put back at the end; the stretch has to
    // come before decoding, just as its inverse comes after encoding.
    float p = std::fabs(E);
    if (veliaParams().stretch_black)
        p = static_cast<float>(p * kPqStretch + kPqBlackSignal);
    return std::copysign(engines::pq::decode(p), E);
}

float eotf_inverse_PQ_BT2100(float F)
{
    float e = engines::pq::encode(F);
    if (veliaParams().stretch_black)
        e = static_cast<float>((e - kPqBlackSignal) / kPqStretch);
    return std::copysign(e, F);
}

float rollOffHeadroom(float amount)
{
    if (static_cast<double>(amount) < 0.0001)
        return 0.0f;
    // Smaller amounts leave more headroom: 0.5 gives 1 and 0.25 gives 2. The cap at 0.999 keeps an
    // amount of 1 from giving 0, which rollOffAt() reads as off.
    return -std::log2(std::min(amount, 0.999f));
}

float rollOffAt(float x, float s, float knee, bool inverse)
{
    // S is positive for every amount that turns the stage on (at most 0.999).
    if (s == 0.0f || x < knee)
        return x;
    // The curve leaves the knee with slope 1 and approaches knee + s without reaching it. With s =
    // 1 and knee = 0.5, an input of 1.5 gives 0.5 + 1 * 1 / 2 = 1.
    if (!inverse)
        return knee + (x - knee) * s / (x - knee + s);
    // This is the forward curve solved for its input: with s = 1 and knee = 0.5, x = 1 gives 0.75
    // / 0.5 = 1.5. The floors keep the quotient positive and finite when x reaches or passes knee
    // + s, which the forward curve cannot produce.
    return std::max(knee * (knee - x) + s * x, 0.0001f) / std::max(knee + s - x, 0.00001f);
}

float roll_off(float x, float amount, float knee, bool inverse)
{
    return rollOffAt(x, rollOffHeadroom(amount), knee, inverse);
}

// The limits are 10-bit legal codes turned into signal: 20 and 984 give about -0.05 and 1.05, 4
// and 1019 about -0.068 and 1.09. The wider pair also applies to unlisted values.
ClampRange clampRange(int clamping)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    switch (clamping) {
    case 0: return {-inf, inf};
    case 1: return {0.0f, inf};
    case 3: return {legalToFloat(20, 10), legalToFloat(984, 10)};
    case 4: return {0.0f, 1.0f};
    default: return {legalToFloat(4, 10), legalToFloat(1019, 10)};
    }
}

float clampIRE(float x)
{
    const ClampRange range = clampRange(veliaParams().clamping);
    return std::clamp(x, range.lo, range.hi);
}

// The forward look applies lift, saturation, gamma and exposure in that order, and the inverse
// undoes them in reverse. Inverting needs lookSat other than 0 and lookLift other than 1, since it
// divides by lookSat and by 1 - lookLift.
floatTriple hlgLook(float R, float G, float B)
{
    const VeliaParams& p = veliaParams();
    const float L = p.lookLift;
    const float S = p.lookSat;
    const float gamma = p.lookGamma;
    const float exposure = std::exp2(p.lookExposure);
    auto luma709 = [](float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; };
    floatTriple in{R, G, B};
    floatTriple out{};
    float* src[3] = {&in.r, &in.g, &in.b};
    float* dst[3] = {&out.r, &out.g, &out.b};
    if (!p.lookInvert) {
        float c1[3];
        // The lift raises black to L and keeps signal 1 at 1.
        for (int i = 0; i < 3; ++i)
            c1[i] = (1.0f - L) * *src[i] + L;
        const float y = luma709(c1[0], c1[1], c1[2]);
        for (int i = 0; i < 3; ++i) {
            // Each channel moves away from or towards the luma of the lifted signal, so a grey
            // stays grey for any S.
            const float e = oetf_inverse_HLG_BT2100(S * c1[i] + (1.0f - S) * y);
            *dst[i] = oetf_HLG_BT2100(signOf(e) * std::pow(std::fabs(12.0f * e), 1.0f / gamma) / 12.0f * exposure);
        }
        return out;
    }
    float c1[3];
    for (int i = 0; i < 3; ++i) {
        const float e = oetf_inverse_HLG_BT2100(*src[i]) / exposure;
        c1[i] = oetf_HLG_BT2100(signOf(e) * std::pow(std::fabs(12.0f * e), gamma) / 12.0f);
    }
    // The luma weights add up to 1, so saturation does not change luma. The value found here is
    // the one the forward pass used, and 1/S then undoes S exactly apart from rounding.
    const float y = luma709(c1[0], c1[1], c1[2]);
    for (int i = 0; i < 3; ++i) {
        const float c2 = (1.0f / S) * c1[i] + (1.0f - 1.0f / S) * y;
        *dst[i] = (c2 - L) / (1.0f - L);
    }
    return out;
}

// In all four matrices each row adds up to 1, so equal R, G and B stay equal and white is
// preserved.
const Matrix3 kBT2020toBT709{{{1.660491002108434, -0.58764113878855, -0.072849863319885},
                              {-0.12455047452159, 1.132899897125961, -0.008349422604369},
                              {-0.018150763354905, -0.100578898008007, 1.118729661362913}}};
const Matrix3 kBT709toBT2020{{{0.627403895934699, 0.329283038377884, 0.043313065687417},
                              {0.069097289358232, 0.919540395075459, 0.011362315566309},
                              {0.01639143887515, 0.088013307877226, 0.895595253247624}}};
const Matrix3 kBT2020toP3{{{1.343578252584332, -0.282179670526137, -0.061398582058196},
                           {-0.065297452789119, 1.075787915848575, -0.010490463059455},
                           {0.002821787261701, -0.019598494524494, 1.016776707262793}}};
const Matrix3 kP3toBT2020{{{0.753833034361722, 0.198597369052616, 0.047569596585662},
                           {0.045743848965358, 0.941777219811694, 0.012478931222948},
                           {-0.001210340354518, 0.01760171730109, 0.983608623053428}}};

floatTriple applyMatrix(const Matrix3& m, floatTriple v)
{
    // The sums are formed in double and narrowed once per channel.
    return {static_cast<float>(m.m[0][0] * v.r + m.m[0][1] * v.g + m.m[0][2] * v.b),
            static_cast<float>(m.m[1][0] * v.r + m.m[1][1] * v.g + m.m[1][2] * v.b),
            static_cast<float>(m.m[2][0] * v.r + m.m[2][1] * v.g + m.m[2][2] * v.b)};
}

// Limits a linear BT.2020 colour to non-negative P3 components and returns it in BT.2020; nothing
// is limited at the top. Colours with zero or negative luminance are returned unchanged.
floatTriple p3Limit(floatTriple rgb, bool keepLuminance, bool hueClip)
{
    const double y = 0.2627 * rgb.r + 0.678 * rgb.g + 0.0593 * rgb.b;
    if (y <= 0.0)
        return rgb;
    floatTriple p3 = applyMatrix(kBT2020toP3, rgb);
    float* c[3] = {&p3.r, &p3.g, &p3.b};
    if (!hueClip) {
        for (float* v : c)
            *v = std::max(*v, 0.0f);
    } else {
        // Both extremes are read before the loop, which overwrites the components they come from.
        const float mx = std::max({p3.r, p3.g, p3.b});
        const float mn = std::min({p3.r, p3.g, p3.b});
        for (float* v : c) {
            if (*v == mx)
                *v = std::max(mx, 0.0f);
            else if (mn <= 0.0f && *v == mn)
                *v = 0.0f;
            else if (mn <= 0.0f)
                *v = std::max((*v - mn) * mx / (mx - mn), 0.0f);
        }
    }
    floatTriple out = applyMatrix(kP3toBT2020, p3);
    if (keepLuminance) {
        const double yOut = 0.2627 * out.r + 0.678 * out.g + 0.0593 * out.b;
        if (yOut != 0.0) {
            // Raising components to 0 changes the luminance, so one common factor restores it
            // without altering the channel ratios.
            const double k = y / yOut;
            out = {static_cast<float>(out.r * k), static_cast<float>(out.g * k), static_cast<float>(out.b * k)};
        }
    }
    return out;
}

// Maps 0 to 0 and 1 to 1 and bends between them by d; d = 0 gives t itself. At t = 0 the division
// yields infinity, and the outer reciprocal turns that into 0.
double f(double t, double d)
{
    return 1.0 / ((1.0 - t) * (1.0 / t + d) + 1.0);
}

// Inverse of f() in its first argument, the root of d*y*t^2 + (1 - d*y)*t - y = 0. It divides by
// d, so d must not be 0; shadowCurve() leaves such calls out.
double g(double y, double d)
{
    // The closed form is 0/0 at y = 0; its limit there is 0.
    if (y == 0.0)
        return 0.0;
    return (d * y - 1.0 + std::sqrt((d * d + 4.0 * d) * y * y - 2.0 * d * y + 1.0)) / (2.0 * d * y);
}

namespace {

float shadowCurve(float x, float strength, float range, double (*curve)(double, double))
{
    if (std::fabs(x) <= range && strength != 0.0f) {
        // t runs from 1 at black to 0 at the edge of the range, and the curve fixes both ends, so
        // the result joins the untouched values without a step. With strength -0.485 and range
        // 0.398, x = 0.199 gives t = 0.5, f = 0.569 and a result of about 0.172.
        const double t = 1.0 - std::fabs(x) / range;
        return static_cast<float>(signOf(x) * (1.0 - curve(t, strength)) * range);
    }
    return x;
}

} // namespace

float shad_fwd(float x, float strength, float range)
{
    return shadowCurve(x, strength, range, &f);
}

float shad_rev(float x, float strength, float range)
{
    // The forward result stays within the same range, so the inverse takes the same branch for it,
    // given equal strength and range.
    return shadowCurve(x, strength, range, &g);
}

float shadow_comp(float x, bool inverse)
{
    // Both directions share these two values; they must stay the same for the inverse to undo the
    // forward curve.
    constexpr float strength = -0.485f;
    constexpr float range = 0.398f;
    return inverse ? shad_rev(x, strength, range) : shad_fwd(x, strength, range);
}

} // namespace velia
