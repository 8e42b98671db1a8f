// Registers of the simulated board: kinds, reset values, hooks and the masked access that
// every register request, bulk message and the control program go through.
#pragma once

#include <cstdint>

#include "boardfiles.h"

namespace kvx3sim {

// Register numbers the board itself gives meaning to.
enum : uint32_t {
    kRegGlobalControl = 0,
    kRegCh1Control = 1,
    kRegFlashProgram = 17,   // bit 9: the FPGA holds a design
    kRegStatus = 21,
    kRegDMAControl = 48,     // bits 8-15: the running firmware's revision
    kRegBoardID = 50,
    kRegSerialLow = 54,
    kRegSerialHigh = 55,
    kRegBitfileDate = 88,    // the running design's build date and time, BCD
    kRegBitfileTime = 89,
    kRegFirmwareUserID = 195,
    kRegStatus2 = 265,
    kVRegDriverVersion = 10000,
    kVRegApplicationPID = 10184,
    kVRegApplicationCode = 10185,
    kVRegReleaseApplication = 10186,
    kVRegForceApplicationPID = 10187,
    kVRegForceApplicationCode = 10188,
    kVRegBA0MemorySize = 10320,
    kVRegBA1MemorySize = 10321,
    kVRegBA4MemorySize = 10322,
    kVRegNumDmaDriverBuffers = 10323,
    kVRegDMADriverBufferPhysicalAddress = 10324,
    kVRegBA2MemorySize = 10325,
    kVRegAcquireReferenceCount = 10326,
    kVRegReleaseReferenceCount = 10327,
    kVRegPCIDeviceID = 10371,
};

constexpr uint32_t kFpgaProgrammedBit = 1u << 9;       // of register 17
constexpr uint32_t kFirmwareRevisionMask = 0x0000FF00;  // of register 48
// The card's PCI device ID as the driver reports it: not one of the IDs that can take part in
// peer-to-peer transfers, which the board refuses.
constexpr uint32_t kPCIDeviceID = 0xEB20;

constexpr uint32_t kDefaultModel = 0x10922400;  // the 3D-LUT board

enum class RegisterKind : uint8_t {
    Unknown,    // no such register: accesses fail unless a hook claims the number
    ReadWrite,
    ReadOnly,   // a write succeeds and changes nothing
    Status,     // set by the board; driver writes change nothing
    Virtual,    // held by the driver, read-write
};

RegisterKind KindOf(uint32_t reg);

// Who is accessing the board: hooks run in the accessing process, under the BoardLock.
struct HookContext {
    BoardFiles& board;
    int32_t pid;
    bool boardSide = false;  // a read of the control program or a test (Peek), not the driver's
};

// `value` holds the stored word on entry and the word the access shows on return.
using ReadHook = int (*)(HookContext& ctx, uint32_t reg, uint32_t& value);
// `value` holds the merged word to store on entry; the hook may change it. Non-zero
// results refuse the write with that errno and nothing is stored.
using WriteHook = int (*)(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

struct RegisterHook {
    uint32_t first;  // inclusive range of register numbers
    uint32_t last;
    ReadHook onRead;
    WriteHook onWrite;
    bool onBoardStore;  // onWrite also runs for board-side stores (control program, tests)
};

// Adds a hook for this process after the built-in ones; later hooks win on overlap.
void AddRegisterHook(const RegisterHook& hook);
const RegisterHook* FindRegisterHook(uint32_t reg);

// The stored word of a register, or null for a number without storage.
uint32_t* RegisterSlot(BoardFiles& board, uint32_t reg);

// Driver-side accesses with mask and shift; errno-style results. The caller holds the lock.
int ReadRegister(HookContext& ctx, uint32_t reg, uint32_t mask, uint32_t shift, uint32_t& out);
int WriteRegister(HookContext& ctx, uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift);

// Board-side access: the control program and tests set any register with storage,
// read-only and status ones included. The caller holds the lock.
int StoreRegister(HookContext& ctx, uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift);

// Fills fresh register files with the reset values for a model.
void ApplyResetValues(uint32_t* regs, uint32_t* vregs, uint32_t model);

// (r & mask) >> shift, and r with the bits of mask replaced by (value << shift) & mask.
constexpr uint32_t MaskedRead(uint32_t r, uint32_t mask, uint32_t shift) {
    return (r & mask) >> shift;
}
constexpr uint32_t MaskedMerge(uint32_t r, uint32_t value, uint32_t mask, uint32_t shift) {
    return (r & ~mask) | ((value << shift) & mask);
}

}  // namespace kvx3sim
