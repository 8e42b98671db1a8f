// Test patterns: spot values of bars, SMPTE bands, ramps, border and cross and
// the drawn chart, and the zone plate against numpy.
#include "engine_test_support.h"
#include "pattern.h"

#include <gtest/gtest.h>

#include <vector>


// Named, so that the using-directive stays within this file in a unity build.
namespace pattern_tests {
using namespace VideoPattern;

namespace {

// An image buffer with its geometry, prefilled with 0xAB so that a pixel the generator did not
// write reads as 0xABAB per channel in the 16-bit format.
struct Frame
{
    uint32_t width;
    uint32_t height;
    eFormat format;
    std::vector<uint8_t> bytes;

    // The size of the buffer comes from bytesPerPixel(), which reads the format. Members are
    // initialised in the order they are declared, so format has to stay declared before bytes.
    Frame(uint32_t w, uint32_t h, eFormat f = FormatRGB16)
        : width(w), height(h), format(f), bytes(static_cast<std::size_t>(w) * h * bytesPerPixel(), 0xAB)
    {
    }
    uint32_t bytesPerPixel() const { return format == FormatRGB8 ? 3 : 6; }
    // Rows follow each other without padding, so 16 pixels in the 16-bit format take 96 bytes.
    uint32_t pitch() const { return width * bytesPerPixel(); }
    bool generate(ePattern p, eRange range)
    {
        return generatePattern(p, format, ColorimetryBT2020, range, bytes.data(), width, height, pitch());
    }
    // Red, green, blue of a pixel (16-bit words, or bytes in the 8-bit format).
    std::array<uint32_t, 3> at(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * pitch() + x * bytesPerPixel();
        if (format == FormatRGB8)
            return {p[0], p[1], p[2]};
        // Each channel is stored low byte first.
        return {uint32_t(p[0] | (p[1] << 8u)), uint32_t(p[2] | (p[3] << 8u)), uint32_t(p[4] | (p[5] << 8u))};
    }
};

using RGB = std::array<uint32_t, 3>;

TEST(Pattern, FullRangeBarsOn1920Pixels)
{
    Frame f(1920, 2);
    ASSERT_TRUE(f.generate(PatternBars75, RangeFull));
    struct Spot
    {
        uint32_t x;
        RGB rgb;
    };
    // 75 % of 65536. Eight bars of 240 pixels fill the line, and each edge is a slope of 8 pixels:
    // blue is full at 236, half at 240, one eighth (6144) at 243 and zero at 244. The left end
    // rises from black the same way, reaching 7/8 or 43008 at pixel 7.
    const uint32_t w = 49152;
    for (const Spot& s : {Spot{0, {0, 0, 0}}, Spot{7, {43008, 43008, 43008}}, Spot{8, {w, w, w}},
                          Spot{235, {w, w, w}}, Spot{236, {w, w, w}}, Spot{240, {w, w, w / 2}},
                          Spot{243, {w, w, 6144}}, Spot{244, {w, w, 0}}, Spot{480, {w / 2, w, w / 2}},
                          Spot{1680, {0, 0, w / 2}}, Spot{1676, {0, 0, w}}, Spot{1700, {0, 0, 0}},
                          Spot{1919, {0, 0, 0}}})
        EXPECT_EQ(f.at(s.x, 1), s.rgb) << s.x;
}

TEST(Pattern, NarrowBarsAndBlack)
{
    Frame f(1920, 1);
    ASSERT_TRUE(f.generate(PatternBars100, RangeNarrow));
    // Narrow range in 16-bit words is the 8-bit level times 256: black is 16 * 256 = 4096 and peak
    // is 235 * 256 = 60160. Channels that are off rest at 4096, not at 0.
    EXPECT_EQ(f.at(0, 0), (RGB{4096, 4096, 4096}));
    EXPECT_EQ(f.at(100, 0), (RGB{60160, 60160, 60160}));
    EXPECT_EQ(f.at(300, 0), (RGB{60160, 60160, 4096}));
    // The frame still holds the bars, so black has to overwrite the whole line.
    ASSERT_TRUE(f.generate(PatternBlack, RangeNarrow));
    for (uint32_t x : {0u, 7u, 960u, 1919u})
        EXPECT_EQ(f.at(x, 0), (RGB{4096, 4096, 4096}));
    ASSERT_TRUE(f.generate(PatternBlack, RangeFull));
    EXPECT_EQ(f.at(960, 0), (RGB{0, 0, 0}));
}

TEST(Pattern, SmpteBandsOn1080Lines)
{
    Frame f(1920, 1080);
    ASSERT_TRUE(f.generate(PatternSmpteBars, RangeFull));
    // The levels are narrow although full range is requested: 75 % is (16 + 0.75 * 219) * 256 =
    // 46144. The lines read here lie on both sides of the band changes at 712 and 810.
    EXPECT_EQ(f.at(100, 711), (RGB{46144, 46144, 46144}));
    EXPECT_EQ(f.at(100, 712), (RGB{4096, 4096, 46144}));
    EXPECT_EQ(f.at(100, 809), (RGB{4096, 4096, 46144}));
    EXPECT_EQ(f.at(100, 810), (RGB{4096, 17856, 27264}));
    EXPECT_EQ(f.at(1800, 1079), (RGB{4096, 4096, 4096}));
    EXPECT_EQ(f.at(0, 0), (RGB{4096, 4096, 4096}));
}

TEST(Pattern, RampsWrap)
{
    struct Spot
    {
        ePattern pattern;
        uint32_t x, y;
        uint32_t grey;
    };
    Frame f(4200, 260);
    // The grey is the position modulo the number of codes, shifted up to 16 bits, and the diagonal
    // ramps use x + y. At 10, 250 the 8-bit one gives 260 - 256 = 4, times 256 = 1024. Narrow
    // range does not rescale the codes, which still run down to 0.
    for (const Spot& s : {Spot{PatternRamp8, 255, 0, 65280}, Spot{PatternRamp8, 256, 0, 0},
                          Spot{PatternRamp10, 1023, 5, 65472}, Spot{PatternRamp10, 1024, 5, 0},
                          Spot{PatternRamp12, 4095, 9, 65520}, Spot{PatternRamp12, 4096, 9, 0},
                          Spot{PatternDiagonalRamp8, 10, 250, 1024}, Spot{PatternDiagonalRamp10, 1000, 30, 384},
                          Spot{PatternDiagonalRamp12, 4000, 100, 64}}) {
        ASSERT_TRUE(f.generate(s.pattern, RangeNarrow));
        EXPECT_EQ(f.at(s.x, s.y), (RGB{s.grey, s.grey, s.grey})) << s.pattern << " " << s.x;
    }
}

TEST(Pattern, BorderAndCross)
{
    for (eFormat format : {FormatRGB16, FormatRGB8}) {
        Frame f(1920, 1080, format);
        ASSERT_TRUE(f.generate(PatternBorderCross, RangeFull));
        // The 8-bit levels are the high bytes of the 16-bit ones: 65216 >> 8 is 254 and 4096 >> 8
        // is 16.
        const uint32_t bright = format == FormatRGB8 ? 254 : 65216;
        const uint32_t dark = format == FormatRGB8 ? 16 : 4096;
        for (uint32_t y : {0u, 1u, 538u, 539u, 540u, 541u, 1078u, 1079u})
            for (uint32_t x : {5u, 500u, 1500u})
                EXPECT_EQ(f.at(x, y)[0], bright) << y;
        for (uint32_t x : {0u, 1u, 958u, 959u, 960u, 961u, 1918u, 1919u})
            EXPECT_EQ(f.at(x, 300)[1], bright) << x;
        for (const auto& p : {std::pair<uint32_t, uint32_t>{2, 2}, {957, 300}, {962, 537}, {1917, 542}})
            EXPECT_EQ(f.at(p.first, p.second)[2], dark) << p.first << "," << p.second;
    }
}

TEST(Pattern, ZonePlateAgainstNumpy)
{
    for (eRange range : {RangeNarrow, RangeFull}) {
        Frame f(64, 36);
        ASSERT_TRUE(f.generate(PatternZonePlate, range));
        // The peer gets the same size and range and returns one grey per pixel, row by row, so
        // pixel x, y is entry y * 64 + x.
        const QJsonObject ref =
            enginetest::peer(QStringLiteral("zoneplate"), {{"width", 64}, {"height", 36}, {"full", range == RangeFull}});
        ASSERT_FALSE(ref.isEmpty());
        const QJsonArray grey = ref["grey"].toArray();
        ASSERT_EQ(grey.size(), 64 * 36);
        for (uint32_t y = 0; y < 36; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(f.at(x, y)[1], static_cast<uint32_t>(grey[static_cast<int>(y * 64 + x)].toInt()))
                    << x << "," << y;
    }
}

TEST(Pattern, OddWidthAndFailures)
{
    Frame f(11, 2);
    ASSERT_TRUE(f.generate(PatternBars75, RangeFull));
    // With an odd width the bars leave the last column untouched, so the filler is still there at
    // pixel 10 while pixel 9 is written.
    EXPECT_EQ(f.at(10, 0), (RGB{0xABAB, 0xABAB, 0xABAB}));
    EXPECT_NE(f.at(9, 0), (RGB{0xABAB, 0xABAB, 0xABAB}));

    Frame bad(16, 2);
    // Changed after construction, so the buffer keeps its 16-bit size. An unknown format has to be
    // refused before the first byte is written.
    bad.format = static_cast<eFormat>(3);
    EXPECT_FALSE(bad.generate(PatternRamp8, RangeFull));
    EXPECT_FALSE(bad.generate(PatternBars75, RangeFull));
    EXPECT_EQ(bad.bytes[0], 0xAB);
    uint8_t pixel[6];
    uint8_t* p = pixel;
    EXPECT_FALSE(formatPixel(p, static_cast<eFormat>(3), 1, 2, 3));
    // A refused pixel must not move the write pointer, which formatPixel takes by reference.
    EXPECT_EQ(p, pixel);

    Frame g(16, 2);
    // generatePattern refuses the circle and cross, which generateDrawPattern draws, and a pattern
    // value of 0. A height of 0 is no error and succeeds with nothing to write.
    EXPECT_FALSE(g.generate(PatternCircleCross, RangeFull));
    EXPECT_FALSE(g.generate(static_cast<ePattern>(0), RangeFull));
    EXPECT_TRUE(generatePattern(PatternRamp8, FormatRGB16, ColorimetryBT2020, RangeFull, g.bytes.data(), 16, 0, 96));
    const ColorBarPixel black{0, 0, 0};
    EXPECT_FALSE(generateColorBars(g.bytes.data(), FormatRGB16, 16, &black, nullptr, 0, black, black));
}

TEST(Pattern, CircleAndCrossAtReferenceWhite)
{
    const uint32_t w = 320, h = 180;
    Frame f(w, h);
    ASSERT_TRUE(generateDrawPattern(PatternCircleCross, FormatRGB16, ColorimetryBT2020, RangeFull, TransferHLG,
                                    f.bytes.data(), w, h));
    // 49151 is 0.75 of 65535, the HLG level of reference white at full range.
    EXPECT_EQ(f.at(w / 2, 10), (RGB{49151, 49151, 49151}));
    EXPECT_EQ(f.at(10, h / 2), (RGB{49151, 49151, 49151}));
    EXPECT_EQ(f.at(10, 10), (RGB{0, 0, 0}));
    // The circle: radius h/3 about the centre, away from the lines.
    const uint32_t r = h / 3;
    // The point at 45 degrees, with 0.707 for the cosine. For 320 x 180 the radius is 60 and the
    // offset 42, giving 202, 132. The search over 5 x 5 pixels absorbs the rounding of the drawn
    // circle.
    const uint32_t cx = w / 2 + r * 707 / 1000, cy = h / 2 + r * 707 / 1000;
    uint32_t brightest = 0;
    for (uint32_t y = cy - 2; y <= cy + 2; ++y)
        for (uint32_t x = cx - 2; x <= cx + 2; ++x)
            brightest = std::max(brightest, f.at(x, y)[0]);
    EXPECT_EQ(brightest, 49151u);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = f.at(x, y)[1];
            // Two levels and nothing between them: the drawing must not smooth its edges.
            ASSERT_TRUE(v == 0 || v == 49151) << x << "," << y << " " << v;
        }

    struct White
    {
        eTransferCharacteristic transfer;
        eRange range;
        uint32_t level;
    };
    // The expected levels follow from the signal fraction: for PQ about 0.58, so full range gives
    // 0.58 * 65535 = 38010 and narrow (16 + 0.58 * 219) * 256 = 36613. SDR puts white at the peak
    // of its range.
    for (const White& c : {White{TransferPQ, RangeNarrow, 36613}, White{TransferPQ, RangeFull, 38010},
                           White{TransferHLG, RangeNarrow, 46144}, White{TransferSDR, RangeNarrow, 60160},
                           White{TransferSDR, RangeFull, 65535}}) {
        Frame g(64, 36);
        ASSERT_TRUE(generateDrawPattern(PatternBlack, FormatRGB16, ColorimetryBT709, c.range, c.transfer,
                                        g.bytes.data(), 64, 36));
        EXPECT_EQ(g.at(32, 3)[2], c.level);
    }
    // The drawn patterns refuse the 8-bit format, even with a buffer of the right size.
    Frame eight(64, 36, FormatRGB8);
    EXPECT_FALSE(generateDrawPattern(PatternCircleCross, FormatRGB8, ColorimetryBT709, RangeFull, TransferSDR,
                                     eight.bytes.data(), 64, 36));
}

} // namespace

} // namespace pattern_tests
