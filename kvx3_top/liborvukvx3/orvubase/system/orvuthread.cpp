/*
 * Forwards the public thread operations to an implementation object held for the lifetime of the
 * ORVUThread, with a fallback result where that pointer is null. It also holds the default body of
 * a thread: ThreadRun calls ThreadInit once, repeats ThreadLoop until Terminate reports true or
 * the loop returns false, and ends with ThreadFlush. A subclass changes the work by overriding
 * those hooks.
 */
#include "system/orvuthread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "system/linux/orvuthreadimpl.h"
#include "system/orvubasereport.h"
#include "system/orvutime.h"

ORVUThread::ORVUThread()
    : mpImpl(new ORVUThreadImpl(this))
{
}

// The derived part of the object is already destroyed here, so a virtual call made from now on
// reaches this class's hooks, not a subclass's.
ORVUThread::~ORVUThread()
{
    delete mpImpl;
    mpImpl = nullptr;
}

ORVUStatus ORVUThread::Start() { return mpImpl ? mpImpl->Start() : ORVU_STATUS_FAIL; }
ORVUStatus ORVUThread::Stop(uint32_t timeoutMs) { return mpImpl ? mpImpl->Stop(timeoutMs) : ORVU_STATUS_SUCCESS; }
ORVUStatus ORVUThread::Kill(uint32_t) { return mpImpl ? mpImpl->Kill() : ORVU_STATUS_SUCCESS; }
bool ORVUThread::Active() { return mpImpl ? mpImpl->Active() : false; }
bool ORVUThread::IsCurrentThread() { return mpImpl ? mpImpl->IsCurrentThread() : false; }

ORVUStatus ORVUThread::SetPriority(ORVUThreadPriority priority)
{
    return mpImpl ? mpImpl->SetPriority(priority) : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUThread::GetPriority(ORVUThreadPriority* priority)
{
    return mpImpl ? mpImpl->GetPriority(priority) : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUThread::SetRealTime(ORVUThreadRealTimePolicy policy, int32_t priority)
{
    return mpImpl ? mpImpl->SetRealTime(policy, priority) : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUThread::ThreadRun()
{
    const ORVUStatus status = ThreadInit();
    // A negative status skips both the loop and ThreadFlush, so a failing ThreadInit has to
    // release what it acquired itself.
    if (status < 0)
        return status;
    while (!Terminate()) {
        if (!ThreadLoop())
            break;
    }
    return ThreadFlush();
}

ORVUStatus ORVUThread::ThreadInit()
{
    return ORVU_STATUS_SUCCESS;
}

bool ORVUThread::ThreadLoop()
{
    ORVU_BASE_REPORT_WARNING("ORVUThread::ThreadLoop\t looping doing nothing");
    ORVUTime::Sleep(1000);
    return true;
}

ORVUStatus ORVUThread::ThreadFlush()
{
    return ORVU_STATUS_SUCCESS;
}

bool ORVUThread::Terminate()
{
    return mpImpl ? mpImpl->Terminate() : true;
}

ORVUStatus ORVUThread::Attach(ORVUThreadFunction function, void* context)
{
    return mpImpl ? mpImpl->Attach(function, context) : ORVU_STATUS_FAIL;
}

ORVUStatus ORVUThread::SetThreadName(const char* name)
{
    return mpImpl ? mpImpl->SetThreadName(name) : ORVU_STATUS_FAIL;
}

uint64_t ORVUThread::GetThreadId()
{
    // A successful call leaves errno untouched, so a stale value would look like a failure without
    // this reset.
    errno = 0;
    const long tid = syscall(SYS_gettid);
    if (errno != 0)
        return 0;
    return uint64_t(tid);
}
