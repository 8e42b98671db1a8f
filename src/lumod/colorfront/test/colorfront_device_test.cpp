// The Colorfront personality on the simulated board: the cube the board latches for each
// kind of configuration, what the transform emits, and what a stopped personality leaves
// alone.
#include "engine_board.h"

#include "TavoColorfrontDevice.h"
#include "OAIFrameStore.h"
#include "OAIPipelineStages.h"
#include "OAIRouting.h"
#include "parametric_lut.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using OpenAPI::OAIColorfrontConfig;

namespace {

// A LUT set of the engine (65 points, zlib), written once by the engine tests' generator:
// every table holds one code of its own, listed in manifest.txt.
QString constantLutSet()
{
    // Both statics last for the whole test program, so one successful run of the generator serves
    // every test. After a failed run the flag stays false: the caller gets an empty string and the
    // next call tries again.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const int rc = QProcess::execute("/usr/bin/python3",
                                         {LUMOD_ENGINE_TEST_DIR "/make_lutset.py", dir.path(), "65",
                                          "constant", "--zlib", "all"});
        made = rc == 0;
    }
    return made ? dir.path() : QString();
}

// A line counts only when it splits at single spaces into exactly a name and a code. The result is
// -1 when the manifest cannot be opened or does not list the name.
int manifestCode(const QString& folder, const QString& name)
{
    QFile f(folder + "/manifest.txt");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == name.toLatin1())
            return parts[1].toInt();
    }
    return -1;
}

// The 16-bit output of a table code: the code's value 10^((c - 16000) / 3200) in 8.24,
// rounded to 16 bits.
uint16_t outputOfCode(int code)
{
    // Code 16000 gives 1.0 and so 65535; code 12800 gives 0.1, about 1677722 in 8.24, and so 6554.
    // From 0xFFFF80 up, adding 128 and shifting would reach 65536, which wraps to 0 in 16 bits,
    // hence the separate upper case.
    const int fixed = Float2Int(static_cast<float>(std::pow(10.0, (code - 16000) / 3200.0)));
    return fixed < 0 ? 0 : fixed >= 0xFFFF80 ? 65535 : static_cast<uint16_t>((fixed + 128) >> 8);
}

OAIColorfrontConfig boardConfig(const char* json)
{
    return OAIColorfrontConfig(QString::fromUtf8(json));
}

constexpr const char* kLiveSdrDefault = R"({"enabled": true, "mode": "Live", "liveMode": {"engine": "Default",
    "inDynRangeGamut": "SDR BT.709 100 Nits", "outDynRangeGamut": "SDR BT.709 100 Nits"}})";
constexpr const char* kTvPqToSdr = R"({"enabled": true, "mode": "TV", "tvMode": {"engine": "Default",
    "inDynRangeGamut": "PQ BT.2020", "outDynRangeGamut": "SDR BT.709", "clampToLegal": true}})";

// Holds one personality at a time, made by startDevice, together with a record of what it emitted.
// The connected lambdas point into that record, so the device has to be gone before the fixture
// is.
class ColorfrontOnBoard : public EngineBoard
{
protected:
    void TearDown() override
    {
        // The device goes first because the base TearDown releases and destroys the firmware
        // object that initialize was given.
        if (_device) {
            _device->stop();
            _device->release();
        }
        _device.reset();
        ::unsetenv("LUMOD_COLORFRONT_LUT_DIR");
        EngineBoard::TearDown();
    }

    // A started personality whose engine reads `folder`.
    TavoColorfrontDevice& startDevice(const QString& folder)
    {
        ::setenv("LUMOD_COLORFRONT_LUT_DIR", folder.toLocal8Bit().constData(), 1);
        // The folder variable is already set here, so the personality finds it however early it
        // looks.
        _device = std::make_unique<TavoColorfrontDevice>(settings());
        _emitted.watch(*_device);
        // EmittedSignals::watch does not connect this signal. Without the connection the delays
        // would stay empty, and the tests that expect no pause would prove nothing.
        QObject::connect(_device.get(), &TavoColorfrontDevice::delayPreview,
                         [this](int ms) { _emitted.delays.push_back(ms); });
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(_device->initialize(_firmware.get()));
        _device->start();
        // Drops what initialize and start emitted, so that a test sees only the effects of its own
        // calls. The record is assigned in place, so the connections stay valid.
        _emitted.clear();
        return *_device;
    }

    // The cube of a 2048 k lattice (65535 at k = 32): what an identity rendering gives.
    static std::vector<uint16_t> renderedIdentity()
    {
        // At k = 32 the product is 65536, which would wrap to 0, so it is held at 65535. At k = 16
        // this cube has 32768 where identityCube has trunc(32767.95) = 32767; that small
        // difference lets a test tell a rendered cube from the fixed identity.
        std::vector<uint16_t> cube;
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r)
                    for (int k : {r, g, b})
                        cube.push_back(static_cast<uint16_t>(std::min(k * 2048, 65535)));
        return cube;
    }

    std::unique_ptr<TavoColorfrontDevice> _device;
    EmittedSignals _emitted;
};

} // namespace

