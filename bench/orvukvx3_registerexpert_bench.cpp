// Register catalogue: building it (time and peak heap) against a std::map from register to
// {name, decoder index, classes} filled with the same registers, and the routing and
// printing lookups from 1 to 8 threads against the same lookups in std::maps behind one
// std::mutex. The ratios to read are map time / catalogue time per thread count, and
// catalogue peak / map peak.
#include "kvx3registerexpert.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- Heap counting ---------------------------------------------------------------------------

std::atomic<size_t> gHeapNow{0};
std::atomic<size_t> gHeapPeak{0};
// Room in front of each block for its size. Using the strictest fundamental alignment keeps the
// pointer handed out as well aligned as the one from malloc.
constexpr size_t kHeader = alignof(std::max_align_t);

// Stores the requested size ahead of the caller's memory so that CountedFree can subtract it. With
// a 16-byte header, a request for 100 bytes takes 116 from malloc, returns block + 16 and counts
// as 100.
void* CountedAlloc(size_t size)
{
    char* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    // fetch_add returns the level before the addition, so size is added again to get the level
    // this allocation reached.
    const size_t now = gHeapNow.fetch_add(size) + size;
    size_t peak = gHeapPeak.load();
    // A failed exchange reloads peak with the current value, so the loop ends once this level is
    // stored or another thread has recorded one at least as high.
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

// Accepts null or a pointer from CountedAlloc; for any other pointer the bytes in front would not
// be a size header.
void CountedFree(void* pointer)
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - kHeader;
    gHeapNow.fetch_sub(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

// Peak heap above the level at the call, over one run of the work.
template <typename Work>
size_t PeakOf(Work work)
{
    // The counters cover the whole process, so allocations by other threads during the work would
    // count as well. From a base of 1,000,000, a climb to 1,300,000 gives 300,000, even if all of
    // it is freed again.
    const size_t base = gHeapNow.load();
    gHeapPeak.store(base);
    work();
    return gHeapPeak.load() - base;
}

// ---- The reference: a std::map with the catalogue's facts ------------------------------------

struct MapRow
{
    std::string name;
    uint8_t decoder = 0;
    std::vector<uint8_t> classes;
};

// Plain copy of what the catalogue says about one register, so that BuildMap can fill its map
// without asking the catalogue.
struct Fact
{
    uint32_t reg;
    std::string name;
    uint8_t decoder;
    std::vector<uint8_t> classes;
};

// Every register of the catalogue with its facts, read once from a built catalogue.
const std::vector<Fact>& Facts()
{
    static const std::vector<Fact> facts = [] {
        std::vector<Fact> out;
        // The reference is held for the whole scan, and the facts are copied out as strings and
        // numbers, so they do not depend on the catalogue afterwards.
        const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
        for (uint32_t reg = 0; reg < 16384; ++reg) {
            Fact fact{reg, std::string(), 0, {}};
            const bool named = expert->GetRegName(reg, fact.name);
            const bool decoded = expert->GetDecoder(reg) != nullptr;
            for (const std::string& cls : expert->GetRegisterClasses(reg, false))
                fact.classes.push_back(uint8_t(KVX3RegClassFromName(cls.data(), cls.size())));
            // Records whether there is a decoder, not which one.
            fact.decoder = decoded ? 1 : 0;
            // Numbers with no name, decoder or class are left out, so the map gets rows just for
            // registers the catalogue knows something about.
            if (named || decoded || !fact.classes.empty())
                out.push_back(std::move(fact));
        }
        return out;
    }();
    return facts;
}

// Copies every name and class list instead of referring to Facts(), so the map's own strings and
// vectors show up in the measured time and heap.
std::map<uint32_t, MapRow> BuildMap()
{
    std::map<uint32_t, MapRow> map;
    for (const Fact& fact : Facts()) {
        MapRow& row = map[fact.reg];
        row.name = fact.name;
        row.decoder = fact.decoder;
        row.classes = fact.classes;
    }
    return map;
}

void BM_CatalogueBuild(benchmark::State& state)
{
    // A catalogue left over from earlier use has to go first, so that the loop measures building
    // one.
    CKVX3RegisterExpert::Deallocate();
    size_t peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, PeakOf([] {
                            CKVX3RegisterExpert::Allocate();
                            CKVX3RegisterExpert::Deallocate();
                        }));
    }
    state.counters["peak_bytes"] = double(peak);
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMicrosecond);

