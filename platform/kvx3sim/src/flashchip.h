// Register hooks of the simulated flash chip (58-61).
#pragma once

#include "registers.h"

namespace kvx3sim {

enum : uint32_t {
    kRegFlashControlStatus = 58,
    kRegFlashAddress = 59,
    kRegFlashDataIn = 60,
    kRegFlashDataOut = 61,
};

int FlashRegisterRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int FlashRegisterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
