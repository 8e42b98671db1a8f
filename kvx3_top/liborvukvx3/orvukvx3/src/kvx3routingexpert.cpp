// The routing catalogue: its construction from the constant tables, its queries and its life as
// a process-wide counted singleton.
#include "kvx3routingexpert.h"

#include "kvx3routingtables.h"
#include "orvudebug.h"
#include "orvustringutils.h"
#include "system/orvuatomic.h"

#include <cinttypes>
#include <cstdio>

namespace kvx3routing {
namespace {

// Construction and destruction counts, changed only by atomic steps.
volatile uint32_t gRoutingExpertTally = 0;
// Goes up in the constructor and down in the destructor, whereas the tally never falls. The two
// differ once a catalogue has been destroyed.
volatile uint32_t gRoutingExpertLiving = 0;

// The guard is defined before the holder, so at exit the holder (and with it the catalogue)
// goes first, while the guard still exists.
ORVULock gRoutingExpertGuard;
// Holds one counted reference. Callers of GetInstance get references of their own, so the
// catalogue can outlive the release of this one.
ORVURefPtr<RoutingExpert> gpRoutingExpert;

// One row of the tables generated below, pairing a crosspoint number with the spelling of its
// enumerator.
struct EnumeratorName
{
    uint32_t value;
    const char* name;
};

// The macro turns each line of the .def file into a row by stringizing the name: value 5 with name
// Foo would give {5, "KVX3_XptFoo"}. The display text is dropped here.
constexpr EnumeratorName kInputEnumerators[] = {
#define KVX3_INPUT_XPT(value, name, display) {value, "KVX3_Xpt" #name},
#include "kvx3inputcrosspoints.def"
#undef KVX3_INPUT_XPT
};

constexpr EnumeratorName kOutputEnumerators[] = {
#define KVX3_OUTPUT_XPT(value, name, display) {value, "KVX3_Xpt" #name},
#include "kvx3outputcrosspoints.def"
#undef KVX3_OUTPUT_XPT
};

// Prints the counters as they stand at the call, so the constructor and the destructor have to
// change them before they report.
void ReportLifecycle(const void* self, const char* operation, int32_t line)
{
    char text[128];
    std::snprintf(text, sizeof text, "0x%016" PRIxPTR "::%s: %u extant, %u total",
                  reinterpret_cast<uintptr_t>(self), operation, gRoutingExpertLiving,
                  gRoutingExpertTally);
    ORVUDebug::Report(ORVU_DebugUnit_RoutingGeneric, ORVU_DebugSeverity_Notice,
                      "kvx3routingexpert", line, static_cast<const char*>(text));
}

std::string LowerKey(const char* text)
{
    std::string key(text);
    return orvu::lower(key);
}

// Short names, enumerator-name keys, short-name keys and aliases of one kind of crosspoint.
template <typename Xpt, size_t NE, size_t NS, size_t NA>
void FillNames(const EnumeratorName (&enumerators)[NE], const XptShortName (&shortNames)[NS],
               const XptAlias (&aliases)[NA], std::map<Xpt, std::string>& toName,
               std::map<std::string, Xpt>& toXpt)
{
    // Indexes the short names by number so that the enumerator loop can find them without scanning
    // the table for each row.
    std::map<uint32_t, const char*> shortOf;
    for (const XptShortName& row : shortNames)
        shortOf[row.value] = row.name;
    // Only crosspoints with a short name are rows of the catalogue.
    for (const EnumeratorName& row : enumerators) {
        const auto found = shortOf.find(row.value);
        // An enumerator without a short name gets neither a name nor a key, so looking up its
        // enumerator name fails too.
        if (found == shortOf.end())
            continue;
        toName[Xpt(row.value)] = found->second;
        toXpt[LowerKey(row.name)] = Xpt(row.value);
    }
    // Walks the finished name map and not the short-name table, so a short name whose number has
    // no enumerator does not become a key.
    for (const auto& entry : toName) {
        std::string key(entry.second);
        toXpt[orvu::lower(key)] = entry.first;
    }
    // Aliases come last and overwrite an equal key from the two earlier passes. Their keys are
    // stored as written, while look-ups use lower-case text, so the alias table has to be in lower
    // case already.
    for (const XptAlias& alias : aliases)
        toXpt[alias.key] = Xpt(alias.value);
}

// For tables whose elements already have the set's type, or convert to it by themselves.
template <typename T, size_t N>
void FillSet(std::set<T>& set, const T (&members)[N])
{
    set.insert(members, members + N);
}

// For tables of plain numbers, which do not convert to an enumeration without the explicit cast.
template <typename T, size_t N>
void FillSet(std::set<T>& set, const uint32_t (&members)[N])
{
    for (uint32_t value : members)
        set.insert(T(value));
}

// Empties the set, then gathers every value stored under the key.
template <typename K, typename V>
bool Gather(const std::multimap<K, V>& map, K key, std::set<V>& out)
{
    // Results of an earlier query are dropped even when the key is unknown, so callers can reuse
    // one set.
    out.clear();
    const auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        out.insert(it->second);
    // False means that nothing is stored under the key. Values stored twice appear once, as the
    // target is a set.
    return !out.empty();
}

// Turns pairs such as input to widget into widget to input. It copies what is there at the time of
// the call, so the forward map must be complete first.
template <typename K, typename V>
void FillInverse(const std::multimap<K, V>& map, std::multimap<V, K>& inverse)
{
    for (const auto& entry : map)
        inverse.emplace(entry.second, entry.first);
}

// Returns a copy, so the result stays usable after the caller has released its lock on the map.
template <typename K, typename V>
V FindOr(const std::map<K, V>& map, const K& key, V fallback)
{
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

// Brings a caller's text into the form of the stored keys, which makes look-ups independent of
// letter case and of surrounding white space.
std::string NormalisedName(std::string name)
{
    orvu::strip(name, orvu::WHITESPACE);
    return orvu::lower(name);
}

} // namespace
} // namespace kvx3routing


// ---- Life ------------------------------------------------------------------------------------

ORVURefPtr<RoutingExpert> RoutingExpert::GetInstance(bool inCreateIfNecessary)
{
    // Covers the test, the creation and the copying of the reference. Two threads that arrive
    // together therefore cannot both build a catalogue, and neither sees a half-built one.
    ORVUAutoLock guard(&kvx3routing::gRoutingExpertGuard);
    if (!kvx3routing::gpRoutingExpert && inCreateIfNecessary)
        kvx3routing::gpRoutingExpert.Reset(new RoutingExpert);
    // Null when no catalogue exists and the caller did not ask for one to be created.
    return kvx3routing::gpRoutingExpert;
}

// Gives up the holder's reference and returns false if there was none. The catalogue is destroyed
// when the last caller lets go of it; a GetInstance call before that builds a second one beside
// it.
bool RoutingExpert::DisposeInstance()
{
    ORVUAutoLock guard(&kvx3routing::gRoutingExpertGuard);
    if (!kvx3routing::gpRoutingExpert)
        return false;
    kvx3routing::gpRoutingExpert.Reset();
    return true;
}

// Counts living objects, not whether the holder is filled, so it can be 1 after DisposeInstance
// while a caller still has a reference.
uint32_t RoutingExpert::NumInstances()
{
    return kvx3routing::gRoutingExpertLiving;
}

// Fills the tables without taking mLock, because GetInstance publishes the object after
// construction has finished. The counters go up once the tables are complete, and the report then
// includes this object.
RoutingExpert::RoutingExpert()
{
    InitInputXpt2String();
    InitOutputXpt2String();
    InitInputXpt2WidgetIDs();
    InitOutputXpt2WidgetIDs();
    InitWidgetIDToChannels();
    InitWidgetIDToWidgetTypes();
    ORVUAtomic::Increment(&kvx3routing::gRoutingExpertTally);
    ORVUAtomic::Increment(&kvx3routing::gRoutingExpertLiving);
    kvx3routing::ReportLifecycle(this, "RoutingExpert", __LINE__);
}

RoutingExpert::~RoutingExpert()
{
    // Lowered before the report, so the extant count no longer includes the object that is going
    // away.
    ORVUAtomic::Decrement(&kvx3routing::gRoutingExpertLiving);
    kvx3routing::ReportLifecycle(this, "~RoutingExpert", __LINE__);
}

// ---- Construction ----------------------------------------------------------------------------

void RoutingExpert::InitInputXpt2String()
{
    kvx3routing::FillNames(kvx3routing::kInputEnumerators, kvx3routing::kInputShortNames, kvx3routing::kInputAliases, mInputXpt2String,
              mString2InputXpt);
    // These keys work in one direction: the text leads to the input, but the name returned for
    // that input does not change. They are added after the regular names and replace an equal key.
    for (const kvx3routing::XptAlias& key : kvx3routing::kInputExtraEnumeratorKeys)
        mString2InputXpt[key.key] = KVX3InputCrosspointID(key.value);
}

void RoutingExpert::InitOutputXpt2String()
{
    kvx3routing::FillNames(kvx3routing::kOutputEnumerators, kvx3routing::kOutputShortNames, kvx3routing::kOutputAliases, mOutputXpt2String,
              mString2OutputXpt);
}

void RoutingExpert::InitInputXpt2WidgetIDs()
{
    // A row has a fixed number of input slots, and 0 marks an unused one. A crosspoint listed by
    // several widgets gets one entry for each, which is why the queries return sets.
    for (const kvx3routing::WidgetRow& row : kvx3routing::kWidgetRows)
        for (uint16_t input : row.inputs)
            if (input != 0)
                mInputXpt2WidgetIDs.emplace(KVX3InputCrosspointID(input), row.widget);
    // Built from the map just filled, so the two directions cannot disagree; it has to stay behind
    // the loop.
    kvx3routing::FillInverse(mInputXpt2WidgetIDs, mWidgetID2InputXpts);
    kvx3routing::FillSet(mRGBOnlyInputXpts, kvx3routing::kRGBOnlyInputs);
    kvx3routing::FillSet(mYUVOnlyInputXpts, kvx3routing::kYUVOnlyInputs);
    kvx3routing::FillSet(mKeyInputXpts, kvx3routing::kKeyInputs);
}

void RoutingExpert::InitOutputXpt2WidgetIDs()
{
    for (const kvx3routing::WidgetRow& row : kvx3routing::kWidgetRows)
        for (uint16_t output : row.outputs)
            if (output != 0)
                mOutputXpt2WidgetIDs.emplace(KVX3OutputCrosspointID(output), row.widget);
    // As with the inputs, the reverse map is derived once the forward map is complete.
    kvx3routing::FillInverse(mOutputXpt2WidgetIDs, mWidgetID2OutputXpts);
}

void RoutingExpert::InitWidgetIDToChannels()
{
    for (const kvx3routing::WidgetRow& row : kvx3routing::kWidgetRows)
        mWidgetID2Channel.emplace(row.widget, row.channel);
}

void RoutingExpert::InitWidgetIDToWidgetTypes()
{
    for (const kvx3routing::WidgetRow& row : kvx3routing::kWidgetRows)
        mWidgetID2WidgetType.emplace(row.widget, row.type);
    // The groups are copied from separate tables and not derived from each other. A new widget
    // type has to be entered in each group it belongs to, or the matching query will deny it.
    kvx3routing::FillSet(mSDIWgtTypes, kvx3routing::kSDITypes);
    kvx3routing::FillSet(m3GSDIWgtTypes, kvx3routing::k3GSDITypes);
    kvx3routing::FillSet(m12GSDIWgtTypes, kvx3routing::k12GSDITypes);
    kvx3routing::FillSet(mSDIInWgtTypes, kvx3routing::kSDIInTypes);
    kvx3routing::FillSet(mSDIOutWgtTypes, kvx3routing::kSDIOutTypes);
    kvx3routing::FillSet(mDualLinkWgtTypes, kvx3routing::kDualLinkTypes);
    kvx3routing::FillSet(mDualLinkInWgtTypes, kvx3routing::kDualLinkInTypes);
    kvx3routing::FillSet(mDualLinkOutWgtTypes, kvx3routing::kDualLinkOutTypes);
    kvx3routing::FillSet(mHDMIWgtTypes, kvx3routing::kHDMITypes);
    kvx3routing::FillSet(mHDMIInWgtTypes, kvx3routing::kHDMIInTypes);
    kvx3routing::FillSet(mHDMIOutWgtTypes, kvx3routing::kHDMIOutTypes);
}

// ---- Names -----------------------------------------------------------------------------------

std::string RoutingExpert::InputXptToString(KVX3InputCrosspointID input) const
{
    // The name is copied out while the lock is held. An unknown crosspoint gives an empty string.
    ORVUAutoLock lock(&mLock);
    return kvx3routing::FindOr(mInputXpt2String, input, std::string());
}

std::string RoutingExpert::OutputXptToString(KVX3OutputCrosspointID output) const
{
    ORVUAutoLock lock(&mLock);
    return kvx3routing::FindOr(mOutputXpt2String, output, std::string());
}

// Accepts the enumerator name, the short name or an alias in any letter case, and returns
// KVX3_INPUT_CROSSPOINT_INVALID for anything else.
KVX3InputCrosspointID RoutingExpert::StringToInputXpt(const std::string& name) const
{
    ORVUAutoLock lock(&mLock);
    return kvx3routing::FindOr(mString2InputXpt, kvx3routing::NormalisedName(name), KVX3_INPUT_CROSSPOINT_INVALID);
}

// An unknown name yields KVX3_XptBlack, the same value as a name for black itself, so callers
// cannot tell the two apart from the result.
KVX3OutputCrosspointID RoutingExpert::StringToOutputXpt(const std::string& name) const
{
    ORVUAutoLock lock(&mLock);
    return kvx3routing::FindOr(mString2OutputXpt, kvx3routing::NormalisedName(name), KVX3_XptBlack);
}

// ---- Widgets ---------------------------------------------------------------------------------

KVX3WidgetType RoutingExpert::WidgetIDToType(KVX3WidgetID widget)
{
    ORVUAutoLock lock(&mLock);
    const auto found = mWidgetID2WidgetType.find(widget);
    return found == mWidgetID2WidgetType.end() ? KVX3WidgetType_None : found->second;
}

// A widget that is not in the catalogue gives KVX3_CHANNEL_INVALID, which
// WidgetIDFromTypeAndChannel then compares like any other channel.
KVX3Channel RoutingExpert::WidgetIDToChannel(KVX3WidgetID widget)
{
    ORVUAutoLock lock(&mLock);
    const auto found = mWidgetID2Channel.find(widget);
    return found == mWidgetID2Channel.end() ? KVX3_CHANNEL_INVALID : found->second;
}

// Walks the type map and asks for the channel of each widget of the right type, returning the
// first that fits or KVX3_WgtNone.
KVX3WidgetID RoutingExpert::WidgetIDFromTypeAndChannel(KVX3WidgetType type, KVX3Channel channel)
{
    ORVUAutoLock lock(&mLock);
    // WidgetIDToChannel takes mLock while this method already holds it, so the lock must be one
    // that its owner can take again.
    for (const auto& entry : mWidgetID2WidgetType)
        if (entry.second == type && WidgetIDToChannel(entry.first) == channel)
            return entry.first;
    return KVX3_WgtNone;
}

// The set queries: one line each, the multimap they gather from as data.
#define KVX3_EXPERT_GATHER(query, Key, Value, member)                              \
    bool RoutingExpert::query(Key key, std::set<Value>& out) const                 \
    {                                                                              \
        ORVUAutoLock lock(&mLock);                                                 \
        return kvx3routing::Gather(member, key, out);                              \
    }
// Each line expands to a locked query that empties the caller's set, fills it and returns false
// for a key without entries. The first two go from a crosspoint to its widgets, and the last two
// use the inverse maps to go back.
KVX3_EXPERT_GATHER(GetWidgetsForOutput, KVX3OutputCrosspointID, KVX3WidgetID, mOutputXpt2WidgetIDs)
KVX3_EXPERT_GATHER(GetWidgetsForInput, KVX3InputCrosspointID, KVX3WidgetID, mInputXpt2WidgetIDs)
KVX3_EXPERT_GATHER(GetWidgetInputs, KVX3WidgetID, KVX3InputCrosspointID, mWidgetID2InputXpts)
KVX3_EXPERT_GATHER(GetWidgetOutputs, KVX3WidgetID, KVX3OutputCrosspointID, mWidgetID2OutputXpts)
#undef KVX3_EXPERT_GATHER

// The membership queries: one line each, the container they look in as data. An output is
// valid when some widget drives it.
#define KVX3_EXPERT_MEMBER(query, Key, member)                                     \
    bool RoutingExpert::query(Key key) const                                       \
    {                                                                              \
        ORVUAutoLock lock(&mLock);                                                 \
        return member.count(key) != 0;                                             \
    }
KVX3_EXPERT_MEMBER(IsOutputXptValid, KVX3OutputCrosspointID, mOutputXpt2WidgetIDs)
KVX3_EXPERT_MEMBER(IsRGBOnlyInputXpt, KVX3InputCrosspointID, mRGBOnlyInputXpts)
KVX3_EXPERT_MEMBER(IsYUVOnlyInputXpt, KVX3InputCrosspointID, mYUVOnlyInputXpts)
KVX3_EXPERT_MEMBER(IsKeyInputXpt, KVX3InputCrosspointID, mKeyInputXpts)
KVX3_EXPERT_MEMBER(IsSDIWidget, KVX3WidgetType, mSDIWgtTypes)
KVX3_EXPERT_MEMBER(Is3GSDIWidget, KVX3WidgetType, m3GSDIWgtTypes)
KVX3_EXPERT_MEMBER(Is12GSDIWidget, KVX3WidgetType, m12GSDIWgtTypes)
KVX3_EXPERT_MEMBER(IsSDIInWidget, KVX3WidgetType, mSDIInWgtTypes)
KVX3_EXPERT_MEMBER(IsSDIOutWidget, KVX3WidgetType, mSDIOutWgtTypes)
KVX3_EXPERT_MEMBER(IsDualLinkWidget, KVX3WidgetType, mDualLinkWgtTypes)
KVX3_EXPERT_MEMBER(IsDualLinkInWidget, KVX3WidgetType, mDualLinkInWgtTypes)
KVX3_EXPERT_MEMBER(IsDualLinkOutWidget, KVX3WidgetType, mDualLinkOutWgtTypes)
KVX3_EXPERT_MEMBER(IsHDMIWidget, KVX3WidgetType, mHDMIWgtTypes)
KVX3_EXPERT_MEMBER(IsHDMIInWidget, KVX3WidgetType, mHDMIInWgtTypes)
KVX3_EXPERT_MEMBER(IsHDMIOutWidget, KVX3WidgetType, mHDMIOutWgtTypes)
#undef KVX3_EXPERT_MEMBER
