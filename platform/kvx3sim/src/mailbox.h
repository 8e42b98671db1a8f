// The mailbox lock the driver keeps behind virtual registers 10459-10461: a read of 10459 asks
// for the lock, of 10460 gives it back, of 10461 breaks it; each answers non-zero when done.
#pragma once

#include "registers.h"

namespace kvx3sim {

enum : uint32_t {
    kVRegMailBoxAcquire = 10459,  // stored word: the process id holding the lock, 0 when free
    kVRegMailBoxRelease = 10460,
    kVRegMailBoxAbort = 10461,
};

// Driver reads: the lock goes to the reading process when it is free, already that process's,
// or held by a process that has ended; it is released only by its holder; an abort frees it
// whoever holds it. Board-side reads show the holder and change nothing.
int MailBoxRead(HookContext& ctx, uint32_t reg, uint32_t& value);

}  // namespace kvx3sim
