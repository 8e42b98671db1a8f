/*
 * Runs one POSIX thread for an ORVUThread and lets other threads start, stop, cancel and
 * prioritise it. Start creates the thread and waits until ThreadProc reports itself running;
 * ThreadProc then calls the work through RunWork and announces the end through SignalExit, which
 * wakes Stop. A zero mHandle means there is no thread to join, and a finished thread keeps its
 * handle until Active or Stop joins it. Stop raises a flag that the work has to poll through
 * Terminate, whereas Kill asks for cancellation. Attach has to come before Start, because the new
 * thread reads the function and context without a lock.
 */
#include "system/linux/orvuthreadimpl.h"

#include <cxxabi.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "system/linux/orvudeadline.h"
#include "system/orvubasereport.h"
#include "system/orvutime.h"

namespace {

constexpr size_t kStackSize = 1048576;
constexpr int kRealTimeWaitTries = 30;

// One row of scheduling settings: policy and staticPriority go to pthread_setschedparam, nice to
// setpriority. Linux accepts only static priority 0 with SCHED_OTHER, so those rows differ in nice
// alone.
struct PriorityLevel
{
    int policy;
    int staticPriority;
    int nice;
};

// Indexed by ORVUThreadPriority 1..5. The time-critical level passes its static priority as
// the nice value too; the platform clamps it.
constexpr PriorityLevel kPriorityLevels[] = {
    {SCHED_OTHER, 0, 10},   // low
    {SCHED_OTHER, 0, 0},    // normal
    {SCHED_OTHER, 0, -10},  // high
    {SCHED_RR, 90, 90},     // time-critical
    {SCHED_OTHER, 0, -5},   // above normal
};

}  // namespace

ORVUThreadImpl::ORVUThreadImpl(ORVUThread* thread)
    : mpThread(thread), mHandle(0), mKernelId(0), mPriority(ORVU_ThreadPriority_Normal),
      mFunction(nullptr), mpContext(nullptr), mLock(nullptr), mStarted(false), mStartMutex(),
      mStartCond(), mTerminate(false), mExited(false), mExitMutex(), mExitCond()
{
    int rc = pthread_mutex_init(&mStartMutex, nullptr);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl(%p) start mutex init reported error %d", static_cast<void*>(mpThread), rc);
    rc = pthread_cond_init(&mStartCond, nullptr);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl(%p) start cond init reported error %d", static_cast<void*>(mpThread), rc);
    rc = pthread_mutex_init(&mExitMutex, nullptr);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl(%p) exit mutex init reported error %d", static_cast<void*>(mpThread), rc);
    // Default attributes are enough although Stop waits on the monotonic clock:
    // pthread_cond_clockwait takes the clock with each call.
    rc = pthread_cond_init(&mExitCond, nullptr);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl(%p) exit cond init reported error %d", static_cast<void*>(mpThread), rc);
}

ORVUThreadImpl::~ORVUThreadImpl()
{
    // The thread has to be joined before the mutexes and condition variables go, because it uses
    // them up to SignalExit and destroying one in use is undefined.
    Stop(0xFFFFFFFF);
    void* self = static_cast<void*>(mpThread);
    int rc = pthread_mutex_destroy(&mStartMutex);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("~ORVUThreadImpl(%p) start mutex destroy reported error %d", self, rc);
    rc = pthread_cond_destroy(&mStartCond);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("~ORVUThreadImpl(%p) start cond destroy reported error %d", self, rc);
    rc = pthread_mutex_destroy(&mExitMutex);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("~ORVUThreadImpl(%p) exit mutex destroy reported error %d", self, rc);
    rc = pthread_cond_destroy(&mExitCond);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("~ORVUThreadImpl(%p) exit cond destroy reported error %d", self, rc);
}

void* ORVUThreadImpl::ThreadProcStatic(void* arg)
{
    return static_cast<ORVUThreadImpl*>(arg)->ThreadProc();
}

