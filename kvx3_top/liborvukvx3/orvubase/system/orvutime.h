// The monotonic system clock in nanoseconds and derived units, and sleeps.
#pragma once

#include <cstdint>

class ORVUTime
{
public:
    // Nanoseconds of the monotonic clock (platform origin, not the epoch).
    static int64_t GetSystemCounter();
    // Counts per second of GetSystemCounter: always 1,000,000,000.
    static int64_t GetSystemFrequency();
    // Whole milliseconds of the monotonic clock.
    static uint64_t GetSystemTime();

    static double GetSystemSeconds();
    static uint64_t GetSystemMilliseconds();
    static uint64_t GetSystemMicroseconds();
    static uint64_t GetSystemNanoseconds();

    // Single platform sleeps; a signal may end them early. Non-positive values return at once.
    // Sleep forms its microsecond count in 32 bits: keep ms at or below 4,294,967.
    static void Sleep(int32_t ms);
    static void SleepInMicroseconds(int32_t us);
    static void SleepInNanoseconds(uint64_t ns);
};