void BM_MapBuild(benchmark::State& state)
{
    // Fills the static facts before the loop; otherwise the first iteration would include the
    // catalogue scan in both its time and its peak.
    Facts();
    size_t peak = 0;
    for (auto _ : state) {
        // The map is destroyed inside the measured work, matching the Deallocate call in
        // BM_CatalogueBuild.
        peak = std::max(peak, PeakOf([] {
                            std::map<uint32_t, MapRow> map = BuildMap();
                            benchmark::DoNotOptimize(map);
                        }));
    }
    state.counters["peak_bytes"] = double(peak);
}
BENCHMARK(BM_MapBuild)->Unit(benchmark::kMicrosecond);

// ---- Lookups ---------------------------------------------------------------------------------

// Registers printed by name: hardware, series-named and virtual ones.
const uint32_t kPrintedRegs[] = {0, 137, 402, 2048, 3600, 4096, 5120, 7424, 10081, 10640, 11023};

void BM_CatalogueLookups(benchmark::State& state)
{
    CKVX3RegisterExpert::Allocate();
    uint32_t x = 1;
    size_t i = 0;
    for (auto _ : state) {
        uint32_t reg = 0, lane = 0;
        benchmark::DoNotOptimize(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(
            KVX3InputCrosspointID(x), reg, lane));
        std::string name = CKVX3RegisterExpert::GetDisplayName(kPrintedRegs[i]);
        benchmark::DoNotOptimize(name);
        // x runs from 1 to 132 and i from 0 to 10. As 132 is a multiple of 11, the pairs repeat
        // every 132 iterations: x = 13 always comes with i = 1, register 137.
        x = x == 132 ? 1 : x + 1;
        i = (i + 1) % (sizeof kPrintedRegs / sizeof kPrintedRegs[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CatalogueLookups)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// One mutex guards both maps, so a crosspoint lookup and a name lookup in different threads also
// hold each other up.
struct LockedMaps
{
    std::mutex mutex;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> xpts;
    std::map<uint32_t, std::string> names;
};

LockedMaps& Maps()
{
    static LockedMaps maps;
    static std::once_flag filled;
    // All benchmark threads may arrive here together; one fills the maps while the others wait, so
    // no lookup sees a partly filled map.
    std::call_once(filled, [] {
        for (uint32_t x = 1; x <= 132; ++x) {
            uint32_t reg = 0, lane = 0;
            if (CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3InputCrosspointID(x),
                                                                          reg, lane))
                maps.xpts[x] = {reg, lane};
        }
        for (const Fact& fact : Facts())
            if (!fact.name.empty())
                maps.names[fact.reg] = fact.name;
    });
    return maps;
}

void BM_MapLookups(benchmark::State& state)
{
    LockedMaps& maps = Maps();
    uint32_t x = 1;
    size_t i = 0;
    for (auto _ : state) {
        {
            // Each lookup takes the lock for itself, two acquisitions per iteration, so other
            // threads can get in between.
            std::lock_guard<std::mutex> lock(maps.mutex);
            const auto found = maps.xpts.find(x);
            benchmark::DoNotOptimize(found != maps.xpts.end());
        }
        std::string name;
        {
            std::lock_guard<std::mutex> lock(maps.mutex);
            const auto found = maps.names.find(kPrintedRegs[i]);
            // The name is copied while the lock is held; handing it to the benchmark happens after
            // the release.
            if (found != maps.names.end())
                name = found->second;
        }
        benchmark::DoNotOptimize(name);
        x = x == 132 ? 1 : x + 1;
        i = (i + 1) % (sizeof kPrintedRegs / sizeof kPrintedRegs[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
// Real time is needed for the rates because a thread blocked on the mutex uses hardly any
// processor time.
BENCHMARK(BM_MapLookups)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

} // namespace

// These replacements apply to the whole program, library allocations included. They must stay
// outside the unnamed namespace, since replacement operators have to be global.
void* operator new(size_t size)
{
    return CountedAlloc(size);
}
void* operator new[](size_t size)
{
    return CountedAlloc(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form must report failure as null; an exception leaving a noexcept function would
    // end the program.
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// Each delete form has to go through CountedFree, because the caller's pointer lies kHeader bytes
// past the address malloc returned.
void operator delete(void* pointer) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer) noexcept
{
    CountedFree(pointer);
}
// The size argument is not needed, as the header already holds the size that was counted.
void operator delete(void* pointer, size_t) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    CountedFree(pointer);
}

BENCHMARK_MAIN();