void* ORVUThreadImpl::ThreadProc()
{
    void* self = static_cast<void*>(mpThread);
    // A successful syscall leaves errno alone, hence the reset before it. The id is stored before
    // mStarted is raised, so a SetPriority that follows a successful Start can use it.
    errno = 0;
    const long tid = syscall(SYS_gettid);
    if (errno == 0)
        mKernelId.store(int32_t(tid));

    // Start holds this mutex until pthread_cond_wait releases it, so the thread pauses here until
    // Start has stored mHandle and is waiting.
    int rc = pthread_mutex_lock(&mStartMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d locking start mutex", self, rc);
        return nullptr;
    }
    mStarted = true;
    rc = pthread_cond_signal(&mStartCond);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d signaling start cond variable", self, rc);
        pthread_mutex_unlock(&mStartMutex);
        return nullptr;
    }
    rc = pthread_mutex_unlock(&mStartMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d unlocking start mutex", self, rc);
        return nullptr;
    }

    if (!RunWork()) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic exception in thread function", self);
        SignalExit();
        return nullptr;
    }
    return SignalExit() ? this : nullptr;
}

// The cancellation unwinder is a foreign exception whose catch reference is null by design;
// the null-reference check of the sanitizer is therefore off for this one function.
__attribute__((no_sanitize("null"))) bool ORVUThreadImpl::RunWork()
{
    try {
        if (mFunction)
            mFunction(mpThread, mpContext);
        else
            mpThread->ThreadRun();
    } catch (abi::__forced_unwind&) {
        // Cancellation unwinds through here: a Stop waiting for the end must still wake.
        SignalExit();
        // The unwind has to continue: glibc aborts the process when a handler swallows a
        // cancellation. This handler also has to stand before the catch-all, which would otherwise
        // take it.
        throw;
    } catch (...) {
        // An exception leaving the thread's start function would end the process through
        // std::terminate, so it becomes a result that ThreadProc reports.
        return false;
    }
    return true;
}

bool ORVUThreadImpl::SignalExit()
{
    void* self = static_cast<void*>(mpThread);
    int rc = pthread_mutex_lock(&mExitMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d locking exit mutex", self, rc);
        return false;
    }
    // Changed under the mutex Stop holds while testing it, so the wake-up cannot fall between that
    // test and the wait. Stop keeps mLock while waiting, so there is at most one waiter and a
    // signal is enough.
    mExited = true;
    rc = pthread_cond_signal(&mExitCond);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d signaling cond variable", self, rc);
        pthread_mutex_unlock(&mExitMutex);
        return false;
    }
    rc = pthread_mutex_unlock(&mExitMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::ThreadProcStatic error %d unlocking exit mutex", self, rc);
        return false;
    }
    return true;
}

bool ORVUThreadImpl::ReapIfFinished()
{
    const pthread_t handle = mHandle.load();
    if (handle == 0)
        return false;
    // A successful join makes the handle invalid, so it is zeroed at once and not joined twice.
    // Other results, such as EBUSY from a thread still running, leave it in place.
    if (pthread_tryjoin_np(handle, nullptr) == 0) {
        mHandle.store(0);
        return false;
    }
    return true;
}

// More than a query: a finished thread is joined on the way, so Start can reuse the object after
// the work has ended without a Stop. It takes no lock itself, so methods holding mLock can call
// it.
bool ORVUThreadImpl::Active()
{
    return ReapIfFinished();
}

// Compares handles without trying a join, so the thread can ask about itself; the zero test covers
// an object with no thread.
bool ORVUThreadImpl::IsCurrentThread()
{
    const pthread_t handle = mHandle.load();
    return handle != 0 && pthread_equal(handle, pthread_self());
}

