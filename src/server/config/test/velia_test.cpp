// BT.2100 helpers and the Velia section's level conversion, checked against an independent
// numpy implementation of BT.2100 and of the conversion table.
#include "store_fixture.h"

#include "veliaconversion.h"

#include <QJsonArray>

#include <cmath>

namespace {

QJsonDocument reference(const QJsonObject& request)
{
    QFile script(QStringLiteral(PORTADCONFIG_TEST_DIR "/velia_reference.py"));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(script.readAll());
    return QJsonDocument::fromJson(
        StoreTest::python(code, {}, QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

// The reference uses BT.2100's exact constants; the store uses them rounded as published
// (HLG a, b, c to 8 decimals) and offsets PQ so that signal 0 is exactly 0 cd/m2.
void expectNear(double actual, double expected, double relative, const char* what, double x)
{
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)))
        << what << " at " << x;
}

} // namespace

TEST(VeliaLevels, TransferFunctionsMatchBt2100)
{
    const double inputs[] = {-0.75, -0.02, 0.0, 0.001, 0.02, 1.0 / 12.0, 0.25, 0.5, 0.58, 0.75, 0.9, 1.0};
    QJsonArray values;
    for (double x : inputs)
        values.append(x);
    const QJsonObject ref = reference({{"levels", values}}).object();
    ASSERT_FALSE(ref.isEmpty());
    for (int i = 0; i < int(std::size(inputs)); ++i) {
        const double x = inputs[i];
        auto at = [&](const char* name) { return ref[name].toArray()[i].toDouble(); };
        expectNear(ve_oetf_hlg_bt2100(x), at("oetf_hlg"), 1e-8, "HLG OETF", x);
        expectNear(ve_oetf_inverse_hlg_bt2100(x), at("oetf_inverse_hlg"), 1e-8, "HLG inverse OETF", x);
        // The PQ pair carries the zero-luminance offset, a difference below 1e-6 of the signal.
        expectNear(ve_eotf_pq_bt2100(x), at("eotf_pq"), 1e-5, "PQ EOTF", x);
        expectNear(ve_eotf_inverse_pq_bt2100(x * 10000), at("eotf_inverse_pq"), 1e-6, "PQ inverse EOTF", x);
        // Levels in percent: within a thousandth of a percent.
        expectNear(ve_pq_to_hlg(std::fabs(x) * 100), at("pq_to_hlg"), 1e-3, "PQ to HLG", x);
        expectNear(ve_hlg_to_pq(std::fabs(x) * 100), at("hlg_to_pq"), 1e-3, "HLG to PQ", x);
    }
}

TEST(VeliaLevels, AnchorsAndRoundTrips)
{
    EXPECT_EQ(ve_eotf_pq_bt2100(0.0), 0.0);
    EXPECT_NEAR(ve_eotf_pq_bt2100(1.0), 10000.0, 1e-6);
    EXPECT_NEAR(ve_eotf_inverse_pq_bt2100(10000.0), 1.0, 1e-12);
    EXPECT_NEAR(ve_eotf_inverse_pq_bt2100(0.0), 0.0, 1e-12);
    EXPECT_NEAR(ve_oetf_hlg_bt2100(1.0 / 12.0), 0.5, 1e-8);
    EXPECT_NEAR(ve_oetf_hlg_bt2100(1.0), 1.0, 1e-6);
    EXPECT_NEAR(ve_oetf_inverse_hlg_bt2100(0.5), 1.0 / 12.0, 1e-8);
    // BT.2408: HLG reference white (75 %) shows 203 cd/m2, which is PQ 58 %.
    EXPECT_NEAR(ve_hlg_to_pq(75.0), 58.0, 0.5);
    EXPECT_NEAR(ve_pq_to_hlg(58.0), 75.0, 0.5);
    EXPECT_EQ(ve_hlg_to_pq(0.0), 0.0);
    EXPECT_EQ(ve_pq_to_hlg(0.0), 0.0);
    for (double level = 0; level <= 100; level += 12.5)
        EXPECT_NEAR(ve_hlg_to_pq(ve_pq_to_hlg(level)), level, 1e-6) << level;
    const VE_RGBTuple scene = ve_eotf_inverse_hlg_bt2100({0.0, 203.0, 50.0}, 1000.0);
    EXPECT_EQ(scene.red, 0.0);
    EXPECT_NEAR(ve_oetf_hlg_bt2100(-0.3), -ve_oetf_hlg_bt2100(0.3), 1e-15);
    EXPECT_NEAR(ve_eotf_pq_bt2100(-0.4), -ve_eotf_pq_bt2100(0.4), 1e-9);
}

