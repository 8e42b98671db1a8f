// Section defaults, filled into every field a section lacks at each load of the store. A
// nested object counts as one field: built whole when absent, left as it is when present.
#include "tavoconfig.h"

#include "sectionjson.h"
#include "sectionkeys.h"
#include "qt/sysstatus.h"

#include <QMutex>

#include <map>

using sectionjson::filled;
using sectionjson::objectFromText;

namespace {

// table() parses this text on first use, so a syntax slip shows up at run time and not at build
// time. A stage that arrives with a colorCorrector holding only gainRed keeps just that member,
// because the object is already present; a stage without one gets all twelve members. The
// libraryEntry of 0 is replaced by stageDefaults() for the LUT-set sections.
const char* const kStageDefaults = R"json({
    "enabled": false, "dynamic": false, "libraryEntry": 0,
    "colorCorrector": {"blackRed": 0.0, "blackGreen": 0.0, "blackBlue": 0.0,
                       "gainRed": 1.0, "gainGreen": 1.0, "gainBlue": 1.0,
                       "gammaRed": 0.0, "gammaGreen": 0.0, "gammaBlue": 0.0,
                       "unitsBlack": "IRE", "unitsGain": "", "unitsGamma": ""},
    "procAmp": {"black": 0.0, "gain": 1.0, "hue": 0.0, "sat": 1.0,
                "unitsBlack": "IRE", "unitsGain": "", "unitsHue": "degrees", "unitsSat": ""}})json";

const char* const kPipelineDefaults = R"json({
    "inColorimetry": "BT.709", "inRange": "SMPTEFull", "outColorimetry": "BT.709",
    "outRange": "SMPTEFull", "transferCharacteristic": "SDR", "cscFilter": "None"})json";

const char* const kSdiDefaults = R"json({
    "colorSpace": "Auto", "rgbRange": "Auto", "bitDepth": "Auto", "scanMode": "Auto",
    "sdiMode3g": "Auto", "colorimetry": "Auto", "transfer": "Auto", "format": "Unknown"})json";

const char* const kOutputDefaults = R"json({
    "colorSpace": "Auto", "rgbRange": "Auto", "bitDepth": "Auto", "scanMode": "Auto",
    "colorimetry": "Auto", "transfer": "Auto", "format": "Unknown", "sdiFormat": "Unknown",
    "sdiDownConvert": "Follow Input", "sdiMode3g": "Auto", "hdmiFormat": "Unknown",
    "hdmiConnection": "Auto", "hdmiCrop4k2k": "Auto", "hdmiDownConvert": "Follow Input",
    "hdmiColorSpace": "Auto", "hdmiBitDepth": "Auto"})json";

const char* const kRoutingDefaults = R"json({
    "mode": "Input", "previewTap": "OUTPUT",
    "pipelineBypassButton": false, "pipelineBypassUser": false})json";

const char* const kLibraryControlDefaults = R"json({
    "library": "1D LUT", "action": "Idle", "entry": 0, "data": "", "errorMsg": ""})json";

const char* const kFrameStoreDefaults = R"json({
    "enabled": false, "dynamic": false, "imageName": "", "timecodeAppended": false,
    "fileType": "TIFF", "libraryEntry": 0, "format": "Auto", "convert": "VideoConvertActual",
    "rgbRange": "Auto"})json";

// userTextEnabled, userTextLine1 and userTextLine2 have no entry here although setOverlay()
// accepts them, so they stay unset until a caller sends them.
const char* const kOverlayDefaults = R"json({
    "enabled": false, "inVpidFormat": false, "inVpidRange": false, "inVpidHdr": false,
    "inVpidBitDepth": false, "outVpidFormat": false, "outVpidRange": false,
    "outVpidHdr": false, "outVpidBitDepth": false, "timeCode": false, "closedCaption": false,
    "pipelineConfig": false, "location": "Bottom Center", "userOverlayEnabled": false,
    "libraryEntry": 1})json";

