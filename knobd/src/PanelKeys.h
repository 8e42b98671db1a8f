// The front-panel keys as a state machine, one step per poll tick: the bypass key's state, the
// power key's shutdown countdown (in ticks) and the factory-reset key's countdown (in seconds
// held). It decides what to report and when to arm the actions; it does no I/O itself.
#pragma once

#include "InputEvents.h"

#include <cstdint>
#include <optional>
#include <vector>

class PanelKeys {
public:
    static constexpr uint16_t kKeyEvent = 1;
    static constexpr uint16_t kPowerKey = 104;
    static constexpr uint16_t kBypassKey = 108;
    static constexpr uint16_t kResetKey = 103;

    static constexpr int kCountdownStart = 10; // ticks of the power hold
    static constexpr int kIdleCount = -5;
    static constexpr int kTicksPerSecond = 5;
    static constexpr int kResetHoldSeconds = 3;

    struct Tick {
        std::vector<bool> bypassWrites;  // PipelineBypassButton, one per bypass key event
        std::optional<int> shutdownTime; // ShutdownTime to write this tick, if any
        bool armShutdown = false;        // the power countdown reached 0
        int resetTime = -1;              // ResetTime, written on every tick
        bool armReset = false;           // the factory-reset countdown reached 0
    };

    // One poll tick: every event that arrived since the last one, in order, then the
    // countdowns. nowMs is a monotonic clock in milliseconds.
    Tick tick(const std::vector<InputEvent> &events, int64_t nowMs);

    bool powerHeld() const { return _powerHeld; }
    bool resetHeld() const { return _resetHeld; }

    // Seconds shown for a power count: the quotient by the tick rate, plus 1 on a remainder.
    static int shutdownSeconds(int powerCount);

private:
    void countPower(Tick &out);
    void countReset(Tick &out, int64_t nowMs);

    bool _powerHeld = false;
    bool _resetHeld = false;
    int _powerCount = -1;
    int _reportedCount = -1;
    int _reportedShutdownTime = kIdleCount / kTicksPerSecond;
    int _resetCountdown = -1;
    int64_t _resetPressedAtMs = 0;
};
