// The signal router's connection set, its comparison and printing, the stream printers and the
// static queries that forward to the routing catalogue and the per-model widget tables.
#include "kvx3signalrouter.h"

#include "kvx3devicefeatures.h"
#include "kvx3routingexpert.h"
#include "kvx3signalrouterreport.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"
#include "system/orvulock.h"

#include <cstdio>
#include <sstream>

namespace kvx3signalrouter {
namespace {

// The module's own lock: always taken before the catalogue's.
ORVULock gRouterModuleLock;

// Runs a query on the catalogue (built when needed); the fallback when there is none.
template <typename Result, typename Query>
Result AskCatalogue(Result fallback, Query query)
{
    // The local reference is held until the query has returned, so the catalogue stays alive while
    // it is in use.
    const ORVURefPtr<RoutingExpert> expert = RoutingExpert::GetInstance(true);
    if (!expert)
        return fallback;
    return query(*expert);
}

// The same under the module lock.
template <typename Result, typename Query>
Result AskCatalogueLocked(Result fallback, Query query)
{
    // Held while the catalogue is built and while the query runs. GetWidgetForOutput arrives here
    // with this lock already taken by the same thread, so the lock has to be re-entrant.
    ORVUAutoLock guard(&gRouterModuleLock);
    return AskCatalogue(fallback, query);
}

// The name function takes the set's own element type and a flag, which also selects the right
// overload when its address is passed. An empty set writes nothing.
template <typename Set>
std::ostream& PrintJoined(std::ostream& stream, const Set& items, const char* separator,
                          std::string (*name)(typename Set::value_type, bool), bool compact)
{
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            stream << separator;
        stream << name(item, compact);
        first = false;
    }
    return stream;
}

} // namespace
} // namespace kvx3signalrouter

// ---- Reports ---------------------------------------------------------------------------------

std::string KVX3RouterReportPrefix(const void* self, const char* operation)
{
    // The fixed text takes 22 characters and the terminator one, which leaves room for an
    // operation name of up to 41. A longer one is cut by snprintf and does not overrun the buffer.
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "0x%016llx::%s: ",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(self)), operation);
    return prefix;
}

void KVX3RoutingReport(const char* sourceUnit, int32_t severity, int32_t line,
                       const std::string& text)
{
    ORVUDebug::Report(ORVU_DebugUnit_RoutingGeneric, severity, sourceUnit, line, text);
}

// ---- Connection set --------------------------------------------------------------------------

CKVX3SignalRouter::~CKVX3SignalRouter() = default;

// An input holds one output. If the input is already connected, emplace keeps the old output and
// the result is still true; to reroute it, remove the old connection first.
bool CKVX3SignalRouter::AddConnection(KVX3InputCrosspointID input, KVX3OutputCrosspointID output)
{
    mConnections.emplace(input, output);
    // The report is put together after the insertion, so it lists the set as it now stands. The
    // whole set is formatted on each call, and the cost of adding grows with its size.
    std::ostringstream text;
    text << KVX3RouterReportPrefix(this, "AddConnection") << KVX3InputCrosspointIDToString(input)
         << ", " << KVX3OutputCrosspointIDToString(output) << ": ";
    Print(text, false);
    KVX3RoutingReport("kvx3signalrouter", ORVU_DebugSeverity_Debug, __LINE__, text.str());
    return true;
}

// Both ends must match. If the input is connected to a different output, the set stays untouched
// and the result is false.
bool CKVX3SignalRouter::RemoveConnection(KVX3InputCrosspointID input, KVX3OutputCrosspointID output)
{
    const auto found = mConnections.find(input);
    if (found == mConnections.end() || found->second != output)
        return false;
    mConnections.erase(found);
    return true;
}

// One lookup is enough, as the map holds at most one output per input.
bool CKVX3SignalRouter::HasConnection(KVX3InputCrosspointID input,
                                      KVX3OutputCrosspointID output) const
{
    const auto found = mConnections.find(input);
    return found != mConnections.end() && found->second == output;
}

bool CKVX3SignalRouter::HasInput(KVX3InputCrosspointID input) const
{
    return mConnections.count(input) != 0;
}

// An unconnected input gives KVX3_XptBlack, the same answer as an input really connected to black;
// HasInput tells the two apart.
KVX3OutputCrosspointID CKVX3SignalRouter::GetConnectedOutput(KVX3InputCrosspointID input) const
{
    const auto found = mConnections.find(input);
    return found == mConnections.end() ? KVX3_XptBlack : found->second;
}

