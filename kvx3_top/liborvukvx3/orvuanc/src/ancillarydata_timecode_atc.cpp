// ST 12-2 ancillary time code: 16 bytes, one digit or binary group nibble in bits 7-4 of each
// and one distributed binary bit (DBB1 for bytes 0-7, DBB2 for 8-15) in bit 3.
#include <new>
#include <ostream>

#include "ancillarydata_timecode.h"
#include "ancreport.h"

namespace {

constexpr uint8_t kAtcDID = 0x60;
constexpr uint8_t kAtcSID = 0x60;
// Eight digits and eight binary groups, one nibble to a byte.
constexpr uint32_t kAtcPayloadBytes = 16;
constexpr uint16_t kAtcDefaultLine = 9;

// Guards the cast in GetDBB1PayloadType. A new payload type has to be added here as well as to the
// enum, or it will read back as Unknown.
bool definedPayloadType(uint8_t value)
{
    switch (value)
    {
    case 0: case 1: case 2: case 6: case 7: case 125: case 126: case 127: return true;
    default: return false;
    }
}

} // namespace

ORVUAncillaryData_Timecode_ATC::ORVUAncillaryData_Timecode_ATC() { Init(); }
// Init is not called here, since it would zero the DBB bytes just copied.
ORVUAncillaryData_Timecode_ATC::ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData_Timecode_ATC& other)
    : ORVUAncillaryData_Timecode(other), mDBB1(other.mDBB1), mDBB2(other.mDBB2)
{
}
ORVUAncillaryData_Timecode_ATC::ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData_Timecode_ATC* other)
{
    // Init comes first so that a null source still leaves a valid empty ATC packet with both DBB
    // bytes set.
    Init();
    if (other)
        *this = *other;
}
ORVUAncillaryData_Timecode_ATC::ORVUAncillaryData_Timecode_ATC(const ORVUAncillaryData* packet)
    : ORVUAncillaryData_Timecode(packet)
{
    Init();
}

// Leaves the line number, the time digits and the binary groups alone; it covers only the packet
// identity and the DBB bytes.
void ORVUAncillaryData_Timecode_ATC::Init()
{
    SetDID(kAtcDID);
    SetSID(kAtcSID);
    SetDataCoding(ORVUAncDataCoding_Digital);
    SetAncillaryDataType(ORVUAncDataType_Timecode_ATC);
    mDBB1 = 0;
    mDBB2 = 0;
}

void ORVUAncillaryData_Timecode_ATC::Clear()
{
    // The base is cleared first, then Init puts back the ATC identity on top of whatever the base
    // clear leaves.
    ORVUAncillaryData_Timecode::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Timecode_ATC::Clone() const
{
    // The caller owns the copy; the result is null if the allocation fails.
    return new (std::nothrow) ORVUAncillaryData_Timecode_ATC(*this);
}

ORVUAncillaryData_Timecode_ATC& ORVUAncillaryData_Timecode_ATC::operator=(const ORVUAncillaryData_Timecode_ATC& other)
{
    if (this != &other)
    {
        ORVUAncillaryData_Timecode::operator=(other);
        mDBB1 = other.mDBB1;
        mDBB2 = other.mDBB2;
    }
    return *this;
}

ORVUStatus ORVUAncillaryData_Timecode_ATC::SetDBB1(uint8_t value)
{
    mDBB1 = value;
    return ORVU_STATUS_SUCCESS;
}
ORVUStatus ORVUAncillaryData_Timecode_ATC::GetDBB1(uint8_t& value) const
{
    value = mDBB1;
    return ORVU_STATUS_SUCCESS;
}
ORVUStatus ORVUAncillaryData_Timecode_ATC::SetDBB2(uint8_t value)
{
    mDBB2 = value;
    return ORVU_STATUS_SUCCESS;
}
ORVUStatus ORVUAncillaryData_Timecode_ATC::GetDBB2(uint8_t& value) const
{
    value = mDBB2;
    return ORVU_STATUS_SUCCESS;
}
ORVUStatus ORVUAncillaryData_Timecode_ATC::SetDBB(uint8_t dbb1, uint8_t dbb2)
{
    // Both bytes go through the virtual setters, so a subclass that overrides one of them also
    // sees values set here and by ParsePayloadData.
    SetDBB1(dbb1);
    return SetDBB2(dbb2);
}
ORVUStatus ORVUAncillaryData_Timecode_ATC::GetDBB(uint8_t& dbb1, uint8_t& dbb2) const
{
    GetDBB1(dbb1);
    return GetDBB2(dbb2);
}

ORVUStatus ORVUAncillaryData_Timecode_ATC::SetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType type)
{
    if (type != ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_VITC2)
        SetLocationLineNumber(kAtcDefaultLine);
    return SetDBB1(uint8_t(type));
}

