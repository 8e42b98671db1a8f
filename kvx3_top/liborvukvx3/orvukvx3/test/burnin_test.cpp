// Timecode burn-in: geometry per format and size, and the glyph sequences drawn, read back by
// matching every glyph cell of the frame against the glyph buffer.
#include "kvx3rp188.h"
#include "kvx3rp188font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A frame in memory, filled with 0x11 so that an area where nothing was drawn is not mistaken for
// a glyph.
struct BurnFrame
{
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    std::vector<uint8_t> pixels;
    BurnFrame(uint32_t w, uint32_t h, uint32_t bytesPerRow)
        : width(w), height(h), rowBytes(bytesPerRow), pixels(size_t(bytesPerRow) * h, 0x11)
    {
    }
};

// The glyph index found at each position, -1 where no glyph matches.
std::vector<int> ReadGlyphs(const CRP188& tc, const BurnFrame& frame, uint32_t positions)
{
    std::vector<int> found;
    // The width is in bytes and not in pixels, so the same code reads any pixel format.
    const uint32_t gw = tc.BurnInGlyphWidthBytes(), gh = tc.BurnInGlyphHeight();
    for (uint32_t p = 0; p < positions; ++p)
    {
        // Cell p starts p glyph widths to the right of the horizontal offset, on the first burn-in
        // line.
        const uint8_t* at = frame.pixels.data() + tc.BurnInHorizontalOffset() +
                            size_t(frame.rowBytes) * tc.BurnInFirstLine() + size_t(p) * gw;
        int match = -1;
        for (uint32_t g = 0; g < kvx3burnin::kGlyphCount && match < 0; ++g)
        {
            const uint8_t* glyph = tc.BurnInGlyphs() + size_t(g) * gw * gh;
            bool same = true;
            // Glyph lines are packed gw bytes apart while frame lines are rowBytes apart, so a
            // cell has to be compared one line at a time.
            for (uint32_t line = 0; line < gh && same; ++line)
                same = std::memcmp(at + size_t(line) * frame.rowBytes, glyph + size_t(line) * gw, gw) == 0;
            if (same)
                match = int(g);
        }
        found.push_back(match);
    }
    return found;
}

TEST(BurnIn, GeometryPerFormatAndSize)
{
    struct Row
    {
        KVX3FrameBufferFormat format;
        uint32_t width, height;
        uint32_t glyphWidth, glyphHeight, offset, firstLine;
    };
    // Eleven cells are centred in the row: 1920 pixels of 8-bit YCbCr take 3840 bytes, and (3840 -
    // 11 * 144) / 2 = 1128. The first line is at 80 percent of the height, rounded down: 486 gives
    // 388. Glyph width follows the frame width and glyph height the frame height, as the 1440 x
    // 1080 row shows.
    const Row rows[] = {
        {KVX3_FBF_8BIT_YCBCR, 1920, 1080, 144, 108, 1128, 864},
        {KVX3_FBF_8BIT_YCBCR, 720, 486, 48, 36, 456, 388},
        {KVX3_FBF_10BIT_YCBCR, 1920, 1080, 192, 108, 1504, 864},
        {KVX3_FBF_ARGB, 1280, 720, 192, 72, (5120 - 11 * 192) / 2, 576},
        {KVX3_FBF_10BIT_DPX, 1440, 1080, 192, 108, (5760 - 11 * 192) / 2, 864},
    };
    for (const Row& r : rows)
    {
        CRP188 tc(0u, kTCFormat30fps);
        ASSERT_TRUE(tc.InitBurnIn(r.format, KVX3FrameDimensions(r.width, r.height))) << r.width;
        EXPECT_EQ(tc.BurnInGlyphWidthBytes(), r.glyphWidth) << r.width;
        EXPECT_EQ(tc.BurnInGlyphHeight(), r.glyphHeight) << r.width;
        EXPECT_EQ(tc.BurnInHorizontalOffset(), r.offset) << r.width;
        EXPECT_EQ(tc.BurnInFirstLine(), r.firstLine) << r.width;
    }

    CRP188 tc(0u, kTCFormat30fps);
    // This pixel format has no glyph rendering, so initialisation fails at a size that works for
    // others.
    EXPECT_FALSE(tc.InitBurnIn(KVX3_FBF_RGBA, KVX3FrameDimensions(1920, 1080)));
    // Too narrow for twelve glyphs, too short for one.
    EXPECT_FALSE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(200, 486)));
    EXPECT_FALSE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(720, 30)));
    // The first line keeps the glyphs inside the frame.
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(1920, 1080), 95));
    EXPECT_EQ(tc.BurnInFirstLine(), 1080u - 108u);

    // The same arguments keep the buffer; another width renders anew.
    const uint8_t* glyphs = tc.BurnInGlyphs();
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(1920, 1080), 95));
    // An unchanged address shows that the second call did not allocate the glyphs again.
    EXPECT_EQ(tc.BurnInGlyphs(), glyphs);
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(1280, 1080)));
    // At 1280 pixels a glyph is 48 pixels wide, with two bytes for each.
    EXPECT_EQ(tc.BurnInGlyphWidthBytes(), 96u);
}

