/*
 * Counts failed register accesses per thread; a scope remembers the count at construction and
 * later compares it.
 */
#include "kvx3failedaccess.h"

namespace {

thread_local uint64_t tFailedRegisterAccesses = 0;

}  // namespace

void KVX3CountFailedRegisterAccess()
{
    ++tFailedRegisterAccesses;
}

KVX3FailedAccessScope::KVX3FailedAccessScope() : mStart(tFailedRegisterAccesses) {}

bool KVX3FailedAccessScope::anyFailed() const
{
    return tFailedRegisterAccesses != mStart;
}
