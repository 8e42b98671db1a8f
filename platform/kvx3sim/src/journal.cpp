/*
 * Works on two tables in the board's shared state: armed faults that requests consume, and a ring
 * of past requests. ArmInjection fills an entry, TakeInjection counts it down at each match, and
 * an entry whose count reaches 0 is free again.
 */
#include "journal.h"

#include <algorithm>
#include <cstring>

namespace kvx3sim {

int TakeInjection(SharedState& state, InjectionTarget target, uint32_t value) {
    for (Injection& inj : state.injections) {
        if (inj.target != static_cast<uint32_t>(target) || inj.remaining == 0)
            continue;
        // An Open injection matches on its target alone, so its value plays no part.
        if (target != InjectionTarget::Open && inj.value != value)
            continue;
        if (--inj.remaining == 0)
            inj.target = static_cast<uint32_t>(InjectionTarget::None);
        return inj.error;
    }
    return 0;
}

bool ArmInjection(SharedState& state, const Injection& injection) {
    Injection* freeSlot = nullptr;
    for (Injection& inj : state.injections) {
        const bool same = inj.target == injection.target &&
                          (injection.target == static_cast<uint32_t>(InjectionTarget::Open) ||
                           inj.value == injection.value);
        if (same && inj.remaining != 0) {
            inj = injection;
            return true;
        }
        // Only remembered here: a live entry for the same target further on must still win, or two
        // would be armed at once.
        if (!freeSlot && (inj.target == 0 || inj.remaining == 0))
            freeSlot = &inj;
    }
    if (!freeSlot)
        return false;
    *freeSlot = injection;
    return true;
}

void ClearInjections(SharedState& state) {
    std::memset(state.injections, 0, sizeof state.injections);
}

void AppendLog(SharedState& state, int32_t pid, uint32_t code, int32_t result,
               const uint8_t* record, uint32_t recordBytes) {
    // The sequence number runs on while the index wraps, so a full ring overwrites its oldest
    // entry.
    LogEntry& e = state.log[state.logSequence % kNumLogEntries];
    std::memset(&e, 0, sizeof e);
    e.sequence = state.logSequence++;
    e.pid = pid;
    e.code = code;
    e.result = result;
    e.recordBytes = std::min(recordBytes, kLogRecordBytes);
    if (record && e.recordBytes)
        std::memcpy(e.record, record, e.recordBytes);
}

}  // namespace kvx3sim
