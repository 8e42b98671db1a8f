// The BBC and NBCU personalities on the simulated board: LUT sets from the extra-data folder
// in node 4, the configuration's nodes 1 and 2, and the websocket tables they take.
#include "lutsetdevice_fixture.h"
#include "lutset_fixture.h"
#include "lutsetfiles.h"

#include "TavoBbcDevice.h"
#include "TavoNbcDevice.h"
#include "tavosupport.h"

#include "kvx3devicescanner.h"

#include <cstring>
#include <limits>

using lutsettest::makeFolder;
using lutsettest::writeIoSetup;
using lutsettest::writeTable;

namespace {

OpenAPI::OAIBbcConfig bbcConfig(const OpenAPI::OAIStage& lut1d, const OpenAPI::OAIStage& m3x3,
                                const OpenAPI::OAIStage& lut3d)
{
    OpenAPI::OAIBbcConfig c;
    c.setLut1d1(lut1d);
    c.setM3x32(m3x3);
    c.setLut3d1(lut3d);
    return c;
}

// Only the gain departs from neutral, so it shows up unmixed on the matrix diagonal.
OpenAPI::OAIStage procAmp(double gain)
{
    OpenAPI::OAIStage s;
    s.setEnabled(true);
    s.setDynamic(false);
    s.setLibraryEntry(1000);
    OpenAPI::OAIProcAmp p;
    p.setGain(gain);
    p.setSat(1.0);
    p.setHue(0.0);
    p.setBlack(0.0);
    s.setProcAmp(p);
    return s;
}

} // namespace

// Writes LUT sets at the paths lutSetFolder gives, so tests and device agree on the folder layout.
class LutSetDeviceBoard : public LutSetDeviceTest
{
protected:
    // A set in the entry's folder: a table of the pattern and, unless `io` is null, an
    // "iosetup.json" with those arguments.
    void makeSet(int entry, const char* pattern, const QStringList* io)
    {
        const QString folder = lutsets::lutSetFolder(extraDir(), entry);
        ASSERT_TRUE(makeFolder(folder));
        ASSERT_TRUE(writeTable(folder + QStringLiteral("set.bin16b3d"), QString::fromLatin1(pattern)));
        if (io) {
            ASSERT_TRUE(writeIoSetup(folder + QStringLiteral("iosetup.json"), *io));
        }
    }
    QByteArray setTable(int entry)
    {
        // Reads the file back, so the expected bytes come from the script's output rather than
        // from a second computation.
        return fileBytes(lutsets::lutSetFolder(extraDir(), entry) + QStringLiteral("set.bin16b3d"));
    }

    // Every input value differs from its output counterpart, so a swap of the two descriptions
    // would show.
    const QStringList wideIo{QStringLiteral("input colorimetry=BT.2020"), QStringLiteral("input rgbRange=SMPTE Narrow"),
                             QStringLiteral("input transfer=HLG"), QStringLiteral("output colorimetry=BT.709"),
                             QStringLiteral("output rgbRange=SMPTE Full"), QStringLiteral("output transfer=SDR")};
};

