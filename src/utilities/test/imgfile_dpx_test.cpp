// DPX images: written by ImageMagick, and hand-made headers for the layouts and
// hostile sizes ImageMagick does not write.
#include "fixture_files.h"
#include "imgfile_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using HandMade = fixturefiles::DpxFields;
using fixturefiles::dpxHeader;
using testsupport::TempDir;

namespace {

using testsupport::kPictureHeight;
using testsupport::kPictureWidth;
using testsupport::pictureValue;

// Builds a binary PPM of the test picture, calling value(x, y, c) row by row with the three
// channels innermost. The maximum of 65535 in the header makes every sample two bytes wide.
QByteArray ppm16(const std::function<unsigned short(int, int, int)>& value)
{
    QByteArray out = "P6\n" + QByteArray::number(kPictureWidth) + ' ' + QByteArray::number(kPictureHeight) + "\n65535\n";
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned short v = value(x, y, c);
                // High byte first, as PPM requires once the maximum exceeds 255: 0x1234 goes out
                // as 12 34.
                out += char(v >> 8);
                out += char(v & 0xFF);
            }
    return out;
}

class DpxFiles : public ::testing::Test
{
protected:
    // Uses EXPECT because gtest's ASSERT macros need a void function, so a failed write is
    // recorded and the path is still returned.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.path(QLatin1String(name));
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
        return path;
    }

    QByteArray magick(const QStringList& args)
    {
        const auto r = testsupport::run(QStringLiteral("/usr/bin/convert"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out;
    }

    TempDir dir;
    // Lives for one test only, but PixelPacking reads two files through it, so a second read has
    // to replace the first one's results.
    CIMGFileHandler h;
};

} // namespace

TEST_F(DpxFiles, WrittenByImageMagick)
{
    const QString source = write("source.ppm", ppm16(pictureValue));
    for (int bits : {10, 16}) {
        SCOPED_TRACE(bits);
        const QString dpx = dir.path(QStringLiteral("picture%1.dpx").arg(bits));
        // The "DPX:" prefix fixes the output format. MSB matters because the reader refuses
        // little-endian fields with code 6, as RefusedFiles checks.
        magick({source, QStringLiteral("-depth"), QString::number(bits), QStringLiteral("-endian"),
                QStringLiteral("MSB"), QStringLiteral("DPX:") + dpx});
        // ImageMagick stores the source samples as they are (its own reading of the
        // file adds a transfer curve), so the source picture is the reference, within
        // ImageMagick's quantisation for 10 bits.
        const auto info = testsupport::run(QStringLiteral("/usr/bin/identify"),
                                           {QStringLiteral("-format"), QStringLiteral("%w %h %z"), dpx});
        EXPECT_EQ(info.out.trimmed(), QByteArray("7 3 ") + QByteArray::number(bits));

        CIMGFileHandler img;
        // ASSERT, since the loop below indexes img.pixels and must not run after a failed read.
        ASSERT_TRUE(img.readImageFile(dpx)) << img.errorCode;
        EXPECT_EQ(img.fileType, 3);
        EXPECT_EQ(img.width, uint32_t(kPictureWidth));
        EXPECT_EQ(img.height, uint32_t(kPictureHeight));
        EXPECT_EQ(img.bitsPerSample, bits);
        EXPECT_EQ(img.samplesPerPixel, 3);
        // The hand-made headers put their data at 2048, so the two tests together show that the
        // offset is taken from the header.
        EXPECT_EQ(img.dataOffset, 8192u);
        // A 10-bit pixel fills one 4-byte word and a 16-bit pixel three 2-byte samples: 21 pixels
        // give 84 or 126 bytes.
        EXPECT_EQ(img.dataSize, uint32_t(kPictureWidth * kPictureHeight * (bits == 10 ? 4 : 6)));
        for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
            const unsigned short ours[3] = {img.pixels[i].r, img.pixels[i].g, img.pixels[i].b};
            for (int c = 0; c < 3; ++c) {
                const int x = i % kPictureWidth, y = i / kPictureWidth;
                if (bits == 16) {
                    EXPECT_EQ(ours[c], pictureValue(x, y, c)) << i;
                } else {
                    // 10-bit samples sit in the upper ten bits of the 16-bit result, leaving the
                    // low six zero. Shifting right by 6 gives back 0 to 1023, the scale the source
                    // value is converted to.
                    EXPECT_EQ(ours[c] & 0x3F, 0) << i;
                    EXPECT_NEAR(ours[c] >> 6, pictureValue(x, y, c) * 1023.0 / 65535.0, 2.0) << i;
                }
            }
        }
        EXPECT_EQ(img.infoText, QStringLiteral("FileType DPX\nWidth 7\nHeight 3\nBit Depth %1\nSamples Per Pixel 3\n")
                                    .arg(bits));
    }
}

