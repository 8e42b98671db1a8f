// How fast lumod follows a configuration change and what its polling costs: portad and lumod as
// processes on the simulated board. A transform-mode PUT is timed until portad shows the
// transform-mode-changing flag that lumod raises (reported as a share of the 200 ms polling
// period); idle polling reports each daemon's CPU time as a share of one core.
#include "lumod_processes.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace lumodbench;

namespace {

constexpr double kPollPeriodMs = 200.0;

bool flagRaised(int port)
{
    return request(port, "GET", "/v2/system/status").find("\"transformModeChanging\": true")
           != std::string::npos;
}

Daemons& daemons()
{
    // The board's FPGA manager answers the image loads of the personalities that bring a
    // design of their own (VELIA); without it each switch to one waits out the load timeout.
    static Daemons d("lumod", nullptr, true);
    return d;
}

void waitUntilCleared(int port)
{
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (flagRaised(port) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Each PUT selects another personality; lumod raises the flag it shows while switching.
void BM_TransformModePutUntilFlagShows(benchmark::State& state)
{
    Daemons& d = daemons();
    static const char* const kModes[] = {"BBC", "NBC", "ACES", "COLORFRONT", "VELIA", "LUT"};
    std::vector<double> ratios;
    int n = 0;
    for (auto _ : state) {
        waitUntilCleared(d.restPort);
        const std::string body = std::string("{\"transformMode\":\"") + kModes[n++ % 6] + "\"}";
        const auto start = Clock::now();
        request(d.restPort, "PUT", "/v2/system/config", body);
        while (!flagRaised(d.restPort) && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000.0);
        ratios.push_back(ms / kPollPeriodMs);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["median_per_period"] = ratios[ratios.size() / 2];
        state.counters["p95_per_period"] = ratios[std::min(ratios.size() - 1, ratios.size() * 95 / 100)];
    }
}
BENCHMARK(BM_TransformModePutUntilFlagShows)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU time over 30 s of idle polling, as shares of one core.
void BM_IdlePolling(benchmark::State& state)
{
    Daemons& d = daemons();
    waitUntilCleared(d.restPort);
    for (auto _ : state) {
        const double lumod0 = cpuSeconds(d.lumod), portad0 = cpuSeconds(d.portad);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        state.counters["lumod_core_share"] = (cpuSeconds(d.lumod) - lumod0) / 30.0;
        state.counters["portad_core_share"] = (cpuSeconds(d.portad) - portad0) / 30.0;
    }
}
BENCHMARK(BM_IdlePolling)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
