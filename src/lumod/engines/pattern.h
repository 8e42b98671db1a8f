// Still test patterns for the frame-store playout, written into a caller-owned
// buffer: bars, SMPTE bars, ramps, border and cross, zone plate, and a drawn
// circle-and-cross chart.
#ifndef LUMOD_ENGINES_PATTERN_H
#define LUMOD_ENGINES_PATTERN_H

#include <cstdint>

namespace VideoPattern {

enum ePattern {
    PatternBlack = 1,
    PatternBars75 = 2,
    PatternBars100 = 3,
    PatternSmpteBars = 4,
    PatternRamp8 = 5,
    PatternRamp10 = 6,
    PatternRamp12 = 7,
    PatternDiagonalRamp8 = 8,
    PatternDiagonalRamp10 = 9,
    PatternDiagonalRamp12 = 10,
    PatternBorderCross = 11,
    PatternZonePlate = 12,
    PatternCircleCross = 13,
};

enum eFormat { FormatRGB8 = 1, FormatRGB16 = 2 };
enum eRange { RangeNarrow = 1, RangeFull = 2 };
enum eTransferCharacteristic { TransferSDR = 1, TransferPQ = 2, TransferHLG = 3 };
enum eColorimetry { ColorimetryBT709 = 1, ColorimetryBT2020 = 2 };

// One bar colour in 16-bit units, stored green, blue, red.
struct ColorBarPixel
{
    uint32_t green;
    uint32_t blue;
    uint32_t red;
};

bool generatePattern(ePattern pattern, eFormat format, eColorimetry colorimetry, eRange range, uint8_t* buffer,
                     uint32_t width, uint32_t height, uint32_t rowPitch);
bool generateDrawPattern(ePattern pattern, eFormat format, eColorimetry colorimetry, eRange range,
                         eTransferCharacteristic transfer, uint8_t* buffer, uint32_t width, uint32_t height);

bool formatPixel(uint8_t*& p, eFormat format, uint32_t red, uint32_t green, uint32_t blue);
bool generateColorBars(uint8_t* buffer, eFormat format, uint32_t width, const ColorBarPixel* bars,
                       const uint32_t* ends, uint32_t barCount, const ColorBarPixel& start, const ColorBarPixel& end);

} // namespace VideoPattern

#endif
