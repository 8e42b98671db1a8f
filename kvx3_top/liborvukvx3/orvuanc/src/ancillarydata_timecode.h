// SMPTE ST 12-1 time code in anc data: the eight time digits and eight binary groups with their
// flags (ORVUAncillaryData_Timecode), the ST 12-2 ATC packet (0x60 0x60, 16 bytes) and the VITC
// analog line (720 raw luma samples).
#pragma once

#include <string>

#include "ancillarydata.h"
#include "orvutimebase.h"
#include "orvutimecode.h"

// Frame-rate family of a time code; it places the flag bits.
enum ORVUAncillaryData_Timecode_Format : int32_t
{
    // GetFlag and SetFlag work on a digit index and a bit, so a caller must know the frame-rate
    // family before any flag can be read or written.
    ORVUAncillaryData_Timecode_Format_Unknown = 0,
    ORVUAncillaryData_Timecode_Format_60fps,
    ORVUAncillaryData_Timecode_Format_50fps,
    ORVUAncillaryData_Timecode_Format_48fps,
    ORVUAncillaryData_Timecode_Format_30fps,
    ORVUAncillaryData_Timecode_Format_25fps,
    ORVUAncillaryData_Timecode_Format_24fps,
};

// The values are the DBB1 byte itself: SetDBB1PayloadType casts the enumerator to uint8_t and
// stores it, so renumbering one changes what is sent. GetDBB1PayloadType reports 255 for a byte
// that matches none of the defined codes; a stored 3, for example, reads back as Unknown while
// GetDBB1 still gives 3.
enum ORVUAncillaryData_Timecode_ATC_DBB1PayloadType : int32_t
{
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LTC = 0,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC1 = 1,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2 = 2,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_UserDefined = 6,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_FilmData = 7,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_ProdData = 125,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LocalVideoData = 126,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_LocalFilmData = 127,
    ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_Unknown = 255,
};

// These values are not sent as a field. The type travels in the check byte of the line: EncodeLine
// alters the CRC to suit it, and DecodeLine recovers it from the CRC remainder. SetVITCDataType
// tests a range from Timecode to ProdData, so the valid types must stay contiguous between those
// two.
enum ORVUAncillaryData_Timecode_VITC_Type : int32_t
{
    ORVUAncillaryData_Timecode_VITC_Type_Unknown = 0,
    ORVUAncillaryData_Timecode_VITC_Type_Timecode = 1,
    ORVUAncillaryData_Timecode_VITC_Type_FilmData = 2,
    ORVUAncillaryData_Timecode_VITC_Type_ProdData = 3,
};

