// The key state machine: countdowns, what is reported per tick, and events that arrive
// between ticks.
#include "PanelKeys.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kTickMs = 200;

InputEvent key(uint16_t code, int32_t value)
{
    return InputEvent{PanelKeys::kKeyEvent, code, value};
}

// Runs ticks 200 ms apart, the events of tick i given by events[i] (none past the end).
struct KeyRun {
    // Keys, clock and recorded ticks carry over from one ticksWith call to the next, so successive
    // calls describe one continuous run. The index into events starts again at 0 with each call.
    PanelKeys keys;
    int64_t now = 0;
    std::vector<PanelKeys::Tick> ticks;

    void ticksWith(int count, std::vector<std::vector<InputEvent>> events = {})
    {
        for (int i = 0; i < count; ++i) {
            std::vector<InputEvent> e = i < static_cast<int>(events.size()) ? events[i] : std::vector<InputEvent>{};
            ticks.push_back(keys.tick(e, now));
            now += kTickMs;
        }
    }
    // Ticks that report no shutdown time are left out, so a position in this list is not a tick
    // number. resetTimes, by contrast, has one entry per tick.
    std::vector<int> shutdownTimes() const
    {
        std::vector<int> out;
        for (const auto &t : ticks)
            if (t.shutdownTime)
                out.push_back(*t.shutdownTime);
        return out;
    }
    std::vector<int> resetTimes() const
    {
        std::vector<int> out;
        for (const auto &t : ticks)
            out.push_back(t.resetTime);
        return out;
    }
    int armedShutdowns() const
    {
        int n = 0;
        // Adds the flag as 0 or 1, so arming twice shows up as 2.
        for (const auto &t : ticks)
            n += t.armShutdown;
        return n;
    }
    int armedResets() const
    {
        int n = 0;
        for (const auto &t : ticks)
            n += t.armReset;
        return n;
    }
};