TEST_F(DpxFiles, PixelPacking)
{
    // 10 bits: one big-endian word per pixel, the two low bits unused.
    HandMade tenBit;
    // Red is bits 31 to 22, green 21 to 12, blue 11 to 2. In 0x00001400, bit 12 gives green 1 and
    // bit 10 gives blue 256. The explicit length keeps the embedded zero bytes.
    const QByteArray words("\xFF\xFF\xFF\xFC\x00\x00\x14\x00", 8); // all set; r 0, g 1, b 256
    ASSERT_TRUE(h.readImageFile(write("y.DPX", dpxHeader(tenBit) + words)));
    // 65472 is 1023 << 6: full scale is shifted, not stretched to 65535.
    EXPECT_EQ(h.pixels[0].r, 65472);
    EXPECT_EQ(h.pixels[0].b, 65472);
    EXPECT_EQ(h.pixels[1].r, 0);
    EXPECT_EQ(h.pixels[1].g, 1 << 6);
    EXPECT_EQ(h.pixels[1].b, 256 << 6);

    HandMade twelve;
    twelve.bits = 12;
    twelve.width = 1;
    // 12-bit samples take a big-endian 16-bit word each and come back unshifted, low four bits
    // included.
    ASSERT_TRUE(h.readImageFile(write("twelve.dpx", dpxHeader(twelve) + QByteArray("\x12\x34\xAB\xCD\x00\x01", 6))));
    EXPECT_EQ(h.pixels[0].r, 0x1234);
    EXPECT_EQ(h.pixels[0].g, 0xABCD);
    EXPECT_EQ(h.pixels[0].b, 1);
}

TEST_F(DpxFiles, RefusedFiles)
{
    struct Case
    {
        const char* why;
        QByteArray bytes;
        int code;
    };
    HandMade little;
    little.magic = DPX_MAGIC; // "XPDS": little-endian fields
    HandMade huge;
    huge.width = 0xFFFFFFFFu;
    huge.height = 0xFFFFFFFFu;
    HandMade farOffset;
    farOffset.offset = 0xFFFFFFF0u;
    HandMade ycbcr;
    ycbcr.descriptor = 100;
    ycbcr.width = 48;
    HandMade unknown;
    unknown.descriptor = 51;
    HandMade eightBit;
    eightBit.bits = 8;
    // Far more than the 8 bytes a 2 by 1 picture needs, so the layout cases are refused for their
    // header fields and not for missing data.
    const QByteArray pixels(64 * 1024, '\0');
    // Code 3 means no usable DPX header, 4 a size, offset or descriptor that cannot be accepted, 6
    // a recognised layout that is not supported. The huge case also probes overflow: 0xFFFFFFFF
    // squared wraps to 1 in 32 bits.
    const Case cases[] = {
        {"little-endian fields", dpxHeader(little) + pixels, 6},
        {"data shorter than promised", dpxHeader(HandMade{}) + QByteArray(7, '\0'), 4},
        {"header shorter than 2048 bytes", dpxHeader(HandMade{}).left(2047), 3},
        {"not a DPX magic", "PNG!" + dpxHeader(HandMade{}).mid(4) + pixels, 3},
        {"4 billion squared pixels", dpxHeader(huge) + pixels, 4},
        {"data offset past the end", dpxHeader(farOffset) + pixels, 4},
        {"CbYCrY 4:2:2", dpxHeader(ycbcr) + pixels, 6},
        {"an unknown descriptor", dpxHeader(unknown) + pixels, 4},
        {"8-bit RGB", dpxHeader(eightBit) + pixels, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new handler for each case, so no error code or pixels carry over from the previous
        // one.
        CIMGFileHandler img;
        EXPECT_FALSE(img.readImageFile(write("bad.dpx", c.bytes)));
        EXPECT_EQ(img.errorCode, c.code);
        EXPECT_EQ(img.fileType, 4);
        EXPECT_LE(img.pixels.size(), kPictureWidth * kPictureHeight * 1000) << "nothing allocated from a size the file lacks";
    }
    // A file that cannot be opened has its own code, 1, but the same fileType 4 as the refused
    // ones.
    CIMGFileHandler missing;
    EXPECT_FALSE(missing.readImageFile(dir.path(QStringLiteral("none.dpx"))));
    EXPECT_EQ(missing.errorCode, 1);
    EXPECT_EQ(missing.fileType, 4);
}
