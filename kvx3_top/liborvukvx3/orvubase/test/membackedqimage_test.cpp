/*
 * Checks a resizable byte buffer and an image class that keeps its pixels in memory of its own.
 * The buffer test pins what resizing, copying and overlapping writes do to the bytes. The image
 * tests take their pixels from gradient(), pass them to fillWithData and read the result back
 * through image(). A fill with unusable geometry must leave the image invalid, even after a good
 * one, and copies must outlive their source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qt/buffer.h"
#include "qt/membackedqimage.h"

namespace {

TEST(Buffer, SizeDataAndCopies)
{
    orvu::Buffer empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);

    orvu::Buffer b(4);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + 4), std::vector<unsigned char>(4, 0));
    const unsigned char bytes[] = {1, 2, 3, 4};
    b.setData(bytes, 4);
    // Shrinking to 2 and growing back to 4 must not bring the old bytes 3 and 4 back: the regrown
    // part reads as zero.
    b.setSize(2);
    b.setSize(4);
    EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + 4), (std::vector<unsigned char>{1, 2, 0, 0}));
    EXPECT_EQ(b.buffer(), b.data());

    orvu::Buffer copy(b);
    // Writing to b after the copy shows that the two do not share storage: the copy still holds 1
    // until it is assigned again.
    b.data()[0] = 9;
    EXPECT_EQ(copy.data()[0], 1);
    copy = b;
    EXPECT_EQ(copy.data()[0], 9);
    copy = copy;
    EXPECT_EQ(copy.size(), 4u);

    b.setData(nullptr, 6);  // null source: bytes stay, new ones are zero
    EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + 6), (std::vector<unsigned char>{9, 2, 0, 0, 0, 0}));
    // The source lies inside the buffer being written, so the bytes have to survive the move: {9,
    // 2, 0, 0, ...} from offset 1 gives {2, 0, 0}.
    b.setData(b.data() + 1, 3);  // overlapping source
    EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + 3), (std::vector<unsigned char>{2, 0, 0}));
    b.setSize(0);
    EXPECT_EQ(b.data(), nullptr);
}

// Builds rows of four-byte pixels whose byte x in row y is x + 16 * y, so byte 5 of row 2 is 37.
// Bytes past width * 4 are line padding and stay zero.
std::vector<unsigned char> gradient(int width, int height, int bytesPerLine)
{
    std::vector<unsigned char> pixels(size_t(height) * size_t(bytesPerLine));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            pixels[size_t(y * bytesPerLine + x)] = static_cast<unsigned char>(x + 16 * y);
    return pixels;
}

TEST(MemBackedQImage, FillsOverItsOwnBuffer)
{
    orvu::MemBackedQImage image(QImage::Format_RGB32);
    EXPECT_FALSE(image.isValid());
    // Four pixels need 16 bytes, so a line length of 20 leaves 4 bytes of padding. The image must
    // keep that line length or rows 1 and 2 would be read from the wrong place.
    const std::vector<unsigned char> pixels = gradient(4, 3, 20);
    image.fillWithData(pixels.data(), 4, 3, 20, 111, 222);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.image().width(), 4);
    EXPECT_EQ(image.image().height(), 3);
    EXPECT_EQ(image.image().bytesPerLine(), 20);
    EXPECT_EQ(image.image().format(), QImage::Format_RGB32);
    // Both read 0 although the fill was given 111 and 222 as its last arguments.
    EXPECT_EQ(image.timecode(), 0);
    EXPECT_EQ(image.timestamp(), 0);
    EXPECT_EQ(image.image().constScanLine(2)[5], pixels[2 * 20 + 5]);

    image.fillWithData(pixels.data(), 4, 0, 20, 0, 0);
    EXPECT_FALSE(image.isValid());
}

TEST(MemBackedQImage, RefusesGeometryThatDoesNotFit)
{
    const std::vector<unsigned char> pixels = gradient(4, 3, 16);
    struct Case
    {
        int width, height, bytesPerLine;
    };
    const Case cases[] = {
        {4, 3, 8},             // lines shorter than four 32-bit pixels
        {-4, 3, 16},
        {4, -3, 16},
        {4, 3, -16},
        {65536, 65536, 262144},  // 64-bit size beyond what an image can address
        {0, 3, 16},
    };
    for (const Case& c : cases) {
        orvu::MemBackedQImage image(QImage::Format_RGB32);
        // A good fill comes first, so the refused one must also drop the picture already held. The
        // pixel vector has just 48 bytes, so the 65536 x 65536 case, 16 GiB in all, has to be
        // refused before any pixel is read.
        image.fillWithData(pixels.data(), 4, 3, 16, 0, 0);
        image.fillWithData(pixels.data(), c.width, c.height, c.bytesPerLine, 0, 0);
        EXPECT_FALSE(image.isValid()) << c.width << "x" << c.height << "/" << c.bytesPerLine;
    }
}

TEST(MemBackedQImage, CopiesOwnTheirPixels)
{
    const std::vector<unsigned char> pixels = gradient(4, 3, 16);
    auto source = std::make_unique<orvu::MemBackedQImage>(QImage::Format_ARGB32);
    source->fillWithData(pixels.data(), 4, 3, 16, 0, 0);
    // The last pixel is sampled while the source still exists, to compare with the copies later.
    const QRgb corner = source->image().pixel(3, 2);

    orvu::MemBackedQImage copy(*source);
    orvu::MemBackedQImage assigned(QImage::Format_RGB888);
    assigned = *source;
    EXPECT_EQ(assigned.image().format(), QImage::Format_ARGB32);
    source->clear();
    EXPECT_FALSE(source->isValid());
    // With the source destroyed, a copy that merely pointed at its pixels would now read freed
    // memory.
    source.reset();
    for (const orvu::MemBackedQImage* image : {&copy, &assigned}) {
        ASSERT_TRUE(image->isValid());
        EXPECT_EQ(image->image().pixel(3, 2), corner);
        EXPECT_EQ(image->image().size(), QSize(4, 3));
    }
}

TEST(MemBackedQImage, ScaleAndClear)
{
    orvu::MemBackedQImage image(QImage::Format_RGB32);
    image.scale(10, 10, Qt::IgnoreAspectRatio);  // null image: nothing happens
    EXPECT_FALSE(image.isValid());

    const std::vector<unsigned char> pixels = gradient(4, 2, 16);
    image.fillWithData(pixels.data(), 4, 2, 16, 0, 0);
    image.scale(8, 8, Qt::KeepAspectRatio);
    ASSERT_TRUE(image.isValid());
    // Keeping the aspect ratio, 4x2 fits into 8x8 at a factor of 2, limited by the width, which
    // gives 8x4.
    EXPECT_EQ(image.image().size(), QSize(8, 4));
    const orvu::MemBackedQImage copy(image);  // a scaled image is copied as it is
    EXPECT_EQ(copy.image().size(), QSize(8, 4));
    EXPECT_EQ(copy.image().pixel(7, 3), image.image().pixel(7, 3));

    // Rescaling and clearing the original must leave the copy made before it valid.
    image.scale(4, 2, Qt::IgnoreAspectRatio);
    image.clear();
    EXPECT_FALSE(image.isValid());
    EXPECT_TRUE(copy.isValid());
}

}  // namespace
