// Raster copies between frame buffers, blanking of lines, centring an image in a frame, and
// splitting or assembling a four-quadrant frame.
#include "kvx3utilspixels.h"

#include <cstring>
#include <vector>

namespace {

// How pixels of a format are addressed in a line: a group of groupPixels pixels takes
// groupBytes bytes; lines are whole multiples of lineMultiple bytes; offsets (and, when
// countAligned, the pixel count) are multiples of offsetMultiple pixels.
struct RasterAddressing
{
    KVX3FrameBufferFormat format;
    uint32_t lineMultiple;
    // Two for the 8-bit 4:2:2 formats, where a pair of pixels shares one Cb and one Cr: an odd
    // offset would start on the wrong chroma sample. An odd pixel count is still accepted there,
    // since countAligned is false.
    uint32_t offsetMultiple;
    bool countAligned;
    uint32_t groupBytes;
    uint32_t groupPixels;
};

// In the first row, 16 bytes hold 6 pixels, so a 1920-pixel line is 320 groups or 5120 bytes. A
// format without a row here cannot be copied by CopyRaster.
constexpr RasterAddressing kRasterAddressing[] = {
    {KVX3_FBF_10BIT_YCBCR, 16, 6, true, 16, 6},
    {KVX3_FBF_10BIT_YCBCR_DPX, 16, 6, true, 16, 6},
    {KVX3_FBF_8BIT_YCBCR, 1, 2, false, 2, 1},
    {KVX3_FBF_8BIT_YCBCR_YUY2, 1, 2, false, 2, 1},
    {KVX3_FBF_ARGB, 4, 1, false, 4, 1},
    {KVX3_FBF_RGBA, 4, 1, false, 4, 1},
    {KVX3_FBF_10BIT_RGB, 4, 1, false, 4, 1},
    {KVX3_FBF_ABGR, 4, 1, false, 4, 1},
    {KVX3_FBF_10BIT_DPX, 4, 1, false, 4, 1},
    {KVX3_FBF_10BIT_DPX_LE, 4, 1, false, 4, 1},
    {KVX3_FBF_24BIT_RGB, 3, 1, false, 3, 1},
    {KVX3_FBF_24BIT_BGR, 3, 1, false, 3, 1},
    {KVX3_FBF_48BIT_RGB, 6, 1, false, 6, 1},
    {KVX3_FBF_12BIT_RGB_PACKED, 36, 8, true, 36, 8},
    {KVX3_FBF_10BIT_RAW_YCBCR, 20, 16, true, 20, 16},
};

// Returns a pointer into the constant table, so the caller must not free it; null means the format
// has no row.
const RasterAddressing* FindRasterAddressing(KVX3FrameBufferFormat format)
{
    for (const RasterAddressing& a : kRasterAddressing)
        if (a.format == format)
            return &a;
    return nullptr;
}

} // namespace