// Holds the time code apart from any wire format. The ATC and VITC subclasses read it nibble by
// nibble to build a payload and write it back the same way when parsing, so both formats share one
// set of digit, group and flag accessors.
class ORVUAncillaryData_Timecode : public ORVUAncillaryData
{
public:
    ORVUAncillaryData_Timecode();
    ORVUAncillaryData_Timecode(const ORVUAncillaryData_Timecode& other);
    explicit ORVUAncillaryData_Timecode(const ORVUAncillaryData_Timecode* other);
    explicit ORVUAncillaryData_Timecode(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Timecode() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    // There is no wire format at this level, so this succeeds without touching the payload; the
    // subclasses override it to write theirs.
    ORVUStatus GeneratePayloadData() override { return ORVU_STATUS_SUCCESS; }
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;

    virtual ORVUAncillaryData_Timecode& operator=(const ORVUAncillaryData_Timecode& other);
    // The digit argument is an index from 0 to 7. The decoders pass the whole received nibble with
    // the default mask, flag bits included: a tens digit needs fewer than four bits, and the time
    // code flags ride in the bits left over.
    virtual ORVUStatus SetTimeHexValue(uint8_t digit, uint8_t value, uint8_t mask = 0x0F);
    virtual ORVUStatus GetTimeHexValue(uint8_t digit, uint8_t& value, uint8_t mask = 0x0F) const;
    virtual ORVUStatus SetTimeDigits(uint8_t hourTens, uint8_t hourUnits, uint8_t minuteTens, uint8_t minuteUnits,
                                     uint8_t secondTens, uint8_t secondUnits, uint8_t frameTens, uint8_t frameUnits);
    virtual ORVUStatus GetTimeDigits(uint8_t& hourTens, uint8_t& hourUnits, uint8_t& minuteTens, uint8_t& minuteUnits,
                                     uint8_t& secondTens, uint8_t& secondUnits, uint8_t& frameTens,
                                     uint8_t& frameUnits) const;
    virtual ORVUStatus SetTime(ORVUAncillaryData_Timecode_Format format, uint32_t hours, uint32_t minutes,
                               uint32_t seconds, uint32_t frames);
    virtual ORVUStatus GetTime(ORVUAncillaryData_Timecode_Format format, uint32_t& hours, uint32_t& minutes,
                               uint32_t& seconds, uint32_t& frames) const;
    virtual ORVUStatus SetTimecode(const ORVUTimeCode& timecode, const ORVUTimeBase& timeBase, bool dropFrame);
    virtual ORVUStatus GetTimecode(ORVUTimeCode& timecode, const ORVUTimeBase& timeBase) const;
    virtual ORVUStatus SetBinaryGroupHexValue(uint8_t group, uint8_t value, uint8_t mask = 0x0F);
    virtual ORVUStatus GetBinaryGroupHexValue(uint8_t group, uint8_t& value, uint8_t mask = 0x0F) const;
    virtual ORVUStatus SetBinaryGroups(uint8_t bg8, uint8_t bg7, uint8_t bg6, uint8_t bg5, uint8_t bg4, uint8_t bg3,
                                       uint8_t bg2, uint8_t bg1);
    virtual ORVUStatus GetBinaryGroups(uint8_t& bg8, uint8_t& bg7, uint8_t& bg6, uint8_t& bg5, uint8_t& bg4,
                                       uint8_t& bg3, uint8_t& bg2, uint8_t& bg1) const;
    // The flag accessors take a format because the 25-frame family carries some flags on other
    // digits than the 30-frame family does. Reading with a different format from the one used to
    // write can therefore return another flag's bit.
    virtual ORVUStatus SetFieldIdFlag(bool flag, ORVUAncillaryData_Timecode_Format format);
    virtual ORVUStatus GetFieldIdFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const;
    virtual ORVUStatus SetDropFrameFlag(bool flag, ORVUAncillaryData_Timecode_Format format);
    virtual ORVUStatus GetDropFrameFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const;
    virtual ORVUStatus SetColorFrameFlag(bool flag, ORVUAncillaryData_Timecode_Format format);
    virtual ORVUStatus GetColorFrameFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const;
    virtual ORVUStatus SetBinaryGroupFlag(uint8_t flags, ORVUAncillaryData_Timecode_Format format);
    virtual ORVUStatus GetBinaryGroupFlag(uint8_t& flags, ORVUAncillaryData_Timecode_Format format) const;
    virtual std::string TimecodeString() const;

    static ORVUAncillaryData_Timecode_Format GetTimecodeFormatFromTimeBase(const ORVUTimeBase& timeBase);
    // Static, so the subclasses hide it rather than override it; a caller has to name the class
    // whose test it wants, as the factory table does.
    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData*) { return ORVUAncDataType_Unknown; }

protected:
    // Not virtual: each class has its own Init, and a constructor runs only the one of its own
    // level. A subclass must therefore call its own after the base part is built.
    void Init();
    std::ostream& PrintTimecode(std::ostream& stream) const;
    // One flag bit: digit index and bit; false for a format above 6.
    ORVUStatus SetFlag(uint8_t digit, uint8_t bit, bool flag);
    ORVUStatus GetFlag(uint8_t digit, uint8_t bit, bool& flag) const;

private:
    // The index is also the order of sending: entry i goes to ATC payload byte 2i and to the low
    // nibble of VITC group i.
    uint8_t mTimeDigits[8];
    // Paired with the digit of the same index: entry i goes to ATC payload byte 2i + 1 and to the
    // high nibble of VITC group i.
    uint8_t mBinaryGroups[8];
};