ORVUStatus ORVUAncillaryData_Timecode_ATC::GetDBB1PayloadType(ORVUAncillaryData_Timecode_ATC_DBB1PayloadType& type) const
{
    uint8_t value = 0;
    GetDBB1(value);
    type = definedPayloadType(value) ? ORVUAncillaryData_Timecode_ATC_DBB1PayloadType(value)
                                     : ORVUAncillaryData_Timecode_ATC_DBB1PayloadType_Unknown;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode_ATC::GeneratePayloadData()
{
    SetDID(kAtcDID);
    SetSID(kAtcSID);
    SetLocationHorizOffset(ORVU_ANCHOFF_ANYHANC);
    // Allocation comes before MutablePayload, because the loop below writes all 16 bytes into that
    // buffer.
    const ORVUStatus status = AllocDataMemory(kAtcPayloadBytes);
    if (status < 0)
        return status;
    uint8_t dbb[2] = {};
    GetDBB(dbb[0], dbb[1]);
    uint8_t* payload = MutablePayload();
    for (uint8_t i = 0; i < 8; ++i)
    {
        uint8_t digit = 0, group = 0;
        GetTimeHexValue(i, digit);
        GetBinaryGroupHexValue(i, group);
        // k0 and k1 are the payload bytes of digit i and group i. They also pick the DBB bit: k /
        // 8 selects the byte and k % 8 the bit, so i = 5 gives bytes 10 and 11, which carry DBB2
        // bits 2 and 3.
        const uint8_t k0 = uint8_t(2 * i), k1 = uint8_t(2 * i + 1);
        // Digit 9 with its DBB bit set becomes 0x98; bits 2-0 stay zero.
        payload[k0] = uint8_t(digit << 4 | ((dbb[k0 / 8] >> (k0 % 8)) & 1) << 3);
        payload[k1] = uint8_t(group << 4 | ((dbb[k1 / 8] >> (k1 % 8)) & 1) << 3);
    }
    // The checksum comes last because it must cover the finished payload.
    SetChecksum(Calculate8BitChecksum());
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode_ATC::ParsePayloadData()
{
    // A short packet is refused before any digit is touched: Init resets the identity and DBB
    // bytes, while stored digits and groups stay. A longer payload is accepted and the bytes past
    // 16 are ignored.
    if (GetDC() < kAtcPayloadBytes)
    {
        Init();
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    // Must start at zero, since the loop ORs in one bit per payload byte.
    uint8_t dbb[2] = {};
    for (uint8_t i = 0; i < 8; ++i)
    {
        const uint8_t k0 = uint8_t(2 * i), k1 = uint8_t(2 * i + 1);
        const uint8_t b0 = GetPayloadByteAtIndex(k0), b1 = GetPayloadByteAtIndex(k1);
        // The reverse of GeneratePayloadData: 0x98 in byte 2 gives digit 1 the value 9 and sets
        // bit 2 of DBB1. Bits 2-0 are not looked at.
        SetTimeHexValue(i, b0 >> 4);
        SetBinaryGroupHexValue(i, b1 >> 4);
        dbb[k0 / 8] = uint8_t(dbb[k0 / 8] | ((b0 >> 3) & 1) << (k0 % 8));
        dbb[k1 / 8] = uint8_t(dbb[k1 / 8] | ((b1 >> 3) & 1) << (k1 % 8));
    }
    // Stores the raw bytes and not a payload type, so the received line number is kept.
    SetDBB(dbb[0], dbb[1]);
    SetReceiveDataValid(true);
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_Timecode_ATC::Print(std::ostream& stream, bool dumpPayload) const
{
    ORVUAncillaryData_Timecode::Print(stream, dumpPayload);
    uint8_t dbb1 = 0, dbb2 = 0;
    GetDBB(dbb1, dbb2);
    return stream << "\nDBB1: " << orvuanc::hex(dbb1) << "\nDBB2: " << orvuanc::hex(dbb2);
}

ORVUAncDataType ORVUAncillaryData_Timecode_ATC::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    // Asks for exactly 16 bytes, which is stricter than ParsePayloadData, where 16 is the minimum.
    if (packet && packet->IsDigital() && packet->GetDID() == kAtcDID && packet->GetSID() == kAtcSID &&
        packet->GetDC() == kAtcPayloadBytes)
        return ORVUAncDataType_Timecode_ATC;
    return ORVUAncDataType_Unknown;
}
