// Pixel and line utilities: row sizes per pixel format, the packed 10-bit 4:2:2 (v210) layout,
// component masks, black/white/solid lines and frames, DPX words, raster copies and blanking,
// quadrants, and the line converters between the card's pixel formats.
// All functions are stateless and work on caller-owned memory.
#ifndef KVX3UTILSPIXELS_H
#define KVX3UTILSPIXELS_H

#include "kvx3cardtypes.h"
#include "kvx3enums.h"

#include <cstdint>
#include <vector>

class KVX3Buffer;
class KVX3FormatDescriptor;

typedef std::vector<uint16_t> UWordSequence;
typedef std::vector<uint8_t> UByteSequence;

// An 8-bit YCbCr colour: Cb, Y, Cr.
struct YCbCrPixel
{
    uint8_t cb = 0;
    uint8_t y = 0;
    uint8_t cr = 0;
};

// 8-bit RGB with alpha, in the memory order of KVX3_FBF_ARGB (blue, green, red, alpha).
struct RGBAlphaPixel
{
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    uint8_t Alpha = 0;
};

struct RGBAlpha10BitPixel
{
    uint16_t Blue = 0;
    uint16_t Green = 0;
    uint16_t Red = 0;
    uint16_t Alpha = 0;
};

struct RGBAlpha16BitPixel
{
    uint16_t Blue = 0;
    uint16_t Green = 0;
    uint16_t Red = 0;
    uint16_t Alpha = 0;
};

// ---- Row sizes and the packed 10-bit 4:2:2 layout ---------------------------------------------

uint32_t CalcRowBytesForFormat(KVX3FrameBufferFormat pixelFormat, uint32_t pixels);

// Packed words to components: whole words, so 2 x pixels components rounded up to a multiple of
// three are written.
void UnpackLine_10BitYUVto16BitYUV(const uint32_t* words, uint16_t* components, uint32_t pixels);
void UnPack10BitYCbCrBuffer(const uint32_t* words, uint16_t* components, uint32_t pixels);

// Components to packed words, masked to 10 bits. Whole six-pixel groups are packed; a partial
// last group reads only the line's components and writes only the words that hold them.
// The output may be the input's memory.
void PackLine_16BitYUVto10BitYUV(const uint16_t* components, uint32_t* words, uint32_t pixels);
void PackTo10BitYCbCrBuffer(const uint16_t* components, uint32_t* words, uint32_t pixels);
bool PackLine_UWordSequenceTo10BitYUV(const UWordSequence& components, uint32_t* words,
                                      uint32_t pixels);
bool YUVComponentsTo10BitYUVPackedBuffer(const UWordSequence& components, KVX3Buffer& buffer,
                                         const KVX3FormatDescriptor& descriptor,
                                         uint32_t lineOffset);

// Packed 10-bit 4:2:2 line to components (three per word, in word order).
bool UnpackLine_10BitYUVtoUWordSequence(const void* line, UWordSequence& components,
                                        uint32_t pixels);
bool UnpackLine_10BitYUVtoUWordSequence(const void* line, const KVX3FormatDescriptor& descriptor,
                                        UWordSequence& components);
bool UnpackLine_10BitYUVtoU16s(UWordSequence& components, const KVX3Buffer& frame,
                               const KVX3FormatDescriptor& descriptor, uint16_t lineOffset);

// ---- Solid lines, masks and frames ----------------------------------------------------------

void MakeUnPacked10BitYCbCrBuffer(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr,
                                  uint32_t pixels);
void Make10BitLine(uint16_t* components, uint16_t y, uint16_t cb, uint16_t cr, uint32_t pixels);
void Make10BitBlackLine(uint16_t* components, uint32_t pixels);
void Make10BitWhiteLine(uint16_t* components, uint32_t pixels);
void ConvertLineTo8BitYCbCr(const uint16_t* components, uint8_t* bytes, uint32_t pixels);
// keepMask: bit 0 luma, bit 1 Cb, bit 2 Cr; components not kept become black/neutral.
void MaskUnPacked10BitYCbCrBuffer(uint16_t* components, uint16_t keepMask, uint32_t pixels);
void MaskYCbCrLine(uint16_t* components, uint16_t keepMask, uint32_t pixels);
void Make8BitBlackLine(uint8_t* bytes, uint32_t pixels,
                       KVX3FrameBufferFormat pixelFormat = KVX3_FBF_8BIT_YCBCR);
