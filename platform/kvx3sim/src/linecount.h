// The output line counter (register 18): it runs through the lines of the raster.
#pragma once

#include "registers.h"

namespace kvx3sim {

// Clocked mode: the line the output is on, from the time since the latest tick. Stepped and
// virtual modes: the next line on every read. A stopped clock leaves it standing.
int LineCountRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
