// Register access services: batched writes, bank-selected access, tagged virtual data, the
// mailbox lock and pointers into the mapped frame-buffer, register and flash windows.
#include "kvx3card.h"

#include <sstream>

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "orvudebug.h"

namespace {

// Indexed by channel 0 to 7; each register holds the frame number that GetBaseAddress turns into
// an address.
constexpr uint32_t kAccessPCIAccessFrameRegs[8] = {2, 6, 289, 290, 387, 391, 395, 399};

// The read's own result is not checked; value starts at 0, so a failed read that leaves it alone
// answers false.
bool accessReadNonZero(CKVX3Card& card, uint32_t reg)
{
    uint32_t value = 0;
    card.ReadRegister(reg, value);
    return value != 0;
}

}  // namespace

// Tries one message for the whole batch and falls back to single writes only if that message
// fails. Both paths end in the failure count of the message, which decides the result.
bool CKVX3Card::WriteRegisters(const KVX3RegisterWrites& writes)
{
    if (!IsOpen())
        return false;
    if (writes.empty())
        return true;
    KVX3SetRegisters message(writes);
    if (!KVX3Message(reinterpret_cast<KVX3_HEADER*>(&message)))
    {
        // The driver refused the batch: write the entries one by one, noting each failure.
        std::vector<uint16_t> failed;
        // A failed entry doesn't end the loop, so the later entries are still written and every
        // failing index is collected.
        for (size_t i = 0; i < writes.size(); ++i)
        {
            const KVX3RegInfo& w = writes[i];
            if (!WriteRegister(w.registerNumber, w.registerValue, w.registerMask, w.registerShift))
                failed.push_back(uint16_t(i));
        }
        // Replaces the message's own count and index list, so the check and the report below
        // describe the single writes.
        message.mOutNumFailures = uint32_t(failed.size());
        message.mOutBadRegIndexes.PutU16s(failed);
    }
    // A batch message that succeeded can still carry a failure count, so its success alone is not
    // enough.
    if (message.mOutNumFailures == 0)
        return true;
    std::ostringstream oss;
    oss << "Failed: setRegsParams: ";
    message.Print(oss);
    KVX3CardReport(*this, ORVU_DebugSeverity_Error, "WriteRegisters", oss.str());
    return false;
}

bool CKVX3Card::BankSelectWriteRegister(const KVX3RegInfo& bankSelect, const KVX3RegInfo& regInfo)
{
    // A remote card gets two ordinary register accesses. The bank must be selected first, and if
    // that write fails the second access is skipped, since it would reach whichever bank was
    // selected before.
    if (IsRemote())
        return WriteRegister(bankSelect.registerNumber, bankSelect.registerValue, bankSelect.registerMask,
                             bankSelect.registerShift) &&
               WriteRegister(regInfo.registerNumber, regInfo.registerValue, regInfo.registerMask,
                             regInfo.registerShift);
    KVX3BankSelGetSetRegs message(bankSelect, regInfo, true);
    return KVX3Message(reinterpret_cast<KVX3_HEADER*>(&message));
}

bool CKVX3Card::BankSelectReadRegister(const KVX3RegInfo& bankSelect, KVX3RegInfo& regInfo)
{
    if (IsRemote())
        return WriteRegister(bankSelect.registerNumber, bankSelect.registerValue, bankSelect.registerMask,
                             bankSelect.registerShift) &&
               ReadRegister(regInfo.registerNumber, regInfo.registerValue, regInfo.registerMask,
                            regInfo.registerShift);
    KVX3BankSelGetSetRegs message(bankSelect, regInfo, false);
    const bool ok = KVX3Message(reinterpret_cast<KVX3_HEADER*>(&message));
    // Copies the result back only if the message succeeded and its buffer holds at least one whole
    // entry; otherwise the caller's regInfo keeps its old value.
    if (ok && message.mInRegInfos.GetHostPointer() && message.mInRegInfos.GetByteCount() >= sizeof(KVX3RegInfo))
        regInfo = message.GetRegInfo(0);
    return ok;
}