void Make8BitWhiteLine(uint8_t* bytes, uint32_t pixels,
                       KVX3FrameBufferFormat pixelFormat = KVX3_FBF_8BIT_YCBCR);
void Make8BitLine(uint8_t* bytes, uint8_t y, uint8_t cb, uint8_t cr, uint32_t pixels,
                  KVX3FrameBufferFormat pixelFormat = KVX3_FBF_8BIT_YCBCR);
bool Fill10BitYCbCrVideoFrame(void* frame, KVX3Standard standard,
                              KVX3FrameBufferFormat pixelFormat, YCbCr10BitPixel color,
                              KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);
bool Fill8BitYCbCrVideoFrame(void* frame, KVX3Standard standard,
                             KVX3FrameBufferFormat pixelFormat, YCbCrPixel color,
                             KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);
void Fill4k8BitYCbCrVideoFrame(void* frame, KVX3FrameBufferFormat pixelFormat, YCbCrPixel color,
                               bool vancEnabled = false, bool is4096Wide = false,
                               bool wideVANC = false);

// ---- DPX words ---------------------------------------------------------------------------------

// In place: each packed 10-bit YCbCr word becomes the byte-swapped value of (word << 2).
void RePackLineDataForYCbCrDPX(uint32_t* words, uint32_t count);
void UnPack10BitDPXtoRGBAlpha10BitPixel(RGBAlpha10BitPixel* pixels, const uint32_t* words,
                                        uint32_t count, bool bigEndian = true);
// The green component of each DPX word (big-endian words, and little-endian words).
void UnPack10BitDPXtoForRP215withEndianSwap(uint16_t* values, const uint32_t* words,
                                            uint32_t count);
void UnPack10BitDPXtoForRP215(uint16_t* values, const uint32_t* words, uint32_t count);

// ---- Raster copy, blanking and quadrants ------------------------------------------------------

// Clipped copy of a region of one raster into another; the buffers may overlap but must differ.
bool CopyRaster(KVX3FrameBufferFormat pixelFormat, uint8_t* dstBuffer, uint32_t dstBytesPerLine,
                uint16_t dstTotalLines, uint16_t dstLineOffset, uint16_t dstPixelOffset,
                const uint8_t* srcBuffer, uint32_t srcBytesPerLine, uint16_t srcTotalLines,
                uint16_t srcLineOffset, uint16_t linesToCopy, uint16_t srcPixelOffset,
                uint16_t pixelsToCopy);
bool SetRasterLinesBlack(KVX3FrameBufferFormat pixelFormat, uint8_t* raster,
                         uint32_t bytesPerLine, uint16_t lineCount);
void CopyRGBAImageToFrame(const uint32_t* srcImage, uint32_t srcWidth, uint32_t srcHeight,
                          uint32_t* dstFrame, uint32_t dstWidth, uint32_t dstHeight);
void StackQuadrants(const uint8_t* frame, uint32_t unusedWidth, uint32_t lineCount,
                    uint32_t bytesPerRow, uint8_t* dst);
// A shift moves a right-hand quadrant left by that many bytes; one larger than the half row
// (full row for CopyToQuadrant) copies nothing.
void CopyFromQuadrant(const uint8_t* frame, uint32_t lineCount, uint32_t bytesPerRow,
                      uint32_t quadrant, uint8_t* dst, uint32_t shift = 0);
void CopyToQuadrant(const uint8_t* quadrantImage, uint32_t lineCount, uint32_t bytesPerRow,
                    uint32_t quadrant, uint8_t* dstFrame, uint32_t shift = 0);

// ---- Line converters ----------------------------------------------------------------------------
// Lines called 8bitABGR below hold four bytes per pixel in the memory order red, green, blue,
// alpha. Functions returning bool write nothing and give false for a null buffer or 0 pixels.

// Unpacked 10-bit 4:2:2 to RGB (Rec. 601 when useSDMatrix, else Rec. 709; SMPTE or full range).
void ConvertLinetoRGB(const uint16_t* components, RGBAlphaPixel* rgba, uint32_t pixels,
                      bool useSDMatrix, bool smpteRange = false, bool alphaFromLuma = false);
void ConvertLinetoRGB(const uint8_t* line2vuy, RGBAlphaPixel* rgba, uint32_t pixels,
                      bool useSDMatrix, bool smpteRange = false);
void ConvertLineto10BitRGB(const uint16_t* components, RGBAlpha10BitPixel* rgba, uint32_t pixels,
                           bool useSDMatrix, bool smpteRange = false);
