// Thread object owning at most one running POSIX thread at a time. A subclass supplies the
// work through ThreadInit / ThreadLoop / ThreadFlush, or a plain function is attached.
#pragma once

#include <cstdint>

#include "orvustatus.h"

class ORVUThread;
class ORVUThreadImpl;

enum ORVUThreadPriority : int32_t
{
    ORVU_ThreadPriority_Unknown = 0,
    ORVU_ThreadPriority_Low = 1,
    ORVU_ThreadPriority_Normal = 2,
    ORVU_ThreadPriority_High = 3,
    ORVU_ThreadPriority_TimeCritical = 4,
    ORVU_ThreadPriority_AboveNormal = 5
};

enum ORVUThreadRealTimePolicy : int32_t
{
    ORVU_RealTimePolicy_FIFO = 0,
    ORVU_RealTimePolicy_RoundRobin = 1
};

using ORVUThreadFunction = void (*)(ORVUThread* thread, void* context);

class ORVUThread
{
public:
    ORVUThread();
    virtual ~ORVUThread();

    ORVUThread(const ORVUThread&) = delete;
    ORVUThread& operator=(const ORVUThread&) = delete;

    virtual ORVUStatus Start();
    // Asks the thread to end and joins it; 0xFFFFFFFF waits without a practical limit.
    // The time-out only decides the result: the join always waits for the end.
    virtual ORVUStatus Stop(uint32_t timeoutMs = 0xFFFFFFFF);
    // Requests cancellation; the argument has no effect.
    virtual ORVUStatus Kill(uint32_t exitCode = 0);
    virtual bool Active();
    virtual bool IsCurrentThread();
    virtual ORVUStatus SetPriority(ORVUThreadPriority priority);
    virtual ORVUStatus GetPriority(ORVUThreadPriority* priority);
    virtual ORVUStatus SetRealTime(ORVUThreadRealTimePolicy policy, int32_t priority);
    virtual ORVUStatus ThreadRun();
    virtual ORVUStatus ThreadInit();
    virtual bool ThreadLoop();
    virtual ORVUStatus ThreadFlush();
    virtual bool Terminate();
    // Takes effect at the next Start; a null function returns to ThreadRun.
    virtual ORVUStatus Attach(ORVUThreadFunction function, void* context);
    // Names the calling thread (call it from inside the thread function).
    virtual ORVUStatus SetThreadName(const char* name);

    // Kernel thread id of the calling thread; 0 when the query fails.
    static uint64_t GetThreadId();

private:
    ORVUThreadImpl* mpImpl;
};
