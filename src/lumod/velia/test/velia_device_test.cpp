// The Velia personality on the simulated board: the engine registers in the order the
// engine takes them, the rendered cube from frame 20 (also at the largest frame size), the
// identity when disabled, the triplet prediction and a stopped personality.
#include "engine_board.h"

#include "TavoVeliaDevice.h"
#include "velia_model.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <cmath>
#include <cstring>

using OpenAPI::OAIVeliaConfig;

namespace {

constexpr uint32_t kWriteRegisterRequest = 48;

OAIVeliaConfig veliaConfig(const char* json)
{
    return OAIVeliaConfig(QString::fromUtf8(json));
}

uint32_t ieee(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// OpenColorIO's HLG-1000 display inverted, then its PQ display: the HLG to PQ conversion.
QJsonArray ocioHlgToPq(const QJsonArray& rgb)
{
    QProcess p;
    p.start("/usr/bin/python3",
            {LUMOD_ENGINE_TEST_DIR "/engine_peers.py", "velia_ocio",
             QString::fromUtf8(QJsonDocument(QJsonObject{{"conversion", "hlg_to_pq"}, {"rgb", rgb}})
                                   .toJson(QJsonDocument::Compact))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("out").toArray();
}

constexpr const char* kHlgToSdrEngine = R"J({"enabled": true, "conversion": "HLG to SDR", "mode": "Display Light",
    "method": "Max(RGB)", "sdrEotf": "2.4 Gamma", "clamping": "Unclamped", "implementation": "Engine",
    "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000, "preKnee": 100, "postKnee": 100})J";
constexpr const char* kHlgToPqRender = R"J({"enabled": true, "conversion": "HLG to PQ", "mode": "Display Light",
    "method": "Max(RGB)", "sdrEotf": "2.4 Gamma", "clamping": "Unclamped", "implementation": "Render",
    "hdrRef": 75, "sdrRef": 100, "hdrPeak": 1000, "preKnee": 100, "postKnee": 100})J";

class VeliaOnBoard : public EngineBoard
{
protected:
    void SetUp() override
    {
        EngineBoard::SetUp();
        velia::resetVeliaParams();
        velia::resetLutValues3D();
    }
    void TearDown() override
    {
        if (_device) {
            _device->stop();
            _device->release();
        }
        _device.reset();
        velia::resetVeliaParams();
        EngineBoard::TearDown();
    }

    // A started personality; `json` is the configuration it starts with (the default model,
    // disabled on an engine design, when null).
    TavoVeliaDevice& startDevice(const char* json = nullptr)
    {
        _device = std::make_unique<TavoVeliaDevice>(settings());
        _emitted.watch(*_device);
        EXPECT_TRUE(_device->initialize(_firmware.get()));
        if (json)
            _device->setVeliaConfig(veliaConfig(json));
        _device->start();
        _emitted.clear();
        return *_device;
    }

    // The engine-register writes the board received, in order: register and value.
    std::vector<std::pair<uint32_t, uint32_t>> engineWrites()
    {
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const kvx3sim::LogEntry& e : _board->Log()) {
            uint32_t reg = 0, value = 0;
            std::memcpy(&reg, e.record, 4);
            std::memcpy(&value, e.record + 4, 4);
            if ((e.code & 0xFF) == kWriteRegisterRequest && e.result == 0 && reg >= 5889 && reg <= 5904)
                writes.emplace_back(reg, value);
        }
        return writes;
    }

    std::vector<uint16_t> cubeInFrame(uint32_t frame)
    {
        std::vector<uint16_t> cube(3 * 35937);
        EXPECT_TRUE(_board->ReadMemory(uint64_t(frame) * _board->FrameBytes(), cube.data(), 215622));
        return cube;
    }

    std::unique_ptr<TavoVeliaDevice> _device;
    EmittedSignals _emitted;
};

} // namespace

