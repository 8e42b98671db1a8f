// Remote devices: a register read through the loopback plug-in against the same read through
// the local port (the cost of the wire), and encode plus decode of a "regR" of 512 registers
// against a plain loop that byte-swaps and copies the same words. Allocations per message are
// counted by the replaced global operator new.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kvx3card.h"
#include "kvx3sim/kvx3sim.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(size_t bytes)
{
    ++gAllocations;
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Board 0 in a simulation folder, the loopback plug-in beside a firmware folder, and a card
// opened each way.
struct Remote
{
    Remote()
    {
        char pattern[] = "/tmp/orvukvx3-remote-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("ORVU_KVX3_SIM", folder.c_str(), 1);
        kvx3sim::CreateBoard(folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        const std::string plugins = folder + "/orvu";
        ::mkdir(plugins.c_str(), 0755);
        ::mkdir((plugins + "/firmware").c_str(), 0755);
        if (::symlink(ORVUKVX3_LOOPBACK_PLUGIN, (plugins + "/loopback.so").c_str()) != 0)
            std::perror("symlink");
        ::setenv("ORVU_FIRMWARE_PATH", (plugins + "/firmware/").c_str(), 1);
        local.Open(0);
        remote.Open(std::string("kvx3loopback://localhost?index=0"));
    }
    ~Remote()
    {
        remote.Close();
        local.Close();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    CKVX3Card local;
    CKVX3Card remote;
};

Remote& remote()
{
    static Remote instance;
    return instance;
}

void readRegister(benchmark::State& state, CKVX3Card& card)
{
    if (!card.IsOpen())
    {
        state.SkipWithError("card not open");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state)
    {
        card.ReadRegister(3000, value);
        benchmark::DoNotOptimize(value);
    }
}

void BM_RegisterReadLocalPort(benchmark::State& state)
{
    readRegister(state, remote().local);
}
BENCHMARK(BM_RegisterReadLocalPort);

void BM_RegisterReadLoopbackPlugin(benchmark::State& state)
{
    readRegister(state, remote().remote);
}
BENCHMARK(BM_RegisterReadLoopbackPlugin);

KVX3RegNumSet numbers512()
{
    KVX3RegNumSet numbers;
    for (uint32_t r = 0; r < 512; ++r)
        numbers.insert(r * 3 + 1);
    return numbers;
}

// A "regR" of 512 registers encoded and decoded once per iteration.
void BM_RegREncodeDecode512(benchmark::State& state)
{
    const KVX3GetRegisters message(numbers512());
    KVX3GetRegisters received;
    std::vector<uint8_t> wire;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = gAllocations.load();
        std::vector<uint8_t> bytes;
        message.RPCEncode(bytes);
        size_t position = 0;
        received.RPCDecode(bytes, position);
        allocations += gAllocations.load() - before;
        benchmark::DoNotOptimize(received.mOutValues.GetHostPointer());
    }
    state.counters["allocs/msg"] = double(allocations) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * 512 * 4);
}
BENCHMARK(BM_RegREncodeDecode512);

// The same three lists of 512 words byte-swapped into a byte vector and back.
void BM_PlainSwapCopy512(benchmark::State& state)
{
    std::vector<uint32_t> lists[3];
    for (auto& list : lists)
        list.assign(512, 0x01020304u);
    std::vector<uint32_t> back[3];
    for (auto& list : back)
        list.resize(512);
    for (auto _ : state)
    {
        std::vector<uint8_t> bytes(3 * 512 * 4);
        uint8_t* out = bytes.data();
        for (const auto& list : lists)
            for (uint32_t word : list)
            {
                const uint32_t swapped = __builtin_bswap32(word);
                std::memcpy(out, &swapped, 4);
                out += 4;
            }
        const uint8_t* in = bytes.data();
        for (auto& list : back)
            for (uint32_t& word : list)
            {
                uint32_t swapped;
                std::memcpy(&swapped, in, 4);
                word = __builtin_bswap32(swapped);
                in += 4;
            }
        benchmark::DoNotOptimize(back[2].data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * 512 * 4);
}
BENCHMARK(BM_PlainSwapCopy512);

}  // namespace

BENCHMARK_MAIN();
