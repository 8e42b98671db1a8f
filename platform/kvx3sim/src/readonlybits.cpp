#include "readonlybits.h"

#include "kvx3sim/boardlayout.h"

namespace kvx3sim {

namespace {

struct ReadOnlyBits {
    uint32_t reg;
    uint32_t mask;
};

constexpr ReadOnlyBits kReadOnlyBits[] = {
    {9, 0x0C000000},       // mixer status, bits 26-27
    {17, 0x00000200},      // FPGA programmed
    {48, 0x8F00FF20},      // 64-bit autodetect, firmware revision, reference and lock
    {63, 0x00000003},      // warm-boot capability
    {67, 0x00000001},      // route ROM present
    {88, 0xFFFFFFFF},      // firmware build date
    {89, 0xFFFFFFFF},      // firmware build time
    {119, 0xFFFFFFFF},     // die temperature and core voltage
    {195, 0xFFFFFFFF},     // firmware user ID
    {5952, 0x01000000},    // multi-raster bypass state, outputs 1-4
    {5953, 0x01000000},
    {5954, 0x01000000},
    {5955, 0x01000000},
    {5959, 0x00000007},    // multi-raster support
    {10371, 0xFFFFFFFF},   // PCI device ID
    {10459, 0xFFFFFFFF},   // mailbox lock: the driver's answers to a read
    {10460, 0xFFFFFFFF},
    {10461, 0xFFFFFFFF},
    // LUT units
    {376, 0x10000000},     // 12-bit LUT mode
};

constexpr uint32_t kRegMultiRasterControl = 5956;
constexpr uint32_t kMultiRasterBypassBit = 1u << 20;
constexpr uint32_t kMultiRasterBypassStateBit = 1u << 24;
constexpr uint32_t kReferenceSelectShift = 10;
constexpr uint32_t kReferenceStatusShift = 24;
constexpr uint32_t kReferenceLockedBit = 1u << 31;

enum : uint32_t { kRefExternal = 0, kRefInput1 = 1, kRefInput2 = 2, kRefFreeRun = 3 };

bool SourceLocked(const SharedState& state, uint32_t source) {
    switch (source) {
    case kRefFreeRun:
        return true;
    case kRefInput1:
    case kRefInput2:
        return state.inputs[source - 1].present != 0;
    case kRefExternal:
        return state.inputs[kReferenceSignal].present != 0;
    default:
        return false;
    }
}

}  // namespace

int ReadOnlyBitsWrite(HookContext&, uint32_t reg, uint32_t& value, uint32_t previous) {
    for (const ReadOnlyBits& r : kReadOnlyBits)
        if (r.reg == reg)
            value = (value & ~r.mask) | (previous & r.mask);
    return 0;
}

int MirrorBitsRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const uint32_t* regs = ctx.board.regs();
    if (reg == kRegDMAControl) {
        const uint32_t source = (regs[kRegGlobalControl] >> kReferenceSelectShift) & 7;
        value &= ~(0xFu << kReferenceStatusShift) & ~kReferenceLockedBit;
        value |= source << kReferenceStatusShift;
        if (SourceLocked(ctx.board.state(), source))
            value |= kReferenceLockedBit;
    } else {
        value &= ~kMultiRasterBypassStateBit;
        if (regs[kRegMultiRasterControl] & kMultiRasterBypassBit)
            value |= kMultiRasterBypassStateBit;
    }
    return 0;
}

uint32_t MultiRasterSupportOf(uint32_t model) {
    return (model == 0x10922400 || model == 0x10922499 || model == 0x10798404) ? 1 : 0;
}

}  // namespace kvx3sim
