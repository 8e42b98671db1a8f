// The system configuration section, the soft and hard factory resets, and what they leave
// behind on disk (read back with Python's json module).
#include "store_fixture.h"

#include <QFileInfo>

namespace {

// Exercises factory resets and login switching on a store that works with real files.
// ResetTest::prepared changes settings, saves them and plants files where a hard reset looks for
// them; count tallies the login signals into this struct. The tests then trigger a reset through
// setSystemConfig and compare the getters, the files left on disk and the tallies, with
// savedSection reading back what a later save wrote.
struct SignalCounts
{
    int enabled = 0;
    int disabled = 0;
    int reset = 0;
};

// Signals emitted before this call are not counted, so call it after the set-up steps. The
// connected lambdas hold a reference, so counts must live until the last signal has been emitted.
void count(TavoConfig& store, SignalCounts& counts)
{
    QObject::connect(&store, &TavoConfig::authEnabled, [&counts] { ++counts.enabled; });
    QObject::connect(&store, &TavoConfig::authDisabled, [&counts] { ++counts.disabled; });
    QObject::connect(&store, &TavoConfig::authReset, [&counts] { ++counts.reset; });
}

} // namespace

class ResetTest : public StoreTest
{
protected:
    // A store with changed settings everywhere, saved, and files in every owned folder.
    TavoConfig& prepared(const char* ipConfig)
    {
        TavoConfig& store = open();
        store.setRouting(parse<OAIRouting>(R"({"mode":"Output"})"));
        store.setSystemConfig(parse<OAISystemConfig>(R"({"hostName":"bay-2"})"));
        store.setWiFiConfig(parse<OAIWiFiDeviceConfig>(R"({"wifiNetwork":"studio","wifiPassword":"secret12"})"));
        OAINetConfig config;
        config.setIpConfig(OAIIpConfig(QString::fromLatin1(ipConfig)));
        store.insert(0, config);
        store.insert(0, false, parse<OAINetParams>(R"({"address":"10.0.0.9"})"));
        // An input status belongs to neither reset level; both the soft and the DHCP hard reset
        // test expect 1080p50 afterwards.
        store.setSdiInputStatus(parse<OAISDI>(R"({"format":"1080p50"})"));
        // Saving here puts both configuration files on disk, which gives the resets something to
        // remove.
        store.save();
        writeFile("lib/library/3d/01/binary", "table");
        writeFile("presets/sp/01.preset", "preset");
        writeFile("logs/portad.log", "x");
        // The capitals and the "keep.txt" below probe the log filter: this file must go in a hard
        // reset, the text file must stay.
        writeFile("logs/OLD.LOG", "x");
        writeFile("logs/keep.txt", "x");
        writeFile("config/authPass", "hash");
        return store;
    }

    // Looks under "v2" for first and, when given, for second inside it. A missing name gives an
    // empty object instead of an error, so a misspelt section shows up as an empty value in the
    // comparison.
    QJsonObject savedSection(const char* file, const char* first, const char* second = nullptr)
    {
        QJsonObject v2 = pythonJson(QString::fromLatin1(file))["v2"].toObject();
        QJsonObject section = v2[first].toObject();
        return second ? section[second].toObject() : section;
    }
};

TEST_F(ResetTest, SoftResetRestoresThePrimarySectionsOnly)
{
    TavoConfig& store = prepared("Static");
    SignalCounts counts;
    count(store, counts);
    // The host name travels with the reset flag and has to be ignored, so "bay-2" is still
    // expected below.
    EXPECT_TRUE(store.setSystemConfig(parse<OAISystemConfig>(R"({"factoryPreset":true,"hostName":"new"})")));
    EXPECT_EQ(store.getRouting().getMode().asJson(), "Input");
    EXPECT_EQ(store.systemConfig().getHostName(), "bay-2");
    EXPECT_EQ(store.wifiDeviceConfig().getWifiNetwork(), "studio");
    EXPECT_EQ(store.netStagedParamsAt(0).getAddress(), "10.0.0.9");
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    // The counters can only grow, so a sum of zero proves that none of the three signals was
    // emitted.
    EXPECT_EQ(counts.reset + counts.enabled + counts.disabled, 0);
    for (const char* kept : {"lib/library/3d/01/binary", "presets/sp/01.preset", "logs/portad.log",
                             "mnt/wifiPass", "config/authPass"})
        EXPECT_TRUE(QFile::exists(path(kept))) << kept;

    store.save();
    EXPECT_EQ(savedSection("config/primaryConfig.json", "routing")["mode"].toString(), "Input");
    EXPECT_EQ(savedSection("config/secondaryConfig.json", "system", "config")["hostName"].toString(),
              "bay-2");
}