TEST_F(ColorfrontOnBoard, DisabledLoadsTheIdentityWithoutPausingThePreview)
{
    TavoColorfrontDevice& d = startDevice("/nonexistent/engine/");
    // Starting may load cubes too, so the count is compared with this baseline and not with zero.
    const uint32_t loads = cubeLoads();
    d.setColorfrontConfig(boardConfig(R"({"enabled": false, "mode": "TV"})"));
    EXPECT_EQ(cubeLoads(), loads + 1);
    EXPECT_EQ(latchedCube(), identityCube());
    EXPECT_TRUE(_emitted.delays.empty());
    EXPECT_TRUE(_emitted.lumaScales.empty());
    ASSERT_EQ(_emitted.pipelineTexts.size(), 1u);
    // One for the input line and one for the output line, although the mode names TV.
    EXPECT_EQ(_emitted.pipelineTexts[0].count("Disabled"), 2);
}

TEST_F(ColorfrontOnBoard, LiveSdrToSdrDefaultLatchesTheRenderedIdentity)
{
    TavoColorfrontDevice& d = startDevice(constantLutSet());
    const uint32_t loads = cubeLoads();
    d.setColorfrontConfig(boardConfig(kLiveSdrDefault));
    EXPECT_EQ(cubeLoads(), loads + 1);
    // Comparing with the 2048 k lattice shows that the engine rendered the cube; the fixed
    // identity would fail here.
    EXPECT_EQ(latchedCube(), renderedIdentity());
    EXPECT_EQ(_emitted.delays, std::vector<int>{200});
    EXPECT_EQ(_emitted.lumaScales, std::vector<float>{1.0f});
}

TEST_F(ColorfrontOnBoard, TvRowOnConstantTablesLatchesTheOutputTablesConstant)
{
    const QString folder = constantLutSet();
    ASSERT_FALSE(folder.isEmpty());
    const int code = manifestCode(folder, "TvMode2_Output_rec709_legal");
    // Also stops the test on the -1 that manifestCode returns for a missing entry.
    ASSERT_GT(code, 0);
    TavoColorfrontDevice& d = startDevice(folder);
    d.setColorfrontConfig(boardConfig(kTvPqToSdr));
    // The output table holds a single code, so each lattice point ends at the same value whatever
    // colour went in.
    EXPECT_EQ(latchedCube(), constantCube(outputOfCode(code)));
    EXPECT_EQ(_emitted.delays, std::vector<int>{200});
    EXPECT_EQ(_emitted.lumaScales, std::vector<float>{0.92f});
    ASSERT_EQ(_emitted.pipelineTexts.size(), 1u);
    EXPECT_TRUE(_emitted.pipelineTexts[0].contains("PQ BT.2020"));
}