ORVUStatus ORVUThreadImpl::Start()
{
    ORVUAutoLock guard(&mLock);
    void* self = static_cast<void*>(mpThread);
    if (Active())
        return ORVU_STATUS_SUCCESS;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl::Start(%p) error setting thread attributes", self);
        mHandle.store(0);
        return ORVU_STATUS_FAIL;
    }
    if (pthread_attr_setstacksize(&attr, kStackSize) != 0 ||
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE) != 0) {
        pthread_attr_destroy(&attr);
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl::Start(%p) error setting thread attributes", self);
        mHandle.store(0);
        return ORVU_STATUS_FAIL;
    }

    // Reset before the thread exists, because values left from an earlier run would mislead this
    // one: a raised mTerminate would tell the work to end at once, and a raised mExited would let
    // Stop skip its wait.
    mTerminate.store(false);
    mExited = false;
    mKernelId.store(0);

    int rc = pthread_mutex_lock(&mStartMutex);
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl::Start(%p) error %d locking start mutex", self, rc);
        return ORVU_STATUS_FAIL;
    }
    mStarted = false;
    pthread_t handle = 0;
    rc = pthread_create(&handle, &attr, &ORVUThreadImpl::ThreadProcStatic, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_unlock(&mStartMutex);
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl::Start(%p) error %d creating thread", self, rc);
        mHandle.store(0);
        return ORVU_STATUS_FAIL;
    }
    mHandle.store(handle);

    ORVUStatus status = ORVU_STATUS_SUCCESS;
    // The flag decides, not the wake-up, since pthread_cond_wait may return spuriously. Success
    // means that the thread has raised mStarted, not that its work has begun.
    while (!mStarted) {
        rc = pthread_cond_wait(&mStartCond, &mStartMutex);
        if (rc != 0) {
            ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Start pthread_cond_wait returned error %d", self, rc);
            status = ORVU_STATUS_FAIL;
            break;
        }
    }
    rc = pthread_mutex_unlock(&mStartMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Start error %d unlocking start mutex", self, rc);
        status = ORVU_STATUS_FAIL;
    }
    return status;
}

ORVUStatus ORVUThreadImpl::Stop(uint32_t timeoutMs)
{
    ORVUAutoLock guard(&mLock);
    void* self = static_cast<void*>(mpThread);
    if (!Active())
        return ORVU_STATUS_SUCCESS;

    int rc = pthread_mutex_lock(&mExitMutex);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThreadImpl::Stop(%p) error %d locking exit mutex", self, rc);
        return ORVU_STATUS_FAIL;
    }
    // Monotonic, so that a wall-clock change neither stretches nor cuts the wait.
    const timespec deadline = orvu::monotonicDeadline(timeoutMs);
    // Release pairs with the acquire load in Terminate, so work that sees the flag also sees what
    // was written before it.
    mTerminate.store(true, std::memory_order_release);

    ORVUStatus status = ORVU_STATUS_SUCCESS;
    while (!mExited) {
        rc = pthread_cond_clockwait(&mExitCond, &mExitMutex, CLOCK_MONOTONIC, &deadline);
        // The mutex is held again after the wait, even on a timeout, so mExited is current. A
        // thread that finished just as the deadline passed counts as stopped in time.
        if (rc != 0 && !mExited) {
            ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Stop pthread_cond_timedwait returned error %d", self, rc);
            status = ORVU_STATUS_FAIL;
            rc = pthread_mutex_unlock(&mExitMutex);
            if (rc != 0)
                ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Stop error %d unlocking timeout mutex", self, rc);
            break;
        }
    }
    if (status == ORVU_STATUS_SUCCESS) {
        rc = pthread_mutex_unlock(&mExitMutex);
        if (rc != 0) {
            ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Stop error %d unlocking exit mutex", self, rc);
            status = ORVU_STATUS_FAIL;
        }
    }

    // Reached after a timeout too: the deadline limits the wait for mExited, while this join lasts
    // until the thread has ended.
    rc = pthread_join(mHandle.load(), nullptr);
    mHandle.store(0);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Stop error %d from pthread_join", self, rc);
        status = ORVU_STATUS_FAIL;
    }
    return status;
}