TEST_F(LutSetDeviceBoard, ASetLatchesItsTableAndDescribesThePipeline)
{
    makeSet(3000, "warm", &wideIo);
    auto bbc = startDevice<TavoBbcDevice>();
    QString text;
    QObject::connect(bbc.get(), &TavoBbcDevice::setPipelineConfig,
                     [&](const OpenAPI::OAISDI&, QString t) { text = t; });
    const uint32_t before = loads(8);

    bbc->setBbcConfig(bbcConfig(stage(true, 0), stage(false, 0), stage(true, 3000)));

    EXPECT_EQ(latched(8), setTable(3000));
    EXPECT_EQ(loads(8), before + 1);
    EXPECT_TRUE(bbc->usePipelineConfig);
    // The six strings of wideIo arrive as enumeration values: input 3, 3, 3 and output 2, 2, 2.
    EXPECT_EQ(bbc->pipelineInputConfig.getColorimetry().getValue(), 3);
    EXPECT_EQ(bbc->pipelineInputConfig.getRgbRange().getValue(), 3);
    EXPECT_EQ(bbc->pipelineInputConfig.getTransfer().getValue(), 3);
    EXPECT_EQ(bbc->pipelineOutputConfig.getColorimetry().getValue(), 2);
    EXPECT_EQ(bbc->pipelineOutputConfig.getRgbRange().getValue(), 2);
    EXPECT_EQ(bbc->pipelineOutputConfig.getTransfer().getValue(), 2);
    EXPECT_EQ(text, QStringLiteral("< RGB CC:           Enabled                                  >\n"
                                   "< ProcAmp:          Disabled                                 >\n"
                                   "< BBC LUT:          SDR Scene > HLG, #4-1a                   >\n"));
    EXPECT_EQ(logged(QStringLiteral("BBC File")), 1);
    // The store mirrors the card.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&bbc->luts.lut3D), 215622), setTable(3000));
}

// Every row first applies good set 3000 and then one changed 3D stage. The latched table, the
// converter flag and the input colorimetry together tell whether the device kept the old set, took
// the new one or went to identity.
TEST_F(LutSetDeviceBoard, FaultsOfASetKeepOrResetTheTableAndTheConverters)
{
    enum Table { Kept, Identity, New };
    struct Row {
        const char* what;
        int entry;
        bool enabled;
        const char* warning; // null: none expected
        Table table;
        bool usePipelineConfig;
        int inColorimetry; // of the pipeline input after the row
    };
    // Entry 3000 is a good set (BT.2020 input) applied before each row.
    makeSet(3000, "warm", &wideIo);
    ASSERT_TRUE(makeFolder(lutsets::lutSetFolder(extraDir(), 3002)));
    // Either table would be valid alone; it is the pair that makes lutSetTablePath return an empty
    // path.
    ASSERT_TRUE(writeTable(lutsets::lutSetFolder(extraDir(), 3002) + QStringLiteral("a.bin16b3d"), QStringLiteral("index")));
    ASSERT_TRUE(writeTable(lutsets::lutSetFolder(extraDir(), 3002) + QStringLiteral("b.bin16b3d"), QStringLiteral("index")));
    ASSERT_TRUE(makeFolder(lutsets::lutSetFolder(extraDir(), 3003)));
    // One byte short of kLutSetTableBytes.
    ASSERT_TRUE(writeTable(lutsets::lutSetFolder(extraDir(), 3003) + QStringLiteral("a.bin16b3d"), QStringLiteral("index"), 215621));
    // The text breaks off after a complete "BT.709" member. The row expects 0 rather than 2, so
    // nothing of a broken file may be used.
    const QStringList badJson{QStringLiteral("--raw"), QStringLiteral("{\"input colorimetry\": \"BT.709\",")};
    makeSet(3004, "index", &badJson);
    makeSet(3005, "index", nullptr);
    // A complete set, so for the BBC device only its number, outside 3000..3999, can be the reason
    // to refuse it.
    makeSet(2001, "index", &wideIo);

    // The table and its description fail apart: 3004 and 3005 still load their tables. A broken
    // iosetup.json clears the colorimetry to 0, while a missing one leaves the 3 of set 3000.
    const Row rows[] = {
        {"missing folder", 3001, true, " Directory Not Found  ", Kept, false, 3},
        {"two tables", 3002, true, " Couldn't Open ", Kept, false, 3},
        {"wrong size", 3003, true, nullptr, Kept, false, 3},
        {"bad JSON", 3004, true, "is not a JSON object", New, true, 0},
        {"no iosetup.json", 3005, true, " Couldn't Open ", New, true, 3},
        {"an NBCU entry", 2001, true, nullptr, Kept, false, 3},
        {"entry 0", 0, true, nullptr, Identity, false, 1},
        {"disabled", 3000, false, nullptr, Identity, false, -1},
    };
    auto bbc = startDevice<TavoBbcDevice>();
    OpenAPI::OAISDI status;
    // 2 differs from the 3 that set 3000 puts on the pipeline input, so the disabled row can tell
    // the status from a left-over.
    status.setColorimetry(TavoSupport::oaiEnum<OpenAPI::OAIColorimetry>(2));
    bbc->sdiInputStatus = status;
    for (const Row& row : rows) {
        bbc->setBbcConfig(bbcConfig(stage(true, 0), stage(true, 0), stage(true, 3000)));
        // Without this a row could pass on what the row before left behind.
        ASSERT_EQ(latched(8), setTable(3000)) << row.what;
        ASSERT_TRUE(bbc->usePipelineConfig) << row.what;
        // Drops the lines of the good set, so the counts below belong to the row alone.
        clearLines();

        bbc->setBbcConfig(bbcConfig(stage(true, 0), stage(true, 0), stage(row.enabled, row.entry)));

        // New takes the table of the row's own entry, which holds the "index" pattern instead of
        // "warm".
        const QByteArray expected = row.table == Kept ? setTable(3000)
                                    : row.table == Identity ? identity3D()
                                                            : setTable(row.entry);
        EXPECT_EQ(latched(8), expected) << row.what;
        EXPECT_EQ(bbc->usePipelineConfig, row.usePipelineConfig) << row.what;
        if (row.warning) {
            EXPECT_EQ(logged(QString::fromLatin1(row.warning)), 1) << row.what;
        } else {
            EXPECT_EQ(logged(QStringLiteral(" Directory Not Found  ")) + logged(QStringLiteral(" Couldn't Open ")), 0)
                << row.what;
        }
        // Disabled: both descriptions are the SDI input status.
        const int inColorimetry = row.inColorimetry < 0 ? 2 : row.inColorimetry;
        EXPECT_EQ(bbc->pipelineInputConfig.getColorimetry().getValue(), inColorimetry) << row.what;
        if (row.inColorimetry < 0) {
            EXPECT_EQ(bbc->pipelineOutputConfig.asJson(), status.asJson()) << row.what;
        }
    }
}

