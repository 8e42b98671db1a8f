/*
 * Runs three clocks, each held in shared state as a rate, a start time t0 and a tick count. In
 * clocked mode the ticks since t0 are worked out on demand and folded into the counts when a clock
 * is rebased. A rate change has to fold first, or time already passed would be counted at the new
 * rate. In other modes no ticks elapse by themselves, and the step functions move the counts
 * instead.
 */
#include "extraclocks.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kMultiFormatBit = 1u << 16;
constexpr uint32_t kChannel2FormatRegister = 377;

// Interrupt kind and register 21 field bit of each extra clock.
constexpr uint32_t kClockKinds[kNumExtraClocks] = {34, 2, 3};
// Indexed by clock, like kClockKinds and SharedState::extraClocks, so the three must keep one
// order.
constexpr uint32_t kFieldBits[kNumExtraClocks] = {1u << 5, 1u << 21, 1u << 19};

bool Counts(const SharedState& state, uint32_t clock) {
    const ClockSource& c = state.extraClocks[clock];
    return c.numerator != 0 && (clock != kClockOutput2 || c.active);
}

bool Clocked(const SharedState& state) {
    return state.clockMode == static_cast<uint32_t>(ClockMode::Clocked);
}

void RebaseExtra(SharedState& state, uint32_t clock, int64_t nowNs) {
    ClockSource& c = state.extraClocks[clock];
    const uint64_t elapsed = ExtraElapsedTicks(state, clock, nowNs);
    if (elapsed) {
        state.counts[kClockKinds[clock]] += static_cast<uint32_t>(elapsed);
        c.ticks += elapsed;
    }
    // The unfinished part of a tick is dropped: after 2.5 ticks the count grows by 2 and the next
    // tick starts afresh at nowNs.
    c.t0 = nowNs;
}

void SetClockRate(SharedState& state, uint32_t clock, const ClockRate& rate, int64_t nowNs) {
    ClockSource& c = state.extraClocks[clock];
    // Rebasing for an unchanged rate would restart the tick in progress.
    if (c.numerator == rate.numerator && c.denominator == rate.denominator && c.fieldsPerFrame == rate.fieldsPerFrame)
        return;
    RebaseExtra(state, clock, nowNs);
    c.numerator = rate.numerator;
    c.denominator = rate.denominator ? rate.denominator : 1;
    c.fieldsPerFrame = rate.fieldsPerFrame;
    BroadcastChanged(state);
}

// The rate an input signal ticks at: its format's, or that of its raw rate code (two fields a
// frame unless progressive).
ClockRate InputRate(const InputSignal& signal) {
    if (!signal.present)
        return ClockRate();
    if (signal.raw)
        return RateOfCode(signal.codes & 0xFF, (signal.flags & kInputProgressive) ? 1 : 2);
    return RateOfFormat(signal.format);
}

}  // namespace

// An input keeps its kind even without a signal, and StepExtraClock then reports it stopped.
// Output 2 gives its kind up while inactive.
int ExtraClockOfKind(const SharedState& state, uint32_t kind) {
    for (uint32_t clock = 0; clock < kNumExtraClocks; ++clock)
        if (kClockKinds[clock] == kind)
            return (clock != kClockOutput2 || state.extraClocks[clock].active) ? static_cast<int>(clock) : -1;
    return -1;
}

// Ticks already folded into `ticks` are not included; a running total needs both.
uint64_t ExtraElapsedTicks(const SharedState& state, uint32_t clock, int64_t nowNs) {
    const ClockSource& c = state.extraClocks[clock];
    if (!Clocked(state) || !Counts(state, clock))
        return 0;
    return TicksSince(c.numerator, c.denominator, c.t0, nowNs);
}

int64_t ExtraNextBoundaryNs(const SharedState& state, uint32_t clock, int64_t nowNs) {
    const ClockSource& c = state.extraClocks[clock];
    if (!Clocked(state) || !Counts(state, clock))
        return -1;
    // With 2 whole ticks since t0, this is the boundary of tick 3.
    return TickBoundaryNs(c.numerator, c.denominator, c.t0, TicksSince(c.numerator, c.denominator, c.t0, nowNs) + 1);
}

