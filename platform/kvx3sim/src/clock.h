// The board's frame clock and vertical interrupts. Clock-following interrupt kinds count
// counts[k] plus the ticks elapsed since the last rebase; a tick is one field of an
// interlaced format and one frame otherwise. Callers hold the BoardLock.
#pragma once

#include <cstdint>

#include "registers.h"

namespace kvx3sim {

// Interrupt kinds the board counts (vertical interrupts), and those the format register's
// clock drives now (output 2 leaves it in multi-format mode).
bool IsCountedInterrupt(uint32_t kind);
bool FollowsClock(const SharedState& state, uint32_t kind);

struct ClockRate {
    uint32_t numerator = 0;  // ticks per second = numerator / denominator; 0: stopped
    uint32_t denominator = 1;
    uint32_t fieldsPerFrame = 1;
    uint32_t format = 0;  // the video format the format register names, 0 when none
};

// The base standard (0-7) and frame-rate code of a video format the board's signals carry; for a
// quad raster those of one of its 1080-line quadrants or links (false for other formats).
bool FormatStandardAndRate(uint32_t format, uint32_t& standard, uint32_t& rate);

// The rate that a value of the format register (register 0) gives.
ClockRate RateFromFormatRegister(uint32_t value);
// The rate of a video format's signal, and of a frame-rate code at a number of fields a frame.
ClockRate RateOfFormat(uint32_t format);
ClockRate RateOfCode(uint32_t rateCode, uint32_t fieldsPerFrame);

// Whole ticks at numerator / denominator a second from t0 to now, and the start of tick k.
uint64_t TicksSince(uint32_t numerator, uint32_t denominator, int64_t t0, int64_t nowNs);
int64_t TickBoundaryNs(uint32_t numerator, uint32_t denominator, int64_t t0, uint64_t k);

uint64_t ElapsedTicks(const SharedState& state, int64_t nowNs);
uint64_t TotalTicks(const SharedState& state, int64_t nowNs);
uint32_t InterruptCount(const SharedState& state, uint32_t kind, int64_t nowNs);

// Folds the ticks elapsed so far into the counts and restarts the clock at `nowNs`.
void Rebase(SharedState& state, int64_t nowNs);
// Sets the tick rate (after a rebase); numerator 0 stops the clock.
void SetRate(SharedState& state, uint32_t numerator, uint32_t denominator, int64_t nowNs);
void SetClockMode(SharedState& state, ClockMode mode, int64_t nowNs);
// Moves the clock-following kinds on by n ticks and wakes waiters.
void Step(SharedState& state, uint32_t n, int64_t nowNs);
// The start of the next tick, and of the latest one (clockT0 when none has passed since),
// in CLOCK_MONOTONIC nanoseconds; -1 unless the clock runs in clocked mode.
int64_t NextBoundaryNs(const SharedState& state, int64_t nowNs);
int64_t LastBoundaryNs(const SharedState& state, int64_t nowNs);

// Waits for an interrupt of `kind` for up to timeoutMs; `came` tells whether it came.
// The caller holds the lock (released while waiting). EINVAL for kinds above 40.
int WaitForInterrupt(BoardFiles& board, uint32_t kind, uint32_t timeoutMs, bool& came);

// Register hooks of the clock: a write of the format register rebases it, and the
// status registers show the field being scanned.
int FormatRegisterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int FieldStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
