#include "inputstatus.h"

#include "clock.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kInputStatusRegister = 22;
constexpr uint32_t kInput3GStatusRegister = 232;

// Raw fields of a signal: rate code, scan-geometry code, progressive transport, 3G.
struct InputFields {
    uint32_t rate = 0, geometry = 0, progressive = 0, threeG = 0;
};

bool FieldsOf(uint32_t format, InputFields& out) {
    uint32_t standard = 0, rate = 0;
    if (!FormatStandardAndRate(format, standard, rate))
        return false;
    // Scan geometry by base standard: 1125 lines (2048 wide for the 2K standards), 750, 525,
    // 625 and the 2K film raster.
    static const uint32_t kGeometry[8] = {4, 3, 1, 2, 4, 9, 8, 8};
    static const uint32_t kProgressive[8] = {0, 1, 0, 0, 1, 0, 1, 0};
    out.rate = rate;
    out.geometry = kGeometry[standard & 7];
    out.progressive = kProgressive[standard & 7];
    // 3G: 1080p above 30 frames (level A) and the level-B formats.
    const bool levelA = (standard == 4 || standard == 6) && (rate == 1 || rate == 2 || rate == 8 || rate == 9 ||
                                                             rate == 10);
    const bool levelB = (format >= 18 && format <= 20) || (format >= 117 && format <= 121);
    out.threeG = (levelA || levelB) ? 1 : 0;
    return true;
}

constexpr uint32_t kInputVPIDRegisters[2][2] = {{188, 189}, {238, 239}};

// The input VPID registers hold the four payload bytes in the opposite order of the word.
uint32_t ByteReversed(uint32_t w) {
    return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

}  // namespace

int InputVPIDRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    for (uint32_t input = 0; input < 2; ++input) {
        const InputSignal& signal = state.inputs[input];
        if (!signal.present)
            continue;
        if (reg == kInputVPIDRegisters[input][0])
            value = ByteReversed(signal.vpidA);
        else if (reg == kInputVPIDRegisters[input][1])
            value = ByteReversed(signal.vpidB);
    }
    return 0;
}

int InputStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    const SharedState& state = ctx.board.state();
    for (uint32_t input = 0; input < 2; ++input) {
        const InputSignal& signal = state.inputs[input];
        InputFields f;
        if (!signal.present || !FieldsOf(signal.format, f))
            continue;
        if (reg == kInputStatusRegister) {
            const uint32_t shift = input * 8;
            const uint32_t mask = (0xFFu << shift) | (1u << (28 + input)) | (1u << (30 + input));
            value = (value & ~mask) | ((f.rate & 7) << shift) | ((f.geometry & 7) << (shift + 4)) |
                    (f.progressive << (shift + 7)) | (((f.rate >> 3) & 1) << (28 + input)) |
                    (((f.geometry >> 3) & 1) << (30 + input));
        } else if (reg == kInput3GStatusRegister) {
            // Per input, 8 bits apart: 3G at bit 0, link A and B VPID valid at bits 4 and 5.
            const uint32_t bit = input * 8;
            const uint32_t validA = signal.vpidA != 0 ? 1 : 0, validB = signal.vpidB != 0 ? 1 : 0;
            value = (value & ~(0x31u << bit)) | (f.threeG << bit) | (validA << (bit + 4)) |
                    (validB << (bit + 5));
        }
    }
    return 0;
}

}  // namespace kvx3sim
