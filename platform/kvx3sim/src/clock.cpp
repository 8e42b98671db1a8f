/*
 * Computes interrupt counts from time instead of running a timer: a stored count plus the whole
 * ticks since clockT0 at the current rate. A write of the format register picks the rate through
 * the tables below. Changes of rate or mode and steps first fold the elapsed ticks into the stored
 * counts with Rebase, then broadcast, so that a sleeping WaitForInterrupt works out its next
 * wake-up again. The numbers live in SharedState, so the processes on a board see the same clock.
 * Kinds tied to an extra clock take their ticks from that one instead.
 */
#include "clock.h"

#include <sys/prctl.h>

#include <cerrno>

#include "extraclocks.h"

namespace kvx3sim {

namespace {

// KVX3FrameRate codes 1-18 as frames per second (numerator / denominator).
struct FrameRate {
    uint32_t numerator;
    uint32_t denominator;
};
// Indexed directly by rate code, so the order is fixed; entry 0 has numerator 0, which stands for
// a stopped clock.
constexpr FrameRate kFrameRates[] = {
    {0, 1},         {60, 1},     {60000, 1001}, {30, 1},        {30000, 1001},
    {25, 1},        {24, 1},     {24000, 1001}, {50, 1},        {48, 1},
    {48000, 1001},  {120, 1},    {120000, 1001}, {15, 1},       {15000, 1001},
    {19, 1},        {19000, 1001}, {18, 1},     {18000, 1001},
};
constexpr uint32_t kNumFrameRates = sizeof kFrameRates / sizeof kFrameRates[0];

// The formats of the board's signals: value, base standard (0-7: 1080, 720, 525, 625, 1080p,
// 2K film, 2048-wide 1080p and 1080i/psf), rate code and fields per frame (interlaced, psf and
// level-B formats scan two fields a frame, the 2K film formats among them). The format register
// holds the first block's standards and rates; quad rasters (four-quadrant, UHD and 4K) are
// listed by the base standard, rate and scan of one of their 1080-line quadrants or links, after
// the single-link formats so that a register value finds its single-link format first.
struct FormatRow {
    uint16_t format;
    uint8_t standard;
    uint8_t rate;
    uint8_t fields;
};
constexpr FormatRow kFormats[] = {
    {1, 0, 5, 2},    {2, 0, 4, 2},    {3, 0, 3, 2},    {4, 1, 2, 1},    {5, 1, 1, 1},
    {6, 0, 7, 2},    {7, 0, 6, 2},    {8, 4, 4, 1},    {9, 4, 3, 1},    {10, 4, 5, 1},
    {11, 4, 7, 1},   {12, 4, 6, 1},   {13, 6, 7, 1},   {14, 6, 6, 1},   {15, 7, 7, 2},
    {16, 7, 6, 2},   {17, 1, 8, 1},   {18, 0, 5, 2},   {19, 0, 4, 2},   {20, 0, 3, 2},
    {21, 1, 7, 1},   {22, 1, 5, 1},   {23, 4, 8, 1},   {24, 4, 2, 1},   {25, 4, 1, 1},
    {26, 6, 5, 1},   {27, 7, 5, 2},   {28, 0, 5, 2},   {29, 0, 4, 2},   {30, 0, 3, 2},
    {32, 2, 4, 2},   {33, 3, 5, 2},   {34, 2, 7, 2},   {35, 2, 6, 2},   {36, 2, 4, 2},
    {37, 3, 5, 2},   {64, 5, 14, 2},  {65, 5, 13, 2},  {66, 5, 7, 2},   {67, 5, 6, 2},
    {68, 5, 5, 2},   {110, 6, 1, 1},  {111, 6, 2, 1},  {112, 6, 4, 1},  {113, 6, 3, 1},
    {114, 6, 8, 1},  {115, 6, 10, 1}, {116, 6, 9, 1},  {117, 7, 7, 2},  {118, 7, 6, 2},
    {119, 7, 5, 2},  {120, 7, 4, 2},  {121, 7, 3, 2},
    // Four-quadrant 1920x1080 and 2048x1080 (one link of a quad link each).
    {80, 0, 7, 2},   {81, 0, 6, 2},   {82, 0, 5, 2},   {83, 4, 7, 1},   {84, 4, 6, 1},
    {85, 4, 5, 1},   {86, 7, 7, 2},   {87, 7, 6, 2},   {88, 7, 5, 2},   {89, 6, 7, 1},
    {90, 6, 6, 1},   {91, 6, 5, 1},   {92, 4, 4, 1},   {93, 4, 3, 1},   {94, 0, 4, 2},
    {95, 0, 3, 2},   {96, 6, 4, 1},   {97, 6, 3, 1},   {98, 7, 4, 2},   {99, 7, 3, 2},
    {100, 4, 8, 1},  {101, 4, 2, 1},  {102, 4, 1, 1},  {103, 6, 8, 1},  {104, 6, 2, 1},
    {105, 6, 1, 1},  {106, 6, 10, 1}, {107, 6, 9, 1},  {108, 6, 12, 1}, {109, 6, 11, 1},
    // 3840x2160 and 4096x2160 on one 6G or 12G link.
    {200, 0, 7, 2},  {201, 0, 6, 2},  {202, 0, 5, 2},  {203, 4, 7, 1},  {204, 4, 6, 1},
    {205, 4, 5, 1},  {206, 4, 4, 1},  {207, 4, 3, 1},  {208, 0, 4, 2},  {209, 0, 3, 2},
    {210, 4, 8, 1},  {211, 4, 2, 1},  {212, 4, 1, 1},  {250, 7, 7, 2},  {251, 7, 6, 2},
    {252, 7, 5, 2},  {253, 6, 7, 1},  {254, 6, 6, 1},  {255, 6, 5, 1},  {256, 6, 4, 1},
    {257, 6, 3, 1},  {258, 7, 4, 2},  {259, 7, 3, 2},  {260, 6, 10, 1}, {261, 6, 9, 1},
    {262, 6, 8, 1},  {263, 6, 2, 1},  {264, 6, 1, 1},
};

// Vertical interrupts: eOutput1, eInput1/2, eAuxVerticalInterrupt, eInput3-8, eOutput2-8.
constexpr uint64_t kCountedKinds = (1ull << 0) | (1ull << 2) | (1ull << 3) | (1ull << 16) |
                                   (1ull << 24) | (1ull << 25) | (0xFull << 29) |
                                   (0x7Full << 34);
// eOutput1 and eOutput2 follow the clock; inputs fire only with an input signal.
constexpr uint32_t kOutput2Kind = 34;

// In nanoseconds; a thread whose slack is already this fine is left alone.
constexpr int kWaitTimerSlackNs = 1000;

// Output field-ID bits: register 21 bit 23 (output 1) and bit 5 (output 2).
constexpr uint32_t kOutputFieldBits = (1u << 23) | (1u << 5);

}  // namespace

// The bound comes first because shifting a 64-bit value by 64 or more is undefined. The mask's
// last two groups cover kinds 29 to 32 and 34 to 40, so 33 is not counted.
bool IsCountedInterrupt(uint32_t kind) { return kind < 64 && (kCountedKinds >> kind) & 1; }
// Kind 0 follows the main clock in every case, output 2 just while no extra clock has taken it
// over.
bool FollowsClock(const SharedState& state, uint32_t kind) {
    return kind == 0 || (kind == kOutput2Kind && ExtraClockOfKind(state, kind) < 0);
}

// Leaves both outputs untouched when the format is not in the table.
bool FormatStandardAndRate(uint32_t format, uint32_t& standard, uint32_t& rate) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) {
            standard = row.standard;
            rate = row.rate;
            return true;
        }
    }
    return false;
}

