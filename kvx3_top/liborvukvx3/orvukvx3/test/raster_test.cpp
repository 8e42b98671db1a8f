// Raster copies, blanking, centring and quadrants.
#include "kvx3utilspixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Two ARGB 1920 x 1080 rasters: the source counts bytes, the destination is zero.
struct ArgbRasters : ::testing::Test
{
    static constexpr uint32_t kBpl = 1920 * 4;
    std::vector<uint8_t> src = std::vector<uint8_t>(size_t(kBpl) * 1080);
    std::vector<uint8_t> dst = std::vector<uint8_t>(size_t(kBpl) * 1080, 0);
    // 7680 bytes per row is 30 times 256, so the wrapping count starts at 1 again on each row and
    // all source rows are alike. Every 256th byte is 0, so a 0 in the destination can also be a
    // copied byte; a row counts as written by its non-zero bytes.
    void SetUp() override { std::iota(src.begin(), src.end(), uint8_t(1)); }
    size_t CountNonZeroRows() const
    {
        size_t rows = 0;
        for (size_t r = 0; r < 1080; ++r)
            for (size_t i = 0; i < kBpl; ++i)
                if (dst[r * kBpl + i])
                {
                    ++rows;
                    break;
                }
        return rows;
    }
};

TEST_F(ArgbRasters, ClipsLinesAndPixels)
{
    struct Case
    {
        uint16_t dstLine, dstPixel, srcPixel, pixels;
        size_t rows;
        size_t pixelsCopied;
    };
    const Case cases[] = {
        {1070, 0, 0, 1920, 10, 1920},
        {1075, 0, 0, 1920, 5, 1920},
        {0, 1800, 0, 200, 10, 120},
        {0, 0, 1800, 200, 10, 120},
    };
    for (const Case& c : cases)
    {
        // The cases share one buffer, and rows left from an earlier case would be counted again.
        std::fill(dst.begin(), dst.end(), 0);
        ASSERT_TRUE(CopyRaster(KVX3_FBF_ARGB, dst.data(), kBpl, 1080, c.dstLine, c.dstPixel,
                               src.data(), kBpl, 1080, 0, 10, c.srcPixel, c.pixels));
        EXPECT_EQ(CountNonZeroRows(), c.rows);
        const uint8_t* row = dst.data() + size_t(c.dstLine) * kBpl + size_t(c.dstPixel) * 4;
        EXPECT_EQ(0, std::memcmp(row, src.data() + size_t(c.srcPixel) * 4, c.pixelsCopied * 4));
        // Checks the pixel just past the copy. A run that ends at pixel 1920 has none in its row:
        // row[7680] would be the next line, which the copy may have filled.
        if (c.dstPixel + c.pixelsCopied < 1920)
        {
            EXPECT_EQ(row[c.pixelsCopied * 4], 0);
        }
    }
}

TEST_F(ArgbRasters, RejectsBadArguments)
{
    // The same start address for source and destination is refused, although buffers that merely
    // overlap are accepted in a later test.
    EXPECT_FALSE(CopyRaster(KVX3_FBF_ARGB, src.data(), kBpl, 1080, 0, 0, src.data(), kBpl, 1080,
                            0, 10, 0, 10));
    EXPECT_FALSE(CopyRaster(KVX3_FBF_ARGB, dst.data(), kBpl, 1080, 1080, 0, src.data(), kBpl,
                            1080, 0, 10, 0, 10));
    // A pitch of 7682 bytes is not a whole number of 4-byte pixels.
    EXPECT_FALSE(CopyRaster(KVX3_FBF_ARGB, dst.data(), kBpl + 2, 1080, 0, 0, src.data(), kBpl,
                            1080, 0, 10, 0, 10));
    EXPECT_FALSE(CopyRaster(KVX3_FBF_ARGB, dst.data(), kBpl, 1080, 0, 1920, src.data(), kBpl,
                            1080, 0, 10, 0, 10));
    EXPECT_FALSE(CopyRaster(KVX3_FBF_16BIT_ARGB, dst.data(), kBpl, 1080, 0, 0, src.data(), kBpl,
                            1080, 0, 10, 0, 10));
    // Nothing left after clipping is still a success.
    EXPECT_TRUE(CopyRaster(KVX3_FBF_ARGB, dst.data(), kBpl, 1080, 0, 0, src.data(), kBpl, 1080,
                           0, 0, 0, 10));
}