TEST_F(VeliaOnBoard, EngineRegistersInTheEnginesOrderFlagsLast)
{
    TavoVeliaDevice& d = startDevice(kHlgToSdrEngine);
    _board->ResetCounters();
    d.setVeliaConfig(veliaConfig(kHlgToSdrEngine));

    const velia::VeliaParams& p = velia::veliaParams();
    const float gamma = 1.2f + 0.42f * std::log10(p.L_W / 1000.0f);
    auto headroom = [](float amount, float knee, int which) {
        if (amount <= 0.0f)
            return 0.0f;
        const float h = -std::log2(amount);
        return which == 0 ? h : which == 1 ? h - knee : knee + h;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {5889, ieee(p.k1)}, {5890, ieee(p.c1)}, {5891, ieee(p.hlgKnee)}, {5892, ieee(p.c2)},
        {5893, ieee(p.L_W)}, {5894, ieee(p.scale)},
        {5896, ieee(headroom(p.c1, p.k1, 0))}, {5897, ieee(headroom(p.c1, p.k1, 1))},
        {5898, ieee(headroom(p.c1, p.k1, 2))}, {5899, ieee(headroom(p.c2, p.hlgKnee, 0))},
        {5900, ieee(headroom(p.c2, p.hlgKnee, 1))}, {5901, ieee(headroom(p.c2, p.hlgKnee, 2))},
        {5902, ieee(gamma)}, {5903, ieee(gamma - 1.0f)}, {5904, ieee((1.0f - gamma) / gamma)}};
    const std::vector<std::pair<uint32_t, uint32_t>> got = engineWrites();
    ASSERT_EQ(got.size(), 16u);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_EQ(got[i].second, want[i].second) << "register " << want[i].first;
    }
    // The flags word last: direction 0 (HLG to SDR) and mode 0 (display light) in bits 20-27.
    EXPECT_EQ(got[15].first, 5895u);
    const uint32_t flags = got[15].second;
    EXPECT_EQ((flags >> 20) & 0xF, 0u);
    EXPECT_EQ((flags >> 24) & 0xF, 0u);
    EXPECT_EQ(flags & 0xF, uint32_t(p.lumaMax));
    EXPECT_EQ((flags >> 4) & 0xF, uint32_t(p.clamping));
    EXPECT_EQ((flags >> 12) & 1, p.c1 < 0.0001f ? 1u : 0u);
    EXPECT_EQ((flags >> 16) & 1, p.c2 < 0.0001f ? 1u : 0u);
    EXPECT_EQ(peek(5895), flags);
    // The engine path loads no cube.
    EXPECT_EQ(_emitted.pipelineTexts.size(), 1u);
}

TEST_F(VeliaOnBoard, DisabledEngineWritesThePassThroughDirection)
{
    TavoVeliaDevice& d = startDevice(kHlgToSdrEngine);
    QJsonObject json = QJsonDocument::fromJson(kHlgToSdrEngine).object();
    json.insert("enabled", false);
    _board->ResetCounters();
    d.setVeliaConfig(OAIVeliaConfig(QString::fromUtf8(QJsonDocument(json).toJson())));
    const auto writes = engineWrites();
    ASSERT_EQ(writes.size(), 16u);
    EXPECT_EQ(writes.back().first, 5895u);
    EXPECT_EQ((writes.back().second >> 20) & 0xF, 15u);
    ASSERT_EQ(_emitted.pipelineTexts.size(), 1u);
    EXPECT_TRUE(_emitted.pipelineTexts[0].contains("Disabled"));
}

