/*
 * Turns coded signals into linear light and back, builds the matrices between gamuts, and reads a
 * colour space out of a table name. A caller gets a Space from spaceOf, takes a signal to light in
 * that space's own gamut with linearOf, applies the matrix from conversion, and hands the result
 * to the target space's signalOf, which applies the limits and then encodes. Light is relative
 * throughout, with 1.0 as the common white. The only state is constant: tables and LogC4 constants
 * set up at program start, and two matrices built on first use.
 */
#include "standin_colour.h"

#include "engine_math.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

// Absolute curves are divided by this after decoding and multiplied by it before encoding, so 1000
// cd/m² is 4.926 in relative light.
constexpr double kWhiteNits = 203.0; // BT.2408's HDR reference white
// Both HLG directions must be given the same peak, since the system gamma depends on it and they
// would otherwise not undo each other.
constexpr float kHlgPeak = 1000.0f;

// --- Gamuts: CIE xy of the red, green and blue primaries and of the white -------------------

struct Chromaticities
{
    Gamut gamut;
    // The order matters: rgbToXyz takes rows 0 to 2 as the matrix columns for R, G and B, and row
    // 3 as the white.
    double xy[4][2]; // red, green, blue, white
};

// Sharing one pair of numbers makes the D65 gamuts' whites exactly equal, so conversion skips
// adaptation between them.
constexpr double kD65[2] = {0.3127, 0.3290};

const Chromaticities kGamuts[] = {
    {Gamut::BT709, {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {kD65[0], kD65[1]}}},
    {Gamut::BT2020, {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {kD65[0], kD65[1]}}},
    {Gamut::P3D65, {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {kD65[0], kD65[1]}}},
    {Gamut::P3DCI, {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}}},
    {Gamut::SGamut3, {{0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}, {kD65[0], kD65[1]}}},
    {Gamut::SGamut3Cine, {{0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}, {kD65[0], kD65[1]}}},
    {Gamut::AWG3, {{0.6840, 0.3130}, {0.2210, 0.8480}, {0.0861, -0.1020}, {kD65[0], kD65[1]}}},
    {Gamut::AWG4, {{0.7347, 0.2653}, {0.1424, 0.8576}, {0.0991, -0.0308}, {kD65[0], kD65[1]}}},
    {Gamut::VGamut, {{0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}, {kD65[0], kD65[1]}}},
    {Gamut::RWG, {{0.780308, 0.304253}, {0.121595, 1.493994}, {0.095612, -0.084589}, {kD65[0], kD65[1]}}},
    {Gamut::CinemaGamut, {{0.740, 0.270}, {0.170, 1.140}, {0.080, -0.100}, {kD65[0], kD65[1]}}},
    {Gamut::AP1, {{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, {0.32168, 0.33767}}},
    {Gamut::AP1D65, {{0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, {kD65[0], kD65[1]}}},
};

// The product acts on column vectors, so b is applied first and a second.
Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    // The zero start is required, because the loops add into the elements.
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m.m[i][j] += a.m[i][k] * b.m[k][j];
    return m;
}