class ORVUAncillaryData_Timecode_ATC : public ORVUAncillaryData_Timecode
{
public:
    ORVUAncillaryData_Timecode_ATC();
    ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData_Timecode_ATC& other);
    explicit ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData_Timecode_ATC* other);
    // Stamps the ATC identity and zeroes both DBB bytes, but decodes nothing; ParsePayloadData
    // must run before the digits and DBB values reflect the packet.
    explicit ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Timecode_ATC() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    ORVUStatus GeneratePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_Timecode_ATC& operator=(const ORVUAncillaryData_Timecode_ATC& other);
    virtual ORVUStatus SetDBB1(uint8_t value);
    virtual ORVUStatus GetDBB1(uint8_t& value) const;
    virtual ORVUStatus SetDBB2(uint8_t value);
    virtual ORVUStatus GetDBB2(uint8_t& value) const;
    virtual ORVUStatus SetDBB(uint8_t dbb1, uint8_t dbb2);
    virtual ORVUStatus GetDBB(uint8_t& dbb1, uint8_t& dbb2) const;
    // Unlike SetDBB1, this can also move the packet to another line.
    virtual ORVUStatus SetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type);
    virtual ORVUStatus GetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType& type) const;

    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    void Init();

private:
    // Sent least significant bit first, bit k in payload byte k. A value of 1 (VITC1) thus sets
    // bit 3 of byte 0 alone.
    uint8_t mDBB1;
    // Sent like mDBB1 but in the second half of the payload: bit k goes in byte 8 + k.
    uint8_t mDBB2;
};

class ORVUAncillaryData_Timecode_VITC : public ORVUAncillaryData_Timecode
{
public:
    ORVUAncillaryData_Timecode_VITC();
    ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData_Timecode_VITC& other);
    explicit ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData_Timecode_VITC* other);
    // Keeps the received packet's line: field 2 time code stays on line 277.
    explicit ORVUAncillaryData_Timecode_VITC(const ORVUAncillaryData* packet);
    ~ORVUAncillaryData_Timecode_VITC() override = default;

    void Clear() override;
    ORVUAncillaryData* Clone() const override;
    ORVUStatus ParsePayloadData() override;
    ORVUStatus GeneratePayloadData() override;
    std::ostream& Print(std::ostream& stream, bool dumpPayload = false) const override;
    virtual ORVUAncillaryData_Timecode_VITC& operator=(const ORVUAncillaryData_Timecode_VITC& other);
    virtual ORVUAncillaryData_Timecode_VITC_Type GetVITCDataType() const { return mVITCType; }
    // Returns ORVU_STATUS_RANGE for Unknown and leaves the stored type alone, so only Init and
    // DecodeLine put the type back to Unknown.
    virtual ORVUStatus SetVITCDataType(ORVUAncillaryData_Timecode_VITC_Type type);

    static std::string VITCTypeToString(ORVUAncillaryData_Timecode_VITC_Type type);
    static ORVUAncDataType RecognizeThisAncillaryData(const ORVUAncillaryData* packet);

protected:
    // With setLine false the location line is left as it stands, which is what the packet
    // constructor needs for a real packet.
    void Init(bool setLine = true);
    // The buffer must hold 720 bytes, and all of them are written.
    ORVUStatus EncodeLine(uint8_t* samples) const;
    // The buffer must hold 720 bytes. The type is reset at the start, but digits and groups change
    // only when the whole line decodes and its CRC gives a known remainder.
    bool DecodeLine(const uint8_t* samples);

private:
    // Unknown is encoded with the unmodified CRC, just like Timecode, so such a line decodes as
    // Timecode.
    ORVUAncillaryData_Timecode_VITC_Type mVITCType;
};
