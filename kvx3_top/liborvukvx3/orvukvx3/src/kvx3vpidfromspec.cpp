// The payload identifier word of a video format on an SDI link, and the format a received
// word names.
#include "kvx3vpid.h"

#include "kvx3utils.h"
#include "kvx3vpidsets.h"

namespace {

// Formats by their raster and scan (KVX3VideoFormat values).
constexpr KVX3FormatRange kPsfFormats[] = {{6, 7},     {15, 16},   {27, 30},   {36, 37},   {80, 82},
                                       {86, 88},   {94, 95},   {98, 99},   {200, 202}, {208, 209},
                                       {250, 252}, {258, 259}};
// Sets 0x40 in byte 3, which GetVideoFormat reads back as bit 14 to choose the 2048, 4096 or 8192
// column over the 1920, 3840 or 7680 one.
constexpr KVX3FormatRange kWideFormats[] = {{13, 16},   {26, 27},   {86, 91},   {96, 99},  {103, 121},
                                        {250, 271}, {303, 307}, {400, 414}};
// These clear both the picture and the transport flag; the PsF formats above clear transport
// alone.
constexpr KVX3FormatRange kInterlacedPictureFormats[] = {{1, 3}, {32, 33}};
// The decoder's table can still return 21 and 22 for a received 720p word, although no word is
// built for them.
constexpr KVX3FormatRange kNoVpidFormats[] = {{21, 22}, {34, 35}};
constexpr KVX3FormatRange kSdFormats[] = {{32, 33}, {36, 37}};
constexpr KVX3FormatRange k720Formats[] = {{4, 5}, {17, 17}};
constexpr KVX3FormatRange kLevelBFormats[] = {{18, 20}};
constexpr KVX3FormatRange k2KLevelBPictureRateFormats[] = {{119, 121}};
constexpr KVX3FormatRange kQuad8KFormats[] = {{350, 360}};
constexpr KVX3FormatRange kMultiLink8KFormats[] = {{350, 360}, {400, 414}};

// Groups of the standard byte.
constexpr KVX3FormatRange k1080Group[] = {{1, 3}, {6, 16}, {26, 30}, {112, 113}};
// Rates above 30 at 1080 lines, which need level A, level B, dual link or 6G, hence the separate
// choice of standard.
constexpr KVX3FormatRange k1080HfrGroup[] = {{18, 20}, {23, 25}, {110, 111}, {114, 116}, {119, 121}};
constexpr KVX3FormatRange kQuadLowRateGroup[] = {{80, 93}, {96, 97}};
constexpr KVX3FormatRange kQuadHighRateGroup[] = {{100, 107}};
constexpr KVX3FormatRange kUhdLowRateGroup[] = {{200, 209}, {250, 259}};
constexpr KVX3FormatRange kUhdHighRateGroup[] = {{210, 212}, {260, 264}};
// The lower 8K rates: RGB takes the quad-link standard and YCbCr the dual-link one. The higher
// rates in the next group are quad-link either way.
constexpr KVX3FormatRange k8KQuadRgbGroup[] = {{350, 354}, {400, 404}};
constexpr KVX3FormatRange k8KQuadGroup[] = {{355, 360}, {405, 414}};

// Byte 3 takes its alternate layout on 6G or level A for these, on 6G, 12G or level A for the rest.
constexpr KVX3FormatRange kAltLayout6GOnly[] = {{1, 30}, {110, 121}};
// Formats whose two-sample-interleave level-B links carry the three-bit link number and
// leave the transport bit clear.
constexpr KVX3FormatRange kTsiLevelBFormats[] = {{100, 109}, {210, 212}, {262, 266}};
constexpr KVX3FormatRange kTsiFlagFormats[] = {{80, 109}, {200, 307}};

// Frame-buffer formats: YCbCr ones, RGB ones and RGB ones with alpha.
constexpr uint8_t kYCbCrPixelFormats[] = {0, 1, 5, 8};
// Overlaps the YCbCr list in 0, 1, 5 and 8, so the pixel format alone does not settle the
// sampling; rgbOnWire does.
constexpr uint8_t kRgbPixelFormats[] = {0, 1, 4, 5, 7, 8, 12, 13, 15, 16, 17, 20};
constexpr uint8_t kRgbAlphaPixelFormats[] = {2, 3, 6, 21};
// Used only by the short SetVPIDData to choose RGB dual link. It is separate from the two sampling
// lists above and holds 22, which they do not.
constexpr uint8_t kRgbFrameBufferFormats[] = {2, 3, 4, 6, 7, 12, 13, 15, 16, 20, 21, 22};
constexpr uint8_t k12BitRgbPixelFormats[] = {16, 17};

// Formats whose long-form SetVPIDData link is level A unless level B is asked for, and those
// whose level-B link is a dual stream.
constexpr KVX3FormatRange kLevelAFormats[] = {{18, 20},   {23, 25},   {100, 111}, {114, 121},
                                          {210, 212}, {260, 266}, {355, 357}, {405, 409}};
// Being in this list turns on dualLink for a level-B link, so format 19 gets 0x8A, and its
// transport flag stays clear.
constexpr KVX3FormatRange kDualStreamLevelBFormats[] = {{18, 20}, {117, 121}};

// Exactly one of the three is true for any input, so the code that selects a standard can test two
// and treat the rest as the third.
struct VPIDLinkKind
{
    bool levelB;   // level B wins over level A
    bool levelA;   // level A and not level B
    bool hd;       // 1.5G: neither level
};

VPIDLinkKind vpidLinkOf(const VPIDSpec& s)
{
    return VPIDLinkKind{s.levelB, s.levelA && !s.levelB, !s.levelA && !s.levelB};
}

// A four-quadrant picture interleaved onto one 12G or 6G link.
uint32_t vpidTsiSingleLinkStandard(const VPIDSpec& s)
{
    return s.sdi12G ? 0xCE : 0xC0;
}

// Byte 1; 0 when the format has no standard byte.
uint32_t vpidStandardByte(const VPIDSpec& s, const VPIDLinkKind& link)
{
    // The groups are tested in turn and the first match decides. Within a group the order of tests
    // is the precedence, for example stereo before dualLink for 1080.
    const uint32_t f = s.videoFormat;
    if (KVX3InFormatRanges(f, kSdFormats))
        return link.hd ? 0x81 : 0x8D;
    if (KVX3InFormatRanges(f, k720Formats))
    {
        // At 1.5G stereo needs both links, so stereo without dualLink falls back to the plain 720
        // standard.
        if (link.hd)
            return (s.stereo && s.dualLink) ? 0xB1 : 0x84;
        if (link.levelB)
            return s.stereo ? 0x8E : 0x8B;
        return s.stereo ? 0x91 : 0x88;
    }
    if (KVX3InFormatRanges(f, k1080Group))
    {
        if (link.hd)
            return s.stereo ? 0xB1 : s.dualLink ? 0x87 : 0x85;
        if (link.levelB)
            return s.stereo ? 0x8F : s.dualLink ? 0x8A : 0x8C;
        return s.stereo ? 0x92 : 0x89;
    }
    if (KVX3InFormatRanges(f, k1080HfrGroup))
    {
        // 6G is tested before RGB and level. Format 19 on level B gives 0x8A, with RGB 0x95, and
        // on 6G 0xC1 whatever the other flags are.
        if (s.sdi6G)
            return 0xC1;
        if (s.rgbOnWire)
            return link.levelB ? 0x95 : 0x94;
        if (link.levelB)
            return 0x8A;
        return s.dualLink ? 0x87 : 0x89;
    }
    if (KVX3InFormatRanges(f, kQuadLowRateGroup))
    {
        if (s.twoSampleInterleave)
        {
            if (s.sdi12G || s.sdi6G)
                return vpidTsiSingleLinkStandard(s);
            if (link.hd)
                return 0x96;
            if (link.levelB)
                return s.dualLink ? 0x98 : 0x96;
            return 0x97;
        }
        // Without interleave each link is described as a 1080 picture of its own. Format 80 on
        // plain 1.5G gets 0x85, and at 23.98 its word reads back as format 6, not 80.
        if (link.hd)
            return s.dualLink ? 0x87 : 0x85;
        if (link.levelB)
            return s.dualLink ? 0x8A : 0x8C;
        return 0x89;
    }
    if (KVX3InFormatRanges(f, kQuadHighRateGroup))
    {
        if (s.twoSampleInterleave)
        {
            if (s.sdi12G || s.sdi6G)
                return vpidTsiSingleLinkStandard(s);
            return link.levelB ? 0x98 : 0x97;
        }
        return link.levelB ? 0x8A : 0x89;
    }
    if (KVX3InFormatRanges(f, kUhdLowRateGroup))
    {
        if (s.multiLink)
        {
            if (link.levelB)
                return s.dualLink ? 0x98 : 0x96;
            return 0x97;
        }
        // One link takes the whole picture here, and dualLink moves it from the 6G standard to the
        // 12G one: format 205 gives 0xC0 without the flag and 0xCE with it.
        return s.dualLink ? 0xCE : 0xC0;
    }
    if (KVX3InFormatRanges(f, kUhdHighRateGroup))
    {
        if (s.multiLink)
            return link.levelB ? 0x98 : 0x97;
        return s.dualLink ? 0xD1 : 0xCE;
    }
    if (KVX3InFormatRanges(f, k8KQuadRgbGroup))
        return s.rgbOnWire ? 0xD2 : 0xD0;
    if (KVX3InFormatRanges(f, k8KQuadGroup))
        return 0xD2;
    return 0;
}

// The picture-rate code of a format; false when the rate has none.
bool vpidPictureRateCode(KVX3VideoFormat format, uint32_t& code)
{
    // Level-B formats name the rate of one of their two streams; the word carries the picture's.
    if (KVX3InFormatRanges(format, kLevelBFormats) || KVX3InFormatRanges(format, k2KLevelBPictureRateFormats))
    {
        // Both ranges run 50, 59.94, 60 in step with codes 9, 10, 11: format 19 gives 9 + (19 -
        // 18) = 10, and format 121 gives 9 + (121 - 119) = 11.
        code = 9 + (uint32_t(format) - (format >= 119 ? 119 : 18));
        return true;
    }
    struct RateCode
    {
        KVX3FrameRate rate;
        uint8_t code;
    };
    static constexpr RateCode kCodes[] = {
        {KVX3_FRAMERATE_6000, 11}, {KVX3_FRAMERATE_5994, 10}, {KVX3_FRAMERATE_3000, 7}, {KVX3_FRAMERATE_2997, 6},
        {KVX3_FRAMERATE_2500, 5},  {KVX3_FRAMERATE_2400, 3},  {KVX3_FRAMERATE_2398, 2}, {KVX3_FRAMERATE_5000, 9},
        {KVX3_FRAMERATE_4800, 8},  {KVX3_FRAMERATE_4795, 4},
    };
    const KVX3FrameRate rate = GetKVX3FrameRateFromVideoFormat(format);
    for (const RateCode& c : kCodes)
        if (c.rate == rate)
        {
            code = c.code;
            return true;
        }
    // The code is left untouched here, so the caller must drop the word rather than use it.
    return false;
}

// Packs the rate in bits 3-0, transfer in 5-4, progressive picture in bit 6 and progressive
// transport in bit 7. Rate 11 with transfer 0 and both flags set gives 0x0B + 0x40 + 0x80 = 0xCB.
uint32_t vpidByte2(const VPIDSpec& s, const VPIDLinkKind& link, uint32_t rateCode)
{
    const uint32_t f = s.videoFormat;
    const bool progressivePicture = !KVX3InFormatRanges(f, kInterlacedPictureFormats);
    bool transport = progressivePicture && !KVX3InFormatRanges(f, kPsfFormats);
    // Progressive pictures whose transport is still not marked progressive. The decoder relies on
    // this to tell formats apart: a 50 Hz 0x8A word with transport clear reads back as 18, with
    // transport set as 23.
    if ((KVX3InFormatRanges(f, k720Formats) && link.hd) || KVX3InFormatRanges(f, kLevelBFormats) ||
        (s.dualLink && !s.rgbOnWire && !s.twoSampleInterleave) ||
        (s.twoSampleInterleave && s.levelB && KVX3InFormatRanges(f, kTsiLevelBFormats)))
        transport = false;
    // Transfer characteristics are two bits wide: a wider value must not reach the picture flags.
    return rateCode | ((uint32_t(s.transfer) & 0x3) << 4) | (progressivePicture ? 0x40u : 0u) |
           (transport ? 0x80u : 0u);
}

// The sampling nibble; false when the pixel format cannot be carried as asked.
bool vpidSamplingNibble(const VPIDSpec& s, uint32_t& nibble)
{
    // Pixel format and wire sampling must agree; a false return makes vpidWordOf give 0.
    const uint32_t pf = s.pixelFormat;
    if (pf == KVX3_FBF_INVALID)
    {
        // Without a pixel format there is nothing to check, so the wire flag alone selects RGB (2)
        // or YCbCr (0).
        nibble = s.rgbOnWire ? 2 : 0;
        return true;
    }
    if (s.rgbOnWire)
    {
        if (KVX3VPIDIsOneOf(pf, kRgbPixelFormats))
            nibble = 2;
        else if (KVX3VPIDIsOneOf(pf, kRgbAlphaPixelFormats))
            nibble = 6;
        else
            return false;
        return true;
    }
    nibble = 0;
    return KVX3VPIDIsOneOf(pf, kYCbCrPixelFormats);
}

// Builds the upper nibble of byte 3; the sampling code fills the lower one. The two layouts swap
// bits 7 and 5 between the non-wide mark and the high colorimetry bit. With colorimetry 0 a
// non-wide format gives 0x80 in the alternate layout and 0x20 in the other; with colorimetry 2 a
// wide one gives 0x60 and 0xC0.
uint32_t vpidByte3High(const VPIDSpec& s, const VPIDLinkKind& link)
{
    const uint32_t f = s.videoFormat;
    if (KVX3InFormatRanges(f, k720Formats) || KVX3InFormatRanges(f, kSdFormats))
        return 0;
    const bool wide = KVX3InFormatRanges(f, kWideFormats);
    // The low colorimetry bit stays at bit 4 in both layouts; only the high one moves.
    const uint32_t hi = (uint32_t(s.colorimetry) >> 1) & 1, lo = uint32_t(s.colorimetry) & 1;
    uint32_t out = (wide && !s.stereo) ? 0x40 : 0;
    // This range has its own rule: the 0x20 or 0x80 mark follows level B with dual link, while the
    // high colorimetry bit follows the link speed or level A.
    if (KVX3InFormatRanges(f, kQuad8KFormats))
    {
        out |= (s.levelB && s.dualLink) ? 0x20 : 0x80;
        out |= hi << ((s.sdi6G || s.sdi12G || link.levelA) ? 5 : 7);
        return out | (lo << 4);
    }
    const bool alternate =
        KVX3InFormatRanges(f, kAltLayout6GOnly) ? (s.sdi6G || link.levelA) : (s.sdi6G || s.sdi12G || link.levelA);
    if (alternate)
    {
        if (!wide)
            out |= 0x80;
        out |= hi << 5;
    }
    else
    {
        if (!wide)
            out |= 0x20;
        out |= hi << 7;
    }
    return out | (lo << 4);
}

uint32_t vpidByte4(const VPIDSpec& s)
{
    const uint32_t f = s.videoFormat;
    uint32_t channel = uint32_t(s.channel);
    // Done before the channel is packed, so a caller's link number cannot reach a 6G or 12G word.
    // The 8K formats keep theirs because they spread over several such links.
    if ((s.sdi6G || s.sdi12G) && !KVX3InFormatRanges(f, kMultiLink8KFormats))
        channel = 0;
    uint32_t out = 0;
    // The channel field is two bits at the top of the byte or, for the interleaved cases below,
    // three. Channel value 5 becomes 5 << 5 = 0xA0 in three bits but (5 & 3) << 6 = 0x40 in two.
    if (!s.twoSampleInterleave)
    {
        if (s.stampChannel)
            out |= (channel & 0x3) << 6;
    }
    else if (s.rgbOnWire || (s.levelB && KVX3InFormatRanges(f, kTsiLevelBFormats)))
        out |= (channel & 0x7) << 5;
    else
        out |= (channel & 0x3) << 6;
    // Audio carriage and the eye flag are two bits and one: masked so they cannot spill over.
    if (s.stereo)
        out |= ((uint32_t(s.audio) & 0x3) << 2) | (uint32_t(s.rightEye) << 6);
    if (!KVX3InFormatRanges(f, kSdFormats))
        out |= (uint32_t(s.luminance) & 0x1) << 4;
    if (s.twoSampleInterleave && KVX3InFormatRanges(f, kTsiFlagFormats))
        out |= 0x04;
    const bool full = s.rgbRange == KVX3_VPID_Range_Full;
    // Depth is 12 bits only for pixel formats 16 and 17; with no pixel format given the word says
    // 10 bits.
    if (KVX3VPIDIsOneOf(s.pixelFormat, k12BitRgbPixelFormats))
        out |= full ? VPIDBitDepth_12_Full : VPIDBitDepth_12;
    else
        out |= full ? VPIDBitDepth_10_Full : VPIDBitDepth_10;
    return out;
}

// Joins the four bytes, or gives 0 as soon as one part has no code, so a half-filled word never
// leaves here.
uint32_t vpidWordOf(const VPIDSpec& s)
{
    if (KVX3InFormatRanges(s.videoFormat, kNoVpidFormats))
        return 0;
    const VPIDLinkKind link = vpidLinkOf(s);
    const uint32_t b1 = vpidStandardByte(s, link);
    uint32_t rate = 0, sampling = 0;
    // The tests run left to right and fill rate and sampling on the way; both are valid only once
    // all three have passed.
    if (b1 == 0 || !vpidPictureRateCode(s.videoFormat, rate) || !vpidSamplingNibble(s, sampling))
        return 0;
    const uint32_t b3 = vpidByte3High(s, link) | sampling;
    // Format 9 at rate code 7 on a plain 1.5G link, with transfer, colorimetry and sampling 0,
    // packs 0x85, 0xC7 and 0x20, followed by byte 4.
    return (b1 << 24) | (vpidByte2(s, link, rate) << 16) | (b3 << 8) | vpidByte4(s);
}

// ---- received word to format: tables by picture rate (rows 23.98 ... 60, codes 2-11)

enum VPIDFormatTable
{
    // The enumerators are column numbers of kFormatTables, so their order must match its columns;
    // the last one is the column count and must stay at the end.
    k720p,
    k2048p,
    k1920p,
    k2048psf,
    k1920psf,
    k1920i,
    k4096pSID,
    k3840pSID,
    k4096psfSID,
    k3840psfSID,
    k4096pTSI,
    k3840pTSI,
    k8192p,
    k7680p,
    kNumFormatTables
};

constexpr uint32_t kFirstTableRate = 2, kLastTableRate = 11;

// The row is the rate code minus 2 and the column a VPIDFormatTable; 0 marks a pair without a
// format. From 47.95 up, apart from 50, 59.94 and 60 at 3840 too, the SID columns repeat the same
// 4096 formats for both transports.
constexpr uint16_t kFormatTables[kLastTableRate - kFirstTableRate + 1][kNumFormatTables] = {
    // 720p 2048p 1920p 2048psf 1920psf 1920i 4096pSID 3840pSID 4096psfSID 3840psfSID 4096pTSI 3840pTSI 8192p 7680p
    {21, 13, 11, 15, 6, 0, 89, 83, 86, 80, 253, 203, 400, 350},          // 2: 23.98
    {0, 14, 12, 16, 7, 0, 90, 84, 87, 81, 254, 204, 401, 351},           // 3: 24
    {0, 115, 0, 117, 0, 0, 106, 0, 106, 0, 260, 0, 405, 0},              // 4: 47.95
    {22, 26, 10, 27, 28, 1, 91, 85, 88, 82, 255, 205, 402, 352},         // 5: 25
    {0, 112, 8, 0, 29, 2, 96, 92, 98, 94, 256, 206, 403, 353},           // 6: 29.97
    {0, 113, 9, 0, 30, 3, 97, 93, 99, 95, 257, 207, 404, 354},           // 7: 30
    {0, 116, 0, 118, 0, 0, 107, 0, 107, 0, 261, 0, 406, 0},              // 8: 48
    {17, 114, 23, 119, 18, 0, 103, 100, 103, 100, 262, 210, 407, 355},   // 9: 50
    {4, 111, 24, 120, 19, 0, 104, 101, 104, 101, 263, 211, 408, 356},    // 10: 59.94
    {5, 110, 25, 121, 20, 0, 105, 102, 105, 102, 264, 212, 409, 357},    // 11: 60
};

constexpr uint8_t k1080Standards[] = {0x85, 0x87, 0x89, 0x8A, 0x8C, 0x94, 0xC1};
constexpr uint8_t kQuadSidStandards[] = {0x96, 0x97, 0x98};
// Single-picture UHD standards. They are looked up without the scan flags, since each of their two
// columns holds one format per rate.
constexpr uint8_t kTsiTableStandards[] = {0xC0, 0xCE, 0xD1};
constexpr uint8_t k4320Standards[] = {0xD0, 0xD2};

}  // namespace

