// A UHD frame through the LUT personality's colour chain on the simulated board (SDI input,
// input converter, four 1D LUTs, two matrices, the 3D LUT, mixer, output converter, SDI
// output 2) against OpenColorIO's CPU processor applying the same matrices and tables, with
// a clamp after each, to the same frame in float, and against a memcpy of a UHD frame. Report
// board / OpenColorIO and board / memcpy from the times of one run. And a UHD RGB frame
// through the Velia engine of an engine design ("HLG to PQ" in display light at 1000 cd/m²)
// against OpenColorIO's BT.2100 HLG and PQ displays doing the same conversion.
#include <OpenColorIO/OpenColorIO.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr uint32_t kWidth = 3840;
constexpr uint32_t kHeight = 2160;
constexpr int kEdge = 33;
constexpr uint64_t kFrameBytes = 8u << 20;

// Converter matrices in green, blue, red order, offsets in 12-bit codes.
struct Matrix {
    double m[9];
    double pre[3];
    double post[3];
};
constexpr Matrix kMatrices[4] = {
    {{1.167786, -0.213898, -0.534515, 1.167786, 2.118591, 0, 1.167786, 0, 1.797974}, {256, 2048, 2048}, {0, 0, 0}},
    {{0.8, 0.1, 0.1, 0.05, 0.9, 0.05, 0.1, 0.1, 0.8}, {0, 0, 0}, {20, -10, 5}},
    {{1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0, 0, 1}, {128, 128, 128}, {128, 128, 128}},
    {{0.612427, 0.061829, 0.182068, -0.337585, 0.437927, -0.100342, -0.397766, -0.040161, 0.437927},
     {0, 0, 0},
     {256, 2048, 2048}},
};

double Curve(unsigned lut, unsigned c, double x) {
    const double k = (lut + c) % 3 + 1;
    return std::min(1.0, std::max(0.0, x + 0.2 * std::sin(2 * M_PI * k * x) / (2 * M_PI * k)));
}

void Grade(double r, double g, double b, double out[3]) {
    const auto smooth = [](double x) { return x * x * (3 - 2 * x); };
    out[0] = 0.7 * r + 0.2 * smooth(g) + 0.1 * b;
    out[1] = 0.15 * r + 0.7 * g * g + 0.15 * b;
    out[2] = 0.1 * r + 0.1 * g + 0.8 * smooth(b);
}

// The frame on SDI input 1: 10-bit YCbCr 4:2:2, Cb Y0 Cr Y1 per pixel pair.
std::vector<uint16_t> FrameSamples() {
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(64 + (i * 7919) % 877);
    return samples;
}

struct Setup {
    std::string folder;
    bool ok = false;
};

std::vector<std::string>& BenchFolders() {
    static auto* folders = new std::vector<std::string>();
    return *folders;
}

void RemoveFolders() {
    for (const std::string& folder : BenchFolders())
        if (folder.rfind("/tmp/kvx3sim-bench-", 0) == 0)
            std::system(("rm -rf '" + folder + "'").c_str());
}

// The UHD frame on SDI input 1 of the board.
bool PutFrame(const Setup& s, kvx3sim::PictureFormat format, std::vector<uint16_t> samples) {
    kvx3sim::Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.format = format;
    p.samples = std::move(samples);
    return kvx3sim::SetInputPicture(s.folder, 0, 0, p);
}

// Board 0 of `model` in a fresh folder, removed when the program ends.
bool NewBoardFolder(Setup& s, uint32_t model) {
    char pattern[] = "/tmp/kvx3sim-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return false;
    s.folder = pattern;
    if (BenchFolders().empty())
        std::atexit(RemoveFolders);
    BenchFolders().push_back(s.folder);
    return kvx3sim::CreateBoard(s.folder, 0, model);
}

// Select register and lane of each input crosspoint of the chain, and its source.
struct Connection {
    uint32_t reg, lane, source;
};
constexpr Connection kChain[] = {
    {136, 1, 0x01}, {136, 0, 0x85}, {140, 2, 0x84}, {140, 1, 0x90}, {193, 3, 0x8D},
    {193, 0, 0xC0}, {301, 0, 0xA9}, {193, 1, 0xBA}, {139, 2, 0xAA}, {301, 2, 0x92},
    {138, 2, 0x3C}, {251, 1, 0x00},
};

