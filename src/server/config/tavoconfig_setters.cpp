// Merging setters of the video, pipeline, overlay, frame-store, calibration, library-control,
// capture-filter, status and engine sections. Each reads the stored section, takes over the
// fields the incoming model has set and stores the whole section again. Nested models are
// merged member by member, so a partial colour corrector or proc amp does not unset the rest.
#include "tavoconfig.h"

#include "sectionjson.h"
#include "sectionkeys.h"

#include <QDateTime>

using sectionjson::Field;
using sectionjson::merged;

namespace {

const std::initializer_list<Field> kSdiFields = {
    {"colorSpace"}, {"rgbRange"}, {"bitDepth"}, {"scanMode"}, {"sdiMode3g"}, {"colorimetry"},
    {"transfer"}, {"format"}};

const std::initializer_list<Field> kOutputFields = {
    {"colorSpace"},    {"rgbRange"},       {"bitDepth"},     {"scanMode"},
    {"colorimetry"},   {"transfer"},       {"format"},       {"sdiFormat"},
    {"sdiDownConvert"}, {"sdiMode3g"},     {"hdmiFormat"},   {"hdmiConnection"},
    {"hdmiCrop4k2k"},  {"hdmiDownConvert"}, {"hdmiColorSpace"}, {"hdmiBitDepth"}};

// A stage: the three plain fields and the two nested models, the latter merged member by member.
const std::initializer_list<Field> kStageFields = {
    {"enabled"}, {"dynamic"}, {"libraryEntry"}, {"colorCorrector"}, {"procAmp"}};

// The seven stages are nested models, so sending one stage with only "enabled" changes that single
// field and leaves its library entry and the other six stages alone.
const std::initializer_list<Field> kPipelineFields = {
    {"lut1d_1"}, {"m3x3_2"}, {"lut1d_2"}, {"lut3d_1"}, {"lut1d_3"}, {"m3x3_3"}, {"lut1d_4"},
    {"inColorimetry"}, {"inRange"}, {"outColorimetry"}, {"outRange"},
    {"transferCharacteristic"}, {"cscFilter"}};

// Shared by the two LUT-set sections, whose stages are the same three that fillLutSetStages()
// fills.
const std::initializer_list<Field> kLutSetFields = {{"lut1d_1"}, {"m3x3_2"}, {"lut3d_1"}};

const std::initializer_list<Field> kRoutingFields = {
    {"mode"}, {"previewTap"}, {"pipelineBypassButton"}, {"pipelineBypassUser"}};

const std::initializer_list<Field> kFrameStoreFields = {
    {"enabled"}, {"dynamic"}, {"imageName"}, {"timecodeAppended"}, {"fileType"},
    {"libraryEntry"}, {"format"}, {"convert"}, {"rgbRange"}};

const std::initializer_list<Field> kOverlayFields = {
    {"enabled"},        {"inVpidFormat"},   {"inVpidRange"},     {"inVpidHdr"},
    {"inVpidBitDepth"}, {"outVpidFormat"},  {"outVpidRange"},    {"outVpidHdr"},
    {"outVpidBitDepth"}, {"timeCode"},      {"closedCaption"},   {"userTextEnabled"},
    {"userTextLine1"},  {"userTextLine2"},  {"pipelineConfig"},  {"location"},
    {"userOverlayEnabled"}, {"libraryEntry"}};

const std::initializer_list<Field> kCalibrationFields = {
    {"bgColor"}, {"fgColor"}, {"fgRect"}, {"stamp"}};

const std::initializer_list<Field> kLibraryControlFields = {
    {"library"}, {"entry"}, {"action"}, {"data"}, {"errorMsg"}};

const std::initializer_list<Field> kCaptureFilterFields = {{"enable"}, {"dids"}};

const std::initializer_list<Field> kSystemStatusFields = {
    {"safebootVersion"}, {"mainbootVersion"}, {"runningVersion"}, {"safeboot"},
    {"updateMsg"}, {"transformModeChanging"}, {"transformModeTimestamp"}};

// Everything but acesVersion, which keeps the value of the store's start-up.
const std::initializer_list<Field> kStatusFields = {
    {"deviceDieTemp", true}, {"systemDate"}, {"systemTime"}, {"systemUptime"},
    {"systemOsName"}, {"systemSerialNumber"}, {"systemBoardRevision"},
    {"systemCatalogNumber"}, {"systemAppSwVersion"}, {"systemSupportInfo"}, {"eulaAccepted"},
    {"shutdownTime"}, {"resetTime"}, {"colorfrontTransformVersion"},
    {"colorfrontEngineVersion"}, {"veliaVersion"}, {"bbcLutVersion"}, {"nbcuLutVersion"},
    {"cpuBusy"}};

const std::initializer_list<Field> kAcesFields = {
    {"enabled"}, {"mode"}, {"amfLibraryEntry"}, {"ocioSource"}, {"ocioDisplayView"},
    {"enableArriWVOLogC4Decoder"}};

// The gamut fields and mode at the top level are separate from the gamut fields inside tvMode and
// liveMode; setting one does not change the other.
const std::initializer_list<Field> kColorfrontFields = {
    {"enabled"}, {"inDynRangeGamut"}, {"outDynRangeGamut"}, {"mode"}, {"tvMode"},
    {"liveMode"}};

// A list sent empty replaces the stored list; an empty list is not written to JSON, so the
// member is dropped from the merged section.
template <class Model>
Model withoutMember(const Model& model, bool drop, const char* key)
{
    // Without a drop request the model is returned untouched, which spares the trip through JSON.
    if (!drop)
        return model;
    // Removing the key and rebuilding the model leaves the member unset, as if it had never been
    // stored. Setting it empty in the merge would not work, since the merge cannot tell an empty
    // list from one that was not sent.
    QJsonObject json = model.asJsonObject();
    json.remove(QString::fromLatin1(key));
    return sectionjson::modelFrom<Model>(json);
}

} // namespace