TEST_F(ResetTest, SoftResetKeepsUnsavedSystemChanges)
{
    TavoConfig& store = prepared("Static");
    // This change is left unsaved on purpose: a soft reset that reloaded the secondary store from
    // its file would lose it.
    store.setSystemConfig(parse<OAISystemConfig>(R"({"systemOrganizationName":"Post House"})"));
    store.setSystemConfig(parse<OAISystemConfig>(R"({"factoryPreset":true})"));
    EXPECT_EQ(store.systemConfig().getSystemOrganizationName(), "Post House");
}

TEST_F(ResetTest, HardResetRemovesOwnedFilesAndKeepsDhcpNetwork)
{
    TavoConfig& store = prepared("DHCP");
    // The device is kept as whole JSON text, so a change in any of its parts shows, not just one
    // in the address.
    const QByteArray devicesBefore = json(store.allNetDevices()[0]);
    SignalCounts counts;
    count(store, counts);
    // Both flags: the hard reset alone.
    EXPECT_TRUE(store.setSystemConfig(
        parse<OAISystemConfig>(R"({"factoryReset":true,"factoryPreset":true})")));
    EXPECT_EQ(counts.reset, 1);
    EXPECT_EQ(store.getRouting().getMode().asJson(), "Input");
    // The name "bay-2" is gone and the default is back, which shows that the secondary section was
    // reset as well.
    EXPECT_EQ(store.systemConfig().getHostName(), "Tintora");
    EXPECT_EQ(store.wifiDeviceConfig().getWifiNetwork(), "");
    EXPECT_EQ(json(store.allNetDevices()[0]), devicesBefore);
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    for (const char* gone : {"lib", "presets", "logs/portad.log", "logs/OLD.LOG", "mnt/wifiPass",
                             "config/authPass", "config/primaryConfig.json",
                             "config/secondaryConfig.json"})
        EXPECT_FALSE(QFileInfo::exists(path(gone))) << gone;
    EXPECT_TRUE(QFile::exists(path("logs/keep.txt")));
    // The library folder is removed, yet the list in the store is filled again with its 16
    // entries.
    EXPECT_EQ(store.getLibraryFromConfig("1dLutLibrary").size(), 16);

    store.save();
    const QJsonObject device =
        pythonJson("config/secondaryConfig.json")["v2"].toObject()["net"].toObject()["devices"]
            .toArray()[0].toObject();
    // The kept network must reach the new secondary file too, not just the store in memory.
    EXPECT_EQ(device["stagedParams"].toObject()["address"].toString(), "10.0.0.9");
    EXPECT_EQ(savedSection("config/secondaryConfig.json", "wifiConfig")["wifiPasswordLength"].toInt(), 0);
}

TEST_F(ResetTest, HardResetWithStaticNetworkRestoresNetworkDefaults)
{
    TavoConfig& store = prepared("Static");
    EXPECT_TRUE(store.setSystemConfig(parse<OAISystemConfig>(R"({"factoryReset":true})")));
    ASSERT_EQ(store.allNetDevices().size(), 1);
    EXPECT_EQ(store.netConfigAt(0).getIpConfig().asJson(), "DHCP");
    EXPECT_EQ(store.netStagedParamsAt(0).getAddress(), "192.168.1.2");
}

