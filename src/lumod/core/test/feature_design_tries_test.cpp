// The feature manager with the real personalities and loader on the simulated board, whose FPGA
// manager fails loads on demand: a failed design load, the card watch and the follow-up of the
// failure, in the order that once lost the load's next try, and a switch while a load is tried
// again.
#include "fake_rest_server.h"
#include "feature_fixture.h"
#include "monitorfixture.h"

#include "OAIStatusMessage.h"
#include "TavoVeliaDevice.h"
#include "kvx3card.h"
#include "kvx3devicescanner.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

using namespace lumodcore;

namespace {

constexpr uint32_t kLutDesign = 0x10922400;
constexpr uint32_t kVeliaEngineDesign = 0x10922403;

// A Velia configuration that runs on the engine design tavo_ve_cfg3.sbt.
constexpr const char* kHlgToSdrEngine = R"J({"enabled": true, "conversion": "HLG to SDR",
    "mode": "Display Light", "method": "Max(RGB)", "sdrEotf": "2.4 Gamma", "clamping": "Unclamped",
    "implementation": "Engine", "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000, "preKnee": 100,
    "postKnee": 100})J";

OpenAPI::OAISystemConfig transformMode(const char* mode)
{
    return OpenAPI::OAISystemConfig(QString(R"({"transformMode": "%1"})").arg(mode));
}

} // namespace

