/*
 * Holds the one parameter block of the conversion and computes the conversion itself on float RGB.
 * deriveVeliaParams fills the block from the settings; a ProcessSteps turns its direction, mode
 * and amounts into a list of steps. The list is split at the first step that mixes the channels:
 * channelPart runs what comes before on single values, mixedPart the rest on whole triplets.
 * Derive the settings before building a ProcessSteps, as one built earlier keeps its old list. The
 * block has no lock.
 */
#include "velia_model.h"

#include "engine_math.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace velia {

using engines::isOneOf;
using engines::signOf;

namespace {

VeliaParams g_params;

bool towardsHdr(int d)
{
    return d == SdrToHlg || d == SdrToPq || d == HlgToPq;
}

// HLG signal of the luminance that a PQ signal level stands for at the peak.
float pqLevelAsHlg(float pqSignal, float peak)
{
    const float nits = eotf_PQ_BT2100(pqSignal);
    return eotf_inverse_HLG_BT2100({nits, nits, nits}, peak).r;
}

float hlgGreyDisplay(float hlg, float peak)
{
    return eotf_HLG_BT2100({hlg, hlg, hlg}, peak).r;
}

} // namespace

VeliaParams& veliaParams()
{
    return g_params;
}

void resetVeliaParams()
{
    g_params = VeliaParams();
}

int getCurrentDirection(int conversion)
{
    // Conversion codes lie one above the direction values, in the same order; an unknown code is
    // taken as HlgToSdr.
    if (conversion >= config::ConvHlgToSdr && conversion <= config::ConvPqToHlg)
        return conversion - 1;
    return HlgToSdr;
}

void deriveVeliaParams(const VeliaSettings& s)
{
    VeliaParams& p = g_params;
    p.direction = getCurrentDirection(s.conversion);
    p.mode = s.mode == config::ModeDisplayLight ? 0 : 1;

    // The pre settings go to whichever roll-off runs first. ProcessSteps runs stage 2 before stage
    // 1 for these directions and stage 1 first for the others, so this pairing and that order must
    // change together.
    const bool up = towardsHdr(p.direction);
    const float stage1Knee = static_cast<float>(up ? s.postKnee : s.preKnee);
    const float stage1Amount = static_cast<float>(up ? s.postAmount : s.preAmount);
    const float stage2Knee = static_cast<float>(up ? s.preKnee : s.postKnee);
    const float stage2Amount = static_cast<float>(up ? s.preAmount : s.postAmount);
    qDebug() << "stage1Knee" << stage1Knee;
    qDebug() << "stage1CompExp" << stage1Amount;
    qDebug() << "stage2Knee" << stage2Knee;
    qDebug() << "stage2CompExp" << stage2Amount;
    p.c1 = stage2Amount;
    p.c2 = stage1Amount;
    p.k1 = stage2Knee / 100.0f;
    p.k2 = stage1Knee / 100.0f;

    switch (s.clamping) {
    case config::ClampNone: p.clamping = 0; break;
    case config::ClampSubBlacks: p.clamping = 1; break;
    case config::Clamp5To105: p.clamping = 3; break;
    case config::Clamp0To100: p.clamping = 4; break;
    default: p.clamping = 2; break;
    }
    switch (s.sdrEotf) {
    case config::Eotf22: p.sdr_style = 1; break;
    case config::EotfPiecewise24: p.sdr_style = 2; break;
    case config::EotfPiecewise22: p.sdr_style = 3; break;
    default: p.sdr_style = 0; break;
    }
    p.lumaMax = s.method == config::MethodLuma ? 0 : 1;

    p.hlgRef = static_cast<float>(s.hdrRef);
    p.sdrRef = static_cast<float>(s.sdrRef);
    p.L_W = static_cast<float>(s.hdrPeak);
    p.hlgKnee = p.k2;
    p.hlgRefFloat = p.hlgRef / 100.0f;

    // With PQ input, stage 1 runs after NitsToHlgAtLW, on an HLG signal, so its knee has to be an
    // HLG level at the same peak L_W. The range test relies on the order of the direction
    // constants.
    if (p.direction >= PqToSdr && p.direction <= PqToHlg) {
        p.hlgRefFloat = pqLevelAsHlg(p.hlgRef / 100.0f, p.L_W);
        p.hlgKnee = pqLevelAsHlg(p.k2, p.L_W);
    }

    p.comp100 = s.gammaComp && p.mode == 0 && isOneOf(p.direction, {HlgToSdr, SdrToHlg, PqToSdr, SdrToPq});
    // ProcessSteps picks its peak by the same rule; if the two differed, scale would no longer
    // bring one reference level onto the other.
    const float peak = p.comp100 ? 400.0f : p.L_W;

    const float sdrRef = p.sdrRef / 100.0f;
    const bool down = p.direction == HlgToSdr || p.direction == PqToSdr;
    const bool upSdr = p.direction == SdrToHlg || p.direction == SdrToPq;
    if (down || upSdr) {
        float hdrLevel;
        float sdrLevel;
        if (p.mode == 1) {
            // Scene light takes SDR as a plain square, matching the SignedSquare and SignedSqrt
            // steps.
            hdrLevel = oetf_inverse_HLG_BT2100(p.hlgRefFloat);
            sdrLevel = sdrRef * sdrRef;
        } else {
            hdrLevel = hlgGreyDisplay(p.hlgRefFloat, peak);
            sdrLevel = eotf_sdr(sdrRef, p.sdr_style, false);
        }
        // With hdrLevel 0.25 and sdrLevel 0.81 the factor is 3.24 going down and about 0.309 going
        // up. The divisor must not be 0. Directions without SDR have no Scale step and leave scale
        // as it was.
        p.scale = down ? sdrLevel / hdrLevel : hdrLevel / sdrLevel;
    }
}

