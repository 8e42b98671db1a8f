// Image files written by ImageMagick and checked with tiffinfo.
#include "imgfile_handler.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <tiffio.h>

using testsupport::TempDir;

namespace {

using testsupport::kPictureHeight;
using testsupport::kPictureWidth;
using testsupport::pictureValue;

// The 8-bit source picture: every value exact in 8 bits.
unsigned char sourceValue8(int x, int y, int c)
{
    // The modulo keeps the sum inside a byte, so the cast loses nothing: x = 6, y = 2, c = 2 gives
    // 222 + 22 + 142 = 386, stored as 130.
    return static_cast<unsigned char>((x * 37 + y * 11 + c * 71) % 256);
}

// A binary PPM of the source picture (16 or 8 bits): ImageMagick's input.
QByteArray sourcePpm(int bits)
{
    // The third header number is the largest sample value, and it decides the sample width: above
    // 255 each sample takes two bytes, otherwise one.
    QByteArray out = "P6\n" + QByteArray::number(kPictureWidth) + ' ' + QByteArray::number(kPictureHeight) +
                     (bits == 16 ? "\n65535\n" : "\n255\n");
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                if (bits == 8) {
                    out += char(sourceValue8(x, y, c));
                    continue;
                }
                const unsigned short v = pictureValue(x, y, c);
                // PPM stores two-byte samples with the high byte first, whatever the byte order of
                // the machine.
                out += char(v >> 8);
                out += char(v & 0xFF);
            }
    return out;
}

// FarOffset edits the strip's directory entry and leaves the data alone; Garbage does the reverse.
enum class Patch { FarOffset, Garbage };

// Rewrites the first strip of a little-endian TIFF: its offset past the end of the
// file, or its bytes with garbage.
QString patchFirstStrip(const QString& path, Patch patch)
{
    QByteArray bytes = testsupport::readFile(path);
    // The uchar casts matter where char is signed: a byte such as 0xF0 would otherwise widen to a
    // negative int and spoil the bits OR-ed above it.
    auto u16 = [&](int at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    // The high half is widened to uint32_t before the shift, so an offset with its top bit set
    // does not overflow an int.
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_TRUE(bytes.startsWith("II"));
    // Bytes 4 to 7 of the header hold the position of the first image directory.
    const int ifd = int(u32(4));
    const int entries = u16(ifd);
    for (int e = 0; e < entries; ++e) {
        // A directory is a two-byte entry count followed by 12-byte entries: tag at 0, type at 2,
        // value count at 4, value at 8. Entry 2 therefore starts at ifd + 26.
        const int entry = ifd + 2 + e * 12;
        if (u16(entry) != 273) // StripOffsets
            continue;
        const int valueAt = entry + 8;
        // A single offset is stored in the value field itself. With several strips the field holds
        // the position of an offset array instead, and the first element is read from there.
        const uint32_t first = u32(entry + 4) == 1 ? u32(valueAt) : u32(int(u32(valueAt)));
        if (patch == Patch::FarOffset) {
            // The new offset is written straight into the value field, which is the strip's offset
            // only when there is exactly one strip.
            EXPECT_EQ(u32(entry + 4), 1u) << "one strip";
            const uint32_t far = 0x7FFFFFF0u;
            for (int i = 0; i < 4; ++i)
                bytes[valueAt + i] = char((far >> (8 * i)) & 0xFF);
        } else {
            // Two bytes are skipped so that the zlib header of a zip-compressed strip stays valid
            // and the failure comes from the data behind it.
            for (int i = 0; i < 16; ++i)
                bytes[int(first) + 2 + i] = char(0xFF);
        }
    }
    // The patched bytes go to a new file whose name still ends in .tif, so the handler takes it
    // for a TIFF.
    const QString out = path + QStringLiteral(".patched.tif");
    EXPECT_TRUE(testsupport::writeFile(out, bytes));
    return out;
}

// ImageMagick's own convert (not whatever is first on PATH).
const QString kConvert = QStringLiteral("/usr/bin/convert");

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// an unused handler h.
class ImageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = dir.path(QStringLiteral("source.ppm"));
        ASSERT_TRUE(testsupport::writeFile(source, sourcePpm(16)));
        source8 = dir.path(QStringLiteral("source8.ppm"));
        ASSERT_TRUE(testsupport::writeFile(source8, sourcePpm(8)));
    }

    // Converts the source picture; format names the output coder ("TIFF", "DPX").
    QString convert(const QStringList& options, const char* name, const char* format = "TIFF",
                    bool eightBitSource = false)
    {
        const QString out = dir.path(QLatin1String(name));
        QStringList args{eightBitSource ? source8 : source};
        args += options;
        // The "TIFF:" prefix fixes the output format regardless of the file name, which a name
        // such as alpha.tif.bak depends on.
        args += QLatin1String(format) + QLatin1Char(':') + out;
        const auto r = testsupport::run(kConvert, args);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return out;
    }

    // Gives a second opinion on the file, so a test can confirm the layout it wants before judging
    // the handler.
    QByteArray tiffinfo(const QString& path)
    {
        const auto r = testsupport::run(QStringLiteral("tiffinfo"), {path});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out;
    }

    TempDir dir;
    QString source;
    QString source8;
    CIMGFileHandler h;
};

} // namespace

