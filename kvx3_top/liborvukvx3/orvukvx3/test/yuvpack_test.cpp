// The packed 10-bit 4:2:2 layout against ffmpeg's v210 encoder and decoder, plus the row
// sizes, masks, solid lines and DPX words.
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utilspixels.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPeerLines = 16; // ffmpeg's v210 decoder needs more than a couple of lines

// Raw stream-buffer iterators keep whitespace bytes. A file that can't be opened yields an empty
// vector, so the callers' size checks are what report a missing output file.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before ffmpeg is started on it.
void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

// Random 10-bit 4:2:2 planes (codes 4-1019: ffmpeg clips the ends) written as our
// interleaved components (Cb Y Cr Y per pixel pair, one line after another) and as ffmpeg's
// v210 encoding of the same planes.
const char* const kEncodeScript = R"PY(
import sys, subprocess, numpy as np
w, h, comps, v210 = sys.stdin.read().split()
w = int(w); h = int(h)
rng = np.random.default_rng(w)
y = rng.integers(4, 1020, (h, w), dtype=np.uint16)
u = rng.integers(4, 1020, (h, w // 2), dtype=np.uint16)
v = rng.integers(4, 1020, (h, w // 2), dtype=np.uint16)
inter = np.empty((h, w * 2), dtype=np.uint16)
inter[:, 0::4] = u; inter[:, 1::4] = y[:, 0::2]; inter[:, 2::4] = v; inter[:, 3::4] = y[:, 1::2]
inter.astype('<u2').tofile(comps)
planar = comps + '.yuv'
with open(planar, 'wb') as f:
    f.write(y.tobytes() + u.tobytes() + v.tobytes())
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', 'yuv422p10le',
                '-s', '%dx%d' % (w, h), '-i', planar, '-c:v', 'v210', '-f', 'rawvideo', v210],
               check=True)
print('ok')
)PY";

// Decodes a v210 file with ffmpeg and writes the interleaved components.
const char* const kDecodeScript = R"PY(
import sys, subprocess, numpy as np
w, h, v210, comps = sys.stdin.read().split()
w = int(w); h = int(h)
planar = comps + '.yuv'
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'v210', '-s', '%dx%d' % (w, h), '-i', v210,
                '-f', 'rawvideo', '-pix_fmt', 'yuv422p10le', planar], check=True)
a = np.fromfile(planar, dtype='<u2')
y = a[:w * h].reshape(h, w); u = a[w * h:w * h * 3 // 2].reshape(h, w // 2)
v = a[w * h * 3 // 2:].reshape(h, w // 2)
inter = np.empty((h, w * 2), dtype=np.uint16)
inter[:, 0::4] = u; inter[:, 1::4] = y[:, 0::2]; inter[:, 2::4] = v; inter[:, 3::4] = y[:, 1::2]
inter.astype('<u2').tofile(comps)
print('ok')
)PY";

// The parameter is the line width in pixels. Each width gets its own set of scratch files, which
// the Python scripts and the test pass to each other by path.
class V210PeerTest : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        // The process id and the width keep parallel runs from overwriting each other's files. The
        // scripts split their input on whitespace, so the path must not contain any.
        mBase = "/tmp/orvukvx3-v210-" + std::to_string(getpid()) + "-" + std::to_string(GetParam());
    }
    void TearDown() override
    {
        // The first three files come from the encode script, .ours from the test body and the last
        // two from the decode script. The result of remove is ignored because a test that stopped
        // early won't have made them all.
        for (const char* suffix : {".comps", ".comps.yuv", ".v210", ".ours", ".back", ".back.yuv"})
            std::remove((mBase + suffix).c_str());
    }
    std::string mBase;
};

