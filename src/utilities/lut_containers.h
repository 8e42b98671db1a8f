// Hardware-ready table records and the dynamic-LUT container.
//
// TavoAllLutsContainer is at once the shared-memory layout of "tn_dynlut", the
// "dynamicLuts" preset file and the websocket "LALL" payload, so its byte layout is
// fixed: every offset below is asserted at compile time.
#ifndef ORVU_UTILITIES_LUT_CONTAINERS_H
#define ORVU_UTILITIES_LUT_CONTAINERS_H

#include <cmath>
#include <cstddef>
#include <type_traits>

// Three components of one numeric type, red, green, blue, without padding.
template <typename T>
struct RGBValues
{
    T r;
    T g;
    T b;
};

// True when all three components are finite numbers.
inline bool isFinite(const RGBValues<double>& v)
{
    return std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b);
}

static_assert(sizeof(RGBValues<unsigned short>) == 6, "16-bit triple must be 6 bytes");
static_assert(sizeof(RGBValues<short>) == 6, "16-bit triple must be 6 bytes");
static_assert(sizeof(RGBValues<double>) == 24, "double triple must be 24 bytes");

constexpr int kLut3DHardwareEdge = 33;
constexpr int kLut3DHardwareEntries = kLut3DHardwareEdge * kLut3DHardwareEdge * kLut3DHardwareEdge;
constexpr int kLut1DHardwareEntries = 4096;

// 3x3 colour matrix with input and output offsets. The coefficients are in the
// hardware's green, blue, red order: row 1 gives the green output, row 2 the blue,
// row 3 the red; within a row the columns multiply green, blue and red inputs.
struct TavoMatrixContainer
{
    double preOffset[3];    // red, green, blue: subtracted before the matrix
    double postOffset[3];   // red, green, blue: added after the matrix
    double coefficients[9]; // row by row, hardware order (see above)
};

// What a matrix stage's colour-space converter holds as it is: each coefficient in its signed
// 8.24 word (-128 up to, not including, 128), each offset (in 12-bit codes) x 8 in its signed
// 16 bits. A value that is not a number holds nowhere.
inline bool coefficientFitsConverter(double v)
{
    return std::isfinite(v) && v >= -128.0 && v < 128.0;
}
inline bool offsetFitsConverter(double codes)
{
    return std::isfinite(codes) && codes * 8.0 > -32769.0 && codes * 8.0 < 32768.0;
}

// One 1D table: entry n is the output for 12-bit input code n, per component.
struct Tavo1DLUTContainer
{
    RGBValues<short> lut[kLut1DHardwareEntries];
};

// The 33-point 3D table, red index fastest: (r, g, b) is entry r + 33 g + 1089 b.
struct Tavo3DLUTContainer
{
    RGBValues<unsigned short> lut[kLut3DHardwareEntries];
};

// The whole dynamic pipeline as one 314,168-byte block.
struct TavoAllLutsContainer
{
    Tavo3DLUTContainer lut3D;        // stage "lut3d_1"
    unsigned char padding[2];        // carried along; keeps the 1D tables at 215,624
    Tavo1DLUTContainer lut1D[4];     // stages "lut1d_1" .. "lut1d_4"
    TavoMatrixContainer matrix[2];   // stages "m3x3_2" and "m3x3_3"
};

static_assert(sizeof(TavoMatrixContainer) == 120, "matrix container layout");
static_assert(offsetof(TavoMatrixContainer, postOffset) == 24, "matrix container layout");
static_assert(offsetof(TavoMatrixContainer, coefficients) == 48, "matrix container layout");
static_assert(sizeof(Tavo1DLUTContainer) == 24576, "1D container layout");
static_assert(sizeof(Tavo3DLUTContainer) == 215622, "3D container layout");

static_assert(sizeof(TavoAllLutsContainer) == 314168, "dynamic LUT container size");
static_assert(offsetof(TavoAllLutsContainer, lut3D) == 0, "3D LUT offset");
static_assert(offsetof(TavoAllLutsContainer, padding) == 215622, "padding offset");
static_assert(offsetof(TavoAllLutsContainer, lut1D) == 215624, "1D LUT 1 offset");
static_assert(offsetof(TavoAllLutsContainer, lut1D) + 1 * sizeof(Tavo1DLUTContainer) == 240200,
              "1D LUT 2 offset");
static_assert(offsetof(TavoAllLutsContainer, lut1D) + 2 * sizeof(Tavo1DLUTContainer) == 264776,
              "1D LUT 3 offset");
static_assert(offsetof(TavoAllLutsContainer, lut1D) + 3 * sizeof(Tavo1DLUTContainer) == 289352,
              "1D LUT 4 offset");
static_assert(offsetof(TavoAllLutsContainer, matrix) == 313928, "matrix 1 offset");
static_assert(offsetof(TavoAllLutsContainer, matrix) + sizeof(TavoMatrixContainer) == 314048,
              "matrix 2 offset");
static_assert(std::is_trivially_copyable<TavoAllLutsContainer>::value,
              "the container is copied as raw bytes");
static_assert(std::is_standard_layout<TavoAllLutsContainer>::value,
              "the container is a byte format");

#endif
