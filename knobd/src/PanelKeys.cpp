/*
 * Steps the key state machine once per poll. tick first applies the queued events to the held
 * flags, then lets countPower and countReset advance from those flags and fill in the result. The
 * power hold is counted in ticks, the reset hold in elapsed clock time.
 */
#include "PanelKeys.h"

#include "orvulog/orvulog.h"

ORVU_LOG_CHANNEL(kKeysLogChan, "buttonCtrl");

PanelKeys::Tick PanelKeys::tick(const std::vector<InputEvent> &events, int64_t nowMs)
{
    Tick out;
    for (const InputEvent &e : events) {
        if (e.type != kKeyEvent)
            continue;
        // Linux sends 0 for release, 1 for press and 2 for auto-repeat, so a repeat counts as
        // held, and a repeated bypass key adds another true.
        if (e.code == kPowerKey)
            _powerHeld = e.value != 0;
        else if (e.code == kBypassKey)
            out.bypassWrites.push_back(e.value != 0);
        else if (e.code == kResetKey)
            _resetHeld = e.value != 0;
    }
    // The countdowns see only the state after the last event: a press and release within one tick
    // start nothing.
    countPower(out);
    countReset(out, nowMs);
    return out;
}

int PanelKeys::shutdownSeconds(int powerCount)
{
    int seconds = powerCount / kTicksPerSecond;
    if (powerCount % kTicksPerSecond != 0)
        seconds += 1;
    return seconds;
}

void PanelKeys::countPower(Tick &out)
{
    // A hold starts the countdown from any count below 0: the idle count, or the start value
    // when the key is already down on the first tick.
    if (_powerHeld)
        _powerCount = _powerCount < 0 ? kCountdownStart : _powerCount - 1;
    else
        _powerCount = kIdleCount;

    // Once 0 has been reported the shutdown is under way and nothing more is reported.
    if (_powerCount == _reportedCount || _reportedShutdownTime == 0)
        return;
    // Counts 10 to 6 give 2 seconds and 5 to 1 give 1. The idle count -5 gives -1, which is also
    // reported on the first tick with the key up, because _reportedCount starts at -1.
    int seconds = shutdownSeconds(_powerCount);
    if (_powerCount == 0) {
        out.armShutdown = true;
        seconds = 0;
    }
    out.shutdownTime = seconds;
    _reportedShutdownTime = seconds;
    _reportedCount = _powerCount;
}

void PanelKeys::countReset(Tick &out, int64_t nowMs)
{
    if (_resetHeld) {
        // -1 means idle, 3 to 1 counting and 0 done. At 0 neither branch below runs, so a key kept
        // down arms the reset once, until a release brings back -1.
        if (_resetCountdown == -1) {
            ORVU_LOG(kKeysLogChan, ORVU_LOG_INFO, "Factory reset pressed\n");
            _resetCountdown = kResetHoldSeconds;
            _resetPressedAtMs = nowMs;
        }
        if (_resetCountdown > 0) {
            const int64_t elapsedMs = nowMs - _resetPressedAtMs;
            // 2999 ms gives 3 - 2 = 1 and 3000 ms gives 0. A late tick at 4500 ms gives -1, which
            // must be clamped to 0, or it would read as idle and start the hold again.
            _resetCountdown = kResetHoldSeconds - static_cast<int>(elapsedMs / 1000);
            ORVU_LOG(kKeysLogChan, ORVU_LOG_INFO, "Reset time = %d ms=%lld\n", _resetCountdown,
                     static_cast<long long>(elapsedMs));
            if (_resetCountdown <= 0) {
                _resetCountdown = 0;
                out.armReset = true;
                ORVU_LOG(kKeysLogChan, ORVU_LOG_INFO, "Reset timer started\n");
            }
        }
    } else if (_resetCountdown != -1) {
        ORVU_LOG(kKeysLogChan, ORVU_LOG_INFO, "Factory reset released\n");
        _resetCountdown = -1;
    }
    out.resetTime = _resetCountdown;
}