TEST_P(V210PeerTest, PackersAndUnpackersMatchFfmpeg)
{
    const uint32_t width = GetParam();
    const uint32_t rowBytes = CalcRowBytesForFormat(KVX3_FBF_10BIT_YCBCR, width);
    bool ok = false;
    const std::string out = pythonpeer::run(
        kEncodeScript,
        std::to_string(width) + " " + std::to_string(kPeerLines) + " " + mBase + ".comps " + mBase + ".v210",
        ok);
    ASSERT_TRUE(ok) << out;
    const std::vector<uint8_t> compBytes = ReadFileBytes(mBase + ".comps");
    const std::vector<uint8_t> peer = ReadFileBytes(mBase + ".v210");
    // Two components per pixel at two bytes each: 1920 pixels give 7680 bytes a line. Checking
    // this first keeps the per-line indexing below inside the data.
    ASSERT_EQ(compBytes.size(), size_t(width) * 4 * kPeerLines);
    // ffmpeg's rows are 128-byte aligned: the same size as ours.
    ASSERT_EQ(peer.size(), size_t(rowBytes) * kPeerLines);

    std::vector<uint16_t> comps(compBytes.size() / 2);
    // The script writes little-endian 16-bit values, so the plain byte copy gives the right
    // numbers on a little-endian host.
    std::memcpy(comps.data(), compBytes.data(), compBytes.size());
    const uint32_t compsPerLine = width * 2;

    // The zero fill matters because the comparison covers the whole row, padding included. At 1280
    // pixels the components take 3416 bytes of a 3456-byte row, and the packer doesn't write the
    // remaining 40.
    std::vector<uint8_t> ours(peer.size(), 0);
    for (uint32_t line = 0; line < kPeerLines; ++line)
    {
        uint8_t* row = ours.data() + size_t(line) * rowBytes;
        PackLine_16BitYUVto10BitYUV(&comps[size_t(line) * compsPerLine],
                                    reinterpret_cast<uint32_t*>(row), width);
        ASSERT_EQ(0, std::memcmp(row, peer.data() + size_t(line) * rowBytes, rowBytes))
            << "line " << line;

        // Both unpackers give the line's components back.
        std::vector<uint16_t> back(compsPerLine + 3, 0xFFFF);
        // This form also returns the components of a partial last group. The comparison stops at
        // the line's real component count, so whatever lands in the three spare elements isn't
        // checked.
        UnpackLine_10BitYUVto16BitYUV(reinterpret_cast<const uint32_t*>(row), back.data(), width);
        ASSERT_TRUE(std::equal(back.begin(), back.begin() + compsPerLine,
                               comps.begin() + size_t(line) * compsPerLine));
        UWordSequence seq;
        ASSERT_TRUE(UnpackLine_10BitYUVtoUWordSequence(row, seq, width));
        // The sequence form delivers whole six-pixel groups of 12 components. At 1280 pixels that
        // is 213 groups, or 2556 components, and the last two pixels are dropped; at 1920 it is
        // the full 3840.
        const size_t wholeComps = size_t(width / 6) * 12;
        ASSERT_EQ(seq.size(), wholeComps);
        ASSERT_TRUE(std::equal(seq.begin(), seq.end(), comps.begin() + size_t(line) * compsPerLine));
    }

    // ffmpeg's decoder reads our packing back to the same components.
    WriteFileBytes(mBase + ".ours", ours.data(), ours.size());
    const std::string dec = pythonpeer::run(
        kDecodeScript,
        std::to_string(width) + " " + std::to_string(kPeerLines) + " " + mBase + ".ours " + mBase + ".back",
        ok);
    ASSERT_TRUE(ok) << dec;
    // Both scripts write the same little-endian interleaved layout, so the files can be compared
    // byte for byte with no conversion.
    EXPECT_EQ(ReadFileBytes(mBase + ".back"), compBytes);
}

// 1920 and 3840 divide evenly by six. 1280 leaves two pixels over, so it is the width that
// exercises the partial group and the row padding.
INSTANTIATE_TEST_SUITE_P(Widths, V210PeerTest, ::testing::Values(1280u, 1920u, 3840u));

