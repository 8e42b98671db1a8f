/*
 * Implements a lock with a time-out that its holder may take again. A thread's first Lock() takes
 * the mutex and records the thread as owner; further calls only raise a count, and the Unlock()
 * that brings the count to zero gives the mutex back. After construction, owner and count are
 * written only while the mutex is held.
 */
#include "system/linux/orvulockimpl.h"

#include <cerrno>
#include <ctime>

#include "system/orvubasereport.h"
#include "system/linux/orvudeadline.h"

namespace {
const char* printable(const char* name)
{
    return name ? name : "(null)";
}
}  // namespace

// The name is kept as a pointer, not copied, and the destructor may still print it, so the text
// must outlive the lock.
ORVULockImpl::ORVULockImpl(const char* name)
    : mName(name), mOwner(0), mCount(0), mMutex()
{
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVULockImpl(%s) attr init reported error %d", printable(mName), rc);
        return;
    }
    rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVULockImpl(%s) attr settype reported error %d", printable(mName), rc);
    } else {
        rc = pthread_mutex_init(&mMutex, &attr);
        if (rc != 0)
            ORVU_BASE_REPORT_ERROR("ORVULockImpl(%s) mutex init reported error %d", printable(mName), rc);
    }
    rc = pthread_mutexattr_destroy(&attr);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("ORVULockImpl(%s) attr destroy reported error %d", printable(mName), rc);
}

ORVULockImpl::~ORVULockImpl()
{
    const int rc = pthread_mutex_destroy(&mMutex);
    if (rc != 0)
        ORVU_BASE_REPORT_ERROR("~ORVULockImpl(%s) mutex destroy reported error %d", printable(mName), rc);
}

ORVUStatus ORVULockImpl::Lock(uint32_t timeoutMs)
{
    const pthread_t self = pthread_self();
    const pthread_t owner = mOwner.load(std::memory_order_relaxed);
    // A relaxed read is enough here: only the calling thread ever stores its own id, so an
    // outdated value from another thread cannot match it. The mutex itself orders the protected
    // data.
    if (owner != 0 && pthread_equal(owner, self)) {
        ++mCount;
        return ORVU_STATUS_SUCCESS;
    }

    // A free mutex is taken without reading the clock; only a wait needs a deadline. The
    // deadline runs on the monotonic clock so that setting the wall clock does not stretch
    // or cut a wait.
    int rc = pthread_mutex_trylock(&mMutex);
    if (rc == EBUSY) {
        // A time-out of 0 means a single try without waiting.
        if (timeoutMs == 0)
            return ORVU_STATUS_TIMEOUT;
        const timespec deadline = orvu::monotonicDeadline(timeoutMs);
        rc = pthread_mutex_clocklock(&mMutex, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == ETIMEDOUT)
        return ORVU_STATUS_TIMEOUT;
    if (rc != 0) {
        ORVU_BASE_REPORT_ERROR("ORVULockImpl::Lock(%s) mutex lock reported error %d", printable(mName), rc);
        return ORVU_STATUS_FAIL;
    }
    mOwner.store(self, std::memory_order_relaxed);
    mCount = 1;
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVULockImpl::Unlock()
{
    const pthread_t owner = mOwner.load(std::memory_order_relaxed);
    if (owner == 0 || !pthread_equal(owner, pthread_self()))
        return ORVU_STATUS_FAIL;
    if (--mCount > 0)
        return ORVU_STATUS_SUCCESS;
    // Cleared before the mutex is released; done afterwards, it could wipe out the id the next
    // holder has just stored.
    mOwner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&mMutex);
    return ORVU_STATUS_SUCCESS;
}