ORVUStatus ORVUThreadImpl::Kill()
{
    ORVUAutoLock guard(&mLock);
    if (!Active())
        return ORVU_STATUS_SUCCESS;
    // Only a request: the thread ends when it acts on the cancellation, and the handle stays set
    // so that a later Stop or Active still joins it.
    const int rc = pthread_cancel(mHandle.load());
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::Kill error %d from pthread_cancel", static_cast<void*>(mpThread), rc);
        return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUThreadImpl::SetPriority(ORVUThreadPriority priority)
{
    ORVUAutoLock guard(&mLock);
    void* self = static_cast<void*>(mpThread);
    mPriority = priority;
    if (!Active())
        return ORVU_STATUS_SUCCESS;
    const int32_t kernelId = mKernelId.load();
    if (kernelId == 0)
        return ORVU_STATUS_FAIL;
    if (priority < ORVU_ThreadPriority_Low || priority > ORVU_ThreadPriority_AboveNormal) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetPriority: bad thread priority %d", self, int(priority));
        return ORVU_STATUS_RANGE;
    }
    // Priorities count from 1 and rows from 0: normal, 2, takes row 1 with nice 0, and above
    // normal, 5, takes row 4 with nice -5. The range check above keeps the index inside the table.
    const PriorityLevel& level = kPriorityLevels[priority - 1];
    sched_param param{};
    param.sched_priority = level.staticPriority;
    int rc = pthread_setschedparam(mHandle.load(), level.policy, &param);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetPriority: error %d setting sched param: policy = %d, priority = %d\n",
                               self, rc, level.policy, level.staticPriority);
        return ORVU_STATUS_FAIL;
    }
    // On Linux the nice value belongs to a thread, so the kernel thread id with PRIO_PROCESS
    // changes this thread and not the whole process.
    rc = setpriority(PRIO_PROCESS, id_t(kernelId), level.nice);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetPriority: error %d setting nice level: %d\n", self, rc, level.nice);
        return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUThreadImpl::GetPriority(ORVUThreadPriority* priority)
{
    if (!priority)
        return ORVU_STATUS_INITIALIZE;
    *priority = mPriority;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUThreadImpl::SetRealTime(ORVUThreadRealTimePolicy policy, int32_t priority)
{
    void* self = static_cast<void*>(mpThread);
    if (policy != ORVU_RealTimePolicy_FIFO && policy != ORVU_RealTimePolicy_RoundRobin) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetRealTime: bad thread policy %d", self, int(policy));
        return ORVU_STATUS_RANGE;
    }
    bool active = false;
    // Gives a thread that is just being started time to appear: up to 30 probes, with a Sleep(1)
    // after each one that fails.
    for (int i = 0; i < kRealTimeWaitTries && !(active = Active()); ++i)
        ORVUTime::Sleep(1);
    if (!active) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetRealTime: Failed to set realtime thread is not running\n", self);
        return ORVU_STATUS_FAIL;
    }
    const int platformPolicy = policy == ORVU_RealTimePolicy_FIFO ? SCHED_FIFO : SCHED_RR;
    sched_param param{};
    param.sched_priority = priority;
    // The priority goes through unchecked; a value the platform does not accept for the policy
    // makes this call fail. mPriority is left alone, so GetPriority does not reflect the change.
    const int rc = pthread_setschedparam(mHandle.load(), platformPolicy, &param);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVUThread(%p)::SetRealTime: error %d setting sched param: policy = %d, priority = %d\n",
                               self, rc, platformPolicy, priority);
        return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUThreadImpl::Attach(ORVUThreadFunction function, void* context)
{
    // A null function makes RunWork call ThreadRun on the ORVUThread instead.
    mFunction = function;
    mpContext = context;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUThreadImpl::SetThreadName(const char* name)
{
    // PR_SET_NAME acts on the calling thread, so the call has to come from the thread to be named.
    // Linux keeps the first 15 bytes and drops the rest without an error.
    if (!name || prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0) != 0) {
        ORVU_BASE_REPORT_ERROR("Failed to set thread name to %s", name ? name : "(null)");
        return ORVU_STATUS_FAIL;
    }
    return ORVU_STATUS_SUCCESS;
}