// After a full set-up only node 2 changes. Nodes 1 and 4 must not be loaded again, while units 1
// to 3 are loaded with identity once more.
TEST_F(LutSetDeviceBoard, OnlyTheChangedStagesAreSetUpTheFixedNodesAlways)
{
    makeSet(2003, "warm", &wideIo);
    auto nbc = startDevice<TavoNbcDevice>();
    OpenAPI::OAINbcConfig config;
    config.setLut1d1(stage(true, 0));
    config.setM3x32(stage(true, 0));
    config.setLut3d1(stage(true, 2003));
    nbc->setNbcConfig(config);
    ASSERT_EQ(latched(8), setTable(2003));
    uint32_t before[9];
    for (unsigned unit : {0u, 1u, 2u, 3u, 8u})
        before[unit] = loads(unit);

    config.setM3x32(procAmp(1.25)); // only node 2
    nbc->setNbcConfig(config);

    EXPECT_EQ(loads(0), before[0]); // node 1 untouched
    EXPECT_EQ(loads(8), before[8]); // node 4 untouched
    for (unsigned unit : {1u, 2u, 3u}) {
        // The bytes alone would not prove a reload if the units already held identity, hence the
        // counter.
        EXPECT_EQ(loads(unit), before[unit] + 1) << unit;
        EXPECT_EQ(latched(unit), identity1D()) << unit;
    }
    EXPECT_NEAR(nbc->luts.matrix[0].coefficients[0], 1.25, 0.001); // green from green
    EXPECT_NEAR(nbc->luts.matrix[1].coefficients[0], 1.0, 1e-9);   // node 6 unity
    EXPECT_TRUE(nbc->usePipelineConfig);
}

