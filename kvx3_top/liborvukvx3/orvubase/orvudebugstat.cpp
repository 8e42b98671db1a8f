/*
 * Keeps statistics samples in fixed-size records and offers keyed access to the records in the
 * shared debug area. A record holds a ring of recent values, running extremes, a count and a
 * timestamp, and both timers and plain values end up in SetValue. The keyed operations first find
 * the attached area, check the key and its allocation bit, and only then touch the record, so a
 * key must be allocated before it is used. Names for keys are held separately, in a table that
 * belongs to this process and has its own lock.
 */
#include "orvudebugstat.h"

#include <cstring>
#include <map>

#include "orvudebug.h"
#include "orvudebugshare.h"
#include "system/orvuatomic.h"
#include "system/orvulock.h"
#include "system/orvutime.h"

using namespace orvu_debug;

namespace {

// The position in this list is the key: "RdReg" is 0, "DMAXfer" is 17 and "ACXferRPCDec" is 25. An
// entry inserted in the middle would shift the key of each later name.
constexpr const char* kBuiltInKeyNames[] = {
    "RdReg",         "WrReg",        "WaitForInt1",       "WaitForInt2",       "WaitForInt3",
    "WaitForInt4",   "WaitForInt5",  "WaitForInt6",       "WaitForInt7",       "WaitForInt8",
    "WaitForIntOut", "WaitForIntUartRx1", "WaitForIntUartTx1", "WaitForIntUartRx2",
    "WaitForIntUartTx2", "WaitForInt", "GetIntCount",     "DMAXfer",           "DMAXferEx",
    "DMAXferP2P",    "AutoCirc",     "AutoCircXfer",      "KVX3Msg",           "HEVCMsg",
    "ACXferRPCEnc",  "ACXferRPCDec",
};

struct StatKeyNames
{
    ORVULock lock;
    std::map<int32_t, std::string> names;
    bool ready = false;
};

// Taken with the lock held: fills the built-in names on first use.
StatKeyNames& statKeyNames()
{
    // Built on the first call. The function itself takes no lock, so callers lock table.lock and
    // then run initStatKeyNames before they use the names.
    static StatKeyNames table;
    return table;
}

void initStatKeyNames(StatKeyNames& table)
{
    // A separate flag, not an empty-map test, marks the fill as done, so built-in names erased
    // later do not come back.
    if (table.ready)
        return;
    int32_t key = 0;
    for (const char* name : kBuiltInKeyNames)
        table.names[key++] = name;
    table.ready = true;
}

} // namespace

namespace {

// Folds the first min(n, 11) values of the ring.
template <typename T, typename Op>
T foldValues(const uint32_t* values, uint64_t n, T initial, Op op)
{
    for (uint64_t i = 0; i < n && i < ORVUDebugStat::kValueRingSize; ++i)
        initial = op(initial, values[i]);
    return initial;
}

} // namespace

// The result is 64 bits wide because eleven 32-bit values can add up to more than 32 bits hold. As
// in Minimum and Maximum, n counts slots from index 0, not back from the newest value.
uint64_t ORVUDebugStat::Sum(uint64_t n) const
{
    return foldValues(fValues, n, uint64_t(0), [](uint64_t a, uint32_t v) { return a + v; });
}

// With n of 0 nothing is folded and the start value 0xFFFFFFFF comes back; Maximum answers 0 in
// that case.
uint32_t ORVUDebugStat::Minimum(uint64_t n) const
{
    return foldValues(fValues, n, uint32_t(0xFFFFFFFF),
                      [](uint32_t a, uint32_t v) { return v < a ? v : a; });
}

uint32_t ORVUDebugStat::Maximum(uint64_t n) const
{
    return foldValues(fValues, n, uint32_t(0), [](uint32_t a, uint32_t v) { return v > a ? v : a; });
}

double ORVUDebugStat::Average() const
{
    // One read of the count serves both the sum and the divisor, so the two agree. Values 10, 20
    // and 60 with count 3 give 90 / 3 = 30; with count 25 the eleven stored values are summed and
    // divided by 11.
    const uint32_t count = fCount;
    if (count == 0)
        return 0.0;
    if (count == 1)
        return double(fValues[0]);
    return double(Sum(count)) / double(count > kValueRingSize ? kValueRingSize : count);
}

void ORVUDebugStat::Start()
{
    fLastTimeStamp = ORVUTime::GetSystemMicroseconds();
}

bool ORVUDebugStat::Stop()
{
    const uint64_t now = ORVUTime::GetSystemMicroseconds();
    // A timestamp of 0, as left by Reset, means there is no start time. In that case, or when the
    // clock has not moved on, no sample is stored.
    if (fLastTimeStamp == 0 || fLastTimeStamp >= now)
        return false;
    SetValue(uint32_t(now - fLastTimeStamp));
    return true;
}

