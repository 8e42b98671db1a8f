// POSIX part of ORVULock: a recursive mutex whose recursion is counted by the object.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "orvustatus.h"

class ORVULockImpl
{
public:
    explicit ORVULockImpl(const char* name);
    virtual ~ORVULockImpl();

    ORVULockImpl(const ORVULockImpl&) = delete;
    ORVULockImpl& operator=(const ORVULockImpl&) = delete;

    ORVUStatus Lock(uint32_t timeoutMs);
    ORVUStatus Unlock();

private:
    const char* mName;
    // Written only by the holder; read by any caller to decide re-entry. Atomic so that
    // the unlocked read is not a data race.
    std::atomic<pthread_t> mOwner;
    int32_t mCount;
    pthread_mutex_t mMutex;
};
