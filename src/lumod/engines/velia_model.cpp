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

floatTriple perChannel(floatTriple v, float (*fn)(float, bool), bool flag)
{
    return {fn(v.r, flag), fn(v.g, flag), fn(v.b, flag)};
}

floatTriple rollChannels(floatTriple v, float amount, float knee, bool inverse)
{
    return {roll_off(v.r, amount, knee, inverse), roll_off(v.g, amount, knee, inverse),
            roll_off(v.b, amount, knee, inverse)};
}

// Stage 2: the roll-off acts on luma or on the largest component, and all three
// components follow it in proportion.
floatTriple rollLumaOrMax(floatTriple v, const VeliaParams& p, bool bt2020, bool inverse)
{
    float m;
    if (p.lumaMax)
        m = std::max({v.r, v.g, v.b});
    else if (bt2020)
        m = 0.2627f * v.r + 0.678f * v.g + 0.0593f * v.b;
    else
        m = 0.2126f * v.r + 0.7152f * v.g + 0.0722f * v.b;
    if (m == 0.0f)
        return v;
    const float k = roll_off(m, p.c1, p.k1, inverse) / m;
    return {v.r * k, v.g * k, v.b * k};
}

float sdrForward(float x, bool)
{
    return eotf_sdr(x, g_params.sdr_style, false);
}

float sdrInverse(float x, bool)
{
    return eotf_sdr(x, g_params.sdr_style, true);
}

float pqToNits(float x, bool)
{
    return eotf_PQ_BT2100(x);
}

float nitsToPq(float x, bool)
{
    return eotf_inverse_PQ_BT2100(x);
}

float hlgToScene(float x, bool)
{
    return oetf_inverse_HLG_BT2100(x);
}

float sceneToHlg(float x, bool)
{
    return oetf_HLG_BT2100(x);
}

float signedSqrt(float x, bool)
{
    return signOf(x) * std::sqrt(std::fabs(x));
}

float signedSquare(float x, bool)
{
    return signOf(x) * x * x;
}

float ire(float x, bool)
{
    return clampIRE(x);
}

floatTriple scaled(floatTriple v, float k)
{
    return {v.r * k, v.g * k, v.b * k};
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
    if (conversion >= config::ConvHlgToSdr && conversion <= config::ConvPqToHlg)
        return conversion - 1;
    return HlgToSdr;
}

void deriveVeliaParams(const VeliaSettings& s)
{
    VeliaParams& p = g_params;
    p.direction = getCurrentDirection(s.conversion);
    p.mode = s.mode == config::ModeDisplayLight ? 0 : 1;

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

    if (p.direction >= PqToSdr && p.direction <= PqToHlg) {
        p.hlgRefFloat = pqLevelAsHlg(p.hlgRef / 100.0f, p.L_W);
        p.hlgKnee = pqLevelAsHlg(p.k2, p.L_W);
    }

    p.comp100 = s.gammaComp && p.mode == 0 && isOneOf(p.direction, {HlgToSdr, SdrToHlg, PqToSdr, SdrToPq});
    const float peak = p.comp100 ? 400.0f : p.L_W;

    const float sdrRef = p.sdrRef / 100.0f;
    const bool down = p.direction == HlgToSdr || p.direction == PqToSdr;
    const bool upSdr = p.direction == SdrToHlg || p.direction == SdrToPq;
    if (down || upSdr) {
        float hdrLevel;
        float sdrLevel;
        if (p.mode == 1) {
            hdrLevel = oetf_inverse_HLG_BT2100(p.hlgRefFloat);
            sdrLevel = sdrRef * sdrRef;
        } else {
            hdrLevel = hlgGreyDisplay(p.hlgRefFloat, peak);
            sdrLevel = eotf_sdr(sdrRef, p.sdr_style, false);
        }
        p.scale = down ? sdrLevel / hdrLevel : hdrLevel / sdrLevel;
    }
}

floatTriple process(float R, float G, float B)
{
    const VeliaParams& p = g_params;
    const int d = p.direction;
    const float peak = p.comp100 ? 400.0f : p.L_W;
    floatTriple v{R, G, B};

    if (p.comp100 && (d == SdrToHlg || d == SdrToPq))
        v = perChannel(v, &shadow_comp, true);
    if (isOneOf(d, {PqToSdr, PqCompress, PqToHlg}))
        v = eotf_inverse_HLG_BT2100(perChannel(v, &pqToNits, false), p.L_W);
    if (p.c2 > 0.0f && isOneOf(d, {HlgToSdr, HlgCompress, PqToSdr, PqCompress, PqToHlg}))
        v = rollChannels(v, p.c2, p.hlgKnee, false);
    if (p.c1 > 0.0f && isOneOf(d, {SdrToHlg, SdrToPq, HlgToPq}))
        v = rollLumaOrMax(v, p, d == HlgToPq, true);

    if (d == HlgToSdr || d == PqToSdr) {
        if (p.mode == 1) {
            v = scaled(perChannel(v, &hlgToScene, false), p.scale);
            v = perChannel(applyMatrix(kBT2020toBT709, v), &signedSqrt, false);
        } else {
            v = scaled(eotf_HLG_BT2100(v, peak), p.scale);
            v = perChannel(applyMatrix(kBT2020toBT709, v), &sdrInverse, false);
        }
    } else if (d == SdrToHlg || d == SdrToPq) {
        if (p.mode == 1) {
            v = scaled(perChannel(v, &signedSquare, false), p.scale);
            v = perChannel(applyMatrix(kBT709toBT2020, v), &sceneToHlg, false);
        } else {
            v = scaled(perChannel(v, &sdrForward, false), p.scale);
            v = eotf_inverse_HLG_BT2100(applyMatrix(kBT709toBT2020, v), peak);
        }
    }

    if (p.c1 > 0.0f && isOneOf(d, {HlgToSdr, PqToSdr, PqToHlg}))
        v = rollLumaOrMax(v, p, d == PqToHlg, false);
    if (p.comp100 && (d == HlgToSdr || d == PqToSdr))
        v = perChannel(v, &shadow_comp, false);
    if (p.c2 > 0.0f && isOneOf(d, {SdrToHlg, SdrToPq, HlgToPq}))
        v = rollChannels(v, p.c2, p.hlgKnee, true);
    if (isOneOf(d, {SdrToPq, PqCompress, HlgToPq}))
        v = perChannel(eotf_HLG_BT2100(v, p.L_W), &nitsToPq, false);
    return perChannel(v, &ire, false);
}

} // namespace velia
