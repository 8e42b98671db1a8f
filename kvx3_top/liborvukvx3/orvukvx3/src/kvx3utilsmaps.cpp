// Fixed correspondences between a channel and its crosspoints, interrupts, timecode slots,
// sources, destinations and audio systems; frame-rate families and related geometries.
#include "kvx3utils.h"

#include <array>
#include <vector>

namespace {

// One bounds test, one lookup: entry i of the table for 0 <= i < N, else the fallback.
template <typename Result, size_t N>
Result Lookup(const Result (&table)[N], uint32_t index, Result fallback)
{
    // The index is unsigned, so one comparison covers both ends. Table entries and fallback must
    // have the same type, or the template does not compile.
    return index < N ? table[index] : fallback;
}

// Indexed by channel number. IsKVX3CrosspointOutput and the index functions search the same table,
// so one edit here changes them all.
const KVX3Crosspoint kChannelOutputXpt[] = {
    KVX3CROSSPOINT_CHANNEL1, KVX3CROSSPOINT_CHANNEL2, KVX3CROSSPOINT_CHANNEL3,
    KVX3CROSSPOINT_CHANNEL4, KVX3CROSSPOINT_CHANNEL5, KVX3CROSSPOINT_CHANNEL6,
    KVX3CROSSPOINT_CHANNEL7, KVX3CROSSPOINT_CHANNEL8};
const KVX3Crosspoint kChannelInputXpt[] = {
    KVX3CROSSPOINT_INPUT1, KVX3CROSSPOINT_INPUT2, KVX3CROSSPOINT_INPUT3, KVX3CROSSPOINT_INPUT4,
    KVX3CROSSPOINT_INPUT5, KVX3CROSSPOINT_INPUT6, KVX3CROSSPOINT_INPUT7, KVX3CROSSPOINT_INPUT8};
const INTERRUPT_ENUMS kChannelOutputIrq[] = {eOutput1, eOutput2, eOutput3, eOutput4,
                                             eOutput5, eOutput6, eOutput7, eOutput8};
const INTERRUPT_ENUMS kChannelInputIrq[] = {eInput1, eInput2, eInput3, eInput4,
                                            eInput5, eInput6, eInput7, eInput8};
// First VITC slot of each connector; the next two tables give its second VITC and its embedded LTC
// in the same channel order.
const KVX3TCIndex kChannelVitc1[] = {KVX3_TCINDEX_SDI1, KVX3_TCINDEX_SDI2, KVX3_TCINDEX_SDI3,
                                     KVX3_TCINDEX_SDI4, KVX3_TCINDEX_SDI5, KVX3_TCINDEX_SDI6,
                                     KVX3_TCINDEX_SDI7, KVX3_TCINDEX_SDI8};
const KVX3TCIndex kChannelVitc2[] = {KVX3_TCINDEX_SDI1_2, KVX3_TCINDEX_SDI2_2, KVX3_TCINDEX_SDI3_2,
                                     KVX3_TCINDEX_SDI4_2, KVX3_TCINDEX_SDI5_2, KVX3_TCINDEX_SDI6_2,
                                     KVX3_TCINDEX_SDI7_2, KVX3_TCINDEX_SDI8_2};
const KVX3TCIndex kChannelLtc[] = {KVX3_TCINDEX_SDI1_LTC, KVX3_TCINDEX_SDI2_LTC,
                                   KVX3_TCINDEX_SDI3_LTC, KVX3_TCINDEX_SDI4_LTC,
                                   KVX3_TCINDEX_SDI5_LTC, KVX3_TCINDEX_SDI6_LTC,
                                   KVX3_TCINDEX_SDI7_LTC, KVX3_TCINDEX_SDI8_LTC};

// Per input source (0 analog, 1-4 HDMI, 5-12 SDI).
const KVX3Crosspoint kSourceChannelSpec[] = {
    KVX3CROSSPOINT_INPUT1, KVX3CROSSPOINT_INPUT1, KVX3CROSSPOINT_INPUT2, KVX3CROSSPOINT_INPUT3,
    KVX3CROSSPOINT_INPUT4, KVX3CROSSPOINT_INPUT1, KVX3CROSSPOINT_INPUT2, KVX3CROSSPOINT_INPUT3,
    KVX3CROSSPOINT_INPUT4, KVX3CROSSPOINT_INPUT5, KVX3CROSSPOINT_INPUT6, KVX3CROSSPOINT_INPUT7,
    KVX3CROSSPOINT_INPUT8};
// Same source order as the neighbouring tables; a new source needs an entry at the same position
// in each of them.
const KVX3ReferenceSource kSourceReference[] = {
    KVX3_REFERENCE_ANALOG_INPUT, KVX3_REFERENCE_HDMI_INPUT, KVX3_REFERENCE_HDMI_INPUT2,
    KVX3_REFERENCE_HDMI_INPUT3,  KVX3_REFERENCE_HDMI_INPUT4, KVX3_REFERENCE_INPUT1,
    KVX3_REFERENCE_INPUT2,       KVX3_REFERENCE_INPUT3,      KVX3_REFERENCE_INPUT4,
    KVX3_REFERENCE_INPUT5,       KVX3_REFERENCE_INPUT6,      KVX3_REFERENCE_INPUT7,
    KVX3_REFERENCE_INPUT8};
// Serves both as channel and as audio system number, so it holds plain integers. HDMI 1 and SDI 1
// share number 0.
const uint32_t kSourceChannel[] = {0, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7};
// HDMI sources have no timecode slot, and analog answers with the first LTC slot.
const KVX3TCIndex kSourceTC[] = {
    KVX3_TCINDEX_LTC1,    KVX3_TCINDEX_INVALID, KVX3_TCINDEX_INVALID, KVX3_TCINDEX_INVALID,
    KVX3_TCINDEX_INVALID, KVX3_TCINDEX_SDI1,    KVX3_TCINDEX_SDI2,    KVX3_TCINDEX_SDI3,
    KVX3_TCINDEX_SDI4,    KVX3_TCINDEX_SDI5,    KVX3_TCINDEX_SDI6,    KVX3_TCINDEX_SDI7,
    KVX3_TCINDEX_SDI8};
// Differs from kSourceTC in the SDI entries alone, and must keep the same length because one
// lookup chooses between the two.
const KVX3TCIndex kSourceTCEmbeddedLTC[] = {
    KVX3_TCINDEX_LTC1,     KVX3_TCINDEX_INVALID,  KVX3_TCINDEX_INVALID,  KVX3_TCINDEX_INVALID,
    KVX3_TCINDEX_INVALID,  KVX3_TCINDEX_SDI1_LTC, KVX3_TCINDEX_SDI2_LTC, KVX3_TCINDEX_SDI3_LTC,
    KVX3_TCINDEX_SDI4_LTC, KVX3_TCINDEX_SDI5_LTC, KVX3_TCINDEX_SDI6_LTC, KVX3_TCINDEX_SDI7_LTC,
    KVX3_TCINDEX_SDI8_LTC};
const KVX3EmbeddedAudioInput kSourceEmbeddedAudio[] = {
    KVX3_EMBEDDED_AUDIO_INPUT_INVALID, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_3,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_4, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_3,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_4, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_5,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_6, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_7,
    KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_8};
// Position within the source's own kind, so the numbers repeat: HDMI 2 and SDI 2 are both 1.
const uint32_t kSourceIndex[] = {0, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7};

// Per timecode slot 0-26. Slots 19-26 (the second VITC of each connector) answer as 19 does:
// the reverse maps of the second-field slots are not defined.
const KVX3Channel kTCChannel[] = {
    KVX3_CHANNEL_INVALID, KVX3_CHANNEL1,        KVX3_CHANNEL2,        KVX3_CHANNEL3,
    KVX3_CHANNEL4,        KVX3_CHANNEL1,        KVX3_CHANNEL2,        KVX3_CHANNEL1,
    KVX3_CHANNEL1,        KVX3_CHANNEL5,        KVX3_CHANNEL6,        KVX3_CHANNEL7,
    KVX3_CHANNEL8,        KVX3_CHANNEL3,        KVX3_CHANNEL4,        KVX3_CHANNEL5,
    KVX3_CHANNEL6,        KVX3_CHANNEL7,        KVX3_CHANNEL8,        KVX3_CHANNEL_INVALID,
    KVX3_CHANNEL_INVALID, KVX3_CHANNEL_INVALID, KVX3_CHANNEL_INVALID, KVX3_CHANNEL_INVALID,
    KVX3_CHANNEL_INVALID, KVX3_CHANNEL_INVALID, KVX3_CHANNEL_INVALID};
// Runs parallel to kTCChannel. Slots 7 and 8 name the analog source here, while the channel table
// gives channel 1 for them.
const KVX3InputSource kTCSource[] = {
    KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_SDI1,    KVX3_INPUTSOURCE_SDI2,
    KVX3_INPUTSOURCE_SDI3,    KVX3_INPUTSOURCE_SDI4,    KVX3_INPUTSOURCE_SDI1,
    KVX3_INPUTSOURCE_SDI2,    KVX3_INPUTSOURCE_ANALOG1, KVX3_INPUTSOURCE_ANALOG1,
    KVX3_INPUTSOURCE_SDI5,    KVX3_INPUTSOURCE_SDI6,    KVX3_INPUTSOURCE_SDI7,
    KVX3_INPUTSOURCE_SDI8,    KVX3_INPUTSOURCE_SDI3,    KVX3_INPUTSOURCE_SDI4,
    KVX3_INPUTSOURCE_SDI5,    KVX3_INPUTSOURCE_SDI6,    KVX3_INPUTSOURCE_SDI7,
    KVX3_INPUTSOURCE_SDI8,    KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_INVALID,
    KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_INVALID,
    KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_INVALID, KVX3_INPUTSOURCE_INVALID};
// Without this check a newly added slot would quietly get the invalid fallback instead of a real
// entry.
static_assert(sizeof(kTCChannel) / sizeof(kTCChannel[0]) == KVX3_MAX_NUM_TIMECODE_INDEXES,
              "one entry per timecode slot");
static_assert(sizeof(kTCSource) / sizeof(kTCSource[0]) == KVX3_MAX_NUM_TIMECODE_INDEXES,
              "one entry per timecode slot");

// Per crosspoint 0-17: its channel, or invalid for 4 and 5.
const KVX3Channel kXptChannel[] = {
    KVX3_CHANNEL1, KVX3_CHANNEL2, KVX3_CHANNEL1, KVX3_CHANNEL2, KVX3_CHANNEL_INVALID,
    KVX3_CHANNEL_INVALID, KVX3_CHANNEL3, KVX3_CHANNEL4, KVX3_CHANNEL3, KVX3_CHANNEL4,
    KVX3_CHANNEL5, KVX3_CHANNEL6, KVX3_CHANNEL7, KVX3_CHANNEL8, KVX3_CHANNEL5,
    KVX3_CHANNEL6, KVX3_CHANNEL7, KVX3_CHANNEL8};

// The sixteen channel crosspoints in walking order.
const KVX3Crosspoint kXptWalk[] = {
    KVX3CROSSPOINT_CHANNEL1, KVX3CROSSPOINT_CHANNEL2, KVX3CROSSPOINT_CHANNEL3,
    KVX3CROSSPOINT_CHANNEL4, KVX3CROSSPOINT_INPUT1,   KVX3CROSSPOINT_INPUT2,
    KVX3CROSSPOINT_INPUT3,   KVX3CROSSPOINT_INPUT4,   KVX3CROSSPOINT_CHANNEL5,
    KVX3CROSSPOINT_CHANNEL6, KVX3CROSSPOINT_CHANNEL7, KVX3CROSSPOINT_CHANNEL8,
    KVX3CROSSPOINT_INPUT5,   KVX3CROSSPOINT_INPUT6,   KVX3CROSSPOINT_INPUT7,
    KVX3CROSSPOINT_INPUT8};

// A value that is not in the table gives 0, the same answer as the first entry, so callers who
// need to tell them apart must test membership first.
template <size_t N>
uint32_t IndexIn(const KVX3Crosspoint (&table)[N], KVX3Crosspoint value)
{
    for (uint32_t i = 0; i < N; ++i)
        if (table[i] == value)
            return i;
    return 0;
}

} // namespace

