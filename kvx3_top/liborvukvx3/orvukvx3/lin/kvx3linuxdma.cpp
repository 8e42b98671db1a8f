// Linux binding: DMA transfers between host memory and the board's frame memory.
#include <cstring>
#include <string>

#include "kvx3driverrequests.h"
#include "kvx3linuxdriverinterface.h"
#include "kvx3linuxrecords.h"
#include "orvudebug.h"

namespace {

// One flag for each public overload of DmaReadFrameDriverBuffer. They are shared by the whole
// process, so the deprecation warning appears once per overload and not once per device.
bool gReadDownsampleWarned = false;
bool gReadOffsetsDownsampleWarned = false;

// Fills the record shared by the unsegmented transfers. Clearing it first means that padding and
// any field not set here reach the driver as zeros. The trailing arguments are all 32-bit
// integers, so the compiler will not notice if two are swapped.
KVX3DmaRecord dmaRecord(KVX3DMAEngine engine, uint32_t frameNumber, uint64_t host, uint32_t sourceOffset,
                        uint32_t destOffset, uint32_t numBytes, uint32_t downSample, uint32_t linePitch,
                        uint32_t poll)
{
    KVX3DmaRecord record;
    std::memset(&record, 0, sizeof(record));
    record.engine = engine;
    record.frameNumber = frameNumber;
    record.hostBuffer = host;
    record.sourceOffset = sourceOffset;
    record.destOffset = destOffset;
    record.numBytes = numBytes;
    record.downSample = downSample;
    record.linePitch = linePitch;
    record.poll = poll;
    return record;
}

// Chooses between the whole-frame request and the one that honours an offset. Callers pass
// withOffset as false when the offsets are zero, so a read from offset 0 becomes kReqDmaReadFrame
// and one from offset 4096 becomes kReqDmaRead.
KVX3RequestID plainRequest(bool isRead, bool withOffset)
{
    if (isRead)
        return withOffset ? kReqDmaRead : kReqDmaReadFrame;
    return withOffset ? kReqDmaWrite : kReqDmaWriteFrame;
}

// The same choice as plainRequest, for transfers split into segments.
KVX3RequestID segmentRequest(bool isRead, bool withOffset)
{
    if (isRead)
        return withOffset ? kReqDmaReadSegment : kReqDmaReadFrameSegment;
    return withOffset ? kReqDmaWriteSegment : kReqDmaWriteFrameSegment;
}

}  // namespace

#define DMAREPORT(severity, operation, text)                                                     \
    ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, severity, __FILE__, __LINE__,               \
                      linuxPrefix(operation) + (text))

bool CKVX3LinuxDriverInterface::DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                                            uint32_t* hostBuffer, uint32_t cardOffsetBytes,
                                            uint32_t numBytes, bool synchronous)
{
    // Remote devices are handled before the open check, so the base class decides what a transfer
    // on an unopened remote device does.
    if (IsRemote())
        return CKVX3DriverInterface::DmaTransfer(engine, isRead, frameNumber, hostBuffer, cardOffsetBytes,
                                                 numBytes, synchronous);
    if (!IsOpen())
        return false;
    // The single card offset belongs to the board's side of the copy: the source for a read, the
    // destination for a write. For example, a write at offset 4096 gets sourceOffset 0 and
    // destOffset 4096. The host side starts at the buffer's beginning.
    KVX3DmaRecord record = dmaRecord(engine, frameNumber, reinterpret_cast<uint64_t>(hostBuffer),
                                     isRead ? cardOffsetBytes : 0, isRead ? 0 : cardOffsetBytes, numBytes,
                                     0, 1, 0);
    // Held as one table row so that the request code and the failure text below cannot disagree.
    const KVX3DriverRequest& req = KVX3Request(plainRequest(isRead, cardOffsetBytes != 0));
    // Key 17 times plain transfers; segmented ones use 18 and peer-to-peer ones 19, so their
    // statistics stay apart.
    ORVUDebug::StatTimerStart(17);
    const bool ok = request(req.code, &record);
    ORVUDebug::StatTimerStop(17);
    if (!ok)
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaTransfer", req.failureText);
    return ok;
}

