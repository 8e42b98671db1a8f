/*
 * Fills a caller's buffer with still test pictures as packed RGB, 8 or 16 bits per channel. For
 * each row generatePattern sends bar patterns to generateColorBars, and ramps, border cross and
 * zone plate to greyLine with a function from position to grey level. Both paths end in
 * formatPixel, which advances the write pointer and whose false for an unknown format travels back
 * up as the result. generateDrawPattern works apart from them: it paints a whole temporary image
 * with QPainter, then copies it out through formatPixel.
 */
#include "pattern.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstring>

namespace VideoPattern {

namespace {

constexpr uint32_t kNarrowBlack = 4096;
constexpr uint32_t kNarrowWhite = 60160;
constexpr uint32_t kNarrow75 = 46144;
constexpr uint32_t kFull75 = 49152;
constexpr uint32_t kFullWhite = 65535;

// The eight bar colours at a white level over a black level.
struct BarSet
{
    ColorBarPixel bars[8];
};

// The fields run green, blue, red, so {w, k, w} is yellow and {w, w, k} is cyan. Black has to stay
// last, because the top SMPTE band passes a count of 7 to leave it out.
constexpr BarSet barSet(uint32_t w, uint32_t k)
{
    return {{{w, w, w}, {w, k, w}, {w, w, k}, {w, k, k}, {k, w, w}, {k, k, w}, {k, w, k}, {k, k, k}}};
}

constexpr BarSet smpteBars100 = barSet(kNarrowWhite, kNarrowBlack);
constexpr BarSet smpteBars75 = barSet(kNarrow75, kNarrowBlack);
constexpr BarSet fullBars100 = barSet(kFullWhite, 0);
constexpr BarSet fullBars75 = barSet(kFull75, 0);
constexpr ColorBarPixel smpteBarsBlack{kNarrowBlack, kNarrowBlack, kNarrowBlack};
constexpr ColorBarPixel fullBarsBlack{0, 0, 0};

constexpr ColorBarPixel kB{kNarrowBlack, kNarrowBlack, kNarrowBlack};
constexpr ColorBarPixel smpteBars1[7] = {{4096, 46144, 4096}, kB, {4096, 46144, 46144}, kB,
                                         {46144, 46144, 4096}, kB, {46144, 46144, 46144}};
constexpr ColorBarPixel smpteBars2[8] = {{17856, 27264, 4096}, {60160, 60160, 60160}, {4096, 30400, 18304}, kB,
                                         {1856, 1856, 1856},   kB, {6336, 6336, 6336}, kB};

// Right ends of the bars in thousandths of the line. Each table has one entry fewer than its bars,
// because the last bar runs to the line's end.
constexpr uint32_t colorBarH[7] = {125, 250, 375, 500, 625, 750, 875};
constexpr uint32_t smpteBarsH0[6] = {143, 286, 429, 571, 714, 857};
constexpr uint32_t smpteBarsH2[7] = {178, 357, 535, 714, 762, 809, 857};

constexpr uint32_t kBorderBright = 65216;
constexpr double kPi = 3.1415926535898;

// Blends in eighths, from a at m = 0 to b at m = 8; a larger m would wrap the unsigned 8 - m. From
// 4096 to 60160, m = 4 gives 32128.
ColorBarPixel mix(const ColorBarPixel& a, const ColorBarPixel& b, uint32_t m)
{
    return {((8 - m) * a.green + m * b.green) / 8, ((8 - m) * a.blue + m * b.blue) / 8,
            ((8 - m) * a.red + m * b.red) / 8};
}

bool writeGrey(uint8_t*& p, eFormat format, uint32_t v)
{
    return formatPixel(p, format, v, v, v);
}

// The modulo restarts the ramp and the factor moves the code to the top of 16 bits: the 10-bit
// ramp climbs by 64 per pixel to 1023 x 64 = 65472, then drops to 0.
uint32_t rampGrey(ePattern pattern, uint32_t x, uint32_t y)
{
    switch (pattern) {
    case PatternRamp8: return (x % 256) * 256;
    case PatternRamp10: return (x % 1024) * 64;
    case PatternRamp12: return (x % 4096) * 16;
    case PatternDiagonalRamp8: return ((x + y) % 256) * 256;
    case PatternDiagonalRamp10: return ((x + y) % 1024) * 64;
    default: return ((x + y) % 4096) * 16;
    }
}

// Two lines at each edge and four around the centre.
bool inBand(uint32_t v, uint32_t size)
{
    // Signed 64-bit values keep n - 2 from wrapping for sizes 0 and 1. A size of 1080 gives 0, 1,
    // 538 to 541, 1078 and 1079.
    const int64_t pos = v;
    const int64_t n = size;
    const int64_t half = size / 2;
    return pos < 2 || pos >= n - 2 || (pos >= half - 2 && pos <= half + 1);
}

uint32_t borderGrey(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (inBand(y, height))
        return kBorderBright;
    return inBand(x, width) ? kBorderBright : kNarrowBlack;
}

uint32_t zonePlateGrey(uint32_t x, uint32_t y, uint32_t width, uint32_t height, eRange range)
{
    const double amplitude = range == RangeFull ? 32767.5 : 28032.0;
    const double offset = range == RangeFull ? 32767.5 : 32128.0;
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    // The phase grows with the squared distance from the centre, and its step per pixel nears pi
    // at the left and right edges. Dividing by the width on both axes keeps the rings round.
    // Narrow range yields 32128.5 plus or minus 18220.8, so 13907 to 50349.
    const double v = std::sin(kPi / (width + 1) * (dx * dx + dy * dy)) * amplitude * 0.65 + offset + 0.5;
    return static_cast<uint32_t>(std::trunc(v));
}

template <typename Grey>
bool greyLine(uint8_t* line, eFormat format, uint32_t width, Grey grey)
{
    uint8_t* p = line;
    for (uint32_t x = 0; x < width; ++x)
        if (!writeGrey(p, format, grey(x)))
            return false;
    return true;
}

} // namespace

// Takes red, green, blue, unlike the field order of ColorBarPixel. The 8-bit form drops the low
// byte, so 60160 becomes 235; the 16-bit form stores the low byte first. For another format
// nothing is written and p stays put.
bool formatPixel(uint8_t*& p, eFormat format, uint32_t red, uint32_t green, uint32_t blue)
{
    if (format == FormatRGB8) {
        p[0] = static_cast<uint8_t>(red >> 8);
        p[1] = static_cast<uint8_t>(green >> 8);
        p[2] = static_cast<uint8_t>(blue >> 8);
        p += 3;
        return true;
    }
    if (format == FormatRGB16) {
        const uint32_t values[3] = {red, green, blue};
        for (int c = 0; c < 3; ++c) {
            p[2 * c] = static_cast<uint8_t>(values[c] & 0xFF);
            p[2 * c + 1] = static_cast<uint8_t>((values[c] >> 8) & 0xFF);
        }
        p += 6;
        return true;
    }
    return false;
}

bool generateColorBars(uint8_t* buffer, eFormat format, uint32_t width, const ColorBarPixel* bars,
                       const uint32_t* ends, uint32_t barCount, const ColorBarPixel& start, const ColorBarPixel& end)
{
    if (barCount == 0)
        return false;
    // An odd width is rounded down, which leaves the last pixel of the line unwritten.
    const int64_t w = width & ~1u;
    int64_t k = 0;
    uint8_t* p = buffer;
    // Once the line is full this reports success without writing, so the fixed-length blends below
    // cannot overrun a short line.
    auto put = [&](const ColorBarPixel& c) {
        if (k >= w)
            return true;
        ++k;
        return formatPixel(p, format, c.red, c.green, c.blue);
    };
    for (uint32_t j = 0; j < barCount && k < w; ++j) {
        const bool last = j + 1 == barCount;
        if (j == 0) {
            for (uint32_t m = 0; m < 8; ++m)
                if (!put(mix(start, bars[0], m)))
                    return false;
        } else {
            for (uint32_t m = 4; m < 8; ++m)
                if (!put(mix(bars[j - 1], bars[j], m)))
                    return false;
        }
        // The body stops 4 pixels before the bar's end so that the 8-pixel blend straddles it.
        // With w = 1920 and an end of 125, the body stops at 236, this bar writes the blend up to
        // 239 and the next bar up to 243. The last bar does not read ends, so a single bar may
        // pass null.
        const int64_t bodyEnd = last ? w - 8 : (((w * ends[j]) / 1000 - 4) & ~int64_t{1});
        while (k < bodyEnd && k < w)
            if (!put(bars[j]))
                return false;
        if (!last) {
            for (uint32_t m = 0; m < 4; ++m)
                if (!put(mix(bars[j], bars[j + 1], m)))
                    return false;
        } else {
            for (uint32_t m = 0; m < 8; ++m)
                if (!put(mix(bars[j], end, m)))
                    return false;
        }
    }
    return true;
}

bool generatePattern(ePattern pattern, eFormat format, eColorimetry, eRange range, uint8_t* buffer, uint32_t width,
                     uint32_t height, uint32_t rowPitch)
{
    // Zero rows succeed even with a null buffer or an unknown pattern, because this test comes
    // first.
    if (height == 0)
        return true;
    if (pattern < PatternBlack || pattern > PatternZonePlate || !buffer)
        return false;
    const bool full = range == RangeFull;
    const ColorBarPixel& black = full ? fullBarsBlack : smpteBarsBlack;
    // Both limits are rounded down to even rows: 1080 rows give 712 and 810.
    const uint32_t topEnd = (height * 660 / 1000) & ~1u;
    const uint32_t middleEnd = (height * 750 / 1000) & ~1u;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = buffer + static_cast<std::size_t>(y) * rowPitch;
        bool ok = true;
        switch (pattern) {
        case PatternBlack:
            ok = generateColorBars(line, format, width, &black, nullptr, 1, black, black);
            break;
        case PatternBars75:
        case PatternBars100: {
            const BarSet& set = pattern == PatternBars75 ? (full ? fullBars75 : smpteBars75)
                                                         : (full ? fullBars100 : smpteBars100);
            ok = generateColorBars(line, format, width, set.bars, colorBarH, 8, black, black);
            break;
        }
        case PatternSmpteBars:
            if (y < topEnd)
                ok = generateColorBars(line, format, width, smpteBars75.bars, smpteBarsH0, 7, kB, kB);
            else if (y < middleEnd)
                ok = generateColorBars(line, format, width, smpteBars1, smpteBarsH0, 7, kB, kB);
            else
                ok = generateColorBars(line, format, width, smpteBars2, smpteBarsH2, 8, kB, kB);
            break;
        case PatternBorderCross:
            ok = greyLine(line, format, width, [&](uint32_t x) { return borderGrey(x, y, width, height); });
            break;
        case PatternZonePlate:
            ok = greyLine(line, format, width, [&](uint32_t x) { return zonePlateGrey(x, y, width, height, range); });
            break;
        default:
            ok = greyLine(line, format, width, [&](uint32_t x) { return rampGrey(pattern, x, y); });
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool generateDrawPattern(ePattern, eFormat format, eColorimetry, eRange range, eTransferCharacteristic transfer,
                         uint8_t* buffer, uint32_t width, uint32_t height)
{
    if (format != FormatRGB16 || !buffer)
        return false;
    const bool narrow = range == RangeNarrow;
    uint16_t white;
    if (transfer == TransferPQ)
        white = narrow ? 36613 : 38010;
    else if (transfer == TransferHLG)
        white = narrow ? 46144 : 49151;
    else
        white = narrow ? 60160 : 65535;
    qDebug() << "Reference White " << white;

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBX64);
    if (image.isNull())
        return false;
    // A new QImage has uninitialised pixels, so they are cleared before drawing.
    std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
    {
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        QPen pen(QColor(QRgba64::fromRgba64(white, white, white, 65535)), 3.0, Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter.setPen(pen);
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        // Dividing by 3 before doubling keeps the box centred: 1920 x 1080 gives a radius of 360
        // and a corner at (600, 180).
        painter.drawEllipse(QRect(w / 2 - h / 3, h / 2 - h / 3, 2 * (h / 3), 2 * (h / 3)));
        painter.drawLine(w / 2, 0, w / 2, h - 1);
        painter.drawLine(0, h / 2, w - 1, h / 2);
    }
    // Rows are written back to back with no pitch, so the buffer must hold width x height x 6
    // bytes.
    uint8_t* p = buffer;
    for (uint32_t y = 0; y < height; ++y) {
        const QRgba64* row = reinterpret_cast<const QRgba64*>(image.constScanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < width; ++x)
            formatPixel(p, FormatRGB16, row[x].red(), row[x].green(), row[x].blue());
    }
    return true;
}

} // namespace VideoPattern