TEST(V210Unpack, FrameBufferLinesMatchFfmpegDecoder)
{
    // A 1080 frame: the frame-buffer unpacker reads a whole row pitch from the row it finds.
    const KVX3FormatDescriptor fd(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR);
    ASSERT_EQ(fd.GetBytesPerRow(0), CalcRowBytesForFormat(KVX3_FBF_10BIT_YCBCR, 1920));
    KVX3Buffer frame(fd.GetTotalBytes());
    std::vector<uint16_t> line(1920 * 2);
    // 37 shares no factor with 1024, so the values run through all 1024 codes before repeating,
    // including the end codes that the ffmpeg test has to avoid. For example, i = 28 gives 1036 %
    // 1024 = 12.
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint16_t((i * 37) % 1024);
    auto* row = static_cast<uint8_t*>(fd.GetWriteableRowAddress(frame.GetHostPointer(), 7));
    PackLine_16BitYUVto10BitYUV(line.data(), reinterpret_cast<uint32_t*>(row), 1920);
    UWordSequence comps;
    ASSERT_TRUE(UnpackLine_10BitYUVtoU16s(comps, frame, fd, 7));
    // Each 32-bit word of the pitch yields three components. A 1920-pixel row is 5120 bytes, or
    // 1280 words, giving 3840 components, which is exactly the line with no padding.
    ASSERT_EQ(comps.size(), size_t(fd.GetLinePitch()) * 3);
    EXPECT_TRUE(std::equal(line.begin(), line.end(), comps.begin()));

    // Rows count from zero, so the raster height is the first row that doesn't exist.
    EXPECT_FALSE(UnpackLine_10BitYUVtoU16s(comps, frame, fd, uint16_t(fd.GetRasterHeight())));
    // The sequence still held the previous line's components, so this shows that a refused call
    // clears its output instead of leaving stale data.
    EXPECT_TRUE(comps.empty());
    const KVX3FormatDescriptor eightBit(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR);
    EXPECT_FALSE(UnpackLine_10BitYUVtoU16s(comps, frame, eightBit, 0));
    // A buffer too short for the row is refused rather than read past.
    KVX3Buffer shortFrame(frame.GetHostPointer(), fd.GetBytesPerRow(0) * 7 + 16);
    // Row 7 starts inside this buffer but ends beyond it, since just 16 of its bytes are covered.
    // A check of the row's start alone would let this through.
    EXPECT_FALSE(UnpackLine_10BitYUVtoU16s(comps, shortFrame, fd, 7));
}

TEST(V210Unpack, PointerFormsCountWholeGroups)
{
    // The first word holds 1023, 0, 1023 from its low bits upward. The second holds the same
    // fields with bits 30 and 31 also set.
    const uint32_t words[8] = {0x3FF003FF, 0xFFF003FF, 1, 2, 3, 4, 5, 6};
    UWordSequence comps;
    // Five pixels don't fill one group of six, so there is nothing to deliver and the call reports
    // failure.
    EXPECT_FALSE(UnpackLine_10BitYUVtoUWordSequence(words, comps, 5));
    EXPECT_TRUE(comps.empty());
    // Eleven pixels round down to one group: 11 / 6 = 1, giving 12 components from the first four
    // words.
    ASSERT_TRUE(UnpackLine_10BitYUVtoUWordSequence(words, comps, 11));
    ASSERT_EQ(comps.size(), 12u);
    EXPECT_EQ(comps[0], 1023);
    EXPECT_EQ(comps[1], 0);
    EXPECT_EQ(comps[2], 1023);
    // Bits 30-31 are ignored.
    EXPECT_EQ(comps[3], 1023);
    // This field sits just below the two set bits. Shifting 0xFFF003FF right by 20 without masking
    // would give 4095 instead of 1023.
    EXPECT_EQ(comps[5], 1023);
    ASSERT_TRUE(UnpackLine_10BitYUVtoUWordSequence(words, comps, 12));
    EXPECT_EQ(comps.size(), 24u);
    EXPECT_FALSE(UnpackLine_10BitYUVtoUWordSequence(nullptr, comps, 12));
}

