// Register hooks of the HDMI transmitter: the synthesised output status and the every-frame
// copy of the driver's HDR values into the transmitter's metadata registers.
#pragma once

#include "registers.h"

namespace kvx3sim {

enum : uint32_t {
    kHdmiRegOutControl = 125,
    kHdmiRegInputControl = 127,
    kHdmiRegHDRFirst = 330,   // green primary ... control (336)
    kHdmiRegHDRControl = 336,
    kHdmiVRegEveryFrameTasks = 10270,
    kHdmiVRegHDRFirst = 10557,    // descriptor ID, transfer, constant luminance, the twelve values
    kHdmiVRegHDRLast = 10571,
    kHdmiVRegOutStatus = 10641,
};

// 10641: the status word while a sink is attached, else 0; driver writes change nothing.
int HDMIStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int HDMIStatusWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

// 330-336, 10557-10571 and 10270: each access first carries out the copies of the field ticks
// passed since the last access (with every-frame mode 1 or 2 a tick copies 10557-10571 into
// 330-336), so the registers show what a board copying at every tick would show.
int HDRMetadataRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int HDRMetadataWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
