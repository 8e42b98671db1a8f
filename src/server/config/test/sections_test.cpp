// Section reads, partial updates, load-time defaults and persistence of the store.
#include "store_fixture.h"

#include "sectionjson.h"

#include <QRegularExpression>
#include <functional>

namespace {

// The store's primary and secondary file contents as {"v2": sections}.
QByteArray configFile(const char* sections)
{
    // The sections text is pasted in unchanged, so it must itself be a JSON object: {"a":1} gives
    // {"v2":{"a":1}}. Its spacing survives, which lets a test compare a file byte for byte.
    return QByteArray("{\"v2\":") + sections + "}";
}

// Text that does not parse gives an empty object without an error, so a typing mistake in an
// expected change would read as "nothing changes".
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// One row of the partial-update test. The two std::function members hide the model type, which
// lets sections with different models share one array.
struct MergeCase
{
    // Goes into the trace, so a failure names the row it came from.
    const char* name;
    // Applies a request body to the store; returns the setter's result.
    std::function<bool(TavoConfig&, const char*)> put;
    // Returns the whole section, so that an unwanted change in a field that was not sent is
    // noticed too.
    std::function<QJsonObject(TavoConfig&)> get;
    // May hold input that must have no effect, such as a null or an unknown enum text; changes
    // then leaves it out.
    const char* body;
    // Members that change, merged member by member over the section before the request.
    const char* changes;
};

// The model type is deduced from the setter's parameter, so a row names just the setter and its
// body is parsed into the matching model.
template <class Model>
std::function<bool(TavoConfig&, const char*)> putWith(bool (TavoConfig::*setter)(const Model&))
{
    return [setter](TavoConfig& store, const char* body) {
        return (store.*setter)(parse<Model>(body));
    };
}

// Counterpart of putWith for const getters that return their model by value; the result is turned
// into JSON for the comparison.
template <class Model>
std::function<QJsonObject(TavoConfig&)> getWith(Model (TavoConfig::*getter)() const)
{
    return [getter](TavoConfig& store) { return (store.*getter)().asJsonObject(); };
}

} // namespace