TEST(RowBytes, TableRows)
{
    struct Row
    {
        KVX3FrameBufferFormat format;
        uint32_t pixels;
        uint32_t bytes;
    };
    // The v210 rows round up to 128-byte blocks of 48 pixels: 1280 pixels need 27 blocks, or 3456
    // bytes, and a single pixel still takes 128. The two planar entries match one luma sample per
    // pixel, 1920 * 10 / 8 = 2400 for the 10-bit one. A result of zero means that no row size is
    // given for the format.
    const Row rows[] = {
        {KVX3_FBF_10BIT_YCBCR, 1920, 5120},     {KVX3_FBF_10BIT_YCBCR, 1280, 3456},
        {KVX3_FBF_10BIT_YCBCR, 1, 128},         {KVX3_FBF_10BIT_YCBCR_DPX, 3840, 10240},
        {KVX3_FBF_8BIT_YCBCR_YUY2, 720, 1440},  {KVX3_FBF_10BIT_RGB_PACKED, 10, 40},
        {KVX3_FBF_8BIT_DVCPRO, 1280, 640},      {KVX3_FBF_24BIT_BGR, 10, 30},
        {KVX3_FBF_48BIT_RGB, 10, 60},           {KVX3_FBF_12BIT_RGB_PACKED, 1920, 8640},
        {KVX3_FBF_10BIT_YCBCR_422PL2, 1920, 2400}, {KVX3_FBF_8BIT_YCBCR_420PL2, 1920, 1920},
        {KVX3_FBF_16BIT_ARGB, 1920, 0},         {KVX3_FBF_INVALID, 1920, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CalcRowBytesForFormat(r.format, r.pixels), r.bytes) << r.format << " " << r.pixels;
}

TEST(V210Pack, BlackFieldsAndMasking)
{
    std::vector<uint16_t> black(12);
    Make10BitBlackLine(black.data(), 6);
    uint32_t words[4] = {};
    PackLine_16BitYUVto10BitYUV(black.data(), words, 6);
    // Six pixels are 12 components in Cb Y Cr Y order, packed three to a word from the low bits.
    // Three is odd, so the words alternate between starting with chroma (512) and starting with
    // luma (64).
    const uint32_t expect[4][3] = {{512, 64, 512}, {64, 512, 64}, {512, 64, 512}, {64, 512, 64}};
    for (int k = 0; k < 4; ++k)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ((words[k] >> (10 * f)) & 0x3FF, expect[k][f]);

    // A component above 1023 stays in its own field.
    std::vector<uint16_t> wide(12, 0);
    // Component 1 belongs in bits 10-19 of the first word. Without masking, its upper bits would
    // spill into the field at bit 20.
    wide[1] = 0xFFFF;
    PackLine_16BitYUVto10BitYUV(wide.data(), words, 6);
    EXPECT_EQ(words[0], 0x3FFu << 10);

    UWordSequence seq(12, 0);
    // Bit 10 is set here, which would become the lowest bit of the next field if the buffer form
    // didn't mask as the line form does.
    seq[0] = 0x7FF;
    KVX3FormatDescriptor fd(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR);
    KVX3Buffer frame(fd.GetTotalBytes());
    ASSERT_TRUE(YUVComponentsTo10BitYUVPackedBuffer(seq, frame, fd, 3));
    uint32_t first = 0;
    std::memcpy(&first, fd.GetRowAddress(frame.GetHostPointer(), 3), 4);
    EXPECT_EQ(first, 0x3FFu);
}

TEST(V210Pack, PartialGroupStaysInsideTheLine)
{
    // Eight pixels: one whole group and 4 components, which take 2 words; word 6 on is
    // left alone and only 16 components are read.
    std::vector<uint16_t> comps(16);
    for (size_t i = 0; i < comps.size(); ++i)
        comps[i] = uint16_t(100 + i);
    uint32_t words[8];
    for (uint32_t& w : words)
        w = 0xDEADBEEF;
    PackLine_16BitYUVto10BitYUV(comps.data(), words, 8);
    // Components 0-11 fill words 0-3, so the remaining four, 112 to 115, start at word 4.
    EXPECT_EQ(words[4], 112u | 113u << 10 | 114u << 20);
    // One component is left for this word, and its two upper fields are written as zero rather
    // than keeping the marker pattern.
    EXPECT_EQ(words[5], 115u);
    EXPECT_EQ(words[6], 0xDEADBEEFu);

    // In place: the output overlays the input.
    std::vector<uint16_t> line(24);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = uint16_t(i * 40);
    std::vector<uint16_t> copy = line;
    // Packing forward in place works because the output falls behind the input: word k covers
    // components 2k and 2k + 1, while its own data comes from 3k to 3k + 2. The three components
    // must be read before the word is stored.
    PackLine_16BitYUVto10BitYUV(line.data(), reinterpret_cast<uint32_t*>(line.data()), 12);
    std::vector<uint16_t> back(24);
    UnpackLine_10BitYUVto16BitYUV(reinterpret_cast<const uint32_t*>(line.data()), back.data(), 12);
    EXPECT_EQ(back, copy);
}

TEST(V210Pack, SequenceAndBufferFormsRefuseBadArguments)
{
    uint32_t words[4];
    // Six pixels need 12 components, so 11 is one too few.
    UWordSequence seq(11, 0);
    EXPECT_FALSE(PackLine_UWordSequenceTo10BitYUV(seq, words, 6));
    EXPECT_FALSE(PackLine_UWordSequenceTo10BitYUV(UWordSequence(12), nullptr, 6));
    EXPECT_FALSE(PackLine_UWordSequenceTo10BitYUV(UWordSequence(12), words, 0));
    EXPECT_TRUE(PackLine_UWordSequenceTo10BitYUV(UWordSequence(12, 64), words, 6));

    KVX3FormatDescriptor fd(KVX3_STANDARD_720, KVX3_FBF_10BIT_YCBCR);
    KVX3Buffer frame(fd.GetTotalBytes());
    UWordSequence comps(12, 64);
    // The line is 1280 pixels wide, yet the last call below succeeds with 12 components. The
    // minimum is therefore one group, not a full line.
    EXPECT_FALSE(YUVComponentsTo10BitYUVPackedBuffer(UWordSequence(11), frame, fd, 0));
    EXPECT_FALSE(YUVComponentsTo10BitYUVPackedBuffer(comps, frame, fd, fd.GetRasterHeight()));
    KVX3Buffer empty;
    EXPECT_FALSE(YUVComponentsTo10BitYUVPackedBuffer(comps, empty, fd, 0));
    KVX3FormatDescriptor rgb(KVX3_STANDARD_720, KVX3_FBF_ARGB);
    EXPECT_FALSE(YUVComponentsTo10BitYUVPackedBuffer(comps, frame, rgb, 0));
    // Row 1 ends at twice the row size, so this buffer is a single byte too short for it.
    KVX3Buffer shortFrame(frame.GetHostPointer(), fd.GetBytesPerRow(0) * 2 - 1);
    EXPECT_FALSE(YUVComponentsTo10BitYUVPackedBuffer(comps, shortFrame, fd, 1));
    EXPECT_TRUE(YUVComponentsTo10BitYUVPackedBuffer(comps, frame, fd, fd.GetRasterHeight() - 1));
}

TEST(YCbCrLines, MasksAndSolidLines)
{
    const std::vector<uint16_t> line = {100, 200, 300, 400, 101, 201, 301, 401};
    struct MaskRow
    {
        uint16_t mask;
        std::vector<uint16_t> group; // the first group after masking
    };
    // Bit 0 keeps luma, bit 1 keeps Cb and bit 2 keeps Cr; a component whose bit is clear becomes
    // black, 64 for luma or 512 for chroma. Mask 5 thus keeps 200, 300 and 400 and replaces Cb.
    // Mask 9 leaves the group unchanged like 7, so a value above 7 isn't reduced to its low three
    // bits.
    const MaskRow rows[] = {
        {0, {512, 64, 512, 64}},   {1, {512, 200, 512, 400}}, {2, {100, 64, 512, 64}},
        {3, {100, 200, 512, 400}}, {4, {512, 64, 300, 64}},   {5, {512, 200, 300, 400}},
        {6, {100, 64, 300, 64}},   {7, {100, 200, 300, 400}}, {9, {100, 200, 300, 400}},
    };
    for (const MaskRow& r : rows)
    {
        std::vector<uint16_t> l = line;
        MaskUnPacked10BitYCbCrBuffer(l.data(), r.mask, 4);
        EXPECT_EQ(std::vector<uint16_t>(l.begin(), l.begin() + 4), r.group) << r.mask;
    }

    uint8_t bytes[8];
    // YUY2 puts luma in the even bytes, while the other 8-bit format starts with chroma, so the
    // two checks expect opposite byte orders.
    Make8BitBlackLine(bytes, 4, KVX3_FBF_8BIT_YCBCR_YUY2);
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[1], 128);
    Make8BitWhiteLine(bytes, 4, KVX3_FBF_8BIT_YCBCR);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[1], 235);
    // The values are passed as luma, Cb, Cr, and come out as Y Cb Y Cr.
    Make8BitLine(bytes, 1, 2, 3, 4, KVX3_FBF_8BIT_YCBCR_YUY2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 1, 3}));

    // The conversion drops the two low bits without rounding: 515 / 4 is 128.75 and gives 128, and
    // 3 gives 0.
    std::vector<uint16_t> comps = {1023, 4, 515, 3};
    ConvertLineTo8BitYCbCr(comps.data(), bytes, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 1, 128, 0}));
}