bool CKVX3LinuxDriverInterface::DmaTransfer(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber,
                                            uint32_t* hostBuffer, uint32_t cardOffsetBytes,
                                            uint32_t numBytes, uint32_t numSegments,
                                            uint32_t segmentHostPitch, uint32_t segmentCardPitch,
                                            bool synchronous)
{
    // A remote device takes the segmented transfer in its remote form, like the plain one.
    if (IsRemote())
        return CKVX3DriverInterface::DmaTransfer(engine, isRead, frameNumber, hostBuffer, cardOffsetBytes,
                                                 numBytes, numSegments, segmentHostPitch,
                                                 segmentCardPitch, synchronous);
    if (!IsOpen())
        return false;
    // Logged before the request, so a transfer that blocks or fails still leaves its frame,
    // engine, size and direction in the debug output.
    DMAREPORT(ORVU_DebugSeverity_Debug, "DmaTransfer",
              "FRM=" + std::to_string(frameNumber) + " ENG=" + std::to_string(engine) +
                  " NB=" + std::to_string(numBytes) + (isRead ? " Rd" : " Wr"));
    KVX3DmaSegmentRecord record;
    // Cleared first because the assignments below set named fields only, and the whole record goes
    // to the driver.
    std::memset(&record, 0, sizeof(record));
    record.engine = engine;
    record.frameNumber = frameNumber;
    record.hostBuffer = reinterpret_cast<uint64_t>(hostBuffer);
    // As in the plain transfer, the offset applies to the board's side and the other side is zero.
    // The two pitches are passed on unchanged, one for the host and one for the card.
    record.sourceOffset = isRead ? cardOffsetBytes : 0;
    record.destOffset = isRead ? 0 : cardOffsetBytes;
    record.numBytes = numBytes;
    record.numSegments = numSegments;
    record.segmentHostPitch = segmentHostPitch;
    record.segmentCardPitch = segmentCardPitch;
    const KVX3DriverRequest& req = KVX3Request(segmentRequest(isRead, cardOffsetBytes != 0));
    ORVUDebug::StatTimerStart(18);
    const bool ok = request(req.code, &record);
    ORVUDebug::StatTimerStop(18);
    if (!ok)
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaTransfer", req.failureText);
    return ok;
}

