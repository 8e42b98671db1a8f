#include "framesize.h"

#include <algorithm>

#include "boardfiles.h"
#include "clock.h"
#include "framestore.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kSizeSetBySoftware = 1u << 29;
constexpr uint32_t kSizeCodeShift = 20;
constexpr uint32_t kSizeCodeMask = 3u << kSizeCodeShift;
constexpr uint32_t kChannel2Control = 5;

// 8 MiB units a frame of geometry `geometry` (register 0 bits 3-6) takes in pixel format
// `format`: two for the wide formats in 1920x1080, two in the larger single rasters (four for
// 16-bit ARGB), one in the small ones.
uint32_t SizeFactor(uint32_t geometry, uint32_t format) {
    switch (geometry) {
    case 0:
        return format == 16 || format == 17 || format == 21 || format == 22 ? 2 : 1;
    case 4: case 5: case 8: case 10: case 11: case 12: case 13:
        return format == 22 ? 4 : 2;
    default:
        return 1;
    }
}

}  // namespace

uint32_t AutoSizedChannel1Control(uint32_t formatRegister, uint32_t channel1Control, uint32_t channel2Control) {
    if (channel1Control & kSizeSetBySoftware)
        return channel1Control;
    const uint32_t geometry = (formatRegister >> 3) & 0xF;
    const uint32_t factor = std::max(SizeFactor(geometry, PixelFormatOf(channel1Control)),
                                     SizeFactor(geometry, PixelFormatOf(channel2Control)));
    // Codes 2 and 3 are 8 and 16 MiB; the size code has nothing larger.
    const uint32_t code = factor > 1 ? 3 : 2;
    return (channel1Control & ~kSizeCodeMask) | (code << kSizeCodeShift);
}

int FormatAndFrameSizeWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous) {
    if (const int rc = FormatRegisterWrite(ctx, reg, value, previous))
        return rc;
    uint32_t* regs = ctx.board.regs();
    regs[kRegCh1Control] = AutoSizedChannel1Control(value, regs[kRegCh1Control], regs[kChannel2Control]);
    return 0;
}

int Channel1FrameSizeWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t) {
    const uint32_t* regs = ctx.board.regs();
    value = AutoSizedChannel1Control(regs[kRegGlobalControl], value, regs[kChannel2Control]);
    return 0;
}

int Channel2FrameSizeWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t) {
    uint32_t* regs = ctx.board.regs();
    regs[kRegCh1Control] = AutoSizedChannel1Control(regs[kRegGlobalControl], regs[kRegCh1Control], value);
    return 0;
}

}  // namespace kvx3sim
