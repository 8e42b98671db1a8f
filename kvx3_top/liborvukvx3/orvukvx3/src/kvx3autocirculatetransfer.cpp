// One auto-circulate frame transfer between the host and a channel's ring. On devices that
// carry anc as ST 2110-40 the anc buffers are converted around the transfer, so the caller
// always sees anc in the device's own form.
#include <cstring>

#include "kvx3autocirculatelog.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3utils.h"
#include "kvx3virtualregisters.h"

namespace {

// Room given to each field's anc buffer on a 2110 capture when the caller supplied none.
constexpr uint32_t kCaptureAncBytes = 2048;
constexpr uint32_t kTimecodeSourceVITC1 = 1;
constexpr uint32_t kTimecodeSourceVITC2 = 2;
constexpr uint32_t kTimecodeSourceLTC = 254;
// Bit 17 of the DBB word, set on the default time code when it comes from LTC and both of its data
// words are usable.
constexpr uint32_t kLTCValidDBBBit = 0x20000;
std::string hex8(uint32_t value)
{
    // Eight hexadecimal digits plus the terminating null fill the nine characters exactly.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The anc buffers of a playout transfer as the caller gave them, and the ones the transfer
// allocated for itself.
struct AncBuffers
{
    // The saved buffers are put back after a successful playout. The flags mark buffers allocated
    // here because the caller's was null, and they alone decide what is deallocated at the end.
    KVX3Buffer savedF1, savedF2;
    bool temporaryF1 = false, temporaryF2 = false;
};

// The time code index that capture reports as the default one, from the input and source
// selections of the driver.
KVX3TCIndex defaultCaptureIndex(CKVX3Card& card, bool& ltcSource)
{
    // A failed read counts as input 0, and only the value 1 selects the second input. With input 1
    // and source 2 the answer is KVX3_TCINDEX_SDI2_2.
    uint32_t inputSelect = 0;
    if (!card.ReadRegister(kVRegInputSelect, inputSelect))
        inputSelect = 0;
    uint32_t source = 0;
    const bool sourceRead = card.ReadRegister(kVRegRP188SourceSelect, source);
    const bool second = inputSelect == 1;
    ltcSource = false;
    if (sourceRead && source == kTimecodeSourceVITC2)
        return second ? KVX3_TCINDEX_SDI2_2 : KVX3_TCINDEX_SDI1_2;
    if (sourceRead && source == kTimecodeSourceVITC1)
        return second ? KVX3_TCINDEX_SDI2 : KVX3_TCINDEX_SDI1;
    if (sourceRead && source == kTimecodeSourceLTC)
    {
        ltcSource = true;
        return KVX3_TCINDEX_LTC1;
    }
    // Reached when the source register can't be read or holds a value other than the three tested
    // above. ltcSource stays false here, so the caller won't set the LTC bit for these indexes.
    return second ? KVX3_TCINDEX_SDI2_LTC : KVX3_TCINDEX_SDI1_LTC;
}

bool usableWord(uint32_t word)
{
    // Rejects zero and all ones. All ones is also the pattern that a capture writes over the time
    // codes before the transfer, so a slot nobody filled doesn't pass.
    return word != 0 && word != 0xFFFFFFFF;
}

}  // namespace

// Works out the direction from the channel's mode, prepares time codes and anc buffers for it,
// sends the transfer to the driver, then converts captured anc or restores the caller's playout
// buffers. Once the message has been sent, each path runs through the clean-up of temporary
// buffers before the result is returned.
bool CKVX3Card::AutoCirculateTransfer(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer)
{
    static const char kOperation[] = "AutoCirculateTransfer";
    KVX3Mode mode = KVX3_MODE_INVALID;
    if (!IsOpen() || IS_CHANNEL_INVALID(channel) || !GetMode(channel, mode))
        return false;
    // The mode picks the crosspoint, and the crosspoint then decides the direction: a mode other
    // than display maps to an input. A channel that maps to no ring crosspoint is turned away
    // before the transfer is modified.
    const KVX3Crosspoint crosspoint =
        mode == KVX3_MODE_DISPLAY ? KVX3ChannelToOutputCrosspoint(channel) : KVX3ChannelToInputCrosspoint(channel);
    if (!kvx3ac::IsRingCrosspoint(crosspoint))
        return false;
    const bool capture = kvx3ac::IsInputRingCrosspoint(crosspoint);
    KVX3EveryFrameTaskMode tasks = KVX3EveryFrameTaskMode(2);
    if (!GetEveryFrameServices(tasks))
        tasks = KVX3EveryFrameTaskMode(2);

    // A reference, so the writes below land in the transfer itself. The fill length is rounded
    // down to whole 32-bit words, for example from 10 bytes to 8.
    FRAME_STAMP& stamp = transfer.acTransferStatus.acFrameStamp;
    if (capture)
    {
        // Every index reads invalid until the driver fills it.
        if (stamp.acTimeCodes.GetByteCount() >= 4)
            std::memset(stamp.acTimeCodes.GetHostPointer(), 0xFF, stamp.acTimeCodes.GetByteCount() / 4 * 4);
    }
    else
    {
        bool progressive = false;
        // A failed query counts as not progressive, which makes the second argument of the
        // SetAllOutputTimeCodes calls true.
        if (!IsProgressiveStandard(progressive, channel))
            progressive = false;
        if (transfer.acRP188.IsValid())
            transfer.SetAllOutputTimeCodes(transfer.acRP188, !progressive);
        KVX3_RP188 first;
        // The size test keeps the copy of the first time code from reading past a short buffer.
        if (!transfer.acOutputTimeCodes.IsNULL() && transfer.acOutputTimeCodes.GetByteCount() >= sizeof(KVX3_RP188))
        {
            std::memcpy(&first, transfer.acOutputTimeCodes.GetHostPointer(), sizeof first);
            if (first.IsValid())
                transfer.SetAllOutputTimeCodes(first, !progressive);
        }
    }

    const bool is2110 = IsSupported(kDeviceCanDo2110);
    AncBuffers anc;
    bool conversionFailed = false;
    if (is2110 && !capture)
    {
        uint32_t f1 = 0, f2 = 0, sizeF1 = 0, sizeF2 = 0;
        if (GetAncRegionOffsetFromBottom(f1, KVX3_AncRgn_Field1) && GetAncRegionOffsetFromBottom(f2, KVX3_AncRgn_Field2))
        {
            // Offsets count up from the bottom, so field 1 spans the gap between the two offsets
            // and field 2 reaches down to the bottom. Offsets 0x4000 and 0x2000 give 0x2000 bytes
            // to each field.
            sizeF1 = f1 > f2 ? f1 - f2 : f2 - f1;
            sizeF2 = f2;
        }
        else
            f1 = f2 = 0;
        if (DeviceHasAncMonitorRegions())
        {
            uint32_t f1Mon = 0, f2Mon = 0;
            // The sizes hold only if the regions are stacked F2Mon, F2, F1Mon, F1 by rising
            // offset. A failed read or another order gives sizes of zero, so the loop below grows
            // nothing and the caller's buffers go into the conversion at their own size.
            if (GetAncRegionOffsetFromBottom(f1Mon, KVX3_AncRgn_MonField1) &&
                GetAncRegionOffsetFromBottom(f2Mon, KVX3_AncRgn_MonField2) && f2Mon < f2 && f2 < f1Mon && f1Mon < f1)
            {
                sizeF1 = f1 - f2;
                sizeF2 = f2;
            }
            else
            {
                kvx3ac::Report(this, ORVU_DebugSeverity_Warning, kOperation,
                               "UlmoIP 2110 playout anc rgns disordered (offsets from bottom): F2Mon=" + hex8(f2Mon) +
                                   " F2=" + hex8(f2) + " F1Mon=" + hex8(f1Mon) + " F1=" + hex8(f1),
                               __LINE__, ORVU_DebugUnit_Anc2110Xmit);
                sizeF1 = sizeF2 = 0;
            }
            anc.savedF1 = transfer.acANCBuffer;
            anc.savedF2 = transfer.acANCField2Buffer;
            // A field buffer smaller than its region grows to it, keeping the caller's bytes.
            const struct
            {
                // A reference member, so growing the field's buffer changes the one inside the
                // transfer.
                KVX3Buffer& buffer;
                uint32_t size;
            } fields[] = {{transfer.acANCBuffer, sizeF1}, {transfer.acANCField2Buffer, sizeF2}};
            for (const auto& field : fields)
                if (field.buffer.GetByteCount() < field.size)
                {
                    // Taken before Allocate, because the copy afterwards needs the earlier
                    // contents and their length.
                    const KVX3Buffer old = field.buffer;
                    field.buffer.Allocate(field.size);
                    if (!old.IsNULL())
                        field.buffer.CopyFrom(old, 0, 0, old.GetByteCount());
                }
        }
        else
        {
            if (!transfer.acANCBuffer.IsNULL())
                anc.savedF1 = transfer.acANCBuffer;
            else
                anc.temporaryF1 = transfer.acANCBuffer.Allocate(sizeF1);
            if (!transfer.acANCField2Buffer.IsNULL())
                anc.savedF2 = transfer.acANCField2Buffer;
            else
                anc.temporaryF2 = transfer.acANCField2Buffer.Allocate(sizeF2);
        }
        // A failed conversion doesn't stop the transfer: the frame is still sent, and the failure
        // is reported once the buffers have been cleaned up.
        conversionFailed = !S2110DeviceAncToXferBuffers(channel, transfer);
    }
    else if (is2110 && capture)
    {
        // The conversion after the transfer needs room even when the caller wants no anc.
        if (transfer.acANCBuffer.IsNULL())
            anc.temporaryF1 = transfer.acANCBuffer.Allocate(kCaptureAncBytes);
        if (transfer.acANCField2Buffer.IsNULL())
            anc.temporaryF2 = transfer.acANCField2Buffer.Allocate(kCaptureAncBytes);
    }

    transfer.acCrosspoint = int32_t(crosspoint);
    const bool ok = KVX3Message(&transfer.acHeader);
    if (ok && capture)
    {
        // Must run before the temporary buffers are deallocated, since it works on the anc the
        // driver has just delivered.
        if (is2110)
            S2110DeviceAncFromXferBuffers(channel, transfer);
        // With other task modes the default time code entry is left as the driver returned it.
        if (tasks == KVX3_STANDARD_TASKS)
        {
            bool ltcSource = false;
            const KVX3TCIndex index = defaultCaptureIndex(*this, ltcSource);
            KVX3_RP188 timecode;
            transfer.GetInputTimeCode(timecode, index);
            if (ltcSource && usableWord(timecode.fLo) && usableWord(timecode.fHi))
                timecode.fDBB |= kLTCValidDBBBit;
            if (!stamp.acTimeCodes.IsNULL())
                stamp.SetInputTimecode(KVX3_TCINDEX_DEFAULT, timecode);
        }
    }
    else if (ok && is2110)
    {
        // The caller gets back its own device-form anc.
        if (!anc.savedF1.IsNULL())
            transfer.acANCBuffer = anc.savedF1;
        if (!anc.savedF2.IsNULL())
            transfer.acANCField2Buffer = anc.savedF2;
    }
    // Independent of the transfer's result, so a failed message also releases what was allocated
    // here.
    if (anc.temporaryF1)
        transfer.acANCBuffer.Deallocate();
    if (anc.temporaryF2)
        transfer.acANCField2Buffer.Deallocate();

    const std::string n = kvx3ac::ChannelNumber(channel);
    // The transfer itself succeeded, yet the caller gets false because the anc sent with the frame
    // wasn't converted. If the transfer failed as well, only that failure is reported.
    if (ok && conversionFailed)
    {
        KVX3AC_REPORT(Error, kOperation, "Playout anc conversion failed on Ch" + n);
        return false;
    }
    if (ok)
        KVX3AC_REPORT(Debug, kOperation, "Transfer successful for Ch" + n);
    else
        KVX3AC_REPORT(Error, kOperation, "Transfer failed on Ch" + n);
    return ok;
}
