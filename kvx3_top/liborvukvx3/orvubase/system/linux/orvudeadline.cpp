/*
 * Turns a relative time-out in milliseconds into an absolute time point.
 */
#include "system/linux/orvudeadline.h"

namespace orvu {

timespec deadlineAfter(const timespec& now, uint32_t timeoutMs)
{
    timespec deadline = now;
    if (timeoutMs == 0xFFFFFFFFu) {
        deadline.tv_sec += kInfiniteWaitSeconds;
        return deadline;
    }
    // From 10 s 900000000 ns, 2300 ms makes 1200000000 ns, so one second is carried: 13 s
    // 200000000 ns.
    int64_t nsec = int64_t(now.tv_nsec) + int64_t(timeoutMs % 1000) * 1000000;
    int64_t sec = int64_t(now.tv_sec) + timeoutMs / 1000 + nsec / 1000000000;
    nsec %= 1000000000;
    deadline.tv_sec = time_t(sec);
    deadline.tv_nsec = long(nsec);
    return deadline;
}

timespec monotonicDeadline(uint32_t timeoutMs)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return deadlineAfter(now, timeoutMs);
}

}  // namespace orvu