TEST_F(StoreTest, PartialUpdatesChangeOnlyTheFieldsSent)
{
    // Where changes differs from body, the row sends something that must be accepted without
    // effect: a null "format", an empty "tvMode" or the unknown preview tap "SIDEWAYS". The setter
    // is expected to return true for these as well.
    const MergeCase cases[] = {
        {"sdi input", putWith(&TavoConfig::setSdiInputConfig), getWith(&TavoConfig::getSdiInputConfig),
         R"({"format":"1080p25"})", R"({"format":"1080p25"})"},
        {"sdi status", putWith(&TavoConfig::setSdiInputStatus), getWith(&TavoConfig::getSdiInputStatus),
         R"({"transfer":"HLG","bitDepth":"10 Bit"})", R"({"transfer":"HLG","bitDepth":"10 Bit"})"},
        {"output null field", putWith(&TavoConfig::setOutputConfig), getWith(&TavoConfig::getOutputConfig),
         R"({"hdmiBitDepth":"12 Bit","format":null})", R"({"hdmiBitDepth":"12 Bit"})"},
        {"one stage entry", putWith(&TavoConfig::setStages), getWith(&TavoConfig::getStages),
         R"({"lut3d_1":{"libraryEntry":7}})", R"({"lut3d_1":{"libraryEntry":7}})"},
        {"corrector member", putWith(&TavoConfig::setStages), getWith(&TavoConfig::getStages),
         R"({"lut1d_2":{"colorCorrector":{"gainRed":1.2}},"cscFilter":"Light"})",
         R"({"lut1d_2":{"colorCorrector":{"gainRed":1.2}},"cscFilter":"Light"})"},
        {"routing", putWith(&TavoConfig::setRouting), getWith(&TavoConfig::getRouting),
         R"({"mode":"Output"})", R"({"mode":"Output"})"},
        {"overlay user text", putWith(&TavoConfig::setOverlay), getWith(&TavoConfig::getOverlay),
         R"({"userTextLine1":"Cam A","location":"Top Left"})",
         R"({"userTextLine1":"Cam A","location":"Top Left"})"},
        {"pattern colour member", putWith(&TavoConfig::setCalibrationPattern),
         getWith(&TavoConfig::calibrationPattern), R"({"fgColor":{"red":512},"stamp":"x"})",
         R"({"fgColor":{"red":512},"stamp":"x"})"},
        {"pattern rectangle member", putWith(&TavoConfig::setCalibrationPattern),
         getWith(&TavoConfig::calibrationPattern), R"({"fgRect":{"width":0.5}})",
         R"({"fgRect":{"width":0.5}})"},
        {"library control", putWith(&TavoConfig::setLibraryControl), getWith(&TavoConfig::getLibraryControl),
         R"({"action":"StoreEntry","entry":3})", R"({"action":"StoreEntry","entry":3})"},
        {"capture filter", putWith(&TavoConfig::setAncCaptureFilter), getWith(&TavoConfig::ancCaptureFilter),
         R"({"enable":true,"dids":[65,66]})", R"({"enable":true,"dids":[65,66]})"},
        {"system status", putWith(&TavoConfig::setSystemStatus), getWith(&TavoConfig::systemStatus),
         R"({"updateMsg":["a","b"],"safeboot":true})", R"({"updateMsg":["a","b"],"safeboot":true})"},
        {"bbc stage", putWith(&TavoConfig::setBbcConfig), getWith(&TavoConfig::bbcConfig),
         R"({"lut3d_1":{"libraryEntry":3005}})", R"({"lut3d_1":{"libraryEntry":3005}})"},
        {"nbc proc amp member", putWith(&TavoConfig::setNbcConfig), getWith(&TavoConfig::nbcConfig),
         R"({"lut1d_1":{"procAmp":{"hue":10}}})", R"({"lut1d_1":{"procAmp":{"hue":10}}})"},
        {"aces mode", putWith(&TavoConfig::setAcesConfig), getWith(&TavoConfig::acesConfig),
         R"({"mode":"OCIO"})", R"({"mode":"OCIO"})"},
        {"colorfront tv tint", putWith(&TavoConfig::setColorfrontConfig),
         getWith(&TavoConfig::colorfrontConfig), R"({"tvMode":{"tint":3}})", R"({"tvMode":{"tint":3}})"},
        {"colorfront empty tv", putWith(&TavoConfig::setColorfrontConfig),
         getWith(&TavoConfig::colorfrontConfig), R"({"tvMode":{}})", "{}"},
        {"wifi status", putWith(&TavoConfig::setWiFiStatus), getWith(&TavoConfig::wifiDeviceStatus),
         R"({"connected":true,"networks":["a","b"]})", R"({"connected":true,"networks":["a","b"]})"},
        {"empty body", putWith(&TavoConfig::setFrameStore), getWith(&TavoConfig::getFrameStore), "{}", "{}"},
        {"unknown enum text", putWith(&TavoConfig::setRouting), getWith(&TavoConfig::getRouting),
         R"({"previewTap":"SIDEWAYS"})", "{}"},
    };
    TavoConfig& store = open();
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read afresh for each row, because the rows share one store and several of them change
        // the same section. The two corrector and entry rows for the stages, for example, build on
        // each other.
        const QJsonObject before = c.get(store);
        EXPECT_TRUE(c.put(store, c.body));
        // The merge goes down into nested objects: {"lut3d_1":{"libraryEntry":7}} replaces that
        // one number and expects the rest of the stage, and the other stages, to be as before.
        const QJsonObject expected = sectionjson::mergeDeep(before, object(c.changes));
        // Compared as compact text, so a failure prints both sections in full. QJsonObject keeps
        // its keys sorted, so the order in which members were set plays no part.
        EXPECT_EQ(QJsonDocument(c.get(store)).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
    }
}

