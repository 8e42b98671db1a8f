// DMA of a frame's two anc regions (field 1 and field 2 at the end of the frame) between host
// buffers and the card, with the ST 2110 conversion on models that carry anc over IP, and the
// clearing of an anc region over a run of frames.
#include "kvx3card.h"

#include <algorithm>

#include "kvx3devicefeatures.h"
#include "kvx3devicememory.h"
#include "kvx3virtualregisters.h"

namespace {

constexpr uint32_t kConversionBufferBytes = 2048;

bool usable(const KVX3Buffer& buffer)
{
    return !buffer.IsNULL();
}

// The two region offsets and the channel's frame length on a model with anc units, for a call
// with at least one usable buffer; the offsets must lie inside the frame.
bool ancPlacement(CKVX3Card& card, KVX3DeviceID id, KVX3Channel channel, const KVX3Buffer& f1,
                  const KVX3Buffer& f2, uint32_t& offset1, uint32_t& offset2, uint64_t& frameBytes)
{
    offset1 = offset2 = 0;
    frameBytes = 0;
    if (!KVX3DeviceCanDoCustomAnc(id))
        return false;
    if (!card.ReadRegister(kVRegAncField1Offset, offset1) || !card.ReadRegister(kVRegAncField2Offset, offset2))
        return false;
    if (!usable(f1) && !usable(f2))
        return false;
    if (!KVX3ChannelFrameBytes(card, channel, frameBytes))
        return false;
    return offset1 <= frameBytes && offset2 <= frameBytes;
}

// Moves up to `offset` bytes of the buffer to or from the region `offset` bytes before the
// frame's end; `moved` tells whether a transfer was made.
bool transferField(CKVX3Card& card, bool read, uint32_t frame, KVX3Buffer& buffer, uint32_t offset,
                   uint64_t frameBytes, bool& moved)
{
    moved = false;
    if (!buffer.GetHostPointer())
        return true;
    const uint32_t count = std::min(buffer.GetByteCount(), offset);
    if (!count)
        return true;
    moved = true;
    uint32_t* host = static_cast<uint32_t*>(buffer.GetHostPointer());
    const uint32_t start = uint32_t(frameBytes - offset);
    return read ? card.DMARead(frame, host, start, count) : card.DMAWrite(frame, host, start, count);
}

}  // namespace

bool CKVX3Card::DMAReadAnc(uint32_t frame, KVX3Buffer& ancF1, KVX3Buffer& ancF2, KVX3Channel channel)
{
    uint32_t offset1, offset2;
    uint64_t frameBytes;
    if (!ancPlacement(*this, _boardID, channel, ancF1, ancF2, offset1, offset2, frameBytes))
        return false;
    bool moved = false;
    if (!transferField(*this, true, frame, ancF1, offset1, frameBytes, moved) ||
        !transferField(*this, true, frame, ancF2, offset2, frameBytes, moved))
        return false;
    // The conversion reads the RTP form and leaves the buffers as they are: the anc list reads
    // both forms. A conversion that fails means the anc could not be understood.
    if (IsSupported(kDeviceCanDo2110))
        return S2110DeviceAncFromBuffers(channel, ancF1, ancF2);
    return true;
}

bool CKVX3Card::DMAWriteAnc(uint32_t frame, KVX3Buffer& ancF1, KVX3Buffer& ancF2, KVX3Channel channel)
{
    uint32_t offset1, offset2;
    uint64_t frameBytes;
    if (!ancPlacement(*this, _boardID, channel, ancF1, ancF2, offset1, offset2, frameBytes))
        return false;

    // Buffers the call lends itself for the conversion; freed again before it returns.
    struct Lent
    {
        KVX3Buffer& buffer;
        bool lent;
        ~Lent()
        {
            if (lent)
                buffer.Deallocate();
        }
    };
    const bool convert = IsSupported(kDeviceCanDo2110) && uint32_t(channel) <= uint32_t(KVX3_CHANNEL8);
    Lent lent1{ancF1, convert && !usable(ancF1)};
    Lent lent2{ancF2, convert && !usable(ancF2)};
    if ((lent1.lent && !ancF1.Allocate(kConversionBufferBytes)) ||
        (lent2.lent && !ancF2.Allocate(kConversionBufferBytes)))
        return false;
    if (convert && !S2110DeviceAncToBuffers(channel, ancF1, ancF2))
        return false;

    bool moved1 = false, moved2 = false;
    if (!transferField(*this, false, frame, ancF1, offset1, frameBytes, moved1))
        return false;
    return transferField(*this, false, frame, ancF2, offset2, frameBytes, moved2);
}

bool CKVX3Card::DMAClearAncRegion(uint16_t startFrame, uint16_t endFrame, KVX3AncillaryDataRegion region,
                                  KVX3Channel channel)
{
    uint32_t byteOffset = 0, byteCount = 0;
    if (!KVX3DeviceCanDoCustomAnc(_boardID) || !GetAncRegionOffsetAndSize(byteOffset, byteCount, region) ||
        !byteCount)
        return false;
    KVX3Buffer zeros(byteCount);
    if (zeros.IsNULL())
        return false;
    // Counted in 32 bits, so an end frame of 65535 still ends the loop.
    for (uint32_t frame = startFrame; frame <= endFrame; ++frame)
        if (!DMAWriteAnc(frame, zeros, zeros, channel))
            return false;
    return true;
}
