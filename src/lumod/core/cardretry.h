// The pause before the next try of a card, or of a personality's bring-up on it, that did not
// answer: 200 ms, doubled after each try up to 5 s (LUMOD_CARD_RETRY_MAX_MS), so that a card
// back after a moment is used at once and one away for long costs little.
#pragma once

#include "RestEnvironment.h"

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <functional>

class CardRetry
{
public:
    static constexpr int kFirstPauseMs = 200;
    static constexpr int kLongestPauseMs = 5000;

    // The longest pause: LUMOD_CARD_RETRY_MAX_MS when it is a positive number, else 5 s.
    static int longestPauseMs()
    {
        static const int longest = static_cast<int>(
            qMin<long>(envPositive("LUMOD_CARD_RETRY_MAX_MS", kLongestPauseMs), kLongestPauseMs));
        return longest;
    }

    // Tries that failed since the last reset.
    int tries() const { return _tries; }
    // Counts a failed try and gives the pause before the next one.
    int failed()
    {
        ++_tries;
        const int pause = qMin(_pauseMs, longestPauseMs());
        _pauseMs = qMin(2 * _pauseMs, longestPauseMs());
        return pause;
    }
    void reset()
    {
        _tries = 0;
        _pauseMs = kFirstPauseMs;
    }

    // Runs `attempt` now and, while it answers false, again after each pause, on the thread of
    // `context` (whose end ends the tries), until it answers true or cancel() is called. A new
    // call ends the tries of the one before.
    void keepTrying(QObject* context, std::function<bool()> attempt)
    {
        cancel();
        reset();
        tryNow(context, std::move(attempt), _round);
    }
    // Ends the tries under way; their next pause runs out without a try.
    void cancel() { ++_round; }

private:
    void tryNow(QObject* context, std::function<bool()> attempt, unsigned round)
    {
        if (attempt())
            return;
        QTimer::singleShot(failed(), context, [this, context, attempt, round] {
            if (round == _round)
                tryNow(context, attempt, round);
        });
    }

    int _tries = 0;
    int _pauseMs = kFirstPauseMs;
    // Tries of an earlier round (before a cancel) are dropped.
    unsigned _round = 0;
};