TEST_F(ColorfrontOnBoard, MissingOrUnreadableTablesGiveTheIdentityAndAnError)
{
    struct Row {
        const char* what;
        const char* corrupt; // a file of the set overwritten with bytes that decode to nothing
        bool emptyFolder;
    };
    const Row rows[] = {{"folder without the set", nullptr, true},
                        {"undecodable output table", "TvMode2_Output_rec709_legal", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        if (!row.emptyFolder) {
            const QString source = constantLutSet();
            for (const QString& name : QDir(source).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(source + "/" + name, dir.path() + "/" + name));
            // The trailing wildcard also matches a file whose name continues after the given one,
            // for instance with an extension.
            for (const QString& name : QDir(dir.path()).entryList({QString(row.corrupt) + "*"})) {
                QFile f(dir.path() + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QByteArray(1000, 'x'));
            }
        }
        TavoColorfrontDevice& d = startDevice(dir.path());
        clearLines();
        const uint32_t loads = cubeLoads();
        d.setColorfrontConfig(boardConfig(kTvPqToSdr));
        // Even a failed rendering loads exactly one cube, the identity, so the card is not left
        // with an earlier one.
        EXPECT_EQ(cubeLoads(), loads + 1);
        EXPECT_EQ(latchedCube(), identityCube());
        EXPECT_EQ(logged("loading the identity cube"), 1);
        // TearDown sees only the last device. Without these steps the next startDevice would
        // construct a second personality while this one still runs, then destroy this one without
        // stop or release.
        _device->stop();
        _device->release();
        _device.reset();
    }
}

TEST_F(ColorfrontOnBoard, WhileStoppedOnlyTheConfigurationAndTheOverlayChange)
{
    TavoColorfrontDevice& d = startDevice(constantLutSet());
    d.stop();
    const uint32_t loads = cubeLoads();
    d.setColorfrontConfig(boardConfig(kLiveSdrDefault));
    // A stopped personality leaves the card alone, yet the overlay text below already shows the
    // new configuration.
    EXPECT_EQ(cubeLoads(), loads);
    EXPECT_TRUE(_emitted.delays.empty());
    ASSERT_EQ(_emitted.pipelineTexts.size(), 1u);
    EXPECT_TRUE(_emitted.pipelineTexts[0].contains("SDR BT.709 100 Nits"));
    // Started again, the stored configuration is what the next change renders.
    d.start();
    d.setColorfrontConfig(boardConfig(kLiveSdrDefault));
    EXPECT_EQ(latchedCube(), renderedIdentity());
}

TEST_F(ColorfrontOnBoard, TripletRequestIsAnsweredWithTheLimitedCodes)
{
    TavoColorfrontDevice& d = startDevice("/nonexistent/engine/");
    d.requestRGBTripletExpectedValue(
        QJsonDocument::fromJson(R"({"type": "rgbtriplet", "r": 100, "g": 40000, "b": -3, "x": 10})").object());
    // With no configuration set, the expected codes equal the limited ones: 40000 becomes 4095 and
    // -3 becomes 0, while "x" and "type" pass through.
    ASSERT_EQ(_emitted.triplets.size(), 1u);
    const QJsonObject answer = _emitted.triplets[0];
    EXPECT_EQ(answer.value("expectedR").toInt(), 100);
    EXPECT_EQ(answer.value("expectedG").toInt(), 4095);
    EXPECT_EQ(answer.value("expectedB").toInt(), 0);
    EXPECT_EQ(answer.value("x").toInt(), 10);
    EXPECT_EQ(answer.value("type").toString(), "rgbtriplet");
}

TEST_F(ColorfrontOnBoard, PipelineBypassLoadsTheIdentityAndKeepsTheOverlay)
{
    TavoColorfrontDevice& d = startDevice(constantLutSet());
    d.setColorfrontConfig(boardConfig(kLiveSdrDefault));
    ASSERT_EQ(latchedCube(), renderedIdentity());
    // Either flag alone must switch the bypass on. The second pass relies on the first having
    // restored the rendered cube at its end.
    for (const char* flag : {"pipelineBypassUser", "pipelineBypassButton"}) {
        SCOPED_TRACE(flag);
        OpenAPI::OAIRouting routing(QString("{\"%1\": true}").arg(flag));
        d.setRouting(routing);
        EXPECT_TRUE(d.bypassEnabled());
        EXPECT_EQ(latchedCube(), identityCube());
        _emitted.clear();
        d.setColorfrontConfig(boardConfig(kLiveSdrDefault));
        // A configuration that arrives during the bypass changes the overlay only; the card keeps
        // the identity.
        EXPECT_EQ(latchedCube(), identityCube());
        ASSERT_EQ(_emitted.pipelineTexts.size(), 1u);
        EXPECT_TRUE(_emitted.pipelineTexts[0].contains("SDR BT.709 100 Nits"));
        d.setRouting(OpenAPI::OAIRouting(QString("{}")));
        // Clearing the flag brings the rendered cube back without another setColorfrontConfig
        // call.
        EXPECT_EQ(latchedCube(), renderedIdentity());
    }
}

TEST_F(ColorfrontOnBoard, StagesAndFrameStoreTouchTheCardOnlyWhenTheyMatter)
{
    TavoColorfrontDevice& d = startDevice("/nonexistent/engine/");
    auto requests = [this] { return _board->RequestCount(48) + _board->RequestCount(49); };
    auto stages = [](const char* json) { return OpenAPI::OAIPipelineStages(QString::fromUtf8(json)); };
    auto frameStore = [](const char* json) { return OpenAPI::OAIFrameStore(QString::fromUtf8(json)); };
    int setUps = 0;
    // Set-ups are counted through this signal, so the rows below rely on one emission for each
    // set-up.
    QObject::connect(&d, &TavoColorfrontDevice::updateVideoFormat, [&setUps] { ++setUps; });

    // Puts the filter in a known state first; the baseline is taken afterwards, so whatever this
    // call does is not counted.
    d.setStages(stages(R"({"cscFilter": "Auto"})"));
    // Anything but the converter filter: no card access.
    uint64_t before = requests();
    d.setStages(stages(R"({"cscFilter": "Auto", "lut3d_1": {"enabled": true, "libraryEntry": 3}})"));
    EXPECT_EQ(requests(), before);
    d.setStages(stages(R"({"cscFilter": "Light"})"));
    EXPECT_GT(requests(), before);
    EXPECT_EQ(setUps, 0);

    struct Row {
        const char* json;
        int setUps; // device set-ups the update causes
    };
    // The rows run in order on one device, and each is judged against the state left by the row
    // before. Reordering them changes the expected counts.
    const Row rows[] = {
        {R"({"enabled": true, "format": "1080p25"})", 1},
        {R"({"enabled": true, "format": "1080p25"})", 0},  // same state, same format
        {R"({"enabled": true, "format": "1080p25", "dynamic": true})", 0},
        {R"({"enabled": true, "format": "720p50"})", 1},   // another format while on
        {R"({"enabled": false, "format": "720p50"})", 1},  // toggled off
        {R"({"enabled": false, "format": "1080p30"})", 0}, // off: the format does not matter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        setUps = 0;
        d.setFrameStore(frameStore(row.json));
        EXPECT_EQ(setUps, row.setUps);
    }
    d.stop();
    setUps = 0;
    // The last row left the store off, so this switches it on, which would cause a set-up if the
    // device were running.
    d.setFrameStore(frameStore(R"({"enabled": true, "format": "1080p25"})"));
    EXPECT_EQ(setUps, 0);
}