// Splits the register into rate and standard, then finds the scan in the table. For value 4 the
// rate is code 4 (30000/1001) and the standard 0; the first matching row is format 2 with two
// fields, which gives 60000/1001 ticks a second.
ClockRate RateFromFormatRegister(uint32_t value) {
    // Bits 0-2 are the low part of the code and bit 22 is its bit 3: 0x400001 gives code 9, 48
    // frames a second.
    const uint32_t rate = (value & 7) | (((value >> 22) & 1) << 3);
    const uint32_t standard = (value >> 7) & 7;
    ClockRate out;
    if (rate == 0 || rate >= kNumFrameRates)
        return out;
    out.numerator = kFrameRates[rate].numerator;
    out.denominator = kFrameRates[rate].denominator;
    // The first match wins, so row order decides: standard 0 with code 4 also fits format 19, but
    // format 2 is listed earlier.
    for (const FormatRow& row : kFormats) {
        if (row.standard == standard && row.rate == rate) {
            out.fieldsPerFrame = row.fields;
            out.format = row.format;
            break;
        }
    }
    // Turns frames into ticks. With no matching row, fieldsPerFrame is still 1 and the plain frame
    // rate stands.
    out.numerator *= out.fieldsPerFrame;
    return out;
}

ClockRate RateOfFormat(uint32_t format) {
    ClockRate out;
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return RateOfCode(row.rate, row.fields);
    return out;
}