// All checks come before the first write, so false means the destination is untouched. True does
// not promise the full region: the copy is clipped to both rasters, and a request for 0 lines or 0
// pixels also gives true.
bool CopyRaster(KVX3FrameBufferFormat pixelFormat, uint8_t* dstBuffer, uint32_t dstBytesPerLine,
                uint16_t dstTotalLines, uint16_t dstLineOffset, uint16_t dstPixelOffset,
                const uint8_t* srcBuffer, uint32_t srcBytesPerLine, uint16_t srcTotalLines,
                uint16_t srcLineOffset, uint16_t linesToCopy, uint16_t srcPixelOffset,
                uint16_t pixelsToCopy)
{
    if (dstTotalLines <= dstLineOffset || srcTotalLines <= srcLineOffset || !dstBytesPerLine ||
        !srcBytesPerLine || !dstBuffer || !srcBuffer || dstBuffer == srcBuffer)
        return false;
    const RasterAddressing* a = FindRasterAddressing(pixelFormat);
    if (!a || dstBytesPerLine % a->lineMultiple || srcBytesPerLine % a->lineMultiple ||
        dstPixelOffset % a->offsetMultiple || srcPixelOffset % a->offsetMultiple ||
        (a->countAligned && pixelsToCopy % a->offsetMultiple))
        return false;
    // Dividing first counts whole groups only, so spare bytes at the end of a line are not
    // addressable as pixels.
    const uint32_t dstPixelsPerLine = dstBytesPerLine / a->groupBytes * a->groupPixels;
    const uint32_t srcPixelsPerLine = srcBytesPerLine / a->groupBytes * a->groupPixels;
    if (dstPixelOffset >= dstPixelsPerLine || srcPixelOffset >= srcPixelsPerLine)
        return false;

    // Clip to the source first, then to the destination. With 1920-pixel lines, 240 pixels from
    // source offset 1800 become 120, and destination offset 1860 cuts them to 60. The offset
    // checks above keep these subtractions from wrapping. For formats with countAligned the result
    // remains whole groups, because line widths and offsets are multiples of the group.
    uint32_t pixels = pixelsToCopy;
    if (srcPixelOffset + pixels > srcPixelsPerLine)
        pixels = srcPixelsPerLine - srcPixelOffset;
    if (dstPixelOffset + pixels > dstPixelsPerLine)
        pixels = dstPixelsPerLine - dstPixelOffset;
    uint32_t lines = linesToCopy;
    if (uint32_t(srcLineOffset) + lines > srcTotalLines)
        lines = srcTotalLines - srcLineOffset;
    if (uint32_t(dstLineOffset) + lines > dstTotalLines)
        lines = dstTotalLines - dstLineOffset;

    // Multiply before dividing: 6 pixels of 10-bit YCbCr give 6 x 16 / 6 = 16 bytes, whereas 16 /
    // 6 alone would truncate to 2.
    const size_t byteCount = size_t(pixels) * a->groupBytes / a->groupPixels;
    const size_t srcStart = size_t(srcPixelOffset) * a->groupBytes / a->groupPixels;
    const size_t dstStart = size_t(dstPixelOffset) * a->groupBytes / a->groupPixels;
    for (uint32_t k = 0; k < lines; ++k)
    {
        // Distinct buffers may still overlap.
        std::memmove(dstBuffer + size_t(dstLineOffset + k) * dstBytesPerLine + dstStart,
                     srcBuffer + size_t(srcLineOffset + k) * srcBytesPerLine + srcStart, byteCount);
    }
    return true;
}

// Blanks lineCount lines from the start of raster; to blank lines further down, pass a pointer to
// the first of them.
bool SetRasterLinesBlack(KVX3FrameBufferFormat pixelFormat, uint8_t* raster,
                         uint32_t bytesPerLine, uint16_t lineCount)
{
    if (!bytesPerLine || !lineCount || !raster)
        return false;
    switch (pixelFormat)
    {
    case KVX3_FBF_10BIT_YCBCR:
    {
        // Whole 16-byte groups only: 5120 bytes give 1920 pixels, and a shorter remainder at the
        // end of the line is left as it was.
        const uint32_t pixels = bytesPerLine / 16 * 6;
        // Two components per pixel. The line is built once and packed afresh into each row.
        std::vector<uint16_t> black(size_t(pixels) * 2);
        Make10BitBlackLine(black.data(), pixels);
        for (uint32_t line = 0; line < lineCount; ++line)
            PackLine_16BitYUVto10BitYUV(black.data(),
                                        reinterpret_cast<uint32_t*>(raster + size_t(line) * bytesPerLine),
                                        pixels);
        return true;
    }
    case KVX3_FBF_8BIT_YCBCR:
        for (uint32_t line = 0; line < lineCount; ++line)
            Make8BitBlackLine(raster + size_t(line) * bytesPerLine, (bytesPerLine / 2) % 65536,
                              KVX3_FBF_8BIT_YCBCR);
        return true;
    // Alpha is cleared along with the colours. Up to three bytes beyond the last whole pixel stay
    // unchanged.
    case KVX3_FBF_10BIT_RGB:
    case KVX3_FBF_ARGB:
    case KVX3_FBF_RGBA:
    case KVX3_FBF_ABGR:
        // Black in all four layouts is a pixel of zeros.
        for (uint32_t line = 0; line < lineCount; ++line)
            std::memset(raster + size_t(line) * bytesPerLine, 0, bytesPerLine / 4 * 4);
        return true;
    // Some formats that CopyRaster accepts, such as YUY2 and the DPX layouts, end up here and are
    // not blanked.
    default: return false;
    }
}