// Merges two stages without touching the store; the caller keeps or stores the result.
OAIStage TavoConfig::doStageSet(OAIStage current, OAIStage incoming)
{
    return merged(current, incoming, kStageFields);
}

bool TavoConfig::setSdiInputConfig(const OAISDI& value)
{
    // The key is given explicitly because input configuration and input status share one model
    // type, so the type alone cannot tell which section is meant. The output pair works the same
    // way.
    return insert(QString::fromLatin1(keys::kSdiInputConfig),
                  merged(getSdiInputConfig(), value, kSdiFields));
}

bool TavoConfig::setSdiInputStatus(const OAISDI& value)
{
    return insert(QString::fromLatin1(keys::kSdiInputStatus),
                  merged(getSdiInputStatus(), value, kSdiFields));
}

bool TavoConfig::setOutputConfig(const OAIOutputConfig& value)
{
    return insert(QString::fromLatin1(keys::kOutputConfig),
                  merged(getOutputConfig(), value, kOutputFields));
}

bool TavoConfig::setOutputStatus(const OAIOutputConfig& value)
{
    // The merge comes first and the frame store's format is laid over it, so a format in the
    // incoming status loses while the condition below holds.
    OAIOutputConfig status = merged(getOutputStatus(), value, kOutputFields);
    // While an enabled frame store plays out a fixed format, the output shows that format.
    const OAIFrameStore frameStore = getFrameStore();
    // Four conditions must hold: enabled is present and true, and format is present and not
    // "Auto". Otherwise the merged format stands.
    if (frameStore.is_enabled_Set() && frameStore.isEnabled() && frameStore.is_format_Set()
        && frameStore.getFormat().asJson() != QLatin1String("Auto"))
        status.setFormat(frameStore.getFormat());
    return insert(QString::fromLatin1(keys::kOutputStatus), status);
}

bool TavoConfig::setStages(const OAIPipelineStages& value)
{
    return insert(merged(getStages(), value, kPipelineFields));
}

bool TavoConfig::setRouting(const OAIRouting& value)
{
    return insert(merged(getRouting(), value, kRoutingFields));
}