floatTriple process(float R, float G, float B)
{
    // The step list is built anew on each call, so a loop over many points does better to keep one
    // ProcessSteps, as RenderLut does.
    return ProcessSteps().run(R, G, B);
}

namespace {

// Stage 2 on the luma or the largest component: all three follow its roll-off in proportion.
floatTriple rollLumaOrMax(floatTriple v, bool lumaMax, bool bt2020, float headroom, float knee, bool inverse)
{
    float m;
    if (lumaMax)
        m = std::max({v.r, v.g, v.b});
    else if (bt2020)
        m = 0.2627f * v.r + 0.678f * v.g + 0.0593f * v.b;
    else
        m = 0.2126f * v.r + 0.7152f * v.g + 0.0722f * v.b;
    if (m == 0.0f)
        return v;
    // One common factor keeps the ratios between the components. If the largest of {0.8, 0.4, 0.2}
    // rolls off to 0.6, k is 0.75 and the result is {0.6, 0.3, 0.15}.
    const float k = rollOffAt(m, headroom, knee, inverse) / m;
    return {v.r * k, v.g * k, v.b * k};
}

} // namespace

ProcessSteps::ProcessSteps() : ProcessSteps(g_params) {}

// peakGamma is computed from the member peak, and members are initialised in the order of their
// declaration, so peak must be declared before it.
ProcessSteps::ProcessSteps(const VeliaParams& p)
    : sdrStyle(p.sdr_style), lumaMax(p.lumaMax != 0), scale(p.scale), peak(p.comp100 ? 400.0f : p.L_W),
      peakGamma(hlgSystemGamma(peak)), lw(p.L_W), lwGamma(hlgSystemGamma(p.L_W)), knee1(p.hlgKnee), knee2(p.k1),
      headroom1(rollOffHeadroom(p.c2)), headroom2(rollOffHeadroom(p.c1)), clamp(clampRange(p.clamping))
{
    const int d = p.direction;
    const bool down = d == HlgToSdr || d == PqToSdr;
    const bool up = d == SdrToHlg || d == SdrToPq;
    const bool scene = p.mode == 1;
    // steps needs room for the longest chain, 11 entries: for example PqToSdr in display light
    // with both roll-offs and comp100.
    auto add = [this](Step s) { steps[count++] = s; };

    if (p.comp100 && up)
        add(ShadowLift);
    // PQ input becomes an HLG signal at L_W first, so that the steps after it serve HLG and PQ
    // sources alike.
    if (isOneOf(d, {PqToSdr, PqCompress, PqToHlg})) {
        add(PqToNits);
        add(NitsToHlgAtLW);
    }
    if (p.c2 > 0.0f && isOneOf(d, {HlgToSdr, HlgCompress, PqToSdr, PqCompress, PqToHlg}))
        add(Stage1Compress);
    if (p.c1 > 0.0f && isOneOf(d, {SdrToHlg, SdrToPq, HlgToPq}))
        add(d == HlgToPq ? Stage2Expand2020 : Stage2Expand709);
    if (down) {
        if (scene) {
            add(HlgToScene);
            add(Scale);
            add(ToBT709);
            add(SignedSqrt);
        } else {
            add(HlgToSceneLimited);
            add(OotfAtPeak);
            add(Scale);
            add(ToBT709);
            add(SdrInverse);
        }
    } else if (up) {
        if (scene) {
            add(SignedSquare);
            add(Scale);
            add(ToBT2020);
            add(SceneToHlg);
        } else {
            add(SdrForward);
            add(Scale);
            add(ToBT2020);
            add(DisplayToHlgAtPeak);
        }
    }
    if (p.c1 > 0.0f && isOneOf(d, {HlgToSdr, PqToSdr, PqToHlg}))
        add(d == PqToHlg ? Stage2Compress2020 : Stage2Compress709);
    // The shadow step acts on the SDR signal, so it follows the conversion on the way down and
    // precedes it on the way up.
    if (p.comp100 && down)
        add(ShadowComp);
    if (p.c2 > 0.0f && isOneOf(d, {SdrToHlg, SdrToPq, HlgToPq}))
        add(Stage1Expand);
    if (isOneOf(d, {SdrToPq, PqCompress, HlgToPq})) {
        add(HlgToSceneLimited);
        add(OotfAtLW);
        add(NitsToPq);
    }
    // The limits close every chain, so no later step can push a value out of them.
    add(Ire);

    // HlgToSdr in scene light with stage 1 on runs Stage1Compress, HlgToScene and Scale per
    // channel and stops at ToBT709, so firstMixing is 3. HlgCompress has no mixing step:
    // firstMixing equals count and mixedPart does nothing.
    while (firstMixing < count && !mixes(steps[firstMixing]))
        ++firstMixing;
}

