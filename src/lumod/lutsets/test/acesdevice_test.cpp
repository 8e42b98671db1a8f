// The ACES personality on the simulated board: AMF library entries in node 4, the camera-log
// decoder in node 1, every other node at identity, and the overlay's "AMF File:" line.
#include "lutsetdevice_fixture.h"
#include "lutset_fixture.h"
#include "test_support.h"

#include "TavoAcesDevice.h"
#include "amfentry.h"

#include <QDir>

#include <cstring>

using lutsettest::makeFolder;
using lutsettest::writeTable;
using testsupport::writeFile;

namespace {

OpenAPI::OAIAcesConfig acesConfig(bool enabled, int entry, bool decoder = false)
{
    OpenAPI::OAIAcesConfig c;
    c.setEnabled(enabled);
    c.setAmfLibraryEntry(entry);
    c.setEnableArriWvoLogC4Decoder(decoder);
    return c;
}

// The list is numbered from 1 like the entries, so library(5) covers entries 1 to 5 and 6 lies
// beyond it. The names differ from the AMF files makeEntry writes, which shows that the overlay
// takes its name from the folder.
QList<OpenAPI::OAILibraryEntry> library(int entries)
{
    QList<OpenAPI::OAILibraryEntry> list;
    for (int n = 1; n <= entries; ++n) {
        OpenAPI::OAILibraryEntry e;
        e.setFileName(QStringLiteral("entry%1.amf").arg(n));
        list.append(e);
    }
    return list;
}

// Each entry is three 16-bit values, 6 bytes: index 2048, component 2 is read at 6 x 2048 + 2 x 2
// = 12292. memcpy avoids an unaligned read.
int16_t entryOf(const QByteArray& table1D, int index, int component)
{
    int16_t v = 0;
    memcpy(&v, table1D.constData() + 6 * index + 2 * component, 2);
    return v;
}

} // namespace

// Runs one started ACES device per test and keeps the last overlay text it signalled; entries are
// written below the test's own library folder before a configuration names them.
class AcesDeviceBoard : public LutSetDeviceTest
{
protected:
    void SetUp() override
    {
        LutSetDeviceTest::SetUp();
        aces = startDevice<TavoAcesDevice>();
        // Connected after the start, so overlay stays empty until a test's own call makes the
        // device signal. Without a context object the lambda runs directly in the emitting call.
        QObject::connect(aces.get(), &TavoAcesDevice::setPipelineConfig,
                         [this](const OpenAPI::OAISDI&, QString t) { overlay = t; });
    }
    void TearDown() override
    {
        // The device was initialised with the firmware pointer, so it has to go before the base
        // class destroys the firmware.
        aces.reset();
        LutSetDeviceTest::TearDown();
    }

    QString entryFolder(int entry) const
    {
        // Two digits here, so entry 3 is ".../library/amf/03/"; the LUT-set folders use four.
        return libDir() + QStringLiteral("/library/amf/%1/").arg(entry, 2, 10, QLatin1Char('0'));
    }
    // An entry as the web server stores it: "binary", "info" and the AMF file.
    void makeEntry(int entry, const char* pattern, const QByteArray& info, int bytes = -1)
    {
        // A failing ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(makeFolder(entryFolder(entry)));
        ASSERT_TRUE(writeTable(entryFolder(entry) + QStringLiteral("binary"), QString::fromLatin1(pattern), bytes));
        ASSERT_TRUE(writeFile(entryFolder(entry) + QStringLiteral("info"), info));
        ASSERT_TRUE(writeFile(entryFolder(entry) + QStringLiteral("Show Look v2.amf"), "<aces:acesMetadataFile/>"));
        ASSERT_TRUE(writeFile(entryFolder(entry) + QStringLiteral("username"), "look"));
    }
    QByteArray entryTable(int entry) { return fileBytes(entryFolder(entry) + QStringLiteral("binary")); }
    static QString amfLine(const char* name)
    {
        return QStringLiteral("< AMF File:         %1 >\n").arg(QString::fromLatin1(name), -40);
    }