TEST(CopyRaster, GroupedFormatsAlignOffsets)
{
    std::vector<uint8_t> src(5120 * 4), dst(5120 * 4, 0);
    std::iota(src.begin(), src.end(), uint8_t(1));
    // Six pixels share 16 bytes in this format, so a source offset of 4 falls inside a group and
    // is refused. Offset 6 becomes byte 16, and 12 pixels are 32 bytes, so byte 32 has to stay 0.
    EXPECT_FALSE(CopyRaster(KVX3_FBF_10BIT_YCBCR, dst.data(), 5120, 4, 0, 0, src.data(), 5120, 4,
                            0, 1, 4, 12));
    ASSERT_TRUE(CopyRaster(KVX3_FBF_10BIT_YCBCR, dst.data(), 5120, 4, 0, 0, src.data(), 5120, 4,
                           0, 1, 6, 12));
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data() + 16, 32));
    EXPECT_EQ(dst[32], 0);

    std::fill(dst.begin(), dst.end(), 0);
    // Two pixels share 4 bytes here: offset 3 is refused and 2 becomes byte 4. The pixel count may
    // still be odd, as 3 pixels copy 6 bytes.
    EXPECT_FALSE(CopyRaster(KVX3_FBF_8BIT_YCBCR, dst.data(), 3840, 4, 0, 0, src.data(), 3840, 4,
                            0, 1, 3, 4));
    ASSERT_TRUE(CopyRaster(KVX3_FBF_8BIT_YCBCR, dst.data(), 3840, 4, 0, 0, src.data(), 3840, 4, 0,
                           1, 2, 3));
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data() + 4, 6));
    EXPECT_EQ(dst[6], 0);
}

TEST(CopyRaster, OverlappingDistinctBuffersCopyLikeMemmove)
{
    // The destination starts one pixel into the source: a forward byte copy would smear.
    std::vector<uint8_t> raster(64);
    std::iota(raster.begin(), raster.end(), uint8_t(0));
    std::vector<uint8_t> expect = raster;
    std::memmove(expect.data() + 4, expect.data(), 32);
    ASSERT_TRUE(CopyRaster(KVX3_FBF_ARGB, raster.data() + 4, 64, 1, 0, 0, raster.data(), 64, 1,
                           0, 1, 0, 8));
    EXPECT_EQ(raster, expect);
}

TEST(SetRasterLinesBlack, PerFormat)
{
    // The filler 0x5A differs from the black values checked below, so a line that is skipped shows
    // up.
    std::vector<uint8_t> raster(64 * 3, 0x5A);
    ASSERT_TRUE(SetRasterLinesBlack(KVX3_FBF_ARGB, raster.data(), 64, 3));
    EXPECT_EQ(raster, std::vector<uint8_t>(64 * 3, 0)); // whole pixels, every line
    std::fill(raster.begin(), raster.end(), 0x5A);
    ASSERT_TRUE(SetRasterLinesBlack(KVX3_FBF_10BIT_RGB, raster.data(), 64, 3));
    EXPECT_EQ(raster, std::vector<uint8_t>(64 * 3, 0));

    std::fill(raster.begin(), raster.end(), 0x5A);
    ASSERT_TRUE(SetRasterLinesBlack(KVX3_FBF_10BIT_YCBCR, raster.data(), 64, 3));
    std::vector<uint16_t> comps(24);
    // Offset 128 is the third and last line. Its 12 pixels unpack to 24 components, chroma at even
    // indexes with black at 512 and luma at odd ones with black at 64.
    UnpackLine_10BitYUVto16BitYUV(reinterpret_cast<const uint32_t*>(raster.data() + 128), comps.data(), 12);
    for (size_t i = 0; i < comps.size(); ++i)
        EXPECT_EQ(comps[i], (i % 2) ? 64 : 512);

    ASSERT_TRUE(SetRasterLinesBlack(KVX3_FBF_8BIT_YCBCR, raster.data(), 64, 3));
    EXPECT_EQ(raster[64 * 2], 128);
    EXPECT_EQ(raster[64 * 2 + 1], 16);

    std::fill(raster.begin(), raster.end(), 0x5A);
    EXPECT_FALSE(SetRasterLinesBlack(KVX3_FBF_8BIT_YCBCR_YUY2, raster.data(), 64, 3));
    EXPECT_EQ(raster, std::vector<uint8_t>(64 * 3, 0x5A));
    EXPECT_FALSE(SetRasterLinesBlack(KVX3_FBF_ARGB, nullptr, 64, 3));
    EXPECT_FALSE(SetRasterLinesBlack(KVX3_FBF_ARGB, raster.data(), 0, 3));
}

