// SDI input statistics, HDMI output status and the segmented-transfer descriptor.
#include "kvx3statusrecords.h"

#include <cstring>
#include <iomanip>
#include <ostream>
#include <sstream>

// Clears, decodes and prints small value records. The SDI input statistics are zeroed as raw
// memory and printed as one bracketed line, while the HDMI output status is decoded from a single
// register word on top of its cleared state. The segmented-transfer descriptor is built through
// setters that return the object for chaining and keeps its element size and direction bits
// together in one flags word. From those fields it tests source offsets, prints a summary and
// emits setter calls that rebuild it. The unit table is indexed by bytes per element, so its empty
// slots must stay to keep the names in place.
const char* const sSegXferUnits[10] = {"", " U8", " U16", "", " U32", "", "", "", " U64", ""};

void KVX3SDIInputStatus::Clear()
{
    // Wiping the raw object also zeroes the four padding bytes after the last flag. This works
    // only while the struct has no virtual functions and no members with their own constructors.
    std::memset(this, 0, sizeof(*this));
}

void KVX3HDMIOutputStatus::Clear()
{
    mEnabled = false;
    mPixel420 = false;
    // The 3 here, like the 2 for range and protocol and the 16 for the standard, lies outside what
    // SetFromRegValue can decode, so a cleared record differs from a decoded one in these fields.
    mColorSpace = 3;
    mRGBRange = 2;
    mProtocol = 2;
    mVideoStandard = 16;
    mVideoRate = 0;
    mVideoBitDepth = 3;
    mAudioFormat = 2;
    mAudioRate = 3;
    mAudioChannels = 2;
}

// Example: 0x02305134 gives rate 3, standard 4, bit depth 1, colour space 1, range 0, 4:2:0 on,
// protocol 0, audio format 0, audio rate 3 and audio channels 2.
bool KVX3HDMIOutputStatus::SetFromRegValue(uint32_t word)
{
    Clear();
    mVideoRate = (word >> 4) & 0xF;
    // A rate of 0 means that nothing is being sent: the remaining bits are ignored, the record
    // stays cleared and the call still succeeds.
    if (!mVideoRate)
        return true;
    mEnabled = true;
    mVideoStandard = word & 0xF;
    mVideoBitDepth = (word >> 8) & 0xF;
    mColorSpace = (word & 0x1000) ? 1 : 2;
    mRGBRange = (word >> 13) & 1;
    mPixel420 = (word & 0x4000) != 0;
    mProtocol = (word >> 15) & 1;
    mAudioFormat = (word >> 16) & 0xF;
    mAudioRate = (word >> 20) & 0xF;
    mAudioChannels = (word >> 24) & 0xF;
    return true;
}

// Zero flags mean one-byte elements and normal direction on both sides. Zero counts make the
// descriptor invalid until both segment count and segment length are set.
KVX3SegmentedXferInfo& KVX3SegmentedXferInfo::reset()
{
    mFlags = mNumSegments = mElementsPerSegment = 0;
    mInitialSrcOffset = mInitialDstOffset = mSrcElementsPerRow = mDstElementsPerRow = 0;
    return *this;
}

KVX3SegmentedXferInfo& KVX3SegmentedXferInfo::setElementLength(uint32_t bytes)
{
    uint32_t code = 0;
    switch (bytes)
    {
    case 1: code = 0; break;
    case 2: code = 1; break;
    case 4: code = 2; break;
    case 8: code = 3; break;
    default: return *this;
    }
    // The code is the base-2 logarithm of the length and fills only the low two bits, so direction
    // bits set earlier survive.
    mFlags = (mFlags & ~0x3u) | code;
    return *this;
}

KVX3SegmentedXferInfo& KVX3SegmentedXferInfo::setSourceDirection(bool normal)
{
    mFlags = normal ? (mFlags & ~kSrcFlipped) : (mFlags | kSrcFlipped);
    return *this;
}

KVX3SegmentedXferInfo& KVX3SegmentedXferInfo::setDestDirection(bool normal)
{
    mFlags = normal ? (mFlags & ~kDstFlipped) : (mFlags | kDstFlipped);
    return *this;
}

KVX3SegmentedXferInfo& KVX3SegmentedXferInfo::swapSourceAndDestination()
{
    std::swap(mInitialSrcOffset, mInitialDstOffset);
    std::swap(mSrcElementsPerRow, mDstElementsPerRow);
    return *this;
}

// Tests the source side only. With offset 10, pitch 100 and 3 segments of 20, the segments cover
// 10-29, 110-129 and 210-229: 115 is found in the second, and 50 is rejected once the second
// start, 110, lies beyond it.
bool KVX3SegmentedXferInfo::containsElementAtOffset(uint32_t elementOffset) const
{
    if (!isValid())
        return false;
    for (uint32_t i = 0; i < mNumSegments; ++i)
    {
        // Computed in 64 bits, because offset plus index times pitch can exceed 32 bits.
        const uint64_t start = uint64_t(mInitialSrcOffset) + uint64_t(i) * mSrcElementsPerRow;
        // Starts never decrease from one segment to the next, so an offset below this start cannot
        // lie in a later segment either.
        if (elementOffset < start)
            return false;
        if (elementOffset < start + mElementsPerSegment)
            return true;
    }
    return false;
}