KVX3Crosspoint KVX3ChannelToOutputCrosspoint(KVX3Channel channel)
{
    // A table is used because crosspoint numbers do not follow channel numbers: in kXptChannel,
    // crosspoint 2 belongs to channel 1.
    return Lookup(kChannelOutputXpt, channel, KVX3CROSSPOINT_INVALID);
}

KVX3Crosspoint KVX3ChannelToInputCrosspoint(KVX3Channel channel)
{
    return Lookup(kChannelInputXpt, channel, KVX3CROSSPOINT_INVALID);
}

INTERRUPT_ENUMS KVX3ChannelToOutputInterrupt(KVX3Channel channel)
{
    // A channel out of range gives eNumInterruptTypes, so callers should compare with that value
    // before using the result.
    return Lookup(kChannelOutputIrq, channel, eNumInterruptTypes);
}

INTERRUPT_ENUMS KVX3ChannelToInputInterrupt(KVX3Channel channel)
{
    return Lookup(kChannelInputIrq, channel, eNumInterruptTypes);
}

KVX3OutputDestination KVX3ChannelToOutputDestination(KVX3Channel channel)
{
    // Relies on the eight SDI destinations being numbered consecutively, as
    // KVX3OutputDestinationToChannel does in reverse.
    return channel <= KVX3_CHANNEL8 ? KVX3OutputDestination(KVX3_OUTPUTDESTINATION_SDI1 + channel)
                                    : KVX3_NUM_OUTPUTDESTINATIONS;
}