// Peer-to-peer transfer between boards, made of two kinds of call that share one
// AUTOCIRCULATE_P2P_STRUCT. The target call prepares the structure and receives the driver's data
// in it; the other call passes in a structure whose size field is already valid.
bool CKVX3LinuxDriverInterface::DmaTransfer(KVX3DMAEngine engine, KVX3Channel channel, bool isTarget,
                                            uint32_t frameNumber, uint32_t frameOffset, uint32_t videoSize,
                                            uint32_t videoNumSegments, uint32_t videoSegmentHostPitch,
                                            uint32_t videoSegmentCardPitch, AUTOCIRCULATE_P2P_STRUCT*& p2pData)
{
    // Unlike in the overloads above, the open check comes first, so a remote device must be open
    // as well.
    if (!IsOpen())
        return false;
    if (IsRemote())
        return CKVX3DriverInterface::DmaTransfer(engine, channel, isTarget, frameNumber, frameOffset, videoSize,
                                                 videoNumSegments, videoSegmentHostPitch,
                                                 videoSegmentCardPitch, p2pData);
    if (!p2pData)
    {
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaTransfer", "P2PData is NULL");
        return false;
    }
    // The target's structure is output, so its old content is discarded and its size is set here.
    // On the other side the size is input and acts as a check that the structure was prepared with
    // the same layout.
    if (isTarget)
    {
        std::memset(p2pData, 0, sizeof(AUTOCIRCULATE_P2P_STRUCT));
        p2pData->p2pSize = sizeof(AUTOCIRCULATE_P2P_STRUCT);
    }
    else if (p2pData->p2pSize != sizeof(AUTOCIRCULATE_P2P_STRUCT))
    {
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaTransfer",
                  "p2pSize=" + std::to_string(p2pData->p2pSize) + " != sizeof(CHANNEL_P2P_STRUCT) " +
                      std::to_string(sizeof(AUTOCIRCULATE_P2P_STRUCT)));
        return false;
    }
    KVX3DmaP2PRecord record;
    std::memset(&record, 0, sizeof(record));
    record.isTarget = isTarget ? 1 : 0;
    record.engine = engine;
    record.channel = uint32_t(channel);
    record.frameNumber = frameNumber;
    record.frameOffset = frameOffset;
    record.videoSize = videoSize;
    record.numSegments = videoNumSegments;
    record.segmentHostPitch = videoSegmentHostPitch;
    record.segmentCardPitch = videoSegmentCardPitch;
    // The first 8 bytes of the structure are not sent; the record carries the part behind them.
    // The copy back after the request uses the same offset, so the size field set or checked above
    // survives.
    std::memcpy(record.target, reinterpret_cast<uint8_t*>(p2pData) + 8, sizeof(record.target));
    ORVUDebug::StatTimerStart(19);
    const bool ok = request(KVX3Request(kReqDmaP2P).code, &record);
    ORVUDebug::StatTimerStop(19);
    // Returning here skips the copy back: after a failed target call the structure is cleared
    // apart from its size, and after a failed call of the other kind it is unchanged.
    if (!ok)
    {
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaTransfer", KVX3Request(kReqDmaP2P).failureText);
        return false;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(p2pData) + 8, record.target, sizeof(record.target));
    return true;
}

// Common body of DmaWriteWithOffsets and DmaReadWithOffsets. It takes both offsets as given,
// without deriving them from the direction, and uses operation only to name the public method in
// the failure report.
bool CKVX3LinuxDriverInterface::dmaWithOffsets(bool isRead, const char* operation, KVX3DMAEngine engine,
                                               uint32_t frameNumber, uint32_t* hostBuffer,
                                               uint32_t sourceOffset, uint32_t destOffset, uint32_t numBytes)
{
    // There is no remote form of this transfer, so a remote device is refused without a report.
    // The driver-buffer transfers below do the same.
    if (IsRemote() || !IsOpen())
        return false;
    KVX3DmaRecord record = dmaRecord(engine, frameNumber, reinterpret_cast<uint64_t>(hostBuffer), sourceOffset,
                                     destOffset, numBytes, 0, 1, 0);
    // One non-zero offset is enough to need the offset request: source 0 with destination 512 uses
    // it, and only 0 with 0 uses the whole-frame request.
    const KVX3DriverRequest& req = KVX3Request(plainRequest(isRead, sourceOffset || destOffset));
    if (!request(req.code, &record))
    {
        DMAREPORT(ORVU_DebugSeverity_Error, operation, req.failureText);
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::DmaWriteWithOffsets(KVX3DMAEngine engine, uint32_t frameNumber,
                                                    uint32_t* hostBuffer, uint32_t sourceOffset,
                                                    uint32_t destOffset, uint32_t numBytes)
{
    return dmaWithOffsets(false, "DmaWriteWithOffsets", engine, frameNumber, hostBuffer, sourceOffset,
                          destOffset, numBytes);
}

bool CKVX3LinuxDriverInterface::DmaReadWithOffsets(KVX3DMAEngine engine, uint32_t frameNumber,
                                                   uint32_t* hostBuffer, uint32_t sourceOffset,
                                                   uint32_t destOffset, uint32_t numBytes)
{
    return dmaWithOffsets(true, "DmaReadWithOffsets", engine, frameNumber, hostBuffer, sourceOffset,
                          destOffset, numBytes);
}

bool CKVX3LinuxDriverInterface::DmaWriteFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                                          uint64_t driverBuffer, uint32_t numBytes, bool poll)
{
    // Forwards with both offsets zero, which keeps the request in a single place.
    return DmaWriteFrameDriverBuffer(engine, frameNumber, driverBuffer, 0, 0, numBytes, poll);
}

bool CKVX3LinuxDriverInterface::DmaWriteFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                                          uint64_t driverBuffer, uint32_t sourceOffset,
                                                          uint32_t destOffset, uint32_t numBytes, bool poll)
{
    if (IsRemote() || !IsOpen())
        return false;
    // driverBuffer is already a 64-bit value and goes into the record as it is, where the host
    // transfers convert a pointer. The line pitch is 0 here, while the other plain transfers send
    // at least 1.
    KVX3DmaRecord record =
        dmaRecord(engine, frameNumber, driverBuffer, sourceOffset, destOffset, numBytes, 0, 0, poll ? 1 : 0);
    // The whole-frame request is used whatever the offsets are; they travel in the record.
    if (!request(KVX3Request(kReqDmaWriteFrame).code, &record))
    {
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaWriteFrameDriverBuffer", KVX3Request(kReqDmaWriteFrame).failureText);
        return false;
    }
    return true;
}