// An unknown code or code 0 gives the default ClockRate, whose numerator 0 means stopped.
ClockRate RateOfCode(uint32_t rateCode, uint32_t fieldsPerFrame) {
    ClockRate out;
    if (rateCode == 0 || rateCode >= kNumFrameRates)
        return out;
    out.fieldsPerFrame = fieldsPerFrame;
    out.numerator = kFrameRates[rateCode].numerator * fieldsPerFrame;
    out.denominator = kFrameRates[rateCode].denominator;
    return out;
}

// Rounds down to whole ticks: one second at 60000/1001 gives 59. A stopped rate or a time not
// after t0 gives 0.
uint64_t TicksSince(uint32_t numerator, uint32_t denominator, int64_t t0, int64_t nowNs) {
    if (numerator == 0 || nowNs <= t0)
        return 0;
    // At a numerator of 60000 the product would outgrow 64 bits after about three and a half days,
    // hence the 128-bit type.
    const unsigned __int128 ns = static_cast<unsigned __int128>(nowNs - t0);
    return static_cast<uint64_t>(ns * numerator /
                                 (static_cast<unsigned __int128>(denominator ? denominator : 1) * 1000000000u));
}

// Rounds up, so that TicksSince at the returned time already counts tick k. At 60/1, tick 1 starts
// at 16666667 ns; at 16666666 ns the count would still be 0 and a waiter would wake too early. The
// numerator must not be 0, as it is the divisor.
int64_t TickBoundaryNs(uint32_t numerator, uint32_t denominator, int64_t t0, uint64_t k) {
    const unsigned __int128 ns =
        (static_cast<unsigned __int128>(k) * (denominator ? denominator : 1) * 1000000000u + numerator - 1) / numerator;
    return t0 + static_cast<int64_t>(ns);
}

// Outside clocked mode time adds nothing, and the counts move through steps.
uint64_t ElapsedTicks(const SharedState& state, int64_t nowNs) {
    if (state.clockMode != static_cast<uint32_t>(ClockMode::Clocked))
        return 0;
    return TicksSince(state.rateNumerator, state.rateDenominator, state.clockT0, nowNs);
}

uint64_t TotalTicks(const SharedState& state, int64_t nowNs) {
    return state.clockTicks + ElapsedTicks(state, nowNs);
}

// Adds the ticks of whichever clock drives the kind to its stored count. The sum wraps at 32 bits,
// so compare counts for equality, not order.
uint32_t InterruptCount(const SharedState& state, uint32_t kind, int64_t nowNs) {
    if (kind >= kNumInterruptKinds)
        return 0;
    uint32_t count = state.counts[kind];
    if (FollowsClock(state, kind))
        count += static_cast<uint32_t>(ElapsedTicks(state, nowNs));
    else if (const int extra = ExtraClockOfKind(state, kind); extra >= 0)
        count += static_cast<uint32_t>(ExtraElapsedTicks(state, static_cast<uint32_t>(extra), nowNs));
    return count;
}

