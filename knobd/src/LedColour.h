// The status LED's colour for the system state: steady colours, or one component blinking
// (toggled on every update while the other two stay dark).
#pragma once

struct LedColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const LedColour &o) const { return red == o.red && green == o.green && blue == o.blue; }
};

struct LedState {
    int alarm = 0;    // DieTempAlarm: 1 is an alarm
    int safeboot = 0; // non-zero: running the safe-boot image
    int identify = 0; // non-zero: identify requested
    int bypass = 0;   // non-zero: pipeline bypassed by the button or the user
};

// The colour to show next, given the one shown now (blinking toggles from it).
LedColour nextLedColour(const LedState &state, const LedColour &current);
