// Stream ownership, kept by the driver in virtual registers 10184-10188, 10326 and 10327.
#pragma once

#include "registers.h"

namespace kvx3sim {

int OwnershipWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int OwnershipRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