void RebaseExtraClocks(SharedState& state, int64_t nowNs) {
    for (uint32_t clock = 0; clock < kNumExtraClocks; ++clock)
        RebaseExtra(state, clock, nowNs);
}

// Sends no change broadcast, unlike StepExtraClock.
void StepExtraClocks(SharedState& state, uint32_t n) {
    for (uint32_t clock = 0; clock < kNumExtraClocks; ++clock) {
        if (!Counts(state, clock))
            continue;
        state.counts[kClockKinds[clock]] += n;
        state.extraClocks[clock].ticks += n;
    }
}

bool StepExtraClock(SharedState& state, uint32_t clock) {
    if (!Counts(state, clock))
        return false;
    state.counts[kClockKinds[clock]] += 1;
    state.extraClocks[clock].ticks += 1;
    BroadcastChanged(state);
    return true;
}

void UpdateInputClocks(SharedState& state, int64_t nowNs) {
    SetClockRate(state, kClockInput1, InputRate(state.inputs[0]), nowNs);
    SetClockRate(state, kClockInput2, InputRate(state.inputs[1]), nowNs);
}

uint32_t ExtraFieldBits(const SharedState& state, int64_t nowNs, uint32_t& owned) {
    owned = 0;
    uint32_t bits = 0;
    for (uint32_t clock = 0; clock < kNumExtraClocks; ++clock) {
        const ClockSource& c = state.extraClocks[clock];
        // Output 2's bit is the clock's while it runs apart, even stopped; an input's only
        // while a signal drives it.
        if (clock == kClockOutput2 ? c.active != 0 : Counts(state, clock))
            owned |= kFieldBits[clock];
        if (!Counts(state, clock) || c.fieldsPerFrame != 2)
            continue;
        // The field is the parity of all ticks, folded and elapsed, so folding does not flip it: 6
        // folded and 3 elapsed make 9, which is odd and sets the bit. A progressive clock owns its
        // bit but leaves it 0.
        if ((c.ticks + ExtraElapsedTicks(state, clock, nowNs)) & 1)
            bits |= kFieldBits[clock];
    }
    return bits;
}

int MultiFormatWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t previous) {
    const bool on = value & kMultiFormatBit;
    // Only a change of the bit acts; writing the same mode again must not restart output 2's
    // clock.
    if (on == ((previous & kMultiFormatBit) != 0))
        return 0;
    SharedState& state = ctx.board.state();
    const int64_t now = NowNs();
    ClockSource& out2 = state.extraClocks[kClockOutput2];
    if (on) {
        // Output 2's count leaves output 1's clock: fold that clock's ticks first.
        Rebase(state, now);
        out2 = ClockSource();
        out2.active = 1;
        SetClockRate(state, kClockOutput2, RateFromFormatRegister(ctx.board.regs()[kChannel2FormatRegister]), now);
        // SetClockRate leaves t0 untouched when it finds the rate unchanged, so the start time is
        // set here in either case.
        out2.t0 = now;
    } else {
        // This must run while `active` is still set: Counts treats an inactive output 2 as
        // stopped, and its last ticks would be lost.
        RebaseExtra(state, kClockOutput2, now);
        // Output 1's clock has counted nothing for output 2 since its last boundary.
        Rebase(state, now);
        out2.active = 0;
    }
    BroadcastChanged(state);
    return 0;
}

int Channel2FormatWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t) {
    SharedState& state = ctx.board.state();
    // While the clock is inactive there is nothing to re-rate, since MultiFormatWrite reads this
    // register when the mode is turned on.
    if (state.extraClocks[kClockOutput2].active)
        SetClockRate(state, kClockOutput2, RateFromFormatRegister(value), NowNs());
    return 0;
}

}  // namespace kvx3sim
