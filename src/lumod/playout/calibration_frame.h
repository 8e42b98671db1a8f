// The calibration picture without a card: colours of any depth in 16 bits, the foreground
// rectangle in raster pixels, the whole frame, and the 12-bit component of an RGB-triplet pixel.
#pragma once

#include "playout_fit.h"

#include <cstdint>

namespace playout {

// A component of `depth` bits in 16 bits: shifted by 16 - depth for depths 8, 10, 12 and 16,
// any other depth taken as 12 bits (shift 4); the result modulo 65536.
uint16_t colourTo16(int component, int depth);

struct ColourDepth {
    int red = 0, green = 0, blue = 0, depth = 12;
};
RGB16BitUIntBufferValues colourTo16(const ColourDepth& colour);

// The foreground rectangle: columns x0..x1 and lines y0..y1 inclusive (x1 may equal the
// width, y1 the height, when the rectangle was cut at the raster's edge).
struct CalibrationRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t rw = 0, rh = 0;
};
// From fractions of the raster, in single-precision float, truncated toward zero.
CalibrationRect calibrationRect(uint32_t width, uint32_t height, double xstart, double ystart,
                                double rectWidth, double rectHeight);

Frame48 calibrationFrame(uint32_t width, uint32_t height, const CalibrationRect& rect,
                         const RGB16BitUIntBufferValues& foreground,
                         const RGB16BitUIntBufferValues& background);

// A requested 12-bit component in the top 12 bits of the 16-bit word; values outside 0..4095
// are clamped.
uint16_t tripletComponent(int value);

} // namespace playout
