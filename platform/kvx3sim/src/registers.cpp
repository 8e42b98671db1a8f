#include "registers.h"

#include <cerrno>

#include "journal.h"
#include "kvx3sim/fpgamanager.h"
#include "lutunits.h"
#include "readonlybits.h"
#include "routerom.h"

namespace kvx3sim {

namespace {

struct ResetValue {
    uint32_t reg;
    uint32_t value;
};

// Reset values the library relies on; everything else starts at 0. Register 50 gets the model.
constexpr ResetValue kResetValues[] = {
    {kRegGlobalControl, 4},       // 1080i 29.97: the clock runs from power-up
    {kRegCh1Control, 0x00200000}, // frame-buffer size code 2: 8 MiB frames
    {kRegBoardID, kDefaultModel},
    {kRegFlashProgram, kFpgaProgrammedBit},  // the FPGA holds the design it powered up with
    {kVRegPCIDeviceID, kPCIDeviceID},
    {14, 0x08001000},  // output timing words at nominal position, channels 1-8
    {478, 0x08001000},
    {479, 0x08001000},
    {480, 0x08001000},
    {481, 0x08001000},
    {482, 0x08001000},
    {483, 0x08001000},
    {484, 0x08001000},
    {10270, 1},  // every-frame services: standard tasks
    {kRegSerialLow, 0x34333231},  // "1234"
    {kRegSerialHigh, 0x38373635}, // "5678"
    {kVRegDriverVersion, 0x04400000},  // 17.0.0.0
    {kVRegBA0MemorySize, kNumHardwareRegisters * 4u},
    {kVRegBA1MemorySize, static_cast<uint32_t>(kMemoryBytes)},
    {kVRegBA4MemorySize, 0},
    {kVRegNumDmaDriverBuffers, 0},
    {kVRegDMADriverBufferPhysicalAddress, 0},
    {kVRegBA2MemorySize, 0},
    // audio: the board carries the audio mixer (global control 2, bit 18); every audio
    // system starts with capture and playback stopped (control bits 8 and 9)
    {267, 0x00040000},
    {24, 0x300},
    {240, 0x300},
    {278, 0x300},
    {279, 0x300},
    {440, 0x300},
    {444, 0x300},
    {448, 0x300},
    {452, 0x300},
    // anc extractors and inserters start with their memory access disabled (control bit 28)
    {4096, 0x10000000},
    {4160, 0x10000000},
    {4224, 0x10000000},
    {4288, 0x10000000},
    {4352, 0x10000000},
    {4416, 0x10000000},
    {4480, 0x10000000},
    {4544, 0x10000000},
    {4609, 0x10000000},
    {4673, 0x10000000},
    {4737, 0x10000000},
    {4801, 0x10000000},
    {4865, 0x10000000},
    {4929, 0x10000000},
    {4993, 0x10000000},
    {5057, 0x10000000},
};

struct KindRange {
    uint32_t first;
    uint32_t last;
    RegisterKind kind;
};

// Exceptions to the default kinds (hardware below 10000, virtual up to 16383).
constexpr KindRange kKindRanges[] = {
    {kRegStatus, kRegStatus, RegisterKind::Status},
    {kRegBoardID, kRegBoardID, RegisterKind::ReadOnly},
    {kRegStatus2, kRegStatus2, RegisterKind::Status},
    {kVRegDriverVersion, kVRegDriverVersion, RegisterKind::ReadOnly},
    {kVRegBA0MemorySize, kVRegBA2MemorySize, RegisterKind::ReadOnly},
    // route ROM
    {kRouteROMFirstRegister, kRouteROMLastRegister, RegisterKind::ReadOnly},
    // anc extractor memory-total and usage words: set by the extractor (and by tests)
    {4102, 4104, RegisterKind::ReadOnly},
    {4166, 4168, RegisterKind::ReadOnly},
    {4230, 4232, RegisterKind::ReadOnly},
    {4294, 4296, RegisterKind::ReadOnly},
    {4358, 4360, RegisterKind::ReadOnly},
    {4422, 4424, RegisterKind::ReadOnly},
    {4486, 4488, RegisterKind::ReadOnly},
    {4550, 4552, RegisterKind::ReadOnly},
};

}  // namespace

RegisterKind KindOf(uint32_t reg) {
    for (const KindRange& r : kKindRanges)
        if (reg >= r.first && reg <= r.last)
            return r.kind;
    if (reg < kFirstVirtualRegister)
        return RegisterKind::ReadWrite;
    if (reg < kFirstVirtualRegister + kNumVirtualRegisters)
        return RegisterKind::Virtual;
    return RegisterKind::Unknown;
}

uint32_t* RegisterSlot(BoardFiles& board, uint32_t reg) {
    if (reg < kFirstVirtualRegister)
        return board.regs() + reg;
    if (reg < kFirstVirtualRegister + kNumVirtualRegisters)
        return board.vregs() + (reg - kFirstVirtualRegister);
    return nullptr;
}

int ReadRegister(HookContext& ctx, uint32_t reg, uint32_t mask, uint32_t shift, uint32_t& out) {
    if (shift > 31)
        return EINVAL;
    if (const int injected = TakeInjection(ctx.board.state(), InjectionTarget::Register, reg))
        return injected;
    const RegisterHook* hook = FindRegisterHook(reg);
    uint32_t* slot = RegisterSlot(ctx.board, reg);
    if (!slot && !hook)
        return EINVAL;
    uint32_t value = slot ? *slot : 0;
    if (hook && hook->onRead)
        if (const int rc = hook->onRead(ctx, reg, value))
            return rc;
    out = MaskedRead(value, mask, shift);
    return 0;
}

namespace {

int Store(HookContext& ctx, uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift,
          bool boardSide) {
    if (shift > 31)
        return EINVAL;
    const RegisterHook* hook = FindRegisterHook(reg);
    uint32_t* slot = RegisterSlot(ctx.board, reg);
    if (!slot && !hook)
        return EINVAL;
    const uint32_t previous = slot ? *slot : 0;
    uint32_t merged = MaskedMerge(previous, value, mask, shift);
    if (hook && hook->onWrite && (!boardSide || hook->onBoardStore))
        if (const int rc = hook->onWrite(ctx, reg, merged, previous))
            return rc;
    if (slot)
        *slot = merged;
    return 0;
}

}  // namespace

int WriteRegister(HookContext& ctx, uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
    if (shift > 31)
        return EINVAL;
    if (const int injected = TakeInjection(ctx.board.state(), InjectionTarget::Register, reg))
        return injected;
    const RegisterKind kind = KindOf(reg);
    if (kind == RegisterKind::ReadOnly || kind == RegisterKind::Status)
        return 0;
    return Store(ctx, reg, value, mask, shift, false);
}

int StoreRegister(HookContext& ctx, uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
    return Store(ctx, reg, value, mask, shift, true);
}

void ApplyResetValues(uint32_t* regs, uint32_t* vregs, uint32_t model) {
    for (const ResetValue& r : kResetValues) {
        const uint32_t value = r.reg == kRegBoardID ? model : r.value;
        if (r.reg < kFirstVirtualRegister)
            regs[r.reg] = value;
        else
            vregs[r.reg - kFirstVirtualRegister] = value;
    }
    regs[kRegLUTV2Control] = LutControlResetValue(model);
    regs[kRegMultiRasterSupport] = MultiRasterSupportOf(model);
    // build stamps of the power-up design
    const FpgaDesignStamp stamp;
    regs[kRegBitfileDate] = stamp.date;
    regs[kRegBitfileTime] = stamp.time;
    regs[kRegFirmwareUserID] = stamp.userId;
    regs[kRegDMAControl] = MaskedMerge(regs[kRegDMAControl], stamp.revision, kFirmwareRevisionMask, 8);
    // route ROM and its present bit
    ApplyRouteROMDefaults(regs, model);
}

}  // namespace kvx3sim
