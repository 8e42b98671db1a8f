/*
 * Reads the recording state, and for one of the two formats a valid-frame flag, from camera status
 * packets that share a DID. The static recognizers match a packet by coding, IDs and exact length,
 * and the packet constructor then copies it with its flags at their defaults. The flags reflect
 * the payload only after ParsePayloadData has run. A packet of the wrong length fails to parse and
 * goes back to the defaults.
 */
#include "ancillarydata_framestatus.h"

#include <new>
#include <ostream>

namespace {

constexpr uint8_t kFrameStatusDID = 0x52;
constexpr uint8_t kSID524D = 0x4D;
constexpr uint8_t kSID5251 = 0x51;
// Exact payload lengths. Recognition and parsing both insist on them, which also keeps the fixed
// byte indexes used below within the payload.
constexpr uint32_t kDC524D = 11;
constexpr uint32_t kDC5251 = 8;

// Shared test for both formats. A null packet gives Unknown, and so does a packet with the right
// IDs but another length.
ORVUAncDataType recogniseFrameStatus(const ORVUAncillaryData* packet, uint8_t sid, uint32_t dc,
                                     ORVUAncDataType type)
{
    if (packet && packet->IsDigital() && packet->GetDID() == kFrameStatusDID &&
        packet->GetSID() == sid && packet->GetDC() == dc)
        return type;
    return ORVUAncDataType_Unknown;
}

std::ostream& printRecording(std::ostream& stream, bool recording)
{
    return stream << "\nRecording: " << (recording ? "Active" : "Inactive");
}

} // namespace

// ---- 524D

ORVUAncillaryData_FrameStatusInfo524D::ORVUAncillaryData_FrameStatusInfo524D() { Init(); }

ORVUAncillaryData_FrameStatusInfo524D::ORVUAncillaryData_FrameStatusInfo524D(
    const ORVUAncillaryData_FrameStatusInfo524D& other)
    : ORVUAncillaryData(other), mRecording(other.mRecording)
{
}

// Init gives the fields defined values first, so a null pointer yields a default packet.
ORVUAncillaryData_FrameStatusInfo524D::ORVUAncillaryData_FrameStatusInfo524D(
    const ORVUAncillaryData_FrameStatusInfo524D* other)
{
    Init();
    if (other)
        *this = *other;
}

// The payload is copied but not read here: mRecording stays false until ParsePayloadData is
// called.
ORVUAncillaryData_FrameStatusInfo524D::ORVUAncillaryData_FrameStatusInfo524D(const ORVUAncillaryData* packet)
    : ORVUAncillaryData(packet)
{
    Init();
}

// Writes the IDs as well as the type, so even an object built from nothing carries the right DID
// and SID. The payload is not touched.
void ORVUAncillaryData_FrameStatusInfo524D::Init()
{
    SetDID(kFrameStatusDID);
    SetSID(kSID524D);
    SetDataCoding(ORVUAncDataCoding_Digital);
    SetAncillaryDataType(ORVUAncDataType_FrameStatusInfo524D);
    mRecording = false;
}

void ORVUAncillaryData_FrameStatusInfo524D::Clear()
{
    // The base goes first, since Init has to set the IDs, coding and type again after the base has
    // been cleared.
    ORVUAncillaryData::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_FrameStatusInfo524D::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_FrameStatusInfo524D(*this);
}

ORVUAncillaryData_FrameStatusInfo524D& ORVUAncillaryData_FrameStatusInfo524D::operator=(
    const ORVUAncillaryData_FrameStatusInfo524D& other)
{
    if (this != &other)
    {
        ORVUAncillaryData::operator=(other);
        mRecording = other.mRecording;
    }
    return *this;
}

