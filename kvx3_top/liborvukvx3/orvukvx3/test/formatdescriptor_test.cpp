// Raster layouts against libavutil's line and plane sizes and the v210 encoder; SMPTE line
// numbering against the published rasters; row addressing, change detection and text forms.
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "kvx3statusrecords.h"
#include "kvx3utils.h"
#include "pythonpeer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// Pairs a frame buffer format with the libavutil pixel format that shares its memory layout. Only
// row, plane and total sizes are compared through this pairing, so a match says nothing about the
// order of the colour channels.
struct AvPeer
{
    KVX3FrameBufferFormat format;
    const char* avName;
};

const AvPeer kAvPeers[] = {
    {KVX3_FBF_8BIT_YCBCR, "uyvy422"},         {KVX3_FBF_8BIT_YCBCR_YUY2, "yuyv422"},
    {KVX3_FBF_ARGB, "bgra"},                  {KVX3_FBF_RGBA, "argb"},
    {KVX3_FBF_ABGR, "rgba"},                  {KVX3_FBF_24BIT_RGB, "rgb24"},
    {KVX3_FBF_24BIT_BGR, "bgr24"},            {KVX3_FBF_48BIT_RGB, "rgb48le"},
    {KVX3_FBF_10BIT_RGB, "x2bgr10le"},        {KVX3_FBF_8BIT_YCBCR_420PL3, "yuv420p"},
    {KVX3_FBF_8BIT_YCBCR_422PL3, "yuv422p"},  {KVX3_FBF_10BIT_YCBCR_420PL3_LE, "yuv420p10le"},
    {KVX3_FBF_10BIT_YCBCR_422PL3_LE, "yuv422p10le"}, {KVX3_FBF_8BIT_YCBCR_420PL2, "nv12"},
    {KVX3_FBF_8BIT_YCBCR_422PL2, "nv16"}};

// Lets the tests loop over standards as plain integers, and also pass numbers beyond the
// enumeration on purpose.
KVX3Standard Std(uint32_t s)
{
    return KVX3Standard(s);
}

} // namespace

TEST(FormatDescriptor, RastersMatchLibavutil)
{
    for (const AvPeer& peer : kAvPeers)
    {
        const AVPixelFormat av = av_get_pix_fmt(peer.avName);
        // An unknown name gives AV_PIX_FMT_NONE, for which there is no descriptor. Stopping here
        // keeps desc from being null when the chroma shift is read below.
        ASSERT_NE(av, AV_PIX_FMT_NONE) << peer.avName;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(av);
        for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
        {
            const KVX3FormatDescriptor fd(Std(s), peer.format);
            SCOPED_TRACE(std::string(peer.avName) + " standard " + std::to_string(s));
            ASSERT_TRUE(fd.IsValid());
            // av_image_fill_linesizes fills four entries whatever the plane count, so the array
            // must hold four even for packed formats.
            int lines[4] = {0, 0, 0, 0};
            ASSERT_GE(av_image_fill_linesizes(lines, av, int(fd.GetRasterWidth())), 0);
            const int planes = av_pix_fmt_count_planes(av);
            ASSERT_EQ(fd.GetNumPlanes(), planes);
            uint64_t total = 0;
            for (int p = 0; p < planes; ++p)
            {
                // Planes 1 and 2 carry chroma and may have fewer rows; any other plane keeps full
                // height. Packed formats have plane 0 only, so their shift is zero.
                const int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
                // Divides by the vertical subsampling and rounds up, so an odd last line still
                // gets a chroma row. With a shift of 1, 1080 lines give (1080 + 1) >> 1 = 540
                // rows.
                const uint64_t rows = (fd.GetRasterHeight() + (1u << shift) - 1) >> shift;
                EXPECT_EQ(fd.GetBytesPerRow(uint16_t(p)), uint32_t(lines[p])) << "plane " << p;
                EXPECT_EQ(fd.GetPlaneSize(uint16_t(p)), rows * uint64_t(lines[p])) << "plane " << p;
                total += rows * uint64_t(lines[p]);
            }
            EXPECT_EQ(fd.GetTotalBytes(), total);
            // Alignment 1 asks libavutil for a size without padding, so it can be compared
            // directly with the sum of the tightly packed planes.
            EXPECT_EQ(int64_t(total), av_image_get_buffer_size(av, int(fd.GetRasterWidth()),
                                                               int(fd.GetRasterHeight()), 1));
        }
    }
}

