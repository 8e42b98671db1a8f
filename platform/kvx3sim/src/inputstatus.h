// The SDI input status registers of inputs 1 and 2 (22 and 232) as the injected signals make
// them: a present signal shows its rate, scan geometry, progressive and 3G fields, and whether
// its link A and B payload identifiers are valid.
#pragma once

#include "registers.h"

namespace kvx3sim {

int InputStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value);

// The input VPID registers (188/189 input 1, 238/239 input 2): while a signal is present, its
// link A and B words byte-reversed; otherwise the stored words.
int InputVPIDRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