TEST_F(StoreTest, EmptyListsReplaceStoredListsAndStatusKeepsItsAcesVersion)
{
    TavoConfig& store = open();
    store.setAncCaptureFilter(parse<OAIAncCaptureFilter>(R"({"enable":true,"dids":[65]})"));
    // An explicitly set empty list differs from a list that was not sent: it must replace the
    // stored one. The enable flag is not set here and so has to survive.
    OAIAncCaptureFilter filter;
    filter.setDids({});
    store.setAncCaptureFilter(filter);
    // An empty list is left out of the JSON, so the flag is what remains.
    EXPECT_EQ(json(store.ancCaptureFilter()), R"({"enable":true})");

    store.setWiFiStatus(parse<OAIWiFiDeviceStatus>(R"({"networks":["x"]})"));
    OAIWiFiDeviceStatus wifi;
    wifi.setNetworks({});
    store.setWiFiStatus(wifi);
    EXPECT_FALSE(store.wifiDeviceStatus().asJsonObject().contains("networks"));

    store.setAllStatus(parse<OAIStatus>(
        R"({"acesVersion":"9.9","veliaVersion":"2.0","deviceDieTemp":{"value":"40","label":"C"}})"));
    // The version 9.9 sent above is dropped in favour of the start-up value, while the Velia
    // version from the same request is taken.
    EXPECT_EQ(store.status().getAcesVersion(), "1.3.0");
    EXPECT_EQ(store.status().getVeliaVersion(), "2.0");
    // The die temperature is one reading: a new one replaces the old one whole.
    store.setAllStatus(parse<OAIStatus>(R"({"deviceDieTemp":{"value":"41"}})"));
    // The label "C" from the first reading must not linger beside the new value.
    EXPECT_EQ(json(store.status().getDeviceDieTemp()), R"({"value":"41"})");
}

TEST_F(StoreTest, OutputStatusReportsTheFormatOfAnEnabledFrameStore)
{
    struct Case
    {
        const char* frameStore;
        const char* expected;
    };
    // The fixed format of an enabled frame store wins over the reported one; with "Auto", or with
    // the frame store off, the reported 1080p25 passes through.
    const Case cases[] = {
        {R"({"enabled":true,"format":"UHDp50"})", "UHDp50"},
        {R"({"enabled":true,"format":"Auto"})", "1080p25"},
        {R"({"enabled":false,"format":"UHDp50"})", "1080p25"},
    };
    TavoConfig& store = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameStore);
        store.setFrameStore(parse<OAIFrameStore>(c.frameStore));
        // The same format is sent in each round, so a different result can only come from the
        // frame store setting.
        store.setOutputStatus(parse<OAIOutputConfig>(R"({"format":"1080p25"})"));
        EXPECT_EQ(store.getOutputStatus().getFormat().asJson(), c.expected);
    }
    // Turning the frame store on with a fixed format changes the output status at once.
    store.setFrameStore(parse<OAIFrameStore>(R"({"enabled":true,"format":"720p50"})"));
    // The last row left 1080p25 in the status and no new output status was sent, so 720p50 must
    // have come from setFrameStore itself.
    EXPECT_EQ(store.getOutputStatus().getFormat().asJson(), "720p50");
}

TEST_F(StoreTest, KeyedInsertsChooseTheStoreByExactKey)
{
    TavoConfig& store = open();
    // This exact spelling is the key that getSdiInputStatus reads.
    store.insert("sdiInputStatus", parse<OAISDI>(R"({"format":"1080p50"})"));
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    store.insert("SdiInputStatus", parse<OAISDI>(R"({"format":"720p60"})"));
    // A capital "S" makes it another key, so the status written before must be untouched.
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    store.save();
    // The differently spelt key went to the primary store and so to its file.
    EXPECT_EQ(pythonJson("config/primaryConfig.json")["v2"].toObject()["SdiInputStatus"]
                  .toObject()["format"].toString(), "720p60");
    // The correctly spelt key went to a different store and must not appear in the primary file.
    EXPECT_FALSE(pythonJson("config/primaryConfig.json")["v2"].toObject().contains("sdiInputStatus"));
}

