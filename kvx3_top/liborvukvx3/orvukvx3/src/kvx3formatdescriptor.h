// How one video frame lies in a frame buffer (KVX3FormatDescriptor) and the SMPTE line
// numbering of a standard (KVX3SmpteLineNumber).
#ifndef KVX3FORMATDESCRIPTOR_H
#define KVX3FORMATDESCRIPTOR_H

#include "kvx3enums.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

typedef std::vector<uint32_t> KVX3RasterLineOffsets;

class KVX3Buffer;
class KVX3SegmentedXferInfo;

class KVX3FormatDescriptor
{
public:
    // An invalid descriptor.
    KVX3FormatDescriptor();
    // A raw raster: one plane of linePitch words per row; the enumerations stay invalid.
    KVX3FormatDescriptor(uint32_t numLines, uint32_t numPixels, uint32_t linePitch,
                         uint32_t firstActiveLine = 0);
    KVX3FormatDescriptor(KVX3Standard standard, KVX3FrameBufferFormat pixelFormat,
                         KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);
    KVX3FormatDescriptor(KVX3VideoFormat videoFormat, KVX3FrameBufferFormat pixelFormat,
                         KVX3VANCMode vancMode = KVX3_VANCMODE_OFF);

    bool IsValid() const;
    void MakeInvalid();

    uint32_t GetRasterHeight() const { return mNumLines; }
    uint32_t GetRasterWidth() const { return mNumPixels; }
    uint32_t GetLinePitch() const { return mLinePitch; }
    uint32_t GetFirstActiveLine() const { return mFirstActiveLine; }
    uint16_t GetNumPlanes() const { return mNumPlanes; }
    uint32_t GetBytesPerRow(uint16_t plane = 0) const { return plane < 4 ? mPlaneRowBytes[plane] : 0; }
    KVX3Standard GetStandard() const { return mStandard; }
    KVX3VideoFormat GetVideoFormat() const { return mVideoFormat; }
    KVX3FrameBufferFormat GetPixelFormat() const { return mPixelFormat; }
    KVX3VANCMode GetVANCMode() const { return mVancMode; }
    KVX3FrameGeometry GetFrameGeometry() const { return mFrameGeometry; }
    bool IsPlanar() const;

    // 2 for the chroma planes of the 4:2:0 formats, else 1; 0 past the last plane.
    uint16_t GetVerticalSampleRatio(uint16_t plane = 0) const;
    uint32_t GetPlaneRows(uint16_t plane) const;
    uint32_t GetPlaneSize(uint16_t plane) const;
    uint32_t GetTotalBytes() const;
    uint32_t GetVideoWriteSize(uint32_t pageSize = 4096) const;
    bool Is2KFormat() const;
    bool operator==(const KVX3FormatDescriptor& other) const;
    bool operator!=(const KVX3FormatDescriptor& other) const { return !(*this == other); }
    std::string PlaneToString(uint16_t plane) const;

    uint16_t ByteOffsetToPlane(uint32_t byteOffset) const;
    uint16_t ByteOffsetToRasterLine(uint32_t byteOffset) const;
    bool IsAtLineStart(uint32_t byteOffset) const;
    uint32_t RasterLineToByteOffset(uint32_t lineOffset, uint16_t plane = 0) const;

    const void* GetRowAddress(const void* base, uint32_t rowOffset, uint16_t plane = 0) const;
    void* GetWriteableRowAddress(void* base, uint32_t rowOffset, uint16_t plane = 0) const;
    // Makes rowBuffer borrow one row of the frame in inBuffer (no copy); false, with rowBuffer
    // empty, for a bad row or plane or a frame buffer too short for the row.
    bool GetRowBuffer(const KVX3Buffer& inBuffer, KVX3Buffer& rowBuffer, uint32_t rowOffset,
                      uint16_t plane = 0) const;

    bool GetFirstChangedRow(const void* bufferA, const void* bufferB, uint32_t& firstChangedRow) const;
    bool GetChangedLines(KVX3RasterLineOffsets& rows, const void* bufferA, const void* bufferB,
                         uint32_t maxLines = 0) const;

    bool GetSMPTELineNumber(uint32_t lineOffset, uint32_t& smpteLine, bool& isField2) const;
    bool GetLineOffsetFromSMPTELine(uint32_t smpteLine, uint32_t& lineOffset) const;

    KVX3FrameDimensions GetFullRasterDimensions() const;
    KVX3FrameDimensions GetVisibleRasterDimensions() const;
    // A byte-wise segmented transfer of the visible rows (one segment a row), as the source
    // or the destination side; an invalid descriptor resets the whole record.
    KVX3SegmentedXferInfo& GetSegmentedXferInfo(KVX3SegmentedXferInfo& info, bool isSource) const;

    std::ostream& Print(std::ostream& out, bool detailed = false) const;
    std::ostream& PrintSMPTELineNumber(std::ostream& out, uint32_t lineOffset,
                                       bool compact = true) const;

    // Fields, in layout order.
    uint32_t mNumLines;
    uint32_t mNumPixels;
    uint32_t mLinePitch;
    uint32_t mFirstActiveLine;
    KVX3Standard mStandard;
    KVX3VideoFormat mVideoFormat;
    KVX3FrameBufferFormat mPixelFormat;
    KVX3VANCMode mVancMode;
    uint32_t mPlaneRowBytes[4];
    uint16_t mNumPlanes;
    KVX3FrameGeometry mFrameGeometry;

private:
    void Build(KVX3Standard standard, KVX3VideoFormat videoFormat,
               KVX3FrameBufferFormat pixelFormat, KVX3VANCMode vancMode, bool fromStandard);
    bool FinalizePlanes();
    uint32_t PlaneStart(uint16_t plane) const;
};

std::ostream& operator<<(std::ostream& out, const KVX3FormatDescriptor& fd);

// Prints offsets as runs ("1-3,5,7-8"); 0xFFFFFFFF is left out and ends a run.
std::ostream& KVX3PrintRasterLineOffsets(const KVX3RasterLineOffsets& offsets, std::ostream& out);

// First and last active SMPTE lines of the two fields of a standard.
class KVX3SmpteLineNumber
{
public:
    explicit KVX3SmpteLineNumber(KVX3Standard standard = KVX3_STANDARD_INVALID);

    // 0 for a field above 1.
    uint32_t GetFirstActiveLine(KVX3FieldID field = KVX3_FIELD0) const;
    uint32_t GetLastLine(KVX3FieldID field = KVX3_FIELD0) const;
    bool IsValid() const { return mStandard < KVX3_STANDARD_INVALID; }
    std::ostream& Print(std::ostream& out) const;
    // "F1 L21", "F2 L587", or "L26" for a progressive standard.
    std::string PrintLineNumber(uint32_t lineOffset, KVX3FieldID field = KVX3_FIELD0) const;

    uint32_t mFirstActiveLine;
    uint32_t mSecondActiveLine;
    bool mFirstFieldTop;
    KVX3Standard mStandard;
};

std::ostream& operator<<(std::ostream& out, const KVX3SmpteLineNumber& lineNumber);

#endif // KVX3FORMATDESCRIPTOR_H
