#include "FanControl.h"

namespace {

// Per current step: the step to take when cool enough to step up (t <= upAtOrBelow), to stay at
// while t < stayBelow, and to fall to otherwise.
struct FanStep {
    int setting;
    int upAtOrBelow; // step up to `up` at or below this temperature
    int up;
    int stayBelow;   // else stay while below this temperature
    int down;        // else step down to this
};

constexpr FanStep kSteps[] = {
    {0, 90, 70, -1000, 0},
    {70, 80, 130, 95, 0},
    {130, 70, 170, 85, 70},
    {170, 74, 170, 75, 130},
};

} // namespace

int FanControl::nextSetting(int current, int t)
{
    for (const FanStep &s : kSteps) {
        if (s.setting != current)
            continue;
        if (t <= s.upAtOrBelow)
            return s.up;
        return t < s.stayBelow ? s.setting : s.down;
    }
    return current;
}
