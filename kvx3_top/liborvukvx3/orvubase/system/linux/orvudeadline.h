// Absolute deadlines on the monotonic clock for timed waits of the system units.
#pragma once

#include <cstdint>
#include <ctime>

namespace orvu {

// Seconds added for the "infinite" time-out 0xFFFFFFFF: 365 days.
constexpr int64_t kInfiniteWaitSeconds = 31536000;

// Adds timeoutMs to the time point `now` (0xFFFFFFFF adds 365 days), carrying whole seconds
// out of the nanoseconds.
timespec deadlineAfter(const timespec& now, uint32_t timeoutMs);

// deadlineAfter applied to the current monotonic time.
timespec monotonicDeadline(uint32_t timeoutMs);

}  // namespace orvu