// Adjugate over determinant. The matrix must not be singular; three primaries that do not lie on
// one line meet this.
Matrix3 invert(const Matrix3& a)
{
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows follow j and columns follow i, which transposes the cofactors, and the cyclic
            // steps carry their signs. For i=0, j=1 this gives m21·m02 - m22·m01, already negated,
            // so no separate sign factor is needed.
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r.m[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

Matrix3 diagonal(double a, double b, double c)
{
    return {{{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
}

const Chromaticities& chromaticities(Gamut g)
{
    // The result is dereferenced directly, so a gamut that gets here must have a row in kGamuts.
    // XYZ has none, and rgbToXyz answers it before the lookup. A new enumerator needs a row too.
    return *std::find_if(std::begin(kGamuts), std::end(kGamuts), [g](const Chromaticities& c) { return c.gamut == g; });
}

// Scales the colour to Y = 1, so y must not be zero. D65 gives X = 0.3127 / 0.3290 = 0.9505 and Z
// = 1.0891. A negative y, as in some camera blues, flips the signs of X and Z, and the primary's
// scale in rgbToXyz turns them back.
void xyToXYZ(const double xy[2], double XYZ[3])
{
    XYZ[0] = xy[0] / xy[1];
    XYZ[1] = 1.0;
    XYZ[2] = (1.0 - xy[0] - xy[1]) / xy[1];
}

// RGB to XYZ of a gamut, and its white in XYZ.
Matrix3 rgbToXyz(Gamut g, double white[3])
{
    // XYZ is its own RGB, hence the identity. The white is filled in only so that the output is
    // defined; conversion does not adapt to or from XYZ.
    if (g == Gamut::XYZ) {
        xyToXYZ(kD65, white);
        return diagonal(1, 1, 1);
    }
    const Chromaticities& c = chromaticities(g);
    Matrix3 p{};
    for (int i = 0; i < 3; ++i) {
        double XYZ[3];
        xyToXYZ(c.xy[i], XYZ);
        for (int row = 0; row < 3; ++row)
            p.m[row][i] = XYZ[row];
    }
    xyToXYZ(c.xy[3], white);
    const Matrix3 inv = invert(p);
    // Solves for the amount of each primary that makes RGB (1, 1, 1) land on the white. As each
    // column has Y = 1, these amounts are the luminance weights: about 0.2126, 0.7152 and 0.0722
    // for BT.709.
    double s[3] = {};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            s[i] += inv.m[i][k] * white[k];
    return multiply(p, diagonal(s[0], s[1], s[2]));
}

const Matrix3 kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};

// --- Encodings ------------------------------------------------------------------------------

// Sony S-Log3 (Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3).
constexpr double kSLog3Cut = 171.2102946929 / 1023.0;
// ARRI LogC3 at EI 800.
constexpr double kLogC3[] = {0.010591, 5.555556, 0.052272, 0.247190, 0.385537, 5.367655, 0.092809};
// Panasonic V-Log.
constexpr double kVLogCut = 0.181, kVLogB = 0.00873, kVLogC = 0.241514, kVLogD = 0.598206;
// RED Log3G10 (v3).
constexpr double kLog3G10A = 0.224282, kLog3G10B = 155.975327, kLog3G10C = 0.01, kLog3G10G = 15.1927;
// Canon Log 2 and Canon Log 3 (Canon's published curves, 0.9 of linear for 100 % reflectance).
constexpr double kCLog2[] = {0.092864125, 0.24136077, 87.099375};
constexpr double kCLog3[] = {0.097465473, 0.12783901, 0.36726845, 14.98325, 0.15277891, 0.12512219, 1.9754798,
                             0.12240537};
constexpr double kCanonScale = 0.9;
// ACEScct (S-2016-001).
constexpr double kAcesCctCut = 0.155251141552511, kAcesCctA = 10.5402377416545, kAcesCctB = 0.0729055341958355;
// SMPTE ST 428-1: X'Y'Z' = (XYZ x 48 / 52.37)^(1/2.6) with white at 48 cd/m².
constexpr double kXyzScale = 48.0 / 52.37;

struct LogC4Constants
{
    double a, b, c, s, t;
};

// Derives the curve's constants at full double precision instead of storing rounded ones. c is the
// code of black (95 / 1023) and b the code range above it.
LogC4Constants logC4Constants()
{
    LogC4Constants k{};
    k.a = (std::pow(2.0, 18.0) - 16.0) / 117.45;
    k.b = (1023.0 - 95.0) / 1023.0;
    k.c = 95.0 / 1023.0;
    // The slope of the logarithmic branch at code 0, in light per unit of code.
    k.s = (7.0 * std::log(2.0) * std::pow(2.0, 7.0 - 14.0 * k.c / k.b)) / (k.a * k.b);
    // The light at which the logarithmic branch reaches code 0, about -0.018; encode changes
    // branch here.
    k.t = (std::pow(2.0, 14.0 * (-k.c / k.b) + 6.0) - 64.0) / k.a;
    return k;
}

const LogC4Constants kLogC4 = logC4Constants();

} // namespace

double decode(Encoding e, double x)
{
    switch (e) {
    case Encoding::Linear: return x;
    // Negative codes become black, because pow of a negative base with a fractional exponent is
    // NaN. The other display gammas do the same.
    case Encoding::Sdr: return std::pow(std::max(x, 0.0), 2.4);
    case Encoding::Gamma26: return std::pow(std::max(x, 0.0), 2.6);
    case Encoding::XyzGamma26: return std::pow(std::max(x, 0.0), 2.6) / kXyzScale;
    case Encoding::Hlg: {
        // Three equal channels make a grey, for which the system gamma has one defined result, so
        // a single channel can be read back. Code 0.75 comes out near 203 cd/m², which is 1.0.
        // Coloured pixels must go through linearOf.
        const floatTriple nits = velia::eotf_HLG_BT2100({float(x), float(x), float(x)}, kHlgPeak);
        return nits.r / kWhiteNits;
    }
    case Encoding::Pq: return engines::pq::decode(float(std::max(x, 0.0))) / kWhiteNits;
    case Encoding::SLog3:
        // The curve is defined on 10-bit words. Word 420 gives 10^0 x 0.19 - 0.01 = 0.18, mid
        // grey, and word 95 gives 0 on the straight part.
        return x >= kSLog3Cut ? std::pow(10.0, (x * 1023.0 - 420.0) / 261.5) * (0.18 + 0.01) - 0.01
                              : (x * 1023.0 - 95.0) * 0.01125 / (171.2102946929 - 95.0);
    case Encoding::LogC3: {
        const double* k = kLogC3;
        // The break is kept as light, so its code is worked out here: 5.367655 x 0.010591 +
        // 0.092809 = 0.14966.
        return x > k[5] * k[0] + k[6] ? (std::pow(10.0, (x - k[4]) / k[3]) - k[2]) / k[1] : (x - k[6]) / k[5];
    }
    case Encoding::LogC4:
        return x >= 0.0 ? (std::pow(2.0, 14.0 * (x - kLogC4.c) / kLogC4.b + 6.0) - 64.0) / kLogC4.a
                        : (x - kLogC4.c) * kLogC4.s + kLogC4.t;
    case Encoding::CanonLog2: {
        const double* k = kCLog2;
        // The curve is mirrored about code k[0], which is black: codes below it give negative
        // light by the same formula with the sign turned.
        const double v = x < k[0] ? -(std::pow(10.0, (k[0] - x) / k[1]) - 1.0) / k[2]
                                  : (std::pow(10.0, (x - k[0]) / k[1]) - 1.0) / k[2];
        return v * kCanonScale;
    }
    case Encoding::CanonLog3: {
        const double* k = kCLog3;
        double v;
        if (x < k[0])
            v = -(std::pow(10.0, (k[1] - x) / k[2]) - 1.0) / k[3];
        else if (x <= k[4])
            v = (x - k[5]) / k[6];
        else
            v = (std::pow(10.0, (x - k[7]) / k[2]) - 1.0) / k[3];
        return v * kCanonScale;
    }
    // Code 0.125 is black, and both branches give 0.01 at the cut of 0.181.
    case Encoding::VLog: return x < kVLogCut ? (x - 0.125) / 5.6 : std::pow(10.0, (x - kVLogD) / kVLogC) - kVLogB;
    case Encoding::Log3G10:
        // Code 0 stands for -0.01, not black; the two branches meet there.
        return x < 0.0 ? x / kLog3G10G - kLog3G10C : (std::pow(10.0, x / kLog3G10A) - 1.0) / kLog3G10B - kLog3G10C;
    case Encoding::AcesCct:
        return x <= kAcesCctCut ? (x - kAcesCctB) / kAcesCctA : std::pow(2.0, x * 17.52 - 9.72);
    }
    return x;
}

double encode(Encoding e, double v)
{
    switch (e) {
    case Encoding::Linear: return v;
    case Encoding::Sdr: return std::pow(std::max(v, 0.0), 1.0 / 2.4);
    case Encoding::Gamma26: return std::pow(std::max(v, 0.0), 1.0 / 2.6);
    // The scale goes on before the root, the reverse of decode, so white encodes as (48 /
    // 52.37)^(1 / 2.6) = 0.967 and not 1.
    case Encoding::XyzGamma26: return std::pow(std::max(v * kXyzScale, 0.0), 1.0 / 2.6);
    case Encoding::Hlg: {
        const float nits = float(std::max(v, 0.0) * kWhiteNits);
        return velia::eotf_inverse_HLG_BT2100({nits, nits, nits}, kHlgPeak).r;
    }
    // PQ ends at 10000 cd/m², so relative light above about 49.26 is held at the top code.
    case Encoding::Pq: return engines::pq::encode(float(std::clamp(v * kWhiteNits, 0.0, 10000.0)));
    case Encoding::SLog3:
        // 0.01125 is the light at word 171.21, the cut decode uses, so both directions change
        // branch at the same point.
        return v >= 0.01125 ? (420.0 + std::log10((v + 0.01) / (0.18 + 0.01)) * 261.5) / 1023.0
                            : (v * (171.2102946929 - 95.0) / 0.01125 + 95.0) / 1023.0;
    case Encoding::LogC3: {
        const double* k = kLogC3;
        return v > k[0] ? k[3] * std::log10(k[1] * v + k[2]) + k[4] : k[5] * v + k[6];
    }
    case Encoding::LogC4:
        return v >= kLogC4.t ? (std::log2(kLogC4.a * v + 64.0) - 6.0) / 14.0 * kLogC4.b + kLogC4.c
                             : (v - kLogC4.t) / kLogC4.s + kLogC4.c;
    case Encoding::CanonLog2: {
        const double* k = kCLog2;
        const double w = v / kCanonScale;
        // Each branch keeps the logarithm's argument at 1 or more, so negative light never reaches
        // log10 as a negative number.
        return w < 0.0 ? k[0] - k[1] * std::log10(1.0 - k[2] * w) : k[0] + k[1] * std::log10(1.0 + k[2] * w);
    }
    case Encoding::CanonLog3: {
        const double* k = kCLog3;
        const double w = v / kCanonScale;
        // The straight part's ends are derived from the codes decode tests, giving about -0.014
        // and 0.014, so the directions cannot drift apart if a constant is edited.
        const double lo = (k[0] - k[5]) / k[6], hi = (k[4] - k[5]) / k[6];
        if (w < lo)
            return k[1] - k[2] * std::log10(1.0 - k[3] * w);
        if (w <= hi)
            return k[6] * w + k[5];
        return k[7] + k[2] * std::log10(1.0 + k[3] * w);
    }
    case Encoding::VLog:
        return v < 0.01 ? 5.6 * v + 0.125 : kVLogC * std::log10(v + kVLogB) + kVLogD;
    case Encoding::Log3G10:
        return v < -kLog3G10C ? (v + kLog3G10C) * kLog3G10G : kLog3G10A * std::log10((v + kLog3G10C) * kLog3G10B + 1.0);
    case Encoding::AcesCct:
        // 0.0078125 is 2^-7, and (-7 + 9.72) / 17.52 = 0.15525, the code at which decode changes
        // branch.
        return v <= 0.0078125 ? kAcesCctA * v + kAcesCctB : (std::log2(std::max(v, 1e-10)) + 9.72) / 17.52;
    }
    return v;
}

Matrix3 conversion(Gamut from, Gamut to)
{
    double wFrom[3], wTo[3];
    const Matrix3 toXyz = rgbToXyz(from, wFrom);
    const Matrix3 fromXyz = invert(rgbToXyz(to, wTo));
    // Y is 1 for both whites, so comparing X and Z is enough. Naming XYZ here keeps a gamut's own
    // white: P3DCI to XYZ gives the DCI white, not D65.
    const bool sameWhite = from == Gamut::XYZ || to == Gamut::XYZ
        || (std::fabs(wFrom[0] - wTo[0]) < 1e-9 && std::fabs(wFrom[2] - wTo[2]) < 1e-9);
    if (sameWhite)
        return multiply(fromXyz, toXyz);
    double a[3] = {}, b[3] = {};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            a[i] += kBradford.m[i][k] * wFrom[k];
            b[i] += kBradford.m[i][k] * wTo[k];
        }
    // Read from the right: into Bradford cone responses, each scaled by target white over source
    // white, and back to XYZ. The source white thus lands exactly on the target white, and RGB (1,
    // 1, 1) stays (1, 1, 1).
    const Matrix3 adapt = multiply(invert(kBradford), multiply(diagonal(b[0] / a[0], b[1] / a[1], b[2] / a[2]), kBradford));
    return multiply(fromXyz, multiply(adapt, toXyz));
}

// renderTable relies on this to compute one grey axis and reuse it for each channel. A true answer
// for an encoding that mixes channels would give wrong colours away from grey.
bool separable(const Space& s)
{
    return s.encoding != Encoding::Hlg;
}

// The peak, P3 limit and extended flag are not looked at here; for extended spaces the caller
// shifts the code levels before the call.
floatTriple linearOf(const Space& s, floatTriple e)
{
    if (s.encoding == Encoding::Hlg) {
        const floatTriple nits = velia::eotf_HLG_BT2100(e, kHlgPeak);
        return {float(nits.r / kWhiteNits), float(nits.g / kWhiteNits), float(nits.b / kWhiteNits)};
    }
    return {float(decode(s.encoding, e.r)), float(decode(s.encoding, e.g)), float(decode(s.encoding, e.b))};
}

// The order is P3 limit, then peak, then encoding. Raising a negative P3 channel to zero can raise
// BT.2020 channels, so the peak is cut afterwards to hold for the final light.
floatTriple signalOf(const Space& s, floatTriple v)
{
    if (s.constrainP3) {
        // Colours outside P3 (D65) are brought to its edge; the spaces that name it are BT.2020.
        static const Matrix3 toP3 = conversion(Gamut::BT2020, Gamut::P3D65);
        // Built once even when several table-writing threads arrive together, as the language
        // guarantees for local statics. Only negative P3 channels are cut below; bright ones pass
        // on to the peak limit.
        static const Matrix3 fromP3 = conversion(Gamut::P3D65, Gamut::BT2020);
        const floatTriple p3 = velia::applyMatrix(toP3, v);
        v = velia::applyMatrix(fromP3, {std::max(p3.r, 0.0f), std::max(p3.g, 0.0f), std::max(p3.b, 0.0f)});
    }
    if (s.peakNits > 0.0f) {
        // A peak of 1000 cd/m² caps each channel at 4.926. Channels are cut separately, so a
        // bright colour can change hue.
        const float top = float(s.peakNits / kWhiteNits);
        v = {std::min(v.r, top), std::min(v.g, top), std::min(v.b, top)};
    }
    if (s.encoding == Encoding::Hlg) {
        const auto nits = [](float x) { return float(std::max(x, 0.0f) * kWhiteNits); };
        return velia::eotf_inverse_HLG_BT2100({nits(v.r), nits(v.g), nits(v.b)}, kHlgPeak);
    }
    return {float(encode(s.encoding, v.r)), float(encode(s.encoding, v.g)), float(encode(s.encoding, v.b))};
}

// --- Table names ----------------------------------------------------------------------------

namespace {

struct Named
{
    // A case-sensitive prefix of the table name, not the whole name.
    const char* name;
    Encoding encoding;
    Gamut gamut;
    float peakNits = 0.0f; // the output limited to this display light, as the name says
};

// Longest names first where one begins another.
const Named kNames[] = {
    {"Slog3Sgamut3Cine", Encoding::SLog3, Gamut::SGamut3Cine},
    {"Slog3Sgamut3", Encoding::SLog3, Gamut::SGamut3},
    {"Slog3BT2020", Encoding::SLog3, Gamut::BT2020},
    {"Slog2020", Encoding::SLog3, Gamut::BT2020},
    {"LogC4", Encoding::LogC4, Gamut::AWG4},
    {"LogC", Encoding::LogC3, Gamut::AWG3},
    {"Vlog", Encoding::VLog, Gamut::VGamut},
    {"RedLog3G10", Encoding::Log3G10, Gamut::RWG},
    {"CanonLog2", Encoding::CanonLog2, Gamut::CinemaGamut},
    {"CanonLog3", Encoding::CanonLog3, Gamut::CinemaGamut},
    {"HLG709", Encoding::Hlg, Gamut::BT709},
    {"HLG", Encoding::Hlg, Gamut::BT2020},
    {"rec2020_hlg", Encoding::Hlg, Gamut::BT2020},
    {"Rec2020PQ1000", Encoding::Pq, Gamut::BT2020, 1000.0f},
    {"rec2020_pq", Encoding::Pq, Gamut::BT2020},
    {"HDR10", Encoding::Pq, Gamut::BT2020},
    {"HDR", Encoding::Pq, Gamut::BT2020}, // HDR<peak>: PQ mastered to that peak
    {"P3D65PQ", Encoding::Pq, Gamut::P3D65, 1000.0f}, // the output "PQ P3D65 1000 Nits"
    {"P3D65HDR", Encoding::Pq, Gamut::P3D65},
    {"P3DciGamma26", Encoding::Gamma26, Gamut::P3DCI},
    {"XYZGamma26", Encoding::XyzGamma26, Gamut::XYZ},
    {"BT709", Encoding::Sdr, Gamut::BT709},
    {"Rec709", Encoding::Sdr, Gamut::BT709},
    {"rec709", Encoding::Sdr, Gamut::BT709},
    {"ACEScct", Encoding::AcesCct, Gamut::AP1},
};

} // namespace

// Tries each prefix in turn and accepts one only if everything after it is understood. For
// "HDR600_ConstrainP3" the prefix "HDR" leaves "600_ConstrainP3", the digits become the peak, the
// variant is removed, and nothing remains. On false, *space is left untouched.
bool spaceOf(const std::string& name, Space* space)
{
    for (const Named& n : kNames) {
        const std::size_t length = std::strlen(n.name);
        if (name.compare(0, length, n.name) != 0)
            continue;
        std::string rest = name.substr(length);
        Space s{n.encoding, n.gamut, n.peakNits};
        const bool digits = !rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]));
        if (std::strcmp(n.name, "HDR") == 0) {
            // "HDR48" .. "HDR4000": PQ limited to that peak ("HDR10" is PQ itself)
            if (!digits)
                continue;
            s.peakNits = float(std::atoi(rest.c_str()));
            // When the name ends in digits the search finds nothing, and the minimum turns that
            // into erasing the whole rest.
            rest.erase(0, std::min(rest.find_first_not_of("0123456789"), rest.size()));
        } else if (digits) {
            // A digit after any other prefix means a different name. "HDR1000" begins with "HDR10"
            // but leaves "00", so it is passed over here and matched later by "HDR" with a peak of
            // 1000.
            continue;
        }
        // What follows the space: its range and clamp variants ("Clamp100", the TV tables'
        // "legal" and "extended", which the picture reaches converted to full range alike, and
        // the "Unity" tables, the same conversion).
        s.constrainP3 = rest.find("ConstrainP3") != std::string::npos;
        // Only this exact spelling sets the flag; "Extended" and "_extended" are merely removed
        // below.
        s.extended = rest.find("_Extended") != std::string::npos;
        // "_Extended" must come before "Extended", or the underscore would be left over and the
        // name refused.
        for (const char* variant : {"_ConstrainP3", "_Clamp100", "_Extended", "Extended", "_extended", "_legal",
                                    "_Unity"}) {
            const std::size_t at = rest.find(variant);
            if (at != std::string::npos)
                rest.erase(at, std::strlen(variant));
        }
        // An unknown remainder rules out this prefix only; the search goes on with the later
        // entries.
        if (!rest.empty())
            continue;
        *space = s;
        return true;
    }
    return false;
}

} // namespace standin
