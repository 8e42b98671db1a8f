// Register hook of the simulated EDID memory: a read command written to register 91 puts the
// addressed byte into bits 8-15 of register 92.
#pragma once

#include "registers.h"

namespace kvx3sim {

enum : uint32_t {
    kRegI2C1Address = 91,
    kRegI2C1Data = 92,
};

int EdidAddressWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