KVX3TCIndex KVX3ChannelToTimecodeIndex(KVX3Channel channel, bool embeddedLTC, bool field2)
{
    // Embedded LTC takes precedence, and field2 is then ignored because the table has one LTC slot
    // per connector.
    if (embeddedLTC)
        return Lookup(kChannelLtc, channel, KVX3_TCINDEX_INVALID);
    return Lookup(field2 ? kChannelVitc2 : kChannelVitc1, channel, KVX3_TCINDEX_INVALID);
}

KVX3InputSource KVX3ChannelToInputSource(KVX3Channel channel, KVX3InputSourceKinds kinds)
{
    if (channel > KVX3_CHANNEL8)
        return KVX3_INPUTSOURCE_INVALID;
    // The kind can narrow the range further: channel 5 with the HDMI kind is invalid, since there
    // are four HDMI sources.
    return GetKVX3InputSourceForIndex(channel, kinds);
}

KVX3EmbeddedAudioInput KVX3ChannelToEmbeddedAudioInput(KVX3Channel channel)
{
    // The cast assumes that embedded audio inputs are numbered like channels.
    return channel <= KVX3_CHANNEL8 ? KVX3EmbeddedAudioInput(channel)
                                    : KVX3_EMBEDDED_AUDIO_INPUT_INVALID;
}

