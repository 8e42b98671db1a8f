// POSIX part of ORVUThread: start and stop hand-shakes, priorities and cancellation.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "system/orvulock.h"
#include "system/orvuthread.h"

class ORVUThreadImpl
{
public:
    explicit ORVUThreadImpl(ORVUThread* thread);
    virtual ~ORVUThreadImpl();

    ORVUThreadImpl(const ORVUThreadImpl&) = delete;
    ORVUThreadImpl& operator=(const ORVUThreadImpl&) = delete;

    ORVUStatus Start();
    ORVUStatus Stop(uint32_t timeoutMs);
    ORVUStatus Kill();
    bool Active();
    bool IsCurrentThread();
    ORVUStatus SetPriority(ORVUThreadPriority priority);
    ORVUStatus GetPriority(ORVUThreadPriority* priority);
    ORVUStatus SetRealTime(ORVUThreadRealTimePolicy policy, int32_t priority);
    ORVUStatus Attach(ORVUThreadFunction function, void* context);
    ORVUStatus SetThreadName(const char* name);
    bool Terminate() const { return mTerminate.load(std::memory_order_acquire); }

private:
    static void* ThreadProcStatic(void* arg);
    void* ThreadProc();
    // Non-blocking join of a finished thread; true while the thread still runs.
    bool ReapIfFinished();
    // Runs the attached function or ThreadRun; false when it threw.
    bool RunWork();
    // Raises exited and wakes a waiting Stop; false when a step failed.
    bool SignalExit();

    ORVUThread* mpThread;
    // Read by IsCurrentThread and Active from any thread, written under the object lock.
    std::atomic<pthread_t> mHandle;
    std::atomic<int32_t> mKernelId;
    ORVUThreadPriority mPriority;
    ORVUThreadFunction mFunction;
    void* mpContext;
    ORVULock mLock;
    bool mStarted;
    pthread_mutex_t mStartMutex;
    pthread_cond_t mStartCond;
    std::atomic<bool> mTerminate;
    bool mExited;
    pthread_mutex_t mExitMutex;
    pthread_cond_t mExitCond;
};
