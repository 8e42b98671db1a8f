// ST 2110-40 (RFC 8331) headers: the five-word RTP payload header and the one-word header of
// each anc packet. Words are held as they travel (network byte order in memory).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "ancillarydatatypes.h"

class KVX3Buffer;

// Holds the payload header as separate host-order fields; byte swapping happens only when words
// are formed or taken in. The setters mask narrow fields to their width on the wire, so a stored
// value always fits its bits.
class ORVURTPAncPayloadHeader
{
public:
    // Gives a progressive header of version 2 with all else zero, which IsValid accepts.
    ORVURTPAncPayloadHeader() = default;
    virtual ~ORVURTPAncPayloadHeader() = default;

    virtual bool IsNULL() const;
    virtual bool IsValid() const;
    // The marker bit, printed as EOF, tells the receiver that this packet ends the field or frame.
    virtual bool IsEndOfFieldOrFrame() const { return mMarker; }
    virtual uint8_t GetPayloadType() const { return mPayloadType; }
    // Joins both halves that travel apart, the low 16 bits in word 0 and the high 16 bits in word
    // 3.
    virtual uint32_t GetSequenceNumber() const { return mSequenceNumber; }
    virtual uint32_t GetTimeStamp() const { return mTimeStamp; }
    virtual uint32_t GetSyncSourceID() const { return mSyncSourceID; }
    virtual uint16_t GetPayloadLength() const { return mPayloadLength; }
    virtual uint8_t GetAncPacketCount() const { return mAncCount; }
    virtual uint8_t GetFieldSignal() const { return mFieldSignal & 3; }
    // Same test as NoFieldSpecified: signal 0 stands for both meanings, so a reader cannot tell
    // them apart.
    virtual bool IsProgressive() const { return GetFieldSignal() == 0; }
    virtual bool NoFieldSpecified() const { return GetFieldSignal() == 0; }
    virtual bool IsField1() const { return GetFieldSignal() == 2; }
    virtual bool IsField2() const { return GetFieldSignal() == 3; }
    virtual bool IsValidFieldSignal() const { return GetFieldSignal() != 1; }
    virtual bool HasPaddingBytes() const { return mPadding; }
    virtual bool HasExtendedHeader() const { return mExtension; }
    virtual bool operator==(const ORVURTPAncPayloadHeader& other) const;
    virtual bool operator!=(const ORVURTPAncPayloadHeader& other) const { return !(*this == other); }
    virtual std::ostream& Print(std::ostream& stream) const;
    // With reset false, only the first five words are replaced and the rest of the vector stays.
    virtual bool WriteToULWordVector(std::vector<uint32_t>& words, bool reset = true) const;
    // wordOffset counts 32-bit words, not bytes. Returns false, writing nothing, if the header
    // would not fit.
    virtual bool WriteToBuffer(KVX3Buffer& buffer, uint32_t wordOffset = 0) const;
    virtual bool ReadFromULWordVector(const std::vector<uint32_t>& words);
    // Reads from the start of the buffer and returns false if it holds fewer than 20 bytes.
    virtual bool ReadFromBuffer(const KVX3Buffer& buffer);
    virtual void SetField1() { SetFieldSignal(2); }
    virtual void SetField2() { SetFieldSignal(3); }
    virtual void SetProgressive() { SetFieldSignal(0); }
    virtual void SetPayloadType(uint8_t type) { mPayloadType = type & 0x7F; }
    virtual void SetPayloadLength(uint16_t length) { mPayloadLength = length; }
    // The count travels in eight bits, so one RTP packet can announce at most 255 anc packets.
    virtual void SetAncPacketCount(uint8_t count) { mAncCount = count; }
    virtual void SetTimeStamp(uint32_t timeStamp) { mTimeStamp = timeStamp; }
    virtual void SetSyncSourceID(uint32_t ssrc) { mSyncSourceID = ssrc; }
    virtual void SetSequenceNumber(uint32_t number) { mSequenceNumber = number; }
    virtual void SetCCBits(uint8_t cc) { mCC = cc & 0xF; }
    virtual void SetEndOfFieldOrFrame(bool marker = true) { mMarker = marker; }
    // The word is expected in network byte order. An index past 4 returns false and changes
    // nothing.
    virtual bool SetFromPacketHeaderULWordAtIndex(uint32_t index, uint32_t word);
    virtual void SetFieldSignal(uint8_t signal) { mFieldSignal = signal & 3; }
    virtual bool GetPacketHeaderULWordForIndex(uint32_t index, uint32_t& word) const;
    virtual uint32_t GetPacketHeaderULWordForIndex(uint32_t index) const;

