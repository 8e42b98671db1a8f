// Small value records carried in driver messages or decoded from registers: SDI input
// statistics, HDMI output status and the segmented-transfer descriptor.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Statistics of one SDI input: 28 bytes, 32 apart inside the "sdiS" message.
struct KVX3SDIInputStatus
{
    uint16_t mCRCTallyA;
    uint16_t mCRCTallyB;
    uint32_t mUnlockTally;
    uint64_t mFrameRefClockCount;
    uint64_t mGlobalClockCount;
    uint8_t mFrameTRSError;
    uint8_t mLocked;
    uint8_t mVPIDValidA;
    uint8_t mVPIDValidB;

    KVX3SDIInputStatus() { Clear(); }
    void Clear();
    std::ostream& Print(std::ostream& stream) const;
};
static_assert(sizeof(KVX3SDIInputStatus) == 32, "SDI input status stride is 32 bytes");

std::ostream& operator<<(std::ostream& stream, const KVX3SDIInputStatus& status);

// What the HDMI output is sending, decoded from its status register.
struct KVX3HDMIOutputStatus
{
    bool mEnabled;
    bool mPixel420;
    uint32_t mColorSpace;
    uint32_t mRGBRange;
    uint32_t mProtocol;
    uint32_t mVideoStandard;
    uint32_t mVideoRate;
    uint32_t mVideoBitDepth;
    uint32_t mAudioFormat;
    uint32_t mAudioRate;
    uint32_t mAudioChannels;

    KVX3HDMIOutputStatus() { Clear(); }
    void Clear();
    bool SetFromRegValue(uint32_t word);
    std::ostream& Print(std::ostream& stream) const;
};

// A segmented copy: segment count segments of elements-per-segment elements each, with a
// pitch between segment starts on either side; offsets and pitches count elements.
class KVX3SegmentedXferInfo
{
public:
    KVX3SegmentedXferInfo() { reset(); }
    KVX3SegmentedXferInfo& reset();

    bool isValid() const { return mNumSegments != 0 && mElementsPerSegment != 0; }
    uint32_t getElementLength() const { return 1u << (mFlags & 0x3); }
    uint32_t getSegmentCount() const { return mNumSegments; }
    uint32_t getSegmentLength() const { return mElementsPerSegment; }
    uint32_t getSourceOffset() const { return mInitialSrcOffset; }
    uint32_t getDestOffset() const { return mInitialDstOffset; }
    uint32_t getSourcePitch() const { return mSrcElementsPerRow; }
    uint32_t getDestPitch() const { return mDstElementsPerRow; }
    bool isSourceFlipped() const { return (mFlags & kSrcFlipped) != 0; }
    bool isDestFlipped() const { return (mFlags & kDstFlipped) != 0; }
    uint32_t getTotalElements() const { return mNumSegments * mElementsPerSegment; }
    uint32_t getTotalBytes() const { return getTotalElements() * getElementLength(); }

    // Element length in bytes: 1, 2, 4 or 8 (other values leave it unchanged).
    KVX3SegmentedXferInfo& setElementLength(uint32_t bytes);
    KVX3SegmentedXferInfo& setSegmentCount(uint32_t count) { mNumSegments = count; return *this; }
    KVX3SegmentedXferInfo& setSegmentLength(uint32_t elements) { mElementsPerSegment = elements; return *this; }
    KVX3SegmentedXferInfo& setSourceOffset(uint32_t elements) { mInitialSrcOffset = elements; return *this; }
    KVX3SegmentedXferInfo& setDestOffset(uint32_t elements) { mInitialDstOffset = elements; return *this; }
    KVX3SegmentedXferInfo& setSourcePitch(uint32_t elements) { mSrcElementsPerRow = elements; return *this; }
    KVX3SegmentedXferInfo& setDestPitch(uint32_t elements) { mDstElementsPerRow = elements; return *this; }
    // Normal direction (true) or vertically flipped (false).
    KVX3SegmentedXferInfo& setSourceDirection(bool normal);
    KVX3SegmentedXferInfo& setDestDirection(bool normal);

    KVX3SegmentedXferInfo& swapSourceAndDestination();
    bool containsElementAtOffset(uint32_t elementOffset) const;
    bool operator!=(const KVX3SegmentedXferInfo& other) const;
    bool operator==(const KVX3SegmentedXferInfo& other) const { return !(*this != other); }

    std::ostream& Print(std::ostream& stream, bool dumpSegments = false) const;
    // Program text that rebuilds this descriptor.
    std::string getSourceCode(bool includeDeclaration = true) const;

private:
    static constexpr uint32_t kSrcFlipped = 0x100;
    static constexpr uint32_t kDstFlipped = 0x200;

    uint32_t mFlags;
    uint32_t mNumSegments;
    uint32_t mElementsPerSegment;
    uint32_t mInitialSrcOffset;
    uint32_t mInitialDstOffset;
    uint32_t mSrcElementsPerRow;
    uint32_t mDstElementsPerRow;
};

std::ostream& operator<<(std::ostream& stream, const KVX3SegmentedXferInfo& info);

// Element-size names by bytes per element: 1 " U8", 2 " U16", 4 " U32", 8 " U64".
extern const char* const sSegXferUnits[10];