TEST_F(ResetTest, HardResetNeverRemovesBeyondItsFoldersAndReportsRefusals)
{
    // A library folder that is a link, and a preset folder holding the configuration folder.
    writeFile("outside/precious", "keep");
    // The first argument is the target and the second the link to create, so "liblink" points at
    // "outside".
    QFile::link(path("outside"), path("liblink"));
    writeFile("presets/x", "y");
    QFile::link(path("outside/precious"), path("logs/link.log"));
    QMap<QString, QVariant> o = options();
    o["libDir"] = path("liblink");
    o["presetDir"] = m_dir.path();
    TavoConfig store(o);
    // The two refused folders make the result false, but the reset carries on to the log folder,
    // as the link check below shows.
    EXPECT_FALSE(store.setSystemConfig(parse<OAISystemConfig>(R"({"factoryReset":true})")));
    EXPECT_EQ(readFile("outside/precious"), "keep");
    EXPECT_TRUE(QFile::exists(path("presets/x")));
    // The link in the log folder went, not what it pointed at.
    EXPECT_FALSE(QFileInfo(path("logs/link.log")).isSymLink());

    // A library folder with a link to the outside: the link goes, its target stays.
    QFile::link(path("outside"), path("lib/escape"));
    o = options();
    TavoConfig second(o);
    EXPECT_TRUE(second.setSystemConfig(parse<OAISystemConfig>(R"({"factoryReset":true})")));
    EXPECT_FALSE(QFileInfo::exists(path("lib")));
    EXPECT_EQ(readFile("outside/precious"), "keep");

    // An empty path is refused rather than taken as nothing to do, so the reset has to return
    // false.
    o["libDir"] = QString();
    TavoConfig third(o);
    EXPECT_FALSE(third.setSystemConfig(parse<OAISystemConfig>(R"({"factoryReset":true})")));
}

TEST_F(ResetTest, SystemConfigMergeAndLoginSignals)
{
    TavoConfig& store = open();
    SignalCounts counts;
    count(store, counts);
    // Drops the calls recorded while the store opened, so that the list checked below comes from
    // this one request.
    m_libraryCalls.clear();
    EXPECT_TRUE(store.setSystemConfig(parse<OAISystemConfig>(
        R"({"authenticationEnable":true,"fanSpeed":300,"refresh":true,"shutdown":true,)"
        R"("startupPreset":4,"reboot":true,"factoryReset":false})")));
    EXPECT_EQ(counts.enabled, 1);
    EXPECT_TRUE(store.isAuthEnabled());
    const OAISystemConfig stored = store.systemConfig();
    // The model bounds the speed to 0..255 when it reads the request.
    EXPECT_DOUBLE_EQ(stored.getFanSpeed(), 255.0);
    // Both fields were sent as true, but setSystemConfig does not copy them into the section.
    EXPECT_FALSE(stored.is_refresh_Set());
    EXPECT_FALSE(stored.is_shutdown_Set());
    EXPECT_FALSE(stored.isFactoryReset());
    EXPECT_EQ(stored.getStartupPreset(), 4);
    EXPECT_TRUE(stored.isReboot());
    // The order matters as well: system presets are scanned before the output presets.
    EXPECT_EQ(m_libraryCalls, (QStringList{"scan:sp", "scan:op"}));

    store.setSystemConfig(parse<OAISystemConfig>(R"({"authenticationEnable":false,"fanSpeed":100})"));
    store.setSystemConfig(parse<OAISystemConfig>(R"({"authenticationEnable":false})"));
    // The second request repeats the value already stored and still raises the count from 1 to 2:
    // the signal follows the request, not a change.
    EXPECT_EQ(counts.disabled, 2);
    EXPECT_DOUBLE_EQ(store.systemConfig().getFanSpeed(), 100.0);
    EXPECT_FALSE(store.isAuthEnabled());

    // The reboot request was stored as true above; init clears it, so it does not stay in force
    // after a reload.
    store.init(false);
    EXPECT_FALSE(store.systemConfig().isReboot());
}