void ORVUDebugStat::SetValue(uint32_t value)
{
    // The count before the increment picks the slot, so the oldest value is overwritten once the
    // ring is full: with a count of 12 the value goes to slot 12 % 11 = 1.
    fValues[fCount % kValueRingSize] = value;
    if (value < fMinValue)
        fMinValue = value;
    if (value > fMaxValue)
        fMaxValue = value;
    // This also sets the timestamp to the current time, so after a successful Stop the start time
    // is gone and a new interval needs its own Start.
    IncrementCount(1, true);
}

bool ORVUDebugStat::IncrementCount(uint32_t n, bool allowWrap)
{
    // An n of 0 is refused before the timestamp is touched.
    if (n == 0 || (!allowWrap && fCount == 0xFFFFFFFF))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        ORVUAtomic::Increment(&fCount);
    fLastTimeStamp = ORVUTime::GetSystemMicroseconds();
    return true;
}

bool ORVUDebugStat::DecrementCount(uint32_t n, bool allowWrap)
{
    if (n == 0 || (!allowWrap && fCount == 0))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        ORVUAtomic::Decrement(&fCount);
    fLastTimeStamp = ORVUTime::GetSystemMicroseconds();
    return true;
}

void ORVUDebugStat::Reset()
{
    // The extremes start at opposite ends so that the first sample replaces both: after
    // SetValue(40) minimum and maximum are 40.
    fMinValue = 0xFFFFFFFF;
    fMaxValue = 0;
    fCount = 0;
    fUnused1 = 0;
    fLastTimeStamp = 0;
    std::memset(fValues, 0, sizeof fValues);
    fUnused2 = 0;
}

bool ORVUDebugStat::operator==(const ORVUDebugStat& other) const
{
    // The timestamp takes part, so records with the same values taken at different times differ.
    // The unused fields are left out.
    return fCount == other.fCount && fLastTimeStamp == other.fLastTimeStamp &&
           std::memcmp(fValues, other.fValues, sizeof fValues) == 0 &&
           fMinValue == other.fMinValue && fMaxValue == other.fMaxValue;
}

std::ostream& operator<<(std::ostream& stream, const ORVUDebugStat& stat)
{
    // The minimum and maximum shown cover all samples since the last Reset, while the average
    // covers only the values still in the ring.
    return stream << stat.fMinValue << " (min), " << stat.Average() << " (avg), "
                  << stat.fMaxValue << " (max), " << stat.fCount << " (cnt), "
                  << stat.fLastTimeStamp;
}

std::string ORVUDebugStat::StatKeyName(int32_t key)
{
    StatKeyNames& table = statKeyNames();
    ORVUAutoLock guard(&table.lock);
    initStatKeyNames(table);
    const auto it = table.names.find(key);
    // A key without a name gives an empty string.
    return it == table.names.end() ? std::string() : it->second;
}

bool ORVUDebugStat::SetStatKeyName(int32_t key, const std::string& name)
{
    StatKeyNames& table = statKeyNames();
    ORVUAutoLock guard(&table.lock);
    initStatKeyNames(table);
    // An empty name removes the entry, built-in ones included.
    if (name.empty())
        table.names.erase(key);
    else
        table.names[key] = name;
    return true;
}

std::vector<int32_t> ORVUDebugStat::NamedStatKeys()
{
    StatKeyNames& table = statKeyNames();
    ORVUAutoLock guard(&table.lock);
    initStatKeyNames(table);
    std::vector<int32_t> keys;
    for (const auto& entry : table.names)
        keys.push_back(entry.first);
    return keys;
}

// Statistics operations of the debug log.

namespace {

bool bitSet(const Share* share, uint32_t key)
{
    // Each word holds 64 keys: key 70 is bit 6 of word 1. The index is not checked here, so
    // callers must check the range first.
    return (__atomic_load_n(&share->statAllocBits[key / 64], __ATOMIC_ACQUIRE) >> (key % 64)) & 1u;
}

// The checks shared by every keyed operation; on success `record` is the key's record.
ORVUStatus statRecord(uint32_t key, bool mustBeAllocated, Share*& share, ORVUDebugStat*& record)
{
    share = AttachedShare();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    // The first limit comes from the shared area, the second is the array size compiled in here.
    // Both are needed to keep the index inside stats; a capacity of 0 refuses every key.
    if (key >= share->statCapacity || key >= kStatCapacity)
        return ORVU_STATUS_RANGE;
    if (mustBeAllocated && !bitSet(share, key))
        return ORVU_STATUS_FAIL;
    record = &share->stats[key];
    return ORVU_STATUS_SUCCESS;
}

// Runs apply on the record of an allocated key and turns an exception into a failure status. When
// a check fails, apply is not called, so outputs it would fill stay unchanged.
template <typename Apply>
ORVUStatus onAllocatedRecord(uint32_t key, Apply apply)
{
    Share* share = nullptr;
    ORVUDebugStat* record = nullptr;
    const ORVUStatus status = statRecord(key, true, share, record);
    if (status != ORVU_STATUS_SUCCESS)
        return status;
    try {
        apply(*record);
        return ORVU_STATUS_SUCCESS;
    } catch (...) {
        return ORVU_STATUS_FAIL;
    }
}

template <typename Container, typename Add>
ORVUStatus statGetKeys(Container& keys, uint32_t& changeCounter, Add add)
{
    keys.clear();
    changeCounter = 0;
    Share* share = AttachedShare();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    // Tells an attached area without statistics records apart from having no area at all.
    if (share->statCapacity == 0)
        return ORVU_STATUS_FEATURE;
    try {
        for (uint32_t key = 0; key < share->statCapacity && key < kStatCapacity; ++key)
            if (bitSet(share, key))
                add(keys, key);
    } catch (...) {
        return ORVU_STATUS_FAIL;
    }
    changeCounter = __atomic_load_n(&share->statChangeCounter, __ATOMIC_ACQUIRE);
    return ORVU_STATUS_SUCCESS;
}

} // namespace