TEST_F(StoreTest, FirstStartFillsEverySectionWithDefaults)
{
    // Set before the store opens, because the default host name is built from the serial number at
    // that time.
    setSerialNumber("TT1234567");
    TavoConfig& store = open();
    // The whole section is compared as text here and in the similar checks below, so a surplus or
    // missing member fails just as a wrong value does.
    EXPECT_EQ(json(store.getRouting()),
              R"({"mode":"Input","pipelineBypassButton":false,"pipelineBypassUser":false,"previewTap":"OUTPUT"})");
    EXPECT_EQ(json(store.getStages().getLut1d4()),
              R"({"colorCorrector":{"blackBlue":0,"blackGreen":0,"blackRed":0,"gainBlue":1,"gainGreen":1,)"
              R"("gainRed":1,"gammaBlue":0,"gammaGreen":0,"gammaRed":0,"unitsBlack":"IRE","unitsGain":"",)"
              R"("unitsGamma":""},"dynamic":false,"enabled":false,"libraryEntry":0,"procAmp":{"black":0,)"
              R"("gain":1,"hue":0,"sat":1,"unitsBlack":"IRE","unitsGain":"","unitsHue":"degrees","unitsSat":""}})");
    EXPECT_EQ(store.getStages().getTransferCharacteristic().asJson(), "SDR");
    EXPECT_EQ(json(store.calibrationPattern()),
              R"({"bgColor":{"blue":0,"depth":10,"green":0,"red":0},"fgColor":{"blue":0,"depth":10,)"
              R"("green":0,"red":0},"fgRect":{"height":1,"width":1,"xstart":0,"ystart":0}})");
    EXPECT_EQ(store.getOutputConfig().getSdiDownConvert().asJson(), "Follow Input");
    EXPECT_EQ(store.getOutputStatus().getHdmiFormat().asJson(), "Unknown");
    EXPECT_EQ(store.getOverlay().getLibraryEntry(), 1);
    // This switch gets no default: it has to be unset, which is not the same as false.
    EXPECT_FALSE(store.getOverlay().is_user_text_enabled_Set());
    EXPECT_EQ(store.veliaConfig().getClamping().asJson(), "-7 to 109 IRE");
    EXPECT_EQ(store.colorfrontConfig().getLiveMode().getPqOutputNitLevel(), 1000);
    EXPECT_EQ(store.acesConfig().getOcioSource().asJson(), "Camera Rec.709");
    // The default name is "Tintora", a hyphen and the serial number.
    EXPECT_EQ(store.systemConfig().getHostName(), "Tintora-TT1234567");
    EXPECT_DOUBLE_EQ(store.systemConfig().getFanSpeed(), 170.0);
    EXPECT_FALSE(store.isAuthEnabled());
    EXPECT_EQ(json(store.wifiDeviceConfig()),
              R"({"address":"","gateway":"","subnet":"","wifiControl":"Off","wifiIpChangeCommit":0,)"
              R"("wifiIpConfig":"DHCP","wifiNetwork":"","wifiPassword":"","wifiPasswordLength":0,)"
              R"("wifiRegion":"US","wifiSecurity":"None"})");
    // The default is a list with one empty name, not an empty list.
    EXPECT_EQ(store.wifiDeviceStatus().getNetworks(), QList<QString>{""});
    ASSERT_EQ(store.allNetDevices().size(), 1);
    EXPECT_EQ(store.netStagedParamsAt(0).getAddress(), "192.168.1.2");
    EXPECT_EQ(store.netConfigAt(0).getIpConfig().asJson(), "DHCP");
    // The capture filter has no defaults at all.
    EXPECT_EQ(json(store.ancCaptureFilter()), "{}");
    // An empty image reads back as no image; the text members are there and empty.
    EXPECT_EQ(json(store.getPreviewImage()), R"({"userData1":"","userData2":""})");
    EXPECT_EQ(store.getLibraryFromConfig("3dLutLibrary").size(), 16);
    // Preset lists hold 10 entries, while the LUT list above holds 16.
    EXPECT_EQ(store.getLibraryFromConfig("veliaPresetLibrary").size(), 10);

    store.save();
    const QJsonObject primary = pythonJson("config/primaryConfig.json")["v2"].toObject();
    EXPECT_TRUE(primary.contains("pipelineStages"));
    EXPECT_TRUE(primary.contains("buildInfo"));
    // Library lists live in the store but are left out of the saved file.
    EXPECT_FALSE(primary.contains("1dLutLibrary"));
    const QJsonObject secondary = pythonJson("config/secondaryConfig.json")["v2"].toObject();
    // Secondary sections sit one level deeper: the system section under "system" and "config", the
    // devices under "net" and "devices".
    EXPECT_TRUE(secondary["system"].toObject().contains("config"));
    EXPECT_EQ(secondary["net"].toObject()["devices"].toArray().size(), 1);
    // Saving must not create a status file when there was none.
    EXPECT_FALSE(QFile::exists(path("config/statusConfig.json")));
}

