// BT.2100 HLG and PQ transfer functions, and the Velia section's setter, which converts the
// HDR reference level and the knees when the conversion changes.
#include "veliaconversion.h"

#include "sectionjson.h"
#include "tavoconfig.h"

#include <cmath>

namespace {

// PQ (BT.2100).
constexpr double kPqM1 = 0.1593017578125;
constexpr double kPqM2 = 78.84375;
constexpr double kPqC1 = 0.8359375;
constexpr double kPqC2 = 18.8515625;
constexpr double kPqC3 = 18.6875;
// PQ signal of zero luminance (c1 to the power m2) and its complement.
constexpr double kPqZero = 7.309559025783966e-07;
constexpr double kPqScale = 0.9999992690440974;
// HLG (BT.2100).
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;
// BT.2100 luma weights.
constexpr double kLumaR = 0.2627;
constexpr double kLumaG = 0.678;
constexpr double kLumaB = 0.0593;

constexpr double kReferencePeak = 1000.0;

double withSignOf(double magnitude, double x)
{
    return x < 0 ? -magnitude : magnitude;
}

double hlgSystemGamma(double peak)
{
    return 1.2 + 0.42 * std::log10(peak / 1000.0);
}

double zeroIfNan(double v)
{
    return std::isnan(v) ? 0.0 : v;
}

} // namespace

double ve_oetf_hlg_bt2100(double e)
{
    const double m = std::fabs(e);
    const double v = m < 1.0 / 12.0 ? std::sqrt(3.0 * m) : kHlgA * std::log(12.0 * m - kHlgB) + kHlgC;
    return withSignOf(v, e);
}

double ve_oetf_inverse_hlg_bt2100(double v)
{
    const double m = std::fabs(v);
    const double e = m < 0.5 ? m * m / 3.0 : (std::exp((m - kHlgC) / kHlgA) + kHlgB) / 12.0;
    return withSignOf(e, v);
}

double ve_eotf_pq_bt2100(double v)
{
    const double p = std::pow(std::fabs(v) * kPqScale + kPqZero, 1.0 / kPqM2);
    const double y = std::pow(std::max(p - kPqC1, 0.0) / (kPqC2 - kPqC3 * p), 1.0 / kPqM1);
    return withSignOf(10000.0 * y, v);
}

double ve_eotf_inverse_pq_bt2100(double y)
{
    const double t = std::pow(std::fabs(y) / 10000.0, kPqM1);
    const double s = std::pow((kPqC1 + kPqC2 * t) / (1.0 + kPqC3 * t), kPqM2);
    return withSignOf((s - kPqZero) / kPqScale, y);
}

VE_RGBTuple ve_eotf_hlg_bt2100(VE_RGBTuple signal, double peak)
{
    const double gamma = hlgSystemGamma(peak);
    const double er = ve_oetf_inverse_hlg_bt2100(std::min(signal.red, 10.0));
    const double eg = ve_oetf_inverse_hlg_bt2100(std::min(signal.green, 10.0));
    const double eb = ve_oetf_inverse_hlg_bt2100(std::min(signal.blue, 10.0));
    const double ys = std::fabs(kLumaR * er + kLumaG * eg + kLumaB * eb);
    const double scale = std::pow(ys, gamma - 1.0) * peak;
    return {zeroIfNan(scale * er), zeroIfNan(scale * eg), zeroIfNan(scale * eb)};
}

VE_RGBTuple ve_eotf_inverse_hlg_bt2100(VE_RGBTuple light, double peak)
{
    const double gamma = hlgSystemGamma(peak);
    const double yd = std::fabs(kLumaR * light.red + kLumaG * light.green + kLumaB * light.blue) / peak;
    const double scale = std::pow(yd, (1.0 - gamma) / gamma) / peak;
    auto scene = [scale](double c) { return c == 0.0 ? 0.0 : zeroIfNan(scale * c); };
    return {ve_oetf_hlg_bt2100(scene(light.red)), ve_oetf_hlg_bt2100(scene(light.green)),
            ve_oetf_hlg_bt2100(scene(light.blue))};
}

double ve_pq_to_hlg(double level)
{
    const double y = ve_eotf_pq_bt2100(level / 100.0);
    return 100.0 * ve_eotf_inverse_hlg_bt2100({y, y, y}, kReferencePeak).green;
}

double ve_hlg_to_pq(double level)
{
    const double v = level / 100.0;
    return 100.0 * ve_eotf_inverse_pq_bt2100(ve_eotf_hlg_bt2100({v, v, v}, kReferencePeak).green);
}