const char* const kNetConfigDefaults = R"json({"ipConfig": "DHCP", "ipChangeCommit": 0})json";

const char* const kNetStatusDefaults = R"json({
    "name": "", "mac": "", "connected": false, "dhcpState": "Disabled",
    "interfaceSetupState": "Uninitialized", "ipAddressOffered": "", "linkErrors": 0,
    "linkState": "", "lldpName": "", "lldpChassisId": "", "lldpPortId": ""})json";

// The same six fields as the staged set, but all blank and with address included, because no value
// here depends on the device index.
const char* const kActiveParamsDefaults = R"json({
    "address": "", "subnet": "", "gateway": "", "dnsServer1": "", "dnsServer2": "",
    "dnsSearch": ""})json";

// address is left out on purpose: it differs by device index and is added by filloutDefaults() for
// the staged parameters.
const char* const kStagedParamsDefaults = R"json({
    "subnet": "255.255.255.0", "gateway": "192.168.1.1", "dnsServer1": "", "dnsServer2": "",
    "dnsSearch": ""})json";

// The empty password and the length 0 belong together: setWiFiConfig() compares an incoming
// password with a row of dashes of the stored length, so both members must describe the same
// state.
const char* const kWifiConfigDefaults = R"json({
    "wifiControl": "Off", "wifiNetwork": "", "wifiPassword": "", "wifiPasswordLength": 0,
    "wifiRegion": "US", "wifiSecurity": "None", "wifiIpConfig": "DHCP", "address": "",
    "subnet": "", "gateway": "", "wifiIpChangeCommit": 0})json";

// networks starts as a list with one empty name. An empty list is not written to JSON, so it would
// leave the member absent.
const char* const kWifiStatusDefaults = R"json({
    "name": "", "mac": "", "address": "", "subnet": "", "gateway": "", "networks": [""],
    "connected": false, "dhcpState": "Disabled", "interfaceSetupState": "Uninitialized",
    "ipAddressOffered": "", "linkState": "", "wifiDongleState": "", "authenticationState": ""})json";

// hostName is missing because it is worked out from the serial number at fill time. identify and
// reboot are missing because they are forced to false after the fill, whatever was stored.
const char* const kSystemConfigDefaults = R"json({
    "systemOrganizationName": "", "ssdpEnable": true, "updateRequest": false,
    "factoryReset": false, "factoryPreset": false, "transformMode": "LUT",
    "previewAncEnable": false, "authenticationEnable": false, "fanSpeed": 170.0,
    "startupPreset": 0})json";

// updateMsg has no default, so the message list stays absent until addStatusMessage() or
// setSystemStatus() provides one.
const char* const kSystemStatusDefaults = R"json({
    "safebootVersion": "", "mainbootVersion": "", "runningVersion": "", "safeboot": false,
    "transformModeChanging": false, "transformModeTimestamp": ""})json";

const char* const kAcesDefaults = R"json({
    "enabled": false, "mode": "AMF", "amfLibraryEntry": 0, "ocioSource": "Camera Rec.709",
    "ocioDisplayView": "Rec.1886 Rec.709 - Display/ACES 1.0 - SDR Video",
    "enableArriWVOLogC4Decoder": false})json";