TEST(BurnIn, FontDigitZeroAndRenderedIntensities)
{
    EXPECT_STREQ(kvx3burnin::kFont[0].rows[2], "       .+######+.       ");
    for (int d = 0; d < 10; ++d)
        for (int r : {0, 1, 16, 17})
            EXPECT_STREQ(kvx3burnin::kFont[d].rows[r], "                        ");

    // 8-bit: the third font row of digit 0 is drawn in the four luma steps of the cell
    // intensities (blank 16, '.' 89, '+' 162, '#' 235), each luma after chroma 128.
    CRP188 tc(0u, kTCFormat30fps);
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(720, 486)));
    const uint8_t* row = tc.BurnInGlyphs() + size_t(2 * 2) * tc.BurnInGlyphWidthBytes();
    EXPECT_EQ(row[0], 128);
    EXPECT_EQ(row[1], 16);
    // Two bytes per pixel with the luma second: pixel 7 is the first '.' of the font row, 8 the
    // '+' and 9 the first '#'.
    EXPECT_EQ(row[7 * 2 + 1], 89);
    EXPECT_EQ(row[8 * 2 + 1], 162);
    EXPECT_EQ(row[9 * 2 + 1], 235);

    // 10-bit: pixel 9 (index 0 of its three) holds chroma 512 and luma 940.
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_10BIT_YCBCR, KVX3FrameDimensions(720, 486)));
    uint32_t words[16];
    // A glyph line here is 24 pixels, or 64 bytes, which fills the sixteen words exactly.
    std::memcpy(words, tc.BurnInGlyphs() + size_t(2 * 2) * tc.BurnInGlyphWidthBytes(), sizeof words);
    // Six pixels share four words, so pixel 9 is the fourth of the second group and lies in word 4
    // + 2 = 6, chroma in the low ten bits and luma in the next ten.
    EXPECT_EQ(words[6] & 0x3FF, 512u);
    EXPECT_EQ((words[6] >> 10) & 0x3FF, 940u);
}

TEST(BurnIn, GlyphSequences)
{
    struct Row
    {
        const char* name;
        TimecodeFormat format;
        uint32_t frames, seconds, minutes, hours;
        TimecodeBurnMode mode;
        int64_t value;
        bool showField;
        std::vector<int> glyphs;
    };
    // Glyphs 0 to 9 are the digits, 10 and 11 the separators, 11 standing before drop-frame
    // frames, 12 the dash or minus, 13 the blank and 14 the field mark. At 60 fps with fields
    // shown, frame 45 becomes 22 with the mark and 44 becomes 22 without. The value 0x80000000
    // selects the timecode's own count, 4 * 30 + 5 = 125.
    const Row rows[] = {
        {"drop frame", kTCFormat30fpsDF, 2, 0, 23, 1, kTCBurnTimeCode, 0, false,
         {0, 1, 10, 2, 3, 10, 0, 0, 11, 0, 2}},
        {"field", kTCFormat60fps, 45, 56, 34, 12, kTCBurnTimeCode, 0, true,
         {1, 2, 10, 3, 4, 10, 5, 6, 10, 2, 2, 14}},
        {"even field", kTCFormat60fps, 44, 56, 34, 12, kTCBurnTimeCode, 0, true,
         {1, 2, 10, 3, 4, 10, 5, 6, 10, 2, 2, 13}},
        {"number", kTCFormat30fps, 0, 0, 0, 0, kTCBurnFrameCount, 123, false,
         {13, 0, 0, 0, 0, 0, 0, 1, 2, 3, 13}},
        {"negative", kTCFormat30fps, 0, 0, 0, 0, kTCBurnFrameCount, -45, false,
         {12, 0, 0, 0, 0, 0, 0, 0, 4, 5, 13}},
        {"frame count", kTCFormat30fps, 5, 4, 0, 0, kTCBurnFrameCount, 0x80000000LL, false,
         {13, 13, 0, 0, 0, 0, 1, 2, 5, 13, 13}},
        {"dashes", kTCFormat30fpsDF, 0, 0, 0, 0, kTCBurnBlank, 0, false,
         {12, 12, 10, 12, 12, 10, 12, 12, 11, 12, 12}},
    };
    for (const Row& r : rows)
    {
        CRP188 tc(r.frames, r.seconds, r.minutes, r.hours, r.format);
        BurnFrame frame(1920, 1080, 1920 * 2);
        ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_8BIT_YCBCR, KVX3FrameDimensions(1920, 1080)));
        ASSERT_TRUE(tc.BurnTC(frame.pixels.data(), frame.rowBytes, r.mode, r.value, r.showField));
        // Eleven or twelve cells are read back, as many as the row expects, since the field mark
        // takes a twelfth.
        EXPECT_EQ(ReadGlyphs(tc, frame, uint32_t(r.glyphs.size())), r.glyphs) << r.name;
    }
}

TEST(BurnIn, UserBitsNibbleFifteenDrawsBlankAndNothingBeforeInit)
{
    CRP188 tc(0u, kTCFormat30fps);
    BurnFrame frame(1920, 1080, 1920 * 4);
    const std::vector<uint8_t> before = frame.pixels;
    // Without InitBurnIn there are no glyphs to draw from: the call fails, and the comparison
    // below shows that it wrote nothing.
    EXPECT_FALSE(tc.BurnTC(frame.pixels.data(), frame.rowBytes, kTCBurnTimeCode));
    EXPECT_EQ(frame.pixels, before);

    tc.SetUserBits(0xF7654321);
    ASSERT_TRUE(tc.InitBurnIn(KVX3_FBF_ARGB, KVX3FrameDimensions(1920, 1080)));
    ASSERT_TRUE(tc.BurnTC(frame.pixels.data(), frame.rowBytes, kTCBurnUserBits));
    // The nibbles are drawn from the highest down, in pairs with a separator between: F7, 65, 43,
    // 21. The F comes out as blank, glyph 13.
    EXPECT_EQ(ReadGlyphs(tc, frame, 11), (std::vector<int>{13, 7, 10, 6, 5, 10, 4, 3, 10, 2, 1}));
}

} // namespace
