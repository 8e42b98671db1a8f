// One AutoCirculate playout transfer of a UHD 10-bit YCbCr 4:2:2 frame (v210 rows of 10240
// bytes) with two 16 KiB anc buffers into the board's running output ring, against a memcpy of
// the same bytes, and against plain DMA writes of them (the board's copy alone). The counter
// "of60Hz" is the time per frame as a share of a 60 Hz frame period (shown with the unit s).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kvx3card.h"
#include "kvx3sim/kvx3sim.h"
#include "simulatedcard.h"

namespace {

constexpr uint32_t kVideoBytes = 10240 * 2160;
constexpr uint32_t kAncBytes = 16384;
constexpr double kFramePeriod60Hz = 1.0 / 60.0;

SimulatedCard& sim()
{
    static SimulatedCard instance;
    return instance;
}

struct Frame
{
    std::vector<uint8_t> video = std::vector<uint8_t>(kVideoBytes);
    std::vector<uint8_t> f1 = std::vector<uint8_t>(kAncBytes, 0x11);
    std::vector<uint8_t> f2 = std::vector<uint8_t>(kAncBytes, 0x22);
    Frame()
    {
        for (size_t i = 0; i < video.size(); ++i)
            video[i] = uint8_t(i * 31);
    }
};

void reportShare(benchmark::State& state)
{
    state.counters["of60Hz"] =
        benchmark::Counter(double(state.iterations()) * kFramePeriod60Hz,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * (kVideoBytes + 2 * kAncBytes));
}

void BM_AutoCirculateTransferUHD(benchmark::State& state)
{
    CKVX3Card& card = *sim().card;
    kvx3sim::Board& board = *sim().board;
    // A quad raster on channel 1: each ring frame takes four 8 MiB frames; anc regions of 16 KiB.
    board.Poke(267, 1, 1u << 3, 3);
    card.WriteRegister(10392, 2 * kAncBytes);
    card.WriteRegister(10393, kAncBytes);
    if (!card.AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 0, 3) ||
        !card.AutoCirculateStart(KVX3_CHANNEL1))
    {
        state.SkipWithError("ring set-up failed");
        return;
    }
    board.Step(2);
    Frame frame;
    AUTOCIRCULATE_TRANSFER transfer(frame.video.data(), kVideoBytes, nullptr, 0, frame.f1.data(), kAncBytes,
                                    frame.f2.data(), kAncBytes);
    for (auto _ : state)
    {
        if (!card.AutoCirculateTransfer(KVX3_CHANNEL1, transfer))
        {
            state.SkipWithError("transfer failed");
            break;
        }
        state.PauseTiming();
        board.Step(2);  // the ring plays the frame out
        state.ResumeTiming();
    }
    card.AutoCirculateStop(KVX3_CHANNEL1, true);
    reportShare(state);
}
BENCHMARK(BM_AutoCirculateTransferUHD)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes as three plain DMA writes of the board: the cost of the board's copy alone.
void BM_DmaWriteUHD(benchmark::State& state)
{
    CKVX3Card& card = *sim().card;
    Frame frame;
    for (auto _ : state)
    {
        const bool ok =
            card.DmaTransfer(KVX3DMAEngine(7), false, 8, reinterpret_cast<uint32_t*>(frame.video.data()), 0,
                             kVideoBytes) &&
            card.DmaTransfer(KVX3DMAEngine(7), false, 8, reinterpret_cast<uint32_t*>(frame.f1.data()),
                             kVideoBytes, kAncBytes) &&
            card.DmaTransfer(KVX3DMAEngine(7), false, 8, reinterpret_cast<uint32_t*>(frame.f2.data()),
                             kVideoBytes + kAncBytes, kAncBytes);
        if (!ok)
        {
            state.SkipWithError("DMA failed");
            break;
        }
    }
    reportShare(state);
}
BENCHMARK(BM_DmaWriteUHD)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyUHD(benchmark::State& state)
{
    Frame frame;
    std::vector<uint8_t> target(kVideoBytes + 2 * kAncBytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), frame.video.data(), kVideoBytes);
        std::memcpy(target.data() + kVideoBytes, frame.f1.data(), kAncBytes);
        std::memcpy(target.data() + kVideoBytes + kAncBytes, frame.f2.data(), kAncBytes);
        benchmark::ClobberMemory();
    }
    reportShare(state);
}
BENCHMARK(BM_MemcpyUHD)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
