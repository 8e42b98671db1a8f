/*
 * Reads the monotonic clock and expresses it in several units, and wraps the platform sleeps. The
 * integer readers work straight from the clock, while the GetSystemSeconds family goes through
 * scaledSeconds and therefore through double.
 */
#include "system/orvutime.h"

#include <time.h>
#include <unistd.h>

namespace {

constexpr int64_t kFrequency = 1000000000;

// A counter of 1,500,000,000 with factor 1e3 gives 1500. Use GetSystemCounter where exact
// nanoseconds matter, since a double holds 53 significant bits.
double scaledSeconds(double factor)
{
    const int64_t frequency = ORVUTime::GetSystemFrequency();
    if (frequency == 0)
        return 0.0;
    return double(ORVUTime::GetSystemCounter()) / double(frequency) * factor;
}

}  // namespace

int64_t ORVUTime::GetSystemCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kFrequency + ts.tv_nsec;
}

int64_t ORVUTime::GetSystemFrequency()
{
    return kFrequency;
}

uint64_t ORVUTime::GetSystemTime()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 345,678,901 ns give 2000 + 345 = 2345; the rest is cut off.
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

double ORVUTime::GetSystemSeconds()
{
    return scaledSeconds(1.0);
}

uint64_t ORVUTime::GetSystemMilliseconds()
{
    return uint64_t(scaledSeconds(1e3));
}

uint64_t ORVUTime::GetSystemMicroseconds()
{
    return uint64_t(scaledSeconds(1e6));
}

uint64_t ORVUTime::GetSystemNanoseconds()
{
    return uint64_t(scaledSeconds(1e9));
}

void ORVUTime::Sleep(int32_t ms)
{
    if (ms <= 0)
        return;
    usleep(useconds_t(uint32_t(ms) * 1000u));
}

void ORVUTime::SleepInMicroseconds(int32_t us)
{
    if (us <= 0)
        return;
    usleep(useconds_t(us));
}

void ORVUTime::SleepInNanoseconds(uint64_t ns)
{
    if (ns == 0)
        return;
    timespec ts{};
    // nanosleep requires tv_nsec below one second, hence the split: 2,500,000,000 becomes 2 s and
    // 500,000,000 ns.
    ts.tv_sec = time_t(ns / 1000000000u);
    ts.tv_nsec = long(ns % 1000000000u);
    nanosleep(&ts, nullptr);
}
