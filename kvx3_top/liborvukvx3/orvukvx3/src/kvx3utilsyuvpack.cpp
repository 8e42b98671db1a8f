// Row sizes, the packed 10-bit 4:2:2 layout (three 10-bit components per little-endian word,
// six pixels per four words), solid lines and frames, component masks and DPX words.
#include "kvx3utilspixels.h"

#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"

#include <cstring>
#include <vector>

namespace {

// Converts video lines between 16-bit components and packed 10-bit words, fills lines and frames
// with a solid colour, masks components and rearranges DPX words. Unpacked lines hold two
// components per pixel in the order Cb, Y, Cr, Y, which the packers, fillers and masks all rely
// on. Frame fills build on the line functions and step by the format descriptor's pitch. Nothing
// is kept between calls, and callers own the buffers; raw-pointer line functions cannot check
// their size.
constexpr uint32_t kTenBits = 0x3FF;

// The first component takes the lowest ten bits and the top two bits stay 0. Masking keeps an
// oversized component from spilling into its neighbour. The black components 512, 64, 512 give
// 0x20010200.
inline uint32_t PackWord(uint32_t c0, uint32_t c1, uint32_t c2)
{
    return (c0 & kTenBits) | ((c1 & kTenBits) << 10) | ((c2 & kTenBits) << 20);
}

inline uint32_t SwapBytes32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Reads a little-endian word (the layouts are little-endian; the host is too, but the words
// may lie at any byte address).
inline uint32_t LoadWord(const void* p)
{
    uint32_t v;
    // Copying avoids the undefined behaviour of reading a misaligned address through a word
    // pointer.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Appends the three components of `count` words to `out`.
void AppendComponents(const uint8_t* line, uint32_t count, UWordSequence& out)
{
    // Resizing to exactly three components per word and writing from the first element replaces
    // whatever the sequence held. The count is in words, not pixels.
    out.resize(size_t(count) * 3);
    uint16_t* dst = out.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t w = LoadWord(line + size_t(i) * 4);
        dst[0] = uint16_t(w & kTenBits);
        dst[1] = uint16_t((w >> 10) & kTenBits);
        dst[2] = uint16_t((w >> 20) & kTenBits);
        dst += 3;
    }
}

// The checks every descriptor form of the unpacker makes.
bool IsUnpackableDescriptor(const KVX3FormatDescriptor& fd)
{
    // Six pixels are the smallest complete group of the layout, hence the lower limit on the
    // width.
    return fd.GetRasterHeight() != 0 && fd.GetRasterWidth() >= 6 && fd.GetNumPlanes() != 0 &&
           fd.GetBytesPerRow(0) != 0 && fd.GetPixelFormat() == KVX3_FBF_10BIT_YCBCR;
}

} // namespace

uint32_t CalcRowBytesForFormat(KVX3FrameBufferFormat pixelFormat, uint32_t pixels)
{
    switch (pixelFormat)
    {
    case KVX3_FBF_10BIT_YCBCR:
    case KVX3_FBF_10BIT_YCBCR_DPX:
        // Rows are padded to whole blocks of 48 pixels in 128 bytes. 1920 pixels are 40 blocks, or
        // 5120 bytes; 1280 pixels need 26 and a part, so 27 blocks, or 3456 bytes.
        return pixels % 48 == 0 ? pixels * 8 / 3 : (pixels / 48 + 1) * 128;
    case KVX3_FBF_8BIT_YCBCR:
    case KVX3_FBF_8BIT_YCBCR_YUY2: return pixels * 2;
    case KVX3_FBF_ARGB:
    case KVX3_FBF_RGBA:
    case KVX3_FBF_10BIT_RGB:
    case KVX3_FBF_ABGR:
    case KVX3_FBF_10BIT_DPX:
    case KVX3_FBF_10BIT_DPX_LE:
    case KVX3_FBF_10BIT_RGB_PACKED: return pixels * 4;
    case KVX3_FBF_8BIT_DVCPRO: return pixels / 2;
    case KVX3_FBF_24BIT_RGB:
    case KVX3_FBF_24BIT_BGR: return pixels * 3;
    case KVX3_FBF_48BIT_RGB: return pixels * 6;
    // Three 12-bit components make 36 bits a pixel, so 1920 pixels take 8640 bytes.
    case KVX3_FBF_12BIT_RGB_PACKED: return pixels * 36 / 8;
    case KVX3_FBF_10BIT_YCBCR_420PL2:
    // A row of one plane has one 10-bit sample per pixel with no padding between samples: 1920
    // pixels take 2400 bytes.
    case KVX3_FBF_10BIT_YCBCR_422PL2: return pixels * 20 / 16;
    case KVX3_FBF_8BIT_YCBCR_420PL2:
    case KVX3_FBF_8BIT_YCBCR_422PL2: return pixels;
    default: return 0;
    }
}

// ---- Packed 10-bit 4:2:2 ------------------------------------------------------------------

void UnpackLine_10BitYUVto16BitYUV(const uint32_t* words, uint16_t* components, uint32_t pixels)
{
    if (!words || !components)
        return;
    const uint32_t total = pixels * 2;
    for (uint32_t out = 0; out < total; out += 3)
    {
        const uint32_t w = *words++;
        components[out] = uint16_t(w & kTenBits);
        components[out + 1] = uint16_t((w >> 10) & kTenBits);
        components[out + 2] = uint16_t((w >> 20) & kTenBits);
    }
}

void UnPack10BitYCbCrBuffer(const uint32_t* words, uint16_t* components, uint32_t pixels)
{
    UnpackLine_10BitYUVto16BitYUV(words, components, pixels);
}

// Packs groups of twelve components into four words, then a shorter tail. Packing in place works
// because a group shrinks from 24 to 16 bytes, so writing never overtakes reading. For 1280 pixels
// there are 213 groups and 4 components over, which fill 2 more words; row padding after them is
// untouched.
void PackLine_16BitYUVto10BitYUV(const uint16_t* components, uint32_t* words, uint32_t pixels)
{
    if (!components || !words)
        return;
    const uint32_t total = pixels * 2;
    const uint32_t wholeGroups = total / 12;
    const uint16_t* c = components;
    uint32_t* w = words;
    for (uint32_t g = 0; g < wholeGroups; ++g)
    {
        // Read the whole group before writing: the output may overlay the input.
        const uint32_t w0 = PackWord(c[0], c[1], c[2]);
        const uint32_t w1 = PackWord(c[3], c[4], c[5]);
        const uint32_t w2 = PackWord(c[6], c[7], c[8]);
        const uint32_t w3 = PackWord(c[9], c[10], c[11]);
        w[0] = w0;
        w[1] = w1;
        w[2] = w2;
        w[3] = w3;
        c += 12;
        w += 4;
    }
    // A partial last group: only the line's components, missing ones as 0, and only the
    // words that hold them.
    const uint32_t rest = total - wholeGroups * 12;
    if (rest)
    {
        uint16_t tail[12] = {};
        for (uint32_t i = 0; i < rest; ++i)
            tail[i] = c[i];
        // Rounds up, so that 4 leftover components take 2 words, the second completed with zeros
        // from tail.
        const uint32_t wordCount = (rest + 2) / 3;
        for (uint32_t i = 0; i < wordCount; ++i)
            w[i] = PackWord(tail[3 * i], tail[3 * i + 1], tail[3 * i + 2]);
    }
}

void PackTo10BitYCbCrBuffer(const uint16_t* components, uint32_t* words, uint32_t pixels)
{
    PackLine_16BitYUVto10BitYUV(components, words, pixels);
}

bool PackLine_UWordSequenceTo10BitYUV(const UWordSequence& components, uint32_t* words,
                                      uint32_t pixels)
{
    // The sequence must cover the full line, since the packer below reads two components per pixel
    // without checking.
    if (!words || pixels == 0 || components.size() < size_t(pixels) * 2)
        return false;
    PackLine_16BitYUVto10BitYUV(components.data(), words, pixels);
    return true;
}

// Writes one row of a frame buffer in complete groups of twelve components. A sequence shorter
// than the row still succeeds and leaves the remainder of the row as it was; fewer than twelve
// components left at the end are not written.
bool YUVComponentsTo10BitYUVPackedBuffer(const UWordSequence& components, KVX3Buffer& buffer,
                                         const KVX3FormatDescriptor& fd, uint32_t lineOffset)
{
    if (components.size() < 12 || buffer.IsNULL())
        return false;
    if (fd.GetRasterHeight() == 0 || fd.GetRasterWidth() == 0 || fd.GetNumPlanes() == 0 ||
        fd.GetBytesPerRow(0) == 0 || lineOffset >= fd.GetRasterHeight() ||
        fd.GetPixelFormat() != KVX3_FBF_10BIT_YCBCR)
        return false;
    const uint64_t rowBytes = fd.GetBytesPerRow(0);
    // Computed in 64 bits so that a large line offset cannot wrap and pass the test.
    if ((uint64_t(lineOffset) + 1) * rowBytes > buffer.GetByteCount())
        return false;
    uint8_t* row =
        static_cast<uint8_t*>(fd.GetWriteableRowAddress(buffer.GetHostPointer(), lineOffset, 0));
    if (!row)
        return false;
    const size_t wanted = size_t(fd.GetRasterWidth()) * 2;
    const uint16_t* c = components.data();
    size_t packed = 0;
    size_t byteOffset = 0;
    // The three conditions stop at the end of the input, at the raster width and at the end of the
    // row. When the width is not a multiple of six, the last group may reach into the row's
    // padding, though never past the row.
    while (packed + 12 <= components.size() && packed < wanted && byteOffset + 16 <= rowBytes)
    {
        const uint32_t w[4] = {PackWord(c[0], c[1], c[2]), PackWord(c[3], c[4], c[5]),
                               PackWord(c[6], c[7], c[8]), PackWord(c[9], c[10], c[11])};
        std::memcpy(row + byteOffset, w, sizeof w);
        c += 12;
        packed += 12;
        byteOffset += 16;
    }
    return true;
}

// Unpacks complete six-pixel groups and drops the remainder: 1280 pixels give 213 groups, so 2556
// components. A failed call leaves the sequence empty.
bool UnpackLine_10BitYUVtoUWordSequence(const void* line, UWordSequence& components,
                                        uint32_t pixels)
{
    components.clear();
    if (!line || pixels < 6)
        return false;
    const uint32_t wordCount = (pixels / 6) * 4;
    AppendComponents(static_cast<const uint8_t*>(line), wordCount, components);
    return true;
}

bool UnpackLine_10BitYUVtoUWordSequence(const void* line, const KVX3FormatDescriptor& fd,
                                        UWordSequence& components)
{
    components.clear();
    if (!line || !IsUnpackableDescriptor(fd))
        return false;
    // The pitch counts 32-bit words and includes row padding, so the result can be longer than two
    // components per pixel. A row of 3456 bytes gives 864 words and 2592 components.
    AppendComponents(static_cast<const uint8_t*>(line), fd.GetLinePitch(), components);
    return true;
}

bool UnpackLine_10BitYUVtoU16s(UWordSequence& components, const KVX3Buffer& frame,
                               const KVX3FormatDescriptor& fd, uint16_t lineOffset)
{
    components.clear();
    if (frame.IsNULL() || !IsUnpackableDescriptor(fd) || lineOffset >= fd.GetRasterHeight())
        return false;
    const uint8_t* base = static_cast<const uint8_t*>(frame.GetHostPointer());
    const uint8_t* row = static_cast<const uint8_t*>(fd.GetRowAddress(base, lineOffset, 0));
    if (!row)
        return false;
    // The row must lie inside the buffer.
    const uint64_t end = uint64_t(row - base) + uint64_t(fd.GetLinePitch()) * 4;
    if (end > frame.GetByteCount())
        return false;
    AppendComponents(row, fd.GetLinePitch(), components);
    return true;
}

// ---- Solid lines and masks ------------------------------------------------------------------

void MakeUnPacked10BitYCbCrBuffer(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr,
                                  uint32_t pixels)
{
    if (!components)
        return;
    const uint16_t group[4] = {cb, y, cr, y};
    // Two components per pixel, so an odd pixel count ends the line after a Cb and Y pair.
    const uint32_t total = pixels * 2;
    for (uint32_t i = 0; i < total; ++i)
        components[i] = group[i & 3];
}

void Make10BitLine(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr, uint32_t pixels)
{
    MakeUnPacked10BitYCbCrBuffer(components, y, cb, cr, pixels);
}

void Make10BitBlackLine(uint16_t* components, uint32_t pixels)
{
    // Video-range black in 10 bits: luma 64 with both chroma components at their neutral 512.
    MakeUnPacked10BitYCbCrBuffer(components, 64, 512, 512, pixels);
}

void Make10BitWhiteLine(uint16_t* components, uint32_t pixels)
{
    // Luma 940 is video-range white; chroma stays neutral.
    MakeUnPacked10BitYCbCrBuffer(components, 940, 512, 512, pixels);
}

void ConvertLineTo8BitYCbCr(const uint16_t* components, uint8_t* bytes, uint32_t pixels)
{
    if (!components || !bytes)
        return;
    const uint32_t total = pixels * 2;
    // Dropping the two low bits maps the 10-bit range onto the 8-bit one, 64 to 16 and 940 to 235.
    // It truncates, so 943 also becomes 235, and the component order is kept.
    for (uint32_t i = 0; i < total; ++i)
        bytes[i] = uint8_t(components[i] >> 2);
}

// Bit 0 keeps luma, bit 1 Cb and bit 2 Cr; a component that is not kept gets its neutral value, so
// the line stays valid video. Mask 1 gives a grey picture and mask 0 a black one. From 7 upwards
// nothing is changed.
void MaskUnPacked10BitYCbCrBuffer(uint16_t* components, uint16_t keepMask, uint32_t pixels)
{
    if (!components || keepMask >= 7)
        return;
    const bool keepLuma = keepMask & 1;
    const bool keepCb = keepMask & 2;
    const bool keepCr = keepMask & 4;
    const uint32_t total = pixels * 2;
    for (uint32_t i = 0; i < total; ++i)
    {
        switch (i & 3)
        {
        case 0:
            if (!keepCb)
                components[i] = 512;
            break;
        case 2:
            if (!keepCr)
                components[i] = 512;
            break;
        default:
            if (!keepLuma)
                components[i] = 64;
            break;
        }
    }
}

void MaskYCbCrLine(uint16_t* components, uint16_t keepMask, uint32_t pixels)
{
    MaskUnPacked10BitYCbCrBuffer(components, keepMask, pixels);
}

void Make8BitLine(uint8_t* bytes, uint8_t y, uint8_t cb, uint8_t cr, uint32_t pixels,
                  KVX3FrameBufferFormat pixelFormat)
{
    if (!bytes)
        return;
    const bool is2vuy = pixelFormat == KVX3_FBF_8BIT_YCBCR;
    // KVX3_FBF_8BIT_YCBCR stores Cb, Y, Cr, Y; any other format passed in is written as Y, Cb, Y,
    // Cr.
    const uint8_t group[4] = {is2vuy ? cb : y, is2vuy ? y : cb, is2vuy ? cr : y, is2vuy ? y : cr};
    const uint32_t total = pixels * 2;
    for (uint32_t i = 0; i < total; ++i)
        bytes[i] = group[i & 3];
}

void Make8BitBlackLine(uint8_t* bytes, uint32_t pixels, KVX3FrameBufferFormat pixelFormat)
{
    Make8BitLine(bytes, 16, 128, 128, pixels, pixelFormat);
}

void Make8BitWhiteLine(uint8_t* bytes, uint32_t pixels, KVX3FrameBufferFormat pixelFormat)
{
    Make8BitLine(bytes, 235, 128, 128, pixels, pixelFormat);
}

// Builds one unpacked line and packs it again for each row. The output is packed 10-bit whatever
// pixelFormat says, which affects the descriptor's geometry alone. The frame must hold the raster
// height times the pitch.
bool Fill10BitYCbCrVideoFrame(void* frame, KVX3Standard standard,
                              KVX3FrameBufferFormat pixelFormat, YCbCr10BitPixel color,
                              KVX3VANCMode vancMode)
{
    if (!frame)
        return false;
    const KVX3FormatDescriptor fd(standard, pixelFormat, vancMode);
    // The working line is as wide as the raster (UHD and wider rasters included).
    std::vector<uint16_t> line(size_t(fd.GetRasterWidth()) * 2 + 12);
    Make10BitLine(line.data(), color.y, color.cb, color.cr, fd.GetRasterWidth());
    uint32_t* row = static_cast<uint32_t*>(frame);
    for (uint32_t i = 0; i < fd.GetRasterHeight(); ++i)
    {
        PackLine_16BitYUVto10BitYUV(line.data(), row, fd.GetRasterWidth());
        // The pointer is to 32-bit words, as is the pitch, so no scaling is needed.
        row += fd.GetLinePitch();
    }
    return true;
}

bool Fill8BitYCbCrVideoFrame(void* frame, KVX3Standard standard,
                             KVX3FrameBufferFormat pixelFormat, YCbCrPixel color,
                             KVX3VANCMode vancMode)
{
    if (!frame)
        return false;
    const KVX3FormatDescriptor fd(standard, pixelFormat, vancMode);
    if (fd.GetRasterHeight() == 0)
        return true;
    uint8_t* row = static_cast<uint8_t*>(frame);
    // Each row gets two bytes per pixel and the step is the full row size, so padding bytes keep
    // their old content.
    for (uint32_t i = 0; i < fd.GetRasterHeight(); ++i)
    {
        Make8BitLine(row, color.y, color.cb, color.cr, fd.GetRasterWidth(), pixelFormat);
        if (fd.GetNumPlanes() > 0)
            row += fd.GetBytesPerRow(0);
    }
    return true;
}

void Fill4k8BitYCbCrVideoFrame(void* frame, KVX3FrameBufferFormat pixelFormat, YCbCrPixel color,
                               bool, bool is4096Wide, bool)
{
    if (!frame)
        return;
    const uint32_t width = is4096Wide ? 4096 : 3840;
    // The frame is filled as one long line, which requires rows without padding. 3840 * 2160
    // pixels take 16588800 bytes. The colour pattern stays aligned at row starts because both
    // widths are even.
    Make8BitLine(static_cast<uint8_t*>(frame), color.y, color.cb, color.cr, width * 2160,
                 pixelFormat);
}

// ---- DPX words ------------------------------------------------------------------------------

void RePackLineDataForYCbCrDPX(uint32_t* words, uint32_t count)
{
    if (!words)
        return;
    for (uint32_t i = 0; i < count; ++i)
        words[i] = SwapBytes32(words[i] << 2);
}

void UnPack10BitDPXtoRGBAlpha10BitPixel(RGBAlpha10BitPixel* pixels, const uint32_t* words,
                                        uint32_t count, bool bigEndian)
{
    if (!pixels || !words)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Red sits in the top ten bits, then green and blue, with the lowest two bits unused.
        // Big-endian words are swapped first so the same shifts serve both orders. Alpha is not
        // written and keeps its previous value.
        const uint32_t w = bigEndian ? SwapBytes32(words[i]) : words[i];
        pixels[i].Blue = uint16_t((w >> 2) & kTenBits);
        pixels[i].Green = uint16_t((w >> 12) & kTenBits);
        pixels[i].Red = uint16_t((w >> 22) & kTenBits);
    }
}

void UnPack10BitDPXtoForRP215withEndianSwap(uint16_t* values, const uint32_t* words,
                                            uint32_t count)
{
    if (!values || !words)
        return;
    // Takes bits 12-21 of the swapped word, the place of green in an RGB DPX word, so each word
    // yields one value.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = uint16_t((SwapBytes32(words[i]) >> 12) & kTenBits);
}

void UnPack10BitDPXtoForRP215(uint16_t* values, const uint32_t* words, uint32_t count)
{
    if (!values || !words)
        return;
    // Extracts the same middle component from words already in host order, without the swap.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = uint16_t((words[i] >> 12) & kTenBits);
}
