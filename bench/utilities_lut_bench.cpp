// Reading a 65-point .cube and resampling it to the hardware's 33 points: the
// handler's own reader against OpenColorIO reading the same file and evaluating it
// on the 33-point grid. Both start from the file each iteration (OpenColorIO's
// file cache is cleared).
#include "lut_handler.h"

#include <OpenColorIO/OpenColorIO.h>
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <vector>

namespace OCIO = OCIO_NAMESPACE;

namespace {

constexpr int kSourceEdge = 65;
constexpr int kTargetEdge = 33;

// A 65-point grade with mixed channels, written once per run; LUT_BENCH_CUBE names another
// file instead (the HTTP upload script compares its upload with this reading).
const QString& cubePath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        if (qEnvironmentVariableIsSet("LUT_BENCH_CUBE"))
            return qEnvironmentVariable("LUT_BENCH_CUBE");
        const QString p = dir.filePath(QStringLiteral("grade65.cube"));
        QByteArray text = "TITLE \"bench\"\nLUT_3D_SIZE 65\n";
        text.reserve(kSourceEdge * kSourceEdge * kSourceEdge * 34);
        const double n = kSourceEdge - 1;
        char line[96];
        for (int b = 0; b < kSourceEdge; ++b)
            for (int g = 0; g < kSourceEdge; ++g)
                for (int r = 0; r < kSourceEdge; ++r) {
                    const double vr = std::pow(r / n, 2.2) * 0.8 + 0.2 * g / n;
                    const double vg = std::pow(g / n, 1.8) * 0.9 + 0.1 * b / n;
                    const double vb = std::sqrt(b / n) * 0.85 + 0.15 * r / n;
                    const int len = std::snprintf(line, sizeof(line), "%.6f %.6f %.6f\n", vr, vg, vb);
                    text.append(line, len);
                }
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        return p;
    }();
    return path;
}

void BM_HandlerReadCube65Resample33(benchmark::State& state)
{
    const QString path = cubePath();
    for (auto _ : state) {
        CLUTHandler h;
        if (!h.readLUTFile(path) || !h.resize3DLut(kTargetEdge))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(h.lut3D.constData());
    }
}
BENCHMARK(BM_HandlerReadCube65Resample33)->Unit(benchmark::kMillisecond);

void BM_OpenColorIOReadCube65Bake33(benchmark::State& state)
{
    const std::string path = cubePath().toStdString();
    std::vector<float> grid(kTargetEdge * kTargetEdge * kTargetEdge * 3);
    for (auto _ : state) {
        OCIO::ClearAllCaches();
        OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
        OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
        transform->setSrc(path.c_str());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        OCIO::ConstCPUProcessorRcPtr cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
        float* p = grid.data();
        for (int b = 0; b < kTargetEdge; ++b)
            for (int g = 0; g < kTargetEdge; ++g)
                for (int r = 0; r < kTargetEdge; ++r) {
                    *p++ = r / float(kTargetEdge - 1);
                    *p++ = g / float(kTargetEdge - 1);
                    *p++ = b / float(kTargetEdge - 1);
                }
        OCIO::PackedImageDesc image(grid.data(), kTargetEdge * kTargetEdge * kTargetEdge, 1, 3);
        cpu->apply(image);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_OpenColorIOReadCube65Bake33)->Unit(benchmark::kMillisecond);

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    // The handler logs each read; the log is not what is measured.
    qInstallMessageHandler(dropMessages);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