TEST_F(ImageFiles, Tiff16BitRgb)
{
    const QString path = convert({"-depth", "16", "-compress", "none"}, "picture.TIF");
    const QByteArray info = tiffinfo(path);
    ASSERT_TRUE(info.contains("Bits/Sample: 16")) << info.constData();
    ASSERT_TRUE(info.contains("Samples/Pixel: 3")) << info.constData();

    ASSERT_TRUE(h.readImageFile(path));
    EXPECT_EQ(h.fileType, 0);
    EXPECT_EQ(h.fileName, path);
    EXPECT_EQ(h.width, uint32_t(kPictureWidth));
    EXPECT_EQ(h.height, uint32_t(kPictureHeight));
    EXPECT_EQ(h.bitsPerSample, 16);
    EXPECT_EQ(h.samplesPerPixel, 3);
    // Fatal on mismatch, since the loops below index the table by y * width + x.
    ASSERT_EQ(h.pixels.size(), kPictureWidth * kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const RGBValues<unsigned short>& p = h.pixels[y * kPictureWidth + x];
            EXPECT_EQ(p.r, pictureValue(x, y, 0));
            EXPECT_EQ(p.g, pictureValue(x, y, 1));
            EXPECT_EQ(p.b, pictureValue(x, y, 2));
        }
    EXPECT_EQ(h.infoText, QStringLiteral("FileType TIFF\nWidth 7\nHeight 3\nBit Depth 16\nSamples Per Pixel 3\n"));

    // Compressed the same picture reads the same.
    CIMGFileHandler z;
    ASSERT_TRUE(z.readImageFile(convert({"-depth", "16", "-compress", "zip"}, "zip.tiff")));
    EXPECT_EQ(z.pixels[5].g, h.pixels[5].g);
}

TEST_F(ImageFiles, Tiff8BitRgbaDropsAlpha)
{
    // "-channel A" limits the 50% to alpha, and "+channel" lifts that limit again. The colours
    // must come through unscaled by that alpha.
    const QString path = convert({"-depth", "8", "-alpha", "on", "-channel", "A", "-evaluate", "set", "50%",
                                  "+channel", "-compress", "lzw"},
                                 "alpha.tif.bak", "TIFF", true);
    const QByteArray info = tiffinfo(path);
    ASSERT_TRUE(info.contains("Samples/Pixel: 4")) << info.constData();
    ASSERT_TRUE(h.readImageFile(path));
    EXPECT_EQ(h.samplesPerPixel, 4);
    EXPECT_EQ(h.bitsPerSample, 8);
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
        const int x = i % kPictureWidth, y = i / kPictureWidth;
        // An 8-bit sample lands in the high byte: 71 becomes 18176, and 255 would become 65280,
        // not 65535.
        EXPECT_EQ(h.pixels[i].r, sourceValue8(x, y, 0) << 8) << i;
        EXPECT_EQ(h.pixels[i].g, sourceValue8(x, y, 1) << 8) << i;
        EXPECT_EQ(h.pixels[i].b, sourceValue8(x, y, 2) << 8) << i;
    }
}

TEST_F(ImageFiles, TiffRefusals)
{
    // Grey: fewer than three samples per pixel would read past the scanline.
    CIMGFileHandler grey;
    EXPECT_FALSE(grey.readImageFile(convert({"-colorspace", "Gray", "-depth", "8"}, "grey.tif")));
    EXPECT_EQ(grey.errorCode, 6);
    EXPECT_EQ(grey.fileType, 4);

    // A strip placed past the end of the file, and a compressed strip that does not
    // decode: both are failures, not an image of zeros.
    const QString far = patchFirstStrip(convert({"-depth", "16", "-compress", "none"}, "far.tif"), Patch::FarOffset);
    CIMGFileHandler farStrip;
    EXPECT_FALSE(farStrip.readImageFile(far));
    EXPECT_EQ(farStrip.errorCode, 4);
    EXPECT_EQ(farStrip.fileType, 4);

    const QString broken = patchFirstStrip(convert({"-depth", "16", "-compress", "zip"}, "broken.tif"), Patch::Garbage);
    CIMGFileHandler corrupt;
    EXPECT_FALSE(corrupt.readImageFile(broken));
    EXPECT_EQ(corrupt.errorCode, 4);

    // A few compressed bytes declaring a 16000 x 16000 16-bit picture: refused
    // before anything near its 1.5 GB is allocated.
    const QString huge = dir.path(QStringLiteral("huge.tif"));
    {
        TIFF *t = TIFFOpen(huge.toLocal8Bit().constData(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16000u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16000u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // One strip covers all 16000 rows, so the single raw write below completes the file's
        // strip list.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16000u);
        char raw[16] = {0x78, 0x01};
        // A raw write bypasses the compressor: the two header bytes and fourteen zeros are stored
        // as they are.
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, raw, sizeof(raw)), static_cast<tmsize_t>(sizeof(raw)));
        // Closing writes the directory to disk, so it has to happen before the handler opens the
        // file.
        TIFFClose(t);
    }
    CIMGFileHandler bomb;
    EXPECT_FALSE(bomb.readImageFile(huge));
    EXPECT_EQ(bomb.errorCode, 4);
    EXPECT_TRUE(bomb.pixels.empty());

    CIMGFileHandler missing;
    EXPECT_FALSE(missing.readImageFile(dir.path(QStringLiteral("none.tif"))));
    EXPECT_EQ(missing.errorCode, 1);

    CIMGFileHandler other;
    // Preset values show that a name with an unhandled extension returns false without touching
    // either field.
    other.errorCode = 9;
    other.fileType = 0;
    EXPECT_FALSE(other.readImageFile(dir.path(QStringLiteral("z.png"))));
    EXPECT_EQ(other.errorCode, 9);
    EXPECT_EQ(other.fileType, 0);
}