TEST_F(StoreTest, ADefaultHostNameIsValidWithoutSerialNumber)
{
    setSerialNumber("12345");  // too short to count
    // Without a usable serial number the hyphen goes too: the name is "Tintora", not "Tintora-".
    EXPECT_EQ(open().systemConfig().getHostName(), "Tintora");
}

TEST_F(StoreTest, LoadFillsOnlyWhatStoredSectionsLack)
{
    // The files must be in place before open(), which loads them. Their sections are incomplete in
    // different ways, so that each check below shows how deep the defaults reach: into a stage,
    // into a whole section, or not at all.
    writeFile("config/primaryConfig.json", configFile(R"({
        "pipelineStages": {"lut1d_1": {"libraryEntry": 5},
                           "lut3d_1": {"colorCorrector": {"gainRed": 1.2}}},
        "bbcConfig": {},
        "nbcConfig": {"lut3d_1": {"libraryEntry": 0}},
        "colorfrontConfig": {"tvMode": {"brightness": 0.5}},
        "overlay": {"enabled": true},
        "fileInfos": {"a": 1},
        "1dLutLibrary": [{"userName": "stale"}]})"));
    writeFile("config/secondaryConfig.json", configFile(R"({
        "system": {"config": {"identify": true, "reboot": true, "updateRequest": true,
                              "hostName": "studio-1"}},
        "net": {"devices": [{"config": {"ipConfig": "Static"}}, {"status": {"name": "eth1"}}]}})"));
    writeFile("config/statusConfig.json", configFile(R"({
        "preview": {"image": "AAEC", "userData1": "kept"},
        "sdiInputStatus": {"format": "1080p50"}})"));
    TavoConfig& store = open();

    const OAIStage lut1d1 = store.getStages().getLut1d1();
    // The stored entry 5 stays, while the enable flag and the corrector missing from the same
    // stage are filled in.
    EXPECT_EQ(lut1d1.getLibraryEntry(), 5);
    EXPECT_TRUE(lut1d1.is_enabled_Set() && !lut1d1.isEnabled());
    EXPECT_DOUBLE_EQ(lut1d1.getColorCorrector().getGainGreen(), 1.0);
    // A corrector is filled as a unit: one that exists, even with a single gain, gets no further
    // members.
    EXPECT_EQ(json(store.getStages().getLut3d1().getColorCorrector()), R"({"gainRed":1.2})");
    // The stored section is empty, so its stages get their defaults: 1000 for the 1D table and the
    // matrix, 3000 for the 3D table.
    EXPECT_EQ(store.bbcConfig().getLut1d1().getLibraryEntry(), 1000);
    EXPECT_EQ(store.bbcConfig().getM3x32().getLibraryEntry(), 1000);
    EXPECT_EQ(store.bbcConfig().getLut3d1().getLibraryEntry(), 3000);
    // A stored 0 is a value and not a gap, so no default replaces it.
    EXPECT_EQ(store.nbcConfig().getLut3d1().getLibraryEntry(), 0);
    EXPECT_EQ(store.nbcConfig().getLut1d1().getLibraryEntry(), 1000);
    // The stored TV mode is left with its one member, while the live mode, missing from the file,
    // gets its defaults.
    EXPECT_EQ(json(store.colorfrontConfig().getTvMode()), R"({"brightness":0.5})");
    EXPECT_DOUBLE_EQ(store.colorfrontConfig().getLiveMode().getHdrLogLook(), 0.5);
    EXPECT_TRUE(store.getOverlay().isEnabled());
    // An overlay section that exists is not completed.
    EXPECT_FALSE(store.getOverlay().is_user_text_line1_Set());

    const OAISystemConfig system = store.systemConfig();
    // Identify and reboot were stored as true and are cleared while loading, so an old request is
    // not carried out again; the update request is kept.
    EXPECT_FALSE(system.isIdentify());
    EXPECT_FALSE(system.isReboot());
    EXPECT_TRUE(system.isUpdateRequest());
    EXPECT_EQ(system.getHostName(), "studio-1");

    const QList<OAINetDevice> devices = store.allNetDevices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].getConfig().getIpConfig().asJson(), "Static");
    // Defaults complete the first device only; the second comes back with exactly the name that
    // was stored.
    EXPECT_EQ(devices[0].getStagedParams().getAddress(), "192.168.1.2");
    EXPECT_EQ(json(devices[1]), R"({"status":{"name":"eth1"}})");

    EXPECT_EQ(store.getPreviewImage().getUserData1(), "kept");
    // The preview section exists, so its missing second text is not added.
    EXPECT_FALSE(store.getPreviewImage().is_user_data2_Set());
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    // The input status, in contrast, is completed: the format comes from the file and the transfer
    // from the defaults.
    EXPECT_EQ(store.getSdiInputStatus().getTransfer().asJson(), "Auto");

    store.save();
    const QJsonObject primary = pythonJson("config/primaryConfig.json")["v2"].toObject();
    // Both sections were in the file that was loaded, so saving has to drop them.
    EXPECT_FALSE(primary.contains("fileInfos"));
    EXPECT_FALSE(primary.contains("1dLutLibrary"));
    // Saving must leave the status file byte for byte as written above, line breaks and
    // indentation included.
    EXPECT_EQ(readFile("config/statusConfig.json"),
              configFile(R"({
        "preview": {"image": "AAEC", "userData1": "kept"},
        "sdiInputStatus": {"format": "1080p50"}})"));
}