// tvMode and liveMode each count as one field. A section stored with a tvMode but no liveMode
// keeps its tvMode untouched and receives the complete liveMode from here. A member newly added
// inside either object therefore reaches only sections that lack that whole object. The gamut
// names in liveMode carry a "100 Nits" suffix that those in tvMode do not, so the two sets of
// values are not interchangeable.
const char* const kColorfrontDefaults = R"json({
    "enabled": false, "inDynRangeGamut": "SDR BT.709", "outDynRangeGamut": "SDR BT.709",
    "mode": "TV",
    "tvMode": {"engine": "Default", "inDynRangeGamut": "SDR BT.709",
               "outDynRangeGamut": "SDR BT.709", "brightness": 0, "highlight": 0,
               "colorfulness": 0, "superHighlight": 0, "roundtrip": false,
               "clampToLegal": false, "colorCorrector": false,
               "liftMaster": 0, "liftRed": 0, "liftGreen": 0, "liftBlue": 0,
               "gammaMaster": 1, "gammaRed": 1, "gammaGreen": 1, "gammaBlue": 1,
               "gainMaster": 1, "gainRed": 1, "gainGreen": 1, "gainBlue": 1,
               "saturation": 1, "cameraCorrection": false,
               "exposure": 0, "colorTemp": 0, "tint": 0},
    "liveMode": {"engine": "Default", "inDynRangeGamut": "SDR BT.709 100 Nits",
                 "outDynRangeGamut": "SDR BT.709 100 Nits", "sdrPreview": false,
                 "hdrAmount": 0, "ambLightComp": 0, "hdrLogLook": 0.5, "sdrSoftness": 0,
                 "liftMaster": 0, "liftRed": 0, "liftGreen": 0, "liftBlue": 0,
                 "gammaMaster": 1, "gammaRed": 1, "gammaGreen": 1, "gammaBlue": 1,
                 "gainMaster": 1, "gainRed": 1, "gainGreen": 1, "gainBlue": 1,
                 "saturation": 1, "exposure": 0, "colorTemp": 0, "tint": 0,
                 "pqOutputNitLevel": 1000, "p3ColorspaceClamp": false, "bt2408Mode": 0}})json";

const char* const kVeliaDefaults = R"json({
    "enabled": false, "gammaComp": false, "conversion": "HLG to SDR",
    "mode": "Display Light", "method": "Max(RGB)", "sourceRange": "Narrow", "hdrRef": 75.0,
    "sdrRef": 100.0, "hdrPeak": 1000, "sdrEotf": "2.4 Gamma", "preKnee": 100.0,
    "preAmount": 0.0, "postKnee": 100.0, "postAmount": 0.0, "clamping": "-7 to 109 IRE",
    "implementation": "Engine"})json";

// The stamp member that setCalibrationPattern() accepts has no default and stays unset until it is
// sent.
const char* const kCalibrationDefaults = R"json({
    "bgColor": {"depth": 10, "blue": 0, "green": 0, "red": 0},
    "fgColor": {"depth": 10, "blue": 0, "green": 0, "red": 0},
    "fgRect": {"xstart": 0.0, "ystart": 0.0, "width": 1.0, "height": 1.0}})json";

// Each table parsed once; map nodes stay where they are, so references remain valid.
const QJsonObject& table(const char* text)
{
    // The lock covers both the lookup and the first parse, so two threads asking for the same
    // table cannot insert into the map at once. It is released on return; reading the result
    // afterwards needs no lock because an entry is not changed once it is in the map.
    static QMutex mutex;
    // The key is the pointer, not the text it points to. Callers must pass one of the constants
    // above, whose addresses last as long as the program; a temporary buffer could later share its
    // address with other text and get the wrong table.
    static std::map<const char*, QJsonObject> parsed;
    QMutexLocker lock(&mutex);
    auto found = parsed.find(text);
    if (found == parsed.end())
        found = parsed.emplace(text, objectFromText(text)).first;
    // The reference is const and shared by all callers. Whoever needs an extra or different
    // default takes a copy first, as stageDefaults() does.
    return found->second;
}

// "Tintora-" and the serial number; without a serial number "Tintora" alone, since a host
// name must not end in a dash.
QString defaultHostName()
{
    // An invalid variant and a valid but empty serial number both end as empty text and give the
    // plain name. A serial number "0042" gives "Tintora-0042".
    const QVariant serial = orvu::SysStatus::tintoraSerialNumber();
    const QString text = serial.isValid() ? serial.toString() : QString();
    return text.isEmpty() ? QStringLiteral("Tintora") : QStringLiteral("Tintora-") + text;
}