TEST(YCbCrFrames, FillSizesTheLineFromTheRaster)
{
    YCbCr10BitPixel colour;
    colour.cb = 100;
    colour.y = 700;
    colour.cr = 900;
    EXPECT_FALSE(Fill10BitYCbCrVideoFrame(nullptr, KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, colour));

    // UHD: the line is wider than 2048 pixels.
    const KVX3FormatDescriptor fd(KVX3_STANDARD_3840x2160p, KVX3_FBF_10BIT_YCBCR);
    // The 64 extra bytes act as a guard: they must keep their fill value if the writer stops at
    // the end of the frame.
    std::vector<uint8_t> frame(fd.GetTotalBytes() + 64, 0xAB);
    ASSERT_TRUE(Fill10BitYCbCrVideoFrame(frame.data(), KVX3_STANDARD_3840x2160p,
                                         KVX3_FBF_10BIT_YCBCR, colour));
    UWordSequence comps;
    const KVX3Buffer view(frame.data(), fd.GetTotalBytes());
    // Reading the last row shows that the fill reached the bottom of the frame, not just its first
    // lines.
    ASSERT_TRUE(UnpackLine_10BitYUVtoU16s(comps, view, fd, 2159));
    // Odd positions are luma. Even ones alternate between Cb, where i % 4 is 0, and Cr, where it
    // is 2.
    for (uint32_t i = 0; i < 3840 * 2; ++i)
        ASSERT_EQ(comps[i], (i % 2) ? 700 : (i % 4 == 0 ? 100 : 900)) << i;
    // Nothing past the frame.
    EXPECT_EQ(frame[fd.GetTotalBytes()], 0xAB);

    YCbCrPixel c8;
    c8.cb = 1;
    c8.y = 2;
    c8.cr = 3;
    const KVX3FormatDescriptor fd8(KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR);
    std::vector<uint8_t> f8(fd8.GetTotalBytes());
    ASSERT_TRUE(Fill8BitYCbCrVideoFrame(f8.data(), KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR, c8));
    // The frame ends with a Cr Y pair, so its last byte is luma and the one before it is Cr.
    EXPECT_EQ(f8.back(), 2);
    EXPECT_EQ(f8[f8.size() - 2], 3);
    EXPECT_FALSE(Fill8BitYCbCrVideoFrame(nullptr, KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR, c8));
}

