// What the config monitor polls (one table row per check) and what it writes back.
#include "TavoConfigMonitor.h"

#include "OAIHelpers.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

using namespace OpenAPI;
using Monitor = TavoConfigMonitor;

// One row of the polling table. The row is handed back to its own `run`, so one function can serve
// many resources and take path and log line from here. `path` is null for the system status check,
// whose function takes no notice of the row. `check` is also the key under which fetchChanged
// keeps the last body.
struct ConfigCheckRow {
    int check;
    const char* path;
    const char* logLine; // logged after the change signal, or null
    void (*run)(Monitor&, const ConfigCheckRow&);
};

namespace {

// Compares position by position, so the same entries in another order count as a change. Just the
// file name and the user name are looked at: an entry that differs in something else alone is not
// reported.
bool checkForLibraryChange(QList<OAILibraryEntry> received, QList<OAILibraryEntry> stored)
{
    if (received.size() != stored.size())
        return true;
    // The sizes are equal from here on, which keeps stored[i] in range.
    for (int i = 0; i < received.size(); ++i) {
        if (received[i].getFileName() != stored[i].getFileName()
            || received[i].getUserName() != stored[i].getUserName())
            return true;
    }
    return false;
}

// A device counts as changed when its active address or its connected state differs from the one
// at the same position. Other differences go unsignalled, and the stored list then keeps its older
// entries.
bool netDevicesDiffer(const QList<OAINetDevice>& received, const QList<OAINetDevice>& stored)
{
    if (received.size() != stored.size())
        return true;
    for (int i = 0; i < received.size(); ++i) {
        if (received[i].getActiveParams().getAddress() != stored[i].getActiveParams().getAddress()
            || received[i].getStatus().isConnected() != stored[i].getStatus().isConnected())
            return true;
    }
    return false;
}

// Gives one entry per array element, in the array's order, which the position-wise comparisons
// above depend on. The result of the conversion is not looked at, so an element that does not
// convert still takes up its place in the list.
template <class Entry>
QList<Entry> entriesOf(const QJsonArray& array)
{
    QList<Entry> list;
    for (const QJsonValue& element : array) {
        Entry entry;
        fromJsonValue(static_cast<OAIObject&>(entry), element);
        list.append(entry);
    }
    return list;
}

} // namespace

// The first filter of a check: true means there is a body worth parsing. The raw text is compared
// with that of the last answer, so an unchanged resource costs no parsing; `_force` lets an
// unchanged body through. Both outcomes of the request also feed the up/down state of the server.
bool Monitor::fetchChanged(const ConfigCheckRow& row, QString& body)
{
    if (!getConfig(row.path, body)) {
        noteFailedGet();
        return false;
    }
    // Called before the comparison, because an unchanged body proves just as well that the server
    // answers.
    serverUp();
    QString& last = _lastBodies[row.check];
    if (!_force && body == last)
        return false;
    // Kept before the caller has parsed it: a body the caller then turns down is not looked at
    // again until its text changes or `_force` is set.
    last = body;
    return true;
}

// One instance per resource, with the stored member and the change signal as template arguments.
// The second comparison is on the JSON the model writes itself, so a body that differs from the
// last in white space alone passes fetchChanged but signals nothing.
template <class Model, Model Monitor::*Stored, void (Monitor::*Signal)(const Model&)>
void Monitor::objectCheck(Monitor& m, const ConfigCheckRow& row)
{
    QString body;
    if (!m.fetchChanged(row, body))
        return;
    Model model;
    model.fromJson(body);
    // A body that set nothing in the model must not replace the stored configuration with an empty
    // one.
    if (!model.isSet())
        return;
    if (!m._force && model.asJson() == (m.*Stored).asJson())
        return;
    // Stored before the signal, so that a slot run directly by the emit already finds the new
    // value in the member.
    m.*Stored = model;
    emit(m.*Signal)(model);
    if (row.logLine)
        qDebug() << row.logLine;
}

// The list checks' step between fetchChanged and the typed entries. `array` is written only when
// the answer is true.
bool Monitor::getList(const ConfigCheckRow& row, QJsonArray& array)
{
    QString body;
    if (!fetchChanged(row, body))
        return false;
    // A body that is no JSON array is a fault of the sender, not an empty library: the stored
    // list stays and nothing is signalled.
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    if (!doc.isArray())
        return false;
    array = doc.array();
    return true;
}

