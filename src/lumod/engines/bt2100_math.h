// Code ranges, YCbCr matrices, SDR curves and the BT.2100 HLG and PQ transfer
// functions that the Velia conversion is built from. Signal values are floats,
// 0.0 black and 1.0 nominal peak of their code range; display light in cd/m².
#ifndef LUMOD_ENGINES_BT2100_MATH_H
#define LUMOD_ENGINES_BT2100_MATH_H

namespace velia {

struct intTriple
{
    int r;
    int g;
    int b;
};

struct floatTriple
{
    float r;
    float g;
    float b;
};

// Colorimetry selector of the YCbCr functions.
enum YCbCrColorimetry { YCbCrBT601 = 0, YCbCrBT709 = 1, YCbCrBT2020 = 2 };

intTriple rgbToYCbCr(float R, float G, float B, int colorimetry, int n);
floatTriple YCbCrToRgb(intTriple ycc, int colorimetry, int n);

float legalToFloat(int code, int n);
float legalToFull(float x, int n);
float fullToLegal(float x, int n);
float fullToFloat(int code, int n);
int floatToLegal(float x, int n);
int floatToFull(float x, int n);

// style 0 "2.4 Gamma", 1 "2.2 Gamma", 2 "Piecewise ~2.4", 3 "Piecewise ~2.2" (sRGB).
float eotf_sdr(float x, int style, bool inverse);

float oetf_HLG_BT2100(float E);
float oetf_inverse_HLG_BT2100(float E);
floatTriple eotf_HLG_BT2100(floatTriple E, float peak);
floatTriple eotf_inverse_HLG_BT2100(floatTriple F, float peak);

// The parts of the HLG functions above, for callers that take the per-peak and per-channel
// work out of their loops: the system gamma of a peak, one channel's scene light as
// eotf_HLG_BT2100 forms it (signal limited to 10), the OOTF on those, and the inverse EOTF at
// a known gamma. Each gives exactly what the whole function gives.
float hlgSystemGamma(float peak);
float hlgSceneLight(float E);
floatTriple hlgOotf(floatTriple scene, float peak, float gamma);
floatTriple eotf_inverse_HLG_BT2100(floatTriple F, float peak, float gamma);

// PQ signal to and from cd/m²; both honour the parameter block's stretch_black.
float eotf_PQ_BT2100(float E);
float eotf_inverse_PQ_BT2100(float F);

float roll_off(float x, float amount, float knee, bool inverse);
// roll_off in two parts: the headroom S of an amount (0 when the amount turns the stage off),
// and the curve at a known headroom.
float rollOffHeadroom(float amount);
float rollOffAt(float x, float headroom, float knee, bool inverse);
// Clamps by the parameter block's clamping.
float clampIRE(float x);
// The limits clampIRE applies for a clamping (infinite where it does not limit).
struct ClampRange
{
    float lo;
    float hi;
};
ClampRange clampRange(int clamping);
// HLG look by the parameter block's look fields.
floatTriple hlgLook(float R, float G, float B);
floatTriple p3Limit(floatTriple rgb, bool keepLuminance, bool hueClip);

double f(double t, double d);
double g(double y, double d);
float shad_fwd(float x, float strength, float range);
float shad_rev(float x, float strength, float range);
float shadow_comp(float x, bool inverse);

// 3x3 matrices, row order (rows R, G, B of the output; columns R, G, B).
struct Matrix3
{
    double m[3][3];
};
floatTriple applyMatrix(const Matrix3& m, floatTriple v);

// Linear-light conversions of ITU-R BT.2087, as stored.
extern const Matrix3 kBT2020toBT709;
extern const Matrix3 kBT709toBT2020;
// BT.2020 and P3 (D65) conversions of the P3 limiter.
extern const Matrix3 kBT2020toP3;
extern const Matrix3 kP3toBT2020;

} // namespace velia

#endif