TEST_F(StoreTest, SettingsSurviveARestartAndConfigResetStartsEmpty)
{
    {
        // Each open() stands for a program start on the same folder; the blocks keep the reference
        // from one start out of the next.
        TavoConfig& store = open();
        store.setRouting(parse<OAIRouting>(R"({"mode":"Output"})"));
        store.setSystemConfig(parse<OAISystemConfig>(R"({"hostName":"edit-bay"})"));
        store.setSdiInputStatus(parse<OAISDI>(R"({"format":"1080p50"})"));
        store.save();
    }
    {
        TavoConfig& store = open();
        EXPECT_EQ(store.getRouting().getMode().asJson(), "Output");
        EXPECT_EQ(store.systemConfig().getHostName(), "edit-bay");
        // The input status was set before saving and is still lost: status values do not survive a
        // restart.
        EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "Unknown");
    }
    // Has to be set before open(), where the fixture hands it to the store.
    m_configReset = true;
    TavoConfig& store = open();
    EXPECT_EQ(store.getRouting().getMode().asJson(), "Input");
    EXPECT_EQ(store.systemConfig().getHostName(), "Tintora");
    store.save();
    // The saved file must hold the default as well; otherwise the old name could return at the
    // next start.
    EXPECT_EQ(pythonJson("config/secondaryConfig.json")["v2"].toObject()["system"]
                  .toObject()["config"].toObject()["hostName"].toString(), "Tintora");
}

