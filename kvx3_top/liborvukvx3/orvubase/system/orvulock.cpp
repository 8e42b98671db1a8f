/*
 * Forwards locking to a heap-allocated ORVULockImpl that each ORVULock owns alone, which is why
 * copying makes a new one and assignment keeps the old. ORVUAutoLock takes its lock without a time
 * limit and releases it on destruction.
 */
#include "system/orvulock.h"

#include "system/linux/orvulockimpl.h"

ORVULock::ORVULock(const char* name)
    : mpImpl(new ORVULockImpl(name))
{
}

ORVULock::ORVULock(const ORVULock&)
    : mpImpl(new ORVULockImpl(nullptr))
{
}

ORVULock::~ORVULock()
{
    delete mpImpl;
    mpImpl = nullptr;
}

ORVUStatus ORVULock::Lock(uint32_t timeoutMs)
{
    return mpImpl->Lock(timeoutMs);
}

ORVUStatus ORVULock::Unlock()
{
    return mpImpl->Unlock();
}

ORVULock& ORVULock::operator=(const ORVULock&)
{
    return *this;
}

ORVUAutoLock::ORVUAutoLock(ORVULock* lock)
    : mpLock(lock)
{
    if (mpLock)
        mpLock->Lock(ORVU_LOCK_TIME_INFINITE);
}

ORVUAutoLock::~ORVUAutoLock()
{
    if (mpLock)
        mpLock->Unlock();
}