// Points a LUT unit at a table and latches it with the driver's strobe of bit 31.
struct RegisterRecord {
    uint32_t reg, value, mask, shift;
};

bool Latch(int fd, uint32_t locationRegister, uint64_t address) {
    const KVX3SyscallPort& port = KVX3SimulatedSyscallPort();
    RegisterRecord records[] = {{locationRegister, uint32_t(address / 4), 0x3FFFFFFF, 0},
                                {locationRegister, 0, 0x80000000u, 31},
                                {locationRegister, 1, 0x80000000u, 31}};
    for (RegisterRecord& r : records)
        if (port.ioctl(fd, _IOW(0xBB, 48, RegisterRecord), &r) != 0)
            return false;
    return true;
}

void PutWord(std::vector<uint8_t>& t, size_t at, uint16_t v) {
    t[at] = static_cast<uint8_t>(v);
    t[at + 1] = static_cast<uint8_t>(v >> 8);
}

const Setup& BoardSetup() {
    static const Setup setup = [] {
        Setup s;
        if (!NewBoardFolder(s, 0x10922400))
            return s;
        auto board = kvx3sim::Board::Open(s.folder, 0);
        ::setenv(kvx3sim::kSimulationSetting, s.folder.c_str(), 1);
        const int fd = KVX3SimulatedSyscallPort().open("/dev/orvukvx30", O_RDWR);
        if (!board || fd < 0)
            return s;
        bool latched = true;
        for (const Connection& c : kChain)
            board->Poke(c.reg, c.source, 0xFFu << (8 * c.lane), 8 * c.lane);
        for (unsigned ch = 0; ch < 4; ++ch) {
            const Matrix& m = kMatrices[ch];
            const auto off = [](double codes) { return uint32_t(uint16_t(int16_t(codes * 8))); };
            uint32_t w[17] = {0x20000000, off(m.pre[0]) | off(m.pre[1]) << 16,
                              uint32_t(int32_t(int16_t(m.pre[2] * 8)))};
            for (int i = 0; i < 9; ++i)
                w[3 + i] = uint32_t(int32_t(m.m[i] * 16777216.0));
            w[12] = off(m.post[0]) | off(m.post[1]) << 16;
            w[13] = uint32_t(int32_t(int16_t(m.post[2] * 8)));
            for (uint32_t i = 0; i < 17; ++i)
                board->Poke(5120 + 64 * ch + i, w[i]);
            std::vector<uint8_t> t(24576);
            for (unsigned i = 0; i < 4096; ++i)
                for (unsigned c = 0; c < 3; ++c)
                    PutWord(t, 6 * i + 2 * c, uint16_t(std::lround(Curve(ch, c, i / 4095.0) * 4095)));
            const uint64_t address = 6 * kFrameBytes + ch * 0x40000;
            board->WriteMemory(address, t.data(), t.size());
            latched = Latch(fd, 2200 + ch, address) && latched;
        }
        std::vector<uint8_t> t3(215622);
        for (int b = 0; b < kEdge; ++b)
            for (int g = 0; g < kEdge; ++g)
                for (int r = 0; r < kEdge; ++r) {
                    double out[3];
                    Grade(r / 32.0, g / 32.0, b / 32.0, out);
                    for (int c = 0; c < 3; ++c)
                        PutWord(t3, 6 * (r + 33 * g + 1089 * b) + 2 * c, uint16_t(std::lround(out[c] * 65535)));
                }
        board->WriteMemory(5 * kFrameBytes, t3.data(), t3.size());
        latched = Latch(fd, 343, 5 * kFrameBytes) && latched;
        KVX3SimulatedSyscallPort().close(fd);
        if (!latched || board->LutLoads(8) != 1 || board->LutLoads(3) != 1)
            return s;

        s.ok = PutFrame(s, kvx3sim::PictureFormat::YCbCr422_10, FrameSamples());
        return s;
    }();
    return setup;
}

// Renders `out` from the board of `s` on every iteration.
template <typename Out, typename Render>
void RenderEachIteration(benchmark::State& state, const Setup& s, const Render& render) {
    if (!s.ok) {
        state.SkipWithError("board set-up failed");
        return;
    }
    Out out;
    for (auto _ : state) {
        if (!render(out))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.samples.data());
    }
}

