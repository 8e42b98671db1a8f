/*
 * Ranks the state flags to pick one display, then turns that into a colour; only the two blinking
 * displays depend on the colour shown now.
 */
#include "LedColour.h"

namespace {

constexpr int kOn = 255;

enum class Show { BlinkBlue, BlinkRed, Yellow, Red, Magenta, Green };

Show choose(const LedState &s)
{
    const bool safeboot = s.safeboot != 0;
    const bool identify = s.identify != 0;
    // Under an alarm, safeboot turns red into its own colours. Without one, identify outranks
    // safeboot, which outranks bypass.
    if (s.alarm == 1) {
        if (safeboot)
            return identify ? Show::BlinkBlue : Show::Yellow;
        return identify ? Show::BlinkRed : Show::Red;
    }
    if (identify)
        return Show::BlinkBlue;
    if (safeboot)
        return Show::Yellow;
    return s.bypass != 0 ? Show::Magenta : Show::Green;
}

int toggled(int component)
{
    // From steady green {0, 255, 0}, blinking blue starts with {0, 0, 255} and then goes to {0, 0,
    // 0}.
    return component == kOn ? 0 : kOn;
}

} // namespace

LedColour nextLedColour(const LedState &state, const LedColour &current)
{
    switch (choose(state)) {
    case Show::BlinkBlue: return {0, 0, toggled(current.blue)};
    case Show::BlinkRed: return {toggled(current.red), 0, 0};
    case Show::Yellow: return {kOn, kOn, 0};
    case Show::Red: return {kOn, 0, 0};
    case Show::Magenta: return {kOn, 0, kOn};
    case Show::Green: break;
    }
    return {0, kOn, 0};
}
