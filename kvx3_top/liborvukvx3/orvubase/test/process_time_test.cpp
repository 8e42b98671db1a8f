/*
 * Checks the clock, sleep, process and thread helpers against the system's own answers. Sleeps are
 * timed with the steady clock through msSince, with exact lower bounds but a generous upper one,
 * since a busy machine may wake a thread late. The process test forks a child and reaps it to get
 * an id that is no longer in use.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "system/orvuprocess.h"
#include "system/orvuthread.h"
#include "system/orvutime.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(ORVUTime, CounterIsMonotonicNanoseconds)
{
    EXPECT_EQ(ORVUTime::GetSystemFrequency(), 1000000000);
    int64_t last = ORVUTime::GetSystemCounter();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = ORVUTime::GetSystemCounter();
        ASSERT_GE(now, last);
        last = now;
    }
    // Each derived unit lies between two readings of the millisecond clock around it.
    const uint64_t before = ORVUTime::GetSystemTime();
    const uint64_t ms = ORVUTime::GetSystemMilliseconds();
    const uint64_t us = ORVUTime::GetSystemMicroseconds();
    const uint64_t ns = ORVUTime::GetSystemNanoseconds();
    const double seconds = ORVUTime::GetSystemSeconds();
    const uint64_t after = ORVUTime::GetSystemTime();
    // The slack of one unit allows for rounding: 1999 microseconds, for example, divide down to 1
    // millisecond.
    EXPECT_LE(before, ms + 1);
    EXPECT_LE(ms, after + 1);
    EXPECT_GE(us / 1000 + 1, ms);
    EXPECT_LE(us / 1000, after + 1);
    EXPECT_GE(ns / 1000 + 1, us);
    EXPECT_LE(ns / 1000000, after + 1);
    EXPECT_GE(seconds * 1000.0 + 1.0, double(before));
    EXPECT_LE(seconds * 1000.0, double(after) + 1.0);
}

TEST(ORVUTime, SleepsLastAboutTheirTime)
{
    auto t0 = Clock::now();
    ORVUTime::Sleep(0);
    // A negative value taken as unsigned would sleep for a very long time, so these calls must
    // return at once.
    ORVUTime::Sleep(-5);
    ORVUTime::SleepInMicroseconds(-1);
    ORVUTime::SleepInNanoseconds(0);
    EXPECT_LT(msSince(t0), 1000);  // none of them sleeps

    t0 = Clock::now();
    ORVUTime::Sleep(20);
    EXPECT_GE(msSince(t0), 20);

    t0 = Clock::now();
    ORVUTime::SleepInMicroseconds(15000);
    EXPECT_GE(msSince(t0), 15);

    t0 = Clock::now();
    // One and a half seconds: both the whole second and the remaining 500000000 nanoseconds must
    // count.
    ORVUTime::SleepInNanoseconds(1500000000ull);
    EXPECT_GE(msSince(t0), 1500);
}

TEST(ORVUProcess, PidAndLiveness)
{
    EXPECT_EQ(ORVUProcess::GetPid(), uint64_t(getpid()));
    EXPECT_TRUE(ORVUProcess::IsValid(ORVUProcess::GetPid()));
    EXPECT_TRUE(ORVUProcess::IsValid(0));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or flushing output buffers inherited from
    // the test program.
    if (child == 0)
        _exit(0);
    int status = 0;
    // The child must be reaped first, because an ended process keeps its id until its parent has
    // waited for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(ORVUProcess::IsValid(uint64_t(child)));

    EXPECT_EQ(ORVUProcess::Activate(uint64_t(1)), 0);
    EXPECT_EQ(ORVUProcess::Activate("anything"), 0);
}

TEST(ORVUThread, ThreadIdIsKernelIdPerThread)
{
    const uint64_t mine = ORVUThread::GetThreadId();
    EXPECT_EQ(mine, ORVUThread::GetThreadId());
    EXPECT_EQ(mine, uint64_t(getpid()));  // the test's main thread
    uint64_t other = 0;
    // join() comes before other is read, so the write in the thread is complete.
    std::thread([&] { other = ORVUThread::GetThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

}  // namespace