TEST_F(StoreTest, ReinitKeepsStatusAndUnsavedSecondaryChangesAndRebuildsStatusRecord)
{
    TavoConfig& store = open();
    store.setSdiInputStatus(parse<OAISDI>(R"({"format":"1080p50"})"));
    store.setAllStatus(parse<OAIStatus>(R"({"systemBoardRevision":"B"})"));
    store.setSystemConfig(parse<OAISystemConfig>(R"({"hostName":"unsaved"})"));
    // Nothing is saved before this call, so whatever survives it was kept in memory and not read
    // from a file.
    store.init(false);
    EXPECT_EQ(store.getSdiInputStatus().getFormat().asJson(), "1080p50");
    // The board revision was set at run time; the status record is built anew, so the field is
    // unset again while the versions are back.
    EXPECT_FALSE(store.status().is_system_board_revision_Set());
    EXPECT_EQ(store.status().getAcesVersion(), "1.3.0");
    EXPECT_EQ(store.systemConfig().getHostName(), "unsaved");
}

TEST_F(StoreTest, BuildInformationAndStartupStatus)
{
    setSerialNumber("TT7654321");
    TavoConfig& store = open();
    const OAIBuildInfo info = store.buildInfo();
    EXPECT_EQ(info.getQtVersion(), QString::fromLatin1(qVersion()));
    // Build values differ from build to build, so their form is checked and not their content:
    // here four numbers joined by dots, as in 1.2.3.4.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(info.getAppVersion()).hasMatch())
        << info.getAppVersion().toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(info.getDate()).hasMatch())
        << info.getDate().toStdString();
    // Exactly 40 lowercase hexadecimal digits; a shortened revision or one with a suffix fails.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(info.getRepoident()).hasMatch())
        << info.getRepoident().toStdString();
    const OAIStatus status = store.status();
    EXPECT_EQ(status.getSystemSerialNumber(), "TT7654321");
    EXPECT_EQ(status.getSystemCatalogNumber(), "TBD");
    // A fresh record carries -1 here, not 0.
    EXPECT_EQ(status.getShutdownTime(), -1);
    EXPECT_EQ(status.getColorfrontEngineVersion(), "55234");
    EXPECT_EQ(status.getBbcLutVersion(), "1.7");
    // The start-up record leaves the die temperature unset until a reading is stored.
    EXPECT_FALSE(status.is_device_die_temp_Set());
    EXPECT_FALSE(status.getSystemDate().isEmpty());
}

TEST_F(StoreTest, StartupPresetActionRecallsThePresetOrTheDynamicLuts)
{
    struct Case
    {
        const char* body;
        const char* call;
    };
    // A positive number recalls that preset; 0 and a negative number both fall back to the dynamic
    // LUTs.
    const Case cases[] = {{R"({"startupPreset":3})", "preset:3"},
                          {R"({"startupPreset":0})", "dynamicLuts"},
                          {R"({"startupPreset":-2})", "dynamicLuts"}};
    TavoConfig& store = open();
    for (const Case& c : cases) {
        store.setSystemConfig(parse<OAISystemConfig>(c.body));
        // Storing the setting already triggers library scans, so the recorded calls are cleared to
        // leave just the start-up action.
        m_libraryCalls.clear();
        store.runStartupPreset();
        EXPECT_EQ(m_libraryCalls, QStringList{c.call}) << c.body;
    }
}

