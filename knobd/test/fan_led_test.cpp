// Fan steps against temperature and the status LED's colour for each system state.
#include "FanControl.h"
#include "LedColour.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct FanCase {
    int current;
    int t;
    int next;
};

TEST(FanControl, StepTable)
{
    const FanCase cases[] = {
        // From 0: back to 70 once at or below 90.
        {0, 95, 0}, {0, 91, 0}, {0, 90, 70}, {0, 40, 70},
        // From 70: up at or below 80, hold below 95, else 0.
        {70, 80, 130}, {70, 81, 70}, {70, 94, 70}, {70, 95, 0},
        // From 130: up at or below 70, hold below 85, else 70.
        {130, 70, 170}, {130, 71, 130}, {130, 84, 130}, {130, 85, 70},
        // From 170: down at 75 and above.
        {170, 74, 170}, {170, 75, 130}, {170, 100, 130}, {170, 0, 170},
        // A value that is not a step stays.
        {100, 120, 100}, {255, 20, 255},
    };
    for (const FanCase &c : cases)
        EXPECT_EQ(FanControl::nextSetting(c.current, c.t), c.next)
            << "from " << c.current << " at " << c.t;
}

TEST(FanControl, MovesOneStepPerCheckThroughAHeatWaveAndBack)
{
    const int temps[] = {76, 86, 95, 90, 80, 70};
    const int expected[] = {130, 70, 0, 70, 130, 170};
    int setting = FanControl::kInitialSetting;
    for (size_t i = 0; i < std::size(temps); ++i) {
        setting = FanControl::nextSetting(setting, temps[i]);
        EXPECT_EQ(setting, expected[i]) << "at " << temps[i];
    }
    // At 80 from the start the fan goes to 130 and stays there.
    setting = FanControl::nextSetting(FanControl::kInitialSetting, 80);
    EXPECT_EQ(setting, 130);
    EXPECT_EQ(FanControl::nextSetting(setting, 80), 130);
}

constexpr LedColour kRed{255, 0, 0};
constexpr LedColour kGreen{0, 255, 0};
constexpr LedColour kYellow{255, 255, 0};
constexpr LedColour kMagenta{255, 0, 255};
constexpr LedColour kBlue{0, 0, 255};
constexpr LedColour kDark{0, 0, 0};

struct LedCase {
    LedState state; // alarm, safeboot, identify, bypass
    LedColour first;  // from dark
    LedColour second; // one update later
};

TEST(LedColour, ColourForEachSystemState)
{
    const LedCase cases[] = {
        {{1, 1, 1, 0}, kBlue, kDark},    // alarm, safe boot, identify: blink blue
        {{1, 1, 1, 1}, kBlue, kDark},
        {{1, 1, 0, 0}, kYellow, kYellow}, // alarm and safe boot: yellow
        {{1, 0, 1, 1}, kRed, kDark},     // alarm and identify: blink red
        {{1, 0, 0, 0}, kRed, kRed},      // alarm: red
        {{1, 0, 0, 1}, kRed, kRed},
        {{0, 0, 1, 0}, kBlue, kDark},    // identify: blink blue
        {{0, 1, 1, 1}, kBlue, kDark},
        {{0, 1, 0, 1}, kYellow, kYellow}, // safe boot: yellow
        {{0, 0, 0, 1}, kMagenta, kMagenta}, // bypass: magenta
        {{0, 0, 0, 0}, kGreen, kGreen},  // normal: green
        // Only an alarm value of exactly 1 is an alarm.
        {{2, 0, 0, 0}, kGreen, kGreen},
    };
    for (const LedCase &c : cases) {
        const LedColour a = nextLedColour(c.state, kDark);
        const LedColour b = nextLedColour(c.state, a);
        EXPECT_EQ(a, c.first) << c.state.alarm << c.state.safeboot << c.state.identify << c.state.bypass;
        EXPECT_EQ(b, c.second) << c.state.alarm << c.state.safeboot << c.state.identify << c.state.bypass;
    }
}

TEST(LedColour, BlinkStartsOnFromAnyColourAndDarkensTheOthers)
{
    const LedState identify{0, 0, 1, 0};
    EXPECT_EQ(nextLedColour(identify, kGreen), kBlue);
    EXPECT_EQ(nextLedColour(identify, kMagenta), kDark); // blue was on: toggles off
    const LedState alarmIdentify{1, 0, 1, 0};
    EXPECT_EQ(nextLedColour(alarmIdentify, kRed), kDark);
    EXPECT_EQ(nextLedColour(alarmIdentify, kGreen), kRed);
    // Clearing identify returns to steady green.
    EXPECT_EQ(nextLedColour(LedState{}, kBlue), kGreen);
}

} // namespace