// Apart from objectCheck because the resource is a JSON array and the signal takes its list by
// value. An empty array is a valid answer: with three entries stored, `[]` differs in size,
// empties the stored list and is signalled.
template <QList<OAILibraryEntry> Monitor::*Stored, void (Monitor::*Signal)(QList<OAILibraryEntry>)>
void Monitor::libraryCheck(Monitor& m, const ConfigCheckRow& row)
{
    QJsonArray array;
    if (!m.getList(row, array))
        return;
    const QList<OAILibraryEntry> received = entriesOf<OAILibraryEntry>(array);
    if (!m._force && !checkForLibraryChange(received, m.*Stored))
        return;
    m.*Stored = received;
    emit(m.*Signal)(received);
}

// Same steps as libraryCheck, but with the comparison that suits network devices.
void Monitor::netDeviceCheck(Monitor& m, const ConfigCheckRow& row)
{
    QJsonArray array;
    if (!m.getList(row, array))
        return;
    const QList<OAINetDevice> received = entriesOf<OAINetDevice>(array);
    if (!m._force && !netDevicesDiffer(received, m._netDeviceList))
        return;
    m._netDeviceList = received;
    emit m.netDeviceListChanged(received);
}

// Goes round fetchChanged, so no last body is kept for it here. sendShownMessages clears
// `_messagesDue` only once its read was answered, so until then each run of this check tries
// again.
void Monitor::systemStatusCheck(Monitor& m, const ConfigCheckRow&)
{
    m.checkSystemStatus();
    if (m._messagesDue)
        m.sendShownMessages();
}

#define LUMOD_OBJECT_ROW(Model, member, signal) \
    &Monitor::objectCheck<Model, &Monitor::member, &Monitor::signal>
#define LUMOD_LIBRARY_ROW(member, signal) &Monitor::libraryCheck<&Monitor::member, &Monitor::signal>

// Runs one check by its enum value. A value outside the table's first and last check is ignored
// without a message.
void Monitor::runCheck(int check)
{
    // The rows must stand in the order of the enum without a gap, since the row is found by
    // position. A new check goes into the enum and the table at the same place, and the range test
    // below must still name the first and last.
    static const ConfigCheckRow kChecks[] = {
        {eCheckSdiInputConfig, "/v2/sdiInputConfig", nullptr,
         LUMOD_OBJECT_ROW(OAISDI, _sdiInputConfig, sdiInputConfigChanged)},
        {eCheckOutputConfig, "/v2/outputConfig", nullptr,
         LUMOD_OBJECT_ROW(OAIOutputConfig, _outputConfig, outputConfigChanged)},
        {eCheckRouting, "/v2/Routing", "routing changed",
         LUMOD_OBJECT_ROW(OAIRouting, _routing, routingChanged)},
        {eCheckFrameStore, "/v2/frameStore", "frameStore changed",
         LUMOD_OBJECT_ROW(OAIFrameStore, _frameStore, frameStoreChanged)},
        {eCheckStages, "/v2/pipelineStages", "stages changed",
         LUMOD_OBJECT_ROW(OAIPipelineStages, _stages, stagesChanged)},
        {eCheck1DLutLibrary, "/v2/1dlutlibrary", nullptr,
         LUMOD_LIBRARY_ROW(_lut1DLibraryList, lut1DLibraryChanged)},
        {eCheck3DLutLibrary, "/v2/3dlutlibrary", nullptr,
         LUMOD_LIBRARY_ROW(_lut3DLibraryList, lut3DLibraryChanged)},
        {eCheckAMFLibrary, "/v2/amfLibrary", nullptr,
         LUMOD_LIBRARY_ROW(_amfLibraryList, amfLibraryChanged)},
        {eCheckMatrixLibrary, "/v2/matrixLibrary", nullptr,
         LUMOD_LIBRARY_ROW(_matrixLibraryList, matrixLibraryChanged)},
        {eCheckImageLibrary, "/v2/imageLibrary", nullptr,
         LUMOD_LIBRARY_ROW(_imageLibraryList, imageLibraryChanged)},
        {eCheckOverlayLibrary, "/v2/overlayLibrary", nullptr,
         LUMOD_LIBRARY_ROW(_overlayLibraryList, overlayLibraryChanged)},
        {eCheckLibraryControl, "/v2/libraryControl", "libraryControl changed",
         LUMOD_OBJECT_ROW(OAILibraryControl, _libraryControl, libraryControlChanged)},
        {eCheckOverlay, "/v2/overlay", "overlay changed",
         LUMOD_OBJECT_ROW(OAIOverlay, _overlay, overlayChanged)},
        {eCheckBbcConfig, "/v2/bbcConfig", nullptr,
         LUMOD_OBJECT_ROW(OAIBbcConfig, _bbcConfig, bbcConfigChanged)},
        {eCheckColorfrontConfig, "/v2/colorfrontConfig", nullptr,
         LUMOD_OBJECT_ROW(OAIColorfrontConfig, _colorfrontConfig, colorfrontConfigChanged)},
        {eCheckNbcConfig, "/v2/nbcConfig", nullptr,
         LUMOD_OBJECT_ROW(OAINbcConfig, _nbcConfig, nbcConfigChanged)},
        {eCheckAcesConfig, "/v2/acesConfig", nullptr,
         LUMOD_OBJECT_ROW(OAIAcesConfig, _acesConfig, acesConfigChanged)},
        {eCheckVeliaConfig, "/v2/veliaConfig", nullptr,
         LUMOD_OBJECT_ROW(OAIVeliaConfig, _veliaConfig, veliaConfigChanged)},
        {eCheckSystemConfig, "/v2/system/config", "systemConfig changed",
         LUMOD_OBJECT_ROW(OAISystemConfig, _systemConfig, systemConfigChanged)},
        {eCheckStatus, "/v2/status", nullptr, LUMOD_OBJECT_ROW(OAIStatus, _status, statusChanged)},
        {eCheckSystemStatus, nullptr, nullptr, &Monitor::systemStatusCheck},
        {eCheckNetDevices, "/v2/net/devices", nullptr, &Monitor::netDeviceCheck},
        {eCheckCalibrationPattern, "/v2/calibrationPattern", nullptr,
         LUMOD_OBJECT_ROW(OAICalibrationPattern, _calibrationPattern, calibrationPatternChanged)},
    };
    if (check < eCheckSdiInputConfig || check > eCheckCalibrationPattern)
        return;
    const ConfigCheckRow& row = kChecks[check - eCheckSdiInputConfig];
    // Catches a row out of order in debug builds; Q_ASSERT compiles to nothing when QT_NO_DEBUG is
    // defined.
    Q_ASSERT(row.check == check);
    row.run(*this, row);
}