ORVUStatus ORVUAncillaryData_FrameStatusInfo524D::ParsePayloadData()
{
    if (GetDC() != kDC524D)
    {
        // Drops the result of an earlier parse, so a failed one cannot leave a stale Active.
        mRecording = false;
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    // Index 10 is the last of the 11 bytes. Either of the two low bits means recording: 0x02 gives
    // true, 0x04 gives false.
    mRecording = (GetPayloadByteAtIndex(10) & 0x03) != 0;
    SetReceiveDataValid(true);
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_FrameStatusInfo524D::Print(std::ostream& stream, bool dumpPayload) const
{
    ORVUAncillaryData::Print(stream, dumpPayload);
    return printRecording(stream, IsRecording());
}

ORVUAncDataType ORVUAncillaryData_FrameStatusInfo524D::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    return recogniseFrameStatus(packet, kSID524D, kDC524D, ORVUAncDataType_FrameStatusInfo524D);
}

// ---- 5251

ORVUAncillaryData_FrameStatusInfo5251::ORVUAncillaryData_FrameStatusInfo5251() { Init(); }

ORVUAncillaryData_FrameStatusInfo5251::ORVUAncillaryData_FrameStatusInfo5251(
    const ORVUAncillaryData_FrameStatusInfo5251& other)
    : ORVUAncillaryData(other), mRecording(other.mRecording), mValidFrame(other.mValidFrame)
{
}

ORVUAncillaryData_FrameStatusInfo5251::ORVUAncillaryData_FrameStatusInfo5251(
    const ORVUAncillaryData_FrameStatusInfo5251* other)
{
    Init();
    if (other)
        *this = *other;
}

ORVUAncillaryData_FrameStatusInfo5251::ORVUAncillaryData_FrameStatusInfo5251(const ORVUAncillaryData* packet)
    : ORVUAncillaryData(packet)
{
    Init();
}

void ORVUAncillaryData_FrameStatusInfo5251::Init()
{
    SetDID(kFrameStatusDID);
    SetSID(kSID5251);
    SetDataCoding(ORVUAncDataCoding_Digital);
    SetAncillaryDataType(ORVUAncDataType_FrameStatusInfo5251);
    mRecording = false;
    // A frame counts as valid until a parsed packet says otherwise.
    mValidFrame = true;
}

void ORVUAncillaryData_FrameStatusInfo5251::Clear()
{
    ORVUAncillaryData::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_FrameStatusInfo5251::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_FrameStatusInfo5251(*this);
}

ORVUAncillaryData_FrameStatusInfo5251& ORVUAncillaryData_FrameStatusInfo5251::operator=(
    const ORVUAncillaryData_FrameStatusInfo5251& other)
{
    if (this != &other)
    {
        ORVUAncillaryData::operator=(other);
        mRecording = other.mRecording;
        mValidFrame = other.mValidFrame;
    }
    return *this;
}

ORVUStatus ORVUAncillaryData_FrameStatusInfo5251::ParsePayloadData()
{
    if (GetDC() != kDC5251)
    {
        // The same defaults as in Init, so a failed parse looks like a packet not yet parsed,
        // apart from the receive flag.
        mRecording = false;
        mValidFrame = true;
        SetReceiveDataValid(false);
        return ORVU_STATUS_FAIL;
    }
    const uint8_t flags = GetPayloadByteAtIndex(0);
    // Bits 5 and 6 are tested together, and only the pattern with bit 5 set and bit 6 clear means
    // recording: 0x20 gives true, while 0x00, 0x40 and 0x60 give false.
    mRecording = (flags & 0x60) == 0x20;
    // Bit 7 is inverted: set means the frame is not valid. A flags byte of 0xA0 thus reads as
    // recording with an invalid frame.
    mValidFrame = (flags & 0x80) == 0;
    SetReceiveDataValid(true);
    return ORVU_STATUS_SUCCESS;
}

std::ostream& ORVUAncillaryData_FrameStatusInfo5251::Print(std::ostream& stream, bool dumpPayload) const
{
    ORVUAncillaryData::Print(stream, dumpPayload);
    // Only the recording state is printed; the valid-frame flag has to be read through
    // IsValidFrame.
    return printRecording(stream, IsRecording());
}

ORVUAncDataType ORVUAncillaryData_FrameStatusInfo5251::RecognizeThisAncillaryData(const ORVUAncillaryData* packet)
{
    return recogniseFrameStatus(packet, kSID5251, kDC5251, ORVUAncDataType_FrameStatusInfo5251);
}
