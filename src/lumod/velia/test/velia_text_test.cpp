// What the Velia personality reads from "veliaConfig" and shows in its overlay line.
#include "velia_settings.h"

#include <gtest/gtest.h>

using OpenAPI::OAIVeliaConfig;

// An empty object leaves the overlay disabled, and the second row shows that a stored conversion
// stays hidden while "enabled" is false.
TEST(VeliaOverlay, ShowsTheConversionOrDisabled)
{
    struct Row {
        const char* json;
        const char* value;
    };
    const Row rows[] = {
        {"{}", "Disabled"},
        {R"({"enabled": false, "conversion": "HLG to PQ"})", "Disabled"},
        {R"({"enabled": true, "conversion": "HLG to SDR"})", "HLG to SDR"},
        {R"({"enabled": true, "conversion": "PQ to HLG"})", "PQ to HLG"},
    };
    for (const Row& row : rows) {
        // The rows share one expectation, so the trace adds the row's JSON to a failure message.
        SCOPED_TRACE(row.json);
        // The name is padded to 40 characters: "HLG to SDR" has 10, so 30 spaces follow it before
        // " >".
        EXPECT_EQ(velia::overlayText(OAIVeliaConfig(row.json)),
                  QString("< Convert Mode:     %1 >\n").arg(QString(row.value).leftJustified(40)));
    }
}

// The seven plain numbers all differ, so a getter paired with the wrong one of these fields fails
// here.
TEST(VeliaSettings, EveryFieldReachesTheModel)
{
    const OAIVeliaConfig c(R"({"enabled": true, "gammaComp": true, "conversion": "SDR to PQ",
        "mode": "Scene Light", "method": "Luma", "sdrEotf": "Piecewise ~2.2", "clamping": "-5 to 105 IRE",
        "implementation": "Render", "hdrRef": 60, "sdrRef": 90, "hdrPeak": 2000, "preKnee": 80,
        "postKnee": 70, "preAmount": 0.25, "postAmount": 0.75})");
    const velia::VeliaSettings s = velia::settingsOf(c);
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.gammaComp);
    // Enumerations arrive as their REST numbers, so reordering the schema's names breaks these
    // expectations.
    EXPECT_EQ(s.conversion, 5);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.method, 1);
    EXPECT_EQ(s.sdrEotf, 4);
    EXPECT_EQ(s.clamping, 4);
    EXPECT_EQ(s.implementation, 2);
    EXPECT_DOUBLE_EQ(s.hdrRef, 60.0);
    EXPECT_DOUBLE_EQ(s.sdrRef, 90.0);
    EXPECT_EQ(s.hdrPeak, 2000);
    EXPECT_DOUBLE_EQ(s.preKnee, 80.0);
    EXPECT_DOUBLE_EQ(s.postKnee, 70.0);
    EXPECT_DOUBLE_EQ(s.preAmount, 0.25);
    EXPECT_DOUBLE_EQ(s.postAmount, 0.75);
}