bool CKVX3Card::WriteVirtualData(uint32_t tag, const void* data, uint32_t byteCount)
{
    if (IsRemote())
        return false;
    // The last argument sets the direction: true here to write, false in ReadVirtualData.
    KVX3VirtualData message(tag, data, byteCount, true);
    return KVX3Message(reinterpret_cast<KVX3_HEADER*>(&message));
}

bool CKVX3Card::ReadVirtualData(uint32_t tag, void* data, uint32_t byteCount)
{
    if (IsRemote())
        return false;
    KVX3VirtualData message(tag, data, byteCount, false);
    return KVX3Message(reinterpret_cast<KVX3_HEADER*>(&message));
}

bool CKVX3Card::AcquireMailBoxLock()
{
    // The request is made by a read, not a write, and a nonzero value counts as success. Release
    // and abort work the same way on their own registers.
    return accessReadNonZero(*this, 10459);
}

bool CKVX3Card::ReleaseMailBoxLock()
{
    return accessReadNonZero(*this, 10460);
}

bool CKVX3Card::AbortMailBoxLock()
{
    return accessReadNonZero(*this, 10461);
}

bool CKVX3Card::GetBaseAddress(KVX3Channel channel, uint32_t** address)
{
    // The channel is checked before it indexes the eight-entry register table.
    if (IS_CHANNEL_INVALID(channel) || !address)
        return false;
    uint32_t frame = 0;
    if (!ReadRegister(kAccessPCIAccessFrameRegs[channel], frame))
        return false;
    // A frame past the frame count has no address; frame 0's would be a wrong one.
    if (frame >= GetNumFrameBuffers())
        return false;
    if (!KVX3DeviceIsDirectAddressable(GetDeviceID()))
    {
        // Older boards map one window per channel; only channel 1's is known here.
        if (channel != KVX3_CHANNEL1 || (!_ch1FrameWindow && !MapFrameBuffers()) || !_ch1FrameWindow)
            return false;
        *address = static_cast<uint32_t*>(_ch1FrameWindow);
        return true;
    }
    // The window is mapped on first need, and later calls reuse the pointer.
    if (!_frameBufferWindow && !MapFrameBuffers())
        return false;
    // The multiplication is done in 64 bits because the offset can pass 4 GB: frame 600 at 8388608
    // bytes a frame gives 5033164800. The mask rounds down to a multiple of 4 to suit the 32-bit
    // pointer.
    const uint64_t offset = (uint64_t(frame) * GetFrameBufferSize()) & ~uint64_t(3);
    *address = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(_frameBufferWindow) + offset);
    return true;
}

// Without a channel, the result is the start of the whole frame-buffer window, and no frame
// register is read.
bool CKVX3Card::GetBaseAddress(uint32_t** address)
{
    if (!address || (!_frameBufferWindow && !MapFrameBuffers()))
        return false;
    *address = static_cast<uint32_t*>(_frameBufferWindow);
    return true;
}

bool CKVX3Card::GetRegisterBaseAddress(uint32_t registerNumber, uint32_t** address)
{
    if (!address || (!_registerWindow && !MapRegisters()))
        return false;
    // The window holds the hardware registers only; past its end there is no register.
    uint32_t windowBytes = 0;
    // Register 10320 supplies the window size in bytes. With 4096 bytes, register 1023 passes and
    // 1024 is refused. The 64-bit product keeps a large register number from wrapping round to a
    // small offset.
    if (!ReadRegister(10320, windowBytes) || uint64_t(registerNumber) * 4 >= windowBytes)
        return false;
    *address = static_cast<uint32_t*>(_registerWindow) + registerNumber;
    return true;
}

bool CKVX3Card::GetQuiro2FlashBaseAddress(uint32_t** address)
{
    if (!address || (!_flashWindow && !MapQuiro2Flash()))
        return false;
    *address = static_cast<uint32_t*>(_flashWindow);
    return true;
}
