// Timecode burn-in: renders the font once into a glyph buffer in the frame's pixel format and
// scale, then copies glyphs into frames at a fixed place.
#include "kvx3rp188.h"
#include "kvx3rp188font.h"

#include <cstring>
#include <new>

namespace {

using kvx3burnin::kFont;
using kvx3burnin::kGlyphColumns;
using kvx3burnin::kGlyphRows;

// Indexes into the font after the digits 0 to 9. Rendering lays glyphs out in font order and
// DrawGlyph finds them by the same index, so these must match the order of kFont.
constexpr uint32_t kGlyphColon = 10;
constexpr uint32_t kGlyphSemicolon = 11;
constexpr uint32_t kGlyphDash = 12;
constexpr uint32_t kGlyphBlank = 13;
constexpr uint32_t kGlyphField2 = 14;
// Eight digits and three separators. The field marker takes a twelfth place, which the width
// checks and the glyph array allow for.
constexpr uint32_t kTimecodeGlyphs = 11;

inline uint32_t LumaFor(uint32_t intensity)
{
    // Maps a cell to 10-bit video luma: 0 gives 64 (black) and 3 gives 940 (white).
    return 64 + 292 * intensity;
}

// One font row, each cell repeated `scale` times, into a glyph row.
void RenderV210Row(uint8_t* out, const char* row, uint32_t scale)
{
    // The cursor and pixel number run on through the whole row, because the packing position of a
    // pixel depends on its index. Chroma 512 is neutral, so the text is grey.
    uint32_t* cursor = reinterpret_cast<uint32_t*>(out);
    uint32_t pixel = 0;
    for (uint32_t c = 0; c < kGlyphColumns; ++c)
        for (uint32_t s = 0; s < scale; ++s)
            writeV210Pixel(cursor, pixel++, 512, LumaFor(kvx3burnin::CellIntensity(row[c])));
}

void Render2vuyRow(uint8_t* out, const char* row, uint32_t scale)
{
    for (uint32_t c = 0; c < kGlyphColumns; ++c)
        for (uint32_t s = 0; s < scale; ++s)
        {
            *out++ = 128;
            *out++ = uint8_t(LumaFor(kvx3burnin::CellIntensity(row[c])) >> 2);
        }
}

void RenderRGBRow(uint8_t* out, const char* row, uint32_t scale)
{
    for (uint32_t c = 0; c < kGlyphColumns; ++c)
        for (uint32_t s = 0; s < scale; ++s)
        {
            // Intensity 3 gives full 255. The three equal bytes make grey, so the colour order
            // does not matter and ARGB and ABGR share this renderer; the first byte stays 0.
            const uint8_t v = uint8_t(85 * kvx3burnin::CellIntensity(row[c]));
            *out++ = 0;
            *out++ = v;
            *out++ = v;
            *out++ = v;
        }
}

void RenderDPXRow(uint8_t* out, const char* row, uint32_t scale)
{
    for (uint32_t c = 0; c < kGlyphColumns; ++c)
        for (uint32_t s = 0; s < scale; ++s)
        {
            const uint32_t v = LumaFor(kvx3burnin::CellIntensity(row[c]));
            // Three equal 10-bit components at bits 22, 12 and 2, swapped so that the word lies in
            // memory in big-endian order on a little-endian host.
            const uint32_t word = __builtin_bswap32(v << 22 | v << 12 | v << 2);
            std::memcpy(out, &word, 4);
            out += 4;
        }
}

// Per pixel format: glyph bytes per unit of horizontal scale, frame row bytes per pixel as a
// fraction, alignment of the horizontal offset and the row renderer.
struct BurnInFormat
{
    KVX3FrameBufferFormat format;
    // A 24-pixel row takes 64 bytes when 6 pixels share 16 bytes, 48 at two bytes a pixel and 96
    // at four. The renderer must write exactly this many bytes times the scale.
    uint32_t glyphBytesPerScale;
    uint32_t rowBytesNumerator;
    uint32_t rowBytesDenominator;
    // In 10-bit YCbCr six pixels share 16 bytes, so a glyph has to start on such a group or its
    // components would land in the wrong places.
    uint32_t offsetAlignment;
    void (*renderRow)(uint8_t*, const char*, uint32_t);
};

constexpr BurnInFormat kBurnInFormats[] = {
    {KVX3_FBF_10BIT_YCBCR, 64, 16, 6, 16, RenderV210Row},
    {KVX3_FBF_8BIT_YCBCR, 48, 2, 1, 1, Render2vuyRow},
    {KVX3_FBF_ARGB, 96, 4, 1, 1, RenderRGBRow},
    {KVX3_FBF_ABGR, 96, 4, 1, 1, RenderRGBRow},
    {KVX3_FBF_10BIT_DPX, 96, 4, 1, 1, RenderDPXRow},
};

const BurnInFormat* FindBurnInFormat(KVX3FrameBufferFormat format)
{
    for (const BurnInFormat& f : kBurnInFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// A digit's glyph: 0-14 as is, negative as 0, 15 and above blank.
uint32_t GlyphForDigit(int64_t digit)
{
    if (digit < 0)
        return 0;
    return digit < 15 ? uint32_t(digit) : kGlyphBlank;
}

} // namespace

void writeV210Pixel(uint32_t*& cursor, uint32_t pixelIndex, uint32_t chroma, uint32_t luma)
{
    chroma &= 0x3FF;
    luma &= 0x3FF;
    // Three pixels fill two words: pixel 0 and the chroma of pixel 1 in the first, the luma of
    // pixel 1 and pixel 2 in the second. Each case masks out just its own bits, so neighbours
    // survive. Calls must go in pixel order, since the cursor moves along.
    switch (pixelIndex % 3)
    {
    case 0: cursor[0] = (cursor[0] & ~0xFFFFFu) | chroma | luma << 10; break;
    case 1:
        cursor[0] = (cursor[0] & ~(0x3FFu << 20)) | chroma << 20;
        cursor[1] = (cursor[1] & ~0x3FFu) | luma;
        ++cursor;
        break;
    default:
        cursor[0] = (cursor[0] & ~(0xFFFFFu << 10)) | chroma << 10 | luma << 20;
        ++cursor;
        break;
    }
}

bool CRP188::InitBurnIn(KVX3FrameBufferFormat pixelFormat, KVX3FrameDimensions frameSize,
                        int32_t percentY)
{
    const uint32_t width = frameSize.GetWidth();
    const uint32_t height = frameSize.GetHeight();
    // The same pixel format and frame size keep the existing glyphs and position.
    if (mBurnInitialized && mGlyphBuffer && pixelFormat == mBurnPixelFormat &&
        height == mBurnFrameHeight && width == mBurnFrameWidth)
        return true;
    // The format and size checks come before the old buffer is freed, so a refused request leaves
    // an earlier burn-in usable.
    const BurnInFormat* format = FindBurnInFormat(pixelFormat);
    if (!format)
        return false;

    // Scale follows the frame size: 1920x1080 gets 3 by 6, 1440x1080 gets 2 by 6, 1280x720 gets 2
    // by 4, and smaller heights 1 by 2.
    uint32_t hScale = 1, vScale = 2;
    if (height > 900)
    {
        vScale = 6;
        hScale = width > 1440 ? 3 : 2;
    }
    else if (height >= 651)
    {
        hScale = 2;
        vScale = 4;
    }
    const uint32_t glyphWidth = format->glyphBytesPerScale * hScale;
    const uint32_t glyphHeight = kGlyphRows * vScale;
    const uint64_t rowBytes = uint64_t(width) * format->rowBytesNumerator / format->rowBytesDenominator;
    // The row must hold a timecode and its field marker; the frame a glyph's height.
    if (rowBytes < uint64_t(kTimecodeGlyphs + 1) * glyphWidth || height < glyphHeight)
        return false;
    uint32_t offset = uint32_t((rowBytes - uint64_t(kTimecodeGlyphs) * glyphWidth) / 2);
    // Centres the eleven glyphs, then rounds down to the pixel group. A 1280-wide 10-bit YCbCr row
    // has 3413 bytes and glyphs of 128, so (3413 - 1408) / 2 = 1002 becomes 992.
    offset -= offset % format->offsetAlignment;
    // The first check only proves that twelve glyphs fit in the row. After centring, just half the
    // spare width lies to the right, and the field marker needs a full glyph there.
    if (offset + uint64_t(kTimecodeGlyphs + 1) * glyphWidth > rowBytes)
        return false;

    delete[] mGlyphBuffer;
    mGlyphBuffer = nullptr;
    // Cleared until rendering is done, so BurnTC refuses to draw if the allocation below fails.
    mBurnInitialized = false;
    const size_t glyphBytes = size_t(glyphWidth) * glyphHeight;
    // The trailing () zeroes the buffer, which matters because writeV210Pixel reads each word
    // before changing part of it.
    mGlyphBuffer = new (std::nothrow) uint8_t[glyphBytes * kvx3burnin::kGlyphCount]();
    if (!mGlyphBuffer)
        return false;
    // Glyphs lie one after another, each font row repeated vScale times; DrawGlyph relies on this
    // layout.
    for (uint32_t g = 0; g < kvx3burnin::kGlyphCount; ++g)
        for (uint32_t r = 0; r < kGlyphRows; ++r)
            for (uint32_t v = 0; v < vScale; ++v)
                format->renderRow(mGlyphBuffer + g * glyphBytes + size_t(r * vScale + v) * glyphWidth,
                                  kFont[g].rows[r], hScale);

    mBurnInitialized = true;
    mBurnPixelFormat = pixelFormat;
    mBurnFrameHeight = height;
    mBurnFrameWidth = width;
    mGlyphWidthBytes = glyphWidth;
    mGlyphHeight = glyphHeight;
    mBurnHorizontalOffset = offset;
    uint32_t firstLine = percentY ? uint32_t(int64_t(percentY) * height / 100) : height * 8 / 10;
    // Keep the glyphs inside the frame.
    if (percentY < 0 || firstLine > height - glyphHeight)
        firstLine = percentY < 0 ? 0 : height - glyphHeight;
    mBurnFirstLine = firstLine;
    return true;
}

void CRP188::CopyDigit(const uint8_t* glyph, uint32_t glyphRowBytes, uint32_t lineCount,
                       uint8_t* destination, uint32_t destinationRowBytes)
{
    if (!glyph || !destination)
        return;
    // Copies whole glyph rows, background included, so old picture content under the text is
    // replaced. The caller must provide lineCount rows at the destination.
    for (uint32_t line = 0; line < lineCount; ++line)
        std::memcpy(destination + size_t(line) * destinationRowBytes,
                    glyph + size_t(line) * glyphRowBytes, glyphRowBytes);
}

void CRP188::DrawGlyph(uint8_t* frame, uint32_t rowBytes, uint32_t position, uint32_t glyph)
{
    // Position counts glyph widths from the left edge of the text. The caller's rowBytes is the
    // stride, so rows with padding work as long as it matches the frame.
    uint8_t* at = frame + mBurnHorizontalOffset + size_t(rowBytes) * mBurnFirstLine +
                  size_t(position) * mGlyphWidthBytes;
    CopyDigit(mGlyphBuffer + size_t(glyph) * mGlyphWidthBytes * mGlyphHeight, mGlyphWidthBytes,
              mGlyphHeight, at, rowBytes);
}

bool CRP188::BurnTC(uint8_t* frame, uint32_t rowBytes, TimecodeBurnMode mode, int64_t value,
                    bool showField)
{
    if (!mValid || !mBurnInitialized || !mGlyphBuffer || !frame)
        return false;
    uint32_t glyphs[kTimecodeGlyphs + 1];
    uint32_t count = kTimecodeGlyphs;
    const uint32_t lastSeparator = FormatIsDropFrame() ? kGlyphSemicolon : kGlyphColon;
    // hh:mm:ss:ff shape from four two-digit values.
    auto pairs = [&](const int64_t (&v)[4]) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
        {
            glyphs[n++] = GlyphForDigit(v[i] / 10);
            glyphs[n++] = GlyphForDigit(v[i] % 10);
            if (i < 3)
                glyphs[n++] = i == 2 ? lastSeparator : kGlyphColon;
        }
    };
    switch (mode)
    {
    case kTCBurnTimeCode:
    {
        const bool withField = showField && FormatIs60_50fps();
        // Frame 29 at 60 fps draws 14 and the second-field glyph. An even frame draws a blank in
        // that place, which covers a marker already in the picture.
        pairs({mHours, mMinutes, mSeconds, withField ? mFrames / 2 : mFrames});
        if (withField)
            glyphs[count++] = (mFrames & 1) ? kGlyphField2 : kGlyphBlank;
        break;
    }
    case kTCBurnUserBits:
    {
        // Reloads the groups from the registers first, as BinaryGroup does.
        RP188ToUserBits();
        // Groups 8 to 1, one glyph each (a nibble above 14 draws blank).
        pairs({0, 0, 0, 0});
        // Digit places; 2, 5 and 8 are the separators that pairs has just set.
        const uint32_t at[8] = {0, 1, 3, 4, 6, 7, 9, 10};
        for (int i = 0; i < 8; ++i)
            glyphs[at[i]] = GlyphForDigit(mBinaryGroups[7 - i]);
        break;
    }
    case kTCBurnBlank:
        pairs({0, 0, 0, 0});
        for (uint32_t at : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u})
            glyphs[at] = kGlyphDash;
        break;
    default:
    {
        // This one value asks for the record's own frame count instead of being drawn as a number.
        // Seven digits hold a full day, at most 5184000 frames.
        const bool frameCount = value == 0x80000000LL;
        uint32_t digits = 9, lead = 1;
        int64_t number = value;
        if (frameCount)
        {
            uint32_t fc = 0;
            GetFrameCount(fc);
            number = fc;
            digits = 7;
            lead = 2;
        }
        const bool negative = number < 0;
        // Adding 1 before negating keeps the most negative 64-bit value from overflowing.
        uint64_t magnitude = negative ? uint64_t(-(number + 1)) + 1 : uint64_t(number);
        uint64_t modulus = 1;
        for (uint32_t i = 0; i < digits; ++i)
            modulus *= 10;
        // Keeps the lowest digits: 1234567890 draws as 234567890.
        magnitude %= modulus;
        for (uint32_t i = 0; i < kTimecodeGlyphs; ++i)
            glyphs[i] = kGlyphBlank;
        // The sign goes directly before the first digit; lead is at least 1, so the index stays
        // inside the array.
        if (negative)
            glyphs[lead - 1] = kGlyphDash;
        for (uint32_t i = 0; i < digits; ++i)
        {
            // Fills from the right and keeps leading zeros, so 42 draws as 000000042.
            glyphs[lead + digits - 1 - i] = uint32_t(magnitude % 10);
            magnitude /= 10;
        }
        break;
    }
    }
    for (uint32_t i = 0; i < count; ++i)
        DrawGlyph(frame, rowBytes, i, glyphs[i]);
    return true;
}
