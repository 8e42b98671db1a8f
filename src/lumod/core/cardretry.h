// The pause before the next try of a card, or of a personality's bring-up on it, that did not
// answer: 200 ms, doubled after each try up to 5 s, so that a card back after a moment is used
// at once and one away for long costs little.
#pragma once

#include <QtGlobal>

class CardRetry
{
public:
    static constexpr int kFirstPauseMs = 200;
    static constexpr int kLongestPauseMs = 5000;

    // Tries that failed since the last reset.
    int tries() const { return _tries; }
    // Counts a failed try and gives the pause before the next one.
    int failed()
    {
        ++_tries;
        const int pause = _pauseMs;
        _pauseMs = qMin(2 * _pauseMs, kLongestPauseMs);
        return pause;
    }
    void reset() { *this = CardRetry(); }

private:
    int _tries = 0;
    int _pauseMs = kFirstPauseMs;
};