    std::unique_ptr<Exposed<TavoAcesDevice>> aces;
    QString overlay;
};

TEST_F(AcesDeviceBoard, AnEntryLatchesItsTableAndNamesItsAmf)
{
    makeEntry(3, "warm", "ACES Metadata File (AMF) Type\nInput ColorSpace ACEScct\n");
    aces->setAMFLibrary(library(5));
    const uint32_t before = loads(8);
    aces->setAcesConfig(acesConfig(true, 3));

    EXPECT_EQ(latched(8), entryTable(3));
    EXPECT_EQ(loads(8), before + 1);
    EXPECT_TRUE(aces->usePipelineConfig);
    EXPECT_EQ(overlay, amfLine("Show Look v2.amf"));
    for (unsigned unit : {0u, 1u, 2u, 3u})
        EXPECT_EQ(latched(unit), identity1D()) << unit;
    // Elements 0 and 4 lie on the diagonal of the 3 x 3 coefficients and element 1 off it, so
    // these values fit a unity matrix.
    EXPECT_DOUBLE_EQ(aces->luts.matrix[0].coefficients[0], 1.0);
    EXPECT_DOUBLE_EQ(aces->luts.matrix[1].coefficients[4], 1.0);
    EXPECT_DOUBLE_EQ(aces->luts.matrix[1].coefficients[1], 0.0);
}

// Each row starts from good entry 5 and then changes one thing, telling the cases that keep the
// latched table from those that fall back to identity.
TEST_F(AcesDeviceBoard, EntryFaults)
{
    enum Table { Kept, Identity };
    struct Row {
        const char* what;
        bool enabled;
        int entry;
        int libraryEntries;
        const char* warning;
        Table table;
        bool usePipelineConfig;
        const char* name;
    };
    makeEntry(1, "warm", "x\n");
    // One byte more than the 215622 of a full 3D table.
    makeEntry(2, "index", "x\n", 215623);
    ASSERT_TRUE(makeFolder(entryFolder(4))); // no "binary"
    const Row rows[] = {
        {"disabled", false, 1, 5, nullptr, Identity, true, "Not Enabled"},
        {"entry 0", true, 0, 5, " Entry Not Found  ", Identity, false, "Not Found"},
        {"beyond the list", true, 6, 5, nullptr, Kept, true, "Not Found"},
        {"empty list", true, 1, 0, nullptr, Kept, true, "Not Found"},
        {"wrong size", true, 2, 5, nullptr, Kept, true, "Not Found"},
        {"no binary", true, 4, 5, " File Not Found  ", Identity, false, "Not Found"},
    };
    makeEntry(5, "index", "x\n");
    for (const Row& row : rows) {
        aces->setAMFLibrary(library(5));
        aces->setAcesConfig(acesConfig(true, 5));
        ASSERT_EQ(latched(8), entryTable(5)) << row.what;
        clearLines();

        // The stored configuration is still entry 5 here, so a warning counted below stems from
        // the row's own configuration. With the empty list even entry 5 is out of range.
        aces->setAMFLibrary(library(row.libraryEntries)); // applies the stored configuration again
        aces->setAcesConfig(acesConfig(row.enabled, row.entry));

        EXPECT_EQ(latched(8), row.table == Kept ? entryTable(5) : identity3D()) << row.what;
        EXPECT_EQ(aces->usePipelineConfig, row.usePipelineConfig) << row.what;
        EXPECT_EQ(overlay, amfLine(row.name)) << row.what;
        if (row.warning) {
            EXPECT_EQ(logged(QString::fromLatin1(row.warning)), 1) << row.what;
        }
    }
}

