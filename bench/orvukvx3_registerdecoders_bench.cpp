// Register decoders: a full register image (every register bound to a decoder of its own,
// values from a fixed seed) decoded through the catalogue's display value and through the
// decoders directly, against snprintf of one integer per register of the same image into a
// buffer. The ratios to read are display value time / snprintf time and decoder time /
// snprintf time (per register, same run).
#include "kvx3registerexpert.h"
#include "kvx3utilsfirmware.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <typeinfo>
#include <vector>

namespace {

struct Image
{
    std::vector<uint32_t> regs;
    std::vector<uint32_t> values;
    KVX3DeviceID device;
};

const Image& TheImage()
{
    static const Image image = [] {
        Image out;
        out.device = *KVX3GetSupportedDevices().begin();
        const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
        std::mt19937 random(20261217);
        for (uint32_t reg = 0; reg < 16384; ++reg) {
            const RegisterExpert::Decoder* decoder = expert->GetDecoder(reg);
            if (!decoder || typeid(*decoder) == typeid(KVX3RegDecoderSet::DefaultDecoder))
                continue;
            out.regs.push_back(reg);
            out.values.push_back(uint32_t(random()));
        }
        return out;
    }();
    return image;
}

void BM_DisplayValues(benchmark::State& state)
{
    const Image& image = TheImage();
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < image.regs.size(); ++i) {
            const std::string text =
                CKVX3RegisterExpert::GetDisplayValue(image.regs[i], image.values[i], image.device);
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * image.regs.size()));
    state.counters["registers"] = double(image.regs.size());
    state.counters["text_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_DisplayValues)->Unit(benchmark::kMicrosecond);

// Argument 1 leaves out the route-ROM registers, whose decoder asks the signal router for
// every bit and so dominates the image.
void BM_DecodersDirectly(benchmark::State& state)
{
    const Image& image = TheImage();
    const bool withoutRouteROM = state.range(0) == 1;
    const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
    std::vector<size_t> picked;
    std::vector<const RegisterExpert::Decoder*> decoders;
    for (size_t i = 0; i < image.regs.size(); ++i) {
        if (withoutRouteROM && image.regs[i] >= 3072 && image.regs[i] <= 4095)
            continue;
        picked.push_back(i);
        decoders.push_back(expert->GetDecoder(image.regs[i]));
    }
    for (auto _ : state) {
        for (size_t k = 0; k < picked.size(); ++k) {
            const size_t i = picked[k];
            const std::string text = (*decoders[k])(image.regs[i], image.values[i], image.device);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * picked.size()));
    state.counters["registers"] = double(picked.size());
}
BENCHMARK(BM_DecodersDirectly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SnprintfIntegers(benchmark::State& state)
{
    const Image& image = TheImage();
    char buffer[32];
    for (auto _ : state) {
        for (size_t i = 0; i < image.regs.size(); ++i) {
            const int n = std::snprintf(buffer, sizeof buffer, "%u", image.values[i]);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * image.regs.size()));
}
BENCHMARK(BM_SnprintfIntegers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