TEST(PanelKeys, ShutdownSecondsRoundUp)
{
    // Five ticks make a second: 6 remaining ticks round up to 2 seconds, 5 are exactly 1, and only
    // 0 gives 0. The idle count -5 gives -1.
    const int counts[] = {10, 6, 5, 1, 0, -5};
    const int seconds[] = {2, 2, 1, 1, 0, -1};
    for (size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(PanelKeys::shutdownSeconds(counts[i]), seconds[i]) << counts[i];
}

TEST(PanelKeys, HoldingPowerCountsDownToShutdownAndThenReportsNothingMore)
{
    KeyRun r;
    r.ticksWith(1); // idle: -1 is reported once
    r.ticksWith(14, {{key(PanelKeys::kPowerKey, 1)}});
    // One idle report, then five ticks each of 2 and 1, then 0: twelve values. The press is seen
    // at tick 1 (200 ms) and zero comes at tick 11 (2200 ms), two seconds later. Ticks 12 to 14
    // add nothing though the key is still held.
    EXPECT_EQ(r.shutdownTimes(), (std::vector<int>{-1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(r.armedShutdowns(), 1);
    EXPECT_TRUE(r.ticks[11].armShutdown);
    // Releasing after 0 was reported changes nothing.
    r.ticksWith(3, {{key(PanelKeys::kPowerKey, 0)}});
    EXPECT_EQ(r.shutdownTimes().size(), 12u);
    EXPECT_EQ(r.armedShutdowns(), 1);
}

TEST(PanelKeys, ReleasingPowerDuringTheCountdownGoesBackToIdle)
{
    KeyRun r;
    r.ticksWith(4, {{key(PanelKeys::kPowerKey, 1)}});
    r.ticksWith(6, {{key(PanelKeys::kPowerKey, 0)}});
    // Six ticks follow the release, but idle is reported only once.
    EXPECT_EQ(r.shutdownTimes(), (std::vector<int>{2, 2, 2, 2, -1}));
    EXPECT_EQ(r.armedShutdowns(), 0);
    // A new hold starts the countdown from the top.
    r.ticksWith(2, {{key(PanelKeys::kPowerKey, 1)}});
    EXPECT_EQ(r.shutdownTimes().back(), 2);
}

TEST(PanelKeys, EveryEventBetweenTicksCounts)
{
    // A press released before the next tick, with key repeats in between, is no hold.
    KeyRun r;
    r.ticksWith(1, {{key(PanelKeys::kPowerKey, 1), key(PanelKeys::kPowerKey, 2),
                     key(PanelKeys::kPowerKey, 2), key(PanelKeys::kPowerKey, 0)}});
    // Twenty more ticks exceed the ten a power countdown takes, so a press wrongly kept as held
    // would have armed by now.
    r.ticksWith(20);
    EXPECT_EQ(r.shutdownTimes(), (std::vector<int>{-1}));
    EXPECT_EQ(r.armedShutdowns(), 0);

    KeyRun reset;
    reset.ticksWith(1, {{key(PanelKeys::kResetKey, 1), key(PanelKeys::kResetKey, 0)}});
    // Twenty-five ticks are five seconds, longer than the three a reset hold needs.
    reset.ticksWith(25);
    EXPECT_EQ(reset.armedResets(), 0);
    for (int t : reset.resetTimes())
        EXPECT_EQ(t, -1);
}

TEST(PanelKeys, BypassWritesOneValuePerEventInOrder)
{
    KeyRun r;
    r.ticksWith(2, {{key(PanelKeys::kBypassKey, 1), key(PanelKeys::kBypassKey, 2)},
                    {key(PanelKeys::kBypassKey, 0)}});
    // A key repeat (value 2) writes true again, just like the press; only the release writes
    // false.
    EXPECT_EQ(r.ticks[0].bypassWrites, (std::vector<bool>{true, true}));
    EXPECT_EQ(r.ticks[1].bypassWrites, (std::vector<bool>{false}));
    // Other event types and unknown keys do nothing.
    r.ticksWith(1, {{InputEvent{0, PanelKeys::kBypassKey, 1}, key(30, 1), InputEvent{4, PanelKeys::kPowerKey, 1}}});
    EXPECT_TRUE(r.ticks[2].bypassWrites.empty());
    EXPECT_FALSE(r.keys.powerHeld());
}

TEST(PanelKeys, HoldingResetCountsSecondsThenArmsOnce)
{
    KeyRun r;
    r.ticksWith(1);
    r.ticksWith(20, {{key(PanelKeys::kResetKey, 1)}});
    const std::vector<int> times = r.resetTimes();
    // Tick 0 idle; held from tick 1 (t = 200 ms): 3 for the first second, then 2, 1, 0.
    EXPECT_EQ(times[0], -1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(times[i], 3) << i;
    for (int i = 6; i <= 10; ++i)
        EXPECT_EQ(times[i], 2) << i;
    for (int i = 11; i <= 15; ++i)
        EXPECT_EQ(times[i], 1) << i;
    for (int i = 16; i <= 20; ++i)
        EXPECT_EQ(times[i], 0) << i;
    EXPECT_EQ(r.armedResets(), 1);
    // Held from tick 1, the reset arms 15 ticks later, after three seconds. The further ticks at 0
    // do not arm it again.
    EXPECT_TRUE(r.ticks[16].armReset);
}

TEST(PanelKeys, ReleasingResetBeforeZeroWritesIdleAtOnce)
{
    KeyRun r;
    r.ticksWith(8, {{key(PanelKeys::kResetKey, 1)}});
    r.ticksWith(2, {{key(PanelKeys::kResetKey, 0)}});
    // Held from tick 0, so ticks 0 to 4 give 3 and tick 7 is in the second that gives 2. The
    // release arrives in tick 8, and that same tick already reports -1.
    EXPECT_EQ(r.resetTimes()[7], 2);
    EXPECT_EQ(r.resetTimes()[8], -1);
    EXPECT_EQ(r.armedResets(), 0);
}

TEST(PanelKeys, TickWithoutEventsKeepsHeldKeys)
{
    KeyRun r;
    r.ticksWith(1, {{key(PanelKeys::kPowerKey, 1), key(PanelKeys::kResetKey, 1)}});
    r.ticksWith(3);
    // An empty event list means no change, not a release. Both keys are tracked side by side, and
    // the power countdown runs on from the single press.
    EXPECT_TRUE(r.keys.powerHeld());
    EXPECT_TRUE(r.keys.resetHeld());
    EXPECT_EQ(r.shutdownTimes(), (std::vector<int>{2, 2, 2, 2}));
}

} // namespace
