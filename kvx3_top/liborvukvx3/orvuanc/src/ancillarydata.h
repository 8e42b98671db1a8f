// ORVUAncillaryData: one SMPTE ST 291 ancillary packet in memory (DID, SID, payload, checksum,
// location, coding), the base of the typed packets, with its GUMP, 10-bit word and RTP forms.
// Every accessor is virtual; the encoders, comparisons and texts read the packet through them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "ancillarydatatypes.h"
#include "orvustatus.h"

using ORVUAncDIDSIDPair = std::pair<uint8_t, uint8_t>;
std::ostream& operator<<(std::ostream& stream, const ORVUAncDIDSIDPair& pair);

// The fields are private, so typed packets work through the setters and the protected helpers at
// the end. Their own decoded values live beside the payload: ParsePayloadData moves bytes into
// those values and GeneratePayloadData moves them back.
class ORVUAncillaryData
{
public:
    ORVUAncillaryData();
    ORVUAncillaryData(const ORVUAncillaryData& other);
    // Explicit, so a pointer does not turn into a packet by accident. Typed packets use it to take
    // over a generic packet before they parse it.
    explicit ORVUAncillaryData(const ORVUAncillaryData* other);
    // Virtual because Clone hands out typed packets as base pointers, which are deleted through
    // that type.
    virtual ~ORVUAncillaryData();

    virtual void Clear();
    virtual ORVUAncillaryData* Clone() const;

    // Identity and properties.
    virtual uint8_t GetDID() const { return mDID; }
    virtual uint8_t GetSID() const { return mSID; }
    // The count is the size of the payload vector and is not stored separately, so the two cannot
    // disagree. It can exceed 255, in which case the checksums take its low 8 bits.
    virtual uint32_t GetDC() const { return uint32_t(mPayload.size()); }
    virtual ORVUAncDIDSIDPair GetDIDSIDPair() const { return {GetDID(), GetSID()}; }
    // The DID goes in the high byte: 0x61 and 0x02 give 0x6102.
    virtual uint16_t GetDIDSID() const { return uint16_t(GetDID() << 8 | GetSID()); }
    virtual uint32_t GetPayloadByteCount() const { return GetDC(); }
    // Stays Unknown in a plain packet; typed packets set it through SetAncillaryDataType.
    virtual ORVUAncDataType GetAncillaryDataType() const { return mType; }
    virtual uint32_t GetFrameID() const { return mFrameID; }
    virtual const ORVUAncDataLoc& GetDataLocation() const { return mLocation; }
    // Writing through this reference skips the range checks and the 12-bit mask of the location
    // setters.
    virtual ORVUAncDataLoc& GetDataLocation() { return mLocation; }
    virtual ORVUAncDataCoding GetDataCoding() const { return mCoding; }
    virtual ORVUAncBufferFormat GetBufferFormat() const { return mBufferFormat; }
    // The stored value does not follow changes to the DID, SID or payload. After such a change
    // ChecksumOK compares it with a fresh sum and can return false until SetChecksum is called.
    virtual uint8_t GetChecksum() const { return mChecksum; }
    virtual ORVUAncDataLink GetLocationVideoLink() const { return mLocation.link; }
    virtual ORVUAncDataStream GetLocationDataStream() const { return mLocation.stream; }
    virtual ORVUAncDataChannel GetLocationDataChannel() const { return mLocation.channel; }
    virtual ORVUAncDataSpace GetLocationVideoSpace() const;
    virtual uint16_t GetLocationLineNumber() const { return mLocation.lineNumber; }
    // Masked again on reading, because the mutable location reference can store more than 12 bits.
    virtual uint16_t GetLocationHorizOffset() const { return mLocation.horizOffset & 0xFFF; }
    virtual uint16_t GetStreamInfo() const;
    // A free value for the user of the packet. It travels with copies and is reset by Clear, but
    // Compare does not look at it.
    virtual const uint64_t& UserData() const { return mUserData; }
    virtual bool HasStreamInfo() const;
    virtual bool IsEmpty() const { return GetDC() == 0; }
    virtual bool IsLumaChannel() const { return GetLocationDataChannel() == ORVUAncDataChannel_Y; }
    virtual bool IsChromaChannel() const { return GetLocationDataChannel() == ORVUAncDataChannel_C; }
    // Tests for the marker offset only, as IsHanc does, so both are false for a packet with a real
    // horizontal position.
    virtual bool IsVanc() const { return GetLocationHorizOffset() == ORVU_ANCHOFF_ANYVANC; }
    virtual bool IsHanc() const { return GetLocationHorizOffset() == ORVU_ANCHOFF_ANYHANC; }
    virtual bool IsDigital() const { return GetDataCoding() == ORVUAncDataCoding_Digital; }
    virtual bool IsRaw() const { return GetDataCoding() == ORVUAncDataCoding_Raw; }