// The decoder needs three things at once: the switch in the configuration, the LogC4 line in the
// entry's info and the decoder file. Each later row takes one away and expects node 1 at identity.
TEST_F(AcesDeviceBoard, CameraLogDecoderOnNodeOneWhenTheEntryAsksForIt)
{
    ASSERT_TRUE(makeFolder(extraDir() + QStringLiteral("/extra/5000")));
    ASSERT_TRUE(lutsettest::writeDecoder(lutsets::cameraLogDecoderPath(extraDir())));
    makeEntry(1, "warm", "ACES Metadata File (AMF) Type\nInput ColorSpace ARRI LogC4\n");
    makeEntry(2, "warm", "ACES Metadata File (AMF) Type\nInput ColorSpace ACEScct\n");
    aces->setAMFLibrary(library(2));

    struct Row {
        const char* what;
        int entry;
        bool decoder;
        bool decoderFile;
        bool onNodeOne;
    };
    const Row rows[] = {
        {"asked for and switched on", 1, true, true, true},
        {"switched off", 1, false, true, false},
        {"entry without the line", 2, true, true, false},
        {"decoder file missing", 1, true, false, false},
    };
    for (const Row& row : rows) {
        // The removal is not undone, so a row that needs the file has to stand before this one.
        if (!row.decoderFile)
            QFile::remove(lutsets::cameraLogDecoderPath(extraDir()));
        aces->setAcesConfig(acesConfig(true, 0)); // a different configuration in between
        aces->setAcesConfig(acesConfig(true, row.entry, row.decoder));
        const QByteArray node1 = latched(0);
        if (row.onNodeOne) {
            // The fixture's decoder, 0.05 + 0.9 x^0.6, at 4096 entries of 12 bits.
            EXPECT_NEAR(entryOf(node1, 0, 0), 204.75, 1.0) << row.what;
            // x = 1 gives 0.95 x 4095 = 3890.25; the first entry is 0.05 x 4095 = 204.75.
            EXPECT_NEAR(entryOf(node1, 4095, 1), 3890.25, 1.0) << row.what;
            EXPECT_NEAR(entryOf(node1, 2048, 2), 2636.6, 2.0) << row.what;
        } else {
            EXPECT_EQ(node1, identity1D()) << row.what;
        }
        for (unsigned unit : {1u, 2u, 3u})
            EXPECT_EQ(latched(unit), identity1D()) << row.what << " unit " << unit;
    }
}

// While stopped, neither call may reach the card or signal an overlay. After the start the library
// alone is enough, because the configuration set earlier was kept.
TEST_F(AcesDeviceBoard, StoppedDeviceKeepsTheConfigurationForTheNextLibrary)
{
    makeEntry(1, "warm", "x\n");
    const QByteArray before = latched(8);
    aces->stop();
    aces->setAcesConfig(acesConfig(true, 1));
    aces->setAMFLibrary(library(1));
    EXPECT_EQ(latched(8), before);
    EXPECT_TRUE(overlay.isEmpty());

    aces->start();
    aces->setAMFLibrary(library(1));
    EXPECT_EQ(latched(8), entryTable(1));
    EXPECT_EQ(overlay, amfLine("Show Look v2.amf"));
}

TEST_F(AcesDeviceBoard, WebSocketTakesOnlyNodeOneAndTwo)
{
    OpenAPI::OAIPipelineStages stages;
    // Both stages are enabled and dynamic, so when the "1DL3" table is ignored the tag must be the
    // reason.
    for (auto set : {&OpenAPI::OAIPipelineStages::setLut1d1, &OpenAPI::OAIPipelineStages::setLut1d3})
        (stages.*set)(stage(true, 0, true));
    aces->setStages(stages);
    QByteArray table(24580, '\x02');
    memcpy(table.data(), "1DL3", 4);
    const uint32_t before = loads(2);
    aces->setLutFromWebSocket(table);
    EXPECT_EQ(loads(2), before);

    memcpy(table.data(), "1DL1", 4);
    aces->setLutFromWebSocket(table);
    EXPECT_EQ(latched(0), table.mid(4));
}
