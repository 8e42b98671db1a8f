// A list from and to the card's two anc regions: GUMP packets back to back, or (on ST 2110
// devices) RTP anc payloads one after another.
#include <algorithm>
#include <cstring>

#include "ancillarydatafactory.h"
#include "ancillarylist.h"
#include "ancreport.h"
#include "kvx3buffer.h"
#include "anctransmitbuffer.h"
#include "rtpancheaders.h"

namespace {

// Fields a GUMP header does not carry.
const ORVUAncDataLoc kDefaultGumpLocation(ORVUAncDataLink_A, ORVUAncDataStream_1,
                                          ORVUAncDataChannel_Y, 9, 0);

// Consecutive stray words that end the walk of an RTP buffer.
constexpr uint32_t kMaxStrayWords = 3;

// Decides whether a raw packet continues the one before it: link, stream, channel, line and
// horizontal offset must all agree. Only the earlier packet is tested for being raw, so the caller
// has to establish that for the new one first.
bool sameRawRun(const ORVUAncillaryData& last, const ORVUAncillaryData& next)
{
    return last.IsRaw() && last.GetLocationLineNumber() == next.GetLocationLineNumber() &&
           last.GetLocationHorizOffset() == next.GetLocationHorizOffset() &&
           last.GetLocationVideoLink() == next.GetLocationVideoLink() &&
           last.GetLocationDataStream() == next.GetLocationDataStream() &&
           last.GetLocationDataChannel() == next.GetLocationDataChannel();
}

} // namespace

// Zeroes a buffer over its largest multiple of 8 bytes (buffers under 8 bytes stay).
void orvuancZeroTransmitBuffer(KVX3Buffer& buffer)
{
    // Rounding down to 8 leaves a short tail untouched: a 100-byte buffer is cleared over its
    // first 96 bytes and keeps the last 4.
    if (!buffer.IsNULL() && buffer.GetByteCount() >= 8)
        std::memset(buffer.GetHostPointer(), 0, buffer.GetByteCount() & ~7u);
}

bool ORVUAncillaryList::BufferHasGUMPData(const KVX3Buffer& buffer)
{
    // One byte is enough to tell the two layouts apart. An RTP header starts with version 2 in its
    // top two bits (binary 10), so its first byte can never be 0xFF.
    return !buffer.IsNULL() && *static_cast<const uint8_t*>(buffer.GetHostPointer()) == 0xFF;
}

// Walks back-to-back GUMP packets, decoding each into a scratch packet and then turning it into a
// typed one owned by the list. A decoding error returns at once, and packets appended before it
// stay in the list. Null or empty input gives ORVU_STATUS_NULL, which AddFromDeviceAncBuffer turns
// into success.
ORVUStatus ORVUAncillaryList::AddReceivedAncillaryData(const uint8_t* bytes, uint32_t byteCount,
                                                       uint32_t frameNumber)
{
    if (!bytes || byteCount == 0)
        return ORVU_STATUS_NULL;
    ORVUAncillaryData scratch;
    ORVUStatus result = ORVU_STATUS_SUCCESS;
    uint32_t remaining = byteCount;
    const uint8_t* cursor = bytes;
    while (remaining)
    {
        uint32_t consumed = 0;
        const ORVUStatus status = scratch.InitWithReceivedData(cursor, remaining, kDefaultGumpLocation, consumed);
        if (status < 0)
            return status;
        // With nothing consumed the cursor could not move and the loop would never end, so the
        // walk stops here with the decoder's own status.
        if (consumed == 0)
            return status;
        result = ORVU_STATUS_SUCCESS;
        ORVUAncDataType type = ORVUAncDataType_Unknown;
        bool make = true;
        if (scratch.IsDigital())
            type = ORVUAncillaryDataFactory::GuessAncillaryDataType(scratch);
        else if (scratch.IsRaw())
        {
            // A raw line may arrive as several consecutive packets. When the list's last packet
            // has the same location, the new payload is joined to it and no new packet is made.
            // Otherwise the type comes from the analog line lookup, since raw data has no DID or
            // SID to guess from.
            ORVUAncillaryData* last = IsEmpty() ? nullptr : GetAncillaryDataAtIndex(CountAncillaryData() - 1);
            if (last && sameRawRun(*last, scratch))
            {
                last->AppendPayload(scratch);
                make = false;
            }
            else
                type = GetAnalogAncillaryDataType(scratch);
        }
        else
            make = false;
        if (make)
        {
            ORVUAncillaryData* packet = ORVUAncillaryDataFactory::Create(type, scratch);
            if (!packet)
                result = ORVU_STATUS_FAIL;
            else
            {
                packet->SetBufferFormat(ORVUAncBufferFormat_SDI);
                // A frame number of 0 means the caller gave none, and a frame ID the packet
                // already has is not overwritten.
                if (frameNumber && packet->GetFrameID() == 0)
                    packet->SetFrameID(frameNumber);
                // The order matters: DropIfEmpty destroys a packet without payload and returns
                // true, so the short circuit keeps AppendOwned from touching a deleted pointer.
                // AppendOwned deletes the packet itself when it fails, so nothing is freed here in
                // either case.
                if (!DropIfEmpty(packet) && AppendOwned(packet) < 0)
                    result = ORVU_STATUS_FAIL;
            }
        }
        cursor += consumed;
        // The clamp keeps the unsigned count from wrapping if the decoder reports more bytes than
        // were left. It then becomes 0 and the loop ends before the cursor is read again.
        remaining -= std::min(consumed, remaining);
        scratch.Clear();
    }
    return result;
}

