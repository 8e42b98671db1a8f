// Supported-item sets of a model, gathered from the capability functions.
#include "kvx3supporteditems.h"

#include "kvx3devicefeatures.h"
#include "kvx3utils.h"

#include <new>

namespace {

// The value ranges that hold formats, asked for the "any device" ID without a capability check.
bool IsInAnyDeviceFormatRanges(uint32_t v)
{
    struct Range
    {
        uint32_t first, last;
    };
    // Both ends are inclusive: 30 is accepted, 31 falls into a gap and 32 is accepted again. A
    // format added to the enum outside these ranges also needs an entry here, or the "any device"
    // query will miss it.
    static const Range kRanges[] = {{1, 30},   {32, 37},   {64, 68},  {80, 121},
                                    {200, 307}, {350, 360}, {400, 414}};
    for (const Range& r : kRanges)
        if (v >= r.first && v <= r.last)
            return true;
    return false;
}

// The kind bit of an input source or output destination: SDI 1, HDMI 2, analog 4.
uint32_t KindOfSource(KVX3InputSource s)
{
    // Must come before the comparison below, which would otherwise class an analog value at or
    // below HDMI4 as HDMI.
    if (s == KVX3_INPUTSOURCE_ANALOG1)
        return KVX3_INPUTSOURCES_ANALOG;
    // Depends on the enum order: what is left up to HDMI4 counts as HDMI, and everything above it
    // as SDI.
    return s <= KVX3_INPUTSOURCE_HDMI4 ? KVX3_INPUTSOURCES_HDMI : KVX3_INPUTSOURCES_SDI;
}

// Returns the input-source kind bits, so that one kinds argument can filter sources and
// destinations alike. Any destination that is neither analog nor HDMI counts as SDI.
uint32_t KindOfDestination(KVX3OutputDestination d)
{
    if (d == KVX3_OUTPUTDESTINATION_ANALOG)
        return KVX3_INPUTSOURCES_ANALOG;
    return d == KVX3_OUTPUTDESTINATION_HDMI ? KVX3_INPUTSOURCES_HDMI : KVX3_INPUTSOURCES_SDI;
}

// Accepts one kind or the full set. Other bit mixes are refused, although the mask test in the
// callers could filter by them.
bool IsAcceptedKinds(KVX3InputSourceKinds kinds)
{
    return kinds == KVX3_INPUTSOURCES_SDI || kinds == KVX3_INPUTSOURCES_HDMI ||
           kinds == KVX3_INPUTSOURCES_ANALOG || kinds == KVX3_INPUTSOURCES_ALL;
}

// Walks the model's formats and keeps what `extract` gives for each, when `keep` accepts it.
template <typename Item, typename Extract, typename Keep>
bool CollectFromFormats(KVX3DeviceID id, std::set<Item>& out, Extract extract, Keep keep)
{
    // Emptied first, so a failed format query does not leave earlier contents behind.
    out.clear();
    KVX3VideoFormatSet formats;
    if (!KVX3DeviceGetSupportedVideoFormats(id, formats))
        return false;
    for (KVX3VideoFormat f : formats)
    {
        const Item item = extract(f);
        // Formats with no usable counterpart are dropped here, and the set merges the many formats
        // that share one standard or rate.
        if (keep(item))
            out.insert(item);
    }
    return true;
}

// Returns the left set so that the operators below can be chained; items present in both are kept
// once.
template <typename Item>
std::set<Item>& Union(std::set<Item>& left, const std::set<Item>& right)
{
    left.insert(right.begin(), right.end());
    return left;
}

} // namespace