uint32_t ORVUDebug::StatsCapacity()
{
    Share* share = AttachedShare();
    return share ? share->statCapacity : 0;
}

bool ORVUDebug::HasStats()
{
    return StatsCapacity() != 0;
}

bool ORVUDebug::StatIsAllocated(uint32_t key)
{
    Share* share = AttachedShare();
    return share && key < share->statCapacity && key < kStatCapacity && bitSet(share, key);
}

ORVUStatus ORVUDebug::StatAllocate(uint32_t key)
{
    Share* share = nullptr;
    ORVUDebugStat* record = nullptr;
    const ORVUStatus status = statRecord(key, false, share, record);
    if (status != ORVU_STATUS_SUCCESS)
        return status;
    // A second allocation fails and leaves the values of the existing record alone.
    if (bitSet(share, key))
        return ORVU_STATUS_FAIL;
    // The bit must be set before StatReset, which refuses keys that are not allocated.
    share->statAllocBits[key / 64] |= uint64_t(1) << (key % 64);
    ORVUAtomic::Increment(&share->statChangeCounter);
    return StatReset(key);
}

ORVUStatus ORVUDebug::StatFree(uint32_t key)
{
    Share* share = nullptr;
    ORVUDebugStat* record = nullptr;
    const ORVUStatus status = statRecord(key, true, share, record);
    if (status != ORVU_STATUS_SUCCESS)
        return status;
    // The record is cleared while its key still counts as allocated; the bit goes afterwards.
    record->Reset();
    share->statAllocBits[key / 64] &= ~(uint64_t(1) << (key % 64));
    ORVUAtomic::Increment(&share->statChangeCounter);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUDebug::StatReset(uint32_t key)
{
    return onAllocatedRecord(key, [](ORVUDebugStat& record) { record.Reset(); });
}

ORVUStatus ORVUDebug::StatGetInfo(uint32_t key, ORVUDebugStat& info)
{
    return onAllocatedRecord(key, [&](ORVUDebugStat& record) { info = record; });
}

ORVUStatus ORVUDebug::StatTimerStart(uint32_t key)
{
    return onAllocatedRecord(key, [](ORVUDebugStat& record) { record.Start(); });
}

ORVUStatus ORVUDebug::StatTimerStop(uint32_t key)
{
    return onAllocatedRecord(key, [](ORVUDebugStat& record) { record.Stop(); });
}

ORVUStatus ORVUDebug::StatCounterIncrement(uint32_t key, uint32_t n)
{
    // Wrapping is allowed, so a count of 0xFFFFFFFF goes on to 0.
    return onAllocatedRecord(key, [n](ORVUDebugStat& record) { record.IncrementCount(n, true); });
}

ORVUStatus ORVUDebug::StatSetValue(uint32_t key, uint32_t value)
{
    return onAllocatedRecord(key, [value](ORVUDebugStat& record) { record.SetValue(value); });
}

ORVUStatus ORVUDebug::StatGetKeys(std::set<uint32_t>& keys, uint32_t& changeCounter)
{
    return statGetKeys(keys, changeCounter,
                       [](std::set<uint32_t>& out, uint32_t key) { out.insert(key); });
}

ORVUStatus ORVUDebug::StatGetKeys(std::vector<uint32_t>& keys, uint32_t& changeCounter)
{
    // Keys are scanned upwards, so the vector comes out in ascending order, like the set.
    return statGetKeys(keys, changeCounter,
                       [](std::vector<uint32_t>& out, uint32_t key) { out.push_back(key); });
}

ORVUStatus ORVUDebug::StatGetSequenceNum(uint32_t& changeCounter)
{
    changeCounter = 0;
    Share* share = AttachedShare();
    if (!share)
        return ORVU_STATUS_INITIALIZE;
    if (share->statCapacity == 0)
        return ORVU_STATUS_FEATURE;
    // The counter moves when a key is allocated or freed, not when values change, so a reader can
    // compare it with an earlier one to see whether to fetch the keys again.
    changeCounter = __atomic_load_n(&share->statChangeCounter, __ATOMIC_ACQUIRE);
    return ORVU_STATUS_SUCCESS;
}
