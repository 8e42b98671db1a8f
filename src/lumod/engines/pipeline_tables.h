// Tables of the LUT-family pipeline that need no card: identity tables, the
// unity and range-conversion matrices, the range ramps, and the matrix record
// in the colour-space converter's order.
#ifndef LUMOD_ENGINES_PIPELINE_TABLES_H
#define LUMOD_ENGINES_PIPELINE_TABLES_H

#include "lut_containers.h"

#include <array>
#include <cstdint>

namespace pipeline {

void identity1DLUT(Tavo1DLUTContainer& table);
// Entry (r, g, b) = (v(r), v(g), v(b)), v(k) = trunc(k x 65535.9 / 32).
void identity3DLUT(Tavo3DLUTContainer& table);
TavoMatrixContainer unityMatrix();

// Range conversions of library entries 4000 to 4005.
constexpr int kFirstRangeEntry = 4000;
constexpr int kLastRangeEntry = 4005;
bool isRangeEntry(int entry);
const char* rangeConversionText(int entry);
// The 1D ramp of a range entry; false (table untouched) for other entries.
bool rangeRamp(int entry, Tavo1DLUTContainer& table);
// The matrix form of a range entry; false for other entries.
bool rangeMatrix(int entry, TavoMatrixContainer& matrix);

// A row-major RGB matrix (rows and columns red, green, blue) with offsets as
// the container holds it.
TavoMatrixContainer containerFromRgbMatrix(const double m[3][3], const double pre[3], const double post[3]);

// What the enhanced colour-space converter is given for a container: offsets x 8
// truncated to 16 bits in the order green, blue, red pre-offsets then green, blue,
// red post-offsets, and the nine coefficients of indices 6 to 14 unchanged.
struct CscValues
{
    std::array<int16_t, 6> offsets;
    std::array<double, 9> coefficients;
};
CscValues cscValuesFromContainer(const TavoMatrixContainer& m);

// Whether a stage holds a table as it is, so that what the card applies is what the table
// says: every 1D entry a 12-bit code (0..4095); every matrix value finite, each coefficient
// within the converter's signed 8.24 words and each offset x 8 within its signed 16 bits.
bool lut1DFitsStage(const Tavo1DLUTContainer& table);
bool matrixFitsStage(const TavoMatrixContainer& m);

// The websocket's 16-float matrix: row-major 4x4 over (red, green, blue, 1).
struct TavoDynamicMatrix
{
    float m[16];
};
TavoMatrixContainer containerFromDynamicMatrix(const TavoDynamicMatrix& d);

} // namespace pipeline

#endif