// Moves elapsed ticks from the time-derived part into the stored part, so InterruptCount and
// TotalTicks give the same result before and after. It must run before the rate, mode or origin
// changes, since the ticks are worked out from those.
void Rebase(SharedState& state, int64_t nowNs) {
    const uint64_t elapsed = ElapsedTicks(state, nowNs);
    if (elapsed) {
        for (uint32_t k = 0; k < kNumInterruptKinds; ++k)
            if (FollowsClock(state, k))
                state.counts[k] += static_cast<uint32_t>(elapsed);
        state.clockTicks += elapsed;
    }
    // Keep the phase: the new origin is the last boundary, not now.
    if (state.rateNumerator != 0 && elapsed) {
        // At 60/1 with 3 elapsed ticks the origin moves on by 50000000 ns; the part of a tick
        // already begun stays ahead of it.
        const unsigned __int128 ns = static_cast<unsigned __int128>(elapsed) * state.rateDenominator *
                                     1000000000u / state.rateNumerator;
        state.clockT0 += static_cast<int64_t>(ns);
    }
    // With no clock running there is no phase to keep, and an origin in the future would hold the
    // ticks back.
    if (state.clockT0 > nowNs || state.rateNumerator == 0 ||
        state.clockMode != static_cast<uint32_t>(ClockMode::Clocked))
        state.clockT0 = nowNs;
}

void SetRate(SharedState& state, uint32_t numerator, uint32_t denominator, int64_t nowNs) {
    // Past time has to be folded at the old rate first, or it would be counted again at the new
    // one.
    Rebase(state, nowNs);
    // Drops the phase that Rebase kept: the first tick of the new rate comes a full period from
    // now.
    state.clockT0 = nowNs;
    state.rateNumerator = numerator;
    state.rateDenominator = denominator ? denominator : 1;
    BroadcastChanged(state);
}

void SetClockMode(SharedState& state, ClockMode mode, int64_t nowNs) {
    // Both folds need the old mode still in place, as ElapsedTicks gives 0 once the mode is no
    // longer Clocked.
    Rebase(state, nowNs);
    RebaseExtraClocks(state, nowNs);
    state.clockMode = static_cast<uint32_t>(mode);
    state.clockT0 = nowNs;
    BroadcastChanged(state);
}

void Step(SharedState& state, uint32_t n, int64_t nowNs) {
    // Folding first keeps ticks already passed in clocked mode; the n steps come on top of them.
    Rebase(state, nowNs);
    for (uint32_t k = 0; k < kNumInterruptKinds; ++k)
        if (FollowsClock(state, k))
            state.counts[k] += n;
    state.clockTicks += n;
    StepExtraClocks(state, n);
    BroadcastChanged(state);
}

namespace {

// Start of tick k counted from clockT0 (the first tick after it is 1).
int64_t BoundaryNs(const SharedState& state, uint64_t k) {
    return TickBoundaryNs(state.rateNumerator, state.rateDenominator, state.clockT0, k);
}

// The rate test also guards TickBoundaryNs against dividing by zero.
bool Running(const SharedState& state) {
    return state.clockMode == static_cast<uint32_t>(ClockMode::Clocked) && state.rateNumerator != 0;
}

}  // namespace

int64_t NextBoundaryNs(const SharedState& state, int64_t nowNs) {
    return Running(state) ? BoundaryNs(state, ElapsedTicks(state, nowNs) + 1) : -1;
}

int64_t LastBoundaryNs(const SharedState& state, int64_t nowNs) {
    return Running(state) ? BoundaryNs(state, ElapsedTicks(state, nowNs)) : -1;
}

