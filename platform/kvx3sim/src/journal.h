// Fault injection, request counters and the ring of recent requests, all kept in the
// board's state so that every process sees them. Callers hold the BoardLock.
#pragma once

#include <cstdint>

#include "kvx3sim/boardlayout.h"

namespace kvx3sim {

// The errno of the first armed injection for the target, counting it down; 0 when none.
int TakeInjection(SharedState& state, InjectionTarget target, uint32_t value);

// Arms an injection (replacing one for the same target); false when the table is full.
bool ArmInjection(SharedState& state, const Injection& injection);
void ClearInjections(SharedState& state);

void AppendLog(SharedState& state, int32_t pid, uint32_t code, int32_t result,
               const uint8_t* record, uint32_t recordBytes);

}  // namespace kvx3sim