bool KVX3SegmentedXferInfo::operator!=(const KVX3SegmentedXferInfo& o) const
{
    return getElementLength() != o.getElementLength() || mNumSegments != o.mNumSegments ||
           mElementsPerSegment != o.mElementsPerSegment || mInitialSrcOffset != o.mInitialSrcOffset ||
           mInitialDstOffset != o.mInitialDstOffset || mSrcElementsPerRow != o.mSrcElementsPerRow ||
           mDstElementsPerRow != o.mDstElementsPerRow;
}

std::ostream& KVX3SegmentedXferInfo::Print(std::ostream& stream, bool dumpSegments) const
{
    if (dumpSegments)
    {
        if (!isValid())
            stream << "(invalid)";
        return stream;
    }
    if (!isValid())
        return stream << "(invalid)";
    // Puts the stream back to decimal, lower case and space fill after each number, since the
    // counts printed between the offsets are decimal.
    auto hex8 = [&stream](uint32_t v) {
        stream << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << v << std::dec
               << std::nouppercase << std::setfill(' ');
    };
    stream << mNumSegments << " x " << mElementsPerSegment << sSegXferUnits[getElementLength()] << " segs";
    if (mInitialSrcOffset)
    {
        stream << " srcOff=";
        hex8(mInitialSrcOffset);
    }
    // A single segment has no following start, so its pitch and flip mark are left out.
    if (mNumSegments > 1)
    {
        stream << " srcSpan=";
        hex8(mSrcElementsPerRow);
        if (isSourceFlipped())
            stream << " VF";
    }
    if (mInitialDstOffset)
    {
        stream << " dstOff=";
        hex8(mInitialDstOffset);
    }
    if (mNumSegments > 1)
    {
        stream << " dstSpan=";
        hex8(mDstElementsPerRow);
        if (isDestFlipped())
            stream << " VF";
    }
    // For 3 segments of 20 U16 elements this prints totElm=60 and totByt=0x00000078.
    stream << " totElm=" << getTotalElements() << " totByt=";
    hex8(getTotalBytes());
    return stream;
}

// Apart from the source pitch, settings that still have their reset value are left out. Without
// the declaration, the text therefore reproduces the descriptor only when applied to a freshly
// reset segInfo.
std::string KVX3SegmentedXferInfo::getSourceCode(bool includeDeclaration) const
{
    if (!mNumSegments || !mElementsPerSegment)
        return std::string();
    static const std::string var("segInfo");
    const uint32_t code = mFlags & 0x3;
    // Code 0 means single bytes, which get the word "bytes" instead of the table's U8 name.
    const std::string suffix =
        code ? std::string("\t// ") + sSegXferUnits[getElementLength()] + "s" : std::string("\t// bytes");
    std::ostringstream oss;
    if (includeDeclaration)
        oss << "KVX3SegmentedXferInfo " << var << ";" << std::endl;
    if (code)
        oss << var << ".setElementLength(" << getElementLength() << ");" << std::endl;
    oss << var << ".setSegmentCount(" << mNumSegments << ");" << std::endl;
    oss << var << ".setSegmentLength(" << mElementsPerSegment << ");" << suffix << std::endl;
    if (mInitialSrcOffset)
        oss << var << ".setSourceOffset(" << mInitialSrcOffset << ");" << suffix << std::endl;
    oss << var << ".setSourcePitch(" << mSrcElementsPerRow << ");" << suffix << std::endl;
    if (isSourceFlipped())
        oss << var << ".setSourceDirection(false);" << std::endl;
    if (mInitialDstOffset)
        oss << var << ".setDestOffset(" << mInitialDstOffset << ");" << suffix << std::endl;
    if (mDstElementsPerRow)
        oss << var << ".setDestPitch(" << mDstElementsPerRow << ");" << suffix << std::endl;
    if (isDestFlipped())
        oss << var << ".setDestDirection(false);" << std::endl;
    return oss.str();
}

std::ostream& operator<<(std::ostream& stream, const KVX3SegmentedXferInfo& info)
{
    return info.Print(stream, false);
}

std::ostream& KVX3SDIInputStatus::Print(std::ostream& stream) const
{
    // Turns the byte flags into text, because a stream would print a uint8_t as a raw character.
    auto flag = [](uint8_t v) { return v ? "Y" : "N"; };
    // The field width lasts for one output only and is set again for each counter, whereas base,
    // case and fill persist and are restored at the end.
    stream << "[CRCA=" << mCRCTallyA << " CRCB=" << mCRCTallyB << " unlk=0x" << std::hex << std::uppercase
           << std::setfill('0') << std::setw(8) << mUnlockTally << " frmRefClkCnt=0x" << std::setw(16)
           << mFrameRefClockCount << " globalClkCnt=0x" << std::setw(16) << mGlobalClockCount << std::dec
           << std::nouppercase << std::setfill(' ') << " frmTRS=" << flag(mFrameTRSError)
           << " locked=" << flag(mLocked) << " VPIDA=" << flag(mVPIDValidA) << " VPIDB=" << flag(mVPIDValidB)
           << "]";
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3SDIInputStatus& status)
{
    return status.Print(stream);
}
