#include "cscpresets.h"

namespace kvx3sim {

namespace {

// A preset as the converter tables give it: rows and columns in G, B, R (Y, Cb, Cr) order,
// offsets in eighths of a 12-bit code.
struct BasicCscPreset {
    double m[3][3];
    double pre8[3];
    double post8[3];
};

// Indexed [YCbCr to RGB][BT.601][SMPTE-range RGB].
constexpr BasicCscPreset kBasicCscPresets[2][2][2] = {
    {
        {
            // full-range RGB to YCbCr, BT.709
            {{{0.612427, 0.061829, 0.182068}, {-0.337585, 0.437927, -0.100342}, {-0.397766, -0.040161, 0.437927}},
             {0, 0, 0},
             {2048, 16384, 16384}},
            // SMPTE-range RGB to YCbCr, BT.709
            {{{0.71521, 0.072205, 0.212585}, {-0.394226, 0.511414, -0.117188}, {-0.464508, -0.046906, 0.511414}},
             {2048, 2048, 2048},
             {2048, 16384, 16384}},
        },
        {
            // full-range RGB to YCbCr, BT.601
            {{{0.502655, 0.097626, 0.256042}, {-0.290131, 0.437927, -0.147797}, {-0.366699, -0.071228, 0.437927}},
             {0, 0, 0},
             {2048, 16384, 16384}},
            // SMPTE-range RGB to YCbCr, BT.601
            {{{0.587006, 0.113983, 0.299011}, {-0.338837, 0.511414, -0.172577}, {-0.428253, -0.08316, 0.511414}},
             {2048, 2048, 2048},
             {2048, 16384, 16384}},
        },
    },
    {
        {
            // YCbCr BT.709 to full-range RGB
            {{{1.167786, -0.213898, -0.534515}, {1.167786, 2.118591, 0}, {1.167786, 0, 1.797974}},
             {2048, 16384, 16384},
             {0, 0, 0}},
            // YCbCr BT.709 to SMPTE-range RGB
            {{{1, -0.183167, -0.457642}, {1, 1.814148, 0}, {1, 0, 1.539673}},
             {2048, 16384, 16384},
             {2048, 2048, 2048}},
        },
        {
            // YCbCr BT.601 to full-range RGB
            {{{1.167786, -0.392944, -0.815399}, {1.167786, 2.023163, 0}, {1.167786, 0, 1.600708}},
             {2048, 16384, 16384},
             {0, 0, 0}},
            // YCbCr BT.601 to SMPTE-range RGB
            {{{1, -0.336426, -0.698181}, {1, 1.732483, 0}, {1, 0, 1.370728}},
             {2048, 16384, 16384},
             {2048, 2048, 2048}},
        },
    },
};

}  // namespace

CscSetting BasicCscSetting(uint32_t coefficients12, uint32_t coefficients34, bool rgbIn, bool rgbOut) {
    CscSetting s;
    if (rgbIn == rgbOut)
        return s;
    const bool bt601 = (coefficients12 >> 30) & 1;
    const bool smpteRgb = (coefficients34 >> 31) & 1;
    const BasicCscPreset& p = kBasicCscPresets[rgbOut][bt601][smpteRgb];
    s.converts = true;
    for (int i = 0; i < 3; ++i) {
        s.pre[i] = p.pre8[i] / 8.0;
        s.post[i] = p.post8[i] / 8.0;
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = p.m[i][j];
    }
    return s;
}

}  // namespace kvx3sim