TEST_F(StoreTest, VeliaConversionChangesFollowTheTable)
{
    const double pk = 80, pa = 0.3, qk = 60, qa = 0.7, hr = 70;
    const QJsonDocument table = reference(
        {{"table", QJsonObject{{"pk", pk}, {"pa", pa}, {"qk", qk}, {"qa", qa}, {"hr", hr}}}});
    ASSERT_TRUE(table.isArray());
    const char* names[] = {"HLG to SDR", "SDR to HLG", "HLG Compress", "PQ to SDR",
                           "SDR to PQ",  "PQ Compress", "HLG to PQ",   "PQ to HLG"};
    TavoConfig& store = open();
    for (int from = 0; from < 8; ++from) {
        for (int to = 0; to < 8; ++to) {
            SCOPED_TRACE(std::string(names[from]) + " -> " + names[to]);
            OAIVeliaConfig start;
            start.setConversion(OAIVeliaConversion(names[from]));
            start.setPreKnee(pk);
            start.setPreAmount(pa);
            start.setPostKnee(qk);
            start.setPostAmount(qa);
            start.setHdrRef(hr);
            start.setMode(OAIVeliaMode("Scene Light"));
            store.insert(start);
            OAIVeliaConfig change;
            change.setConversion(OAIVeliaConversion(names[to]));
            ASSERT_TRUE(store.setVeliaConfig(change, false));

            const OAIVeliaConfig after = store.veliaConfig();
            const QJsonArray expected = table.array()[to].toArray()[from].toArray();
            const double got[] = {after.getPreKnee(), after.getPreAmount(), after.getPostKnee(),
                                  after.getPostAmount(), after.getHdrRef()};
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(got[k], expected[k].toDouble(), 1e-3) << "value " << k;
            EXPECT_EQ(after.getMode().asJson(), to >= 3 ? "Display Light" : "Scene Light");
        }
    }
}

TEST_F(StoreTest, VeliaUpdatesWithoutConversionChangeAndRecall)
{
    TavoConfig& store = open();
    // Levels sent without a conversion are stored as sent.
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"hdrRef":60,"preKnee":90})"), false);
    EXPECT_DOUBLE_EQ(store.veliaConfig().getHdrRef(), 60);
    // The same conversion again converts nothing.
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"conversion":"HLG to SDR"})"), false);
    EXPECT_DOUBLE_EQ(store.veliaConfig().getHdrRef(), 60);
    // PQ conversions force display light.
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"conversion":"PQ to HLG"})"), false);
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"mode":"Scene Light"})"), false);
    EXPECT_EQ(store.veliaConfig().getMode().asJson(), "Display Light");

    // A recall starts from the defaults but keeps "enabled", and converts no level.
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"enabled":true,"sdrRef":50,"gammaComp":true})"), false);
    store.setVeliaConfig(parse<OAIVeliaConfig>(R"({"conversion":"HLG to SDR","hdrRef":40})"), true);
    const OAIVeliaConfig recalled = store.veliaConfig();
    EXPECT_TRUE(recalled.isEnabled());
    EXPECT_FALSE(recalled.isGammaComp());
    EXPECT_DOUBLE_EQ(recalled.getSdrRef(), 100);
    EXPECT_DOUBLE_EQ(recalled.getHdrRef(), 40);
    EXPECT_DOUBLE_EQ(recalled.getPreKnee(), 100);
}
