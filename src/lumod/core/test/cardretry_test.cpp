#include "cardretry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the event loop until `done` holds or 10 s have passed; whether it holds.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

} // namespace

TEST(CardRetry, PausesDoubleUpToTheLongestAndStartAgainAfterAReset)
{
    CardRetry retry;
    std::vector<int> pauses;
    for (int i = 0; i < 7; ++i)
        pauses.push_back(retry.failed());
    EXPECT_EQ(pauses, (std::vector<int>{200, 400, 800, 1600, 3200, 5000, 5000}));
    EXPECT_EQ(retry.tries(), 7);
    retry.reset();
    EXPECT_EQ(retry.tries(), 0);
    EXPECT_EQ(retry.failed(), 200);
}

TEST(CardRetry, TriesUntilTheAttemptSucceedsAndANewRoundEndsTheOneBefore)
{
    QObject context;
    CardRetry retry;
    int first = 0;
    retry.keepTrying(&context, [&first] {
        ++first;
        return false;
    });
    EXPECT_EQ(first, 1); // the first try is made at once
    ASSERT_TRUE(runUntil([&first] { return first >= 2; }));

    // The next round (a worker started again) fails twice, then its card opens.
    const int firstBefore = first;
    int second = 0;
    int triesSeen = -1;
    retry.keepTrying(&context, [&] {
        if (++second < 3)
            return false;
        triesSeen = retry.tries();
        return true;
    });
    ASSERT_TRUE(runUntil([&second] { return second == 3; }));
    EXPECT_EQ(triesSeen, 2);
    // Its pauses were longer than the one the first round had left: that round made no try.
    EXPECT_EQ(first, firstBefore);
}