    static bool BufferStartsWithRTPHeader(const KVX3Buffer& buffer);
    static const char* FieldSignalToString(uint8_t signal);

private:
    // No setter exists for the version, padding or extension; they change only when word 0 is read
    // in.
    uint8_t mVersion = 2;
    bool mPadding = false;
    bool mExtension = false;
    bool mMarker = false;
    uint8_t mCC = 0;
    uint8_t mPayloadType = 0;
    uint32_t mSequenceNumber = 0;
    uint32_t mTimeStamp = 0;
    uint32_t mSyncSourceID = 0;
    uint16_t mPayloadLength = 0;
    uint8_t mAncCount = 0;
    // Two bits: 0 progressive or unspecified, 1 invalid, 2 field 1, 3 field 2.
    uint8_t mFieldSignal = 0;
};

std::ostream& operator<<(std::ostream& stream, const ORVURTPAncPayloadHeader& header);

// Holds where one anc packet sits: channel, line, horizontal offset and optional stream number. It
// carries no packet data and no length.
class ORVURTPAncPacketHeader
{
public:
    ORVURTPAncPacketHeader() = default;
    explicit ORVURTPAncPacketHeader(const ORVUAncDataLoc& location) { SetFrom(location); }
    virtual ~ORVURTPAncPacketHeader() = default;

    virtual uint32_t GetULWord() const;
    virtual bool IsCBitSet() const { return mCBit; }
    virtual bool IsSBitSet() const { return mSBit; }
    virtual uint16_t GetLineNumber() const { return mLineNumber; }
    virtual uint16_t GetHorizOffset() const { return mHorizOffset; }
    // Meaningful only while IsSBitSet is true, since the number may be kept from a word whose S
    // bit was clear.
    virtual uint8_t GetStreamNumber() const { return mStreamNumber; }
    virtual ORVUAncDataLoc AsDataLocation() const;
    virtual std::ostream& Print(std::ostream& stream) const;
    virtual void SetCChannel() { mCBit = true; }
    virtual void SetYChannel() { mCBit = false; }
    // Keeps 11 bits, so a line of 2048 or more wraps: 2049 is stored as 1.
    virtual void SetLineNumber(uint16_t line) { mLineNumber = line & 0x7FF; }
    // Keeps 12 bits, so the largest offset is 0xFFF.
    virtual void SetHorizOffset(uint16_t offset) { mHorizOffset = offset & 0xFFF; }
    // Does not set the S bit. Call SetDataStreamFlag(true) as well, or GetULWord leaves the number
    // out.
    virtual void SetStreamNumber(uint8_t stream) { mStreamNumber = stream & 0x7F; }
    virtual void SetDataStreamFlag(bool flag) { mSBit = flag; }
    virtual ORVURTPAncPacketHeader& SetFrom(const ORVUAncDataLoc& location);
    // Lets a location be assigned directly. It replaces every field, so nothing set earlier
    // survives.
    virtual ORVURTPAncPacketHeader& operator=(const ORVUAncDataLoc& location) { return SetFrom(location); }
    virtual bool SetFromULWord(uint32_t word);
    virtual bool ReadFromULWordVector(const std::vector<uint32_t>& words, uint32_t index);
    // Appends one word by default; reset true empties the vector first.
    virtual bool WriteToULWordVector(std::vector<uint32_t>& words, bool reset = false) const;

private:
    bool mCBit = false;
    bool mSBit = false;
    uint16_t mLineNumber = 0;
    uint16_t mHorizOffset = 0;
    uint8_t mStreamNumber = 0;
};

std::ostream& operator<<(std::ostream& stream, const ORVURTPAncPacketHeader& header);
