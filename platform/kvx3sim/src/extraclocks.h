// The board's clocks besides the format register's: output 2 runs from channel 2's format
// register (377) while register 267 bit 16 (multi-format mode) is set, else with output 1;
// inputs 1 and 2 tick at the rate of the signal they carry (none without one). Each clock
// counts its interrupt kind and toggles its field bit in register 21. Callers hold the lock.
#pragma once

#include <cstdint>

#include "clock.h"

namespace kvx3sim {

// The extra clock that drives an interrupt kind now, or -1 (output 1's clock or none).
int ExtraClockOfKind(const SharedState& state, uint32_t kind);

// Ticks of an extra clock since its t0 (0 unless clocked and running).
uint64_t ExtraElapsedTicks(const SharedState& state, uint32_t clock, int64_t nowNs);
// Start of its next tick, or -1 unless it runs in clocked mode.
int64_t ExtraNextBoundaryNs(const SharedState& state, uint32_t clock, int64_t nowNs);

// Folds the elapsed ticks of every extra clock into its counts and restarts them at nowNs.
void RebaseExtraClocks(SharedState& state, int64_t nowNs);
// Moves every running extra clock on by n ticks.
void StepExtraClocks(SharedState& state, uint32_t n);
// One tick of one clock (a virtual-mode wait); false when it is stopped.
bool StepExtraClock(SharedState& state, uint32_t clock);

// Re-rates the input clocks from the input signals (after they change).
void UpdateInputClocks(SharedState& state, int64_t nowNs);

// Field bits in register 21 of output 2 (while it runs apart) and of inputs 1 and 2 (while
// they carry a signal); `owned` says which of the three bits these clocks set now.
uint32_t ExtraFieldBits(const SharedState& state, int64_t nowNs, uint32_t& owned);

// Register hooks: multi-format mode (267) and channel 2's format register (377).
int MultiFormatWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int Channel2FormatWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
