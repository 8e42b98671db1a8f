/*
 * Computes the line counter on each read, either from where the time lies between two clock ticks
 * or by advancing the stored register.
 */
#include "linecount.h"

#include "clock.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kLinesPerTick = 1125;
constexpr uint32_t kLineCountRegister = 18;

}  // namespace

int LineCountRead(HookContext& ctx, uint32_t, uint32_t& value) {
    SharedState& state = ctx.board.state();
    if (state.rateNumerator == 0)
        return 0;
    if (state.clockMode == static_cast<uint32_t>(ClockMode::Clocked)) {
        const int64_t now = NowNs();
        const int64_t last = LastBoundaryNs(state, now);
        const int64_t next = NextBoundaryNs(state, now);
        if (last < 0 || next <= last)
            return 0;
        value = static_cast<uint32_t>((now - last) * kLinesPerTick / (next - last)) + 1;
        return 0;
    }
    // Stepped and virtual: every read sees the next line.
    uint32_t& stored = ctx.board.regs()[kLineCountRegister];
    // Wraps from 1125 to 1, since 1125 % 1125 + 1 is 1.
    stored = stored % kLinesPerTick + 1;
    value = stored;
    return 0;
}

}  // namespace kvx3sim