// Stage defaults with a section's own built-in library entry.
QJsonObject stageDefaults(int libraryEntry)
{
    // This must be a copy and not a reference: the insert below would otherwise alter the defaults
    // of every ordinary pipeline stage as well. QJsonObject shares its data until written to, so
    // the copy costs little.
    QJsonObject defaults = table(kStageDefaults);
    defaults.insert(QStringLiteral("libraryEntry"), libraryEntry);
    return defaults;
}

// Fills the three stages of a LUT-set section; stages without a library entry get the
// section's built-in one.
template <class Section>
void fillLutSetStages(Section& section, int lut1d1Entry, int m3x32Entry, int lut3d1Entry)
{
    // Starting from the section's full JSON keeps members other than the three stages as they were
    // when the model is rebuilt at the end.
    QJsonObject json = section.asJsonObject();
    const std::pair<const char*, int> stages[] = {
        {"lut1d_1", lut1d1Entry}, {"m3x3_2", m3x32Entry}, {"lut3d_1", lut3d1Entry}};
    // Each stage is filled on its own, since a stage is itself a nested object and a fill at
    // section level would leave a partial one incomplete. An absent stage reads as an empty object
    // and so receives every default. With a built-in entry of 1000, a stage stored with
    // libraryEntry 7 keeps 7, and one without the field gets 1000.
    for (const auto& stage : stages) {
        const QString key = QString::fromLatin1(stage.first);
        json.insert(key, sectionjson::fillMissing(json.value(key).toObject(),
                                                  stageDefaults(stage.second)));
    }
    section = sectionjson::modelFrom<Section>(json);
}

} // namespace

// Returns the completed stage and stores nothing; the caller has to store the result. The same
// holds for the SDI and output variants below, whereas the methods without a parameter write to
// the store themselves.
OAIStage TavoConfig::doStageDefault(OAIStage value)
{
    return filled(value, table(kStageDefaults));
}

OAISDI TavoConfig::doSdiDefaults(OAISDI value)
{
    return filled(value, table(kSdiDefaults));
}

OAIOutputConfig TavoConfig::doOutputDefaults(OAIOutputConfig value)
{
    return filled(value, table(kOutputDefaults));
}

// Works in two passes over one JSON object: first the seven stages, then the plain pipeline
// fields. The stages need their own pass because the second one only looks at the top level and
// would accept a stage holding nothing but "enabled" as complete.
void TavoConfig::doStagesDefaults()
{
    QJsonObject json = getStages().asJsonObject();
    for (const char* stage : {"lut1d_1", "m3x3_2", "lut1d_2", "lut3d_1", "lut1d_3", "m3x3_3",
                              "lut1d_4"}) {
        const QString key = QString::fromLatin1(stage);
        json.insert(key,
                    sectionjson::fillMissing(json.value(key).toObject(), table(kStageDefaults)));
    }
    // The pipeline table names no stages, so this fill cannot overwrite what the loop has just
    // built.
    insert(sectionjson::modelFrom<OAIPipelineStages>(
        sectionjson::fillMissing(json, table(kPipelineDefaults))));

    // Calling this method also renews the five engine sections, not just the pipeline. Each is
    // read from the store and handed on by its own type.
    storeWithDefaults(acesConfig());
    storeWithDefaults(bbcConfig());
    storeWithDefaults(nbcConfig());
    storeWithDefaults(veliaConfig());
    storeWithDefaults(colorfrontConfig());
}

void TavoConfig::doRouteDefaults()
{
    insert(filled(getRouting(), table(kRoutingDefaults)));
}

void TavoConfig::doLibraryControlDefaults()
{
    insert(filled(getLibraryControl(), table(kLibraryControlDefaults)));
}

void TavoConfig::doFrameStoreDefaults()
{
    insert(filled(getFrameStore(), table(kFrameStoreDefaults)));
}

void TavoConfig::doOverlayDefaults()
{
    insert(filled(getOverlay(), table(kOverlayDefaults)));
}

