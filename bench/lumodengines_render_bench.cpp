// 33-point cube rendering of the parametric engine (live chain on 65-point
// tables) and of the Velia model, each beside OpenColorIO's CPU processor of an
// equivalent chain evaluated on the same 35,937 lattice points.
#include "parametric_lut.h"
#include "velia_engine.h"
#include "velia_model.h"

#include <OpenColorIO/OpenColorIO.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr int kTableEdge = 65;
constexpr int kCubeEdge = 33;
constexpr int kCubePoints = kCubeEdge * kCubeEdge * kCubeEdge;

int16_t codeOf(double v)
{
    if (v <= 0.0)
        return 0;
    return static_cast<int16_t>(std::lround(std::clamp(16000.0 + 3200.0 * std::log10(v), 1.0, 32767.0)));
}

// Raw file bytes of a table whose value at lattice u is u x scale.
char* scaledIdentity(double scale)
{
    const int n = kTableEdge;
    char* raw = new char[static_cast<std::size_t>(n) * n * n * 6];
    std::size_t i = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (int c : {r, g, b}) {
                    const uint16_t code = static_cast<uint16_t>(codeOf(scale * c / (n - 1)));
                    raw[i++] = static_cast<char>(code & 0xFF);
                    raw[i++] = static_cast<char>(code >> 8);
                }
    return raw;
}

std::unique_ptr<ParametricLut> makeEngine()
{
    // No LUT set on disk: the tables the chain uses are handed over directly.
    // Its "not found" lines go to /dev/null.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    auto engine = std::make_unique<ParametricLut>("/nonexistent/", kTableEdge);
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    const int bytes = kTableEdge * kTableEdge * kTableEdge * 6;
    engine->SetCompressedLut(engine->adjustmentLut(ParametricLut::SDRSoftness), scaledIdentity(1.0), bytes, false);
    engine->SetCompressedLut(engine->inputLut(ParametricLut::BT709), scaledIdentity(1.0), bytes, false);
    engine->SetCompressedLut(engine->outputLut(0), scaledIdentity(1.0 / 0.56), bytes, false);
    engine->SetCompressedLut(engine->adjustmentLut(ParametricLut::HdrRange), scaledIdentity(1.0 / 0.56), bytes, false);
    engine->inputSpace = ParametricLut::BT709;
    engine->outputSpace = 0;
    engine->SetColorCorrection({0.5f, 2.0f, 3.0f, 0.05f, 0, 0, 0, 1.2f, 0.9f, 1, 1.1f, 1, 0.8f, 1, 1.5f, 0.8f, 0.3f, 0,
                                0, 0.2f, 0, 0.5f, 0, 1000});
    std::vector<unsigned short> warm(3 * kCubePoints);
    engine->RenderLut(warm.data(), kCubeEdge); // decodes the tables
    return engine;
}

std::vector<float> lattice()
{
    std::vector<float> points(3 * kCubePoints);
    std::size_t i = 0;
    for (int b = 0; b < kCubeEdge; ++b)
        for (int g = 0; g < kCubeEdge; ++g)
            for (int r = 0; r < kCubeEdge; ++r)
                for (int c : {r, g, b})
                    points[i++] = static_cast<float>(c) / (kCubeEdge - 1);
    return points;
}

void runOcio(benchmark::State& state, const OCIO::ConstCPUProcessorRcPtr& cpu)
{
    const std::vector<float> points = lattice();
    std::vector<float> work(points.size());
    for (auto _ : state) {
        work = points;
        OCIO::PackedImageDesc image(work.data(), kCubePoints, 1, 3);
        cpu->apply(image);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kCubePoints);
}

OCIO::Lut3DTransformRcPtr identityLut3D()
{
    auto lut = OCIO::Lut3DTransform::Create(kTableEdge);
    lut->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (int b = 0; b < kTableEdge; ++b)
        for (int g = 0; g < kTableEdge; ++g)
            for (int r = 0; r < kTableEdge; ++r)
                lut->setValue(r, g, b, r / 64.0f, g / 64.0f, b / 64.0f);
    return lut;
}

OCIO::Lut1DTransformRcPtr curve(float (*fn)(float))
{
    auto lut = OCIO::Lut1DTransform::Create(65536, false);
    for (unsigned long j = 0; j < 65536; ++j) {
        const float v = fn(j * 8.0f / 65536.0f - 1.0f);
        lut->setValue(j, v, v, v);
    }
    return lut;
}

OCIO::MatrixTransformRcPtr matrix(const double m[16])
{
    auto t = OCIO::MatrixTransform::Create();
    t->setMatrix(m);
    return t;
}

void BM_ParametricRenderLut33(benchmark::State& state)
{
    std::unique_ptr<ParametricLut> engine = makeEngine();
    std::vector<unsigned short> out(3 * kCubePoints);
    for (auto _ : state) {
        engine->RenderLut(out.data(), kCubeEdge);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kCubePoints);
}
BENCHMARK(BM_ParametricRenderLut33)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcioEquivalentLiveChain(benchmark::State& state)
{
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(identityLut3D());
    group->appendTransform(curve(&ParametricLut::CFLog2Gamma));
    const double gains[16] = {1.1, 0, 0, 0, 0, 1.2, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, 1};
    group->appendTransform(matrix(gains));
    auto exponent = OCIO::ExponentTransform::Create();
    const double e[4] = {1.25, 1.0, 0.5, 1.0};
    exponent->setValue(e);
    exponent->setNegativeStyle(OCIO::NEGATIVE_PASS_THRU);
    group->appendTransform(exponent);
    double sat[16], offset[4];
    const double luma[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    OCIO::MatrixTransform::Sat(sat, offset, 0.8, luma);
    group->appendTransform(matrix(sat));
    group->appendTransform(curve(&ParametricLut::Gamma2CFLog));
    group->appendTransform(identityLut3D());
    runOcio(state, OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor());
}
BENCHMARK(BM_OcioEquivalentLiveChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VeliaRenderLut33(benchmark::State& state)
{
    velia::VeliaSettings s;
    s.enabled = true;
    s.conversion = velia::config::ConvHlgToSdr;
    s.mode = velia::config::ModeDisplayLight;
    s.hdrRef = 75;
    s.sdrRef = 100;
    s.hdrPeak = 1000;
    s.preKnee = 75;
    s.preAmount = 0.4;
    s.postKnee = 90;
    s.postAmount = 0.3;
    velia::deriveVeliaParams(s);
    for (auto _ : state) {
        velia::RenderLut(kCubeEdge);
        benchmark::DoNotOptimize(velia::lutValues3D());
    }
    state.SetItemsProcessed(state.iterations() * kCubePoints);
}
BENCHMARK(BM_VeliaRenderLut33)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcioHlg1000Display(benchmark::State& state)
{
    auto t = OCIO::BuiltinTransform::Create();
    t->setStyle("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit");
    t->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    runOcio(state, OCIO::Config::CreateRaw()->getProcessor(t)->getDefaultCPUProcessor());
}
BENCHMARK(BM_OcioHlg1000Display)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