void ConvertLineto16BitRGB(const uint16_t* components, RGBAlpha16BitPixel* rgba, uint32_t pixels,
                           bool useSDMatrix, bool smpteRange = false);
// RGB to 4:2:2 (chroma from the even pixels), written from (startPixel & ~1) x 2 on.
void ConvertLineToYCbCr422(const RGBAlphaPixel* rgba, uint8_t* line2vuy, uint32_t pixels,
                           uint32_t startPixel, bool useSDMatrix);
void ConvertLineToYCbCr422(const RGBAlphaPixel* rgba, uint16_t* components, uint32_t pixels,
                           uint32_t startPixel, bool useSDMatrix);

bool ConvertLine_2vuy_to_v210(const uint8_t* line2vuy, uint32_t* words, uint32_t pixels);
bool ConvertLine_2vuy_to_yuy2(const uint8_t* line2vuy, uint16_t* yuy2, uint32_t pixels);
bool ConvertLine_v210_to_2vuy(const uint32_t* words, uint8_t* line2vuy, uint32_t pixels);
bool ConvertLine_v210_to_2vuy(const uint32_t* words, UByteSequence& line2vuy, uint32_t pixels);
bool ConvertLine_8bitABGR_to_10bitABGR(const uint8_t* abgr, uint32_t* words, uint32_t pixels);
bool ConvertLine_8bitABGR_to_10bitRGBDPX(const uint8_t* abgr, uint32_t* words, uint32_t pixels);
bool ConvertLine_8bitABGR_to_10bitRGBDPXLE(const uint8_t* abgr, uint32_t* words, uint32_t pixels);
bool ConvertLine_8bitABGR_to_24bitRGB(const uint8_t* abgr, uint8_t* rgb, uint32_t pixels);
bool ConvertLine_8bitABGR_to_24bitBGR(const uint8_t* abgr, uint8_t* bgr, uint32_t pixels);
bool ConvertLine_8bitABGR_to_48bitRGB(const uint8_t* abgr, uint16_t* rgb, uint32_t pixels);

void ConvertRGBALineToRGB(RGBAlphaPixel* rgba, uint32_t pixels);
void ConvertRGBALineToBGR(RGBAlphaPixel* rgba, uint32_t pixels);
void ConvertARGBToRGB(const uint8_t* argb, uint8_t* rgb, uint32_t pixels);
void ConvertARGBToBGR(const uint8_t* argb, uint8_t* bgr, uint32_t pixels);
void ConvertARGBYCbCrToRGBA(uint8_t* argb, uint32_t pixels);
void ConvertARGBYCbCrToABGR(uint8_t* argb, uint32_t pixels);
void Convert8BitYCbCrToYUY2(uint8_t* line2vuy, uint32_t pixels);
void ConvertLineto8BitYCbCr(const uint16_t* components, uint8_t* line2vuy, uint32_t pixels);
void ConvertLineto10BitYCbCrA(const uint16_t* components, uint32_t* words, uint32_t pixels);
void ConvertLineto10BitRGB(const RGBAlphaPixel* rgba, uint32_t* words, uint32_t pixels);
void ConvertRGBLineto10BitRGB(const RGBAlphaPixel* rgba, RGBAlpha10BitPixel* out, uint32_t pixels);
void Convert16BitARGBTo16BitRGB(const RGBAlpha16BitPixel* argb, uint16_t* rgb, uint32_t pixels);
void Convert16BitARGBTo16BitRGBEx(const uint16_t* bgra, uint16_t* rgb, uint32_t pixels);
void Convert16BitARGBTo12BitRGBPacked(const RGBAlpha16BitPixel* argb, uint8_t* packed,
                                      uint32_t pixels);
void PackRGB10BitFor10BitRGB(RGBAlpha10BitPixel* pixels, uint32_t count);
void PackRGB10BitFor10BitDPX(RGBAlpha10BitPixel* pixels, uint32_t count, bool bigEndian = true);
void PackRGB10BitFor10BitRGBPacked(RGBAlpha10BitPixel* pixels, uint32_t count);

// One unpacked 10-bit 4:2:2 line into a row of any supported pixel format (Rec. 601 below
// 1280 pixels); writes at most CalcRowBytesForFormat bytes, nothing for other formats.
void ConvertUnpacked10BitYCbCrToPixelFormat(const uint16_t* components, uint32_t* destination,
                                            uint32_t pixels, KVX3FrameBufferFormat pixelFormat,
                                            bool smpteRange = false, bool alphaFromLuma = false);

#endif // KVX3UTILSPIXELS_H