TEST(FormatDescriptor, TenBitRowsMatchTheV210Encoder)
{
    // Collects one "width bytes" pair for each standard, so a single Python process can answer for
    // all of them instead of one being started per width.
    std::ostringstream widths;
    for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
        widths << KVX3FormatDescriptor(Std(s), KVX3_FBF_10BIT_YCBCR).GetRasterWidth() << " "
               << KVX3FormatDescriptor(Std(s), KVX3_FBF_10BIT_YCBCR).GetBytesPerRow() << "\n";
    // Encodes a two-line v210 frame at each width and halves the packet bytes to get the encoder's
    // row length. Our own value is passed through unchanged, which keeps both numbers on one
    // output line for the comparison below.
    const char* script = R"(
import sys, fractions, av
for line in sys.stdin:
    width, ours = map(int, line.split())
    ctx = av.CodecContext.create('v210', 'w')
    ctx.width, ctx.height, ctx.pix_fmt = width, 2, 'yuv422p10le'
    ctx.time_base = fractions.Fraction(1, 25)
    packets = ctx.encode(av.VideoFrame(width, 2, 'yuv422p10le'))
    print(width, sum(p.size for p in packets) // 2, ours)
)";
    bool ok = false;
    const std::string out = pythonpeer::run(script, widths.str(), ok);
    // On failure the output of the script is the only clue to what went wrong, so it is attached
    // to the assertion.
    ASSERT_TRUE(ok) << out;
    std::istringstream rows(out);
    uint32_t width = 0, encoder = 0, ours = 0;
    int count = 0;
    while (rows >> width >> encoder >> ours)
    {
        EXPECT_EQ(ours, encoder) << width;
        // v210 pads rows to blocks of 48 pixels in 128 bytes. A width of 1280 needs (1280 + 47) /
        // 48 = 27 blocks, or 3456 bytes, while 1920 fills exactly 40 blocks, or 5120 bytes.
        EXPECT_EQ(ours, 128 * ((width + 47) / 48)) << width;
        ++count;
    }
    // The read loop ends silently at the first line it cannot parse, and would pass with no output
    // at all. The count proves that each of the 16 standards was compared.
    EXPECT_EQ(count, 16);
}

// Walks the whole grid of standards and formats and pins how many formats each standard supports.
// Adding or removing a table entry changes a total here, so the expected numbers must move with
// the tables.
TEST(FormatDescriptor, ValidCellsPerStandard)
{
    for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
    {
        int valid = 0;
        for (uint32_t f = 0; f < KVX3_FBF_INVALID; ++f)
        {
            const KVX3FormatDescriptor fd(Std(s), KVX3FrameBufferFormat(f));
            valid += fd.IsValid();
            if (fd.IsValid())
            {
                // Every row holds its pixels: at least one byte a pixel for 8-bit luma planes.
                EXPECT_GE(uint64_t(fd.GetBytesPerRow()) * 8,
                          uint64_t(fd.GetRasterWidth()) * (IsRaw(KVX3FrameBufferFormat(f)) ? 10 : 8))
                    << s << " " << f;
                // Line pitch is counted in 32-bit words. The check also fails for a row whose byte
                // count is not a multiple of four, since the pitch could not express it.
                EXPECT_EQ(fd.GetLinePitch() * 4, fd.GetBytesPerRow()) << s << " " << f;
            }
        }
        // The totals are per standard: 30 for 1080p, 28 for 1080, 720 and 2K, and 26 for the rest.
        const int expected = (s == KVX3_STANDARD_1080p) ? 30
                             : (s == KVX3_STANDARD_1080 || s == KVX3_STANDARD_720 ||
                                s == KVX3_STANDARD_2K)
                                 ? 28
                                 : 26;
        EXPECT_EQ(valid, expected) << s;
    }
}

