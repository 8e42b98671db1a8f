/*
 * Keeps a lock between processes in one stored word, the holder's process id, which driver reads
 * of three registers test and change.
 */
#include "mailbox.h"

#include <signal.h>

#include <cerrno>

namespace kvx3sim {

namespace {

bool ProcessRuns(int32_t pid) {
    // Signal 0 only probes: EPERM still means a live process, and ids of 0 or below would address
    // process groups.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

int MailBoxRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    uint32_t& holder = *RegisterSlot(ctx.board, kVRegMailBoxAcquire);
    if (ctx.boardSide) {
        value = reg == kVRegMailBoxAcquire ? holder : 0;
        return 0;
    }
    const uint32_t self = static_cast<uint32_t>(ctx.pid);
    bool done = true;
    switch (reg) {
    case kVRegMailBoxAcquire:
        done = holder == 0 || holder == self || !ProcessRuns(static_cast<int32_t>(holder));
        if (done)
            holder = self;
        break;
    case kVRegMailBoxRelease:
        done = holder == self;
        if (done)
            holder = 0;
        break;
    default:  // abort
        holder = 0;
        break;
    }
    value = done ? 1 : 0;
    return 0;
}

}  // namespace kvx3sim