bool SetVPIDFromSpec(uint32_t* outWord, const VPIDSpec* spec)
{
    if (!outWord || !spec)
        return false;
    *outWord = vpidWordOf(*spec);
    return true;
}

// Derives level A and dualLink from the format: 20 without level B becomes level A, 10 stays at
// 1.5G, and 20 with level B becomes a dual stream.
bool CKVX3VPID::SetVPIDData(uint32_t& outWord, KVX3VideoFormat videoFormat, bool rgbDualLink, bool rgb48Bit,
                            bool outputLevelB, bool twoSampleInterleave, VPIDChannel channel, bool stampChannel,
                            bool sdi6G, bool sdi12G, KVX3VPIDTransferCharacteristics transfer,
                            KVX3VPIDColorimetry colorimetry, KVX3VPIDLuminance luminance, KVX3VPIDRGBRange rgbRange)
{
    // Zero-initialised because stereo, rightEye, audio and multiLink are not set below and must
    // stay off.
    VPIDSpec spec{};
    spec.videoFormat = videoFormat;
    // The 48-bit format is passed on so that the depth code becomes 12 bits; otherwise no pixel
    // format is given and sampling rests on rgbDualLink.
    spec.pixelFormat = rgb48Bit ? KVX3_FBF_48BIT_RGB : KVX3_FBF_INVALID;
    spec.rgbOnWire = rgbDualLink;
    spec.levelB = outputLevelB;
    spec.levelA = !outputLevelB && KVX3InFormatRanges(videoFormat, kLevelAFormats);
    spec.dualLink = rgbDualLink || (outputLevelB && KVX3InFormatRanges(videoFormat, kDualStreamLevelBFormats));
    spec.twoSampleInterleave = twoSampleInterleave;
    spec.channel = channel;
    spec.stampChannel = stampChannel;
    spec.sdi6G = sdi6G;
    spec.sdi12G = sdi12G;
    spec.transfer = transfer;
    spec.colorimetry = colorimetry;
    spec.luminance = luminance;
    spec.rgbRange = rgbRange;
    return SetVPIDFromSpec(&outWord, &spec);
}