// Must list exactly the steps that have their own case in step(). A mixing step left out here
// could fall into channelPart, where withChannelFunction treats it as identity and its effect is
// lost.
bool ProcessSteps::mixes(Step s)
{
    return isOneOf(s, {NitsToHlgAtLW, Stage2Expand709, Stage2Expand2020, OotfAtPeak, ToBT709, ToBT2020,
                       DisplayToHlgAtPeak, Stage2Compress709, Stage2Compress2020, OotfAtLW});
}

// Calls fn(step) with the one-channel function of a step (identity for the steps that mix the
// channels, which step() handles itself).
template <typename Fn>
auto ProcessSteps::withChannelFunction(Step s, Fn&& fn) const
{
    // Handing the function to fn lets step() choose once and then loop over all samples. Each
    // lambda has its own type, so fn must be generic and return the same type for all of them.
    switch (s) {
    case ShadowLift: return fn([](float x) { return shadow_comp(x, true); });
    case PqToNits: return fn([](float x) { return eotf_PQ_BT2100(x); });
    case Stage1Compress: return fn([this](float x) { return rollOffAt(x, headroom1, knee1, false); });
    case HlgToScene: return fn([](float x) { return oetf_inverse_HLG_BT2100(x); });
    case HlgToSceneLimited: return fn([](float x) { return hlgSceneLight(x); });
    case Scale: return fn([this](float x) { return x * scale; });
    // ToBT709 before this step can give negative components, whose plain root would be NaN.
    case SignedSqrt: return fn([](float x) { return signOf(x) * std::sqrt(std::fabs(x)); });
    case SdrInverse: return fn([this](float x) { return eotf_sdr(x, sdrStyle, true); });
    case SignedSquare: return fn([](float x) { return signOf(x) * x * x; });
    case SdrForward: return fn([this](float x) { return eotf_sdr(x, sdrStyle, false); });
    case SceneToHlg: return fn([](float x) { return oetf_HLG_BT2100(x); });
    case ShadowComp: return fn([](float x) { return shadow_comp(x, false); });
    case Stage1Expand: return fn([this](float x) { return rollOffAt(x, headroom1, knee1, true); });
    case NitsToPq: return fn([](float x) { return eotf_inverse_PQ_BT2100(x); });
    case Ire: return fn([this](float x) { return std::clamp(x, clamp.lo, clamp.hi); });
    default: return fn([](float x) { return x; });
    }
}

