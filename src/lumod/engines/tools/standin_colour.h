// Published signal encodings and colour gamuts for the stand-in tables: the camera makers' log
// curves and gamuts, ACEScct, SDR and cinema display gammas, and BT.2100 HLG and PQ (through
// the engines' BT.2100 maths). Linear light is relative to the common white: 1.0 is 100 %
// reflectance of a camera's scene, SDR white and HDR reference white (BT.2408's 203 cd/m²).
#ifndef LUMOD_ENGINES_TOOLS_STANDIN_COLOUR_H
#define LUMOD_ENGINES_TOOLS_STANDIN_COLOUR_H

#include "bt2100_math.h"

#include <string>

namespace standin {

using velia::floatTriple;
using velia::Matrix3;

enum class Encoding {
    Linear,
    Sdr,       // gamma 2.4 display (BT.1886), narrow range
    Gamma26,   // DCI gamma 2.6 display, full range
    XyzGamma26, // SMPTE ST 428-1 X'Y'Z' (48 cd/m² white of 52.37), full range
    Hlg,       // BT.2100 HLG on a 1000 cd/m² display, narrow range
    Pq,        // BT.2100 PQ, narrow range
    SLog3,     // Sony S-Log3
    LogC3,     // ARRI LogC3, EI 800
    LogC4,     // ARRI LogC4
    CanonLog2,
    CanonLog3,
    VLog,      // Panasonic V-Log
    Log3G10,   // RED Log3G10
    AcesCct,
};

enum class Gamut { BT709, BT2020, P3D65, P3DCI, XYZ, SGamut3, SGamut3Cine, AWG3, AWG4, VGamut, RWG, CinemaGamut, AP1,
                   AP1D65 };

struct Space
{
    Encoding encoding = Encoding::Linear;
    Gamut gamut = Gamut::AP1D65;
    float peakNits = 0.0f;     // PQ output limited to this display light (0: not limited)
    bool constrainP3 = false;  // output limited to the P3 (D65) gamut
    // The signal is carried in full-range codes at its narrow-range levels, so that sub-blacks
    // and super-whites pass (the "_Extended" spaces, which the picture reaches unconverted).
    bool extended = false;
};

// One channel of an encoding (every one but HLG, whose system gamma mixes the channels), to
// and from linear light relative to the common white. The code is the encoding's signal as its
// curve is published: 0 black and 1 nominal white for SDR, HLG and PQ.
double decode(Encoding e, double code);
double encode(Encoding e, double linear);

// Linear RGB of one gamut to another: through CIE XYZ, with Bradford adaptation where the
// white points differ (XYZ itself is taken as it stands).
Matrix3 conversion(Gamut from, Gamut to);

// A signal of a space to linear light in the space's own gamut, and back (the space's limits
// applied on the way back).
floatTriple linearOf(const Space& s, floatTriple signal);
floatTriple signalOf(const Space& s, floatTriple linear);
// Whether linearOf works on each channel alone (all but HLG).
bool separable(const Space& s);

// The space a table name of the Colorfront set names ("Slog3Sgamut3", "HDR600_ConstrainP3",
// "rec2020_hlg_extended", ...): false when the name names none.
bool spaceOf(const std::string& name, Space* space);

} // namespace standin

#endif