// Adds the packets of one region to the list without clearing it. The first byte selects the
// layout: GUMP goes to the byte overload in one call, anything else is walked as RTP packets that
// go one at a time to the word overload. The frame number serves only GUMP data, as RTP packets
// take their frame ID from the header's time stamp.
ORVUStatus ORVUAncillaryList::AddFromDeviceAncBuffer(const KVX3Buffer& buffer, ORVUAncillaryList& list,
                                                     uint32_t frameNumber)
{
    const uint32_t before = list.CountAncillaryData();
    ORVUStatus result = ORVU_STATUS_SUCCESS;
    if (BufferHasGUMPData(buffer))
    {
        result = list.AddReceivedAncillaryData(static_cast<const uint8_t*>(buffer.GetHostPointer()),
                                               buffer.GetByteCount(), frameNumber);
        if (result == ORVU_STATUS_NULL)
            result = ORVU_STATUS_SUCCESS;
    }
    else if (!buffer.IsNULL())
    {
        const uint32_t totalWords = buffer.GetByteCount() / 4;
        uint32_t rtpPacket = 0, wordOffset = 0, stray = 0;
        // The view is a window on the buffer's own memory that moves forward, so each header and
        // its words are read at offset 0 of the view.
        KVX3Buffer view(buffer.GetHostPointer(), buffer.GetByteCount());
        // One RTP packet's words at a time, in one vector whose room stays for the next.
        std::vector<uint32_t> words;
        // Up to three consecutive words that start no RTP header are stepped over one at a time,
        // and the fourth ends the walk. This bridges the pad word WriteRTPPackets may leave: with
        // 4 content words a packet takes 9 words, the next starts at word 10, and the word between
        // counts as one stray.
        while (!view.IsNULL() && stray <= kMaxStrayWords)
        {
            uint32_t step = 1;
            if (ORVURTPAncPayloadHeader::BufferStartsWithRTPHeader(view))
            {
                ++rtpPacket;
                ORVURTPAncPayloadHeader header;
                if (!header.ReadFromBuffer(view))
                {
                    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Warning,
                                        "AddFromDeviceAncBuffer", [&](std::ostream& s) {
                                            s << "On RTP pkt " << rtpPacket
                                              << ", RTP hdr ReadFromBuffer failed at: " << view.AsString(40);
                                        });
                    break;
                }
                // The header's length covers the content only, in bytes, so the 5 header words are
                // added: a length of 40 gives 10 + 5 = 15 words to read and to step over.
                const uint32_t wordCount = header.GetPayloadLength() / 4u + 5u;
                if (!view.GetU32s(words, 0, wordCount))
                {
                    ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Error,
                                        "AddFromDeviceAncBuffer", [&](std::ostream& s) {
                                            s << "On RTP pkt " << rtpPacket << ", GetU32s(" << wordCount
                                              << ") at: " << view.AsString(40);
                                        });
                    // The header declares more words than the view still holds. Packets added from
                    // earlier RTP packets remain in the list.
                    return ORVU_STATUS_BADBUFFERSIZE;
                }
                result = list.AddReceivedAncillaryData(words);
                // Unless the list allows several RTP packets per buffer, the walk ends after the
                // first one decoded.
                if (result < 0 || !list.AllowMultiRTPReceive())
                    break;
                stray = 0;
                step = wordCount;
            }
            else
                ++stray;
            wordOffset += step;
            if (wordOffset >= totalWords)
                break;
            // The window is always set from the start of the buffer with the total offset, and the
            // test above guarantees that at least one whole word remains.
            view.Set(static_cast<const uint8_t*>(buffer.GetHostPointer()) + 4ull * wordOffset,
                     buffer.GetByteCount() - 4 * wordOffset);
            ORVU_ANCLIST_REPORT(ORVU_DebugUnit_Anc2110Rcv, ORVU_DebugSeverity_Debug,
                                "AddFromDeviceAncBuffer", [&](std::ostream& s) {
                                    s << "Moved buffer " << buffer << " forward by " << step
                                      << " U32s: " << view.AsString(20);
                                });
        }
    }
    const uint32_t gained = list.CountAncillaryData() - before;
    if (result < 0)
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Error, "AddFromDeviceAncBuffer",
                            [&](std::ostream& s) { s << ORVUStatusToString(result) << ": " << gained << " pkts added"; });
    else
        ORVU_ANCLIST_REPORT(ORVU_DebugUnit_ORVUAncList, ORVU_DebugSeverity_Debug, "AddFromDeviceAncBuffer",
                            [&](std::ostream& s) { s << "Success:  " << gained << " pkts added"; });
    return result;
}

