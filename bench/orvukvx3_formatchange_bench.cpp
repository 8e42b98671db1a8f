// A full format change (UHD p50 to 1080i59.94 and back) through the card object, the Linux
// binding and the port on the simulated board, against the same number of raw register writes
// through the port. The counter "ratio" is the change's time over its request count times one
// raw write; "requests" is the count per change.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>

#include "kvx3card.h"
#include "kvx3sim/kvx3sim.h"
#include "simulatedcard.h"

namespace {

SimulatedCard& formatBoard()
{
    static SimulatedCard instance;
    return instance;
}

double nowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_FullFormatChangeAgainstRawWrites(benchmark::State& state)
{
    SimulatedCard& b = formatBoard();
    CKVX3Card& card = *b.card;
    card.SetVideoFormat(KVX3_FORMAT_3840x2160p_5000);
    // Requests of one change pair, from the board's statistics.
    uint64_t before = 0;
    for (uint32_t nr = 0; nr < 256; ++nr)
        before += b.board->RequestCount(nr);
    card.SetVideoFormat(KVX3_FORMAT_1080i_5994);
    card.SetVideoFormat(KVX3_FORMAT_3840x2160p_5000);
    uint64_t after = 0;
    for (uint32_t nr = 0; nr < 256; ++nr)
        after += b.board->RequestCount(nr);
    const double requests = double(after - before);

    double changeSeconds = 0, rawSeconds = 0;
    uint64_t pairs = 0;
    for (auto _ : state)
    {
        const double t0 = nowSeconds();
        card.SetVideoFormat(KVX3_FORMAT_1080i_5994);
        card.SetVideoFormat(KVX3_FORMAT_3840x2160p_5000);
        const double t1 = nowSeconds();
        for (uint64_t i = 0; i < uint64_t(requests); ++i)
            card.WriteRegister(300, uint32_t(i));
        const double t2 = nowSeconds();
        changeSeconds += t1 - t0;
        rawSeconds += t2 - t1;
        ++pairs;
    }
    state.counters["requests"] = requests;
    state.counters["ratio"] = rawSeconds > 0 ? changeSeconds / rawSeconds : 0;
    state.counters["change_us"] = pairs ? changeSeconds / double(pairs) * 1e6 : 0;
}
BENCHMARK(BM_FullFormatChangeAgainstRawWrites)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