// Centres the image without scaling. Height and width are handled separately, so an image can be
// cropped in one direction and padded with zero pixels in the other.
void CopyRGBAImageToFrame(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight,
                          uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight)
{
    if (!src || !dst)
        return;
    // A 480-row image in a 1080-row frame gets top = 300; a 1080-row image in a 480-row frame
    // starts at srcRow = 300. An odd difference puts the extra row at the bottom.
    uint32_t top = 0, rows = dstHeight, srcRow = 0;
    if (dstHeight > srcHeight)
    {
        top = (dstHeight - srcHeight) / 2;
        rows = srcHeight;
    }
    else
        srcRow = (srcHeight - dstHeight) / 2;
    uint32_t left = 0, columns = dstWidth, srcColumn = 0;
    if (dstWidth > srcWidth)
    {
        left = (dstWidth - srcWidth) / 2;
        columns = srcWidth;
    }
    else
        srcColumn = (srcWidth - dstWidth) / 2;

    uint32_t* out = dst;
    std::memset(out, 0, size_t(top) * dstWidth * 4);
    out += size_t(top) * dstWidth;
    for (uint32_t r = 0; r < rows; ++r)
    {
        std::memset(out, 0, size_t(left) * 4);
        std::memcpy(out + left, src + size_t(srcRow + r) * srcWidth + srcColumn, size_t(columns) * 4);
        std::memset(out + left + columns, 0, size_t(dstWidth - left - columns) * 4);
        out += dstWidth;
    }
    // The loop has left out at the first row below the image; the size is 0 when the image fills
    // the height.
    std::memset(out, 0, size_t(dstHeight - top - rows) * dstWidth * 4);
}

// Here lineCount and bytesPerRow describe the whole frame. Quadrants run 0 top left, 1 top right,
// 2 bottom left, 3 bottom right, and another number acts as 0. Rows are written to dst without
// gaps, halfRow bytes apart.
void CopyFromQuadrant(const uint8_t* frame, uint32_t lineCount, uint32_t bytesPerRow,
                      uint32_t quadrant, uint8_t* dst, uint32_t shift)
{
    const uint32_t halfRow = bytesPerRow / 2;
    const uint32_t rows = lineCount / 2;
    // A shift above halfRow would make the unsigned halfRow - shift wrap round.
    if (!frame || !dst || shift > halfRow)
        return;
    const bool right = quadrant == 1 || quadrant == 3;
    const bool bottom = quadrant == 2 || quadrant == 3;
    const uint8_t* src = frame + (bottom ? size_t(rows) * bytesPerRow : 0) + (right ? halfRow - shift : 0);
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * halfRow, src + size_t(r) * bytesPerRow, halfRow);
}

// Unlike in CopyFromQuadrant, lineCount and bytesPerRow describe one quadrant, so dstFrame needs
// twice as many rows, each twice as long.
void CopyToQuadrant(const uint8_t* quadrantImage, uint32_t lineCount, uint32_t bytesPerRow,
                    uint32_t quadrant, uint8_t* dstFrame, uint32_t shift)
{
    if (!quadrantImage || !dstFrame || shift > bytesPerRow)
        return;
    const size_t frameRow = size_t(bytesPerRow) * 2;
    const bool right = quadrant == 1 || quadrant == 3;
    const bool bottom = quadrant == 2 || quadrant == 3;
    // With a nonzero shift, a right-hand quadrant covers the last shift bytes of its left
    // neighbour's rows, so the one written later wins there.
    uint8_t* out = dstFrame + (bottom ? size_t(lineCount) * frameRow : 0) + (right ? bytesPerRow - shift : 0);
    for (uint32_t r = 0; r < lineCount; ++r)
        std::memcpy(out + r * frameRow, quadrantImage + size_t(r) * bytesPerRow, bytesPerRow);
}

// Writes the quadrants one after another in the order 0 to 3. A frame of 2160 lines of 15360 bytes
// gives 1080 x 7680 = 8294400 bytes each, and dst must hold four of these without overlapping
// frame.
void StackQuadrants(const uint8_t* frame, uint32_t, uint32_t lineCount, uint32_t bytesPerRow,
                    uint8_t* dst)
{
    if (!frame || !dst)
        return;
    const size_t quadrantBytes = size_t(lineCount / 2) * (bytesPerRow / 2);
    for (uint32_t q = 0; q < 4; ++q)
        CopyFromQuadrant(frame, lineCount, bytesPerRow, q, dst + q * quadrantBytes, 0);
}
