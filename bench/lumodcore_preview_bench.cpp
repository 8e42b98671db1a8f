// The preview worker's tick at 3840x2160 (the frame read from the simulated card, the decimation
// by four and the JPEG at quality 75) beside Qt doing the same picture its own way: the same
// frame read, the 16-bit frame scaled to 960x540 (fast transformation) and written as the same
// JPEG. Both run in one program, so their ratio is read off one report.
#include "preview_picture.h"

#include "kvx3card.h"
#include "kvx3devicescanner.h"
#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 3840, kHeight = 2160;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 6;

// Board 0 of a fresh simulation folder with a smooth 48-bit frame in card frame 0.
struct Board {
    Board()
    {
        char pattern[] = "/tmp/lumod-preview-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("ORVU_KVX3_SIM", folder.c_str(), 1);
        KVX3InstallSyscallPort(&KVX3SimulatedSyscallPort());
        kvx3sim::CreateBoard(folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, nullptr);
        board = kvx3sim::Board::Open(folder, 0, nullptr);
        frame.resize(kFrameBytes / 2);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint16_t* p = &frame[(size_t(y) * kWidth + x) * 3];
                p[0] = uint16_t(x * 17);
                p[1] = uint16_t(y * 30);
                p[2] = uint16_t((x + y) * 11);
            }
        board->WriteMemory(0, frame.data(), kFrameBytes);
        CKVX3DeviceScanner::GetDeviceAtIndex(0, card);
    }
    ~Board()
    {
        card.Close();
        board.reset();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::unique_ptr<kvx3sim::Board> board;
    CKVX3Card card;
    std::vector<uint16_t> frame;
};

Board& board()
{
    static Board b;
    return b;
}

void BM_PreviewTick(benchmark::State& state)
{
    Board& b = board();
    std::vector<uint8_t> frame(kFrameBytes);
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        if (!b.card.DMAReadFrame(0, reinterpret_cast<uint32_t*>(frame.data()), kFrameBytes)) {
            state.SkipWithError("frame read failed");
            break;
        }
        const QSize size = lumodpreview::decimate(frame.data(), kWidth, kHeight, rgb.data());
        const QImage picture(rgb.data(), size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
        benchmark::DoNotOptimize(lumodpreview::encodeJpeg(picture, 75));
    }
}
BENCHMARK(BM_PreviewTick)->Unit(benchmark::kMillisecond);

// Qt holds 16-bit components only with a fourth one: the frame read lands in RGBX64 rows.
void BM_QtScaleTick(benchmark::State& state)
{
    Board& b = board();
    std::vector<uint8_t> frame(kFrameBytes);
    QImage wide(int(kWidth), int(kHeight), QImage::Format_RGBX64);
    for (auto _ : state) {
        if (!b.card.DMAReadFrame(0, reinterpret_cast<uint32_t*>(frame.data()), kFrameBytes)) {
            state.SkipWithError("frame read failed");
            break;
        }
        for (uint32_t y = 0; y < kHeight; ++y) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(frame.data()) + size_t(y) * kWidth * 3;
            auto* out = reinterpret_cast<uint16_t*>(wide.scanLine(int(y)));
            for (uint32_t x = 0; x < kWidth; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0xFFFF;
            }
        }
        const QImage small = wide.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(lumodpreview::encodeJpeg(small, 75));
    }
}
BENCHMARK(BM_QtScaleTick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