// 720 pixels of 12-bit packed RGB are 3,240 bytes (4.5 a pixel): the 525 row has room for them.
TEST(FormatDescriptor, TwelveBitPackedRowsHoldTheirPixels)
{
    const KVX3FormatDescriptor sd525(KVX3_STANDARD_525, KVX3_FBF_12BIT_RGB_PACKED);
    EXPECT_EQ(sd525.GetLinePitch(), 810u);
    // Evaluated left to right, so 720 * 9 is halved to 3240. Writing 9 / 2 first would truncate to
    // 4 and weaken the check to 2880 bytes.
    EXPECT_GE(sd525.GetBytesPerRow(), 720u * 9 / 2);
    // This row is wider than its pixels need: 864 words are 3456 bytes, against 3240 for 720
    // pixels.
    EXPECT_EQ(KVX3FormatDescriptor(KVX3_STANDARD_625, KVX3_FBF_12BIT_RGB_PACKED).GetLinePitch(), 864u);
    EXPECT_EQ(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_12BIT_RGB_PACKED).GetBytesPerRow(),
              1920u * 9 / 2);
}

TEST(FormatDescriptor, TableEdgeCases)
{
    // One expected raster. The line count includes any VANC lines, pitch is in 32-bit words, and
    // firstActive is the number of rows stored ahead of the picture.
    struct Row
    {
        KVX3Standard standard;
        KVX3FrameBufferFormat format;
        KVX3VANCMode vanc;
        uint32_t lines, pixels, pitch, firstActive;
    };
    // Covers rasters that differ from the plain size of their standard. The 10-bit two-plane 525
    // raster has 480 lines instead of 486, with 720 * 10 / 8 = 900 bytes or 225 words a row.
    // DVCPRO and HDV store fewer pixels per line, and 3840x2160 gains no lines from the tall VANC
    // mode.
    const Row rows[] = {
        {KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_OFF, 1080, 1920, 1280, 0},
        {KVX3_STANDARD_720, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_OFF, 720, 1280, 864, 0},
        {KVX3_STANDARD_4096x2160p, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_OFF, 2160, 4096, 2752, 0},
        {KVX3_STANDARD_525, KVX3_FBF_10BIT_YCBCR_420PL2, KVX3_VANCMODE_OFF, 480, 720, 225, 0},
        {KVX3_STANDARD_8192, KVX3_FBF_16BIT_ARGB, KVX3_VANCMODE_OFF, 4320, 8192, 16384, 0},
        {KVX3_STANDARD_525, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_OFF, 486, 720, 480, 0},
        {KVX3_STANDARD_720, KVX3_FBF_10BIT_ARGB, KVX3_VANCMODE_OFF, 720, 1280, 1706, 0},
        {KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL, 1112, 1920, 1280, 32},
        {KVX3_STANDARD_1080p, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_TALLER, 1114, 1920, 960, 34},
        {KVX3_STANDARD_2K, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL, 1588, 2048, 1376, 32},
        {KVX3_STANDARD_3840x2160p, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL, 2160, 3840, 2560, 0},
        {KVX3_STANDARD_1080, KVX3_FBF_8BIT_DVCPRO, KVX3_VANCMODE_OFF, 1080, 1280, 640, 0},
        {KVX3_STANDARD_720, KVX3_FBF_8BIT_HDV, KVX3_VANCMODE_OFF, 720, 960, 480, 0},
    };
    for (const Row& r : rows)
    {
        const KVX3FormatDescriptor fd(r.standard, r.format, r.vanc);
        SCOPED_TRACE(std::to_string(r.standard) + " " + std::to_string(r.format));
        EXPECT_EQ(fd.GetRasterHeight(), r.lines);
        EXPECT_EQ(fd.GetRasterWidth(), r.pixels);
        EXPECT_EQ(fd.GetLinePitch(), r.pitch);
        EXPECT_EQ(fd.GetFirstActiveLine(), r.firstActive);
    }
    const KVX3FormatDescriptor tall(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL);
    // 1112 rows of 5120 bytes: the 32 VANC rows count towards the frame size.
    EXPECT_EQ(tall.GetTotalBytes(), 5693440u);
    EXPECT_EQ(tall.GetFrameGeometry(), KVX3_FG_1920x1112);
    for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
        EXPECT_FALSE(KVX3FormatDescriptor(Std(s), KVX3_FBF_PRORES_DVCPRO).IsValid());
    // The sentinel values and the unsupported pairs must all yield an invalid descriptor rather
    // than a partly filled one.
    EXPECT_FALSE(KVX3FormatDescriptor(KVX3_STANDARD_625, KVX3_FBF_8BIT_HDV).IsValid());
    EXPECT_FALSE(KVX3FormatDescriptor(KVX3_STANDARD_INVALID, KVX3_FBF_10BIT_YCBCR).IsValid());
    EXPECT_FALSE(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_INVALID).IsValid());
    EXPECT_FALSE(
        KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_INVALID).IsValid());

    // Planar formats: 525 three-plane 4:2:0, two-plane 10-bit 4:2:0, and no VANC from a standard.
    const KVX3FormatDescriptor p420(KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR_420PL3);
    EXPECT_EQ(p420.GetRasterHeight(), 480u);
    // Luma is 720 * 480 bytes. Each chroma plane is halved both ways, 360 * 240 = 86400.
    EXPECT_EQ(p420.GetPlaneSize(0), 345600u);
    EXPECT_EQ(p420.GetPlaneSize(1), 86400u);
    EXPECT_EQ(p420.GetPlaneSize(2), 86400u);
    EXPECT_FALSE(
        KVX3FormatDescriptor(KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR_420PL3, KVX3_VANCMODE_TALL).IsValid());
    // Built from a video format instead of a standard, the same planar layout does accept VANC: 28
    // extra rows on top of 480 give 508.
    const KVX3FormatDescriptor fromFormat(KVX3_FORMAT_525_5994, KVX3_FBF_8BIT_YCBCR_420PL3,
                                          KVX3_VANCMODE_TALL);
    EXPECT_EQ(fromFormat.GetRasterHeight(), 508u);
    EXPECT_EQ(fromFormat.GetFirstActiveLine(), 28u);
    const KVX3FormatDescriptor nv(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR_420PL2);
    EXPECT_EQ(nv.GetBytesPerRow(0), 2400u);
    // The chroma plane is as wide in bytes as luma, because it interleaves 960 Cb and 960 Cr
    // samples of 10 bits. Only its row count is halved.
    EXPECT_EQ(nv.GetBytesPerRow(1), 2400u);
    EXPECT_EQ(nv.GetPlaneRows(1), 540u);
    std::vector<uint8_t> frame(nv.GetTotalBytes());
    // Row numbers are relative to their plane. Chroma has rows 0 to 539, so 540 is one past the
    // end and gives null, even though luma has a row with that number.
    EXPECT_EQ(nv.GetRowAddress(frame.data(), 540, 1), nullptr);
    // Plane 1 starts straight after the 1080 luma rows, so their bytes are added before the chroma
    // row offset.
    EXPECT_EQ(nv.GetRowAddress(frame.data(), 539, 1), frame.data() + 1080 * 2400 + 539 * 2400);
    EXPECT_EQ(nv.GetRowAddress(nullptr, 0, 0), nullptr);
    EXPECT_EQ(nv.GetRowAddress(frame.data(), 0, 2), nullptr);
    EXPECT_EQ(nv.PlaneToString(0), "Y");
    EXPECT_EQ(nv.PlaneToString(1), "CbCr");
    EXPECT_EQ(nv.PlaneToString(2), "");
    EXPECT_EQ(nv.ByteOffsetToPlane(1080 * 2400), 1u);
    // The result counts from the start of the plane that holds the byte. Seven bytes into the
    // third chroma row is therefore row 2, not 1082.
    EXPECT_EQ(nv.ByteOffsetToRasterLine(1080 * 2400 + 2 * 2400 + 7), 2u);
    EXPECT_TRUE(nv.IsAtLineStart(1080 * 2400 + 2400));
    EXPECT_FALSE(nv.IsAtLineStart(1080 * 2400 + 2401));
    EXPECT_EQ(nv.RasterLineToByteOffset(3, 1), 1080u * 2400 + 3 * 2400);
    // The total size is one past the last byte, so it belongs to no plane and yields the 0xFFFF
    // marker.
    EXPECT_EQ(nv.ByteOffsetToPlane(nv.GetTotalBytes()), 0xFFFF);
    EXPECT_EQ(nv.GetVerticalSampleRatio(1), 2);
    // A plane that does not exist reports a ratio of 0, so a caller must check for it before
    // dividing.
    EXPECT_EQ(nv.GetVerticalSampleRatio(2), 0);

    // The requested chunk, 98304 bytes, is not itself a multiple of 65536, yet the resulting size
    // must be.
    EXPECT_EQ(tall.GetVideoWriteSize(0x18000) % 65536, 0u);
    // A request as small as 100 bytes is not used as it stands; the size comes out as 4096.
    EXPECT_EQ(KVX3FormatDescriptor(1, 1, 25).GetVideoWriteSize(100), 4096u);
    EXPECT_TRUE(KVX3FormatDescriptor(KVX3_FORMAT_1080p_2K_2500, KVX3_FBF_10BIT_YCBCR).Is2KFormat());
    // Only the 2048x1080 rasters among these three count as 2K here; KVX3_FORMAT_2K_2500 does not,
    // despite its name.
    EXPECT_FALSE(KVX3FormatDescriptor(KVX3_FORMAT_2K_2500, KVX3_FBF_10BIT_YCBCR).Is2KFormat());
    EXPECT_TRUE(KVX3FormatDescriptor(KVX3_STANDARD_2Kx1080i, KVX3_FBF_10BIT_YCBCR).Is2KFormat());
}