namespace {

// What a change of conversion does to the HDR reference level and to the knees. The level
// and any converted knee go the same way: to HLG or to PQ signal levels.
enum class Level { Keep, ToHlg, ToPq };
enum class Knees {
    Keep,
    Swap,          // pre and post settings trade places
    Reset,         // knees to 100, amounts to 0
    PreKnee,       // preKnee converted
    PostKnee,      // postKnee converted
    SwapPreKnee,   // swap, the new preKnee converted from the old postKnee
    SwapPostKnee,  // swap, the new postKnee converted from the old preKnee
};

struct Change
{
    Level level;
    Knees knees;
};

constexpr Change kNo = {Level::Keep, Knees::Keep};
constexpr Change kSw = {Level::Keep, Knees::Swap};
constexpr Change kRs = {Level::Keep, Knees::Reset};
constexpr Change kHp = {Level::ToHlg, Knees::PreKnee};
constexpr Change kHq = {Level::ToHlg, Knees::PostKnee};
constexpr Change kHa = {Level::ToHlg, Knees::SwapPreKnee};
constexpr Change kHb = {Level::ToHlg, Knees::SwapPostKnee};
constexpr Change kHr = {Level::ToHlg, Knees::Reset};
constexpr Change kHs = {Level::ToHlg, Knees::Swap};
constexpr Change kPp = {Level::ToPq, Knees::PreKnee};
constexpr Change kPq = {Level::ToPq, Knees::PostKnee};
constexpr Change kPa = {Level::ToPq, Knees::SwapPreKnee};
constexpr Change kPb = {Level::ToPq, Knees::SwapPostKnee};
constexpr Change kPr = {Level::ToPq, Knees::Reset};
constexpr Change kPs = {Level::ToPq, Knees::Swap};

// Row: the new conversion, column: the stored one; both 1 "HLG to SDR" .. 8 "PQ to HLG".
constexpr Change kChanges[8][8] = {
    /* HLG to SDR   */ {kNo, kSw, kNo, kHp, kHa, kHp, kRs, kHr},
    /* SDR to HLG   */ {kSw, kNo, kSw, kHb, kHq, kHb, kRs, kHr},
    /* HLG Compress */ {kNo, kSw, kNo, kHp, kHa, kHp, kRs, kHr},
    /* PQ to SDR    */ {kPp, kPa, kPp, kNo, kSw, kNo, kPr, kRs},
    /* SDR to PQ    */ {kPb, kPq, kPb, kSw, kNo, kSw, kPr, kRs},
    /* PQ Compress  */ {kPp, kPa, kPp, kNo, kSw, kNo, kPr, kNo},
    /* HLG to PQ    */ {kRs, kRs, kRs, kHr, kHr, kHr, kNo, kHs},
    /* PQ to HLG    */ {kPr, kPr, kPr, kRs, kRs, kNo, kPs, kNo},
};

struct Levels
{
    double preKnee, preAmount, postKnee, postAmount, hdrRef;
};

Levels applyChange(const Change& change, const Levels& in)
{
    auto convert = [&change](double level) {
        switch (change.level) {
        case Level::ToHlg: return ve_pq_to_hlg(level);
        case Level::ToPq: return ve_hlg_to_pq(level);
        case Level::Keep: break;
        }
        return level;
    };
    Levels out = in;
    out.hdrRef = convert(in.hdrRef);
    const Levels swapped = {in.postKnee, in.postAmount, in.preKnee, in.preAmount, out.hdrRef};
    switch (change.knees) {
    case Knees::Keep: break;
    case Knees::Swap: out = swapped; break;
    case Knees::Reset: out = {100.0, 0.0, 100.0, 0.0, out.hdrRef}; break;
    case Knees::PreKnee: out.preKnee = convert(in.preKnee); break;
    case Knees::PostKnee: out.postKnee = convert(in.postKnee); break;
    case Knees::SwapPreKnee:
        out = swapped;
        out.preKnee = convert(in.postKnee);
        break;
    case Knees::SwapPostKnee:
        out = swapped;
        out.postKnee = convert(in.preKnee);
        break;
    }
    return out;
}

const std::initializer_list<sectionjson::Field> kVeliaFields = {
    {"enabled"}, {"gammaComp"}, {"conversion"}, {"mode"}, {"method"}, {"sourceRange"},
    {"hdrRef"}, {"sdrRef"}, {"hdrPeak"}, {"sdrEotf"}, {"preKnee"}, {"preAmount"},
    {"postKnee"}, {"postAmount"}, {"clamping"}, {"implementation"}};

} // namespace

bool TavoConfig::setVeliaConfig(const OAIVeliaConfig& config, bool reset)
{
    OAIVeliaConfig stored = veliaConfig();
    const bool hadConversion = stored.is_conversion_Set();
    const int oldConversion = stored.getConversion().getValue();

    if (reset) {
        const bool enabled = stored.isEnabled();
        stored = OAIVeliaConfig();
        filloutDefaults(stored);
        stored.setEnabled(enabled);
    }
    OAIVeliaConfig section = sectionjson::merged(stored, config, kVeliaFields);

    const int newConversion = config.getConversion().getValue();
    if (!reset && hadConversion && config.is_conversion_Set() && newConversion >= 1
        && newConversion <= 8 && oldConversion >= 1 && oldConversion <= 8) {
        const Levels levels = applyChange(
            kChanges[newConversion - 1][oldConversion - 1],
            {section.getPreKnee(), section.getPreAmount(), section.getPostKnee(),
             section.getPostAmount(), section.getHdrRef()});
        section.setPreKnee(levels.preKnee);
        section.setPreAmount(levels.preAmount);
        section.setPostKnee(levels.postKnee);
        section.setPostAmount(levels.postAmount);
        section.setHdrRef(levels.hdrRef);
    }

    // Conversions that involve PQ work on display light.
    if (section.getConversion().getValue() >= OAIVeliaConversion::PQ_TO_SDR)
        section.setMode(OAIVeliaMode(QStringLiteral("Display Light")));
    return insert(section);
}
