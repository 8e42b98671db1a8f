// A 3D LUT upload as the colour pipeline makes it (location, DMA of the 215,624-byte table,
// load strobe) through the Linux binding on the simulated board, against a memcpy of the
// same bytes. The load makes the board latch the table, a second copy of the same size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvx3card.h"
#include "kvx3sim/kvx3sim.h"
#include "simulatedcard.h"

namespace {

constexpr uint32_t k3DTableBytes = 215624;
constexpr uint32_t kLut3DFrame = 5;

SimulatedCard& sim()
{
    static SimulatedCard instance;
    return instance;
}

std::vector<uint32_t> table()
{
    std::vector<uint32_t> t(k3DTableBytes / 4);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint32_t(i * 2654435761u);
    return t;
}

void BM_3DLUTUpload(benchmark::State& state)
{
    CKVX3Card& card = *sim().card;
    const std::vector<uint32_t> t = table();
    for (auto _ : state)
    {
        bool ok = card.Set3DLUTTableLocation(kLut3DFrame, 0);
        ok = card.DMAWriteLUTTable(kLut3DFrame, t.data(), 0, k3DTableBytes) && ok;
        ok = card.Load3DLUTTable() && ok;
        if (!ok)
            state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k3DTableBytes);
}
BENCHMARK(BM_3DLUTUpload);

void BM_3DLUTMemcpy(benchmark::State& state)
{
    const std::vector<uint32_t> t = table();
    std::vector<uint32_t> target(t.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), t.data(), k3DTableBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k3DTableBytes);
}
BENCHMARK(BM_3DLUTMemcpy);

}  // namespace

BENCHMARK_MAIN();