TEST(SmpteLines, PublishedActiveLines)
{
    // First and last active line of each field, both inclusive, in SMPTE numbering. Progressive
    // rows use the first pair and leave the second at zero.
    struct Row
    {
        KVX3Standard standard;
        uint32_t f1First, f1Last, f2First, f2Last;
    };
    // Interlaced: SMPTE 274M 1080i, SMPTE 125M 525 (stored field 2 first), ITU-R BT.656 625.
    const Row interlaced[] = {{KVX3_STANDARD_1080, 21, 560, 584, 1123},
                              {KVX3_STANDARD_525, 21, 263, 283, 525},
                              {KVX3_STANDARD_625, 23, 310, 336, 623}};
    for (const Row& r : interlaced)
    {
        const KVX3FormatDescriptor fd(r.standard, KVX3_FBF_10BIT_YCBCR);
        uint32_t line = 0;
        bool field2 = false;
        // Indexed by field2, so entry 0 collects field 1 and entry 1 field 2. The starting
        // extremes make the first line seen replace both limits.
        uint32_t lo[2] = {0xFFFFFFFF, 0xFFFFFFFF}, hi[2] = {0, 0};
        for (uint32_t o = 0; o < fd.GetRasterHeight(); ++o)
        {
            ASSERT_TRUE(fd.GetSMPTELineNumber(o, line, field2));
            lo[field2] = std::min(lo[field2], line);
            hi[field2] = std::max(hi[field2], line);
        }
        EXPECT_EQ(lo[0], r.f1First) << r.standard;
        EXPECT_EQ(hi[0], r.f1Last) << r.standard;
        EXPECT_EQ(lo[1], r.f2First) << r.standard;
        EXPECT_EQ(hi[1], r.f2Last) << r.standard;
        const KVX3SmpteLineNumber numbering(r.standard);
        // KVX3_FIELD0 means the field stored first in memory, which is not always field 1. For 525
        // it is field 2, so its last line is 525 rather than 263 and mFirstFieldTop must be false.
        EXPECT_EQ(numbering.GetLastLine(KVX3_FIELD0) == r.f1Last, numbering.mFirstFieldTop);
    }
    const KVX3FormatDescriptor sd(KVX3_STANDARD_525, KVX3_FBF_10BIT_YCBCR);
    uint32_t line = 0;
    bool field2 = false;
    ASSERT_TRUE(sd.GetSMPTELineNumber(0, line, field2));
    EXPECT_TRUE(field2);
    EXPECT_EQ(line, 283u);

    // Progressive: SMPTE 274M 1080p 42-1121, SMPTE 296M 720p 26-745.
    const Row progressive[] = {{KVX3_STANDARD_1080p, 42, 1121, 0, 0}, {KVX3_STANDARD_720, 26, 745, 0, 0}};
    for (const Row& r : progressive)
    {
        const KVX3FormatDescriptor fd(r.standard, KVX3_FBF_10BIT_YCBCR);
        ASSERT_TRUE(fd.GetSMPTELineNumber(0, line, field2));
        EXPECT_EQ(line, r.f1First);
        EXPECT_FALSE(field2);
        ASSERT_TRUE(fd.GetSMPTELineNumber(fd.GetRasterHeight() - 1, line, field2));
        EXPECT_EQ(line, r.f1Last);
        EXPECT_EQ(KVX3SmpteLineNumber(r.standard).GetLastLine(), r.f1Last);
    }
    EXPECT_EQ(KVX3SmpteLineNumber(KVX3_STANDARD_1080).GetFirstActiveLine(KVX3_FIELD1), 584u);
    EXPECT_EQ(KVX3SmpteLineNumber(KVX3_STANDARD_525).GetFirstActiveLine(KVX3_FIELD0), 283u);
    // Zero is the answer for an invalid field; line numbering starts at 1, so it cannot be
    // mistaken for a real line.
    EXPECT_EQ(KVX3SmpteLineNumber(KVX3_STANDARD_1080).GetFirstActiveLine(KVX3_FIELD_INVALID), 0u);

    const KVX3FormatDescriptor tall(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL);
    ASSERT_TRUE(tall.GetSMPTELineNumber(0, line, field2));
    // The 32 VANC rows are shared between the fields, 16 each. Field 1 therefore starts at 21 - 16
    // = 5, and field 2 at 584 - 16 = 568.
    EXPECT_EQ(line, 5u);
    EXPECT_FALSE(field2);
    ASSERT_TRUE(tall.GetSMPTELineNumber(1, line, field2));
    EXPECT_EQ(line, 568u);
    EXPECT_TRUE(field2);
    const KVX3FormatDescriptor hd(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR);
    uint32_t offset = 0;
    EXPECT_FALSE(hd.GetLineOffsetFromSMPTELine(570, offset));
    EXPECT_TRUE(hd.GetLineOffsetFromSMPTELine(584, offset));
    // Fields are interleaved in memory, so the first line of field 2 is the second row.
    EXPECT_EQ(offset, 1u);
    EXPECT_FALSE(hd.GetLineOffsetFromSMPTELine(20, offset));
    // A failed lookup overwrites the offset with 0xFFFFFFFF; the 1 from the previous call does not
    // survive.
    EXPECT_EQ(offset, 0xFFFFFFFFu);
}