TEST(DPXWords, RepackAndUnpack)
{
    uint32_t word = 0x111u | 0x222u << 10 | 0x333u << 20;
    // The fields move up two bits, swap their order and are stored big-endian: 0x333 << 22 | 0x222
    // << 12 | 0x111 << 2 is 0xCCE22444, which gives the bytes CC E2 24 44 in memory.
    RePackLineDataForYCbCrDPX(&word, 1);
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0xCC, 0xE2, 0x24, 0x44}));

    RGBAlpha10BitPixel px;
    // Alpha is preset because the DPX word has no alpha field; the unpacker must leave the
    // caller's value alone.
    px.Alpha = 77;
    UnPack10BitDPXtoRGBAlpha10BitPixel(&px, &word, 1, true);
    EXPECT_EQ(px.Red, 0x333);
    EXPECT_EQ(px.Green, 0x222);
    EXPECT_EQ(px.Blue, 0x111);
    EXPECT_EQ(px.Alpha, 77);
    // Swapping gives 0xCCE22444 as a native value, so this call passes false to read the word
    // without a byte swap.
    const uint32_t little = __builtin_bswap32(word);
    RGBAlpha10BitPixel le;
    UnPack10BitDPXtoRGBAlpha10BitPixel(&le, &little, 1, false);
    EXPECT_EQ(le.Red, 0x333);
    EXPECT_EQ(le.Blue, 0x111);

    uint16_t green = 0;
    // This form writes one 16-bit value per word, the middle field: (0xCCE22444 >> 12) & 0x3FF is
    // 0x222.
    UnPack10BitDPXtoForRP215withEndianSwap(&green, &word, 1);
    EXPECT_EQ(green, 0x222);
    // The little-endian form gives the same green field.
    green = 0;
    // The output was reset first, so a call that wrote nothing couldn't pass on the earlier
    // result.
    UnPack10BitDPXtoForRP215(&green, &little, 1);
    EXPECT_EQ(green, 0x222);
}

} // namespace