void CKVX3SignalRouter::Reset()
{
    mConnections.clear();
}

// Replaces the whole set and does not merge: connections absent from the argument are gone
// afterwards.
bool CKVX3SignalRouter::ResetFrom(const KVX3ConnectionMap& connections)
{
    mConnections = connections;
    return true;
}

uint32_t CKVX3SignalRouter::GetNumberOfConnections() const
{
    return uint32_t(mConnections.size());
}

bool CKVX3SignalRouter::IsEmpty() const
{
    return mConnections.empty();
}

// Returns a copy, so the caller can change or keep it without affecting the router.
KVX3ConnectionMap CKVX3SignalRouter::GetConnections() const
{
    return mConnections;
}

// ---- Comparison ------------------------------------------------------------------------------

bool CKVX3SignalRouter::Compare(const CKVX3SignalRouter& other, KVX3ConnectionMap& newConnections,
                                KVX3ConnectionMap& changedConnections,
                                KVX3ConnectionMap& missingConnections) const
{
    // Take this router as {A-1, B-2, C-3} and the other as {B-2, C-4, D-5}. New becomes {A-1},
    // changed {C-4} and missing {D-5}; B-2 matches and appears nowhere.
    newConnections.clear();
    changedConnections.clear();
    missingConnections.clear();
    for (const auto& connection : mConnections) {
        if (other.HasConnection(connection.first, connection.second))
            continue;
        // An input the other router lacks is new. Otherwise its output differs, and the changed
        // map records the other router's output, not this one's.
        if (!other.HasInput(connection.first))
            newConnections.emplace(connection);
        else
            changedConnections.emplace(connection.first, other.GetConnectedOutput(connection.first));
    }
    // The second pass finds the inputs only the other router has. It meets the changed ones again
    // too, but with the same input and output as before, so emplace adds nothing. The copy being
    // iterated lives until the loop ends.
    for (const auto& connection : other.GetConnections()) {
        const auto mine = mConnections.find(connection.first);
        if (mine == mConnections.end())
            missingConnections.emplace(connection);
        else if (mine->second != connection.second)
            changedConnections.emplace(connection);
    }
    return newConnections.empty() && changedConnections.empty() && missingConnections.empty();
}

bool CKVX3SignalRouter::operator==(const CKVX3SignalRouter& other) const
{
    // One map can serve as all three results: Compare clears them only at the start and then just
    // inserts, so the map is empty at the end exactly when there is no difference.
    KVX3ConnectionMap scratch;
    return Compare(other, scratch, scratch, scratch);
}

bool CKVX3SignalRouter::operator!=(const CKVX3SignalRouter& other) const
{
    return !(other == *this);
}

// The map for the second set comes before the one for the first. Both are emptied before the
// comparison, so neither may be the same object as an input map.
bool CKVX3SignalRouter::CompareConnections(const KVX3ConnectionMap& first,
                                           const KVX3ConnectionMap& second,
                                           KVX3ConnectionMap& secondOnly,
                                           KVX3ConnectionMap& firstOnly)
{
    secondOnly.clear();
    firstOnly.clear();
    for (const auto& connection : first) {
        const auto theirs = second.find(connection.first);
        if (theirs == second.end()) {
            firstOnly.emplace(connection);
        } else if (theirs->second != connection.second) {
            // A changed input goes into both results, each with its own side's output: {B-2}
            // against {B-3} gives firstOnly {B-2} and secondOnly {B-3}.
            firstOnly.emplace(connection);
            secondOnly.emplace(*theirs);
        }
    }
    // Inputs present in both maps were settled by the first loop, so only those missing from the
    // first are added here.
    for (const auto& connection : second)
        if (first.count(connection.first) == 0)
            secondOnly.emplace(connection);
    return secondOnly.empty() && firstOnly.empty();
}

// ---- Printing --------------------------------------------------------------------------------