bool CKVX3LinuxDriverInterface::DmaReadFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                                         uint64_t driverBuffer, uint32_t numBytes,
                                                         uint32_t downSample, uint32_t linePitch, bool poll)
{
    // The last argument is the overload's own warning flag, passed by reference so that the shared
    // body can set it.
    return readFrameDriverBuffer(engine, frameNumber, driverBuffer, 0, 0, numBytes, downSample, linePitch,
                                 poll, gReadDownsampleWarned);
}

bool CKVX3LinuxDriverInterface::DmaReadFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                                         uint64_t driverBuffer, uint32_t sourceOffset,
                                                         uint32_t destOffset, uint32_t numBytes,
                                                         uint32_t downSample, uint32_t linePitch, bool poll)
{
    return readFrameDriverBuffer(engine, frameNumber, driverBuffer, sourceOffset, destOffset, numBytes,
                                 downSample, linePitch, poll, gReadOffsetsDownsampleWarned);
}

// Common body of both DmaReadFrameDriverBuffer overloads. They differ in the offsets they supply
// and in the flag that remembers their warning.
bool CKVX3LinuxDriverInterface::readFrameDriverBuffer(KVX3DMAEngine engine, uint32_t frameNumber,
                                                      uint64_t driverBuffer, uint32_t sourceOffset,
                                                      uint32_t destOffset, uint32_t numBytes,
                                                      uint32_t downSample, uint32_t linePitch, bool poll,
                                                      bool& downSampleWarned)
{
    if (IsRemote() || !IsOpen())
        return false;
    // A non-zero downSample causes a warning the first time but is not rejected: the value still
    // goes to the driver, and the transfer continues.
    if (downSample && !downSampleWarned)
    {
        downSampleWarned = true;
        DMAREPORT(ORVU_DebugSeverity_Warning, "DmaReadFrameDriverBuffer", "downSample is deprecated");
    }
    // A line pitch of 0 is replaced by 1, the value the host transfers send; other values pass
    // unchanged.
    KVX3DmaRecord record = dmaRecord(engine, frameNumber, driverBuffer, sourceOffset, destOffset, numBytes,
                                     downSample, linePitch ? linePitch : 1, poll ? 1 : 0);
    if (!request(KVX3Request(kReqDmaReadFrame).code, &record))
    {
        DMAREPORT(ORVU_DebugSeverity_Error, "DmaReadFrameDriverBuffer", KVX3Request(kReqDmaReadFrame).failureText);
        return false;
    }
    return true;
}

#undef DMAREPORT
