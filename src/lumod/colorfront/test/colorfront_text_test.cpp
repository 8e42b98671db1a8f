// What the Colorfront personality derives without a card: the overlay text of a
// configuration, the mode settings read from the REST model and the triplet answer.
#include "colorfront_settings.h"
#include "triplet_request.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using OpenAPI::OAIColorfrontConfig;

namespace {

OAIColorfrontConfig textConfig(const char* json)
{
    return OAIColorfrontConfig(QString::fromUtf8(json));
}

// leftJustified pads but does not cut, so a value longer than 40 characters would widen the line.
// "Range/Gamut In:" has 15 characters and gets three spaces.
QString line(const char* label, const char* value)
{
    // "< " label(18) value(40) " >\n", typed out.
    return QString("< %1%2 >\n").arg(QString(label).leftJustified(18), QString(value).leftJustified(40));
}

} // namespace

TEST(ColorfrontOverlay, NamesTheConfiguredRangesOrDisabled)
{
    struct Row {
        const char* json;
        const char* in;
        const char* out;
    };
    // An empty object counts as disabled, and in the second row the disabled flag wins over the
    // range that is configured. The last two rows check that the ranges come from the object of
    // the selected mode.
    const Row rows[] = {
        {"{}", "Disabled", "Disabled"},
        {R"({"enabled": false, "mode": "TV", "tvMode": {"inDynRangeGamut": "PQ BT.2020"}})", "Disabled", "Disabled"},
        {R"({"enabled": true, "mode": "TV", "tvMode": {"inDynRangeGamut": "PQ BT.2020",
             "outDynRangeGamut": "SDR BT.709"}})", "PQ BT.2020", "SDR BT.709"},
        {R"({"enabled": true, "mode": "Live", "liveMode": {"inDynRangeGamut": "HLG BT.2100",
             "outDynRangeGamut": "PQ BT.2020 1000 Nits"}})", "HLG BT.2100", "PQ BT.2020 1000 Nits"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(colorfront::overlayText(textConfig(row.json)),
                  line("Range/Gamut In:", row.in) + line("Range/Gamut Out:", row.out));
    }
}

TEST(ColorfrontOverlay, LinesHaveTheFixedWidth)
{
    const QString text = colorfront::overlayText(
        textConfig(R"({"enabled": true, "mode": "Live", "liveMode": {"inDynRangeGamut": "Canon Log 3"}})"));
    const QStringList lines = text.split('\n');
    // Both text lines end with a newline, so the split yields a third, empty piece.
    ASSERT_EQ(lines.size(), 3);
    // The sum is 62 characters: the opening "< ", the padded label, the padded value and the
    // closing " >".
    EXPECT_EQ(lines[0].size(), 2 + 18 + 40 + 2);
    EXPECT_TRUE(lines[0].startsWith("< Range/Gamut In:   Canon Log 3"));
    EXPECT_TRUE(lines[2].isEmpty());
}

TEST(ColorfrontSettings, ModesAreReadFromTheirOwnObjects)
{
    // Both mode objects are filled, with different values, so a setting read from the wrong one
    // shows up. The live settings are read although the selected mode is TV.
    const OAIColorfrontConfig c = textConfig(R"({"enabled": true, "mode": "TV",
        "tvMode": {"engine": "Adjust", "inDynRangeGamut": "Sony SLog3 BT.2020",
                   "outDynRangeGamut": "PQ BT.2020 ConstrainP3", "clampToLegal": true, "roundtrip": true,
                   "exposure": 1.5, "gainBlue": 2.0, "superHighlight": -0.5, "colorfulness": 0.25},
        "liveMode": {"engine": "Default", "inDynRangeGamut": "Canon Log 3", "outDynRangeGamut": "ARRI LogC4 Wide Gamut 4",
                     "sdrPreview": true, "p3ColorspaceClamp": true, "pqOutputNitLevel": 600, "bt2408Mode": 0.5,
                     "tint": -3}})");
    const colorfront::TvSettings tv = colorfront::tvSettingsOf(c.getTvMode());
    // The REST names become numbers: "Adjust" gives 2 here, and "Default" gives 1 in the live
    // settings below.
    EXPECT_EQ(tv.engine, 2);
    EXPECT_EQ(tv.inDynRangeGamut, 4);
    EXPECT_EQ(tv.outDynRangeGamut, 4);
    EXPECT_TRUE(tv.clampToLegal);
    EXPECT_TRUE(tv.roundtrip);
    EXPECT_FLOAT_EQ(tv.grading.exposure, 1.5f);
    EXPECT_FLOAT_EQ(tv.grading.gainBlue, 2.0f);
    EXPECT_FLOAT_EQ(tv.superHighlight, -0.5f);
    EXPECT_FLOAT_EQ(tv.colorfulness, 0.25f);

    const colorfront::LiveSettings live = colorfront::liveSettingsOf(c.getLiveMode());
    EXPECT_EQ(live.engine, 1);
    EXPECT_EQ(live.inDynRangeGamut, 16);
    EXPECT_EQ(live.outDynRangeGamut, 11);
    EXPECT_TRUE(live.sdrPreview);
    EXPECT_TRUE(live.p3ColorspaceClamp);
    EXPECT_FLOAT_EQ(live.pqOutputNitLevel, 600.0f);
    EXPECT_FLOAT_EQ(live.bt2408Mode, 0.5f);
    EXPECT_FLOAT_EQ(live.grading.tint, -3.0f);
}

TEST(TripletAnswer, CodesAreLimitedAndEchoed)
{
    struct Row {
        const char* request;
        int r, g, b;
    };
    // The rows cover codes within range, codes beyond both ends (40000 to 4095, -5 to 0) and
    // absent codes, which count as 0.
    const Row rows[] = {
        {R"({"r": 100, "g": 200, "b": 300, "x": 10, "y": 20})", 100, 200, 300},
        {R"({"r": 40000, "g": -5, "b": 4095})", 4095, 0, 4095},
        {R"({"g": 7})", 0, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        const QJsonObject request = QJsonDocument::fromJson(row.request).object();
        const std::array<int, 3> codes = triplet::requestedCodes(request);
        EXPECT_EQ(codes, (std::array<int, 3>{row.r, row.g, row.b}));
        // The limited codes are passed as the expected values too, so the three expected keys must
        // repeat them.
        const QJsonObject answer = triplet::answer(request, codes, codes);
        EXPECT_EQ(answer.value("expectedR").toInt(), row.r);
        EXPECT_EQ(answer.value("expectedG").toInt(), row.g);
        EXPECT_EQ(answer.value("expectedB").toInt(), row.b);
        // The code keys are skipped because limiting may have changed them; other keys must come
        // back exactly as sent.
        for (const QString& key : request.keys()) {
            if (key != "r" && key != "g" && key != "b") {
                EXPECT_EQ(answer.value(key), request.value(key)) << key.toStdString();
            }
        }
        // "g" is the one code key that all three requests contain. An absent "r" or "b" is not
        // added to the answer, so it could not be compared in the same way.
        EXPECT_EQ(answer.value("g").toInt(), row.g);
    }
}
