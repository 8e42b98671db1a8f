// portad's configuration store: a section GET (getter + asJson) and PUT (parse + merge +
// insert) for the largest sections, and a status insert while the status store holds a
// 300 KB preview.
#include "tavoconfig.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// dir is declared before config, so the folder is created first and outlives the configuration
// object when both are destroyed.
struct Store
{
    QTemporaryDir dir;
    std::unique_ptr<TavoConfig> config;

    Store()
    {
        QMap<QString, QVariant> o;
        // All the paths lie under the temporary folder, so a run starts from an empty
        // configuration and leaves nothing behind.
        o["configDir"] = dir.filePath("config");
        o["primaryConfigFile"] = "primaryConfig";
        o["primaryConfigFileExt"] = "json";
        o["secondaryConfigFile"] = "secondaryConfig";
        o["secondaryConfigFileExt"] = "json";
        o["libDir"] = dir.filePath("lib");
        o["presetDir"] = dir.filePath("presets");
        o["logDir"] = dir.filePath("logs");
        o["mountConfigDir"] = dir.filePath("mnt");
        config = std::make_unique<TavoConfig>(o);
    }
};

Store& store()
{
    // Built on first use, which comes after main has created the application object. All
    // benchmarks share it, so what one PUT stores is still there for those that run later.
    static Store s;
    return s;
}

// The store with a preview of 300 KB in its status store, as lumod keeps it.
TavoConfig& storeWithPreview()
{
    TavoConfig& config = *store().config;
    OAIPreview preview;
    // 307,200 equal bytes, not a decodable JPEG: only the size matters to these measurements. The
    // preview stays in the shared store after the calling benchmark ends.
    preview.setImage(QByteArray(300 * 1024, '\x5a'));
    preview.setImageType("jpeg");
    config.setPreviewImage(preview);
    return config;
}

void BM_GetPipelineStages(benchmark::State& state)
{
    TavoConfig& config = *store().config;
    // Both the getter and the conversion to JSON are inside the loop, as a GET request needs both.
    for (auto _ : state)
        benchmark::DoNotOptimize(config.getStages().asJson());
}
BENCHMARK(BM_GetPipelineStages);

void BM_GetColorfrontConfig(benchmark::State& state)
{
    TavoConfig& config = *store().config;
    for (auto _ : state)
        benchmark::DoNotOptimize(config.colorfrontConfig().asJson());
}
BENCHMARK(BM_GetColorfrontConfig);

void BM_GetStatus(benchmark::State& state)
{
    TavoConfig& config = *store().config;
    for (auto _ : state)
        benchmark::DoNotOptimize(config.status().asJson());
}
BENCHMARK(BM_GetStatus);

void BM_PutPipelineStages(benchmark::State& state)
{
    TavoConfig& config = *store().config;
    const QString body = QStringLiteral(
        R"({"lut3d_1":{"libraryEntry":7,"colorCorrector":{"gainRed":1.2}},"cscFilter":"Light"})");
    for (auto _ : state) {
        // Parsing the body is timed along with the merge. The body names only a few fields, and
        // from the second iteration on it writes values the store already holds.
        OAIPipelineStages request(body);
        benchmark::DoNotOptimize(config.setStages(request));
    }
}
BENCHMARK(BM_PutPipelineStages);

void BM_PutColorfrontConfig(benchmark::State& state)
{
    TavoConfig& config = *store().config;
    const QString body = QStringLiteral(R"({"mode":"Live","tvMode":{"tint":3},"liveMode":{"exposure":0.5}})");
    for (auto _ : state) {
        OAIColorfrontConfig request(body);
        benchmark::DoNotOptimize(config.setColorfrontConfig(request));
    }
}
BENCHMARK(BM_PutColorfrontConfig);

void BM_PutStatusWithLargePreview(benchmark::State& state)
{
    // The preview is stored before the timed loop and is not part of the request body, so the loop
    // shows what its mere presence costs a small status update.
    TavoConfig& config = storeWithPreview();
    const QString body = QStringLiteral(
        R"({"deviceDieTemp":{"value":"51.5","valueInt":51.5,"label":"FPGA","state":"StatusStateGood"},)"
        R"("systemUptime":"1days 2hrs 3m 4s","cpuBusy":false})");
    for (auto _ : state) {
        OAIStatus request(body);
        benchmark::DoNotOptimize(config.setAllStatus(request));
    }
}
BENCHMARK(BM_PutStatusWithLargePreview);

void BM_GetPreview300KB(benchmark::State& state)
{
    TavoConfig& config = storeWithPreview();
    for (auto _ : state)
        benchmark::DoNotOptimize(config.getPreviewImage().asJson());
}
BENCHMARK(BM_GetPreview300KB);

void BM_GetPreviewModel300KB(benchmark::State& state)
{
    TavoConfig& config = storeWithPreview();
    // Without asJson, so the difference from BM_GetPreview300KB is the cost of turning the preview
    // into JSON.
    for (auto _ : state)
        benchmark::DoNotOptimize(config.getPreviewImage());
}
BENCHMARK(BM_GetPreviewModel300KB);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The static Store outlives main's locals, so the configuration is destroyed here while the
    // application object still exists. If a filter selected no benchmark, this call builds the
    // store just to release it.
    store().config.reset();
    return 0;
}