TEST_F(StoreTest, LibraryListsByTypeCode)
{
    TavoConfig& store = open();
    EXPECT_EQ(store.getConfigFileExt(), ".json");
    OAILibraryEntry entry;
    entry.setUserName("grade");
    EXPECT_TRUE(store.setLibraryEntry("3d", 0, entry));
    EXPECT_EQ(json(store.getLibraryEntry("3d", 0)), R"({"userName":"grade"})");
    // The list has 16 entries, numbered 0 to 15, so 16 is the first index past the end: reading
    // gives an empty entry and writing, further down, returns false.
    EXPECT_EQ(json(store.getLibraryEntry("3d", 16)), "{}");
    // Type codes are case-sensitive, so "3D" names no list.
    EXPECT_EQ(json(store.getLibraryEntry("3D", 0)), "{}");
    EXPECT_FALSE(store.setLibraryEntry("3d", 16, entry));
    EXPECT_FALSE(store.setLibraryEntry("xx", 0, entry));
    // The refused writes must not have made the list longer.
    EXPECT_EQ(store.getLibraryFromConfig("3dLutLibrary").size(), 16);
    // The number 1 is no entry, but it keeps its place as an unset one, so the entry behind it
    // stays at index 1.
    store.insertLibrary("matrixLibrary", QJsonArray{1, QJsonObject{{"fileName", "m.txt"}}});
    const QList<OAILibraryEntry> matrices = store.getLibraryFromConfig("matrixLibrary");
    ASSERT_EQ(matrices.size(), 2);
    EXPECT_FALSE(matrices[0].isSet());
    EXPECT_EQ(matrices[1].getFileName(), "m.txt");
}

TEST_F(StoreTest, KeptAnswersLastUntilAStoreChanges)
{
    TavoConfig& store = open();
    int made = 0;
    // Counts its own runs, which shows whether memoAnswer built the answer or returned a kept one.
    auto stages = [&store, &made]() {
        ++made;
        return QJsonDocument(store.getStages().asJsonObject()).toJson();
    };
    const QByteArray first = store.memoAnswer("stages", stages);
    EXPECT_EQ(store.memoAnswer("stages", stages), first);
    // Two requests but one run: the second answer was the kept one.
    EXPECT_EQ(made, 1);

    // Any store's change ends every kept answer: primary, secondary, status, and a reload.
    const std::function<void()> changes[] = {
        [&store] { store.setStages(parse<OAIPipelineStages>(R"({"lut1d_1":{"libraryEntry":7}})")); },
        [&store] { store.setSystemConfig(parse<OAISystemConfig>(R"({"hostName":"other"})")); },
        [&store] { store.setSdiInputStatus(parse<OAISDI>(R"({"format":"1080p50"})")); },
        [&store] { store.init(false); },
    };
    for (const auto& change : changes) {
        // Remembered for each change, because memoAnswer below also stores a new answer. The next
        // change therefore has a kept answer to end, and exactly one more run is expected per
        // round.
        const int before = made;
        change();
        store.memoAnswer("stages", stages);
        EXPECT_EQ(made, before + 1);
    }
    // After the last rebuild the kept answer must match the stages as they are now.
    EXPECT_EQ(store.memoAnswer("stages", stages), QJsonDocument(store.getStages().asJsonObject()).toJson());

    // An answer made while a store changes may hold the older state: it is not kept.
    made = 0;
    // The routing change runs inside the producer, so the store has changed by the time "old" is
    // returned.
    store.memoAnswer("racing", [&store, &made]() {
        ++made;
        store.setRouting(parse<OAIRouting>(R"({"pipelineBypassUser":true})"));
        return QByteArray("old");
    });
    // The key is the same, so a kept "old" would come back here; "new" and a count of 2 show that
    // the second producer ran.
    EXPECT_EQ(store.memoAnswer("racing", [&made]() { ++made; return QByteArray("new"); }), "new");
    EXPECT_EQ(made, 2);
}