// Takes the count at entry and sleeps until it differs or time runs out. Running out of time still
// returns 0, with came left false.
int WaitForInterrupt(BoardFiles& board, uint32_t kind, uint32_t timeoutMs, bool& came) {
    came = false;
    if (kind >= kNumInterruptKinds)
        return EINVAL;
    SharedState& state = board.state();
    int64_t now = NowNs();
    // Interrupts before this point are not reported; the wait is for one that comes after the
    // call.
    const uint32_t start = InterruptCount(state, kind, now);
    const bool clockSource = FollowsClock(state, kind);
    const int extra = ExtraClockOfKind(state, kind);
    if (state.clockMode == static_cast<uint32_t>(ClockMode::Virtual)) {
        // Answered at once: the clock moves one tick when the kind's source runs.
        if (clockSource && state.rateNumerator != 0) {
            // Moves the whole board, extra clocks included, whereas the branch below steps just
            // the kind's own clock.
            Step(state, 1, now);
            came = true;
        } else if (extra >= 0) {
            // A kind with neither source is answered without an interrupt and without waiting.
            came = StepExtraClock(state, static_cast<uint32_t>(extra));
        }
        return 0;
    }
    // With a timeout of 0 the loop looks once and returns without sleeping.
    const int64_t deadline = now + static_cast<int64_t>(timeoutMs) * 1000000;
    // Wake close to the boundary, as an interrupt would: a fine timer slack while waiting.
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (slack > kWaitTimerSlackNs)
        ::prctl(PR_SET_TIMERSLACK, kWaitTimerSlackNs, 0, 0, 0);
    // Puts the thread's slack back on both ways out of the loop, and just when it was lowered.
    struct SlackRestore {
        int slack;
        ~SlackRestore() {
            if (slack > kWaitTimerSlackNs)
                ::prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0);
        }
    } restore{slack};
    for (;;) {
        // Tested before the deadline, so a tick that falls exactly on it still counts; inequality
        // also holds across a wrap of the counter.
        if (InterruptCount(state, kind, now) != start) {
            came = true;
            return 0;
        }
        if (now >= deadline)
            return 0;
        int64_t wake = deadline;
        // Without a running clock the boundary is -1, and the sleep lasts until a broadcast or the
        // deadline.
        const int64_t boundary = clockSource ? NextBoundaryNs(state, now)
                                 : extra >= 0 ? ExtraNextBoundaryNs(state, static_cast<uint32_t>(extra), now)
                                              : -1;
        if (boundary >= 0 && boundary < wake)
            wake = boundary;
        // The result is not needed: whatever ended the sleep, the loop reads the time and the
        // count again.
        WaitChanged(state, wake);
        now = NowNs();
    }
}

int FormatRegisterWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t previous) {
    SharedState& state = ctx.board.state();
    const ClockRate rate = RateFromFormatRegister(value);
    const ClockRate before = RateFromFormatRegister(previous);
    // Equal tick rates leave the clock's phase alone, even when the format differs: going from
    // value 3 (30 frames of two fields) to 0x81 (60 frames of one) stays at 60/1. A rate override
    // keeps register writes from touching the clock at all.
    if (state.rateOverride ||
        (rate.numerator == before.numerator && rate.denominator == before.denominator))
        return 0;
    SetRate(state, rate.numerator, rate.denominator, NowNs());
    return 0;
}

// Replaces the field-ID bits in the value read, leaving the others as they were; registers other
// than kRegStatus pass through unchanged.
int FieldStatusRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    if (reg != kRegStatus)
        return 0;
    const SharedState& state = ctx.board.state();
    const ClockRate rate = RateFromFormatRegister(ctx.board.regs()[kRegGlobalControl]);
    const int64_t now = NowNs();
    uint32_t owned = 0;
    const uint32_t extraBits = ExtraFieldBits(state, now, owned);
    // Cleared first, so a progressive format or an even tick reads as 0 whatever the register
    // held.
    value &= ~(kOutputFieldBits | owned);
    // Bits owned by extra clocks are taken out, so the main clock's field cannot overwrite theirs.
    const uint32_t mainBits = kOutputFieldBits & ~owned;
    // The parity of the total gives the field: tick 5 sets the bits, tick 6 leaves them clear.
    if (rate.fieldsPerFrame == 2 && (TotalTicks(state, now) & 1))
        value |= mainBits;
    value |= extraBits;
    return 0;
}

}  // namespace kvx3sim