float ProcessSteps::channelStep(Step s, float x) const
{
    return withChannelFunction(s, [x](auto channel) { return channel(x); });
}

namespace {

template <typename Fn>
void eachSample(floatTriple* v, int n, Fn fn)
{
    for (int i = 0; i < n; ++i)
        v[i] = fn(v[i]);
}

} // namespace

void ProcessSteps::step(Step s, floatTriple* v, int n) const
{
    // One step over all the samples before the next: the samples' chains are independent, so
    // their long operations overlap.
    switch (s) {
    case NitsToHlgAtLW:
        return eachSample(v, n, [this](floatTriple t) { return eotf_inverse_HLG_BT2100(t, lw, lwGamma); });
    case Stage2Expand709:
        return eachSample(v, n, [this](floatTriple t) { return rollLumaOrMax(t, lumaMax, false, headroom2, knee2, true); });
    case Stage2Expand2020:
        return eachSample(v, n, [this](floatTriple t) { return rollLumaOrMax(t, lumaMax, true, headroom2, knee2, true); });
    case OotfAtPeak:
        return eachSample(v, n, [this](floatTriple t) { return hlgOotf(t, peak, peakGamma); });
    case ToBT709:
        return eachSample(v, n, [](floatTriple t) { return applyMatrix(kBT2020toBT709, t); });
    case ToBT2020:
        return eachSample(v, n, [](floatTriple t) { return applyMatrix(kBT709toBT2020, t); });
    case DisplayToHlgAtPeak:
        return eachSample(v, n, [this](floatTriple t) { return eotf_inverse_HLG_BT2100(t, peak, peakGamma); });
    case Stage2Compress709:
        return eachSample(v, n, [this](floatTriple t) { return rollLumaOrMax(t, lumaMax, false, headroom2, knee2, false); });
    case Stage2Compress2020:
        return eachSample(v, n, [this](floatTriple t) { return rollLumaOrMax(t, lumaMax, true, headroom2, knee2, false); });
    case OotfAtLW:
        return eachSample(v, n, [this](floatTriple t) { return hlgOotf(t, lw, lwGamma); });
    default:
        return withChannelFunction(s, [v, n](auto channel) {
            eachSample(v, n, [&channel](floatTriple t) { return floatTriple{channel(t.r), channel(t.g), channel(t.b)}; });
        });
    }
}

// The result depends on the value alone and not on which channel it is, which lets veliaLattice
// tabulate it by index.
float ProcessSteps::channelPart(float x) const
{
    for (int i = 0; i < firstMixing; ++i)
        x = channelStep(steps[i], x);
    return x;
}

// Expects samples that have been through channelPart. One-channel steps that follow the first
// mixing step run here too.
void ProcessSteps::mixedPart(floatTriple* v, int n) const
{
    for (int i = firstMixing; i < count; ++i)
        step(steps[i], v, n);
}

floatTriple ProcessSteps::run(float R, float G, float B) const
{
    floatTriple v{channelPart(R), channelPart(G), channelPart(B)};
    mixedPart(&v, 1);
    return v;
}

} // namespace velia
