// The board's own frame sizing. Until software sets the frame size (register 1 bit 29 with
// the size code in bits 20-21), the board keeps the size code itself: it follows the geometry
// of register 0 and the wider of the pixel formats of channels 1 and 2 (registers 1 and 5), so
// that a 1080 frame in 48-bit RGB, 12-bit packed RGB or 10- or 16-bit ARGB gets 16 MiB and
// the others 8 MiB. Stores from the board's side of registers 1 and 5 (tests, the control
// program) are kept as they are.
#pragma once

#include <cstdint>

#include "registers.h"

namespace kvx3sim {

// Register 1 with the size code the board chooses, or as it is when software set the size.
uint32_t AutoSizedChannel1Control(uint32_t formatRegister, uint32_t channel1Control, uint32_t channel2Control);

// Write hooks: register 0 (the format, after the clock follows it), 1 and 5.
int FormatAndFrameSizeWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int Channel1FrameSizeWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int Channel2FrameSizeWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
