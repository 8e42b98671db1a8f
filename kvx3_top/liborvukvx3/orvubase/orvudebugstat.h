// One statistics record of the debug area: event count, the last eleven values, their minimum
// and maximum, and a time stamp. The same 72-byte layout is used in the area and in memory.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class ORVUDebugStat
{
public:
    static constexpr uint32_t kValueRingSize = 11;

    ORVUDebugStat() { Reset(); }

    // Sum, minimum and maximum of the first min(n, 11) values of the ring.
    uint64_t Sum(uint64_t n) const;
    uint32_t Minimum(uint64_t n) const;
    uint32_t Maximum(uint64_t n) const;
    double Average() const;

    // Timer: Start stamps the current microsecond time, Stop records the elapsed time.
    void Start();
    bool Stop();
    void SetValue(uint32_t value);
    bool IncrementCount(uint32_t n = 1, bool allowWrap = true);
    bool DecrementCount(uint32_t n = 1, bool allowWrap = true);
    void Reset();

    bool operator==(const ORVUDebugStat& other) const;
    bool operator!=(const ORVUDebugStat& other) const { return !(*this == other); }

    // Readable names of statistics keys, process-wide.
    static std::string StatKeyName(int32_t key);
    static bool SetStatKeyName(int32_t key, const std::string& name);
    static std::vector<int32_t> NamedStatKeys();

    uint32_t fMinValue;
    uint32_t fMaxValue;
    uint32_t fCount;
    uint32_t fUnused1;
    uint64_t fLastTimeStamp;
    uint32_t fValues[kValueRingSize];
    uint32_t fUnused2;
};

std::ostream& operator<<(std::ostream& stream, const ORVUDebugStat& stat);

static_assert(sizeof(ORVUDebugStat) == 72, "statistics record layout");
