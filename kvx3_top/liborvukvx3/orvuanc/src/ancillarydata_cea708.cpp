/*
 * Recognizes, checks and labels CEA-708 caption packets without decoding the captions in them. A
 * received packet is first matched by space, IDs and channel, then copied through the packet
 * constructor, and parsing only asks whether it is empty. For output the payload has to be in
 * place before GeneratePayloadData, which adds the IDs and the checksum.
 */
#include "ancillarydata_cea708.h"

#include <new>
#include <ostream>

#include "ancreport.h"

namespace {

constexpr uint8_t kCea708DID = 0x61;
constexpr uint8_t kCea708SID = 0x01;

} // namespace

ORVUAncillaryData_Cea708::ORVUAncillaryData_Cea708() { Init(); }
ORVUAncillaryData_Cea708::ORVUAncillaryData_Cea708(const ORVUAncillaryData_Cea708& other) : ORVUAncillaryData(other) {}
ORVUAncillaryData_Cea708::ORVUAncillaryData_Cea708(const ORVUAncillaryData_Cea708* other)
{
    Init();
    if (other)
        *this = *other;
}
// Init follows the base copy so that the CEA-708 type replaces whatever type the generic packet
// had.
ORVUAncillaryData_Cea708::ORVUAncillaryData_Cea708(const ORVUAncillaryData* packet) : ORVUAncillaryData(packet)
{
    Init();
}

void ORVUAncillaryData_Cea708::Init() { SetAncillaryDataType(ORVUAncDataType_Cea708); }

void ORVUAncillaryData_Cea708::Clear()
{
    // The base is cleared first; Init then puts the type back, so a cleared object is still a
    // CEA-708 packet.
    ORVUAncillaryData::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Cea708::Clone() const
{
    // Gives null when memory runs out. The caller owns the copy.
    return new (std::nothrow) ORVUAncillaryData_Cea708(*this);
}

ORVUAncillaryData_Cea708& ORVUAncillaryData_Cea708::operator=(const ORVUAncillaryData_Cea708& other)
{
    ORVUAncillaryData::operator=(other);
    return *this;
}

ORVUStatus ORVUAncillaryData_Cea708::GeneratePayloadData()
{
    SetDID(kCea708DID);
    SetSID(kCea708SID);
    // Has to come last, because the checksum covers the DID and SID set just above.
    SetChecksum(Calculate8BitChecksum());
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Cea708::ParsePayloadData()
{
    if (IsEmpty())
    {
        Init();
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    SetReceiveDataValid(true);
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_Cea708::Print(std::ostream& stream, bool dumpPayload) const
{
    stream << IDAsString() << "(" << ORVUAncDataCodingToString(GetDataCoding()) << ")\n";
    return ORVUAncillaryData::Print(stream, dumpPayload);
}

ORVUAncDataType ORVUAncillaryData_Cea708::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    if (!packet || packet->GetLocationVideoSpace() != ORVUAncDataSpace_VANC || packet->GetDID() != kCea708DID ||
        packet->GetSID() != kCea708SID)
        return ORVUAncDataType_Unknown;
    const ORVUAncDataChannel channel = packet->GetLocationDataChannel();
    if (channel != ORVUAncDataChannel_C && channel != ORVUAncDataChannel_Y)
        return ORVUAncDataType_Unknown;
    // Captions are expected on luma, so a chroma packet is accepted but reported.
    if (channel == ORVUAncDataChannel_C)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Warning, "RecognizeThisAncillaryData",
                            [](std::ostream& s) { s << "CEA708 packet on C-channel"; });
    return ORVUAncDataType_Cea708;
}
