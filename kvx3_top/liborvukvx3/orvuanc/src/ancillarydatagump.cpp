// The device's GUMP form of one packet: FF, two location bytes, DID, SID, DC, payload,
// 8-bit checksum. Raw payloads longer than 255 bytes are written as a run of pieces.
#include <algorithm>

#include "ancillarydata.h"
#include "ancreport.h"

namespace {

// Counted once per piece, so an empty digital packet takes 7 bytes. It is also the least a
// received buffer must hold before its DC byte may be read.
constexpr uint32_t kGumpOverhead = 7;     // start, two location bytes, DID, SID, DC, checksum
constexpr uint32_t kMaxGumpPayload = 255; // DC is one byte

} // namespace

uint8_t ORVUAncillaryData::GetGUMPHeaderByte2() const
{
    return uint8_t(0x80 | (IsRaw() ? 0x40 : 0) | (IsLumaChannel() ? 0x20 : 0) |
                   (GetLocationHorizOffset() == ORVU_ANCHOFF_ANYHANC ? 0x10 : 0) |
                   ((GetLocationLineNumber() >> 7) & 0x0F));
}

uint8_t ORVUAncillaryData::GetGUMPHeaderByte3() const
{
    return uint8_t(GetLocationLineNumber() & 0x7F);
}

// Reads one packet from the front of the buffer and reports in consumed how far the caller may
// step. The packet is cleared first, so a failure leaves no fields of an earlier packet. Truncated
// input consumes the whole buffer; a null pointer or a missing start byte consumes nothing.
ORVUStatus ORVUAncillaryData::InitWithReceivedData(const uint8_t* bytes, uint32_t byteCount,
                                                   const ORVUAncDataLoc& defaultLocation,
                                                   uint32_t& consumed)
{
    using orvuanc::hex;
    Clear();
    if (!bytes)
    {
        consumed = 0;
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "InitWithReceivedData",
                            [](std::ostream& s) { s << "ORVU_STATUS_NULL: NULL pointer"; });
        return ORVU_STATUS_NULL;
    }
    // Must come before the read of bytes[5], which a shorter buffer may not have.
    if (byteCount < kGumpOverhead)
    {
        consumed = byteCount;
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "InitWithReceivedData", [&](std::ostream& s) {
            s << "ORVU_STATUS_RANGE: Buffer size " << byteCount << " smaller than " << kGumpOverhead
              << " bytes";
        });
        return ORVU_STATUS_RANGE;
    }
    // Not an error: the status is success, the packet stays cleared and consumed is 0. A caller
    // that walks a buffer has to stop on consumed == 0 as well as on a failing status.
    if (bytes[0] != 0xFF)
    {
        consumed = 0;
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Debug, "InitWithReceivedData", [&](std::ostream& s) {
            s << "No data:  First GUMP byte is " << hex(bytes[0]) << ", expected 0xFF";
        });
        return ORVU_STATUS_SUCCESS;
    }
    const uint32_t dc = bytes[5];
    if (byteCount < dc + kGumpOverhead)
    {
        consumed = byteCount;
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "InitWithReceivedData", [&](std::ostream& s) {
            s << "ORVU_STATUS_RANGE: Reported packet size " << dc + kGumpOverhead
              << " [bytes] extends past end of buffer " << byteCount << " by "
              << dc + kGumpOverhead - byteCount << " byte(s)";
        });
        return ORVU_STATUS_RANGE;
    }
    SetDID(bytes[3]);
    SetSID(bytes[4]);
    SetChecksum(bytes[6 + dc]);
    // The default goes in first and the header bits then overwrite parts of it. The video link has
    // no place in the header, so it comes from the default in either case.
    SetDataLocation(defaultLocation);
    if (bytes[1] & 0x80)
    {
        SetLocationDataStream(ORVUAncDataStream_1);
        SetDataCoding((bytes[1] & 0x40) ? ORVUAncDataCoding_Raw : ORVUAncDataCoding_Digital);
        SetLocationDataChannel((bytes[1] & 0x20) ? ORVUAncDataChannel_Y : ORVUAncDataChannel_C);
        SetLocationHorizOffset((bytes[1] & 0x10) ? ORVU_ANCHOFF_ANYHANC : ORVU_ANCHOFF_ANYVANC);
        SetLocationLineNumber(uint16_t((bytes[1] & 0x0F) << 7 | (bytes[2] & 0x7F)));
        SetBufferFormat(ORVUAncBufferFormat_SDI);
    }
    ORVUStatus status = ORVU_STATUS_SUCCESS;
    if (dc > 0)
    {
        status = AllocDataMemory(dc);
        if (status >= 0)
            std::copy_n(bytes + 6, dc, mPayload.begin());
    }
    // Set even when the payload allocation failed, so the caller can still step over this packet.
    consumed = dc + kGumpOverhead;
    ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Debug, "InitWithReceivedData",
                        [&](std::ostream& s) { s << "Set from GUMP buffer OK: " << orvuanc::packetText(*this, 32); });
    return status;
}

