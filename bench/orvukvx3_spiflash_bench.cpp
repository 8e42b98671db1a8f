// The AXI SPI flash: programming 8 MiB through the controller core of a simulated 0x10710850
// board against writing the chip's bytes straight into it. Counters: register accesses per
// programmed byte, against the least the transfer sequence needs (one transmit write and one
// pacing read per data byte), and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kvx3sim/kvx3sim.h"
#include "kvx3sim/spiflash.h"
#include "kvx3spiinterface.h"

namespace {

constexpr uint32_t kSpiModel = 0x10710850;
constexpr uint32_t kProgramBytes = 8u << 20;
constexpr double kLeastAccessesPerByte = 2.0;

struct SpiBoard
{
    SpiBoard()
    {
        char pattern[] = "/tmp/orvukvx3-spibench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("ORVU_KVX3_SIM", folder.c_str(), 1);
        kvx3sim::CreateBoard(folder, 0, kSpiModel, kvx3sim::ClockMode::Stepped, nullptr);
        board = kvx3sim::Board::Open(folder, 0, nullptr);
    }
    ~SpiBoard()
    {
        // The destructor body runs before the members are destroyed, so the board has to be closed
        // here by hand; otherwise it would still be open while its folder is deleted.
        board.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::unique_ptr<kvx3sim::Board> board;
};

std::vector<uint8_t> image()
{
    std::vector<uint8_t> bytes(kProgramBytes);
    // The bytes wrap at 256. Because 13 * 1024 is a multiple of 256, i * 13 alone would repeat in
    // every KiB; adding i >> 10 shifts each KiB by one, so byte 0 is 0 and byte 1024 is 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + (i >> 10));
    return bytes;
}

void BM_SpiProgram8MiB(benchmark::State& state)
{
    static SpiBoard board;
    const std::vector<uint8_t> bytes = image();
    double accessesPerByte = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        kvx3sim::SetSpiFlashChip(board.folder, 0, kvx3sim::kDefaultSpiFlashID);
        CKVX3AxiSpiFlash flash(0, false);
        // The counters are cleared after the flash object is constructed, so accesses made while
        // opening it do not count as programming.
        board.board->ResetCounters();
        state.ResumeTiming();
        if (!flash.Write(0, bytes, kProgramBytes))
        {
            state.SkipWithError(flash.LastError().c_str());
            return;
        }
        state.PauseTiming();
        // Requests 48 and 49 are summed over the 8,388,608 programmed bytes: 16,777,216 requests
        // would give 2.0 per byte and a ratio of 1.0. Each iteration overwrites the value, which
        // the single fixed iteration below makes harmless.
        accessesPerByte = double(board.board->RequestCount(48) + board.board->RequestCount(49)) / kProgramBytes;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kProgramBytes);
    state.counters["registerAccessesPerByte"] = accessesPerByte;
    state.counters["leastAccessesPerByte"] = kLeastAccessesPerByte;
    state.counters["accessRatio"] = accessesPerByte / kLeastAccessesPerByte;
}
BENCHMARK(BM_SpiProgram8MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WriteSpiChipStraight(benchmark::State& state)
{
    // This is a board of its own in a second folder; constructing it also points ORVU_KVX3_SIM
    // there.
    static SpiBoard board;
    const std::vector<uint8_t> bytes = image();
    for (auto _ : state)
        benchmark::DoNotOptimize(kvx3sim::WriteSpiFlashContents(board.folder, 0, 0, bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * kProgramBytes);
}
BENCHMARK(BM_WriteSpiChipStraight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
