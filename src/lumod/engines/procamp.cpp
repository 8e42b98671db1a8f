/*
 * Computes the proc amp matrix and the colour corrector table from the given settings.
 * procAmpMatrix folds a chain of 4x4 matrices into one and hands it to containerFromRgbMatrix;
 * colorCorrectorTable works out gain, black and gamma for each table entry. Both use the same
 * black step, 40.95 codes for narrow input and 35.04 otherwise, but only the proc amp multiplies
 * black by gain.
 */
#include "procamp.h"

#include "engine_math.h"
#include "pipeline_tables.h"

#include <QMatrix4x4>

#include <algorithm>
#include <cmath>

namespace pipeline {

namespace {

QMatrix4x4 translation(float t)
{
    QMatrix4x4 m;
    m.translate(t, t, t);
    return m;
}

const QMatrix4x4& rgbToYCbCr2020()
{
    static const QMatrix4x4 m(0.2627f, 0.678f, 0.0593f, 0.0f,
                              -0.142822f, -0.368591f, 0.511414f, 0.0f,
                              0.511414f, -0.470276f, -0.041138f, 0.0f,
                              0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

const QMatrix4x4& yCbCrToRgb2020()
{
    static const QMatrix4x4 m(1.0f, 0.0f, 1.441681f, 0.0f,
                              1.0f, -0.160889f, -0.558594f, 0.0f,
                              1.0f, 1.839386f, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

const QMatrix4x4& smpteBlackNegative()
{
    static const QMatrix4x4 m = translation(-256.0f);
    return m;
}

const QMatrix4x4& smpteBlackPositive()
{
    static const QMatrix4x4 m = translation(256.0f);
    return m;
}

} // namespace

TavoMatrixContainer procAmpMatrix(const ProcAmpValues& p, bool narrow)
{
    const double blackStep = narrow ? 40.95 : 35.04;
    QMatrix4x4 a;
    // Turning about the first axis mixes Cb and Cr and leaves luma alone.
    a.rotate(static_cast<float>(-p.hue), 1.0f, 0.0f, 0.0f);
    QMatrix4x4 b;
    b.scale(static_cast<float>(p.gain), static_cast<float>(p.gain * p.sat), static_cast<float>(p.gain * p.sat));
    b.translate(static_cast<float>(blackStep * p.black), 0.0f, 0.0f);
    // The rightmost factor acts first: subtract 256, go to YCbCr, turn the hue, add black, scale,
    // return to RGB, add 256. With gain 2, black 1 and narrow input the offset comes to about 2 x
    // (40.95 - 256) + 256 = -174.1.
    const QMatrix4x4 m = smpteBlackPositive() * yCbCrToRgb2020() * b * a * rgbToYCbCr2020() * smpteBlackNegative();

    double rgb[3][3];
    double post[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rgb[r][c] = m(r, c);
        post[r] = m(r, 3);
    }
    // The fourth column already gathers every shift of the chain, so no pre-offset remains.
    const double pre[3] = {0.0, 0.0, 0.0};
    return containerFromRgbMatrix(rgb, pre, post);
}

double translateUIGamma(double gamma)
{
    // The two slopes meet at 1: -1 gives 0.2, 0 gives 1 and 1 gives 6.
    return gamma < 0.0 ? 1.0 + 0.8 * gamma : 1.0 + 5.0 * gamma;
}

void colorCorrectorTable(const ColorCorrectorValues& c, bool narrow, Tavo1DLUTContainer& table)
{
    const double blackStep = narrow ? 0.01 : 3504.0 / (4095.0 * 100.0);
    double power[3];
    for (int k = 0; k < 3; ++k)
        power[k] = translateUIGamma(c.gamma[k]);
    for (int i = 0; i < kLut1DHardwareEntries; ++i) {
        const double x = i / 4095.0;
        short out[3];
        for (int k = 0; k < 3; ++k) {
            const double y = std::pow(c.gain[k] * x + c.black[k] * blackStep, power[k]) * 4095.0;
            // A negative base with a fractional power gives no number: stores 0.
            out[k] = std::clamp<short>(engines::truncTo<short>(y), 0, 4095);
        }
        table.lut[i] = {out[0], out[1], out[2]};
    }
}

} // namespace pipeline