    // Checksums: 8-bit sum of DID, SID, DC and payload; the 10-bit ST 291 checksum word.
    virtual uint8_t Calculate8BitChecksum() const;
    virtual uint16_t Calculate9BitChecksum() const;
    virtual bool ChecksumOK() const { return GetChecksum() == Calculate8BitChecksum(); }

    // Comparison and copying.
    virtual ORVUAncillaryData& operator=(const ORVUAncillaryData& other);
    // Looks at the packet's base state, so a value set on a typed packet has no effect here until
    // it has been encoded into the payload.
    virtual bool operator==(const ORVUAncillaryData& other) const;
    virtual bool operator!=(const ORVUAncillaryData& other) const { return !(*this == other); }
    virtual ORVUStatus Compare(const ORVUAncillaryData& other, bool ignoreLocation = true,
                               bool ignoreChecksum = true) const;

    // Setters.
    virtual ORVUStatus SetDID(uint8_t did);
    virtual ORVUStatus SetSID(uint8_t sid);
    virtual ORVUStatus SetDIDSID(const ORVUAncDIDSIDPair& pair);
    // With validate set, the result tells whether the stored sum fits the current content.
    virtual ORVUStatus SetChecksum(uint8_t checksum, bool validate = false);
    virtual ORVUStatus SetDataLocation(const ORVUAncDataLoc& location);
    virtual ORVUStatus SetLocationVideoLink(ORVUAncDataLink link);
    virtual ORVUStatus SetLocationDataStream(ORVUAncDataStream stream);
    virtual ORVUStatus SetLocationDataChannel(ORVUAncDataChannel channel);
    virtual ORVUStatus SetLocationLineNumber(uint16_t line);
    virtual ORVUStatus SetLocationHorizOffset(uint16_t offset);
    virtual ORVUStatus SetDataCoding(ORVUAncDataCoding coding);
    virtual ORVUStatus SetFrameID(uint32_t frameID);
    virtual ORVUStatus SetBufferFormat(ORVUAncBufferFormat format);
    virtual uint64_t& UserData() { return mUserData; }

    // Payload.
    virtual uint8_t GetPayloadByteAtIndex(uint32_t index) const;
    // Points into the packet's own storage and is null for an empty payload. Any call that
    // replaces or grows the payload can make the pointer stale.
    virtual const uint8_t* GetPayloadData() const;
    virtual ORVUStatus GetPayloadData(uint8_t* buffer, uint32_t count) const;
    // Adds to the end of the vector without clearing it, so several packets can be collected in
    // one.
    virtual ORVUStatus GetPayloadData(std::vector<uint16_t>& words, bool addParity = true) const;
    virtual ORVUStatus SetPayloadByteAtIndex(uint8_t value, uint32_t index);
    virtual ORVUStatus SetPayloadData(const uint8_t* bytes, uint32_t count);
    virtual ORVUStatus AppendPayloadData(const uint8_t* bytes, uint32_t count);
    virtual ORVUStatus AppendPayload(const ORVUAncillaryData& other);
    virtual ORVUStatus AppendPayload(const ORVUAncillaryData* other);

    // One packet given as 10-bit words (flag, DID, SID, DC, user words, checksum).
    virtual ORVUStatus SetFromSMPTE334(const uint16_t* words, uint32_t wordCount,
                                       const ORVUAncDataLoc& location);

    // Payload hooks of the typed packets.
    virtual ORVUStatus ParsePayloadData();
    // Reports the outcome of the last parse and is copied along with the packet. Setting values by
    // hand does not make it true.
    virtual bool GotValidReceiveData() const { return mRcvDataValid; }
    // A plain packet has nothing to encode. In typed packets the payload is out of date after a
    // value changes until this is called.
    virtual ORVUStatus GeneratePayloadData() { return ORVU_STATUS_SUCCESS; }

