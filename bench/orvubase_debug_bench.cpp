// ORVUDebug::Report into the shared ring: a message to an inactive unit (one mask read and
// one atomic add) and to an active one (a full slot write), from 1, 2 and 4 threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "orvudebug.h"

namespace {

constexpr int32_t kActiveUnit = ORVU_DebugUnit_Testing;
constexpr int32_t kInactiveUnit = ORVU_DebugUnit_App_User1;

std::string& areaName()
{
    static std::string name = "orvu-bench-debug-" + std::to_string(getpid());
    return name;
}

void removeArea()
{
    ORVUDebug::Close(true);
    shm_unlink(("/" + areaName()).c_str());
}

// An area of the benchmark's own with one registered client, set up once for all threads.
void ensureArea()
{
    static std::once_flag once;
    std::call_once(once, [] {
        shm_unlink(("/" + areaName()).c_str());
        ORVUDebug::SetShareName(areaName());
        if (ORVUDebug::Open(true) != ORVU_STATUS_SUCCESS)
            std::abort();
        ORVUDebug::SetDestination(kActiveUnit, 1);
        ORVUDebug::SetDestination(kInactiveUnit, 0);
        std::atexit(removeArea);
    });
}

void BM_Report_InactiveUnit(benchmark::State& state)
{
    ensureArea();
    for (auto _ : state)
        ORVUDebug::Report(kInactiveUnit, ORVU_DebugSeverity_Info, __FILE__, __LINE__,
                          "frame %d dropped", 42);
}

void BM_Report_ActiveUnit(benchmark::State& state)
{
    ensureArea();
    for (auto _ : state)
        ORVUDebug::Report(kActiveUnit, ORVU_DebugSeverity_Info, __FILE__, __LINE__,
                          "frame %d dropped", 42);
}

void BM_Report_ActiveUnitLiteral(benchmark::State& state)
{
    ensureArea();
    for (auto _ : state)
        ORVUDebug::Report(kActiveUnit, ORVU_DebugSeverity_Info, __FILE__, __LINE__,
                          "frame dropped");
}

} // namespace

BENCHMARK(BM_Report_InactiveUnit)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_Report_ActiveUnit)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_Report_ActiveUnitLiteral)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
