// Set helpers of the public interface: channel and audio-system sets and lists, set unions,
// the geometries a model supports, and their text forms.
#include <ostream>
#include <sstream>

#include "kvx3publicinterface.h"

namespace {

// Compact form prints each value plus one, joined by bars; the full form prints names joined by
// commas. Values 0 and 2 between "Ch{" and "}" come out compactly as "Ch{1|3}". An empty container
// leaves just the brackets.
template <typename Container, typename Namer>
std::ostream& printNamed(std::ostream& stream, const Container& items, const char* open, const char* close,
                         bool compact, Namer fullName)
{
    stream << open;
    bool first = true;
    for (auto item : items)
    {
        if (!first)
            stream << (compact ? "|" : ",");
        first = false;
        if (compact)
            stream << (uint32_t(item) + 1);
        else
            stream << fullName(item);
    }
    return stream << close;
}

// "count label" with the singular label for one element, then the full names.
template <typename Set, typename Namer>
std::ostream& printSet(std::ostream& stream, const Set& items, const char* one, const char* many, Namer name)
{
    // Zero elements take the plural label, as in "0 inputs:". The labels bring their own leading
    // space and trailing spaces or tabs, so none are added here.
    stream << items.size() << (items.size() == 1 ? one : many);
    bool first = true;
    for (auto item : items)
    {
        if (!first)
            stream << ", ";
        first = false;
        stream << name(item);
    }
    return stream;
}

}  // namespace

// Channels outside 0 to 7 are dropped without an error: first 6 with count 4 gives only 6 and 7. A
// count of zero gives an empty set.
KVX3ChannelSet KVX3MakeChannelSet(KVX3Channel first, uint16_t count)
{
    KVX3ChannelSet out;
    // The 64-bit counter keeps first + count from overflowing and lets a negative start be
    // filtered out by the test below.
    for (int64_t c = int64_t(first); c < int64_t(first) + count; ++c)
        if (c >= 0 && c <= 7)
            out.insert(KVX3Channel(c));
    return out;
}

// Duplicates in the list collapse and its order is lost, as the set sorts by channel value.
KVX3ChannelSet KVX3MakeChannelSet(const KVX3ChannelList& list)
{
    return KVX3ChannelSet(list.begin(), list.end());
}

// Keeps the same 0 to 7 range as the set version, in ascending order.
KVX3ChannelList KVX3MakeChannelList(KVX3Channel first, uint16_t count)
{
    KVX3ChannelList out;
    for (int64_t c = int64_t(first); c < int64_t(first) + count; ++c)
        if (c >= 0 && c <= 7)
            out.push_back(KVX3Channel(c));
    return out;
}

// The list comes out in ascending channel order, so going from list to set and back need not
// restore the original list.
KVX3ChannelList KVX3MakeChannelList(const KVX3ChannelSet& set)
{
    return KVX3ChannelList(set.begin(), set.end());
}

// Systems above 7 are dropped: first 6 with count 4 gives 6 and 7.
KVX3AudioSystemSet KVX3MakeAudioSystemSet(KVX3AudioSystem first, uint16_t count)
{
    KVX3AudioSystemSet out;
    for (uint32_t a = uint32_t(first); a < uint32_t(first) + count; ++a)
        if (a <= 7)
            out.insert(KVX3AudioSystem(a));
    return out;
}

// Collects the geometries related to that of each supported format. The result is the one returned
// by the format query; it doesn't tell whether a geometry was found.
bool KVX3DeviceGetSupportedGeometries(KVX3DeviceID deviceID, KVX3GeometrySet& out)
{
    out.clear();
    KVX3VideoFormatSet formats;
    const bool ok = KVX3DeviceGetSupportedVideoFormats(deviceID, formats);
    for (KVX3VideoFormat format : formats)
    {
        const KVX3FrameGeometry geometry = GetKVX3FrameGeometryFromVideoFormat(format);
        // Geometry values of 20 and up are not expanded. Formats sharing a geometry add the same
        // related ones again, which the set union absorbs.
        if (uint32_t(geometry) < 20)
            out += GetRelatedGeometries(geometry);
    }
    return ok;
}

// Union in place: elements already in the left set stay, and returning it allows chaining.
KVX3GeometrySet& operator+=(KVX3GeometrySet& left, const KVX3GeometrySet& right)
{
    left.insert(right.begin(), right.end());
    return left;
}

KVX3TCIndexes& operator+=(KVX3TCIndexes& left, const KVX3TCIndexes& right)
{
    left.insert(right.begin(), right.end());
    return left;
}