KVX3AudioSystem KVX3ChannelToAudioSystem(KVX3Channel channel)
{
    return channel <= KVX3_CHANNEL8 ? KVX3AudioSystem(channel) : KVX3_AUDIOSYSTEM_INVALID;
}

KVX3Channel GetKVX3ChannelForIndex(uint32_t index)
{
    // An index out of range falls back to channel 1 and not to the invalid channel, so a bad index
    // cannot be recognised from the result.
    return index <= 7 ? KVX3Channel(index) : KVX3_CHANNEL1;
}

uint32_t GetIndexForKVX3Channel(KVX3Channel channel)
{
    return channel <= KVX3_CHANNEL8 ? uint32_t(channel) : 0;
}

KVX3Crosspoint KVX3InputSourceToChannelSpec(KVX3InputSource source)
{
    return Lookup(kSourceChannelSpec, source, KVX3CROSSPOINT_INVALID);
}

KVX3ReferenceSource KVX3InputSourceToReferenceSource(KVX3InputSource source)
{
    return Lookup(kSourceReference, source, KVX3_NUM_REFERENCE_INPUTS);
}

KVX3Channel KVX3InputSourceToChannel(KVX3InputSource source)
{
    // The fallback is converted to uint32_t to match the shared table's type, and the result is
    // then cast to the channel enum.
    return KVX3Channel(Lookup(kSourceChannel, source, uint32_t(KVX3_CHANNEL_INVALID)));
}

