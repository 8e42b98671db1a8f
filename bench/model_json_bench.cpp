// Parse + write of the largest REST models against a bare Qt JSON round trip
// of the same text.
#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "OAIColorfrontConfig.h"
#include "OAIPipelineStages.h"
#include "OAIPreview.h"

using namespace OpenAPI;

namespace {

QByteArray colorfrontText()
{
    QJsonObject tv, live;
    const char *tvKeys[] = {"brightness", "highlight", "colorfulness", "superHighlight", "liftMaster",
                            "liftRed", "liftGreen", "liftBlue", "gammaMaster", "gammaRed", "gammaGreen",
                            "gammaBlue", "gainMaster", "gainRed", "gainGreen", "gainBlue", "saturation",
                            "exposure", "colorTemp", "tint"};
    for (const char *k : tvKeys)
        tv.insert(QLatin1String(k), 0.25);
    tv.insert(QStringLiteral("engine"), QStringLiteral("Adjust"));
    tv.insert(QStringLiteral("inDynRangeGamut"), QStringLiteral("HLG BT.2020"));
    tv.insert(QStringLiteral("outDynRangeGamut"), QStringLiteral("PQ BT.2020"));
    const char *liveKeys[] = {"hdrAmount", "ambLightComp", "hdrLogLook", "sdrSoftness", "liftMaster",
                              "liftRed", "liftGreen", "liftBlue", "gammaMaster", "gammaRed", "gammaGreen",
                              "gammaBlue", "gainMaster", "gainRed", "gainGreen", "gainBlue", "saturation",
                              "exposure", "colorTemp", "tint", "pqOutputNitLevel", "bt2408Mode"};
    for (const char *k : liveKeys)
        live.insert(QLatin1String(k), 0.5);
    live.insert(QStringLiteral("pqOutputNitLevel"), 1000);
    live.insert(QStringLiteral("engine"), QStringLiteral("Default"));
    live.insert(QStringLiteral("inDynRangeGamut"), QStringLiteral("Canon Log 3"));
    live.insert(QStringLiteral("outDynRangeGamut"), QStringLiteral("HLG BT.2100"));
    QJsonObject cfg{{QStringLiteral("enabled"), true}, {QStringLiteral("mode"), QStringLiteral("Live")},
                    {QStringLiteral("inDynRangeGamut"), QStringLiteral("PQ BT.2020")},
                    {QStringLiteral("outDynRangeGamut"), QStringLiteral("SDR BT.709")},
                    {QStringLiteral("tvMode"), tv}, {QStringLiteral("liveMode"), live}};
    return QJsonDocument(cfg).toJson(QJsonDocument::Indented);
}

QByteArray pipelineText()
{
    QJsonObject stage{{QStringLiteral("enabled"), true}, {QStringLiteral("dynamic"), false},
                      {QStringLiteral("libraryEntry"), 3},
                      {QStringLiteral("colorCorrector"),
                       QJsonObject{{QStringLiteral("blackRed"), 0.1}, {QStringLiteral("blackGreen"), 0.1},
                                   {QStringLiteral("blackBlue"), 0.1}, {QStringLiteral("gainRed"), 1.0},
                                   {QStringLiteral("gainGreen"), 1.0}, {QStringLiteral("gainBlue"), 1.0},
                                   {QStringLiteral("gammaRed"), 0.0}, {QStringLiteral("gammaGreen"), 0.0},
                                   {QStringLiteral("gammaBlue"), 0.0}, {QStringLiteral("unitsBlack"), QStringLiteral("%")},
                                   {QStringLiteral("unitsGain"), QStringLiteral("x")},
                                   {QStringLiteral("unitsGamma"), QStringLiteral("")}}},
                      {QStringLiteral("procAmp"),
                       QJsonObject{{QStringLiteral("black"), 0.0}, {QStringLiteral("gain"), 1.0},
                                   {QStringLiteral("hue"), 0.0}, {QStringLiteral("sat"), 1.0}}}};
    QJsonObject ps;
    for (const char *k : {"lut1d_1", "m3x3_2", "lut1d_2", "lut3d_1", "lut1d_3", "m3x3_3", "lut1d_4"})
        ps.insert(QLatin1String(k), stage);
    ps.insert(QStringLiteral("inColorimetry"), QStringLiteral("BT.709"));
    ps.insert(QStringLiteral("outColorimetry"), QStringLiteral("BT.2020"));
    ps.insert(QStringLiteral("inRange"), QStringLiteral("SMPTENarrow"));
    ps.insert(QStringLiteral("outRange"), QStringLiteral("SMPTEFull"));
    ps.insert(QStringLiteral("transferCharacteristic"), QStringLiteral("HLG"));
    ps.insert(QStringLiteral("cscFilter"), QStringLiteral("Auto"));
    return QJsonDocument(ps).toJson(QJsonDocument::Indented);
}

QByteArray previewText()
{
    QByteArray image(300 * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 131) & 0xff);
    QJsonObject p{{QStringLiteral("image"), QString::fromLatin1(image.toBase64())},
                  {QStringLiteral("imageType"), QStringLiteral("jpeg")},
                  {QStringLiteral("ancData"), QString::fromLatin1(QByteArray(256, 'a').toBase64())},
                  {QStringLiteral("userData1"), QStringLiteral("line one")},
                  {QStringLiteral("userData2"), QStringLiteral("line two")}};
    return QJsonDocument(p).toJson(QJsonDocument::Indented);
}

void bareRoundTrip(benchmark::State &state, const QByteArray &text)
{
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        QByteArray out = QJsonDocument(doc.object()).toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

template <typename Model>
void modelRoundTrip(benchmark::State &state, const QByteArray &text)
{
    for (auto _ : state) {
        Model m;
        m.fromJson(QString::fromUtf8(text));
        QString out = m.asJson();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void modelColorfront(benchmark::State &s, const QByteArray &t) { modelRoundTrip<OAIColorfrontConfig>(s, t); }
void modelPipeline(benchmark::State &s, const QByteArray &t) { modelRoundTrip<OAIPipelineStages>(s, t); }
void modelPreview(benchmark::State &s, const QByteArray &t) { modelRoundTrip<OAIPreview>(s, t); }

} // namespace

BENCHMARK_CAPTURE(bareRoundTrip, ColorfrontConfig, colorfrontText());
BENCHMARK_CAPTURE(modelColorfront, ColorfrontConfig, colorfrontText());
BENCHMARK_CAPTURE(bareRoundTrip, PipelineStages, pipelineText());
BENCHMARK_CAPTURE(modelPipeline, PipelineStages, pipelineText());
BENCHMARK_CAPTURE(bareRoundTrip, Preview300K, previewText());
BENCHMARK_CAPTURE(modelPreview, Preview300K, previewText());

BENCHMARK_MAIN();
