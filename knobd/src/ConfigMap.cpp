/*
 * Translates numbered parameters to and from JSON fields of a daemon's REST resources. One table
 * gives each parameter its resource path and the functions that decode or encode it, and reads and
 * writes both look their row up there. Reading fetches the whole resource and picks out one value;
 * writing sends a body built from just the one field. A timer polls the watched fan speed and die
 * temperature and signals a change when a value differs from the one last seen.
 */
#include "ConfigMap.h"

#include "OAIRouting.h"
#include "OAIStatus.h"
#include "OAISystemConfig.h"
#include "OAISystemStatus.h"

#include <QTimer>
#include <curl/curl.h>

#include <limits>

using namespace OpenAPI;

namespace {

constexpr int kWatchIntervalMs = 1000;

// Ties each writable parameter to one overload of set: a value of the other kind produces no body
// and so no request.
enum class WriteKind { None, Bool, Int };

// One row per parameter: its resource, how its value is read from the resource's body, and how
// a value becomes the body that writes it.
struct ParamRow {
    ConfigMap::ParamId id;
    const char *resource;
    int (*read)(const QString &body); // null: not read
    WriteKind writeKind;
    QString (*write)(int value);      // null: not written
};

// A number from a resource as a whole number: truncated, limited to the int range, NaN as 0;
// the range is checked on the double, before any conversion.
int wholeNumber(double value)
{
    // NaN is the only value unequal to itself. It must be caught first, because both range checks
    // are false for it and it would reach the cast, where the result is undefined.
    if (!(value == value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // 3e9 becomes 2147483647 here, while 51.9 passes both checks and is cut to 51.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int statusDieTempAlarm(const QString &body)
{
    OAIStatus status(body);
    // A missing temperature counts as an alarm, as does every state other than good.
    if (!status.is_device_die_temp_Set())
        return 1;
    return status.getDeviceDieTemp().getState().getValue() == OAIStatusState::STATUS_STATE_GOOD ? 0 : 1;
}

// Rows are found by id, not by position, and the first match wins, so each id may appear once. The
// lambdas must not capture anything, or they would not convert to the plain function pointers of
// ParamRow.
constexpr ParamRow kParams[] = {
    {ConfigMap::PipelineBypassButton, "/v2/routing",
     [](const QString &b) { return OAIRouting(b).isPipelineBypassButton() ? 1 : 0; },
     WriteKind::Bool,
     [](int v) { OAIRouting r; r.setPipelineBypassButton(v != 0); return r.asJson(); }},
    {ConfigMap::PipelineBypassUser, "/v2/routing",
     [](const QString &b) { return OAIRouting(b).isPipelineBypassUser() ? 1 : 0; },
     WriteKind::None, nullptr},
    {ConfigMap::DieTempAlarm, "/v2/status", statusDieTempAlarm, WriteKind::None, nullptr},
    {ConfigMap::Safeboot, "/v2/system/status",
     [](const QString &b) { return OAISystemStatus(b).isSafeboot() ? 1 : 0; },
     WriteKind::None, nullptr},
    {ConfigMap::Identify, "/v2/system/config",
     [](const QString &b) { return OAISystemConfig(b).isIdentify() ? 1 : 0; },
     WriteKind::None, nullptr},
    {ConfigMap::FactoryReset, "/v2/system/config", nullptr, WriteKind::Bool,
     [](int v) { OAISystemConfig c; c.setFactoryReset(v != 0); return c.asJson(); }},
    {ConfigMap::ShutdownTime, "/v2/status", nullptr, WriteKind::Int,
     [](int v) { OAIStatus s; s.setShutdownTime(v); return s.asJson(); }},
    {ConfigMap::FanSpeed, "/v2/system/config",
     [](const QString &b) { return wholeNumber(OAISystemConfig(b).getFanSpeed()); },
     WriteKind::None, nullptr},
    {ConfigMap::DieTemp, "/v2/status",
     [](const QString &b) { return wholeNumber(OAIStatus(b).getDeviceDieTemp().getValueInt()); },
     WriteKind::None, nullptr},
    {ConfigMap::BoardRevision, "/v2/status", nullptr, WriteKind::Int,
     [](int v) {
         OAIStatus s;
         // A negative number stands for an unknown revision: -1 is sent as "N/A", 3 as "3".
         s.setSystemBoardRevision(v < 0 ? QStringLiteral("N/A") : QString::number(v));
         return s.asJson();
     }},
    {ConfigMap::ResetTime, "/v2/status", nullptr, WriteKind::Int,
     [](int v) { OAIStatus s; s.setResetTime(v); return s.asJson(); }},
};

const ParamRow *row(ConfigMap::ParamId id)
{
    for (const ParamRow &r : kParams)
        if (r.id == id)
            return &r;
    return nullptr;
}

// An empty string means the parameter is unknown, not writable or of the other kind; both set
// overloads take it as a refusal.
QString body(ConfigMap::ParamId id, WriteKind kind, int value)
{
    const ParamRow *r = row(id);
    return (r && r->write && r->writeKind == kind) ? r->write(value) : QString();
}

} // namespace

ConfigMap::ConfigMap(DaemonRestClient client, QObject *parent)
    : QObject(parent), _client(std::move(client)), _watchTimer(new QTimer)
{
    curl_global_init(CURL_GLOBAL_ALL);
    // Single shot, and started again at the end of checkWatches, so the second is counted from the
    // end of one round and slow replies cannot make rounds pile up.
    _watchTimer->setSingleShot(true);
    _watchTimer->setInterval(kWatchIntervalMs);
    connect(_watchTimer, &QTimer::timeout, this, &ConfigMap::checkWatches);
    _watchTimer->start();
}

ConfigMap::~ConfigMap()
{
    _watchTimer->stop();
    // The timer was created without a parent, so nothing else deletes it.
    delete _watchTimer;
    curl_global_cleanup();
}

const char *ConfigMap::resource(ParamId id)
{
    const ParamRow *r = row(id);
    return r ? r->resource : nullptr;
}

bool ConfigMap::readField(ParamId id, const QString &body, int &value)
{
    value = 0;
    const ParamRow *r = row(id);
    if (!r || !r->read)
        return false;
    value = r->read(body);
    return true;
}

QString ConfigMap::intBody(ParamId id, int value)
{
    return body(id, WriteKind::Int, value);
}

QString ConfigMap::boolBody(ParamId id, bool value)
{
    return body(id, WriteKind::Bool, value ? 1 : 0);
}

// A parameter without a reader fails before any request is made, and value is 0 whenever false is
// returned.
bool ConfigMap::getInt(ParamId id, int &value)
{
    value = 0;
    const ParamRow *r = row(id);
    if (!r || !r->read)
        return false;
    QString reply;
    if (!get(QString::fromLatin1(r->resource), reply))
        return false;
    return readField(id, reply, value);
}

// The argument's type picks the overload: set(FactoryReset, 1) lands here, finds a Bool row and
// returns false without a request, while set(FactoryReset, true) is sent. A body that is not empty
// proves the row exists, so resource(id) is not null in the put.
bool ConfigMap::set(ParamId id, int value)
{
    QString json = intBody(id, value);
    return !json.isEmpty() && put(QString::fromLatin1(resource(id)), json);
}

bool ConfigMap::set(ParamId id, bool value)
{
    QString json = boolBody(id, value);
    return !json.isEmpty() && put(QString::fromLatin1(resource(id)), json);
}

void ConfigMap::watchForChange(ParamId id)
{
    Watch w{id, QString(), 0};
    // The current value becomes the baseline, so that the first round does not report it as a
    // change. Other parameters are listed too, but checkWatches passes over them.
    if (id == FanSpeed || id == DieTemp)
        getInt(id, w.last);
    _watches.append(w);
}

void ConfigMap::checkWatches()
{
    for (Watch &w : _watches) {
        if (w.id != FanSpeed && w.id != DieTemp)
            continue;
        int value = 0;
        getInt(w.id, value);
        // Going from 51 to 53 signals once, then stays silent until the value moves again. The
        // signal carries it as unsigned, so -5 goes out as 4294967291 and a receiver has to
        // convert it back to int.
        if (value != w.last) {
            w.last = value;
            emit paramChanged(w.id, QString(), static_cast<uint>(value));
        }
    }
    _watchTimer->start();
}