TEST(SmpteLines, OffsetToLineToOffsetRoundTrips)
{
    // The interlaced UHD standards carry no line numbers, so they are left out.
    for (uint32_t s = 0; s < KVX3_STANDARD_3840i; ++s)
        for (uint32_t f = 0; f < KVX3_FBF_INVALID; ++f)
            for (uint32_t v = 0; v <= KVX3_VANCMODE_TALLER; ++v)
            {
                const KVX3FormatDescriptor fd(Std(s), KVX3FrameBufferFormat(f), KVX3VANCMode(v));
                // Some combinations have no raster, such as a three-plane format with VANC built
                // from a standard, and are skipped.
                if (!fd.IsValid())
                    continue;
                for (uint32_t o = 0; o < fd.GetRasterHeight(); ++o)
                {
                    uint32_t line = 0, back = 0;
                    bool field2 = false;
                    ASSERT_TRUE(fd.GetSMPTELineNumber(o, line, field2)) << s << " " << f << " " << v;
                    // The field is not passed back, so a line number alone must identify its row.
                    // If two rows shared a number, one of them would fail to come back to its own
                    // offset.
                    ASSERT_TRUE(fd.GetLineOffsetFromSMPTELine(line, back)) << s << " " << line;
                    ASSERT_EQ(back, o) << s << " " << f << " " << v;
                }
            }
}