KVX3AudioSystem KVX3InputSourceToAudioSystem(KVX3InputSource source)
{
    return KVX3AudioSystem(Lookup(kSourceChannel, source, uint32_t(KVX3_AUDIOSYSTEM_INVALID)));
}

KVX3TCIndex KVX3InputSourceToTimecodeIndex(KVX3InputSource source, bool embeddedLTC)
{
    // Choosing between the arrays works because they have equal lengths; with different ones they
    // would decay to pointers and Lookup could not deduce the size.
    return Lookup(embeddedLTC ? kSourceTCEmbeddedLTC : kSourceTC, source, KVX3_TCINDEX_INVALID);
}

KVX3EmbeddedAudioInput KVX3InputSourceToEmbeddedAudioInput(KVX3InputSource source)
{
    return Lookup(kSourceEmbeddedAudio, source, KVX3_EMBEDDED_AUDIO_INPUT_INVALID);
}

// The range tests depend on the SDI and HDMI sources each being numbered consecutively.
KVX3AudioSource KVX3InputSourceToAudioSource(KVX3InputSource source)
{
    if (source >= KVX3_INPUTSOURCE_SDI1 && source <= KVX3_INPUTSOURCE_SDI8)
        return KVX3_AUDIO_EMBEDDED;
    if (source >= KVX3_INPUTSOURCE_HDMI1 && source <= KVX3_INPUTSOURCE_HDMI4)
        return KVX3_AUDIO_HDMI;
    if (source == KVX3_INPUTSOURCE_ANALOG1)
        return KVX3_AUDIO_ANALOG;
    return KVX3_AUDIO_SOURCE_INVALID;
}

uint32_t GetIndexForKVX3InputSource(KVX3InputSource source)
{
    // An unknown source gives 0xFFFFFFFF, unlike GetIndexForKVX3Channel, which answers 0 for an
    // invalid channel.
    return Lookup(kSourceIndex, source, 0xFFFFFFFFu);
}

KVX3InputSource GetKVX3InputSourceForIndex(uint32_t index, KVX3InputSourceKinds kinds)
{
    // The index restarts at 0 for each kind: 2 is SDI 3 or HDMI 3 depending on kinds, and invalid
    // for analog. A kind other than these three has no single order and gives invalid.
    switch (kinds)
    {
    case KVX3_INPUTSOURCES_SDI:
        return index < 8 ? KVX3InputSource(KVX3_INPUTSOURCE_SDI1 + index) : KVX3_INPUTSOURCE_INVALID;
    case KVX3_INPUTSOURCES_HDMI:
        return index < 4 ? KVX3InputSource(KVX3_INPUTSOURCE_HDMI1 + index)
                         : KVX3_INPUTSOURCE_INVALID;
    case KVX3_INPUTSOURCES_ANALOG:
        return index == 0 ? KVX3_INPUTSOURCE_ANALOG1 : KVX3_INPUTSOURCE_INVALID;
    default:
        return KVX3_INPUTSOURCE_INVALID;
    }
}