bool CKVX3VPID::SetVPIDData(uint32_t& outWord, KVX3VideoFormat videoFormat, KVX3FrameBufferFormat frameBufferFormat,
                            bool, bool, VPIDChannel channel, bool stampChannel)
{
    // The frame-buffer format is reduced to two flags, so the spec does not receive the format
    // itself. Level B, interleave and 6G/12G are all off.
    return SetVPIDData(outWord, videoFormat, KVX3VPIDIsOneOf(frameBufferFormat, kRgbFrameBufferFormats),
                       frameBufferFormat == KVX3_FBF_48BIT_RGB, false, false, channel, stampChannel);
}

bool CKVX3VPID::SetVPID(KVX3VideoFormat videoFormat, bool rgbDualLink, bool rgb48Bit, bool outputLevelB,
                        bool twoSampleInterleave, VPIDChannel channel)
{
    // Built in a local so that the object keeps its old word if the build reports failure.
    uint32_t word = 0;
    const bool ok = SetVPIDData(word, videoFormat, rgbDualLink, rgb48Bit, outputLevelB, twoSampleInterleave, channel,
                                true);
    if (ok)
        SetVPID(word);
    return ok;
}

bool CKVX3VPID::SetVPID(KVX3VideoFormat videoFormat, KVX3FrameBufferFormat frameBufferFormat, bool flag1, bool flag2,
                        VPIDChannel channel)
{
    uint32_t word = 0;
    const bool ok = SetVPIDData(word, videoFormat, frameBufferFormat, flag1, flag2, channel, true);
    if (ok)
        SetVPID(word);
    return ok;
}