// A standard past the line tables answers as the interlaced UHD ones do: no line numbers.
TEST(SmpteLines, StandardPastTheTables)
{
    // 16 is the first value past the last standard. 17 and 1000 show that the answer does not
    // depend on being next to the end of the tables.
    for (uint32_t s : {16u, 17u, 1000u})
    {
        const KVX3SmpteLineNumber numbering(Std(s));
        EXPECT_EQ(numbering.GetFirstActiveLine(KVX3_FIELD0), 0u);
        EXPECT_EQ(numbering.GetFirstActiveLine(KVX3_FIELD1), 0u);
        EXPECT_EQ(numbering.GetLastLine(KVX3_FIELD0), 0u);
        EXPECT_EQ(numbering.GetLastLine(KVX3_FIELD1), 0u);
        EXPECT_FALSE(numbering.IsValid());
    }
}

TEST(FormatDescriptor, ChangedRows)
{
    const KVX3FormatDescriptor fd(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR_420PL2);
    std::vector<uint8_t> a(fd.GetTotalBytes(), 0x10), b = a;
    uint32_t first = 0;
    // Starts with a stale entry, so the empty result below proves that the call clears the list
    // instead of appending to it.
    KVX3RasterLineOffsets rows{99};
    ASSERT_TRUE(fd.GetFirstChangedRow(a.data(), b.data(), first));
    // Identical frames are a successful comparison, not a failure. The missing row is reported as
    // 0xFFFFFFFF.
    EXPECT_EQ(first, 0xFFFFFFFFu);
    ASSERT_TRUE(fd.GetChangedLines(rows, a.data(), b.data()));
    EXPECT_TRUE(rows.empty());
    *static_cast<uint8_t*>(fd.GetWriteableRowAddress(b.data(), 700, 0)) ^= 1;
    *static_cast<uint8_t*>(fd.GetWriteableRowAddress(b.data(), 3, 1)) ^= 1;
    *static_cast<uint8_t*>(fd.GetWriteableRowAddress(b.data(), 539, 1)) ^= 1;
    ASSERT_TRUE(fd.GetChangedLines(rows, a.data(), b.data()));
    // Rows are listed plane by plane and numbered within their plane, with no sign of which plane
    // they came from. Chroma row 3 therefore follows luma row 700.
    EXPECT_EQ(rows, (KVX3RasterLineOffsets{700, 3, 539}));
    ASSERT_TRUE(fd.GetChangedLines(rows, a.data(), b.data(), 500));
    // The limit of 500 applies to the rows of each plane separately. It drops luma row 700 and
    // chroma row 539 but still reaches chroma row 3.
    EXPECT_EQ(rows, (KVX3RasterLineOffsets{3}));
    ASSERT_TRUE(fd.GetFirstChangedRow(a.data(), b.data(), first));
    EXPECT_EQ(first, 700u);
    // Passing the same pointer twice is refused here, while GetChangedLines accepts it below.
    // Callers cannot treat the two methods alike in this case.
    EXPECT_FALSE(fd.GetFirstChangedRow(a.data(), a.data(), first));
    EXPECT_FALSE(fd.GetChangedLines(rows, nullptr, b.data()));
    EXPECT_TRUE(fd.GetChangedLines(rows, a.data(), a.data()));
    EXPECT_FALSE(KVX3FormatDescriptor().GetChangedLines(rows, a.data(), b.data()));
}

