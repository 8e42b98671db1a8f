// The computed stages of the LUT family: the proc amp matrix (applied in BT.2020
// YCbCr) and the colour corrector's 1D table.
#ifndef LUMOD_ENGINES_PROCAMP_H
#define LUMOD_ENGINES_PROCAMP_H

#include "lut_containers.h"

namespace pipeline {

struct ProcAmpValues
{
    double gain = 1.0;
    double black = 0.0;
    double hue = 0.0; // degrees
    double sat = 1.0;
};

struct ColorCorrectorValues
{
    double gain[3] = {1.0, 1.0, 1.0};  // red, green, blue
    double black[3] = {0.0, 0.0, 0.0};
    double gamma[3] = {0.0, 0.0, 0.0};
};

// The pipeline input's rgbRange decides the black steps: true for "SMPTE Narrow".
TavoMatrixContainer procAmpMatrix(const ProcAmpValues& p, bool inputRangeSmpteNarrow);
void colorCorrectorTable(const ColorCorrectorValues& c, bool inputRangeSmpteNarrow, Tavo1DLUTContainer& table);
double translateUIGamma(double gamma);

} // namespace pipeline

#endif
