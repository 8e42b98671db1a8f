// Change detection between two UHD 10-bit YCbCr frames that differ only in their last row,
// against one memcmp of the same bytes. The ratio of the two times is the figure of merit.
#include "kvx3formatdescriptor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Frames
{
    KVX3FormatDescriptor fd{KVX3_STANDARD_3840x2160p, KVX3_FBF_10BIT_YCBCR};
    std::vector<uint8_t> a, b;

    Frames() : a(fd.GetTotalBytes(), 0x5A), b(a)
    {
        b[b.size() - 1] ^= 0xFF;
    }
};

Frames& TheFrames()
{
    static Frames frames;
    return frames;
}

void BM_GetChangedLines(benchmark::State& state)
{
    Frames& f = TheFrames();
    KVX3RasterLineOffsets rows;
    rows.reserve(f.fd.GetRasterHeight());
    for (auto _ : state)
    {
        f.fd.GetChangedLines(rows, f.a.data(), f.b.data());
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.a.size()));
}
BENCHMARK(BM_GetChangedLines)->Unit(benchmark::kMillisecond);

void BM_Memcmp(benchmark::State& state)
{
    Frames& f = TheFrames();
    for (auto _ : state)
    {
        int r = std::memcmp(f.a.data(), f.b.data(), f.a.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.a.size()));
}
BENCHMARK(BM_Memcmp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