TEST(FormatDescriptor, TextForms)
{
    // Compared character for character, so any change to spacing or punctuation in Print shows up
    // here.
    struct Row
    {
        KVX3FormatDescriptor fd;
        bool detailed;
        std::string text;
    };
    // The detailed form adds sizes in hexadecimal: 1112 * 5120 is 0x0056E000. Planar formats
    // report each plane on its own, so 2048 * 1080 is 0x0021C000 and the chroma plane half of
    // that.
    const Row rows[] = {
        {KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR), false,
         "1080 lines, 1920 px/line,5120 bytes/line, 1stAct=0"},
        {KVX3FormatDescriptor(KVX3_FORMAT_1080i_6000, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL), true,
         "1112 lines, 1920 px/line,5120 bytes/line, 1stAct=32, bytes=0x0056E000 '1080i60' "
         "TallVANC, KVX3_FBF_10BIT_YCBCR"},
        {KVX3FormatDescriptor(KVX3_STANDARD_2Kx1080p, KVX3_FBF_8BIT_YCBCR_420PL2), true,
         "1080 lines, 2048 px/line, PL0=2048 bytes/line PL1=2048 bytes/line, 1stAct=0, "
         "PL0 bytes=0x0021C000, PL1 bytes=0x0010E000, KVX3_STANDARD_2Kx1080p 2K, "
         "KVX3_FBF_8BIT_YCBCR_420PL2"},
        {KVX3FormatDescriptor(), false, "INVALID: 0 lines, 0 px/line,0 bytes/line, 1stAct=0"},
    };
    for (const Row& r : rows)
    {
        std::ostringstream out;
        r.fd.Print(out, r.detailed);
        EXPECT_EQ(out.str(), r.text);
    }
    std::ostringstream lines;
    KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR).PrintSMPTELineNumber(lines, 1, true);
    lines << " ";
    KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR).PrintSMPTELineNumber(lines, 1, false);
    lines << " ";
    KVX3FormatDescriptor(KVX3_STANDARD_720, KVX3_FBF_10BIT_YCBCR).PrintSMPTELineNumber(lines, 0, true);
    // With the flag set, the line number is padded to four digits and the space after the field is
    // dropped. Progressive standards print no field at all.
    EXPECT_EQ(lines.str(), "F2L0584 F2 L584 L0026");

    struct Offsets
    {
        KVX3RasterLineOffsets in;
        std::string out;
    };
    // Consecutive rows collapse into ranges, even when only two long. Repeats are merged and
    // 0xFFFFFFFF entries are skipped, so 5, 5, 6, 0xFFFFFFFF, 9 prints as "5-6,9".
    const Offsets offsets[] = {{{1, 2, 3, 5, 7, 8}, "1-3,5,7-8"},
                               {{5, 5, 6, 0xFFFFFFFF, 9}, "5-6,9"},
                               {{}, ""},
                               {{0xFFFFFFFF}, ""}};
    for (const Offsets& o : offsets)
    {
        std::ostringstream out;
        KVX3PrintRasterLineOffsets(o.in, out);
        EXPECT_EQ(out.str(), o.out);
    }
}

