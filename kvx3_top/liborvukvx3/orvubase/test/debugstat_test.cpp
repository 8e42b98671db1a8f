// Statistics records: the record arithmetic and the keyed operations on the debug area.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "debug_area.h"
#include "orvudebugstat.h"

// Follows one record from empty to past its eleven value slots. The empty record has the largest
// 32-bit number as its minimum, so the first real value replaces it.
TEST(DebugStatRecord, ValuesMinimumMaximumAndAverage)
{
    ORVUDebugStat stat;
    EXPECT_EQ(stat.Average(), 0.0);
    EXPECT_EQ(stat.Minimum(0), 0xFFFFFFFFu);
    EXPECT_EQ(stat.Maximum(0), 0u);
    EXPECT_EQ(stat.Sum(0), 0u);
    stat.SetValue(5);
    EXPECT_EQ(stat.Average(), 5.0);
    stat.SetValue(10);
    stat.SetValue(3);
    EXPECT_EQ(stat.fCount, 3u);
    EXPECT_EQ(stat.fMinValue, 3u);
    EXPECT_EQ(stat.fMaxValue, 10u);
    EXPECT_EQ(stat.fValues[0], 5u);
    EXPECT_EQ(stat.fValues[1], 10u);
    EXPECT_EQ(stat.fValues[2], 3u);
    // The argument is how many leading elements to look at: Sum(3) is 5 + 10 + 3 = 18, while
    // Maximum(2) sees only 5 and 10.
    EXPECT_EQ(stat.Sum(3), 18u);
    EXPECT_EQ(stat.Minimum(3), 3u);
    EXPECT_EQ(stat.Maximum(2), 10u);
    EXPECT_EQ(stat.Average(), 6.0);

    std::ostringstream out;
    out << stat;
    EXPECT_EQ(out.str(), "3 (min), 6 (avg), 10 (max), 3 (cnt), " +
                             std::to_string(stat.fLastTimeStamp));

    // Value number n goes to element (n - 1) % 11, so 1100 fills element 10 and 1200 replaces the
    // 5 in element 0.
    for (uint32_t v = 4; v <= 12; ++v)
        stat.SetValue(100 * v); // values 4 to 12; the twelfth overwrites element 0
    EXPECT_EQ(stat.fCount, 12u);
    EXPECT_EQ(stat.fValues[0], 1200u);
    // The count is 12 but only eleven values are kept, so the average divides by 11: 1200 + 10 + 3
    // + 6000 = 7213, or about 655.7.
    EXPECT_EQ(stat.Average(), double(stat.Sum(11)) / 11.0);
}

TEST(DebugStatRecord, TimerAndCounters)
{
    ORVUDebugStat stat;
    EXPECT_FALSE(stat.Stop()); // never started
    EXPECT_EQ(stat.fCount, 0u);
    stat.Start();
    // Start keeps its time in fLastTimeStamp. Moving it back avoids a real wait; the time that
    // passes on its own can only add, hence the comparison with at least 250.
    stat.fLastTimeStamp -= 250; // as if started 250 us ago
    EXPECT_TRUE(stat.Stop());
    EXPECT_EQ(stat.fCount, 1u);
    EXPECT_GE(stat.fValues[0], 250u);

    // A step of 0 is refused even when wrapping is allowed. The second argument decides what
    // happens at the limits: false refuses the step, true lets the 32-bit count wrap, so 0 minus 2
    // gives 0xFFFFFFFE.
    EXPECT_FALSE(stat.IncrementCount(0, true));
    stat.fCount = 0xFFFFFFFF;
    EXPECT_FALSE(stat.IncrementCount(1, false));
    EXPECT_TRUE(stat.IncrementCount(1, true)); // wraps
    EXPECT_EQ(stat.fCount, 0u);
    EXPECT_FALSE(stat.DecrementCount(1, false));
    EXPECT_TRUE(stat.DecrementCount(2, true));
    EXPECT_EQ(stat.fCount, 0xFFFFFFFEu);

    ORVUDebugStat other = stat;
    EXPECT_TRUE(other == stat);
    // Equality covers the last value slot too, even though the count says nothing about it.
    other.fValues[10] = 1;
    EXPECT_FALSE(other == stat);
}

TEST(DebugStatRecord, KeyNames)
{
    EXPECT_EQ(ORVUDebugStat::StatKeyName(0), "RdReg");
    EXPECT_EQ(ORVUDebugStat::StatKeyName(22), "KVX3Msg");
    EXPECT_EQ(ORVUDebugStat::StatKeyName(25), "ACXferRPCDec");
    EXPECT_EQ(ORVUDebugStat::StatKeyName(26), "");
    std::vector<int32_t> keys = ORVUDebugStat::NamedStatKeys();
    ASSERT_EQ(keys.size(), 26u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 25);
    // An empty name takes the key off the list of named keys; a new name may go to a key beyond
    // the 26 built-in ones.
    EXPECT_TRUE(ORVUDebugStat::SetStatKeyName(3, ""));
    EXPECT_TRUE(ORVUDebugStat::SetStatKeyName(100, "Custom"));
    keys = ORVUDebugStat::NamedStatKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 3), 0);
    EXPECT_EQ(ORVUDebugStat::StatKeyName(100), "Custom");
    // Names are kept outside any record and outlast this test, so key 3 is named again and key 100
    // cleared for whatever runs next in the process.
    ORVUDebugStat::SetStatKeyName(3, "WaitForInt2");
    ORVUDebugStat::SetStatKeyName(100, "");
}

