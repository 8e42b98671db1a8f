// Linux binding on the simulated board: register access against a plain refused system call,
// DMA against memcpy of the same size (first touch and warm), and how late waits on the
// output interrupt return after the frame boundary in clocked mode.
#include <benchmark/benchmark.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvx3linuxdriverinterface.h"
#include "kvx3sim/kvx3sim.h"

namespace {

constexpr uint32_t k8MiB = 8u << 20;
constexpr uint32_t k1080p48Bit = 1920u * 1080u * 6u;  // 12,441,600 bytes

// One simulation folder with board 0 for the whole run.
struct SimulatedBoard
{
    SimulatedBoard()
    {
        char pattern[] = "/tmp/orvukvx3-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("ORVU_KVX3_SIM", folder.c_str(), 1);
        kvx3sim::CreateBoard(folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        board = kvx3sim::Board::Open(folder, 0, nullptr);
        device.Open(0);
    }
    // A new board 0 with untouched card memory.
    void renew()
    {
        device.Close();
        board.reset();
        kvx3sim::CreateBoard(folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        board = kvx3sim::Board::Open(folder, 0, nullptr);
        device.Open(0);
    }
    ~SimulatedBoard()
    {
        device.Close();
        board.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::unique_ptr<kvx3sim::Board> board;
    CKVX3LinuxDriverInterface device;
};

SimulatedBoard& sim()
{
    static SimulatedBoard instance;
    return instance;
}

int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_PlainRefusedIoctl(benchmark::State& state)
{
    const int fd = ::open("/dev/null", O_RDWR);
    uint32_t record[4] = {};
    for (auto _ : state)
        benchmark::DoNotOptimize(::ioctl(fd, 0xC010BB31, record));
    ::close(fd);
}
BENCHMARK(BM_PlainRefusedIoctl);

void BM_ReadRegister(benchmark::State& state)
{
    uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sim().device.ReadRegister(1000, value));
}
BENCHMARK(BM_ReadRegister);

void BM_WriteRegister(benchmark::State& state)
{
    uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sim().device.WriteRegister(1000, ++value, 0xFFFF, 0));
}
BENCHMARK(BM_WriteRegister);

// Arguments: bytes, read (1) or write (0), first touch (1: a frame never used before).
void BM_Dma(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    const bool isRead = state.range(1) != 0;
    const bool firstTouch = state.range(2) != 0;
    std::vector<uint8_t> host(bytes, 0x5A);
    if (firstTouch)
        sim().renew();  // card memory that no earlier run has touched
    uint32_t frame = firstTouch ? 8 : 2;
    for (auto _ : state)
    {
        if (firstTouch)
        {
            state.PauseTiming();
            frame += 2;  // a frame pair of card memory not touched yet
            if (frame > 480)
                frame = 10;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(sim().device.DmaTransfer(KVX3_DMA1, isRead, frame,
                                                          reinterpret_cast<uint32_t*>(host.data()), 0, bytes));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_Dma)
    ->ArgsProduct({{k8MiB, k1080p48Bit}, {0, 1}, {0, 1}})
    ->ArgNames({"bytes", "read", "firstTouch"})
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    const bool firstTouch = state.range(1) != 0;
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> warm(bytes, 0);
    for (auto _ : state)
    {
        if (firstTouch)
        {
            // Fresh pages from the kernel: the copy pays for touching them first.
            state.PauseTiming();
            void* fresh = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            state.ResumeTiming();
            std::memcpy(fresh, source.data(), bytes);
            benchmark::DoNotOptimize(fresh);
            state.PauseTiming();
            ::munmap(fresh, bytes);
            state.ResumeTiming();
        }
        else
        {
            std::memcpy(warm.data(), source.data(), bytes);
            benchmark::DoNotOptimize(warm.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_Memcpy)
    ->ArgsProduct({{k8MiB, k1080p48Bit}, {0, 1}})
    ->ArgNames({"bytes", "firstTouch"})
    ->Unit(benchmark::kMillisecond);

// 600 waits at 59.94 Hz; counters: the lateness after the boundary at p50 and p99 in
// microseconds, and the p99 as a share of the field period.
void BM_WaitJitterClocked(benchmark::State& state)
{
    SimulatedBoard& s = sim();
    s.board->SetClockMode(kvx3sim::ClockMode::Clocked);
    s.board->SetRate(60000, 1001);
    const double periodUs = 1001.0 / 60000.0 * 1e6;
    std::vector<double> lateUs;
    for (auto _ : state)
    {
        lateUs.clear();
        for (int i = 0; i < 600; ++i)
        {
            s.device.WaitForInterrupt(eOutput1, 1000);
            const int64_t now = monotonicNs();
            lateUs.push_back(double(now - s.board->LastBoundaryNs()) / 1000.0);
        }
    }
    std::sort(lateUs.begin(), lateUs.end());
    state.counters["p50_us"] = lateUs[lateUs.size() / 2];
    state.counters["p99_us"] = lateUs[lateUs.size() * 99 / 100];
    state.counters["p99_of_period"] = lateUs[lateUs.size() * 99 / 100] / periodUs;
    s.board->SetClockMode(kvx3sim::ClockMode::Stepped);
    s.board->FollowFormat();
}
BENCHMARK(BM_WaitJitterClocked)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