std::ostream& CKVX3SignalRouter::Print(std::ostream& stream, bool compact) const
{
    // Only the compact form starts with a count line; an empty router then prints "0 routing
    // entries:", while the other form prints nothing.
    if (compact)
        stream << mConnections.size() << " routing entries:" << std::endl;
    // Compact names come from the global functions, marked by the leading colons. The other names
    // come from the class's own static queries, which take the module lock and ask the catalogue
    // once per name.
    for (const auto& connection : mConnections) {
        if (compact)
            stream << ::KVX3InputCrosspointIDToString(connection.first, true) << " <== "
                   << ::KVX3OutputCrosspointIDToString(connection.second, true) << std::endl;
        else
            stream << KVX3InputCrosspointIDToString(connection.first) << " <== "
                   << KVX3OutputCrosspointIDToString(connection.second) << std::endl;
    }
    return stream;
}

// Uses the form without the count line, so an empty router adds nothing to the stream.
std::ostream& operator<<(std::ostream& stream, const CKVX3SignalRouter& router)
{
    return router.Print(stream, false);
}

// The leading colons choose the global naming function, whose second parameter PrintJoined
// supplies; the class's static query of the same name takes only the crosspoint.
std::ostream& operator<<(std::ostream& stream, const KVX3OutputXptIDSet& outputs)
{
    return kvx3signalrouter::PrintJoined(stream, outputs, ", ", &::KVX3OutputCrosspointIDToString,
                                         false);
}

std::ostream& operator<<(std::ostream& stream, const KVX3InputXptIDSet& inputs)
{
    return kvx3signalrouter::PrintJoined(stream, inputs, ", ", &::KVX3InputCrosspointIDToString,
                                         false);
}

// Widgets differ from the crosspoint sets: compact names, and a comma without a space.
std::ostream& operator<<(std::ostream& stream, const KVX3WidgetIDSet& widgets)
{
    return kvx3signalrouter::PrintJoined(stream, widgets, ",", &::KVX3WidgetIDToString, true);
}

// Each pair prints as input-output, in the input order of the map, separated by a comma and a
// space.
std::ostream& operator<<(std::ostream& stream, const KVX3ConnectionMap& connections)
{
    bool first = true;
    for (const auto& connection : connections) {
        if (!first)
            stream << ", ";
        stream << ::KVX3InputCrosspointIDToString(connection.first, false) << "-"
               << ::KVX3OutputCrosspointIDToString(connection.second, false);
        first = false;
    }
    return stream;
}

// ---- Catalogue queries -----------------------------------------------------------------------

bool CKVX3SignalRouter::Initialize()
{
    // The query itself just answers true, so the result says whether a catalogue exists after the
    // attempt to build one.
    return kvx3signalrouter::AskCatalogueLocked(false, [](RoutingExpert&) { return true; });
}

bool CKVX3SignalRouter::IsInitialized()
{
    // Asks for the instance with false, so that checking does not build the catalogue as the
    // queries do.
    ORVUAutoLock guard(&kvx3signalrouter::gRouterModuleLock);
    return bool(RoutingExpert::GetInstance(false));
}

bool CKVX3SignalRouter::Deinitialize()
{
    // This need not be final: the next query asks for the instance with true and so has it built
    // again.
    return RoutingExpert::DisposeInstance();
}

// Forwarders: one line per query, the catalogue operation and the default as data.
#define KVX3_ROUTER_QUERY(Result, query, Arg, operation, fallback)                          \
    Result CKVX3SignalRouter::query(Arg value)                                              \
    {                                                                                       \
        return kvx3signalrouter::AskCatalogue(                                              \
            Result(fallback), [&](RoutingExpert& expert) { return expert.operation(value); }); \
    }
// The same shape, with the module lock held; used for the conversions between crosspoints and
// their names. The lambda may capture the argument by reference because it runs before the
// function returns.
#define KVX3_ROUTER_LOCKED_QUERY(Result, query, Arg, operation, fallback)                   \
    Result CKVX3SignalRouter::query(Arg value)                                              \
    {                                                                                       \
        return kvx3signalrouter::AskCatalogueLocked(                                        \
            Result(fallback), [&](RoutingExpert& expert) { return expert.operation(value); }); \
    }
// The public name and the catalogue operation are separate arguments because they can differ:
// IsSDIInputWidgetType forwards to IsSDIInWidget. The last argument is the answer when there is no
// catalogue: false for the tests, an invalid or none value for the conversions, empty text for the
// names.
KVX3_ROUTER_QUERY(bool, IsRGBOnlyInputXpt, KVX3InputCrosspointID, IsRGBOnlyInputXpt, false)
KVX3_ROUTER_QUERY(bool, IsYUVOnlyInputXpt, KVX3InputCrosspointID, IsYUVOnlyInputXpt, false)
KVX3_ROUTER_QUERY(bool, IsKeyInputXpt, KVX3InputCrosspointID, IsKeyInputXpt, false)
KVX3_ROUTER_QUERY(KVX3Channel, WidgetIDToChannel, KVX3WidgetID, WidgetIDToChannel,
                  KVX3_CHANNEL_INVALID)