TEST(CopyRGBAImageToFrame, CentresWithBorders)
{
    std::vector<uint32_t> image(1280 * 720, 0xFFFFFFFF);
    // Prefilled with 7, so a border pixel that reads 0 was written by the call and not left over.
    std::vector<uint32_t> frame(1920 * 1080, 7);
    CopyRGBAImageToFrame(image.data(), 1280, 720, frame.data(), 1920, 1080);
    // The borders are (1080 - 720) / 2 = 180 rows and (1920 - 1280) / 2 = 320 columns. The image
    // therefore covers rows 180 to 899 and columns 320 to 1599, and the checks sit on both sides
    // of each edge.
    EXPECT_EQ(frame[179 * 1920 + 960], 0u);
    EXPECT_EQ(frame[180 * 1920 + 960], 0xFFFFFFFFu);
    EXPECT_EQ(frame[899 * 1920 + 960], 0xFFFFFFFFu);
    EXPECT_EQ(frame[900 * 1920 + 960], 0u);
    EXPECT_EQ(frame[500 * 1920 + 319], 0u);
    EXPECT_EQ(frame[500 * 1920 + 320], 0xFFFFFFFFu);
    EXPECT_EQ(frame[500 * 1920 + 1599], 0xFFFFFFFFu);
    EXPECT_EQ(frame[500 * 1920 + 1600], 0u);

    // Cropping takes the middle of the image.
    std::vector<uint32_t> big(4 * 4);
    std::iota(big.begin(), big.end(), 0u);
    std::vector<uint32_t> small(2 * 2);
    // The crop starts (4 - 2) / 2 = 1 row down and 1 column in, so the first pixel is 1 * 4 + 1 =
    // 5.
    CopyRGBAImageToFrame(big.data(), 4, 4, small.data(), 2, 2);
    EXPECT_EQ(small, (std::vector<uint32_t>{5, 6, 9, 10}));
}

TEST(Quadrants, SplitAndAssemble)
{
    // 4 rows of 8 bytes; byte value = row * 16 + column.
    std::vector<uint8_t> frame(32);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t((i / 8) * 16 + i % 8);
    std::vector<uint8_t> q(8);
    CopyFromQuadrant(frame.data(), 4, 8, 3, q.data());
    EXPECT_EQ(q, (std::vector<uint8_t>{0x24, 0x25, 0x26, 0x27, 0x34, 0x35, 0x36, 0x37}));
    // Quadrant 5 is treated as 0 and not wrapped: 5 modulo 4 would be quadrant 1, which starts
    // with 0x04.
    CopyFromQuadrant(frame.data(), 4, 8, 5, q.data());
    EXPECT_EQ(q, (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13}));
    // The shift moves the start to the left, here to column 4 - 1 = 3.
    CopyFromQuadrant(frame.data(), 4, 8, 1, q.data(), 1);
    EXPECT_EQ(q[0], 0x03);
    // A shift past the half row copies nothing.
    std::fill(q.begin(), q.end(), 0xEE);
    CopyFromQuadrant(frame.data(), 4, 8, 1, q.data(), 5);
    EXPECT_EQ(q, std::vector<uint8_t>(8, 0xEE));

    std::vector<uint8_t> stacked(32);
    StackQuadrants(frame.data(), 0, 4, 8, stacked.data());
    EXPECT_EQ(stacked[8], 0x04);  // top-right starts the second quadrant
    EXPECT_EQ(stacked[16], 0x20); // bottom-left the third

    std::vector<uint8_t> rebuilt(32, 0);
    // The sizes passed here are those of one quadrant, 2 rows of 4 bytes, while CopyFromQuadrant
    // takes those of the whole frame.
    for (uint32_t quadrant = 0; quadrant < 4; ++quadrant)
        CopyToQuadrant(stacked.data() + quadrant * 8, 2, 4, quadrant, rebuilt.data());
    EXPECT_EQ(rebuilt, frame);
    std::vector<uint8_t> untouched(32, 0);
    CopyToQuadrant(stacked.data(), 2, 4, 1, untouched.data(), 5);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0));
}

} // namespace
