// The SDI input status registers of inputs 1 and 2 (22 and 232) as the injected signals make
// them: a present signal shows its rate, scan geometry, progressive and 3G fields.
#pragma once

#include "registers.h"

namespace kvx3sim {

int InputStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