KVX3_ROUTER_QUERY(KVX3WidgetType, WidgetIDToType, KVX3WidgetID, WidgetIDToType,
                  KVX3WidgetType_None)
KVX3_ROUTER_QUERY(bool, IsSDIWidgetType, KVX3WidgetType, IsSDIWidget, false)
KVX3_ROUTER_QUERY(bool, IsSDIInputWidgetType, KVX3WidgetType, IsSDIInWidget, false)
KVX3_ROUTER_QUERY(bool, IsSDIOutputWidgetType, KVX3WidgetType, IsSDIOutWidget, false)
KVX3_ROUTER_QUERY(bool, Is3GSDIWidgetType, KVX3WidgetType, Is3GSDIWidget, false)
KVX3_ROUTER_QUERY(bool, Is12GSDIWidgetType, KVX3WidgetType, Is12GSDIWidget, false)
KVX3_ROUTER_QUERY(bool, IsDualLinkWidgetType, KVX3WidgetType, IsDualLinkWidget, false)
KVX3_ROUTER_QUERY(bool, IsDualLinkInWidgetType, KVX3WidgetType, IsDualLinkInWidget, false)
KVX3_ROUTER_QUERY(bool, IsDualLinkOutWidgetType, KVX3WidgetType, IsDualLinkOutWidget, false)
KVX3_ROUTER_QUERY(bool, IsHDMIWidgetType, KVX3WidgetType, IsHDMIWidget, false)
KVX3_ROUTER_QUERY(bool, IsHDMIInWidgetType, KVX3WidgetType, IsHDMIInWidget, false)
KVX3_ROUTER_QUERY(bool, IsHDMIOutWidgetType, KVX3WidgetType, IsHDMIOutWidget, false)
KVX3_ROUTER_LOCKED_QUERY(std::string, KVX3InputCrosspointIDToString, KVX3InputCrosspointID,
                         InputXptToString, "")
KVX3_ROUTER_LOCKED_QUERY(std::string, KVX3OutputCrosspointIDToString, KVX3OutputCrosspointID,
                         OutputXptToString, "")
KVX3_ROUTER_LOCKED_QUERY(KVX3InputCrosspointID, StringToKVX3InputCrosspointID, const std::string&,
                         StringToInputXpt, KVX3_INPUT_CROSSPOINT_INVALID)
KVX3_ROUTER_LOCKED_QUERY(KVX3OutputCrosspointID, StringToKVX3OutputCrosspointID,
                         const std::string&, StringToOutputXpt, KVX3_XptRuntimeCalc)
#undef KVX3_ROUTER_QUERY
#undef KVX3_ROUTER_LOCKED_QUERY

KVX3WidgetID CKVX3SignalRouter::WidgetIDFromTypeAndChannel(KVX3WidgetType type,
                                                           KVX3Channel channel)
{
    // Written out by hand because the forwarding macros take a single argument. KVX3_WgtNone is
    // the answer without a catalogue.
    return kvx3signalrouter::AskCatalogue(KVX3_WgtNone, [&](RoutingExpert& expert) {
        return expert.WidgetIDFromTypeAndChannel(type, channel);
    });
}

// The set-filling queries empty the caller's set before anything else.
bool CKVX3SignalRouter::GetWidgetInputs(KVX3WidgetID widget, KVX3InputXptIDSet& outInputs)
{
    // Without a catalogue the query never runs, so this is what keeps the caller from reading
    // inputs left over from an earlier call.
    outInputs.clear();
    return kvx3signalrouter::AskCatalogue(
        false, [&](RoutingExpert& expert) { return expert.GetWidgetInputs(widget, outInputs); });
}

bool CKVX3SignalRouter::GetWidgetOutputs(KVX3WidgetID widget, KVX3OutputXptIDSet& outOutputs)
{
    outOutputs.clear();
    return kvx3signalrouter::AskCatalogue(
        false, [&](RoutingExpert& expert) { return expert.GetWidgetOutputs(widget, outOutputs); });
}