TEST_F(VeliaOnBoard, RenderedHlgToPqCubeComesFromFrame20AndMatchesOpenColorIO)
{
    // Frame sizes: 2 MiB a frame and the largest, 16 MiB, where frame 20 lies at 320 MiB.
    for (uint32_t sizeCode : {0u, 3u}) {
        SCOPED_TRACE(sizeCode);
        TavoVeliaDevice& d = startDevice(kHlgToPqRender);
        ASSERT_TRUE(_board->Poke(1, 0x200 | sizeCode, 0x20300000, 20)); // set by software (bit 29)
        const uint32_t loads = cubeLoads();
        d.setVeliaConfig(veliaConfig(kHlgToPqRender));
        EXPECT_EQ(cubeLoads(), loads + 1);
        const std::vector<uint16_t> latched = latchedCube();
        EXPECT_EQ(latched, cubeInFrame(20));
        EXPECT_EQ(peek(343) & 0x3FFFFFFF, 20 * _board->FrameBytes() / 4);

        // Lattice points against the peer: point k carries the 10-bit narrow-range level k/32,
        // i.e. full range (1023 k / 32 - 64) / 876; the output goes back to narrow range.
        // Points inside the narrow range (k = 3 .. 29); sub-blacks and super-whites are the model's own.
        const int points[][3] = {{3, 3, 3}, {8, 8, 8}, {16, 16, 16}, {24, 24, 24}, {28, 20, 12}, {10, 22, 29}};
        QJsonArray rgb;
        auto full = [](int k) { return (1023.0 * k / 32.0 - 64.0) / 876.0; };
        for (const auto& pt : points)
            rgb.append(QJsonArray{full(pt[0]), full(pt[1]), full(pt[2])});
        const QJsonArray want = ocioHlgToPq(rgb);
        ASSERT_EQ(want.size(), rgb.size());
        for (int i = 0; i < rgb.size(); ++i) {
            const int index = points[i][0] + 33 * points[i][1] + 1089 * points[i][2];
            for (int c = 0; c < 3; ++c) {
                const double x = want[i].toArray()[c].toDouble();
                const double narrow = (876.0 * x + 64.0) / 1023.0;
                // Half a 10-bit code of the 16-bit scale, beside the model's own 2e-4.
                EXPECT_NEAR(latched[3 * index + c], 65535.0 * narrow, 65535.0 * (0.5 / 1023 + 2e-4))
                    << "point " << i << " component " << c;
            }
        }
        _device->stop();
        _device->release();
        _device.reset();
    }
}

TEST_F(VeliaOnBoard, ConversionsLoadTheDesignTheirEngineChoiceNeeds)
{
    // Display-light HLG to SDR runs on engine build 3; "Render" goes back to the 3D-LUT design,
    // whose image the board reports after the load.
    TavoVeliaDevice& d = startDevice(kHlgToPqRender);
    EXPECT_EQ(peek(50), 0x10922400u);
    d.setVeliaConfig(veliaConfig(kHlgToSdrEngine));
    EXPECT_EQ(managerFile("firmware"), "tavo_ve_cfg3.sbt\n");
    EXPECT_EQ(peek(50), 0x10922403u);
    EXPECT_EQ(_firmware->loadedDevice(), 0x10922403u);
    // The engine registers were written on the new design, after the reload.
    EXPECT_EQ(engineWrites().size() % 16, 0u);
    EXPECT_FALSE(engineWrites().empty());
    d.setVeliaConfig(veliaConfig(kHlgToPqRender));
    EXPECT_EQ(managerFile("firmware"), "tavo_3dlut.sbt\n");
    EXPECT_EQ(peek(50), 0x10922400u);
    EXPECT_NE(latchedCube(), identityCube());
}

TEST_F(VeliaOnBoard, DisabledRenderPathLatchesTheIdentity)
{
    TavoVeliaDevice& d = startDevice(kHlgToPqRender);
    ASSERT_NE(latchedCube(), identityCube());
    QJsonObject json = QJsonDocument::fromJson(kHlgToPqRender).object();
    json.insert("enabled", false);
    const uint32_t loads = cubeLoads();
    d.setVeliaConfig(OAIVeliaConfig(QString::fromUtf8(QJsonDocument(json).toJson())));
    EXPECT_EQ(cubeLoads(), loads + 1);
    EXPECT_EQ(latchedCube(), identityCube());
    EXPECT_EQ(cubeInFrame(20), identityCube());
}

TEST_F(VeliaOnBoard, TripletPredictionAndLimitedCodes)
{
    TavoVeliaDevice& d = startDevice(kHlgToPqRender);
    struct Row {
        const char* request;
        int r, g, b; // expected codes; -1: only compared with the input
    };
    // Disabled: the input codes come back (up to the rounding of the range round trip).
    d.setVeliaConfig(veliaConfig(R"({"enabled": false, "implementation": "Render"})"));
    d.requestRGBTripletExpectedValue(QJsonDocument::fromJson(R"({"r": 940, "g": 2048, "b": 3760, "x": 5})").object());
    d.requestRGBTripletExpectedValue(QJsonDocument::fromJson(R"({"r": 40000, "g": -7, "b": 256})").object());
    ASSERT_EQ(_emitted.triplets.size(), 2u);
    const QJsonObject first = _emitted.triplets[0];
    EXPECT_NEAR(first.value("expectedR").toInt(), 940, 1);
    EXPECT_NEAR(first.value("expectedG").toInt(), 2048, 1);
    EXPECT_NEAR(first.value("expectedB").toInt(), 3760, 1);
    EXPECT_EQ(first.value("x").toInt(), 5);
    const QJsonObject second = _emitted.triplets[1];
    EXPECT_EQ(second.value("r").toInt(), 4095);
    EXPECT_EQ(second.value("g").toInt(), 0);
    EXPECT_NEAR(second.value("expectedR").toInt(), 4095, 1);
    EXPECT_NEAR(second.value("expectedG").toInt(), 0, 1);
    EXPECT_NEAR(second.value("expectedB").toInt(), 256, 1);
}

