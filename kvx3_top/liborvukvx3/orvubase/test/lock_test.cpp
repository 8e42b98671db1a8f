/*
 * Checks the recursive ORVULock, its scope guard ORVUAutoLock, the deadline calculation behind
 * timed waits and the ORVUAtomic operations. Because the lock is recursive, a thread that holds it
 * can take it again, so whether it is free is tested from a second thread, mostly with a zero
 * timeout. Such helper threads are joined before their results are read, which lets them write to
 * plain variables. Time limits are loose on the upper side so that a busy machine does not cause
 * failures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "system/linux/orvudeadline.h"
#include "system/orvuatomic.h"
#include "system/orvulock.h"

namespace {

using Clock = std::chrono::steady_clock;

long long elapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(ORVULock, RecursiveTakeAndReleaseCountsDepth)
{
    ORVULock lock("depth");
    ASSERT_TRUE(lock.IsValid());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lock.Lock(), ORVU_STATUS_SUCCESS);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lock.Unlock(), ORVU_STATUS_SUCCESS);
    // Three takes are matched by three releases; the fourth finds no holder and fails.
    EXPECT_EQ(lock.Unlock(), ORVU_STATUS_FAIL);

    // Free again: another thread gets it at once.
    ORVUStatus other = ORVU_STATUS_UNKNOWN;
    std::thread([&] {
        other = lock.Lock(0);
        lock.Unlock();
    }).join();
    EXPECT_EQ(other, ORVU_STATUS_SUCCESS);
}

TEST(ORVULock, NonHolderCannotUnlockAndTimesOut)
{
    ORVULock lock;
    ASSERT_EQ(lock.Lock(), ORVU_STATUS_SUCCESS);
    // Taken twice so that a wrongly accepted release from the other thread would show up in the
    // count at the end.
    ASSERT_EQ(lock.Lock(), ORVU_STATUS_SUCCESS);

    ORVUStatus unlockResult = ORVU_STATUS_UNKNOWN;
    ORVUStatus zeroWait = ORVU_STATUS_UNKNOWN;
    ORVUStatus shortWait = ORVU_STATUS_UNKNOWN;
    long long zeroMs = 0;
    long long shortMs = 0;
    std::thread([&] {
        unlockResult = lock.Unlock();
        auto t0 = Clock::now();
        zeroWait = lock.Lock(0);
        zeroMs = elapsedMs(t0);
        t0 = Clock::now();
        shortWait = lock.Lock(50);
        shortMs = elapsedMs(t0);
    }).join();

    EXPECT_EQ(unlockResult, ORVU_STATUS_FAIL);
    EXPECT_EQ(zeroWait, ORVU_STATUS_TIMEOUT);
    EXPECT_LT(zeroMs, 1000);  // no wait at all, with room for a loaded machine
    EXPECT_EQ(shortWait, ORVU_STATUS_TIMEOUT);
    // The limit lies 5 ms below the requested 50, which leaves room for the fraction dropped by
    // elapsedMs.
    EXPECT_GE(shortMs, 45);

    // The holder's count was not disturbed: two releases, then it is free.
    EXPECT_EQ(lock.Unlock(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(lock.Unlock(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(lock.Unlock(), ORVU_STATUS_FAIL);
}

TEST(ORVULock, WaiterGetsLockWhenReleased)
{
    ORVULock lock;
    ASSERT_EQ(lock.Lock(), ORVU_STATUS_SUCCESS);
    // Atomic because this thread reads it while the waiter may still be running.
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        if (lock.Lock(5000) == ORVU_STATUS_SUCCESS) {
            acquired = true;
            lock.Unlock();
        }
    });
    // Gives the waiter time to block. If it starts late the next check still holds, since the lock
    // is not released until after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}

TEST(ORVULock, LongTimeoutOnFreeLockSucceedsAtOnce)
{
    ORVULock lock;
    const auto t0 = Clock::now();
    EXPECT_EQ(lock.Lock(1500), ORVU_STATUS_SUCCESS);
    // The limit is below the 1500 ms timeout, so a call that sat out its full wait on a free lock
    // would fail here.
    EXPECT_LT(elapsedMs(t0), 1000);
    lock.Unlock();
}

TEST(ORVULock, DeadlineArithmeticCarriesSeconds)
{
    struct Case
    {
        timespec now;
        uint32_t timeoutMs;
        time_t sec;
        long nsec;
    };
    // Nanoseconds must stay below one second: 10.6 s plus 1500 ms gives 1100000000 ns, which
    // carries over to 12 s and 100000000 ns. The largest timeout, 0xFFFFFFFF, is capped at
    // 31536000 s, or 365 days, while one less is converted normally to 4294967.294 s.
    const Case cases[] = {
        {{10, 0}, 1500, 11, 500000000},
        {{10, 600000000}, 1500, 12, 100000000},
        {{10, 999999999}, 1, 11, 999999},
        {{10, 0}, 0, 10, 0},
        {{10, 250}, 0xFFFFFFFF, 10 + 31536000, 250},
        {{0, 0}, 0xFFFFFFFE, 4294967, 294000000},
    };
    for (const Case& c : cases) {
        const timespec d = orvu::deadlineAfter(c.now, c.timeoutMs);
        EXPECT_EQ(d.tv_sec, c.sec) << c.timeoutMs;
        EXPECT_EQ(d.tv_nsec, c.nsec) << c.timeoutMs;
    }
}

TEST(ORVULock, CopyIsIndependentAndAssignmentChangesNothing)
{
    ORVULock held("held");
    ASSERT_EQ(held.Lock(), ORVU_STATUS_SUCCESS);
    // The copy of a held lock starts out free, which only another thread can prove.
    ORVULock copy(held);
    ORVUStatus copyResult = ORVU_STATUS_UNKNOWN;
    std::thread([&] {
        copyResult = copy.Lock(0);
        copy.Unlock();
    }).join();
    EXPECT_EQ(copyResult, ORVU_STATUS_SUCCESS);

    ORVULock other;
    // Assignment moves neither the hold nor its depth, so held needs exactly one release and other
    // has none to give.
    other = held;
    // held is still held by this thread once; other is free.
    EXPECT_EQ(held.Unlock(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(held.Unlock(), ORVU_STATUS_FAIL);
    EXPECT_EQ(other.Unlock(), ORVU_STATUS_FAIL);
}

TEST(ORVUAutoLock, HoldsForScopeAndAcceptsNull)
{
    { ORVUAutoLock nothing(nullptr); }

    ORVULock lock;
    {
        ORVUAutoLock guard(&lock);
        ORVUStatus inside = ORVU_STATUS_UNKNOWN;
        // Tried from another thread, because the holder itself would simply succeed by recursion.
        std::thread([&] { inside = lock.Lock(0); }).join();
        EXPECT_EQ(inside, ORVU_STATUS_TIMEOUT);
    }
    // Failure is the wanted result: the guard has already given up its single hold.
    EXPECT_EQ(lock.Unlock(), ORVU_STATUS_FAIL);
}

TEST(ORVULock, ProtectsSharedCounterUnderContention)
{
    ORVULock lock;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ORVUAutoLock guard(&lock);
                // The inner guard is released first and must merely lower the depth; the outer one
                // keeps other threads out until the iteration ends.
                ORVUAutoLock nested(&lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 20000 rounds; the counter is a plain integer, so a gap in the locking could
    // lose additions.
    EXPECT_EQ(counter, 80000);
}

// Increment and Decrement return the new value, while Exchange returns the one it replaced.
// Passing either end of the range wraps around, for signed types too.
TEST(ORVUAtomic, WrapAroundAndExchange)
{
    volatile uint32_t u32 = 0xFFFFFFFFu;
    EXPECT_EQ(ORVUAtomic::Increment(&u32), 0u);
    EXPECT_EQ(ORVUAtomic::Decrement(&u32), 0xFFFFFFFFu);

    volatile int32_t i32 = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(ORVUAtomic::Increment(&i32), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ORVUAtomic::Decrement(&i32), std::numeric_limits<int32_t>::max());

    volatile uint64_t u64 = 0;
    EXPECT_EQ(ORVUAtomic::Decrement(&u64), std::numeric_limits<uint64_t>::max());
    volatile int64_t i64 = -1;
    EXPECT_EQ(ORVUAtomic::Increment(&i64), 0);

    EXPECT_EQ(ORVUAtomic::Exchange(&u32, 7u), 0xFFFFFFFFu);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(ORVUAtomic::Exchange(&i64, int64_t(-5)), 0);
    // u64 still holds the maximum left by the decrement from 0 above.
    EXPECT_EQ(ORVUAtomic::Exchange(&u64, uint64_t(3)), std::numeric_limits<uint64_t>::max());
    int marker = 0;
    void* volatile ptr = nullptr;
    EXPECT_EQ(ORVUAtomic::Exchange(&ptr, static_cast<void*>(&marker)), nullptr);
    EXPECT_EQ(ptr, &marker);
}

TEST(ORVUAtomic, IncrementsFromManyThreadsAreNotLost)
{
    volatile uint64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i)
                ORVUAtomic::Increment(&counter);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 50000 increments. volatile alone would not prevent lost updates, so the
    // exact total depends on Increment being atomic.
    EXPECT_EQ(counter, 200000u);
}

}  // namespace
