// The time from an input format change on the simulated board to the new description in
// portad's "/v2/sdiInputStatus": portad and lumod's monitors as processes (the monitors probe:
// lumod's feature manager with a stand-in personality that republishes the input monitor's
// description without a set-up of its own). Reported against the floor the monitor implies,
// the debounce of ten 25 ms polls (225 ms), and against the whole floor with a personality's
// set-up of ten frame periods at the input's rate, which this build does not run yet.
#include "lumod_processes.h"

#include "kvx3sim/kvx3sim.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace lumodbench;

namespace {

constexpr double kDebounceFloorMs = 225.0;

struct Format {
    uint32_t value;
    const char* text;
    double framePeriodMs;
};
// 1080p25 and 1080i59.94 (29.97 frames a second) in turn.
const Format kFormats[] = {{10, "\"format\": \"1080p25\"", 40.0},
                           {2, "\"format\": \"1080i59.94\"", 1001.0 / 30.0}};

Daemons& daemons()
{
    static Daemons d("lumod_monitors_probe");
    return d;
}

bool showing(int port, const Format& f)
{
    return request(port, "GET", "/v2/sdiInputStatus").find(f.text) != std::string::npos;
}

void BM_InputChangeUntilPortadShows(benchmark::State& state)
{
    Daemons& d = daemons();
    auto board = kvx3sim::Board::Open((d.state / "kvx3sim").string(), 0);
    if (!board) {
        state.SkipWithError("no simulated board");
        return;
    }
    std::vector<double> debounceRatios, fullRatios;
    int n = 0;
    for (auto _ : state) {
        const Format& f = kFormats[n++ % 2];
        kvx3sim::InputSignal signal{};
        signal.present = 1;
        signal.format = f.value;
        const auto start = Clock::now();
        board->SetInput(0, signal);
        while (!showing(d.restPort, f) && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        debounceRatios.push_back(ms / kDebounceFloorMs);
        fullRatios.push_back(ms / (kDebounceFloorMs + 10.0 * f.framePeriodMs));
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_per_debounce_floor"] = median(debounceRatios);
    state.counters["median_per_full_floor"] = median(fullRatios);
}
BENCHMARK(BM_InputChangeUntilPortadShows)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