TEST_F(VeliaOnBoard, WhileStoppedNothingReachesTheCard)
{
    TavoVeliaDevice& d = startDevice(kHlgToPqRender);
    d.stop();
    _board->ResetCounters();
    const uint32_t loads = cubeLoads();
    d.setVeliaConfig(veliaConfig(kHlgToPqRender));
    d.setVeliaConfig(veliaConfig(kHlgToSdrEngine));
    EXPECT_EQ(cubeLoads(), loads);
    EXPECT_TRUE(engineWrites().empty());
    ASSERT_EQ(_emitted.pipelineTexts.size(), 2u);
    EXPECT_TRUE(_emitted.pipelineTexts[1].contains("HLG to SDR"));
}

TEST_F(VeliaOnBoard, DesignThatNeverArrivesIsLoadedOnceAndLeavesThePersonalityStopped)
{
    TavoVeliaDevice& d = startDevice(kHlgToPqRender);
    const uint32_t loadsBefore = _manager->Loads();
    // The manager reports success, but the card keeps showing another design.
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, {kvx3sim::FpgaManagerMode::WrongId, 0}));
    clearLines();
    d.setVeliaConfig(veliaConfig(kHlgToSdrEngine));
    EXPECT_EQ(managerLoadsAfterAnswer(loadsBefore + 1), loadsBefore + 1);
    EXPECT_GE(logged("bitfile load failed"), 1);
    EXPECT_EQ(_manager->LoadsWithDriverActive(), 0u);
    // Stopped: a further configuration reaches neither the loader nor the card.
    const uint32_t cubes = cubeLoads();
    d.setVeliaConfig(veliaConfig(kHlgToPqRender));
    EXPECT_EQ(_manager->Loads(), loadsBefore + 1);
    EXPECT_EQ(cubeLoads(), cubes);
}

TEST_F(VeliaOnBoard, StartedBeforeItsConfigurationItLoadsOnlyTheDesignTheConfigurationNeeds)
{
    // As at a switch: the personality starts on the 3D-LUT design, its configuration comes
    // with the first polling pass afterwards.
    const uint32_t loadsBefore = _manager->Loads();
    TavoVeliaDevice& d = startDevice();
    EXPECT_EQ(_manager->Loads(), loadsBefore);
    EXPECT_EQ(peek(50), 0x10922400u);
    d.setSdiInputState(OpenAPI::OAISDI(QStringLiteral(R"({"format": "1080p25"})")));
    QCoreApplication::processEvents();
    EXPECT_EQ(_manager->Loads(), loadsBefore);

    d.setVeliaConfig(veliaConfig(kHlgToSdrEngine));
    EXPECT_EQ(managerLoadsAfterAnswer(loadsBefore + 1), loadsBefore + 1);
    EXPECT_EQ(managerFile("firmware"), "tavo_ve_cfg3.sbt\n");
    EXPECT_EQ(peek(50), 0x10922403u);
    EXPECT_FALSE(engineWrites().empty());
}

TEST_F(VeliaOnBoard, StartedBeforeARenderConfigurationItKeepsTheLutDesign)
{
    const uint32_t loadsBefore = _manager->Loads();
    TavoVeliaDevice& d = startDevice();
    const uint32_t cubes = cubeLoads();
    d.setVeliaConfig(veliaConfig(kHlgToPqRender));
    EXPECT_EQ(_manager->Loads(), loadsBefore);
    EXPECT_EQ(peek(50), 0x10922400u);
    EXPECT_EQ(cubeLoads(), cubes + 1);
    EXPECT_NE(latchedCube(), identityCube());
}
