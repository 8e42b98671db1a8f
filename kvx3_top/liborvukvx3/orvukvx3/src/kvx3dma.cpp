// DMA between host memory and device memory: frames, byte ranges, segmented and peer-to-peer
// transfers, LUT tables, and the locking of host buffers for DMA through driver messages.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3devicememory.h"
#include "kvx3messages.h"
#include "kvx3utils.h"

namespace {

// Every transfer leaves the choice of engine to the driver.
constexpr KVX3DMAEngine kAnyEngine = KVX3DMAEngine(7);
// A table longer than this would run into the next slot.
constexpr uint32_t kMaxLUTTableBytes = 0x40000;

// Buffer-lock message flags.
constexpr uint32_t kLockBuffer = 1;
// These values are single bits, so an action can be joined with its modifiers by OR.
constexpr uint32_t kUnlockAll = 2;
// A modifier, not an action: it accompanies both a single lock and the enabling of automatic
// locking.
constexpr uint32_t kLockMap = 4;
constexpr uint32_t kUnlockBuffer = 8;
constexpr uint32_t kAutoLockEnable = 16;
constexpr uint32_t kAutoLockDisable = 32;
// Sent with either the enable or the disable bit, never alone.
constexpr uint32_t kAutoLock = 64;
constexpr uint32_t kLockRdma = 128;

uint32_t* hostWords(const uint32_t* buffer)
{
    // DmaTransfer takes one non-const pointer type for both directions. This cast is used only on
    // the write paths, where the host buffer is the source; using it for a read would let a const
    // buffer be overwritten.
    return const_cast<uint32_t*>(buffer);
}

}  // namespace

// ---- device memory layout

uint32_t KVX3QuadFrameFactor(CKVX3Card& card, KVX3Channel channel)
{
    // Both flags start false and the getters' results are not checked, so a flag that is not
    // filled in counts as off. Quad-quad wins when both are set.
    bool quad = false, quadQuad = false;
    card.GetQuadFrameEnable(quad, channel);
    card.GetQuadQuadFrameEnable(quadQuad, channel);
    return quadQuad ? 16 : (quad ? 4 : 1);
}

bool KVX3ChannelFrameBytes(CKVX3Card& card, KVX3Channel channel, uint64_t& bytes)
{
    bytes = 0;
    KVX3Framesize size = KVX3_FRAMESIZE_INVALID;
    if (!card.GetFrameBufferSize(channel, size))
        return false;
    // Widened to 64 bits before multiplying, so the factor cannot overflow a 32-bit size: an 8 MiB
    // frame in quad mode gives 32 MiB.
    bytes = uint64_t(KVX3FramesizeToByteCount(size)) * KVX3QuadFrameFactor(card, channel);
    // A zero size counts as failure; otherwise every frame number would map to address 0.
    return bytes != 0;
}

bool KVX3FrameAddress(CKVX3Card& card, KVX3Channel channel, uint32_t frame, uint64_t offset,
                      uint64_t count, uint64_t& address)
{
    uint64_t frameBytes = 0;
    if (!KVX3ChannelFrameBytes(card, channel, frameBytes))
        return false;
    // Computed in 64 bits and written to the caller even when the range is then refused, so the
    // address may be used only after a true result.
    address = uint64_t(frame) * frameBytes + offset;
    const uint64_t memory = KVX3DeviceGetActiveMemorySize(card.GetDeviceID());
    // Comparing count with the space left avoids the sum address + count, which could wrap; the
    // first test keeps the subtraction from going below zero. With 0x1000 bytes of memory and
    // address 0xF00, a count of 0x100 just fits and 0x101 is refused.
    return address <= memory && count <= memory - address;
}

bool KVX3LUTSlotAddress(CKVX3Card& card, uint32_t frame, uint32_t index, uint64_t count,
                        uint64_t& address)
{
    // With 256 KiB slots, index 3 begins 0xC0000 bytes into the frame.
    return KVX3FrameAddress(card, KVX3_CHANNEL1, frame, uint64_t(index) * kKVX3LUTSlotBytes, count,
                            address);
}

// ---- transfers

bool CKVX3Card::DMARead(uint32_t frame, uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount)
{
    // Unlike the channel forms of DMAReadFrame and DMAWriteFrame, this passes the frame number and
    // offset on without checking them against the active memory.
    return DmaTransfer(kAnyEngine, true, frame, hostBuffer, offsetBytes, byteCount, true);
}

bool CKVX3Card::DMAWrite(uint32_t frame, const uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount)
{
    return DmaTransfer(kAnyEngine, false, frame, hostWords(hostBuffer), offsetBytes, byteCount, true);
}

bool CKVX3Card::DMAReadFrame(uint32_t frame, uint32_t* hostBuffer, uint32_t byteCount)
{
    return DmaTransfer(kAnyEngine, true, frame, hostBuffer, 0, byteCount, true);
}

bool CKVX3Card::DMAWriteFrame(uint32_t frame, const uint32_t* hostBuffer, uint32_t byteCount)
{
    return DmaTransfer(kAnyEngine, false, frame, hostWords(hostBuffer), 0, byteCount, true);
}

// The channel forms address the frame themselves (frame number 0 to the driver), so a frame
// beyond the active memory is refused here rather than wrapping.
bool CKVX3Card::DMAReadFrame(uint32_t frame, uint32_t* hostBuffer, uint32_t byteCount, KVX3Channel channel)
{
    uint64_t address = 0;
    // The order of the tests matters: the address is valid only once KVX3FrameAddress has
    // succeeded. With 8 MiB frames, frame 3 is sent as frame 0 at offset 0x1800000.
    return !IS_CHANNEL_INVALID(channel) && KVX3FrameAddress(*this, channel, frame, 0, byteCount, address) &&
           DmaTransfer(kAnyEngine, true, 0, hostBuffer, uint32_t(address), byteCount, true);
}

