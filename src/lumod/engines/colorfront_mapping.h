// The Colorfront configuration in engine terms: colour-space mappings, the
// colour descriptions of each choice, and the parameter calls of both modes.
#ifndef LUMOD_ENGINES_COLORFRONT_MAPPING_H
#define LUMOD_ENGINES_COLORFRONT_MAPPING_H

#include "parametric_lut.h"

#include <array>

namespace colorfront {

// REST enumeration numbers used here (1-based, 0 = no value).
enum ColorimetryValue { ColorimetryAuto = 1, ColorimetryBT709 = 2, ColorimetryBT2020 = 3 };
enum TransferValue { TransferAuto = 1, TransferSDR = 2, TransferHLG = 3, TransferPQ = 4 };
enum ModeValue { ModeTV = 1, ModeLive = 2 };
enum EngineValue { EngineDefault = 1, EngineAdjust = 2 };

int getInColorSpaceTvMode(int inDynRangeGamut);
int getOutColorSpaceTvMode(int outDynRangeGamut, bool clampToLegal);
int getInColorSpaceLiveMode(int inDynRangeGamut);
int getOutColorSpaceLiveMode(int outDynRangeGamut, bool sdrPreview, bool p3ColorspaceClamp);

// Colorimetry, transfer and the wide-range flag of a dynamic-range/gamut choice.
struct ColourDescription
{
    int colorimetry;
    int transfer;
    bool wideRange;
};
ColourDescription tvInputDescription(int inDynRangeGamut);
ColourDescription tvOutputDescription(int outDynRangeGamut);
ColourDescription liveInputDescription(int inDynRangeGamut);
ColourDescription liveOutputDescription(int outDynRangeGamut);

// The grading controls both modes share, as the model holds them.
struct Grading
{
    float exposure = 0, colorTemp = 0, tint = 0;
    float liftMaster = 0, liftRed = 0, liftGreen = 0, liftBlue = 0;
    float gainMaster = 1, gainRed = 1, gainGreen = 1, gainBlue = 1;
    float gammaMaster = 1, gammaRed = 1, gammaGreen = 1, gammaBlue = 1;
    float saturation = 1;
};

struct TvSettings
{
    int inDynRangeGamut = 0;
    int outDynRangeGamut = 0;
    int engine = 0;
    bool clampToLegal = false;
    bool roundtrip = false;
    Grading grading;
    float superHighlight = 0, brightness = 0, colorfulness = 0, highlight = 0;
};

struct LiveSettings
{
    int inDynRangeGamut = 0;
    int outDynRangeGamut = 0;
    int engine = 0;
    bool sdrPreview = false;
    bool p3ColorspaceClamp = false;
    Grading grading;
    float sdrSoftness = 0, ambLightComp = 0, hdrAmount = 0, hdrLogLook = 0, bt2408Mode = 0;
    float pqOutputNitLevel = 0;
};

// Arguments of SetColorCorrectionTv (with the round-trip flag) and of
// SetColorCorrection; engine "Default" gives the neutral controls.
struct TvCall
{
    std::array<float, 20> values;
    int roundtrip;
};
TvCall tvParameters(const TvSettings& s);
std::array<float, 24> liveParameters(const LiveSettings& s);

// Sets the engine up for a mode, as the transform set-up does before rendering.
void applyTvMode(ParametricLut& engine, const TvSettings& s);
void applyLiveMode(ParametricLut& engine, const LiveSettings& s);

} // namespace colorfront

namespace velia {

// Colour descriptions of a conversion (REST enumeration numbers).
int getInputColorimetry(int conversion);
int getOutputColorimetry(int conversion);
int getInputTransfer(int conversion);
int getOutputTransfer(int conversion);

} // namespace velia

#endif
