// Failed register accesses, counted per thread, so that a multi-step card operation can tell
// a failed access of one of its steps from a step that refused on a missing capability.
#pragma once

#include <cstdint>

// Called by the driver binding whenever a register read or write request fails.
void KVX3CountFailedRegisterAccess();

// Open for the length of one operation: anyFailed() says whether an access made on this
// thread since construction failed. Scopes nest.
class KVX3FailedAccessScope
{
public:
    KVX3FailedAccessScope();
    bool anyFailed() const;

private:
    uint64_t mStart;
};