ORVUStatus ORVUAncillaryData::InitWithReceivedData(const std::vector<uint8_t>& bytes,
                                                   const ORVUAncDataLoc& defaultLocation)
{
    // Returns before the pointer overload runs, so an empty vector does not clear the packet.
    if (bytes.empty())
        return ORVU_STATUS_NULL;
    uint32_t consumed = 0;
    // The clamp keeps a huge size from wrapping to a small one in the cast.
    return InitWithReceivedData(bytes.data(), uint32_t(std::min<size_t>(bytes.size(), UINT32_MAX)),
                                defaultLocation, consumed);
}

// Size in bytes of what GenerateTransmitData writes. A coding that is neither digital nor raw
// fails with size 0.
ORVUStatus ORVUAncillaryData::GetRawPacketSize(uint32_t& size) const
{
    size = 0;
    const uint32_t dc = GetDC();
    if (IsDigital())
    {
        // A digital packet's DC is one byte: a longer payload has no GUMP form.
        if (dc > kMaxGumpPayload)
        {
            ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GetRawPacketSize", [&](std::ostream& s) {
                s << "Illegal packet size " << dc << ", exceeds 255: " << orvuanc::packetText(*this, 32);
            });
            return ORVU_STATUS_RANGE;
        }
        size = dc + kGumpOverhead;
        return ORVU_STATUS_SUCCESS;
    }
    if (IsRaw())
    {
        // Rounds the piece count up: 255 bytes make one piece (262 in all), 256 make two (270) and
        // 600 make three (621). An empty raw payload has size 0 and still succeeds.
        if (dc)
            size = dc + kGumpOverhead * ((dc + kMaxGumpPayload - 1) / kMaxGumpPayload);
        return ORVU_STATUS_SUCCESS;
    }
    return ORVU_STATUS_FAIL;
}

ORVUStatus ORVUAncillaryData::GenerateTransmitData(uint8_t* buffer, uint32_t bufferSize,
                                                   uint32_t& written)
{
    // Runs before the size is taken, because GetRawPacketSize depends on the DC that this call
    // leaves.
    ORVUStatus status = GeneratePayloadData();
    written = 0;
    uint32_t size = 0;
    const ORVUStatus sizeStatus = GetRawPacketSize(size);
    // The other failure, an unknown coding, leaves size at 0 and is caught by the next test.
    if (sizeStatus == ORVU_STATUS_RANGE)
        return sizeStatus;
    if (size == 0)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GenerateTransmitData", [&](std::ostream& s) {
            s << "ORVU_STATUS_FAIL: nothing to do -- raw packet size is zero: " << orvuanc::packetText(*this, 32);
        });
        return ORVU_STATUS_FAIL;
    }
    if (!buffer || bufferSize < size)
    {
        ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Error, "GenerateTransmitData", [&](std::ostream& s) {
            s << "ORVU_STATUS_FAIL: " << bufferSize << "-byte client buffer too small to hold "
              << size << " byte(s): " << orvuanc::packetText(*this, 32);
        });
        return ORVU_STATUS_FAIL;
    }
    // Shared by the pieces of a raw packet, so each repeats the same location, DID and SID.
    const uint8_t header[5] = {0xFF, GetGUMPHeaderByte2(), GetGUMPHeaderByte3(), GetDID(), GetSID()};
    const uint32_t dc = GetDC();
    if (IsDigital())
    {
        std::copy_n(header, 5, buffer);
        buffer[5] = uint8_t(dc);
        status = GetPayloadData(buffer + 6, dc);
        buffer[6 + dc] = Calculate8BitChecksum();
    }
    else
    {
        const uint8_t* payload = GetPayloadData();
        const uint8_t checksum = GetChecksum();
        uint8_t* out = buffer;
        // A payload of 600 bytes goes out as pieces of 255, 255 and 90, or 262 + 262 + 97 = 621
        // bytes, the size checked against the buffer above. Each piece ends with the packet's
        // stored checksum, whereas the digital branch calculates one.
        for (uint32_t start = 0; start < dc; start += kMaxGumpPayload)
        {
            const uint32_t piece = std::min(kMaxGumpPayload, dc - start);
            out = std::copy_n(header, 5, out);
            *out++ = uint8_t(piece);
            out = std::copy_n(payload + start, piece, out);
            *out++ = checksum;
        }
    }
    written = size;
    ORVU_ANCDATA_REPORT(ORVU_DebugSeverity_Debug, "GenerateTransmitData", [&](std::ostream& s) {
        s << written << " byte(s) generated: " << orvuanc::packetText(*this, 32);
    });
    return status;
}