// The compact flag picks both the opening text and the element form: "Ch[1|3]" against "[" and
// full names. A list keeps its order and its duplicates.
std::ostream& KVX3PrintChannelList(const KVX3ChannelList& list, bool compact, std::ostream& stream)
{
    return printNamed(stream, list, compact ? "Ch[" : "[", "]", compact,
                      [](KVX3Channel c) { return KVX3ChannelToString(c, false); });
}

// Braces set a channel set apart from a list, which prints in square brackets.
std::ostream& KVX3PrintChannelSet(const KVX3ChannelSet& set, bool compact, std::ostream& stream)
{
    return printNamed(stream, set, compact ? "Ch{" : "{", "}", compact,
                      [](KVX3Channel c) { return KVX3ChannelToString(c, false); });
}

// System 0 prints compactly as "AudSys{1}", following the same plus-one numbering as channels.
std::ostream& KVX3PrintAudioSystemSet(const KVX3AudioSystemSet& set, bool compact, std::ostream& stream)
{
    return printNamed(stream, set, compact ? "AudSys{" : "{", "}", compact,
                      [](KVX3AudioSystem a) { return KVX3AudioSystemToString(a, false); });
}

// Goes through the stream printer, so the string and the streamed text stay identical; the two set
// versions below do the same.
std::string KVX3ChannelListToStr(const KVX3ChannelList& list, bool compact)
{
    std::ostringstream oss;
    KVX3PrintChannelList(list, compact, oss);
    return oss.str();
}

std::string KVX3ChannelSetToStr(const KVX3ChannelSet& set, bool compact)
{
    std::ostringstream oss;
    KVX3PrintChannelSet(set, compact, oss);
    return oss.str();
}

std::string KVX3AudioSystemSetToStr(const KVX3AudioSystemSet& set, bool compact)
{
    std::ostringstream oss;
    KVX3PrintAudioSystemSet(set, compact, oss);
    return oss.str();
}

// Prints the entry count, then index=value pairs in key order; an empty map prints "0:[]".
std::ostream& operator<<(std::ostream& stream, const KVX3TimeCodes& timecodes)
{
    stream << timecodes.size() << ":[";
    bool first = true;
    for (const auto& entry : timecodes)
    {
        if (!first)
            stream << ", ";
        first = false;
        stream << KVX3TCIndexToString(entry.first, true) << "=" << entry.second;
    }
    return stream << "]";
}

// Unlike the time code map, the indexes print with neither count nor brackets, so an empty set
// writes nothing.
std::ostream& operator<<(std::ostream& stream, const KVX3TCIndexes& indexes)
{
    bool first = true;
    for (KVX3TCIndex index : indexes)
    {
        if (!first)
            stream << ", ";
        first = false;
        stream << KVX3TCIndexToString(index, false);
    }
    return stream;
}

// One format reads "1 video format:", any other count "video format(s):", followed by the names in
// set order.
std::ostream& operator<<(std::ostream& stream, const KVX3VideoFormatSet& formats)
{
    return printSet(stream, formats, " video format:  ", " video format(s):  ",
                    [](KVX3VideoFormat v) { return KVX3VideoFormatToString(v, false); });
}

// The spacing after the colon belongs to the label: the singular ends in two spaces, the plural in
// a tab.
std::ostream& operator<<(std::ostream& stream, const KVX3FrameBufferFormatSet& formats)
{
    return printSet(stream, formats, " pixel format:  ", " pixel formats:\t",
                    [](KVX3FrameBufferFormat v) { return KVX3FrameBufferFormatToString(v, false); });
}

std::ostream& operator<<(std::ostream& stream, const KVX3StandardSet& standards)
{
    return printSet(stream, standards, " standard:\t", " standards:  ",
                    [](KVX3Standard v) { return KVX3StandardToString(v, false); });
}

// The singular label ends in a tab and a space, the plural in a tab alone.
std::ostream& operator<<(std::ostream& stream, const KVX3GeometrySet& geometries)
{
    return printSet(stream, geometries, " geometry:\t ", " geometries:\t",
                    [](KVX3FrameGeometry v) { return KVX3FrameGeometryToString(v, false); });
}

std::ostream& operator<<(std::ostream& stream, const KVX3InputSourceSet& sources)
{
    return printSet(stream, sources, " input:  ", " inputs:\t ",
                    [](KVX3InputSource v) { return KVX3InputSourceToString(v, false); });
}

std::ostream& operator<<(std::ostream& stream, const KVX3OutputDestinations& destinations)
{
    return printSet(stream, destinations, " output:  ", " outputs:  ",
                    [](KVX3OutputDestination v) { return KVX3OutputDestinationToString(v, false); });
}

std::ostream& operator<<(std::ostream& stream, const KVX3FrameRateSet& rates)
{
    return printSet(stream, rates, " rate:  ", " rates:  ",
                    [](KVX3FrameRate v) { return KVX3FrameRateToString(v, false); });
}
