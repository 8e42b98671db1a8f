// The preview's card-free parts: raster bounds, delay ticks, the decimated picture and the
// message pictures.
#include "preview_picture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace lumodpreview;

TEST(PreviewRaster, BoundsAre720To4096By480To2160)
{
    struct Row {
        uint32_t width, height;
        bool shown;
    };
    const Row rows[] = {
        {1280, 720, true},  {1920, 1080, true}, {3840, 2160, true}, {4096, 2160, true},
        {720, 480, true},   {4097, 2160, false}, {4096, 2161, false}, {719, 480, false},
        {720, 479, false},  {7680, 4320, false}, {0, 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rasterInBounds(r.width, r.height), r.shown) << r.width << "x" << r.height;
}

TEST(PreviewDelay, TicksOfAHundredMillisecondsRoundUp)
{
    const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {99, 1}, {100, 1}, {101, 2},
                                        {1000, 10}, {3000, 30}, {-5, 0}, {2147483647, 21474837}};
    for (const auto& r : rows)
        EXPECT_EQ(delayTicksFor(r.first), r.second) << r.first;
}

TEST(PreviewPicture, SizeFollowsTheRasterHeight)
{
    struct Row {
        uint32_t width, height;
        int w, h;
    };
    const Row rows[] = {
        {1280, 720, 1280, 720}, {1920, 1080, 960, 540}, {3840, 2160, 960, 540},
        {4096, 2160, 1024, 540}, {720, 486, 720, 486}, {2048, 1080, 1024, 540},
    };
    for (const Row& r : rows)
        EXPECT_EQ(previewSize(r.width, r.height), QSize(r.w, r.h)) << r.width << "x" << r.height;
}

// A frame whose pixel (x, y) has R = 0xXX00 + y, G = 0x..., so that the source pixel and the
// byte taken show in the result.
static std::vector<uint8_t> markedFrame(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> frame(size_t(width) * height * 6);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &frame[(size_t(y) * width + x) * 6];
            p[0] = 0xAA; // low bytes: never shown
            p[1] = uint8_t(x);
            p[2] = 0x55;
            p[3] = uint8_t(y);
            p[4] = 0x11;
            p[5] = uint8_t(x + y);
        }
    }
    return frame;
}

TEST(PreviewPicture, DecimationTakesTheNearestPixelsHighBytes)
{
    struct Row {
        uint32_t width, height, step;
    };
    for (const Row& r : {Row{1280, 720, 1}, Row{1920, 1080, 2}, Row{3840, 2160, 4}}) {
        const std::vector<uint8_t> frame = markedFrame(r.width, r.height);
        std::vector<uint8_t> rgb(size_t(r.width) * r.height * 3 + 1, 0xEE);
        const QSize size = decimate(frame.data(), r.width, r.height, rgb.data());
        ASSERT_EQ(size, QSize(int(r.width / r.step), int(r.height / r.step)));
        // Picture pixel (7, 5) and the last one come from source (7s, 5s) and the matching corner.
        for (const auto& at : {std::make_pair(7u, 5u), std::make_pair(uint32_t(size.width() - 1), uint32_t(size.height() - 1))}) {
            const uint8_t* p = &rgb[(size_t(at.second) * size.width() + at.first) * 3];
            const uint32_t sx = at.first * r.step, sy = at.second * r.step;
            EXPECT_EQ(p[0], uint8_t(sx)) << r.width;
            EXPECT_EQ(p[1], uint8_t(sy)) << r.width;
            EXPECT_EQ(p[2], uint8_t(sx + sy)) << r.width;
        }
        // Nothing written past the picture.
        EXPECT_EQ(rgb[size_t(size.width()) * size.height() * 3], 0xEE);
    }
}

TEST(PreviewMessage, BlackPictureWithGreyCentredText)
{
    std::vector<uint8_t> rgb(480 * 270 * 3, 0x7F);
    const QImage empty = messagePicture(rgb.data(), 480, 270, QString());
    ASSERT_EQ(empty.size(), QSize(480, 270));
    EXPECT_EQ(empty.constBits(), rgb.data()); // over the work area, not a copy
    for (uint8_t b : rgb)
        ASSERT_EQ(b, 0);
    const QImage message = messagePicture(rgb.data(), 480, 270, "No Hardware");
    int grey = 0, other = 0;
    QRect painted;
    for (int y = 0; y < 270; ++y) {
        for (int x = 0; x < 480; ++x) {
            const QRgb c = message.pixel(x, y);
            if (c == qRgb(128, 128, 128)) {
                ++grey;
                painted |= QRect(x, y, 1, 1);
            } else if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qRed(c) > 128) {
                ++other;
            }
        }
    }
    EXPECT_GT(grey, 100);
    EXPECT_EQ(other, 0);
    // Centred: the text's box is about as far from the left as from the right edge.
    EXPECT_LT(std::abs(painted.left() - (479 - painted.right())), 12);
    EXPECT_LT(std::abs(painted.top() - (269 - painted.bottom())), 12);
}
