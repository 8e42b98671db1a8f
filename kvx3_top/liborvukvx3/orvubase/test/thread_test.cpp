/*
 * Exercises ORVUThread on real threads: starting, stopping with and without a deadline, killing,
 * setting priorities, and running an attached function in place of the overridable hooks.
 * HookThread counts its hook calls on the worker thread, and the tests compare those counters with
 * the status codes that the control calls return. Timing checks use a steady clock with generous
 * limits, so they tell a prompt return from a timeout without needing exact durations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>

#include "system/orvuthread.h"
#include "system/orvutime.h"

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so a result of 100 means that at least 100 ms have really
// passed.
long long msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Records which hooks ran; the loop body is configurable.
class HookThread : public ORVUThread
{
public:
    // Stops in this destructor because the worker calls this class's overrides and uses its
    // members, which must outlive the thread.
    ~HookThread() override { Stop(); }

    ORVUStatus ThreadInit() override
    {
        ++inits;
        return initResult;
    }
    bool ThreadLoop() override
    {
        ++loops;
        if (loopSleepMs > 0)
            ORVUTime::Sleep(loopSleepMs);
        return keepLooping;
    }
    ORVUStatus ThreadFlush() override
    {
        ++flushes;
        return ORVU_STATUS_SUCCESS;
    }

    // Atomic because the worker increments them while the test thread may be reading, as the wait
    // on loops in the deadline test does.
    std::atomic<int> inits{0}, loops{0}, flushes{0};
    // The worker reads these plain fields without locking, so set them before Start and leave them
    // alone while the thread runs.
    ORVUStatus initResult = ORVU_STATUS_SUCCESS;
    bool keepLooping = true;
    int loopSleepMs = 1;
};

// Polls about once per millisecond. maxMs counts polls, not measured time, so the real wait can be
// longer when sleeps overrun.
bool waitUntilInactive(ORVUThread& thread, int maxMs)
{
    for (int i = 0; i < maxMs; ++i) {
        if (!thread.Active())
            return true;
        ORVUTime::Sleep(1);
    }
    return false;
}

TEST(ORVUThread, LoopThatEndsRunsInitOneLoopAndFlush)
{
    HookThread thread;
    // ThreadLoop still runs once, because the request to end is its return value.
    thread.keepLooping = false;
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    ASSERT_TRUE(waitUntilInactive(thread, 2000));
    EXPECT_EQ(thread.inits, 1);
    EXPECT_EQ(thread.loops, 1);
    EXPECT_EQ(thread.flushes, 1);
    EXPECT_EQ(thread.Stop(), ORVU_STATUS_SUCCESS);
}

TEST(ORVUThread, FailingInitSkipsLoopAndFlush)
{
    HookThread thread;
    thread.initResult = ORVU_STATUS_FAIL;
    // Start reports success even though the init hook will fail; the failure shows only in the
    // hooks that are skipped.
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    ASSERT_TRUE(waitUntilInactive(thread, 2000));
    EXPECT_EQ(thread.inits, 1);
    EXPECT_EQ(thread.loops, 0);
    EXPECT_EQ(thread.flushes, 0);
}

TEST(ORVUThread, StartTwiceMakesOneThreadAndStopJoins)
{
    HookThread thread;
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(thread.Active());
    EXPECT_FALSE(thread.IsCurrentThread());
    // Starting a running thread succeeds without effect; the later check that inits is 1 proves no
    // second worker ran.
    EXPECT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(thread.Stop(1000), ORVU_STATUS_SUCCESS);
    EXPECT_FALSE(thread.Active());
    EXPECT_EQ(thread.inits, 1);
    EXPECT_EQ(thread.flushes, 1);

    // An idle object starts again.
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(thread.Stop(1000), ORVU_STATUS_SUCCESS);
    // The counters are not reset between runs, so the second start brings the total to 2.
    EXPECT_EQ(thread.inits, 2);
}

TEST(ORVUThread, StopPastDeadlineFailsButStillJoins)
{
    HookThread thread;
    // One pass lasts 600 ms, far beyond the 100 ms given to Stop below. Stop must then report
    // failure, yet return only after the worker has finished and flushed.
    thread.loopSleepMs = 600;
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    while (thread.loops == 0)  // wait until the thread is inside its long pass
        ORVUTime::Sleep(1);
    const auto t0 = Clock::now();
    EXPECT_EQ(thread.Stop(100), ORVU_STATUS_FAIL);
    EXPECT_GE(msSince(t0), 100);
    EXPECT_FALSE(thread.Active());
    EXPECT_EQ(thread.flushes, 1);
}

TEST(ORVUThread, StopOnIdleObjectSucceedsAtOnce)
{
    HookThread thread;
    const auto t0 = Clock::now();
    EXPECT_EQ(thread.Stop(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(thread.Kill(), ORVU_STATUS_SUCCESS);
    EXPECT_LT(msSince(t0), 1000);
}

TEST(ORVUThread, PriorityLevelsAndRange)
{
    HookThread thread;
    ORVUThreadPriority level = ORVU_ThreadPriority_Unknown;
    EXPECT_EQ(thread.GetPriority(nullptr), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(thread.GetPriority(&level), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(level, ORVU_ThreadPriority_Normal);

    // Idle: only recorded.
    EXPECT_EQ(thread.SetPriority(ORVUThreadPriority(9)), ORVU_STATUS_SUCCESS);

    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    // The same value is refused once there is a thread to apply it to, but it stays recorded, as
    // GetPriority shows next.
    EXPECT_EQ(thread.SetPriority(ORVUThreadPriority(9)), ORVU_STATUS_RANGE);
    EXPECT_EQ(thread.GetPriority(&level), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(int(level), 9);
    EXPECT_EQ(thread.SetPriority(ORVU_ThreadPriority_Low), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(thread.Stop(), ORVU_STATUS_SUCCESS);
}

TEST(ORVUThread, RealTimeChecksPolicyAndRunningThread)
{
    HookThread thread;
    // The policy is checked first: an unknown one gives a range error even on an idle object. A
    // valid one fails here only after at least 30 ms, as no thread is running.
    EXPECT_EQ(thread.SetRealTime(ORVUThreadRealTimePolicy(2), 10), ORVU_STATUS_RANGE);
    const auto t0 = Clock::now();
    EXPECT_EQ(thread.SetRealTime(ORVU_RealTimePolicy_FIFO, 10), ORVU_STATUS_FAIL);
    EXPECT_GE(msSince(t0), 30);
}

struct AttachedContext
{
    std::atomic<int> calls{0};
    ORVUThread* seen = nullptr;
    char name[32] = {};
};

void attachedWork(ORVUThread* thread, void* context)
{
    auto* ctx = static_cast<AttachedContext*>(context);
    ctx->seen = thread;
    thread->SetThreadName("orvu-attached-thread-long-name");
    prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(ctx->name), 0, 0, 0);
    // Incremented last: the test reads calls before seen and name, so the atomic makes those plain
    // fields visible to it.
    ++ctx->calls;
}

TEST(ORVUThread, AttachedFunctionReplacesHooks)
{
    HookThread thread;
    AttachedContext ctx;
    EXPECT_EQ(thread.Attach(&attachedWork, &ctx), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    ASSERT_TRUE(waitUntilInactive(thread, 2000));
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_EQ(ctx.seen, &thread);
    EXPECT_STREQ(ctx.name, "orvu-attached-t");  // the platform keeps 15 characters
    EXPECT_EQ(thread.inits, 0);
    EXPECT_EQ(thread.loops, 0);
    EXPECT_EQ(thread.flushes, 0);
}

void throwingWork(ORVUThread*, void*)
{
    // An exception that escapes a thread's entry function normally terminates the process, so this
    // test also proves that ORVUThread contains it.
    throw std::runtime_error("work failed");
}

TEST(ORVUThread, ThrowingWorkEndsThreadAndStopDoesNotHang)
{
    HookThread thread;
    thread.Attach(&throwingWork, nullptr);
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    const auto t0 = Clock::now();
    EXPECT_EQ(thread.Stop(5000), ORVU_STATUS_SUCCESS);
    // Well under the 5000 ms deadline, which shows that Stop returned because the thread had ended
    // and not because it timed out.
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_FALSE(thread.Active());
}

void blockingWork(ORVUThread*, void* context)
{
    auto* release = static_cast<std::atomic<bool>*>(context);
    while (!release->load())
        ORVUTime::Sleep(5);  // cancellation point
}

TEST(ORVUThread, KillCancelsAndStopJoinsWithoutWaitingForever)
{
    HookThread thread;
    // Stays false for the whole test, so cancellation inside Sleep is the only way out of
    // blockingWork.
    std::atomic<bool> release{false};
    thread.Attach(&blockingWork, &release);
    ASSERT_EQ(thread.Start(), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(thread.Kill(), ORVU_STATUS_SUCCESS);
    const auto t0 = Clock::now();
    EXPECT_EQ(thread.Stop(), ORVU_STATUS_SUCCESS);
    EXPECT_LT(msSince(t0), 1000);
    EXPECT_FALSE(thread.Active());
}

}  // namespace