#undef LUMOD_OBJECT_ROW
#undef LUMOD_LIBRARY_ROW

// The way out for the setters below. For a path in kOwnedStatus the JSON is remembered before it
// is sent, so it can be sent again even if this request fails; for other paths a failed write is
// not repeated from here.
void Monitor::writeBack(const char* path, const QString& json, const char* logLine)
{
    const QString resource = QString::fromLatin1(path);
    const bool owned = kOwnedStatus.contains(resource);
    // Replaces the JSON of an earlier write, so that a repeat sends the newest status and not an
    // outdated one.
    if (owned)
        _ownedStatus.insert(resource, json);
    const bool sent = putConfig(resource, json, "application/json");
    // Owned status that did not arrive goes again after the next pass.
    if (owned && !sent)
        _ownedUnsent.insert(resource);
    else if (owned)
        _ownedUnsent.remove(resource);
    // Logged whether or not the request arrived.
    if (logLine)
        qDebug() << logLine;
}

void Monitor::setSdiInputConfig(const OAISDI& config)
{
    writeBack("/v2/sdiInputConfig", config.asJson());
}

void Monitor::setOutputConfig(const OAIOutputConfig& config)
{
    writeBack("/v2/outputConfig", config.asJson());
}

// This path is the first one keepOwnedStatus reads back to find out whether portad lost the
// status.
void Monitor::setSdiInputStatus(const OAISDI& status)
{
    writeBack("/v2/sdiInputStatus", status.asJson());
}

void Monitor::setOutputStatus(const OAIOutputConfig& status)
{
    writeBack("/v2/outputStatus", status.asJson(), "outputStatus changed");
}

// Writes the resource that eCheckStages polls but leaves `_stages` alone, so stages read back that
// differ from `_stages` are signalled as a change.
void Monitor::setStages(const OAIPipelineStages& stages)
{
    writeBack("/v2/pipelineStages", stages.asJson(), "pipelineStages changed");
}

void Monitor::sendLibraryControl(const OAILibraryControl& libraryControl)
{
    writeBack("/v2/libraryControl", libraryControl.asJson());
}

void Monitor::setPreviewImage(const OAIPreview& preview)
{
    writeBack("/v2/preview", preview.asJson());
}

// Both owned and polled: the status written here can come back through eCheckStatus as
// statusChanged.
void Monitor::setStatus(const OAIStatus& status)
{
    writeBack("/v2/status", status.asJson());
}

void Monitor::setCalibrationPattern(const OAICalibrationPattern& pattern)
{
    writeBack("/v2/calibrationPattern", pattern.asJson());
}