bool CKVX3SignalRouter::GetWidgetsForInput(KVX3InputCrosspointID input, KVX3WidgetIDSet& outWidgets)
{
    // Looking up widgets by crosspoint takes the module lock, unlike the lookups by widget above.
    outWidgets.clear();
    return kvx3signalrouter::AskCatalogueLocked(
        false, [&](RoutingExpert& expert) { return expert.GetWidgetsForInput(input, outWidgets); });
}

bool CKVX3SignalRouter::GetWidgetsForOutput(KVX3OutputCrosspointID output,
                                            KVX3WidgetIDSet& outWidgets)
{
    // The set is emptied before the lock is taken; only the catalogue query runs under it.
    outWidgets.clear();
    return kvx3signalrouter::AskCatalogueLocked(false, [&](RoutingExpert& expert) {
        return expert.GetWidgetsForOutput(output, outWidgets);
    });
}

// ---- Model widgets ---------------------------------------------------------------------------

bool CKVX3SignalRouter::GetWidgetIDs(KVX3DeviceID device, KVX3WidgetIDSet& outWidgets)
{
    outWidgets.clear();
    // Tries each id below KVX3_WgtNone, so a widget id has to be numbered below that value to be
    // found.
    for (uint32_t widget = 0; widget < KVX3_WgtNone; ++widget)
        if (KVX3DeviceCanDoWidget(device, KVX3WidgetID(widget)))
            outWidgets.insert(KVX3WidgetID(widget));
    // False means that the model has none of the widgets, which also leaves the set empty.
    return !outWidgets.empty();
}

// Joins the inputs of the widgets the model has. The result only says whether it has widgets; one
// whose inputs can't be looked up does not turn it false.
bool CKVX3SignalRouter::GetAllWidgetInputs(KVX3DeviceID device, KVX3InputXptIDSet& outInputs)
{
    outInputs.clear();
    KVX3WidgetIDSet widgets;
    const bool found = GetWidgetIDs(device, widgets);
    for (KVX3WidgetID widget : widgets) {
        // A fresh set per widget is needed because GetWidgetInputs empties the set it is given;
        // passing outInputs directly would keep only the last widget's inputs.
        KVX3InputXptIDSet inputs;
        GetWidgetInputs(widget, inputs);
        outInputs.insert(inputs.begin(), inputs.end());
    }
    return found;
}

namespace kvx3signalrouter {
namespace {

// The lowest widget of the set that the device has (any device for DEVICE_ID_NOTFOUND).
bool PickWidget(const KVX3WidgetIDSet& widgets, KVX3WidgetID& outWidget, KVX3DeviceID device)
{
    // A set iterates in ascending order, so the first match is the lowest id. With
    // DEVICE_ID_NOTFOUND the first element is taken without asking about the device.
    for (KVX3WidgetID widget : widgets)
        if (device == DEVICE_ID_NOTFOUND || KVX3DeviceCanDoWidget(device, widget)) {
            outWidget = widget;
            break;
        }
    // The result is read from outWidget itself, so callers must set it to KVX3_WgtNone beforehand;
    // an old value would pass for a match.
    return outWidget != KVX3_WgtNone;
}

} // namespace
} // namespace kvx3signalrouter

bool CKVX3SignalRouter::GetWidgetForInput(KVX3InputCrosspointID input, KVX3WidgetID& outWidget,
                                          KVX3DeviceID device)
{
    // Set before the lookup, both to give a defined value on failure and because PickWidget relies
    // on it.
    outWidget = KVX3_WgtNone;
    KVX3WidgetIDSet widgets;
    if (!GetWidgetsForInput(input, widgets))
        return false;
    // Widgets may exist for the input and the result still be false, when the given device has
    // none of them.
    return kvx3signalrouter::PickWidget(widgets, outWidget, device);
}

bool CKVX3SignalRouter::GetWidgetForOutput(KVX3OutputCrosspointID output, KVX3WidgetID& outWidget,
                                           KVX3DeviceID device)
{
    outWidget = KVX3_WgtNone;
    KVX3WidgetIDSet widgets;
    {
        // GetWidgetsForOutput takes this same lock again inside. The block ends before PickWidget,
        // so the per-device checks run without the lock.
        ORVUAutoLock guard(&kvx3signalrouter::gRouterModuleLock);
        if (!GetWidgetsForOutput(output, widgets))
            return false;
    }
    return kvx3signalrouter::PickWidget(widgets, outWidget, device);
}