KVX3InputSource GetKVX3HDMIInputSourceForIndex(uint32_t index)
{
    return GetKVX3InputSourceForIndex(index, KVX3_INPUTSOURCES_HDMI);
}

KVX3Channel KVX3OutputDestinationToChannel(KVX3OutputDestination destination)
{
    // This test has to come first, because the subtraction below holds only from SDI 1 upward.
    // HDMI and SDI 1 both give channel 1, so the mapping back is not unique.
    if (destination <= KVX3_OUTPUTDESTINATION_HDMI)
        return KVX3_CHANNEL1;
    if (destination <= KVX3_OUTPUTDESTINATION_SDI8)
        return KVX3Channel(destination - KVX3_OUTPUTDESTINATION_SDI1);
    return KVX3_CHANNEL_INVALID;
}

KVX3Channel KVX3TimecodeIndexToChannel(KVX3TCIndex index)
{
    // Several slots can share a channel: 1, 5, 7 and 8 all give channel 1.
    return Lookup(kTCChannel, index, KVX3_CHANNEL_INVALID);
}

KVX3InputSource KVX3TimecodeIndexToInputSource(KVX3TCIndex index)
{
    return Lookup(kTCSource, index, KVX3_INPUTSOURCE_INVALID);
}

KVX3Channel KVX3CrosspointToKVX3Channel(KVX3Crosspoint crosspoint)
{
    // Input and output crosspoints both map to their channel, so the direction is lost: 0 and 2
    // both give channel 1.
    return Lookup(kXptChannel, crosspoint, KVX3_CHANNEL_INVALID);
}

bool IsKVX3CrosspointInput(KVX3Crosspoint crosspoint)
{
    // Searches the table instead of testing a range, because input and output crosspoints
    // alternate in blocks.
    for (KVX3Crosspoint x : kChannelInputXpt)
        if (x == crosspoint)
            return true;
    return false;
}

bool IsKVX3CrosspointOutput(KVX3Crosspoint crosspoint)
{
    for (KVX3Crosspoint x : kChannelOutputXpt)
        if (x == crosspoint)
            return true;
    return false;
}

KVX3Crosspoint GetKVX3CrosspointChannelForIndex(uint32_t index)
{
    // Reads the same table as KVX3ChannelToOutputCrosspoint, but an index out of range gives the
    // first channel crosspoint, not the invalid one.
    return Lookup(kChannelOutputXpt, index, KVX3CROSSPOINT_CHANNEL1);
}

uint32_t GetIndexForKVX3CrosspointChannel(KVX3Crosspoint crosspoint)
{
    // An input crosspoint gives 0 here, just as channel 1's output does; IsKVX3CrosspointOutput
    // tells them apart.
    return IndexIn(kChannelOutputXpt, crosspoint);
}

KVX3Crosspoint GetKVX3CrosspointInputForIndex(uint32_t index)
{
    return Lookup(kChannelInputXpt, index, KVX3CROSSPOINT_INPUT1);
}

uint32_t GetIndexForKVX3CrosspointInput(KVX3Crosspoint crosspoint)
{
    return IndexIn(kChannelInputXpt, crosspoint);
}

KVX3Crosspoint GetKVX3CrosspointForIndex(uint32_t index)
{
    // The walk goes four outputs, four inputs, then the same for channels 5 to 8, so index 4 is
    // input 1 and index 8 is output 5.
    return Lookup(kXptWalk, index, KVX3CROSSPOINT_CHANNEL1);
}

uint32_t GetIndexForKVX3Crosspoint(KVX3Crosspoint crosspoint)
{
    // Undoes GetKVX3CrosspointForIndex for indexes 0 to 15; a crosspoint outside the walk gives 0.
    return IndexIn(kXptWalk, crosspoint);
}

// ---- Frame-rate families and format relations -------------------------------------------------