    // Receive decoders: one GUMP packet from bytes, one from a byte vector, one RTP packet
    // whose header word sits at index in 32-bit words (index moves to the next packet).
    virtual ORVUStatus InitWithReceivedData(const uint8_t* bytes, uint32_t byteCount,
                                            const ORVUAncDataLoc& defaultLocation,
                                            uint32_t& consumed);
    // Unlike the pointer form, this one does not report how many bytes were used.
    virtual ORVUStatus InitWithReceivedData(const std::vector<uint8_t>& bytes,
                                            const ORVUAncDataLoc& defaultLocation);
    // The index is both input and output, so a caller can loop over a vector that holds several
    // packets.
    virtual ORVUStatus InitWithReceivedData(const std::vector<uint32_t>& words, uint32_t& index,
                                            bool ignoreChecksum = false);

    // Transmit encoders: GUMP bytes, 10-bit words appended, RTP words appended.
    virtual ORVUStatus GetRawPacketSize(uint32_t& size) const;
    virtual ORVUStatus GenerateTransmitData(uint8_t* buffer, uint32_t bufferSize,
                                            uint32_t& written);
    virtual ORVUStatus GenerateTransmitData(std::vector<uint16_t>& words);
    virtual ORVUStatus GenerateTransmitData(std::vector<uint32_t>& words);

    // Text forms.
    virtual std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const;
    virtual std::ostream& DumpPayload(std::ostream& stream) const;
    virtual std::string CompareWithInfo(const ORVUAncillaryData& other, bool ignoreLocation = true,
                                        bool ignoreChecksum = true) const;
    virtual std::string IDAsString() const;
    virtual std::string AsString(uint16_t maxPayloadBytes = 0) const;

    // GUMP location bytes (offsets 1 and 2 of a GUMP packet).
    virtual uint8_t GetGUMPHeaderByte2() const;
    virtual uint8_t GetGUMPHeaderByte3() const;

    // Statics.
    static uint16_t AddEvenParity(uint8_t value);
    static std::string DIDSIDToString(uint8_t did, uint8_t sid);
    static bool Unpack8BitYCbCrToU16sVANCLine(const void* line8, std::vector<uint16_t>& words,
                                              uint32_t widthInPixels);
    static bool GetAncPacketsFromVANCLine(const std::vector<uint16_t>& lineWords,
                                          AncChannelSearchSelect select,
                                          std::vector<std::vector<uint16_t>>& packets,
                                          std::vector<uint16_t>& wordOffsets);
    // Nothing is counted: kept for callers that ask.
    static void GetInstanceCounts(uint32_t& constructed, uint32_t& destructed);
    static void ResetInstanceCounts() {}
    static uint32_t GetNumActiveInstances() { return 0; }
    static uint32_t GetNumConstructed() { return 0; }
    static uint32_t GetNumDestructed() { return 0; }

protected:
    // Not virtual, so it resets just this class's fields. Typed packets declare their own Init,
    // which hides this one and covers their additions.
    void Init();
    // Sets the size, and with it the data count, to zero.
    void FreeDataMemory() { mPayload.clear(); }
    ORVUStatus AllocDataMemory(uint32_t count);
    // Meant for ParsePayloadData overrides: clear the flag first, then set it once the decoded
    // values are stored.
    void SetReceiveDataValid(bool valid) { mRcvDataValid = valid; }
    // Gives encoders write access to bytes they have just allocated. It is null when the payload
    // is empty and goes stale when the payload is reallocated.
    uint8_t* MutablePayload() { return mPayload.empty() ? nullptr : mPayload.data(); }
    void SetAncillaryDataType(ORVUAncDataType type) { mType = type; }

private:
    // None of these fields has an initialiser here; Init supplies the first values, so a new
    // constructor has to call it and a new field has to be added to both Init and the assignment
    // operator.
    uint8_t mDID;
    uint8_t mSID;
    // Just the 8-bit sum is stored; the 10-bit word is worked out on request by
    // Calculate9BitChecksum.
    uint8_t mChecksum;
    ORVUAncDataLoc mLocation;
    ORVUAncDataCoding mCoding;
    // Owned by the packet, so copies do not share bytes.
    std::vector<uint8_t> mPayload;
    bool mRcvDataValid;
    ORVUAncDataType mType;
    ORVUAncBufferFormat mBufferFormat;
    uint32_t mFrameID;
    uint64_t mUserData;
};

std::ostream& operator<<(std::ostream& stream, const ORVUAncillaryData& packet);