void BM_BoardUhdFrameThroughTheChain(benchmark::State& state) {
    const Setup& s = BoardSetup();
    RenderEachIteration<kvx3sim::Picture>(
        state, s, [&s](kvx3sim::Picture& out) { return kvx3sim::RenderSdiOutput(s.folder, 0, 1, out); });
}
BENCHMARK(BM_BoardUhdFrameThroughTheChain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One copy of a UHD frame of 16-bit R, G and B: the floor any pass over a frame's memory sets.
void BM_MemcpyUhdFrame(benchmark::State& state) {
    const std::vector<uint16_t> from(size_t(kWidth) * kHeight * 3, 0x0123);
    std::vector<uint16_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyUhdFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

OCIO::MatrixTransformRcPtr MatrixOf(const Matrix& m) {
    // Green, blue, red rows and columns into red, green, blue; offsets to 0-1.
    constexpr int kAt[3] = {1, 2, 0};
    double m44[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    double pre[3], post[3];
    for (int i = 0; i < 3; ++i) {
        pre[kAt[i]] = m.pre[i] / 4095.0;
        post[kAt[i]] = m.post[i] / 4095.0;
        for (int j = 0; j < 3; ++j)
            m44[4 * kAt[i] + kAt[j]] = m.m[3 * i + j];
    }
    double offset[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        offset[i] = post[i] - (m44[4 * i] * pre[0] + m44[4 * i + 1] * pre[1] + m44[4 * i + 2] * pre[2]);
    auto t = OCIO::MatrixTransform::Create();
    t->setMatrix(m44);
    t->setOffset(offset);
    return t;
}

OCIO::ConstCPUProcessorRcPtr Chain() {
    auto group = OCIO::GroupTransform::Create();
    const auto clamp = [&group] {
        auto r = OCIO::RangeTransform::Create();
        r->setMinInValue(0);
        r->setMaxInValue(1);
        r->setMinOutValue(0);
        r->setMaxOutValue(1);
        group->appendTransform(r);
    };
    const auto lut1d = [&](unsigned lut) {
        auto t = OCIO::Lut1DTransform::Create(4096, false);
        for (unsigned i = 0; i < 4096; ++i)
            t->setValue(i, float(Curve(lut, 0, i / 4095.0)), float(Curve(lut, 1, i / 4095.0)),
                        float(Curve(lut, 2, i / 4095.0)));
        group->appendTransform(t);
        clamp();
    };
    const auto matrix = [&](unsigned ch) {
        group->appendTransform(MatrixOf(kMatrices[ch]));
        clamp();
    };
    matrix(0);
    lut1d(0);
    matrix(1);
    lut1d(1);
    auto lut3d = OCIO::Lut3DTransform::Create(kEdge);
    lut3d->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (int b = 0; b < kEdge; ++b)
        for (int g = 0; g < kEdge; ++g)
            for (int r = 0; r < kEdge; ++r) {
                double out[3];
                Grade(r / 32.0, g / 32.0, b / 32.0, out);
                lut3d->setValue(r, g, b, float(out[0]), float(out[1]), float(out[2]));
            }
    group->appendTransform(lut3d);
    clamp();
    lut1d(2);
    matrix(2);
    lut1d(3);
    matrix(3);
    return OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor();
}

// Applies the processor to a copy of the UHD frame `source` (R, G, B floats) on every iteration.
void ApplyEachIteration(benchmark::State& state, const OCIO::CPUProcessor& cpu, const std::vector<float>& source) {
    std::vector<float> work(source.size());
    for (auto _ : state) {
        work = source;
        OCIO::PackedImageDesc image(work.data(), kWidth, kHeight, 3);
        cpu.apply(image);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_OpenColorIOUhdFrameThroughTheChain(benchmark::State& state) {
    const OCIO::ConstCPUProcessorRcPtr cpu = Chain();
    // The same frame as the board's, Cr, Y, Cb per pixel on red, green, blue.
    const std::vector<uint16_t> samples = FrameSamples();
    std::vector<float> source(size_t(kWidth) * kHeight * 3);
    for (size_t pair = 0; pair < samples.size() / 4; ++pair)
        for (int k = 0; k < 2; ++k) {
            float* px = source.data() + 6 * pair + 3 * k;
            px[0] = samples[4 * pair + 2] * 4 / 4095.0f;
            px[1] = samples[4 * pair + 1 + 2 * k] * 4 / 4095.0f;
            px[2] = samples[4 * pair] * 4 / 4095.0f;
        }
    ApplyEachIteration(state, *cpu, source);
}
BENCHMARK(BM_OpenColorIOUhdFrameThroughTheChain)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- The Velia engine: "HLG to PQ", display light, 1000 cd/m², no knees --------------------

uint32_t FloatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The frame on SDI input 1 as RGB 4:4:4 12-bit: R, G, B per pixel.
std::vector<uint16_t> EngineFrameSamples() {
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t((i * 7919) % 4096);
    return samples;
}

const Setup& EngineBoardSetup() {
    static const Setup setup = [] {
        Setup s;
        // Engine build 5, the one that carries "HLG to PQ".
        if (!NewBoardFolder(s, 0x10922405))
            return s;
        auto board = kvx3sim::Board::Open(s.folder, 0);
        if (!board)
            return s;
        // Dual-link input 1 into the engine (the 3D LUT's crosspoints), its output to mixer 1.
        const Connection route[] = {{191, 0, 0x01}, {191, 1, 0x1E}, {193, 3, 0x83}, {139, 2, 0xC0}};
        for (const Connection& c : route)
            board->Poke(c.reg, c.source, 0xFFu << (8 * c.lane), 8 * c.lane);
        const float gamma = 1.2f;
        const uint32_t flags = 1u | 2u << 4 | 1u << 12 | 1u << 16 | 6u << 20;  // max(RGB), -7 to 109 IRE
        const uint32_t regs[16] = {FloatBits(1), FloatBits(0), FloatBits(1), FloatBits(0), FloatBits(1000),
                                   FloatBits(0), flags, 0, 0, 0, 0, 0, 0, FloatBits(gamma),
                                   FloatBits(gamma - 1), FloatBits((1 - gamma) / gamma)};
        for (uint32_t i = 0; i < 16; ++i)
            board->Poke(5889 + i, regs[i]);
        s.ok = PutFrame(s, kvx3sim::PictureFormat::RGB444_12, EngineFrameSamples());
        return s;
    }();
    return setup;
}

// The engine's output: mixer 1's background input.
void BM_BoardUhdFrameThroughTheVeliaEngine(benchmark::State& state) {
    const Setup& s = EngineBoardSetup();
    RenderEachIteration<kvx3sim::CrosspointPicture>(
        state, s, [&s](kvx3sim::CrosspointPicture& out) { return kvx3sim::RenderCrosspoint(s.folder, 0, 86, out); });
}
BENCHMARK(BM_BoardUhdFrameThroughTheVeliaEngine)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The HLG display at 1000 cd/m² inverted, then the PQ display, on the narrow-range signal.
OCIO::ConstCPUProcessorRcPtr HlgToPq() {
    auto group = OCIO::GroupTransform::Create();
    const auto range = [&group](double inMin, double inMax, double outMin, double outMax) {
        auto r = OCIO::RangeTransform::Create();
        r->setStyle(OCIO::RANGE_NO_CLAMP);
        r->setMinInValue(inMin);
        r->setMaxInValue(inMax);
        r->setMinOutValue(outMin);
        r->setMaxOutValue(outMax);
        group->appendTransform(r);
    };
    range(256 / 4095.0, 3760 / 4095.0, 0, 1);
    auto hlg = OCIO::BuiltinTransform::Create();
    hlg->setStyle("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit");
    hlg->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    group->appendTransform(hlg);
    auto pq = OCIO::BuiltinTransform::Create();
    pq->setStyle("DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ");
    group->appendTransform(pq);
    range(0, 1, 256 / 4095.0, 3760 / 4095.0);
    return OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor();
}

void BM_OpenColorIOUhdFrameHlgToPq(benchmark::State& state) {
    const OCIO::ConstCPUProcessorRcPtr cpu = HlgToPq();
    const std::vector<uint16_t> samples = EngineFrameSamples();
    std::vector<float> source(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        source[i] = samples[i] / 4095.0f;
    ApplyEachIteration(state, *cpu, source);
}
BENCHMARK(BM_OpenColorIOUhdFrameHlgToPq)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