bool CKVX3Card::DMAWriteFrame(uint32_t frame, const uint32_t* hostBuffer, uint32_t byteCount, KVX3Channel channel)
{
    uint64_t address = 0;
    return !IS_CHANNEL_INVALID(channel) && KVX3FrameAddress(*this, channel, frame, 0, byteCount, address) &&
           DmaTransfer(kAnyEngine, false, 0, hostWords(hostBuffer), uint32_t(address), byteCount, true);
}

bool CKVX3Card::DMAReadSegments(uint32_t frame, uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t totalBytes,
                                uint32_t numSegments, uint32_t segmentHostPitch, uint32_t segmentCardPitch)
{
    // The sizes, count and pitches are all uint32_t, so the compiler will not notice a swap; the
    // host pitch comes before the card pitch.
    return DmaTransfer(kAnyEngine, true, frame, hostBuffer, offsetBytes, totalBytes, numSegments,
                       segmentHostPitch, segmentCardPitch, true);
}

bool CKVX3Card::DMAWriteSegments(uint32_t frame, const uint32_t* hostBuffer, uint32_t offsetBytes,
                                 uint32_t totalBytes, uint32_t numSegments, uint32_t segmentHostPitch,
                                 uint32_t segmentCardPitch)
{
    return DmaTransfer(kAnyEngine, false, frame, hostWords(hostBuffer), offsetBytes, totalBytes, numSegments,
                       segmentHostPitch, segmentCardPitch, true);
}

bool CKVX3Card::DmaP2PTargetFrame(KVX3Channel channel, uint32_t frame, uint32_t frameOffset,
                                  AUTOCIRCULATE_P2P_STRUCT* p2pData)
{
    // Only the frame, its offset and the peer-to-peer structure describe the target; size, segment
    // count and pitches are passed as zero.
    return DmaTransfer(KVX3DMAEngine(0), channel, true, frame, frameOffset, 0, 0, 0, 0, p2pData);
}

bool CKVX3Card::DmaP2PTransferFrame(KVX3DMAEngine engine, uint32_t frame, uint32_t frameOffset,
                                    uint32_t transferSize, uint32_t numSegments, uint32_t segmentTargetPitch,
                                    uint32_t segmentCardPitch, AUTOCIRCULATE_P2P_STRUCT* p2pData)
{
    // The counterpart of DmaP2PTargetFrame: the direction flag is false, the caller chooses the
    // engine, and the channel is fixed.
    return DmaTransfer(engine, KVX3_CHANNEL1, false, frame, frameOffset, transferSize, numSegments,
                       segmentTargetPitch, segmentCardPitch, p2pData);
}

// A table goes into its 256 KiB slot of the frame (frame size and quad modes of channel 1); one
// longer than a slot, or one past the active memory, is refused.
bool CKVX3Card::DMAWriteLUTTable(uint32_t frame, const uint32_t* hostBuffer, uint32_t lutIndex, uint32_t byteCount)
{
    uint64_t address = 0;
    // A table of exactly 0x40000 bytes is still accepted. With 8 MiB frames, table 2 of frame 1
    // goes to 0x800000 + 0x80000 = 0x880000.
    return hostBuffer && byteCount <= kMaxLUTTableBytes &&
           KVX3LUTSlotAddress(*this, frame, lutIndex, byteCount, address) &&
           DmaTransfer(kAnyEngine, false, 0, hostWords(hostBuffer), uint32_t(address), byteCount, true);
}

// ---- host buffer locks

bool CKVX3Card::DMABufferLock(const KVX3Buffer& buffer, bool mapIt, bool rdmaIt)
{
    if (!IsOpen() || buffer.IsNULL())
        return false;
    // Mapping alone gives flags 1 + 4 = 5; with RDMA as well they are 133.
    KVX3BufferLock message(buffer, kLockBuffer | (mapIt ? kLockMap : 0) | (rdmaIt ? kLockRdma : 0));
    return KVX3Message(&message.mHeader);
}

bool CKVX3Card::DMABufferUnlock(const KVX3Buffer& buffer)
{
    if (!IsOpen() || buffer.IsNULL())
        return false;
    KVX3BufferLock message(buffer, kUnlockBuffer);
    return KVX3Message(&message.mHeader);
}

bool CKVX3Card::DMABufferUnlockAll()
{
    if (!IsOpen())
        return false;
    // No buffer is named; the cast makes the literal match the constructor that takes a 64-bit
    // size.
    KVX3BufferLock message(uint64_t(0), kUnlockAll);
    return KVX3Message(&message.mHeader);
}

bool CKVX3Card::DMABufferAutoLock(bool enable, bool mapIt, uint64_t maxLockSize)
{
    if (!IsOpen())
        return false;
    // Enabling with mapping sends 64 + 16 + 4 = 84. Disabling sends 96 and ignores both mapIt and
    // maxLockSize.
    KVX3BufferLock message = enable ? KVX3BufferLock(maxLockSize, kAutoLock | kAutoLockEnable | (mapIt ? kLockMap : 0))
                                    : KVX3BufferLock(uint64_t(0), kAutoLock | kAutoLockDisable);
    return KVX3Message(&message.mHeader);
}