// A stopped device still signals the overlay text but leaves the card alone. Its configuration is
// remembered as the current one, which is why setting the same again after the start loads
// nothing.
TEST_F(LutSetDeviceBoard, ConfigurationWhileStoppedIsOnlyKept)
{
    makeSet(2003, "warm", &wideIo);
    auto nbc = startDevice<TavoNbcDevice>();
    const QByteArray before = latched(8);
    nbc->stop();
    OpenAPI::OAINbcConfig config;
    config.setLut1d1(stage(true, 0));
    config.setM3x32(stage(true, 0));
    config.setLut3d1(stage(true, 2003));
    QString text;
    QObject::connect(nbc.get(), &TavoNbcDevice::setPipelineConfig, [&](const OpenAPI::OAISDI&, QString t) { text = t; });
    nbc->setNbcConfig(config);
    EXPECT_EQ(latched(8), before);
    EXPECT_TRUE(text.contains(QStringLiteral("< NBC LUT:          SDR > PQ DL, #4")));

    nbc->start();
    nbc->setNbcConfig(config); // the same configuration: node 4 is not set up again
    EXPECT_EQ(latched(8), before);
}

TEST_F(LutSetDeviceBoard, WebSocketTablesReachOnlyEnabledDynamicNodesOneAndTwo)
{
    auto bbc = startDevice<TavoBbcDevice>();
    OpenAPI::OAIPipelineStages stages;
    stages.setLut1d1(stage(false, 0, true)); // dynamic but disabled
    stages.setM3x32(stage(true, 0, true));
    stages.setLut1d2(stage(true, 0, true));
    bbc->setStages(stages);
    const uint32_t before0 = loads(0);

    QByteArray table(24580, '\0');
    memcpy(table.data(), "1DL1", 4);
    // A falling ramp, 4095 at entry 0 down to 0 at entry 4095, equal in all three components; it
    // lies in the 12-bit range and differs from identity.
    for (int i = 0; i < 4096 * 3; ++i) {
        const int16_t v = static_cast<int16_t>(4095 - i / 3);
        memcpy(table.data() + 4 + 2 * i, &v, 2);
    }
    bbc->setLutFromWebSocket(table);
    EXPECT_EQ(loads(0), before0); // disabled: not taken

    stages.setLut1d1(stage(true, 0, true));
    // The device must receive the changed stages first, since the local object alone alters
    // nothing.
    bbc->setStages(stages);
    const uint32_t enabledBefore = loads(0);
    bbc->setLutFromWebSocket(table);
    EXPECT_EQ(loads(0), enabledBefore + 1);
    EXPECT_EQ(latched(0), table.mid(4));

    QByteArray node3 = table;
    // Same payload under another tag: stage lut1d2 is enabled and dynamic, so only the tag can
    // stop it.
    memcpy(node3.data(), "1DL2", 4);
    const uint32_t node3Before = loads(1);
    bbc->setLutFromWebSocket(node3);
    EXPECT_EQ(loads(1), node3Before); // no table of node 3
    EXPECT_NE(latched(1), node3.mid(4));

    // Four rows of four floats. The 0.5 is expected in coefficient 8 and the 64 from the fourth
    // place of the same row in postOffset[0], so the coefficients are reordered, not copied
    // through.
    float m[16] = {0.5f, 0, 0, 64, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    QByteArray matrix("MTX2");
    matrix.append(reinterpret_cast<const char*>(m), sizeof m);
    bbc->setLutFromWebSocket(matrix);
    // Coefficients in the converter's order: [0] green from green ... [8] red from red.
    EXPECT_DOUBLE_EQ(bbc->luts.matrix[0].coefficients[8], 0.5);
    EXPECT_DOUBLE_EQ(bbc->luts.matrix[0].coefficients[0], 1.0);
    EXPECT_DOUBLE_EQ(bbc->luts.matrix[0].coefficients[2], 0.0); // green from red
    EXPECT_DOUBLE_EQ(bbc->luts.matrix[0].postOffset[0], 64.0);

    // Tables the stages cannot hold as they are: refused, the card and the container keep
    // what they had.
    QByteArray low = table;
    const int16_t minus100 = -100;
    // First component of entry 100, at byte 4 + 600; one negative value is enough to have the
    // whole table refused.
    memcpy(low.data() + 4 + 2 * 3 * 100, &minus100, 2);
    const uint32_t lowBefore = loads(0);
    bbc->setLutFromWebSocket(low);
    EXPECT_EQ(loads(0), lowBefore);
    EXPECT_EQ(latched(0), table.mid(4));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&bbc->luts.lut1D[0]), 24576), table.mid(4));
    const TavoMatrixContainer kept = bbc->luts.matrix[0];
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e9f}) {
        float w[16] = {bad, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        QByteArray wild("MTX2");
        wild.append(reinterpret_cast<const char*>(w), sizeof w);
        bbc->setLutFromWebSocket(wild);
        // Byte comparison of the whole container, so a partly applied matrix would show as well.
        EXPECT_EQ(memcmp(&bbc->luts.matrix[0], &kept, sizeof kept), 0) << bad;
    }
    // One line for the table and one for each of the three matrices.
    EXPECT_EQ(logged(QStringLiteral("refused")), 4);
}

