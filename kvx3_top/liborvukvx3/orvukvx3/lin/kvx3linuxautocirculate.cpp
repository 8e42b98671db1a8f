// Linux binding: the older auto-circulate commands.
#include <cstring>

#include "kvx3driverrequests.h"
#include "kvx3linuxdriverinterface.h"
#include "kvx3linuxrecords.h"
#include "orvudebug.h"

namespace {

// Sizes copied from and to the caller's memory: the address in pvVal2 must provide 160 bytes that
// can be read and written, and the one in pvVal3 516 readable bytes.
constexpr uint32_t kTransferStatusBytes = 160;
constexpr uint32_t kTransferBlockBytes = 516;

// The command structure carries caller pointers as 64-bit integers; zero becomes a null pointer.
void* recordAt(uint64_t address)
{
    return reinterpret_cast<void*>(address);
}

}  // namespace

#define ACREPORT(severity, text)                                                                 \
    ORVUDebug::Report(ORVU_DebugUnit_DriverInterface, severity, __FILE__, __LINE__,               \
                      linuxPrefix("AutoCirculate") + (text))

bool CKVX3LinuxDriverInterface::AutoCirculate(AUTOCIRCULATE_DATA& data)
{
    // Tested before IsOpen, so a remote device is handed to the base class whatever the local open
    // state.
    if (IsRemote())
        return CKVX3DriverInterface::AutoCirculate(data);
    if (!IsOpen())
        return false;

    // Also selects the failure text after the switch, so each case that sends another request must
    // update it.
    KVX3RequestID id = kReqACControl;
    bool ok = false;
    switch (data.eCommand)
    {
    case 0: case 1: case 2: case 3: case 6: case 7: case 9:
        ORVUDebug::StatTimerStart(20);
        ok = request(KVX3Request(id).code, &data);
        ORVUDebug::StatTimerStop(20);
        break;
    case 4:
        id = kReqACStatus;
        ORVUDebug::StatTimerStart(20);
        // Sends the caller's own record, with no local copy in between.
        ok = request(KVX3Request(id).code, recordAt(data.pvVal1));
        ORVUDebug::StatTimerStop(20);
        break;
    case 5:
    case 13:
    {
        id = kReqACFrameStamp;
        // Data goes through a zeroed local record, so parts the caller does not supply reach the
        // driver as zeros. Results are copied back only on success; a failed request leaves the
        // caller's buffers as they were.
        KVX3FrameStampRecord record;
        std::memset(&record, 0, sizeof(record));
        if (data.pvVal1)
            std::memcpy(record.frameStamp, recordAt(data.pvVal1), sizeof(record.frameStamp));
        // Command 5 shares this path but ignores pvVal2; only 13 carries a task.
        const bool withTask = data.eCommand == 13 && data.pvVal2;
        if (withTask)
            std::memcpy(record.task, recordAt(data.pvVal2), sizeof(record.task));
        ORVUDebug::StatTimerStart(20);
        ok = request(KVX3Request(id).code, &record);
        ORVUDebug::StatTimerStop(20);
        if (ok && data.pvVal1)
            std::memcpy(recordAt(data.pvVal1), record.frameStamp, sizeof(record.frameStamp));
        if (ok && withTask)
            std::memcpy(recordAt(data.pvVal2), record.task, sizeof(record.task));
        break;
    }
    case 14:
    {
        id = kReqACCaptureTask;
        KVX3FrameStampRecord record;
        std::memset(&record, 0, sizeof(record));
        // This request has no field of its own for the channel, which travels in the first bytes
        // of the frame stamp area. Nothing is copied back.
        std::memcpy(record.frameStamp, &data.channelSpec, sizeof(data.channelSpec));
        if (data.pvVal1)
            std::memcpy(record.task, recordAt(data.pvVal1), sizeof(record.task));
        ORVUDebug::StatTimerStart(20);
        ok = request(KVX3Request(id).code, &record);
        ORVUDebug::StatTimerStop(20);
        break;
    }
    case 8:
    case 11:
    case 12:
    {
        id = kReqACTransfer;
        const AUTOCIRCULATE_TRANSFER_STRUCT* transfer =
            static_cast<const AUTOCIRCULATE_TRANSFER_STRUCT*>(recordAt(data.pvVal1));
        // The audio size must be a multiple of 4: 1602 leaves 2 and is refused before anything is
        // sent, while 0 is accepted.
        if (transfer && transfer->audioBufferSize && (transfer->audioBufferSize % 4))
        {
            ACREPORT(ORVU_DebugSeverity_Error, "TransferAutoCirculate failed - audio buffer size not mod 4");
            return false;
        }
        KVX3TransferRecord record;
        std::memset(&record, 0, sizeof(record));
        record.crosspoint = data.channelSpec;
        if (transfer)
            std::memcpy(record.transfer, transfer, sizeof(record.transfer));
        if (data.pvVal2)
            std::memcpy(record.status, recordAt(data.pvVal2), kTransferStatusBytes);
        if (data.pvVal3)
            std::memcpy(record.block, recordAt(data.pvVal3), kTransferBlockBytes);
        // Only command 12 carries a task; 8 and 11 leave that part zero.
        if (data.eCommand == 12 && data.pvVal4)
            std::memcpy(record.task, recordAt(data.pvVal4), sizeof(record.task));
        ORVUDebug::StatTimerStart(21);
        ok = request(KVX3Request(id).code, &record);
        ORVUDebug::StatTimerStop(21);
        // Of the four parts sent, only the status returns to the caller.
        if (ok && data.pvVal2)
            std::memcpy(recordAt(data.pvVal2), record.status, kTransferStatusBytes);
        break;
    }
    // Command 10 also ends here, as no case handles it.
    default:
        ACREPORT(ORVU_DebugSeverity_Error, "Unsupported AC command type in AutoCirculate()");
        return false;
    }
    if (!ok)
        ACREPORT(ORVU_DebugSeverity_Error, KVX3Request(id).failureText);
    return ok;
}

#undef ACREPORT
