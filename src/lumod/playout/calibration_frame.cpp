/*
 * Computes calibration pictures in memory: colours are widened to 16 bits, fractions become a
 * pixel rectangle, and the rectangle is filled over a background. The rectangle and the fill share
 * the convention that end positions are inclusive.
 */
#include "calibration_frame.h"

#include <algorithm>
#include <cmath>

namespace playout {

uint16_t colourTo16(int component, int depth)
{
    const int d = depth & 0xFFFF;
    // A 10-bit 940 is shifted by 6 and gives 60160.
    const int shift = (d == 8 || d == 10 || d == 12 || d == 16) ? 16 - d : 4;
    // Values too large for the depth wrap instead of being clamped: 1024 at 10 bits gives 65536,
    // which becomes 0.
    return static_cast<uint16_t>((static_cast<uint32_t>(component) << shift) % 65536u);
}

RGB16BitUIntBufferValues colourTo16(const ColourDepth& colour)
{
    return {colourTo16(colour.red, colour.depth), colourTo16(colour.green, colour.depth),
            colourTo16(colour.blue, colour.depth)};
}

CalibrationRect calibrationRect(uint32_t width, uint32_t height, double xstart, double ystart,
                                double rectWidth, double rectHeight)
{
    CalibrationRect r;
    // One axis: start and extent, cut at the raster's edge.
    auto axis = [](uint32_t size, double start, double extent, uint32_t& first, uint32_t& last,
                   uint32_t& span) {
        const float fs = float(size);
        first = uint32_t(std::max(0.0f, std::trunc(fs * float(start))));
        // A start at or beyond the edge falls back to 0, so 1.0 means the first pixel.
        if (first >= size)
            first = 0;
        // The extent scales with size - 1 because the end is inclusive: start 0 and extent 1 on
        // 1920 give 0 to 1919.
        span = uint32_t(std::max(0.0f, std::trunc((fs - 1.0f) * float(extent))));
        last = first + span;
        // From start 0.5 the same extent reaches 2879, so the end becomes 1920 and the span 960.
        if (last >= size) {
            span = size - first;
            last = size;
        }
    };
    if (width == 0 || height == 0)
        return r;
    axis(width, xstart, rectWidth, r.x0, r.x1, r.rw);
    axis(height, ystart, rectHeight, r.y0, r.y1, r.rh);
    return r;
}

Frame48 calibrationFrame(uint32_t width, uint32_t height, const CalibrationRect& rect,
                         const RGB16BitUIntBufferValues& foreground,
                         const RGB16BitUIntBufferValues& background)
{
    Frame48 frame(size_t(width) * height, background);
    if (width == 0 || height == 0 || rect.x0 >= width || rect.y0 >= height)
        return frame;
    // A cut rectangle ends at the raster size itself, one past the last valid index.
    const uint32_t lastLine = std::min(rect.y1, height - 1);
    const uint32_t lastColumn = std::min(rect.x1, width - 1);
    for (uint32_t y = rect.y0; y <= lastLine; ++y)
        std::fill(frame.begin() + size_t(y) * width + rect.x0,
                  frame.begin() + size_t(y) * width + lastColumn + 1, foreground);
    return frame;
}

uint16_t tripletComponent(int value)
{
    // Clamping first keeps the product at 65520 or below, within 16 bits.
    return static_cast<uint16_t>(std::clamp(value, 0, 4095) * 16);
}

} // namespace playout