class FeatureDesignTries : public MonitorBoard
{
protected:
    void SetUp() override
    {
        MonitorBoard::SetUp();
        _board->SetClockMode(kvx3sim::ClockMode::Virtual);
        // The card as the system left it: every-frame services on, which each personality
        // turns off while it runs and gives back when it closes the card.
        CKVX3Card card;
        ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, card));
        ASSERT_TRUE(card.SetEveryFrameServices(KVX3_OEM_TASKS));
        card.Close();
        // portad answers the system status only: no configuration reaches a personality but
        // what a case hands it.
        _rest.setBody("/v2/system/status", "{}");
        ASSERT_NE(_wsHold.port(), 0);
        qputenv("LUMOD_WEBSOCKET_PORT", QByteArray::number(_wsHold.port()));
        qputenv("ORVU_DAEMON_KEY_FILE", "/nonexistent/daemonKey");
        FeatureParts parts = FeatureParts::ofThisBuild();
        const FeatureParts standIns = standInParts();
        for (Role role : {Role::InputMonitor, Role::StatusMonitor, Role::Preview, Role::Playout})
            parts.workers[static_cast<int>(role)] = standIns.workers[static_cast<int>(role)];
        const QVariantMap settings = {{"device", 0},
                                      {"address", "127.0.0.1"},
                                      {"port", QString::number(_rest.port())},
                                      {"libDir", QString::fromStdString(_folder + "/lib")},
                                      {"extraDir", QString::fromStdString(_folder + "/extra")}};
        _feature = std::make_unique<TavoFeature>(settings, parts);
        _feature->initialize();
        ASSERT_EQ(_feature->personality(), TavoFeature::ePersonalityLut);
    }
    void TearDown() override
    {
        _feature.reset();
        MonitorBoard::TearDown();
    }

    // The FPGA manager gone, as when it is killed as a load begins: a load written then ends
    // at once with the card on the design it held, and fails.
    void managerGone() { _manager.reset(); }
    void managerBack()
    {
        std::string error;
        _manager = kvx3sim::FpgaManager::Start(_root, _sim, 0, &error);
        ASSERT_TRUE(_manager) << error;
    }

    // Switches to Velia and hands it the configuration whose design it then loads: when the
    // manager fails, the load fails inside this call and its next try is planned.
    TavoVeliaDevice* veliaLoadingItsDesign()
    {
        _feature->updateSystemConfig(transformMode("VELIA"));
        auto* velia = qobject_cast<TavoVeliaDevice*>(_feature->device(TavoFeature::ePersonalityVelia));
        EXPECT_NE(velia, nullptr);
        if (velia)
            velia->setVeliaConfig(OpenAPI::OAIVeliaConfig(QString::fromUtf8(kHlgToSdrEngine)));
        return velia;
    }

    // The newest design-load trouble lumod wrote into the status messages.
    QString newestTrouble() const
    {
        QString newest;
        for (const FakeRestServer::Request& r : _rest.requests("POST")) {
            if (r.path != "/v2/system/status/updateMsg")
                continue;
            const QString message = OpenAPI::OAIStatusMessage(QString::fromUtf8(r.body)).getMessage();
            if (message.startsWith(TavoFirmware::kLoadTroublePrefix))
                newest = message;
        }
        return newest;
    }

    // Waits for portad to be told `text` as the newest trouble, without running the main
    // thread's events (the planned next try among them).
    bool toldWithoutEvents(const QString& text) const
    {
        for (int i = 0; i < 400; ++i) {
            if (newestTrouble().contains(text))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    FakeRestServer _rest;
    HeldPort _wsHold;
    std::unique_ptr<TavoFeature> _feature;
};

// The failed try, the watch, then the follow-up: the watch leaves the card to the device's
// own tries, which load the design once the manager is back.
TEST_F(FeatureDesignTries, WatchBetweenAFailedLoadAndItsFollowUpLosesNoTry)
{
    managerGone();
    QPointer<TavoVeliaDevice> velia = veliaLoadingItsDesign();
    ASSERT_TRUE(velia);
    ASSERT_EQ(logged("unexpected loaded device TAVO-3DLUT"), 1);
    ASSERT_EQ(logged("load failed, try 1"), 1);
    ASSERT_EQ(logged("stopped: its design did not load"), 0);
    // The card closed by the personality for the load, its every-frame services given back.
    _feature->watchCard();
    EXPECT_EQ(logged("the card was made afresh"), 0);
    EXPECT_TRUE(velia) << "the watch released the device whose load is tried again";
    EXPECT_TRUE(waitUntil([&] { return logged("stopped: its design did not load") > 0; }));

    managerBack();
    EXPECT_TRUE(waitUntil([&] { return logged("TavoVeliaDevice up: its design loaded") > 0; }));
    EXPECT_EQ(peek(50), kVeliaEngineDesign);
    EXPECT_TRUE(velia);
    EXPECT_EQ(_feature->device(TavoFeature::ePersonalityVelia), velia.data());
    // Running on the card it set up again: the watch sees nothing made afresh.
    _feature->watchCard();
    EXPECT_EQ(logged("the card was made afresh"), 0);
    EXPECT_EQ(logged("stopped: its design did not load"), 1);
}

// A switch while a load is tried again ends those tries and says so; the next failed load is a
// trouble of its own, told from its first try and followed up.
TEST_F(FeatureDesignTries, SwitchWhileALoadIsTriedAgainEndsItsTries)
{
    managerGone();
    ASSERT_TRUE(veliaLoadingItsDesign());
    EXPECT_TRUE(toldWithoutEvents("tried again, try 1")) << newestTrouble().toStdString();

    // The card still holds the 3D-LUT design: the LUT personality comes up without a load.
    _feature->updateSystemConfig(transformMode("LUT"));
    ASSERT_EQ(_feature->personality(), TavoFeature::ePersonalityLut);
    EXPECT_EQ(peek(50), kLutDesign);
    EXPECT_TRUE(toldWithoutEvents("The FPGA design load of tavo_ve_cfg3.sbt is not tried again "
                                  "after 1 failed try"))
        << newestTrouble().toStdString();
    // The follow-up of the device released meanwhile does nothing: once a pause of no time
    // set after it has run out, it has run.
    bool after = false;
    QTimer::singleShot(0, [&after] { after = true; });
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_EQ(logged("stopped: its design did not load"), 0);

    clearLines();
    ASSERT_TRUE(veliaLoadingItsDesign());
    EXPECT_EQ(logged("bitfile load failed"), 1);
    EXPECT_EQ(logged("load failed, try 1"), 1);
    EXPECT_TRUE(toldWithoutEvents("tried again, try 1")) << newestTrouble().toStdString();
    EXPECT_TRUE(waitUntil([&] { return logged("stopped: its design did not load") == 1; }));

    managerBack();
    EXPECT_TRUE(waitUntil([&] { return logged("TavoVeliaDevice up: its design loaded") > 0; }));
    EXPECT_EQ(peek(50), kVeliaEngineDesign);
}