// Picks a table column from the standard, the wide bit and the scan flags, then a row from the
// rate. It describes what the word says of its own link, so a quad picture sent as four 1080 links
// reads as 1080.
KVX3VideoFormat CKVX3VPID::GetVideoFormat() const
{
    const uint32_t standard = GetStandard();
    const bool picture = GetProgressivePicture(), transport = GetProgressiveTransport();
    const bool wide = (GetVPID() >> 14) & 1;
    const uint32_t rate = GetPictureRate();

    if (standard == VPIDStandard_483_576)
        return rate == VPIDPictureRate_2500 ? KVX3_FORMAT_625_5000
               : rate == VPIDPictureRate_2997 ? KVX3_FORMAT_525_5994
                                              : KVX3_FORMAT_UNKNOWN;
    // Needs no scan flags, as 1.5G 720 words are built with transport clear. The 3G standards go
    // through the table instead.
    if (standard == VPIDStandard_720)
        return rate == VPIDPictureRate_5000 ? KVX3_FORMAT_720p_5000
               : rate == VPIDPictureRate_5994 ? KVX3_FORMAT_720p_5994
               : rate == VPIDPictureRate_6000 ? KVX3_FORMAT_720p_6000
                                              : KVX3_FORMAT_UNKNOWN;
    int table = -1;
    if (standard == VPIDStandard_720_3Ga || standard == VPIDStandard_720_3Gb)
        table = k720p;
    else if (KVX3VPIDIsOneOf(standard, k1080Standards))
    {
        // Without the progressive picture flag only the 1920 column applies, so a wide interlaced
        // word leaves the table at -1 and gives an unknown format.
        if (picture)
            table = transport ? (wide ? k2048p : k1920p) : (wide ? k2048psf : k1920psf);
        else if (!wide)
            table = k1920i;
    }
    else if (KVX3VPIDIsOneOf(standard, kQuadSidStandards))
        table = transport ? (wide ? k4096pSID : k3840pSID) : (wide ? k4096psfSID : k3840psfSID);
    else if (KVX3VPIDIsOneOf(standard, kTsiTableStandards))
        table = wide ? k4096pTSI : k3840pTSI;
    else if (KVX3VPIDIsOneOf(standard, k4320Standards))
        table = wide ? k8192p : k7680p;
    // Must come before the subtraction below: the rate is unsigned, so 0 or 1 minus 2 would wrap
    // to a huge row index.
    if (table < 0 || rate < kFirstTableRate || rate > kLastTableRate)
        return KVX3_FORMAT_UNKNOWN;
    return KVX3VideoFormat(kFormatTables[rate - kFirstTableRate][table]);
}
