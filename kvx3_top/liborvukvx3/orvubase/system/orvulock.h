// Recursive lock within one process, with an optional diagnostic name and a timed Lock,
// and the scope guard that holds one for its lifetime.
#pragma once

#include <cstdint>

#include "orvustatus.h"

class ORVULockImpl;

// Lock time-out meaning "wait without a practical limit".
constexpr uint32_t ORVU_LOCK_TIME_INFINITE = 0xFFFFFFFF;

class ORVULock
{
public:
    // The name is borrowed and must outlive the lock; it only appears in error reports.
    explicit ORVULock(const char* name = nullptr);
    // A copy is a new, independent, unnamed lock.
    ORVULock(const ORVULock& other);
    virtual ~ORVULock();

    virtual ORVUStatus Lock(uint32_t timeoutMs = ORVU_LOCK_TIME_INFINITE);
    virtual ORVUStatus Unlock();
    // False only for a lock whose constructor has not run yet (static storage still zero).
    virtual bool IsValid() const { return mpImpl != nullptr; }
    // Locks are not assignable in substance: assignment changes nothing.
    virtual ORVULock& operator=(const ORVULock& other);

private:
    ORVULockImpl* mpImpl;
};

class ORVUAutoLock
{
public:
    // A null lock makes the guard do nothing.
    explicit ORVUAutoLock(ORVULock* lock = nullptr);
    virtual ~ORVUAutoLock();

    ORVUAutoLock(const ORVUAutoLock&) = delete;
    ORVUAutoLock& operator=(const ORVUAutoLock&) = delete;

private:
    ORVULock* mpLock;
};