namespace {

// The sets are ordered by enumerator value, which makes the first element of each a stable name
// for its family.
typedef std::vector<std::set<KVX3FrameRate>> RateFamilies;

// Built once, on first use; a function-local static is initialised exactly once even when
// several threads ask at the same time, so no lock is needed around it.
const RateFamilies& Families()
{
    // Each rate belongs to one family only, so the order of the families does not affect a search.
    static const RateFamilies kFamilies = {
        {KVX3_FRAMERATE_1498, KVX3_FRAMERATE_2997, KVX3_FRAMERATE_5994, KVX3_FRAMERATE_11988},
        {KVX3_FRAMERATE_1500, KVX3_FRAMERATE_3000, KVX3_FRAMERATE_6000, KVX3_FRAMERATE_12000},
        {KVX3_FRAMERATE_2398, KVX3_FRAMERATE_4795},
        {KVX3_FRAMERATE_2400, KVX3_FRAMERATE_4800},
        {KVX3_FRAMERATE_2500, KVX3_FRAMERATE_5000}};
    return kFamilies;
}

bool IsFamilyRate(KVX3FrameRate rate)
{
    // Compares enumerator positions, not speeds, so it depends on how the enum is ordered.
    return rate >= KVX3_FRAMERATE_6000 && rate <= KVX3_FRAMERATE_1498;
}

} // namespace

KVX3FrameRate GetFrameRateFamily(KVX3FrameRate rate)
{
    for (const std::set<KVX3FrameRate>& family : Families())
        if (family.count(rate))
            return *family.begin();
    return KVX3_FRAMERATE_UNKNOWN;
}

bool IsMultiFormatCompatible(KVX3FrameRate rate1, KVX3FrameRate rate2)
{
    // Equal rates match before any family test, so two unknown rates count as compatible here.
    if (rate1 == rate2)
        return true;
    // A rate outside the enumerator span is compatible with itself alone, even if it is listed in
    // a family.
    if (!IsFamilyRate(rate1) || !IsFamilyRate(rate2))
        return false;
    const KVX3FrameRate family1 = GetFrameRateFamily(rate1);
    // The unknown test keeps two rates without a family from matching each other. 29.97 and 59.94
    // match; 29.97 and 30 do not.
    return family1 != KVX3_FRAMERATE_UNKNOWN && family1 == GetFrameRateFamily(rate2);
}

bool IsMultiFormatCompatible(KVX3VideoFormat format1, KVX3VideoFormat format2)
{
    // Needed before the rate comparison, where two unknown formats with equal rates would count as
    // compatible.
    if (format1 == KVX3_FORMAT_UNKNOWN || format2 == KVX3_FORMAT_UNKNOWN)
        return false;
    return IsMultiFormatCompatible(GetKVX3FrameRateFromVideoFormat(format1),
                                   GetKVX3FrameRateFromVideoFormat(format2));
}

KVX3GeometrySet GetRelatedGeometries(KVX3FrameGeometry geometry)
{
    // The quad geometries in this span are related to themselves only and skip the VANC step. The
    // test relies on their being consecutive in the enum.
    if (geometry >= KVX3_FG_4x1920x1080 && geometry <= KVX3_FG_4x4096x2160)
        return {geometry};
    if (geometry >= KVX3_FG_INVALID)
        return {};
    // Starting from the normalized geometry gives a tall variant the same set as its base.
    const KVX3FrameGeometry base = GetNormalizedFrameGeometry(geometry);
    KVX3GeometrySet related{base};
    // The result is a set, so a VANC geometry equal to one already present adds nothing.
    related.insert(GetVANCFrameGeometry(base, KVX3_VANCMODE_TALL));
    related.insert(GetVANCFrameGeometry(base, KVX3_VANCMODE_TALLER));
    return related;
}

KVX3TCIndexes GetTCIndexesForSDIConnector(KVX3Channel channel)
{
    // The tables below are subscripted directly, without the bounds test of Lookup, so a channel
    // out of range must leave here.
    if (channel > KVX3_CHANNEL8)
        return {};
    return {kChannelVitc1[channel], kChannelVitc2[channel], kChannelLtc[channel]};
}