using DebugStats = DebugAreaTest;

TEST_F(DebugStats, KeyedOperations)
{
    ORVUDebugStat info;
    // Both outputs start with content, so the test can tell that StatGetKeys clears them even when
    // it fails on a closed log.
    std::set<uint32_t> keys{99};
    uint32_t counter = 99;
    EXPECT_EQ(ORVUDebug::StatAllocate(1), ORVU_STATUS_INITIALIZE);
    EXPECT_EQ(ORVUDebug::StatGetKeys(keys, counter), ORVU_STATUS_INITIALIZE);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(counter, 0u);

    ASSERT_EQ(ORVUDebug::Open(false), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUDebug::StatsCapacity(), 256u);
    EXPECT_TRUE(ORVUDebug::HasStats());
    ASSERT_EQ(ORVUDebug::StatGetKeys(keys, counter), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(counter, 0u);

    // A valid but unallocated key gives ORVU_STATUS_FAIL, a key past 255 ORVU_STATUS_RANGE.
    EXPECT_EQ(ORVUDebug::StatTimerStart(0), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUDebug::StatGetInfo(0, info), ORVU_STATUS_FAIL);
    EXPECT_EQ(ORVUDebug::StatAllocate(256), ORVU_STATUS_RANGE);
    EXPECT_EQ(ORVUDebug::StatAllocate(5), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUDebug::StatAllocate(5), ORVU_STATUS_FAIL);
    ORVUDebug::StatGetSequenceNum(counter);
    EXPECT_EQ(counter, 1u);

    // Chosen at the edges of the 64-bit words of the allocation bitmap, which starts 64 bytes into
    // the area: key 63 is the last bit of word 0, key 64 the first of word 1, key 255 the last of
    // word 3.
    for (uint32_t key : {63u, 64u, 255u})
        ASSERT_EQ(ORVUDebug::StatAllocate(key), ORVU_STATUS_SUCCESS);
    const uint64_t* bits =
        reinterpret_cast<const uint64_t*>(static_cast<const char*>(ORVUDebug::GetPrivateDataLoc()) + 64);
    EXPECT_EQ(bits[0], (uint64_t(1) << 63) | (uint64_t(1) << 5));
    EXPECT_EQ(bits[1], 1u);
    EXPECT_EQ(bits[2], 0u);
    EXPECT_EQ(bits[3], uint64_t(1) << 63);
    std::vector<uint32_t> ordered;
    ASSERT_EQ(ORVUDebug::StatGetKeys(ordered, counter), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ordered, (std::vector<uint32_t>{5, 63, 64, 255}));
    // One step for each successful allocation. The refused second allocation of key 5 did not
    // count.
    EXPECT_EQ(counter, 4u);

    for (uint32_t v : {5u, 10u, 3u})
        ASSERT_EQ(ORVUDebug::StatSetValue(5, v), ORVU_STATUS_SUCCESS);
    // Adds to the count without storing a value: three values plus 2 make 5, and minimum and
    // maximum stay as they were.
    ASSERT_EQ(ORVUDebug::StatCounterIncrement(5, 2), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(ORVUDebug::StatGetInfo(5, info), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(info.fCount, 5u);
    EXPECT_EQ(info.fMinValue, 3u);
    EXPECT_EQ(info.fMaxValue, 10u);
    EXPECT_EQ(ORVUDebug::StatTimerStart(5), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUDebug::StatTimerStop(5), ORVU_STATUS_SUCCESS);

    ASSERT_EQ(ORVUDebug::StatReset(5), ORVU_STATUS_SUCCESS);
    ORVUDebug::StatGetInfo(5, info);
    // Reset empties the record but keeps the key allocated, which is why the StatFree that follows
    // can succeed.
    EXPECT_TRUE(info == ORVUDebugStat());
    EXPECT_EQ(ORVUDebug::StatFree(5), ORVU_STATUS_SUCCESS);
    EXPECT_FALSE(ORVUDebug::StatIsAllocated(5));
    EXPECT_EQ(ORVUDebug::StatFree(5), ORVU_STATUS_FAIL);
    ORVUDebug::StatGetSequenceNum(counter);
    // Four allocations and one free. Setting values, timing, resetting and the refused second free
    // leave the number alone, so it tells a reader only that the set of keys has changed.
    EXPECT_EQ(counter, 5u);
}