// Tells whether applying a set also restores the crosspoint in front of node 4.
TEST_F(LutSetDeviceBoard, ANewSetReroutesInTheBbcPersonalityOnly)
{
    makeSet(3000, "warm", &wideIo);
    makeSet(2003, "warm", &wideIo);
    // A second handle on board 0 reads and changes the routing without going through the device
    // under test.
    CKVX3Card probe;
    ASSERT_TRUE(CKVX3DeviceScanner::GetDeviceAtIndex(0, probe));
    auto node4Source = [&] {
        KVX3OutputCrosspointID source = KVX3_XptBlack;
        EXPECT_TRUE(probe.GetConnectedOutput(KVX3_Xpt3DLUT1Input, source));
        return source;
    };
    struct Row {
        const char* what;
        bool bbc;
        KVX3OutputCrosspointID after;
    };
    const Row rows[] = {{"BBC", true, KVX3_XptLUT2Out}, {"NBCU", false, KVX3_XptBlack}};
    for (const Row& row : rows) {
        // A base pointer lets both personalities share the loop; the casts below are valid because
        // row.bbc also chose the class.
        std::unique_ptr<TavoLutSetDevice> device;
        if (row.bbc)
            device = startDevice<TavoBbcDevice>();
        else
            device = startDevice<TavoNbcDevice>();
        ASSERT_EQ(node4Source(), KVX3_XptLUT2Out) << row.what; // the set-up's routing
        // Breaks the route by hand. LUT2 output afterwards means the personality connected it
        // again, black that it left routing alone.
        probe.Connect(KVX3_Xpt3DLUT1Input, KVX3_XptBlack, false);
        const int entry = row.bbc ? 3000 : 2003;
        if (row.bbc)
            static_cast<TavoBbcDevice*>(device.get())->setBbcConfig(bbcConfig(stage(true, 0), stage(true, 0), stage(true, entry)));
        else {
            OpenAPI::OAINbcConfig config;
            config.setLut1d1(stage(true, 0));
            config.setM3x32(stage(true, 0));
            config.setLut3d1(stage(true, entry));
            static_cast<TavoNbcDevice*>(device.get())->setNbcConfig(config);
        }
        EXPECT_EQ(latched(8), setTable(entry)) << row.what;
        EXPECT_EQ(node4Source(), row.after) << row.what;
        // Releases the device before the next row starts one on the same board.
        device->release();
    }
}
