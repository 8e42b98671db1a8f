// Raster layout of a frame buffer and SMPTE line numbering.
#include "kvx3formatdescriptor.h"

#include "kvx3buffer.h"
#include "kvx3statusrecords.h"
#include "kvx3utils.h"

#include <array>
#include <cstring>
#include <iomanip>
#include <ostream>

namespace {

// ---- Base rasters of every (standard, pixel format) pair ----------------------------------

struct RasterCell
{
    uint32_t lines;
    uint32_t pixels;
    // Describes the first plane only; a cell of three zeros marks a pair without a layout.
    uint32_t pitchWords;
};

// The range test relies on the order of the enumerators: a format inserted between its two ends
// would count as planar, and FinalizePlanes would have to know it.
constexpr bool IsPlanarPixelFormat(uint32_t f)
{
    return f == KVX3_FBF_8BIT_YCBCR_420PL3 || f == KVX3_FBF_8BIT_YCBCR_422PL3 ||
           (f >= KVX3_FBF_10BIT_YCBCR_420PL3_LE && f <= KVX3_FBF_8BIT_YCBCR_422PL2);
}

// These formats have half as many chroma rows as luma rows, which GetVerticalSampleRatio turns
// into plane sizes.
constexpr bool Is420PixelFormat(uint32_t f)
{
    return f == KVX3_FBF_8BIT_YCBCR_420PL3 || f == KVX3_FBF_10BIT_YCBCR_420PL3_LE ||
           f == KVX3_FBF_10BIT_YCBCR_420PL2 || f == KVX3_FBF_8BIT_YCBCR_420PL2;
}

// Indexed by the value of the standard, so the order must follow the enumeration, and s must be
// below KVX3_STANDARD_INVALID.
constexpr uint32_t StandardLines(uint32_t s)
{
    constexpr uint32_t kLines[KVX3_STANDARD_INVALID] = {1080, 720,  486,  576,  1080, 1556,
                                                        1080, 1080, 2160, 2160, 2160, 2160,
                                                        4320, 4320, 2160, 2160};
    return kLines[s];
}

constexpr uint32_t StandardPixels(uint32_t s)
{
    constexpr uint32_t kPixels[KVX3_STANDARD_INVALID] = {1920, 1280, 720,  720,  1920, 2048,
                                                         2048, 2048, 3840, 4096, 3840, 4096,
                                                         7680, 8192, 3840, 4096};
    return kPixels[s];
}

// Row pitch in 32-bit words of a row of w pixels; 0 for a format without a layout.
constexpr uint32_t PitchWords(uint32_t s, uint32_t f, uint32_t w)
{
    switch (f)
    {
    case KVX3_FBF_10BIT_YCBCR:
    // Rows are padded to whole groups of 48 pixels in 32 words. 1280 pixels round up to 27 groups,
    // or 864 words, while 1920 fill exactly 40 groups, or 1280 words.
    case KVX3_FBF_10BIT_YCBCR_DPX: return 32 * ((w + 47) / 48);
    case KVX3_FBF_8BIT_YCBCR:
    case KVX3_FBF_8BIT_YCBCR_YUY2:
    case KVX3_FBF_8BIT_DVCPRO:
    case KVX3_FBF_8BIT_HDV:
    case KVX3_FBF_10BIT_YCBCR_420PL3_LE:
    // Two bytes a pixel: for the packed formats that covers luma and chroma, for the planar ones
    // the 16-bit samples of the Y plane alone.
    case KVX3_FBF_10BIT_YCBCR_422PL3_LE: return w / 2;
    case KVX3_FBF_ARGB:
    case KVX3_FBF_RGBA:
    case KVX3_FBF_10BIT_RGB:
    case KVX3_FBF_ABGR:
    case KVX3_FBF_10BIT_DPX:
    case KVX3_FBF_10BIT_YCBCRA:
    case KVX3_FBF_10BIT_DPX_LE:
    case KVX3_FBF_10BIT_RGB_PACKED: return w;
    case KVX3_FBF_8BIT_YCBCR_420PL3:
    case KVX3_FBF_8BIT_YCBCR_422PL3:
    case KVX3_FBF_8BIT_YCBCR_420PL2:
    // One byte a pixel, counting the Y plane only, so 1920 pixels take 480 words.
    case KVX3_FBF_8BIT_YCBCR_422PL2: return w / 4;
    case KVX3_FBF_24BIT_RGB:
    // Multiplying before dividing keeps the fraction: 1280 pixels give 3840 / 4 = 960 words.
    case KVX3_FBF_24BIT_BGR: return 3 * w / 4;
    case KVX3_FBF_48BIT_RGB: return 3 * w / 2;
    case KVX3_FBF_12BIT_RGB_PACKED:
        // 720-pixel rows need 810 words (4.5 bytes a pixel); the 625 raster keeps its wider
        // historical pitch of 864.
        return s == KVX3_STANDARD_625 ? 864 : 9 * w / 8;
    case KVX3_FBF_10BIT_ARGB: return 4 * w / 3;
    case KVX3_FBF_16BIT_ARGB: return 2 * w;
    case KVX3_FBF_10BIT_RAW_RGB:
    case KVX3_FBF_10BIT_RAW_YCBCR:
    case KVX3_FBF_10BIT_YCBCR_420PL2:
    // Ten bits a pixel without padding: 1920 pixels give 9600 / 16 = 600 words, or 2400 bytes. For
    // the two-plane formats this is the Y row.
    case KVX3_FBF_10BIT_YCBCR_422PL2: return 5 * w / 16;
    default: return 0;
    }
}

// Combines the size of the standard with the pitch of the format and returns an empty cell for
// pairs that are not supported. The exceptions have to be applied before the pitch is worked out,
// since it depends on the final pixel count.
constexpr RasterCell MakeCell(uint32_t s, uint32_t f)
{
    uint32_t lines = StandardLines(s);
    uint32_t pixels = StandardPixels(s);
    const bool hd = s == KVX3_STANDARD_1080 || s == KVX3_STANDARD_1080p;
    // These two formats store fewer pixels a row than the standard shows: 1280 or 1440 for the
    // 1080 rasters and 960 for 720. Other standards have no layout for them.
    if (f == KVX3_FBF_8BIT_DVCPRO || f == KVX3_FBF_8BIT_HDV)
    {
        if (hd)
            pixels = f == KVX3_FBF_8BIT_DVCPRO ? 1280 : 1440;
        else if (s == KVX3_STANDARD_720)
            pixels = 960;
        else
            return {0, 0, 0};
    }
    if ((f == KVX3_FBF_10BIT_RAW_RGB || f == KVX3_FBF_10BIT_RAW_YCBCR) &&
        s != KVX3_STANDARD_1080p && s != KVX3_STANDARD_2K)
        return {0, 0, 0};
    // Planar 525 frames hold 480 lines instead of 486, which also moves the first active line that
    // Build computes in the VANC modes.
    if (s == KVX3_STANDARD_525 && IsPlanarPixelFormat(f))
        lines = 480;
    const uint32_t pitch = PitchWords(s, f, pixels);
    if (pitch == 0)
        return {0, 0, 0};
    return {lines, pixels, pitch};
}

typedef std::array<std::array<RasterCell, KVX3_FBF_INVALID>, KVX3_STANDARD_INVALID> RasterTable;

// Evaluated at compile time, so an index outside the line or pixel tables would stop the build.
// The table is value-initialized because a constexpr function may need every element set before it
// is read.
constexpr RasterTable MakeRasterTable()
{
    RasterTable t{};
    for (uint32_t s = 0; s < KVX3_STANDARD_INVALID; ++s)
        for (uint32_t f = 0; f < KVX3_FBF_INVALID; ++f)
            t[s][f] = MakeCell(s, f);
    return t;
}

constexpr RasterTable kRasterTable = MakeRasterTable();

// Plane names of every pixel format.
constexpr const char* kPlaneLabels[KVX3_FBF_INVALID][4] = {
    {"YCbCr", "", "", ""},   {"YCbCr", "", "", ""},   {"ARGB", "", "", ""},
    {"RGBA", "", "", ""},    {"RGB", "", "", ""},     {"YCbCr", "", "", ""},
    {"ABGR", "", "", ""},    {"", "", "", ""},        {"YCbCr", "", "", ""},
    {"", "", "", ""},        {"Y", "Cb", "Cr", ""},   {"", "", "", ""},
    {"RGB", "", "", ""},     {"BGR", "", "", ""},     {"YCbCrA", "", "", ""},
    {"", "", "", ""},        {"RGB", "", "", ""},     {"RGB", "", "", ""},
    {"", "", "", ""},        {"", "", "", ""},        {"RGB", "", "", ""},
    {"ARGB", "", "", ""},    {"ARGB", "", "", ""},    {"Y", "Cb", "Cr", ""},
    {"RGB", "", "", ""},     {"YCbCr", "", "", ""},   {"Y", "Cb", "Cr", ""},
    {"Y", "Cb", "Cr", ""},   {"Y", "CbCr", "", ""},   {"Y", "CbCr", "", ""},
    {"Y", "CbCr", "", ""},   {"Y", "CbCr", "", ""}};

// ---- SMPTE line tables ---------------------------------------------------------------------

struct SmpteLines
{
    // The mode index follows KVX3VANCMode: off, tall, taller. Progressive standards are read
    // through field index 0 alone.
    uint32_t first[3][2]; // [VANC mode][field]
    uint32_t last[2];     // 0: no limit
};

// Rows are in the order of KVX3Standard. The first and last numbers must match the line counts
// above: 1080p runs from 42 to 1121, which is 1080 lines.
constexpr SmpteLines kSmpteLines[KVX3_STANDARD_INVALID] = {
    {{{21, 584}, {5, 568}, {4, 567}}, {560, 1123}},     // 1080
    {{{26, 27}, {6, 7}, {6, 7}}, {745, 745}},           // 720
    {{{21, 283}, {10, 272}, {7, 269}}, {263, 525}},     // 525
    {{{23, 336}, {12, 325}, {5, 318}}, {310, 623}},     // 625
    {{{42, 43}, {10, 11}, {8, 9}}, {1121, 1121}},       // 1080p
    {{{211, 1201}, {211, 1201}, {211, 1201}}, {0, 0}},  // 2K
    {{{42, 43}, {10, 11}, {8, 9}}, {1121, 1121}},       // 2Kx1080p
    {{{21, 584}, {5, 568}, {4, 567}}, {0, 0}},          // 2Kx1080i
    {{{42, 43}, {10, 11}, {8, 9}}, {2201, 0}},          // 3840x2160p
    {{{42, 43}, {10, 11}, {8, 9}}, {2201, 0}},          // 4096x2160p
    {{{42, 43}, {10, 11}, {8, 9}}, {2201, 0}},          // 3840HFR
    {{{42, 43}, {10, 11}, {8, 9}}, {2201, 0}},          // 4096HFR
    {{{42, 43}, {10, 11}, {8, 9}}, {4361, 0}},          // 7680
    {{{42, 43}, {10, 11}, {8, 9}}, {4361, 0}},          // 8192
    {{{0, 0}, {0, 0}, {0, 0}}, {0, 0}},                 // 3840i
    {{{0, 0}, {0, 0}, {0, 0}}, {0, 0}},                 // 4096i
};

// Any standard past the table answers like the interlaced UHD standards: no line numbers.
const SmpteLines& SmpteLinesOf(KVX3Standard s)
{
    return kSmpteLines[s < KVX3_STANDARD_INVALID ? s : KVX3_STANDARD_4096i];
}

bool IsProgressiveStandard(KVX3Standard s)
{
    // Each bit of the mask stands for one standard: 0x3F52 has bits 1, 4, 6 and 8 to 13 set, which
    // are 720, 1080p, 2Kx1080p and the UHD and 8K rasters that are not interlaced. The range test
    // comes first and keeps the shift within the mask.
    return s < KVX3_STANDARD_INVALID && ((0x3F52u >> s) & 1u) != 0;
}

// Raster lines of a standard in the tall and taller VANC modes; 0 keeps the base count.
uint32_t VancLines(KVX3Standard s, KVX3VANCMode mode)
{
    // Whatever is not tall is treated as taller, so callers must rule out the off mode first.
    const bool tall = mode == KVX3_VANCMODE_TALL;
    switch (s)
    {
    case KVX3_STANDARD_1080:
    case KVX3_STANDARD_1080p:
    case KVX3_STANDARD_2Kx1080p:
    case KVX3_STANDARD_2Kx1080i: return tall ? 1112 : 1114;
    case KVX3_STANDARD_720: return 740;
    case KVX3_STANDARD_525: return tall ? 508 : 514;
    case KVX3_STANDARD_625: return tall ? 598 : 612;
    case KVX3_STANDARD_2K: return 1588;
    default: return 0;
    }
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

KVX3FormatDescriptor::KVX3FormatDescriptor()
{
    MakeInvalid();
}

// Describes a single-plane raster from bare numbers, with the pitch in 32-bit words and numLines
// including the lines above the first active one. Standard, pixel format and VANC mode stay
// invalid, so such a descriptor can pass IsValid while the SMPTE line queries still refuse it.
KVX3FormatDescriptor::KVX3FormatDescriptor(uint32_t numLines, uint32_t numPixels,
                                           uint32_t linePitch, uint32_t firstActiveLine)
{
    MakeInvalid();
    mNumLines = numLines;
    mNumPixels = numPixels;
    mLinePitch = linePitch;
    mFirstActiveLine = firstActiveLine;
    mPlaneRowBytes[0] = linePitch * 4;
    mNumPlanes = 1;
}

// The video format stays unknown here, and a planar pixel format is refused unless VANC is off.
KVX3FormatDescriptor::KVX3FormatDescriptor(KVX3Standard standard,
                                           KVX3FrameBufferFormat pixelFormat,
                                           KVX3VANCMode vancMode)
{
    Build(standard, KVX3_FORMAT_UNKNOWN, pixelFormat, vancMode, true);
}

// The standard is looked up from the video format. Unlike the constructor taking a standard, this
// one accepts planar formats together with VANC lines.
KVX3FormatDescriptor::KVX3FormatDescriptor(KVX3VideoFormat videoFormat,
                                           KVX3FrameBufferFormat pixelFormat,
                                           KVX3VANCMode vancMode)
{
    Build(GetKVX3StandardFromVideoFormat(videoFormat), videoFormat, pixelFormat, vancMode, false);
}

// Sets a state that fails IsValid. Build starts from it, so each of its early returns leaves no
// values of a half-built layout.
void KVX3FormatDescriptor::MakeInvalid()
{
    mNumLines = 0;
    mNumPixels = 0;
    mLinePitch = 0;
    mFirstActiveLine = 0;
    mStandard = KVX3_STANDARD_INVALID;
    mVideoFormat = KVX3_FORMAT_UNKNOWN;
    mPixelFormat = KVX3_FBF_INVALID;
    mVancMode = KVX3_VANCMODE_INVALID;
    for (uint32_t& r : mPlaneRowBytes)
        r = 0;
    mNumPlanes = 0;
    mFrameGeometry = KVX3_FG_INVALID;
}

// Looks up the base raster, adds the VANC lines and then splits planar formats into planes. The
// order matters, because the plane step reads the final line count and the row bytes of plane 0.
void KVX3FormatDescriptor::Build(KVX3Standard standard, KVX3VideoFormat videoFormat,
                                 KVX3FrameBufferFormat pixelFormat, KVX3VANCMode vancMode,
                                 bool fromStandard)
{
    MakeInvalid();
    // These bounds must hold before the raster table is indexed.
    if (vancMode > KVX3_VANCMODE_TALLER || pixelFormat >= KVX3_FBF_INVALID ||
        standard >= KVX3_STANDARD_INVALID)
        return;
    const bool planar = IsPlanarPixelFormat(pixelFormat);
    if (fromStandard && planar && vancMode != KVX3_VANCMODE_OFF)
        return;

    const RasterCell& cell = kRasterTable[standard][pixelFormat];
    mNumLines = cell.lines;
    mNumPixels = cell.pixels;
    mLinePitch = cell.pitchWords;
    mFirstActiveLine = 0;
    mPlaneRowBytes[0] = cell.pitchWords * 4;
    mNumPlanes = cell.lines ? 1 : 0;
    mStandard = standard;
    mVideoFormat = videoFormat;
    mPixelFormat = pixelFormat;
    mVancMode = (fromStandard && planar) ? KVX3_VANCMODE_OFF : vancMode;
    const KVX3FrameGeometry base = fromStandard ? GetGeometryFromStandard(standard)
                                                : GetKVX3FrameGeometryFromVideoFormat(videoFormat);
    mFrameGeometry = GetVANCFrameGeometry(base, mVancMode);

    if (mVancMode != KVX3_VANCMODE_OFF && cell.lines)
    {
        const uint32_t lines = VancLines(standard, mVancMode);
        if (lines)
        {
            // The extra lines sit above the picture. For 1080 in tall mode the raster has 1112
            // lines and the picture starts at 1112 - 1080 = 32. Where VancLines gives 0 the raster
            // keeps its base size, though the mode is still recorded.
            mFirstActiveLine = lines - cell.lines;
            mNumLines = lines;
        }
    }
    // An unsupported pair leaves here with zero lines, so IsValid is false, but it keeps its
    // standard and pixel format for printing.
    if (!cell.lines)
        return;
    if (planar && !FinalizePlanes())
        MakeInvalid();
}

// Sets the plane count and the row bytes of each plane. Row counts are not stored; GetPlaneRows
// derives them from the pixel format.
bool KVX3FormatDescriptor::FinalizePlanes()
{
    const uint32_t w = mNumPixels;
    switch (mPixelFormat)
    {
    case KVX3_FBF_8BIT_YCBCR_420PL3:
    case KVX3_FBF_8BIT_YCBCR_422PL3:
        // The product is taken in 64 bits and must be a multiple of 4; otherwise Build invalidates
        // the whole descriptor.
        if ((uint64_t(mNumLines) * w) % 4 != 0)
            return false;
        mNumPlanes = 3;
        mPlaneRowBytes[0] = w;
        mPlaneRowBytes[1] = w / 2;
        mPlaneRowBytes[2] = w / 2;
        return true;
    case KVX3_FBF_10BIT_YCBCR_420PL3_LE:
    case KVX3_FBF_10BIT_YCBCR_422PL3_LE:
        mNumPlanes = 3;
        // Samples take two bytes, and each chroma row has half as many samples: 1920 pixels give
        // 3840, 1920 and 1920 bytes.
        mPlaneRowBytes[0] = 2 * w;
        mPlaneRowBytes[1] = w;
        mPlaneRowBytes[2] = w;
        return true;
    case KVX3_FBF_10BIT_YCBCR_420PL2:
    case KVX3_FBF_10BIT_YCBCR_422PL2:
    case KVX3_FBF_8BIT_YCBCR_420PL2:
    case KVX3_FBF_8BIT_YCBCR_422PL2:
        mNumPlanes = 2;
        // Cb and Cr share one interleaved plane, so at half the horizontal resolution its row is
        // as long as the Y row.
        mPlaneRowBytes[1] = mPlaneRowBytes[0];
        return true;
    default:
        return false;
    }
}

// ---- Queries --------------------------------------------------------------------------------

bool KVX3FormatDescriptor::IsValid() const
{
    // Needs a size and a first plane, but no known standard or pixel format.
    return mNumLines && mNumPixels && mNumPlanes && mPlaneRowBytes[0];
}

bool KVX3FormatDescriptor::IsPlanar() const
{
    return IsPlanarPixelFormat(mPixelFormat);
}

// Returns 0 for a plane that doesn't exist, which GetPlaneRows tests before it divides.
uint16_t KVX3FormatDescriptor::GetVerticalSampleRatio(uint16_t plane) const
{
    if (plane >= mNumPlanes)
        return 0;
    return (plane > 0 && Is420PixelFormat(mPixelFormat)) ? 2 : 1;
}

uint32_t KVX3FormatDescriptor::GetPlaneRows(uint16_t plane) const
{
    const uint16_t v = GetVerticalSampleRatio(plane);
    return v ? mNumLines / v : 0;
}

// For 1920x1080 in 8-bit three-plane 4:2:0 the planes take 1920 * 1080 = 2073600 bytes and twice
// 960 * 540 = 518400.
uint32_t KVX3FormatDescriptor::GetPlaneSize(uint16_t plane) const
{
    return GetPlaneRows(plane) * GetBytesPerRow(plane);
}

// Adds up the planes in front of this one, as they follow each other without gaps: the frame of
// the example above has its planes at 0, 2073600 and 2592000. A plane number at or past the plane
// count gives the size of the whole frame, which GetTotalBytes uses.
uint32_t KVX3FormatDescriptor::PlaneStart(uint16_t plane) const
{
    uint32_t start = 0;
    for (uint16_t p = 0; p < plane && p < mNumPlanes; ++p)
        start += GetPlaneSize(p);
    return start;
}

uint32_t KVX3FormatDescriptor::GetTotalBytes() const
{
    return IsValid() ? PlaneStart(mNumPlanes) : 0;
}

// Rounds the frame size up to whole pages. 3110400 bytes with 4096-byte pages are 759 pages and a
// remainder, so the result is 760 * 4096 = 3112960; an exact multiple is left alone.
uint32_t KVX3FormatDescriptor::GetVideoWriteSize(uint32_t pageSize) const
{
    uint32_t page = 4096;
    if (pageSize != 4096)
    {
        // Takes the largest of these sizes whose bit is set in pageSize, so 12288 counts as 8192.
        // With none of the bits set, as for 0, the page stays at 4096.
        for (uint32_t candidate : {65536u, 32768u, 16384u, 8192u})
            if (pageSize & candidate)
            {
                page = candidate;
                break;
            }
    }
    const uint32_t total = GetTotalBytes();
    return total % page ? (total / page + 1) * page : total;
}

bool KVX3FormatDescriptor::Is2KFormat() const
{
    // A defined video format decides by its number alone; the standard is consulted only when
    // there is none. These ranges depend on the numeric values of KVX3VideoFormat.
    if (IsDefinedVideoFormat(mVideoFormat))
        return (mVideoFormat >= 13 && mVideoFormat <= 16) || mVideoFormat == 26 ||
               mVideoFormat == 27 || (mVideoFormat >= 110 && mVideoFormat <= 121);
    return mStandard == KVX3_STANDARD_2Kx1080p || mStandard == KVX3_STANDARD_2Kx1080i;
}

// Compares the geometry and the row bytes of plane 0. Standard, pixel format, VANC mode and the
// rows of later planes take no part, so equal descriptors can still differ in those.
bool KVX3FormatDescriptor::operator==(const KVX3FormatDescriptor& other) const
{
    return mNumLines == other.mNumLines && mNumPixels == other.mNumPixels &&
           mNumPlanes == other.mNumPlanes && mFirstActiveLine == other.mFirstActiveLine &&
           mPlaneRowBytes[0] == other.mPlaneRowBytes[0];
}

std::string KVX3FormatDescriptor::PlaneToString(uint16_t plane) const
{
    if (mPixelFormat >= KVX3_FBF_INVALID || plane >= mNumPlanes)
        return std::string();
    return kPlaneLabels[mPixelFormat][plane];
}

// Returns 0xFFFF for an offset outside the frame. The end of a plane is exclusive, so in the 4:2:0
// example offset 2073599 is in plane 0 and 2073600 in plane 1.
uint16_t KVX3FormatDescriptor::ByteOffsetToPlane(uint32_t byteOffset) const
{
    if (mNumPlanes == 0)
        return 0xFFFF;
    if (mNumPlanes < 2 && !IsPlanar())
        return uint64_t(byteOffset) < uint64_t(mNumLines) * mPlaneRowBytes[0] ? 0 : 0xFFFF;
    uint64_t end = 0;
    for (uint16_t p = 0; p < mNumPlanes; ++p)
    {
        end += GetPlaneSize(p);
        if (byteOffset < end)
            return p;
    }
    return 0xFFFF;
}

// The result counts rows within the plane found, not lines of the picture. In the same example
// offset 2074560 is 960 bytes into plane 1 and gives row 1.
uint16_t KVX3FormatDescriptor::ByteOffsetToRasterLine(uint32_t byteOffset) const
{
    const uint16_t plane = ByteOffsetToPlane(byteOffset);
    if (plane == 0xFFFF)
        return 0xFFFF;
    const uint32_t rowBytes = GetBytesPerRow(plane);
    return rowBytes ? uint16_t((byteOffset - PlaneStart(plane)) / rowBytes) : 0;
}

bool KVX3FormatDescriptor::IsAtLineStart(uint32_t byteOffset) const
{
    if (!IsValid())
        return false;
    const uint16_t plane = ByteOffsetToPlane(byteOffset);
    if (plane == 0xFFFF)
        return false;
    const uint32_t rowBytes = GetBytesPerRow(plane);
    return rowBytes && (byteOffset - PlaneStart(plane)) % rowBytes == 0;
}

// Goes the other way from ByteOffsetToRasterLine and takes a row of the given plane, so a 4:2:0
// chroma plane of a 1080-line frame accepts 0 to 539. 0xFFFFFFFF reports a bad plane or row.
uint32_t KVX3FormatDescriptor::RasterLineToByteOffset(uint32_t lineOffset, uint16_t plane) const
{
    if (plane >= mNumPlanes || lineOffset >= GetPlaneRows(plane))
        return 0xFFFFFFFF;
    return PlaneStart(plane) + lineOffset * GetBytesPerRow(plane);
}

// Checks the row against the layout but can't know how long the memory is; the caller must provide
// at least GetTotalBytes() bytes at base.
const void* KVX3FormatDescriptor::GetRowAddress(const void* base, uint32_t rowOffset,
                                                uint16_t plane) const
{
    if (!base || plane >= mNumPlanes || rowOffset >= GetPlaneRows(plane))
        return nullptr;
    return static_cast<const uint8_t*>(base) + PlaneStart(plane) +
           size_t(rowOffset) * GetBytesPerRow(plane);
}

void* KVX3FormatDescriptor::GetWriteableRowAddress(void* base, uint32_t rowOffset,
                                                   uint16_t plane) const
{
    // Casting away const is sound because base was passed in as writeable memory.
    return const_cast<void*>(GetRowAddress(base, rowOffset, plane));
}

// Clears rowBuffer first, so a failure leaves it empty. In contrast to GetRowAddress it also
// checks that the row lies inside the buffer.
bool KVX3FormatDescriptor::GetRowBuffer(const KVX3Buffer& inBuffer, KVX3Buffer& rowBuffer,
                                        uint32_t rowOffset, uint16_t plane) const
{
    rowBuffer.Set(nullptr, 0);
    if (plane >= mNumPlanes || rowOffset >= GetPlaneRows(plane) || inBuffer.IsNULL())
        return false;
    // The sums use 64 bits so that a large frame can't wrap past the length check.
    const uint64_t start = uint64_t(PlaneStart(plane)) + uint64_t(rowOffset) * GetBytesPerRow(plane);
    const uint64_t end = start + GetBytesPerRow(plane);
    if (end > inBuffer.GetByteCount())
        return false;
    return rowBuffer.Set(inBuffer.GetHostAddress(uint32_t(start)), GetBytesPerRow(plane));
}

// Stops at the first difference, searching plane by plane. True means the comparison was made, not
// that something differs: equal contents return true with firstChangedRow at 0xFFFFFFFF. The row
// counts within its plane, and the plane is not reported.
bool KVX3FormatDescriptor::GetFirstChangedRow(const void* bufferA, const void* bufferB,
                                              uint32_t& firstChangedRow) const
{
    firstChangedRow = 0xFFFFFFFF;
    // Passing the same buffer twice is refused here, whereas GetChangedLines accepts it and
    // returns no rows.
    if (!bufferA || !bufferB || bufferA == bufferB || !IsValid())
        return false;
    for (uint16_t plane = 0; plane < mNumPlanes; ++plane)
    {
        const uint32_t rows = GetPlaneRows(plane);
        const uint32_t rowBytes = GetBytesPerRow(plane);
        for (uint32_t row = 0; row < rows; ++row)
        {
            if (std::memcmp(GetRowAddress(bufferA, row, plane), GetRowAddress(bufferB, row, plane),
                            rowBytes) != 0)
            {
                firstChangedRow = row;
                return true;
            }
        }
    }
    return true;
}

// Collects the rows that differ in each plane, numbered from the start of that plane. A number can
// therefore appear more than once, and the list need not ascend: changes in luma row 10 and Cb row
// 5 give 10, 5.
bool KVX3FormatDescriptor::GetChangedLines(KVX3RasterLineOffsets& rows, const void* bufferA,
                                           const void* bufferB, uint32_t maxLines) const
{
    rows.clear();
    if (!IsValid() || !bufferA || !bufferB)
        return false;
    if (bufferA == bufferB)
        return true;
    const uint8_t* a = static_cast<const uint8_t*>(bufferA);
    const uint8_t* b = static_cast<const uint8_t*>(bufferB);
    for (uint16_t plane = 0; plane < mNumPlanes; ++plane)
    {
        const uint32_t planeRows = GetPlaneRows(plane);
        // The limit applies to the rows compared in each plane, not to the number of differences;
        // 0 means no limit.
        const uint32_t limit = (maxLines && maxLines < planeRows) ? maxLines : planeRows;
        const size_t rowBytes = GetBytesPerRow(plane);
        const size_t start = PlaneStart(plane);
        for (uint32_t row = 0; row < limit; ++row)
        {
            const size_t offset = start + row * rowBytes;
            if (std::memcmp(a + offset, b + offset, rowBytes) != 0)
                rows.push_back(row);
        }
    }
    return true;
}

bool KVX3FormatDescriptor::GetSMPTELineNumber(uint32_t lineOffset, uint32_t& smpteLine,
                                              bool& isField2) const
{
    smpteLine = 0;
    isField2 = false;
    if (!IsValid() || mStandard >= KVX3_STANDARD_INVALID || lineOffset >= mNumLines ||
        mVancMode > KVX3_VANCMODE_TALLER)
        return false;
    const SmpteLines& t = SmpteLinesOf(mStandard);
    if (IsProgressiveStandard(mStandard))
    {
        smpteLine = t.first[mVancMode][0] + lineOffset;
        return true;
    }
    isField2 = (lineOffset & 1) != 0;
    if (mStandard == KVX3_STANDARD_525)
        isField2 = !isField2; // the 525 raster starts with field 2
    smpteLine = t.first[mVancMode][isField2 ? 1 : 0] + lineOffset / 2;
    return true;
}

bool KVX3FormatDescriptor::GetLineOffsetFromSMPTELine(uint32_t smpteLine,
                                                      uint32_t& lineOffset) const
{
    lineOffset = 0xFFFFFFFF;
    if (!IsValid() || mStandard >= KVX3_STANDARD_INVALID || mVancMode > KVX3_VANCMODE_TALLER)
        return false;
    const SmpteLines& t = SmpteLinesOf(mStandard);
    const uint32_t f1 = t.first[mVancMode][0];
    const uint32_t f2 = t.first[mVancMode][1];
    if (smpteLine < f1)
        return false;
    const bool is525 = mStandard == KVX3_STANDARD_525;
    uint32_t offset = 0;
    if (IsProgressiveStandard(mStandard))
    {
        if (t.last[0] && smpteLine > t.last[0])
            return false;
        offset = smpteLine - f1;
    }
    else
    {
        // Rejects numbers that lie between the fields or after the second one, for 1080 those from
        // 561 to 583 and above 1123. A limit of 0 switches its test off.
        if ((smpteLine < f2 && t.last[0] && smpteLine > t.last[0]) ||
            (t.last[1] && smpteLine > t.last[1]))
            return false;
        if (smpteLine < f2)
            offset = 2 * (smpteLine - f1) + (is525 ? 1 : 0);
        else
            offset = 2 * (smpteLine - f2) + (is525 ? 0 : 1);
    }
    lineOffset = offset;
    return offset < mNumLines;
}

KVX3FrameDimensions KVX3FormatDescriptor::GetFullRasterDimensions() const
{
    return KVX3FrameDimensions(mNumPixels, mNumLines);
}

// Leaves out the VANC lines, so a 1112-line tall raster reports 1080.
KVX3FrameDimensions KVX3FormatDescriptor::GetVisibleRasterDimensions() const
{
    return KVX3FrameDimensions(mNumPixels, mNumLines - mFirstActiveLine);
}

// Describes the visible lines of plane 0 as one segment a row, in bytes. Only the source or the
// destination side is set, so a caller needing both must fill in the other itself; an invalid
// descriptor resets the record.
KVX3SegmentedXferInfo& KVX3FormatDescriptor::GetSegmentedXferInfo(KVX3SegmentedXferInfo& info,
                                                                  bool isSource) const
{
    if (!IsValid())
        return info.reset();
    const uint32_t rowBytes = mPlaneRowBytes[0];
    info.setElementLength(1);
    info.setSegmentCount(mNumLines - mFirstActiveLine);
    info.setSegmentLength(rowBytes);
    // The offset skips the VANC rows: 3840-byte rows with 32 lines above the picture start at
    // 122880.
    if (isSource)
        info.setSourceOffset(rowBytes * mFirstActiveLine).setSourcePitch(rowBytes);
    else
        info.setDestOffset(rowBytes * mFirstActiveLine).setDestPitch(rowBytes);
    return info;
}

// ---- Text forms -----------------------------------------------------------------------------

namespace {

// Puts back the stream's flags and fill character so later numbers print as before; the width
// resets by itself after the value.
void PrintHex8(std::ostream& out, uint32_t value)
{
    const std::ios_base::fmtflags flags = out.flags();
    const char fill = out.fill();
    out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << value;
    out.flags(flags);
    out.fill(fill);
}

} // namespace

// An invalid descriptor is still printed after its prefix, with the values it has, so that a log
// shows what is wrong with it.
std::ostream& KVX3FormatDescriptor::Print(std::ostream& out, bool detailed) const
{
    if (!IsValid())
        out << "INVALID: ";
    out << mNumLines << " lines, " << mNumPixels << " px/line,";
    const bool perPlane = IsPlanar() || mNumPlanes > 1;
    // At least one row size is printed, even when there are no planes.
    const uint16_t planes = mNumPlanes ? mNumPlanes : 1;
    for (uint16_t p = 0; p < planes; ++p)
    {
        if (perPlane)
            out << " PL" << p << "=";
        out << GetBytesPerRow(p) << " bytes/line";
    }
    out << ", 1stAct=" << mFirstActiveLine;
    if (!detailed)
        return out;
    if (perPlane)
    {
        for (uint16_t p = 0; p < mNumPlanes; ++p)
        {
            out << ", PL" << p << " bytes=";
            PrintHex8(out, GetPlaneSize(p));
        }
    }
    else
    {
        out << ", bytes=";
        PrintHex8(out, GetPlaneSize(0));
    }
    if (IsDefinedVideoFormat(mVideoFormat))
        out << " '" << KVX3VideoFormatToString(mVideoFormat, false) << "'";
    else
    {
        out << ", " << KVX3StandardToString(mStandard, false);
        if (Is2KFormat())
            out << " 2K";
    }
    if (mVancMode == KVX3_VANCMODE_TALL)
        out << " TallVANC";
    else if (mVancMode == KVX3_VANCMODE_TALLER)
        out << " TallerVANC";
    if (mPixelFormat < KVX3_FBF_INVALID)
        out << ", " << KVX3FrameBufferFormatToString(mPixelFormat, false);
    return out;
}

std::ostream& KVX3FormatDescriptor::PrintSMPTELineNumber(std::ostream& out, uint32_t lineOffset,
                                                         bool compact) const
{
    uint32_t line = 0;
    bool field2 = false;
    if (!GetSMPTELineNumber(lineOffset, line, field2))
        return out;
    if (!IsProgressiveStandard(mStandard))
    {
        out << "F" << (field2 ? "2" : "1");
        if (!compact)
            out << " ";
    }
    out << "L";
    if (compact)
    {
        const char fill = out.fill();
        out << std::setw(4) << std::setfill('0') << line;
        out.fill(fill);
    }
    else
        out << line;
    return out;
}

std::ostream& operator<<(std::ostream& out, const KVX3FormatDescriptor& fd)
{
    return fd.Print(out);
}

// Joins consecutive numbers into ranges, so 1, 2, 3, 7 prints as "1-3,7". The input is not sorted,
// and a number that steps back starts a new range.
std::ostream& KVX3PrintRasterLineOffsets(const KVX3RasterLineOffsets& offsets, std::ostream& out)
{
    bool inRun = false;
    bool any = false;
    uint32_t first = 0;
    uint32_t last = 0;
    auto flush = [&]() {
        // Writes the pending range, if there is one, and puts the comma in front so that none
        // trails at the end.
        if (!inRun)
            return;
        if (any)
            out << ",";
        out << first;
        if (last != first)
            out << "-" << last;
        any = true;
        inRun = false;
    };
    for (uint32_t v : offsets)
    {
        // This value marks "no row" and is not printed, but it does end the current range.
        if (v == 0xFFFFFFFF)
        {
            flush();
            continue;
        }
        // A repeated number is absorbed into the range instead of starting another.
        if (inRun && (v == last || v == last + 1))
        {
            last = v;
            continue;
        }
        flush();
        first = last = v;
        inRun = true;
    }
    // The last range is still pending when the loop ends.
    flush();
    return out;
}

// ---- SMPTE line numbering --------------------------------------------------------------------

KVX3SmpteLineNumber::KVX3SmpteLineNumber(KVX3Standard standard)
    : mFirstActiveLine(SmpteLinesOf(standard).first[0][0]),
      mSecondActiveLine(SmpteLinesOf(standard).first[0][1]),
      mFirstFieldTop(standard != KVX3_STANDARD_525), mStandard(standard)
{
}

// Gives the first picture line without VANC. For 525 the two fields swap, so KVX3_FIELD0 gives 283
// and KVX3_FIELD1 gives 21; for 1080 they give 21 and 584. Other field values return 0.
uint32_t KVX3SmpteLineNumber::GetFirstActiveLine(KVX3FieldID field) const
{
    if (field > KVX3_FIELD1)
        return 0;
    const bool first = (field == KVX3_FIELD0) == mFirstFieldTop;
    return first ? mFirstActiveLine : mSecondActiveLine;
}

// Uses the same swap as GetFirstActiveLine. A result of 0 means either a bad field or a standard
// with no limit in the table, as for 2K.
uint32_t KVX3SmpteLineNumber::GetLastLine(KVX3FieldID field) const
{
    if (field > KVX3_FIELD1)
        return 0;
    const SmpteLines& t = SmpteLinesOf(mStandard);
    const bool f1 = (field == KVX3_FIELD0) == mFirstFieldTop;
    return f1 ? t.last[0] : t.last[1];
}
