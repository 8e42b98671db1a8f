#include "inputstatus.h"

#include "clock.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kInputStatusRegister = 22;
constexpr uint32_t kInput3GStatusRegister = 232;
constexpr uint32_t kNumSdiInputs = 2;

// Raw fields of a signal: rate code, scan-geometry code and the InputFlag bits.
struct InputFields {
    uint32_t rate = 0, geometry = 0, flags = 0;
};

bool FieldsOfFormat(uint32_t format, InputFields& out) {
    uint32_t standard = 0, rate = 0;
    if (!FormatStandardAndRate(format, standard, rate))
        return false;
    // Scan geometry by base standard: 1125 lines (2048 wide for the 2K standards), 750, 525,
    // 625 and the 2K film raster.
    static const uint32_t kGeometry[8] = {4, 3, 1, 2, 4, 9, 8, 8};
    static const bool kProgressive[8] = {false, true, false, false, true, false, true, false};
    out.rate = rate;
    out.geometry = kGeometry[standard & 7];
    // 3G: 1080p above 30 frames (level A) and the level-B formats.
    const bool levelA = (standard == 4 || standard == 6) && (rate == 1 || rate == 2 || rate == 8 || rate == 9 ||
                                                             rate == 10);
    const bool levelB = (format >= 18 && format <= 20) || (format >= 117 && format <= 121);
    out.flags = (kProgressive[standard & 7] ? kInputProgressive : 0u) | ((levelA || levelB) ? kInput3G : 0u) |
                (levelB ? kInput3Gb : 0u);
    return true;
}

// The fields a present signal shows: its raw ones, or those of its format with the payload
// identifiers valid when their words are not 0.
bool FieldsOf(const InputSignal& signal, InputFields& out) {
    if (!signal.present)
        return false;
    if (signal.raw) {
        out.rate = signal.codes & 0xFF;
        out.geometry = (signal.codes >> 8) & 0xFF;
        out.flags = signal.flags;
        return true;
    }
    if (!FieldsOfFormat(signal.format, out))
        return false;
    out.flags |= (signal.vpidA ? kInputVPIDValidA : 0u) | (signal.vpidB ? kInputVPIDValidB : 0u);
    return true;
}

uint32_t Bit(const InputFields& f, uint32_t flag, uint32_t shift) { return (f.flags & flag) ? 1u << shift : 0u; }

// Rate, geometry and progressive fields of one input in register 22 (8 bits apart, fourth
// bits at 28/30 and 29/31).
void PackInputStatus(uint32_t input, const InputFields& f, uint32_t& value) {
    const uint32_t shift = input * 8;
    const uint32_t mask = (0xFFu << shift) | (1u << (28 + input)) | (1u << (30 + input));
    value = (value & ~mask) | ((f.rate & 7) << shift) | ((f.geometry & 7) << (shift + 4)) |
            Bit(f, kInputProgressive, shift + 7) | (((f.rate >> 3) & 1) << (28 + input)) |
            (((f.geometry >> 3) & 1) << (30 + input));
}

// The reference in register 22: rate bits 16-19, geometry bits 20-22, progressive bit 23.
void PackReferenceStatus(const InputFields& f, uint32_t& value) {
    value = (value & ~0x00FF0000u) | ((f.rate & 0xF) << 16) | ((f.geometry & 7) << 20) |
            Bit(f, kInputProgressive, 23);
}

// Register 232, per input from base b = 8 x input: 3G at b, level B at b+1 (b+2 is the
// writable level conversion), VPID A/B valid at b+4/b+5, 6G at b+6, 12G at b+7; TSI sync
// failure at bit 16 + input.
void PackInput3GStatus(uint32_t input, const InputFields& f, uint32_t& value) {
    const uint32_t b = input * 8;
    value = (value & ~((0xF3u << b) | (1u << (16 + input)))) | Bit(f, kInput3G, b) | Bit(f, kInput3Gb, b + 1) |
            Bit(f, kInputVPIDValidA, b + 4) | Bit(f, kInputVPIDValidB, b + 5) | Bit(f, kInput6G, b + 6) |
            Bit(f, kInput12G, b + 7) | Bit(f, kInputTsiSyncFail, 16 + input);
}

constexpr uint32_t kInputVPIDRegisters[kNumSdiInputs][2] = {{188, 189}, {238, 239}};

// The input VPID registers hold the four payload bytes in the opposite order of the word,
// except on the one model whose receivers keep the word's own order.
constexpr uint32_t kUnreversedVPIDModel = 0x10266400;

uint32_t InputRegisterWord(const BoardFiles& board, uint32_t w) {
    if (board.regs()[kRegBoardID] == kUnreversedVPIDModel)
        return w;
    return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

}  // namespace

int InputVPIDRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    for (uint32_t input = 0; input < kNumSdiInputs; ++input) {
        const InputSignal& signal = state.inputs[input];
        if (!signal.present)
            continue;
        if (reg == kInputVPIDRegisters[input][0])
            value = InputRegisterWord(ctx.board, signal.vpidA);
        else if (reg == kInputVPIDRegisters[input][1])
            value = InputRegisterWord(ctx.board, signal.vpidB);
    }
    return 0;
}

int InputStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    InputFields f;
    for (uint32_t input = 0; input < kNumSdiInputs; ++input) {
        f = InputFields();
        if (!FieldsOf(state.inputs[input], f))
            continue;
        if (reg == kInputStatusRegister)
            PackInputStatus(input, f, value);
        else if (reg == kInput3GStatusRegister)
            PackInput3GStatus(input, f, value);
    }
    f = InputFields();
    if (reg == kInputStatusRegister && FieldsOf(state.inputs[kReferenceSignal], f))
        PackReferenceStatus(f, value);
    return 0;
}

}  // namespace kvx3sim
