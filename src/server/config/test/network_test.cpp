// Network devices, discovered systems and the Wi-Fi sections with the password file.
#include "store_fixture.h"

#include <sys/stat.h>

// Checks the network and Wi-Fi sections through the store's own calls: request bodies are parsed
// from JSON, applied, and compared with what the getters return. The Wi-Fi tests also look at the
// password file, its mode and the saved configuration. Steps within a test build on the ones
// before them, so their order matters.
TEST_F(StoreTest, NetworkDeviceAccessorsAndPartialUpdates)
{
    TavoConfig& store = open();
    const OAINetParams activeBefore = store.netActiveParamsAt(0);
    EXPECT_TRUE(store.insert(0, false, parse<OAINetParams>(R"({"address":"10.1.2.3"})")));
    EXPECT_EQ(store.netStagedParamsAt(0).getAddress(), "10.1.2.3");
    // The gateway was not part of the request, so its default has to stay.
    EXPECT_EQ(store.netStagedParamsAt(0).getGateway(), "192.168.1.1");
    EXPECT_EQ(json(store.netActiveParamsAt(0)), json(activeBefore));
    EXPECT_TRUE(store.insert(0, true, parse<OAINetParams>(R"({"dnsServer1":"9.9.9.9"})")));
    EXPECT_EQ(store.netActiveParamsAt(0).getDnsServer1(), "9.9.9.9");
    EXPECT_TRUE(store.insert(0, parse<OAINetStatus>(R"({"connected":true,"linkErrors":3})")));
    EXPECT_EQ(store.netStatusAt(0).getLinkErrors(), 3);
    EXPECT_EQ(store.netStatusAt(0).getDhcpState().asJson(), "Disabled");
    EXPECT_TRUE(store.insert(0, parse<OAINetConfig>(R"({"ipConfig":"Static"})")));
    EXPECT_EQ(store.netConfigAt(0).getIpChangeCommit(), 0);

    // Indexes outside the list.
    for (int index : {1, -1}) {
        // The list holds one device, so 1 is the first index past the end and -1 lies before the
        // start. Reads give an unset model and writes return false.
        SCOPED_TRACE(index);
        EXPECT_FALSE(store.netStatusAt(index).isSet());
        EXPECT_FALSE(store.netStagedParamsAt(index).isSet());
        EXPECT_FALSE(store.insert(index, false, parse<OAINetParams>(R"({"address":"1.1.1.1"})")));
        EXPECT_FALSE(store.insert(index, parse<OAINetConfig>(R"({"ipConfig":"DHCP"})")));
    }
    EXPECT_EQ(store.allNetDevices().size(), 1);
}

TEST_F(StoreTest, DiscoveredSystemsAreReplacedWhole)
{
    TavoConfig& store = open();
    QList<OAISystemDiscover> list{parse<OAISystemDiscover>(R"({"hostName":"a","port":80})"),
                                  parse<OAISystemDiscover>(R"({"hostName":"b"})")};
    EXPECT_TRUE(store.setAllSystemDiscovers(list));
    ASSERT_EQ(store.allSystemDiscovers().size(), 2);
    EXPECT_EQ(store.allSystemDiscovers()[1].getHostName(), "b");
    EXPECT_TRUE(store.setAllSystemDiscovers({}));
    EXPECT_TRUE(store.allSystemDiscovers().isEmpty());
}

TEST_F(StoreTest, WifiPasswordGoesToAnOwnerOnlyFileAndOnlyItsLengthIsKept)
{
    TavoConfig& store = open();
    const QString file = path("mnt/wifiPass");

    struct Case
    {
        const char* body;
        QByteArray fileAfter;
        // Counts characters, not bytes: "pässwörd" has 8 characters but takes 10 bytes in UTF-8.
        int lengthAfter;
    };
    // The rows run in turn on one store, and each expects the password left by the row before. The
    // row that sends a length of 40 without a password must change neither file nor length.
    const Case cases[] = {
        {R"({"wifiPassword":"pässwörd","wifiNetwork":"studio"})", "pässwörd", 8},
        // The placeholder row of one "-" per stored character leaves the password alone.
        {R"({"wifiPassword":"--------","wifiSecurity":"WPA2"})", "pässwörd", 8},
        // A password that merely starts with "-" is a new password.
        {R"({"wifiPassword":"-x-"})", "-x-", 3},
        {R"({"wifiPasswordLength":40})", "-x-", 3},
        {R"({"wifiPassword":""})", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_TRUE(store.setWiFiConfig(parse<OAIWiFiDeviceConfig>(c.body)));
        EXPECT_EQ(readFile("mnt/wifiPass"), c.fileAfter);
        EXPECT_EQ(store.wifiDeviceConfig().getWifiPasswordLength(), c.lengthAfter);
        EXPECT_EQ(store.wifiDeviceConfig().getWifiPassword(), "");
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // The mask drops the file type bits; 0600 is read and write for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(store.wifiDeviceConfig().getWifiNetwork(), "studio");
    EXPECT_EQ(store.wifiDeviceConfig().getWifiSecurity(), "WPA2");
    store.save();
    EXPECT_FALSE(readFile("config/secondaryConfig.json").contains("pässwörd"));
}

TEST_F(StoreTest, AFailedPasswordWriteFailsTheChange)
{
    QMap<QString, QVariant> o = options();
    // The folder does not exist, so the password file cannot be created. The first request below
    // carries no password and therefore still succeeds.
    o["mountConfigDir"] = path("no/such/folder");
    TavoConfig store(o);
    store.setWiFiConfig(parse<OAIWiFiDeviceConfig>(R"({"wifiNetwork":"before"})"));
    EXPECT_FALSE(store.setWiFiConfig(
        parse<OAIWiFiDeviceConfig>(R"({"wifiPassword":"newpassword","wifiNetwork":"after"})")));
    EXPECT_EQ(store.wifiDeviceConfig().getWifiPasswordLength(), 0);
    // The network name came in the same request as the failed password, so it must not be stored
    // either.
    EXPECT_EQ(store.wifiDeviceConfig().getWifiNetwork(), "before");
}