// Combines three sources: the fixed table, the computed host name and two forced values. The
// overloads of this name change the model passed in and leave storing to the caller.
void TavoConfig::filloutDefaults(OAISystemConfig& value)
{
    // A copy, because the host name depends on the unit and must not enter the shared table. A
    // host name already stored wins over the computed one.
    QJsonObject defaults = table(kSystemConfigDefaults);
    defaults.insert(QStringLiteral("hostName"), defaultHostName());
    value = filled(value, defaults);
    // A pending identify or reboot request never survives a load.
    value.setIdentify(false);
    value.setReboot(false);
}

void TavoConfig::filloutDefaults(OAISystemStatus& value)
{
    value = filled(value, table(kSystemStatusDefaults));
}

void TavoConfig::filloutDefaults(OAIWiFiDeviceConfig& value)
{
    value = filled(value, table(kWifiConfigDefaults));
}

void TavoConfig::filloutDefaults(OAIWiFiDeviceStatus& value)
{
    value = filled(value, table(kWifiStatusDefaults));
}

void TavoConfig::filloutDefaults(OAIAcesConfig& value)
{
    value = filled(value, table(kAcesDefaults));
}

// The first two stages share the built-in entry 1000 and the 3D stage uses 3000. The numbers apply
// only to stages that have no libraryEntry of their own.
void TavoConfig::filloutDefaults(OAIBbcConfig& value)
{
    fillLutSetStages(value, 1000, 1000, 3000);
}

// Same scheme as the other LUT-set section, but the 3D stage falls back to entry 2000.
void TavoConfig::filloutDefaults(OAINbcConfig& value)
{
    fillLutSetStages(value, 1000, 1000, 2000);
}

void TavoConfig::filloutDefaults(OAIColorfrontConfig& value)
{
    value = filled(value, table(kColorfrontDefaults));
}

void TavoConfig::filloutDefaults(OAIVeliaConfig& value)
{
    value = filled(value, table(kVeliaDefaults));
}

void TavoConfig::filloutDefaults(OAICalibrationPattern& value)
{
    value = filled(value, table(kCalibrationDefaults));
}

void TavoConfig::filloutDefaults(OAINetConfig& value)
{
    value = filled(value, table(kNetConfigDefaults));
}

void TavoConfig::filloutDefaults(OAINetStatus& value)
{
    value = filled(value, table(kNetStatusDefaults));
}

// active selects the table; the device index matters only for staged parameters. Index 0 gets the
// address ending in 2 and any other index the one ending in 3, both within the subnet of the
// staged defaults.
void TavoConfig::filloutDefaults(int deviceIndex, bool active, OAINetParams& value)
{
    if (active) {
        value = filled(value, table(kActiveParamsDefaults));
        return;
    }
    QJsonObject defaults = table(kStagedParamsDefaults);
    defaults.insert(QStringLiteral("address"),
                    deviceIndex == 0 ? QStringLiteral("192.168.1.2") : QStringLiteral("192.168.1.3"));
    value = filled(value, defaults);
}

// Builds complete defaults for all four parts from empty models and then lets the device's own
// parts win. A device that already has a config but no status keeps the config exactly as it is,
// even if a field in it is missing, and receives a full status.
void TavoConfig::filloutDefaults(int deviceIndex, OAINetDevice& value)
{
    // Each of the four parts is built only when absent.
    OAINetConfig config;
    filloutDefaults(config);
    OAINetStatus status;
    filloutDefaults(status);
    OAINetParams active;
    filloutDefaults(deviceIndex, true, active);
    OAINetParams staged;
    filloutDefaults(deviceIndex, false, staged);
    const QJsonObject defaults{{QStringLiteral("config"), config.asJsonObject()},
                               {QStringLiteral("status"), status.asJsonObject()},
                               {QStringLiteral("activeParams"), active.asJsonObject()},
                               {QStringLiteral("stagedParams"), staged.asJsonObject()}};
    value = filled(value, defaults);
}