bool TavoConfig::setFrameStore(const OAIFrameStore& value)
{
    // The merged section, not the incoming one, drives the steps below. A request that carries
    // only a new format therefore still updates the output status when the stored frame store is
    // already enabled.
    const OAIFrameStore frameStore = merged(getFrameStore(), value, kFrameStoreFields);
    const bool result = insert(frameStore);
    // This has to follow the insert, because setOutputStatus() reads the frame store back from the
    // store and would otherwise see the old format. Passing the stored status to itself changes
    // nothing but the format. Switching the frame store off does not come through here, so the
    // last format stays until the next output status arrives.
    if (frameStore.is_enabled_Set() && frameStore.isEnabled() && frameStore.is_format_Set())
        setOutputStatus(getOutputStatus());
    // Reports on the frame-store section only; the outcome of the output status update is not part
    // of it.
    return result;
}

bool TavoConfig::setOverlay(const OAIOverlay& value)
{
    return insert(merged(getOverlay(), value, kOverlayFields));
}

bool TavoConfig::setCalibrationPattern(const OAICalibrationPattern& value)
{
    return insert(merged(calibrationPattern(), value, kCalibrationFields));
}

bool TavoConfig::setLibraryControl(const OAILibraryControl& value)
{
    return insert(merged(getLibraryControl(), value, kLibraryControlFields));
}

bool TavoConfig::setAncCaptureFilter(const OAIAncCaptureFilter& value)
{
    // The list is dropped only when it was sent and is empty. A request that leaves dids out keeps
    // the stored list.
    return insert(withoutMember(merged(ancCaptureFilter(), value, kCaptureFilterFields),
                                value.is_dids_Set() && value.getDids().isEmpty(), "dids"));
}

bool TavoConfig::setSystemStatus(const OAISystemStatus& value)
{
    // An empty updateMsg clears the message history, while leaving it out keeps it.
    return insert(withoutMember(merged(systemStatus(), value, kSystemStatusFields),
                                value.is_update_msg_Set() && value.getUpdateMsg().isEmpty(),
                                "updateMsg"));
}

// Puts a message at the front of the list, newest first. With replaces set, the previous message
// gives way if it starts with that text: with "Update" as replaces, "Update 20%" takes the place
// of "Update 10%" and no row of progress lines builds up. Only the newest message is checked, so
// an older match further down stays.
bool TavoConfig::addStatusMessage(const QString& message, const QString& replaces)
{
    OAISystemStatus status = systemStatus();
    QList<QString> messages = status.getUpdateMsg();
    if (!replaces.isEmpty() && !messages.isEmpty() && messages.first().startsWith(replaces))
        messages.removeFirst();
    // The time goes after the text, not before it, so that a later call can still match the
    // beginning of the message.
    messages.prepend(message + QDateTime::currentDateTimeUtc().toString(QStringLiteral(" (yyyy-MM-dd HH:mm:ss 'UTC')")));
    // A loop rather than a single removal, so a stored list that is longer than the limit by
    // several entries is also cut back. The oldest messages go first.
    while (messages.size() > kMaxStatusMessages)
        messages.removeLast();
    status.setUpdateMsg(messages);
    return insert(status);
}

bool TavoConfig::setAllStatus(const OAIStatus& value)
{
    // deviceDieTemp can be sent without a value. That removes the stored reading instead of
    // leaving an outdated temperature, while a request that omits the field keeps it.
    return insert(withoutMember(merged(status(), value, kStatusFields),
                                value.is_device_die_temp_Set() && !value.getDeviceDieTemp().isSet(),
                                "deviceDieTemp"));
}

bool TavoConfig::setBbcConfig(const OAIBbcConfig& value)
{
    return insert(merged(bbcConfig(), value, kLutSetFields));
}

bool TavoConfig::setNbcConfig(const OAINbcConfig& value)
{
    return insert(merged(nbcConfig(), value, kLutSetFields));
}

bool TavoConfig::setAcesConfig(const OAIAcesConfig& value)
{
    return insert(merged(acesConfig(), value, kAcesFields));
}

bool TavoConfig::setColorfrontConfig(const OAIColorfrontConfig& value)
{
    // A request with only tvMode.brightness changes that one value and keeps the remaining tvMode
    // members and all of liveMode.
    return insert(merged(colorfrontConfig(), value, kColorfrontFields));
}