bool KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID id, KVX3VideoFormatSet& formats)
{
    formats.clear();
    try
    {
        // Starts at 1, so value 0 is never offered as a format.
        for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
        {
            const KVX3VideoFormat f = KVX3VideoFormat(v);
            // DEVICE_ID_NOTFOUND stands for "any device": the fixed ranges answer instead of the
            // capability function.
            const bool wanted = id == DEVICE_ID_NOTFOUND ? IsInAnyDeviceFormatRanges(v)
                                                         : KVX3DeviceCanDoVideoFormat(id, f);
            // Values come in ascending order, so the end hint is always right and spares a search
            // per insertion.
            if (wanted)
                formats.insert(formats.end(), f);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Drops the partly filled set, so callers never mistake it for a complete answer.
        formats.clear();
        return false;
    }
    return true;
}

bool KVX3DeviceGetSupportedPixelFormats(KVX3DeviceID id, KVX3FrameBufferFormatSet& formats)
{
    formats.clear();
    try
    {
        // Unlike the video formats, this begins at 0 and has no "any device" branch: the ID goes
        // to the capability function as it is.
        for (uint32_t v = 0; v < KVX3_FBF_INVALID; ++v)
            if (KVX3DeviceCanDoFrameBufferFormat(id, KVX3FrameBufferFormat(v)))
                formats.insert(formats.end(), KVX3FrameBufferFormat(v));
    }
    catch (const std::bad_alloc&)
    {
        formats.clear();
        return false;
    }
    return true;
}

bool KVX3DeviceGetSupportedStandards(KVX3DeviceID id, KVX3StandardSet& standards)
{
    // Standards are derived from the supported video formats, so "any device" works here through
    // the same fixed ranges.
    return CollectFromFormats(id, standards, GetKVX3StandardFromVideoFormat,
                              [](KVX3Standard s) { return s < KVX3_STANDARD_INVALID; });
}

bool KVX3DeviceGetSupportedFrameRates(KVX3DeviceID id, KVX3FrameRateSet& rates)
{
    return CollectFromFormats(id, rates, GetKVX3FrameRateFromVideoFormat, [](KVX3FrameRate r) {
        // Relies on the enum order: the unknown rate and anything past the 17.98 entry are left
        // out.
        return r > KVX3_FRAMERATE_UNKNOWN && r <= KVX3_FRAMERATE_1798;
    });
}

bool KVX3DeviceGetSupportedInputSources(KVX3DeviceID id, KVX3InputSourceSet& sources,
                                        KVX3InputSourceKinds kinds)
{
    sources.clear();
    // Checked after clearing, so a refused kinds value returns false with an empty set.
    if (!IsAcceptedKinds(kinds))
        return false;
    for (uint32_t v = 0; v < KVX3_NUM_INPUTSOURCES; ++v)
    {
        const KVX3InputSource s = KVX3InputSource(v);
        // "Any device" skips only the capability check; the kind filter still applies.
        if ((id == DEVICE_ID_NOTFOUND || KVX3DeviceCanDoInputSource(id, s)) &&
            (KindOfSource(s) & kinds))
            sources.insert(s);
    }
    return true;
}

bool KVX3DeviceGetSupportedOutputDests(KVX3DeviceID id, KVX3OutputDestinations& destinations,
                                       KVX3InputSourceKinds kinds)
{
    destinations.clear();
    if (!IsAcceptedKinds(kinds))
        return false;
    for (uint32_t v = 0; v < KVX3_NUM_OUTPUTDESTINATIONS; ++v)
    {
        const KVX3OutputDestination d = KVX3OutputDestination(v);
        // Same two-part test as for the sources, with the destination mapped to the shared kind
        // bits.
        if ((id == DEVICE_ID_NOTFOUND || KVX3DeviceCanDoOutputDestination(id, d)) &&
            (KindOfDestination(d) & kinds))
            destinations.insert(d);
    }
    return true;
}

KVX3FrameBufferFormatSet& operator+=(KVX3FrameBufferFormatSet& left,
                                     const KVX3FrameBufferFormatSet right)
{
    // The right-hand set arrives by value here, so the union reads from a copy.
    return Union(left, right);
}

KVX3StandardSet& operator+=(KVX3StandardSet& left, const KVX3StandardSet right)
{
    return Union(left, right);
}

KVX3InputSourceSet& operator+=(KVX3InputSourceSet& left, const KVX3InputSourceSet& right)
{
    return Union(left, right);
}

KVX3OutputDestinations& operator+=(KVX3OutputDestinations& left,
                                   const KVX3OutputDestinations& right)
{
    return Union(left, right);
}

KVX3FrameRateSet& operator+=(KVX3FrameRateSet& left, const KVX3FrameRateSet& right)
{
    return Union(left, right);
}