TEST(FormatDescriptor, RowBuffersAndSegmentedTransfers)
{
    const KVX3FormatDescriptor fd(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR_420PL3, KVX3_VANCMODE_OFF);
    std::vector<uint8_t> frame(fd.GetTotalBytes());
    const KVX3Buffer whole(frame.data(), uint32_t(frame.size()));
    // Begins as an unrelated 7-byte view, so the checks below show that GetRowBuffer replaces both
    // its address and its length.
    KVX3Buffer row(frame.data(), 7);
    ASSERT_TRUE(fd.GetRowBuffer(whole, row, 539, 2));
    EXPECT_EQ(row.GetHostPointer(), fd.GetRowAddress(frame.data(), 539, 2));
    EXPECT_EQ(row.GetByteCount(), 960u);
    // The row is a view into the frame and owns nothing. It must not outlive the vector that holds
    // the bytes.
    EXPECT_FALSE(row.IsAllocatedBySDK());
    EXPECT_FALSE(fd.GetRowBuffer(whole, row, 540, 2));
    // A failed call leaves the row null rather than pointing at the row found before.
    EXPECT_TRUE(row.IsNULL());
    // One byte short, so only the last row of the last plane no longer fits. The check is made for
    // the requested row, not for the whole frame, and row 538 still succeeds.
    const KVX3Buffer tooShort(frame.data(), uint32_t(frame.size() - 1));
    EXPECT_FALSE(fd.GetRowBuffer(tooShort, row, 539, 2));
    EXPECT_TRUE(fd.GetRowBuffer(tooShort, row, 538, 2));
    EXPECT_FALSE(fd.GetRowBuffer(KVX3Buffer(), row, 0, 0));

    const KVX3FormatDescriptor tall(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL);
    KVX3SegmentedXferInfo info;
    // Sets the destination side beforehand, to show that filling in the source side leaves it
    // alone.
    info.setDestOffset(9).setDestPitch(11);
    tall.GetSegmentedXferInfo(info, true);
    EXPECT_EQ(info.getElementLength(), 1u);
    EXPECT_EQ(info.getSegmentCount(), 1080u);
    EXPECT_EQ(info.getSegmentLength(), 5120u);
    // Only the 1080 visible rows are transferred. The source offset steps over the 32 VANC rows,
    // and an element length of 1 means these figures are in bytes.
    EXPECT_EQ(info.getSourceOffset(), 5120u * 32);
    EXPECT_EQ(info.getSourcePitch(), 5120u);
    EXPECT_EQ(info.getDestOffset(), 9u);
    EXPECT_EQ(info.getDestPitch(), 11u);
    KVX3FormatDescriptor().GetSegmentedXferInfo(info, false);
    // An invalid descriptor resets the whole object, including the destination values that the
    // call above preserved.
    EXPECT_EQ(info, KVX3SegmentedXferInfo());
}
