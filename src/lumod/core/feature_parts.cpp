/*
 * Says which parts each personality is made of and how they are wired. personalityForTransformMode
 * turns a transform mode into a personality number, personalityRow gives that personality's row,
 * and the connection numbers in the row are looked up with connectionRow.
 * FeatureParts::ofThisBuild ties the same role and personality numbers to the real classes. The
 * tables are built at their first use and only read afterwards. Numbers are positions throughout,
 * so a row or name put in the wrong place silently selects another part.
 */
#include "feature_parts.h"

#include "TavoFirmware.h"
#include "TavoInputMonitor.h"
#include "TavoPlayout.h"
#include "TavoStatusMonitor.h"
// The LUT personality.
#include "TavoLutDevice.h"
// The LUT-set personalities.
#include "TavoAcesDevice.h"
#include "TavoBbcDevice.h"
#include "TavoNbcDevice.h"
// The engine personalities (Velia and Colorfront).
#include "TavoColorfrontDevice.h"
#include "TavoVeliaDevice.h"
#include "TavoPreview.h"

namespace lumodcore {

using C = TavoConfigMonitor;

namespace {

// Short names that keep each connection on one table line. A role stands for a part and not for a
// class: kDev is the device of whichever personality is up, so one row can serve several device
// classes.
constexpr Role kMon = Role::ConfigMonitor;
constexpr Role kIn = Role::InputMonitor;
constexpr Role kStat = Role::StatusMonitor;
constexpr Role kPrev = Role::Preview;
constexpr Role kPlay = Role::Playout;
constexpr Role kDev = Role::Device;
constexpr Role kFeat = Role::Feature;
// The wiring of all rows but nine: 25 to 27 are blocking, 44 and 48 queued, and 49, 50, 60 and 61
// direct.
constexpr Wiring kAuto = Wiring::Auto;
// The sender waits until the slot has run. Its three rows all end in the config monitor, whose
// slots make an HTTP request, so the status monitor or the preview is held up for as long as that
// takes. In Qt a blocking connection deadlocks when sender and receiver live in the same thread,
// so these workers need threads apart from the config monitor's.
constexpr Wiring kBlock = Wiring::Blocking;
// The slot runs in the emitting thread and has finished when the emit returns. The device can
// therefore count on stopProcessingThreads having been carried out before its next statement.
constexpr Wiring kDirect = Wiring::Direct;
// The preview hands frame grabs and triplets to the main thread queued (with copies), never
// blocking: the main thread blocks on the preview's "stop" and "start".
constexpr Wiring kQueued = Wiring::Queued;

// Rows lo..hi of the LUT table, followed by the extra rows.
std::vector<int> rowsOf(std::initializer_list<std::pair<int, int>> ranges,
                        std::initializer_list<int> extra = {})
{
    // Both ends of a range are included: {{1, 3}, {5, 5}} with the extra {9} gives 1, 2, 3, 5, 9.
    // Nothing is sorted or checked for duplicates, so overlapping ranges would list a connection
    // twice.
    std::vector<int> rows;
    for (const auto& r : ranges) {
        for (int n = r.first; n <= r.second; ++n)
            rows.push_back(n);
    }
    rows.insert(rows.end(), extra);
    return rows;
}

} // namespace

// The name of a role in plain words. The enum value is the index, without a range check.
const char* roleName(Role role)
{
    // In the order of the Role enum; a role added in the middle of the enum needs its name at the
    // same place here.
    static const char* const kNames[] = {"config monitor", "input monitor", "status monitor",
                                         "preview", "playout", "device", "feature manager"};
    return kNames[static_cast<int>(role)];
}

// The class names of the workers, in the same order as the first five names of roleName. Device
// and feature manager have no entry, since the device's class depends on the personality and
// stands in its row. `worker` must be 0 to 4; it is not checked.
const char* workerClassName(int worker)
{
    static const char* const kNames[] = {"TavoConfigMonitor", "TavoInputMonitor",
                                         "TavoStatusMonitor", "TavoPreview", "TavoPlayout"};
    return kNames[worker];
}

// All connections that a personality can choose from. Signals and slots are written as text, so
// the compiler notices neither a misspelt name nor a wrong parameter list: after a change to a
// signature in one of the classes, its rows here have to be changed by hand. A row takes effect
// only for the personalities that list its number.
const std::vector<ConnectionRow>& connectionTable()
{
    // The first column repeats the position: row 25 stands at index 24. New rows go at the end
    // with the next number, because inserting one would shift those behind it and the number lists
    // in personalityRow would then pick the wrong connections.
    static const std::vector<ConnectionRow> kRows = {
        {1, kMon, "systemConfigChanged(const OpenAPI::OAISystemConfig&)", kFeat, "updateSystemConfig(const OpenAPI::OAISystemConfig&)", kAuto},
        {2, kMon, "systemConfigChanged(const OpenAPI::OAISystemConfig&)", kPrev, "updateSystemConfig(const OpenAPI::OAISystemConfig&)", kAuto},
        {3, kMon, "sdiInputConfigChanged(const OpenAPI::OAISDI&)", kDev, "setSdiInputConfig(const OpenAPI::OAISDI&)", kAuto},
        {4, kMon, "outputConfigChanged(const OpenAPI::OAIOutputConfig&)", kDev, "setOutputConfig(const OpenAPI::OAIOutputConfig&)", kAuto},
        {5, kMon, "routingChanged(const OpenAPI::OAIRouting&)", kDev, "setRouting(const OpenAPI::OAIRouting&)", kAuto},
        {6, kMon, "frameStoreChanged(const OpenAPI::OAIFrameStore&)", kDev, "setFrameStore(const OpenAPI::OAIFrameStore&)", kAuto},
        {7, kMon, "stagesChanged(const OpenAPI::OAIPipelineStages&)", kDev, "setStages(const OpenAPI::OAIPipelineStages&)", kAuto},
        {8, kMon, "lut1DLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kDev, "setLutLibrary1D(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {9, kMon, "lut3DLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kDev, "setLutLibrary3D(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {10, kMon, "matrixLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kDev, "setLibraryMatrix(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {11, kMon, "libraryControlChanged(const OpenAPI::OAILibraryControl&)", kDev, "setLibraryControl(const OpenAPI::OAILibraryControl&)", kAuto},
        {12, kMon, "routingChanged(const OpenAPI::OAIRouting&)", kPlay, "setRouting(const OpenAPI::OAIRouting&)", kAuto},
        {13, kMon, "frameStoreChanged(const OpenAPI::OAIFrameStore&)", kPlay, "setFrameStore(const OpenAPI::OAIFrameStore&)", kAuto},
        {14, kMon, "imageLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kPlay, "setImageLibrary(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {15, kMon, "calibrationPatternChanged(const OpenAPI::OAICalibrationPattern&)", kPlay, "setCalibrationPattern(const OpenAPI::OAICalibrationPattern&)", kAuto},
        {16, kMon, "overlayChanged(const OpenAPI::OAIOverlay&)", kPrev, "setOverlay(const OpenAPI::OAIOverlay&)", kAuto},
        {17, kMon, "libraryControlChanged(const OpenAPI::OAILibraryControl&)", kPrev, "setLibraryControl(const OpenAPI::OAILibraryControl&)", kAuto},
        {18, kMon, "imageLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kPrev, "setImageLibrary(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {19, kMon, "overlayLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kPrev, "setOverlayLibrary(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        {20, kMon, "frameStoreChanged(const OpenAPI::OAIFrameStore&)", kPrev, "setFrameStore(const OpenAPI::OAIFrameStore&)", kAuto},
        {21, kMon, "netDeviceListChanged(QList<OpenAPI::OAINetDevice>)", kPrev, "setNetDeviceList(QList<OpenAPI::OAINetDevice>)", kAuto},
        {22, kMon, "statusChanged(const OpenAPI::OAIStatus&)", kDev, "setStatus(const OpenAPI::OAIStatus&)", kAuto},
        {23, kMon, "statusChanged(const OpenAPI::OAIStatus&)", kPrev, "setStatus(const OpenAPI::OAIStatus&)", kAuto},
        {24, kIn, "sdiInputState(const OpenAPI::OAISDI&)", kDev, "setSdiInputState(const OpenAPI::OAISDI&)", kAuto},
        {25, kStat, "statusChanged(const OpenAPI::OAIStatus&)", kMon, "setStatus(const OpenAPI::OAIStatus&)", kBlock},
        {26, kStat, "outputStatusChanged(const OpenAPI::OAIOutputConfig&)", kMon, "setOutputStatus(const OpenAPI::OAIOutputConfig&)", kBlock},
        {27, kPrev, "previewChanged(const OpenAPI::OAIPreview&)", kMon, "setPreviewImage(const OpenAPI::OAIPreview&)", kBlock},
        {28, kPrev, "sendLibraryControl(const OpenAPI::OAILibraryControl&)", kMon, "sendLibraryControl(const OpenAPI::OAILibraryControl&)", kAuto},
        {29, kPrev, "sendSystemStatus(const OpenAPI::OAIStatus&)", kMon, "setStatus(const OpenAPI::OAIStatus&)", kAuto},
        {30, kDev, "updateVideoFormat()", kPrev, "updateVideoFormat()", kAuto},
        {31, kDev, "updateVideoFormat()", kPlay, "updateVideoFormat()", kAuto},
        {32, kDev, "sdiInputStatusChanged(const OpenAPI::OAISDI&)", kMon, "setSdiInputStatus(const OpenAPI::OAISDI&)", kAuto},
        {33, kDev, "sdiInputStatusChanged(const OpenAPI::OAISDI&)", kPrev, "setSdiInputStatus(const OpenAPI::OAISDI&)", kAuto},
        {34, kDev, "outputStatusChanged(const OpenAPI::OAIOutputConfig&)", kMon, "setOutputStatus(const OpenAPI::OAIOutputConfig&)", kAuto},
        {35, kDev, "setPreview(bool)", kPrev, "setPreview(bool)", kAuto},
        {36, kDev, "setPlayout(bool)", kPlay, "setPlayout(bool)", kAuto},
        {37, kDev, "setPipelineConfig(const OpenAPI::OAISDI&,QString)", kPrev, "setPipelineConfig(const OpenAPI::OAISDI&,QString)", kAuto},
        {38, kDev, "setPipelineConfig(const OpenAPI::OAISDI&,QString)", kPlay, "setPipelineConfig(const OpenAPI::OAISDI&,QString)", kAuto},
        {39, kDev, "setTextLumaScale(float)", kPrev, "setTextLumaScale(float)", kAuto},
        {40, kFeat, "updateLutFromWebSocket(QByteArray)", kDev, "setLutFromWebSocket(QByteArray)", kAuto},
        {41, kFeat, "updateFrameBufferFromWebSocket(QByteArray)", kPlay, "setFrameBufferFromWebSocket(QByteArray)", kAuto},
        {42, kFeat, "updateOverlayBufferFromWebSocket(QByteArray)", kPrev, "setOverlayBufferFromWebSocket(QByteArray)", kAuto},
        {43, kFeat, "requestFrameGrabFromWebSocket(bool)", kPrev, "requestFrameGrab(bool)", kAuto},
        {44, kPrev, "frameGrabChanged(const OpenAPI::OAIFrame&)", kFeat, "sendFrameGrab(const OpenAPI::OAIFrame&)", kQueued},
        {45, kFeat, "requestRGBTripletFromWebSocket(const QJsonObject&)", kDev, "requestRGBTripletExpectedValue(const QJsonObject&)", kAuto},
        {46, kDev, "setRGBTripletValueInFrameStore(const QJsonObject&)", kPlay, "setRGBTripletValueInFrameStore(const QJsonObject&)", kAuto},
        {47, kPlay, "getRGBTripletActualValue(const QJsonObject&)", kPrev, "requestRGBTripletActualValue(const QJsonObject&)", kAuto},
        {48, kPrev, "rgbTripletChanged(const QJsonObject&)", kFeat, "sendRGBTriplet(const QJsonObject&)", kQueued},
        {49, kDev, "stopProcessingThreads()", kFeat, "stopProcessingThreads()", kDirect},
        {50, kDev, "startProcessingThreads()", kFeat, "startProcessingThreads()", kDirect},
        // Rows the other personalities add.
        {51, kMon, "veliaConfigChanged(const OpenAPI::OAIVeliaConfig&)", kDev, "setVeliaConfig(const OpenAPI::OAIVeliaConfig&)", kAuto},
        {52, kMon, "colorfrontConfigChanged(const OpenAPI::OAIColorfrontConfig&)", kDev, "setColorfrontConfig(const OpenAPI::OAIColorfrontConfig&)", kAuto},
        {53, kDev, "delayPreview(int)", kPrev, "delayPreview(int)", kAuto},
        {54, kMon, "bbcConfigChanged(const OpenAPI::OAIBbcConfig&)", kDev, "setBbcConfig(const OpenAPI::OAIBbcConfig&)", kAuto},
        {55, kDev, "pipelineStagesChanged(const OpenAPI::OAIPipelineStages&)", kMon, "setStages(const OpenAPI::OAIPipelineStages&)", kAuto},
        {56, kMon, "nbcConfigChanged(const OpenAPI::OAINbcConfig&)", kDev, "setNbcConfig(const OpenAPI::OAINbcConfig&)", kAuto},
        {57, kMon, "acesConfigChanged(const OpenAPI::OAIAcesConfig&)", kDev, "setAcesConfig(const OpenAPI::OAIAcesConfig&)", kAuto},
        {58, kMon, "amfLibraryChanged(QList<OpenAPI::OAILibraryEntry>)", kDev, "setAMFLibrary(QList<OpenAPI::OAILibraryEntry>)", kAuto},
        // The LUT personality looks at the library files its stages read after each pass.
        {59, kMon, "updateDone()", kDev, "checkLibraryFiles()", kAuto},
        // A personality left stopped by a failed design load: the mode is still followed.
        // Direct, so that the feature manager knows it at once; it does the rest once the
        // device's set-up has returned.
        {60, kDev, "designLoadFailed()", kFeat, "followModeAfterFailedLoad()", kDirect},
        // The same personality up again once its design loaded on a later try.
        {61, kDev, "designLoaded()", kFeat, "resumeAfterDesignLoad()", kDirect},
        // A stage whose library entry could not be read onto its node, in the status messages.
        {62, kDev, "stageSourceReport(QString)", kMon, "addStatusMessage(QString)", kAuto},
        // What was told of the stages before this personality came up: their ends are said.
        {63, kMon, "statusMessagesShown(QStringList)", kDev, "takeToldStageLines(QStringList)", kAuto},
    };
    return kRows;
}

// Finds a row by its number, counted from 1. Numbers below 1 or past the end give null, so 0 and
// 64 do while 63 is the last row. The pointer stays good while the program runs, as the table is
// not changed once built.
const ConnectionRow* connectionRow(int number)
{
    const auto& rows = connectionTable();
    return number >= 1 && number <= static_cast<int>(rows.size()) ? &rows[number - 1] : nullptr;
}

// The make-up of a personality, or null for a number outside 1 to 6. The lists of connections and
// checks belong together: a change signal of the config monitor is emitted by its check, so a new
// connection from there needs the matching check in the same row.
const PersonalityRow* personalityRow(int value)
{
    // Built by a lambda that runs once, at the first call; C++ guards the initialization of a
    // local static against several threads arriving together.
    static const std::vector<PersonalityRow> kRows = [] {
        // What the BBC, NBC and ACES personalities share. Against the full run of 1 to 50 it
        // leaves out 8 to 11 (the LUT and matrix libraries and the library control for the
        // device), 15 and 21.
        const std::vector<int> lutFamily = rowsOf({{1, 7}, {12, 14}, {16, 20}, {22, 50}}, {60, 61});
        // What the Velia and Colorfront personalities share: the set above without 12 (routing to
        // the playout), 22 (status to the device) and 40 to 42 (LUT, frame and overlay buffers
        // from the WebSocket).
        const std::vector<int> engines = rowsOf({{1, 7}, {13, 14}, {16, 20}, {23, 39}, {43, 50}}, {60, 61});
        // Takes the list by value, so each personality extends a copy and the shared sets stay as
        // they are. With 41 numbers in `engines`, Velia ends up with 42 and Colorfront with 43.
        auto with = [](std::vector<int> rows, std::initializer_list<int> extra) {
            rows.insert(rows.end(), extra);
            return rows;
        };
        // The columns are number, device class, start text, failure text, connection numbers and
        // checks. The start text may be null, as in row 6. Only the LUT personality polls the 1D,
        // 3D and matrix libraries; each of the others polls a configuration resource of its own
        // instead, and ACES the AMF library as well.
        return std::vector<PersonalityRow>{
            {1, "TavoLutDevice", "Initialize LUT device", "lut device initialization failed",
             rowsOf({{1, 50}}, {59, 60, 61, 62, 63}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheck1DLutLibrary, C::eCheck3DLutLibrary, C::eCheckMatrixLibrary,
              C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckStages,
              C::eCheckLibraryControl, C::eCheckOverlay, C::eCheckSystemConfig, C::eCheckStatus,
              C::eCheckSystemStatus, C::eCheckNetDevices, C::eCheckCalibrationPattern}},
            {2, "TavoVeliaDevice", "Initialize VELIA device", "velia device initialization failed",
             with(engines, {51}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckLibraryControl,
              C::eCheckStages, C::eCheckOverlay, C::eCheckVeliaConfig, C::eCheckSystemConfig,
              C::eCheckStatus, C::eCheckSystemStatus, C::eCheckNetDevices,
              C::eCheckCalibrationPattern}},
            {3, "TavoColorfrontDevice", "Initialize COLORFRONT device",
             "colorfront device initialization failed", with(engines, {52, 53}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckLibraryControl,
              C::eCheckStages, C::eCheckOverlay, C::eCheckColorfrontConfig, C::eCheckSystemConfig,
              C::eCheckStatus, C::eCheckSystemStatus, C::eCheckNetDevices,
              C::eCheckCalibrationPattern}},
            {4, "TavoBbcDevice", "Initialize BBC device TBD!", "lut device initialization failed",
             with(lutFamily, {54, 55}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckStages, C::eCheckBbcConfig,
              C::eCheckLibraryControl, C::eCheckOverlay, C::eCheckSystemConfig, C::eCheckStatus,
              C::eCheckSystemStatus, C::eCheckNetDevices, C::eCheckCalibrationPattern}},
            {5, "TavoNbcDevice", "Initialize NBC device TBD!", "lut device initialization failed",
             with(lutFamily, {56, 55}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckStages, C::eCheckNbcConfig,
              C::eCheckLibraryControl, C::eCheckOverlay, C::eCheckSystemConfig, C::eCheckStatus,
              C::eCheckSystemStatus, C::eCheckNetDevices, C::eCheckCalibrationPattern}},
            {6, "TavoAcesDevice", nullptr, "lut device initialization failed",
             with(lutFamily, {57, 58, 55}),
             {C::eCheckSdiInputConfig, C::eCheckOutputConfig, C::eCheckRouting, C::eCheckFrameStore,
              C::eCheckAMFLibrary, C::eCheckImageLibrary, C::eCheckOverlayLibrary, C::eCheckStages,
              C::eCheckAcesConfig, C::eCheckLibraryControl, C::eCheckOverlay,
              C::eCheckSystemConfig, C::eCheckStatus, C::eCheckSystemStatus, C::eCheckNetDevices,
              C::eCheckCalibrationPattern}},
        };
    }();
    // Row n stands at index n - 1, so 3 gives kRows[2], the Colorfront row. The upper bound is
    // written out and has to grow with the table.
    return value >= 1 && value <= 6 ? &kRows[value - 1] : nullptr;
}

// Gives the personality for a transform mode, and the wait that goes with the switch to it. For a
// mode outside 1 to 6 the answer is false and neither output is written, so the caller must not
// read them then.
bool personalityForTransformMode(int mode, int activePersonality, int& personality, int& wait)
{
    // Modes and personalities are numbered differently: mode 2 is personality 3 and mode 3 is
    // personality 2, while the other four agree. A mode must therefore be translated here before
    // it is used as an index for personalities.
    struct ModeRow {
        int personality;
        int baseWait; // when leaving the Velia personality; 4 s less otherwise
    };
    // Transform modes 1..6: LUT, COLORFRONT, VELIA, BBC, NBC, ACES.
    static const ModeRow kModes[] = {{1, 7}, {3, 10}, {2, 16}, {4, 7}, {5, 7}, {6, 7}};
    if (mode < 1 || mode > 6)
        return false;
    personality = kModes[mode - 1].personality;
    // For mode 2 the wait is 10 when the Velia personality (2) is active and 10 - 4 = 6 otherwise;
    // for mode 1 it is 7 or 3. A base wait below 4 would make the result negative.
    wait = kModes[mode - 1].baseWait - (activePersonality == 2 ? 0 : 4);
    return true;
}

// The one place where the numbers used by the tables meet the C++ classes. Workers are filed by
// role, devices by personality number. The class named here for a personality should be the one
// its row in personalityRow names, because nothing compares the two.
FeatureParts FeatureParts::ofThisBuild()
{
    FeatureParts parts;
    parts.loader = loaderOps<TavoFirmware>();
    // The Role value is the index, as in workerClassName, so a worker's factory and its class name
    // are found under the same number. The device and feature manager roles get no factory here.
    parts.workers[static_cast<int>(Role::ConfigMonitor)] = workerFactory<TavoConfigMonitor>();
    parts.workers[static_cast<int>(Role::InputMonitor)] = workerFactory<TavoInputMonitor>();
    parts.workers[static_cast<int>(Role::StatusMonitor)] = workerFactory<TavoStatusMonitor>();
    // The LUT personality.
    parts.devices[1] = deviceOps<TavoLutDevice>();
    // The LUT-set personalities.
    parts.devices[4] = deviceOps<TavoBbcDevice>();
    // The index is the personality number and not the transform mode; the two happen to agree for
    // 4, 5 and 6.
    parts.devices[5] = deviceOps<TavoNbcDevice>();
    parts.devices[6] = deviceOps<TavoAcesDevice>();
    // The engine personalities.
    parts.devices[2] = deviceOps<TavoVeliaDevice>();
    // Colorfront is personality 3 although its transform mode is 2; filed under the mode, it would
    // change places with Velia.
    parts.devices[3] = deviceOps<TavoColorfrontDevice>();
    parts.workers[static_cast<int>(Role::Preview)] = workerFactory<TavoPreview>();
    parts.workers[static_cast<int>(Role::Playout)] = workerFactory<TavoPlayout>();
    return parts;
}

} // namespace lumodcore