ORVUStatus ORVUAncillaryList::SetFromDeviceAncBuffers(const KVX3Buffer& f1Buffer, const KVX3Buffer& f2Buffer,
                                                      ORVUAncillaryList& list, uint32_t frameNumber)
{
    // The list is replaced, not extended. Field 2 is read even when field 1 fails, so its packets
    // are still delivered, but an error from field 1 is the one returned.
    list.Clear();
    const ORVUStatus f1 = AddFromDeviceAncBuffer(f1Buffer, list, frameNumber);
    const ORVUStatus f2 = AddFromDeviceAncBuffer(f2Buffer, list, frameNumber);
    if (f1 < 0)
        return f1;
    return f2 < 0 ? f2 : ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryList::GetTransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                              bool progressive, uint32_t f2StartLine)
{
    // Both buffers are cleared before the empty-list return, so a list without packets still wipes
    // the previous frame's data.
    orvuancZeroTransmitBuffer(f1Buffer);
    orvuancZeroTransmitBuffer(f2Buffer);
    // Packets are written in list order, so this sort sets their order in the buffers. It also
    // changes the order of the caller's list, and indexes taken before the call may no longer
    // match.
    SortListByLocation();
    if (IsEmpty())
        return ORVU_STATUS_SUCCESS;
    struct Target
    {
        uint8_t* at;
        uint32_t left;
    };
    auto targetOf = [](KVX3Buffer& buffer) {
        return buffer.IsNULL() ? Target{nullptr, 0}
                               : Target{static_cast<uint8_t*>(buffer.GetHostPointer()), buffer.GetByteCount()};
    };
    Target fields[2] = {targetOf(f1Buffer), targetOf(f2Buffer)};
    ORVUStatus result = ORVU_STATUS_SUCCESS;
    for (uint32_t i = 0; i < CountAncillaryData(); ++i)
    {
        ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
        if (!packet)
            return ORVU_STATUS_NULL;
        Target& target = fields[!progressive && packet->GetLocationLineNumber() >= f2StartLine ? 1 : 0];
        // A field without a buffer is passed over without an error, so a caller may supply just
        // one field's buffer.
        if (!target.at || !target.left)
            continue;
        uint32_t written = 0;
        result = packet->GenerateTransmitData(target.at, target.left, written);
        if (result < 0)
            return result;
        // Each field has its own write position, which advances by exactly what the packet
        // produced, so packets lie back to back with no padding. The count must not exceed the
        // space left, as the subtraction is unsigned.
        target.at += written;
        target.left -= written;
    }
    return result;
}

ORVUStatus ORVUAncillaryList::GetSDITransmitData(KVX3Buffer& f1Buffer, KVX3Buffer& f2Buffer,
                                                 bool progressive, uint32_t f2StartLine)
{
    return GetTransmitData(f1Buffer, f2Buffer, progressive, f2StartLine);
}

ORVUStatus ORVUAncillaryList::GetAncillaryDataTransmitData(bool progressive, uint32_t f2StartLine,
                                                           uint8_t* f1Buffer, uint32_t f1Size,
                                                           uint8_t* f2Buffer, uint32_t f2Size)
{
    // These objects wrap the caller's memory, so the clearing and the packets land directly in the
    // raw buffers passed in.
    KVX3Buffer f1(f1Buffer, f1Size), f2(f2Buffer, f2Size);
    return GetTransmitData(f1, f2, progressive, f2StartLine);
}

ORVUStatus ORVUAncillaryList::GetAncillaryDataTransmitSize(bool progressive, uint32_t f2StartLine,
                                                           uint32_t& f1ByteCount, uint32_t& f2ByteCount)
{
    // Sums the raw packet sizes under the same field rule as GetTransmitData, so each count
    // belongs to the buffer of the same field. On an error the counts hold only the packets summed
    // so far and must not be used.
    f1ByteCount = 0;
    f2ByteCount = 0;
    for (uint32_t i = 0; i < CountAncillaryData(); ++i)
    {
        const ORVUAncillaryData* packet = GetAncillaryDataAtIndex(i);
        if (!packet)
            return ORVU_STATUS_NULL;
        uint32_t size = 0;
        const ORVUStatus status = packet->GetRawPacketSize(size);
        if (status < 0)
            return status;
        (!progressive && packet->GetLocationLineNumber() >= f2StartLine ? f2ByteCount : f1ByteCount) += size;
    }
    return ORVU_STATUS_SUCCESS;
}
