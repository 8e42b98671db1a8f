// Anc inserters (one per SDI output) and extractors (one per SDI input): their set-up for a
// video standard, the components they handle, where in card memory they read and write a
// frame's anc, the extractor's DID filter, and the sizes and overruns they report.
#include "kvx3card.h"

#include <initializer_list>
#include <iterator>

#include "kvx3audiofields.h"
#include "kvx3devicefeatures.h"
#include "kvx3devicememory.h"
#include "kvx3utils.h"
#include "kvx3virtualregisters.h"

namespace {

// Drives the anc units through masked reads and writes of one 64-register block per unit. Set-up
// picks a row of values for the video standard and runs a table of steps over it, so the write
// order lives in data. Placement is measured backwards from the end of a frame with two offsets
// kept in virtual registers, which must be stored, as AncSetFrameBufferSize does, before the read
// or write parameters are set. A sequence of writes stops at the first failure and does not undo
// the earlier ones.
constexpr uint32_t kInserterBase = 4608;
constexpr uint32_t kExtractorBase = 4096;
constexpr uint32_t kBlockRegisters = 64;
// Eight blocks of 64 registers fill 512, so extractor 7 ends at 4607, right below the first
// inserter. An extractor index of 8 would address inserter 0.
constexpr uint16_t kMaxAncIndex = 7;
constexpr uint32_t kMaxFilterDIDs = 20;
constexpr uint32_t kFilterFirstOffset = 12;
// Each register holds four DIDs, so five of them give the 20 slots. They occupy offsets 12 to 16,
// directly below the analog start line at 17.
constexpr uint32_t kFilterRegisters = 5;
constexpr uint32_t kMaxStandard = 15;

// Register offsets of an inserter block.
enum : uint32_t
{
    kInsFieldBytes = 0,
    kInsControl = 1,
    kInsF1StartAddress = 2,
    kInsF2StartAddress = 3,
    kInsPixelDelay = 4,
    kInsActiveStart = 5,
    kInsPixelsPerLine = 6,
    kInsLinesPerFrame = 7,
    kInsFieldIDLines = 8,
    kInsChromaBlankLines = 11,
    kInsF1CBlankingMask = 12,
    kInsF2CBlankingMask = 13,
    kInsFieldBytesHigh = 14,
    kInsRtpPayloadID = 16,
    kInsRtpSSRC = 17,
    kInsIPChannel = 18,
};

// Register offsets of an extractor block.
enum : uint32_t
{
    kExtControl = 0,
    kExtF1StartAddress = 1,
    kExtF1EndAddress = 2,
    kExtF2StartAddress = 3,
    kExtF2EndAddress = 4,
    kExtFieldCutoffLines = 5,
    kExtMemoryTotal = 6,
    kExtF1MemoryUsage = 7,
    kExtF2MemoryUsage = 8,
    kExtVBlankLines = 9,
    kExtLinesPerFrame = 10,
    kExtFieldIDLines = 11,
    kExtAnalogStartLine = 17,
    kExtAnalogF1YFilter = 18,
    kExtAnalogActLineLen = 27,
};

// Control bits shared by inserter and extractor: the four components and the memory gate.
constexpr uint32_t kHancYBit = 0, kVancYBit = 4, kHancCBit = 8, kVancCBit = 12;
// The bit is inverted: 1 stops memory access and 0 allows it. The enable methods write it that way
// round and the query methods flip it back.
constexpr uint32_t kMemoryDisableBit = 28;
constexpr uint32_t kExtendedTimingBit = 29;  // inserter control
constexpr uint32_t kOverrunBit = 28;         // usage words
constexpr uint32_t kUsageBytesMask = 0x00FFFFFF;

constexpr uint8_t kHdDefaultDIDs[] = {0xE7, 0xE6, 0xE5, 0xE4, 0xE3, 0xE2, 0xE1, 0xE0,
                                       0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xA0};
constexpr uint8_t kSdDefaultDIDs[] = {0xFF, 0xFD, 0xFB, 0xF9, 0xFE, 0xFC,
                                       0xFA, 0xF8, 0xEF, 0xEE, 0xED, 0xEC};

// ---- init tables: one row per standard, columns named by the enums below

enum InsColumn : uint8_t
{
    // The enumerators index rows that are filled by position. A column inserted in the middle
    // means editing each row as well, and a row that is too short still compiles, with zeros at
    // its end.
    kInsActiveStartF1,
    kInsActiveStartF2,
    kInsActivePixels,
    kInsTotalPixels,
    kInsLines,
    kInsFieldIDLow,
    kInsFieldIDHigh,
    kInsExtFieldIDLow,
    kInsExtFieldIDHigh,
    kInsExtPixelDelay,
    kInsColumns
};

enum ExtColumn : uint8_t
{
    kExtVBlankF1,
    kExtVBlankF2,
    kExtCutoffF1,
    kExtCutoffF2,
    // The Ext columns replace the plain ones of the same name when the firmware has the extended
    // timing. For 1080i the field-1 cutoff is 26 without it and 7 with it.
    kExtExtCutoffF1,
    kExtExtCutoffF2,
    kExtLines,
    kExtFieldIDLow,
    kExtFieldIDHigh,
    kExtAnalogStartF1,
    kExtAnalogStartF2,
    kExtAnalogF1Y,
    kExtAnalogF2Y,
    kExtAnalogF1C,
    kExtAnalogF2C,
    kExtAnalogLineLen,
    kExtColumns
};

using InsRow = uint32_t[kInsColumns];
using ExtRow = uint32_t[kExtColumns];

constexpr InsRow kIns1080i = {21, 564, 1920, 2200, 1125, 1125, 563, 7, 569, 8};
constexpr InsRow kIns720p = {26, 0, 1280, 1280, 750, 0, 0, 7, 0, 8};
constexpr InsRow kIns525 = {21, 283, 720, 720, 525, 3, 265, 10, 273, 8};
constexpr InsRow kIns625 = {23, 336, 720, 864, 625, 625, 312, 6, 319, 8};
constexpr InsRow kIns1080p = {42, 0, 1920, 2640, 1125, 0, 0, 7, 0, 8};
constexpr InsRow kIns2Kp = {42, 0, 2048, 2640, 1125, 0, 0, 7, 0, 8};
constexpr InsRow kIns2Ki = {21, 564, 2048, 2200, 1125, 1125, 563, 7, 569, 8};
constexpr InsRow kInsNone = {};

// Indexed by the number of the standard, with 16 entries because initStandard lets 0 to 15
// through. Standards 12 to 15 point to a row of zeros, so they initialise with zeros and do not
// fail.
constexpr const InsRow* kInserterInitParams[kMaxStandard + 1] = {
    &kIns1080i, &kIns720p, &kIns525,  &kIns625,  &kIns1080p, &kIns2Kp,  &kIns2Kp,  &kIns2Ki,
    &kIns1080p, &kIns2Kp,  &kIns1080p, &kIns2Kp, &kInsNone,  &kInsNone, &kInsNone, &kInsNone};

// The length belongs in the upper half-word of a register that is written whole, so the shift is
// already part of the table value: 1920 becomes 0x07800000.
constexpr uint32_t kLineLen1920 = 1920u << 16, kLineLen1280 = 1280u << 16, kLineLen720 = 720u << 16;
constexpr ExtRow kExt1080i = {561, 1124, 26, 588, 7, 569, 1125, 1125, 563, 0, 0, 0, 0, 0, 0, kLineLen1920};
constexpr ExtRow kExt720p = {746, 0, 745, 0, 7, 0, 750, 0, 0, 0, 0, 0, 0, 0, 0, kLineLen1280};
constexpr ExtRow kExt525 = {264, 1, 30, 293, 10, 273, 525, 3, 265, 4, 266, 131072, 262144, 0, 0, kLineLen720};
constexpr ExtRow kExt625 = {311, 1, 33, 346, 6, 319, 625, 625, 312, 5, 318, 65536, 65536, 0, 0, kLineLen720};
constexpr ExtRow kExtProgressive = {1122, 0, 1125, 0, 7, 0, 1125, 0, 0, 0, 0, 0, 0, 0, 0, kLineLen1920};
constexpr ExtRow kExtNone = {};

constexpr const ExtRow* kExtractorInitParams[kMaxStandard + 1] = {
    &kExt1080i,       &kExt720p,        &kExt525,         &kExt625,
    &kExtProgressive, &kExtProgressive, &kExtProgressive, &kExt1080i,
    &kExtProgressive, &kExtProgressive, &kExtProgressive, &kExtProgressive,
    &kExtNone,        &kExtNone,        &kExtNone,        &kExtNone};

// Standards with one field (1, 4, 6, 8-13) and the SD ones (2, 3), as bit sets.
constexpr uint32_t kProgressiveStandards = 0x3F52;
constexpr uint32_t kSDStandards = 0x000C;

// One write of an init sequence: a field of the block, and what goes into it.
enum class Source : uint8_t
{
    Column,       // the row's column (the extended column when the capability is there)
    Constant,     // the step's constant
    Progressive,  // 1 for a progressive standard
    SD,           // 1 for an SD standard
    Filter        // not a register write: the default DID filter
};

// The offset counts from the start of a unit's block, so one table serves all indexes; the field
// function given to runInitSteps adds the base. The columns matter to Source::Column and the
// constant to Source::Constant, while the two flag sources compute their own value.
struct InitStep
{
    uint8_t offset;
    uint8_t first;
    uint8_t width;
    Source source;
    uint8_t column;
    uint8_t extendedColumn;
    uint32_t constant;
};

constexpr InitStep column(uint8_t offset, uint8_t first, uint8_t width, uint8_t col, uint8_t extCol)
{
    return {offset, first, width, Source::Column, col, extCol, 0};
}
// Repeats the column as its own extended one, so the value is the same with and without the
// extended timing.
constexpr InitStep column(uint8_t offset, uint8_t first, uint8_t width, uint8_t col)
{
    return column(offset, first, width, col, col);
}
constexpr InitStep constant(uint8_t offset, uint8_t first, uint8_t width, uint32_t value)
{
    return {offset, first, width, Source::Constant, 0, 0, value};
}
constexpr InitStep flag(uint8_t offset, uint8_t bit, Source source)
{
    return {offset, bit, 1, source, 0, 0, 0};
}

// Leaves both VANC components on and both HANC ones off; AncInsertSetComponents changes that
// afterwards. The memory gate is not among the steps, so initialising neither enables nor disables
// the unit. For 1080i the active start register receives 21 in its low half and 564 in its high
// half, which is 0x02340015.
constexpr InitStep kInserterInitSteps[] = {
    column(kInsActiveStart, 0, 11, kInsActiveStartF1),
    column(kInsActiveStart, 16, 11, kInsActiveStartF2),
    column(kInsPixelsPerLine, 0, 11, kInsActivePixels),
    column(kInsPixelsPerLine, 16, 12, kInsTotalPixels),
    column(kInsLinesPerFrame, 0, 11, kInsLines),
    column(kInsFieldIDLines, 16, 11, kInsFieldIDLow, kInsExtFieldIDLow),
    column(kInsFieldIDLines, 0, 11, kInsFieldIDHigh, kInsExtFieldIDHigh),
    flag(kInsControl, 24, Source::Progressive),
    flag(kInsControl, 31, Source::SD),
    constant(kInsControl, kHancCBit, 1, 0),
    constant(kInsControl, kHancYBit, 1, 0),
    constant(kInsControl, kVancCBit, 1, 1),
    constant(kInsControl, kVancYBit, 1, 1),
    constant(kInsPixelDelay, 0, 10, 0),
    constant(kInsPixelDelay, 16, 11, 0),
    constant(kInsChromaBlankLines, 0, 32, 0),
    constant(kInsF1CBlankingMask, 0, 32, 0),
    constant(kInsF2CBlankingMask, 0, 32, 0),
};

// Turns all four components on, again without touching the memory gate. The last steps zero the
// region addresses, so AncExtractSetWriteParams and its field-2 twin have to run after the set-up
// and not before it.
constexpr InitStep kExtractorInitSteps[] = {
    flag(kExtControl, 16, Source::Progressive),
    column(kExtVBlankLines, 0, 11, kExtVBlankF1),
    column(kExtFieldCutoffLines, 0, 11, kExtCutoffF1, kExtExtCutoffF1),
    column(kExtVBlankLines, 16, 11, kExtVBlankF2),
    column(kExtFieldCutoffLines, 16, 11, kExtCutoffF2, kExtExtCutoffF2),
    column(kExtLinesPerFrame, 0, 11, kExtLines),
    column(kExtFieldIDLines, 16, 11, kExtFieldIDLow),
    column(kExtFieldIDLines, 0, 11, kExtFieldIDHigh),
    column(kExtAnalogStartLine, 0, 11, kExtAnalogStartF1),
    column(kExtAnalogStartLine, 16, 11, kExtAnalogStartF2),
    column(kExtAnalogF1YFilter, 0, 32, kExtAnalogF1Y),
    column(kExtAnalogF1YFilter + 1, 0, 32, kExtAnalogF2Y),
    column(kExtAnalogF1YFilter + 2, 0, 32, kExtAnalogF1C),
    column(kExtAnalogF1YFilter + 3, 0, 32, kExtAnalogF2C),
    {0, 0, 0, Source::Filter, 0, 0, 0},
    column(kExtAnalogActLineLen, 0, 32, kExtAnalogLineLen),
    flag(kExtControl, 30, Source::SD),
    constant(kExtControl, kHancCBit, 1, 1),
    constant(kExtControl, kHancYBit, 1, 1),
    constant(kExtControl, kVancCBit, 1, 1),
    constant(kExtControl, kVancYBit, 1, 1),
    constant(kExtControl, 24, 2, 1),  // synchronise per frame
    constant(kExtF1StartAddress, 0, 32, 0),
    constant(kExtF1EndAddress, 0, 32, 0),
    constant(kExtF2StartAddress, 0, 32, 0),
    constant(kExtF2EndAddress, 0, 32, 0),
};

// ---- register fields

KVX3RegField insField(uint16_t index, uint32_t offset, uint32_t first = 0, uint32_t width = 32)
{
    // Inserter 3 at offset 1 is register 4608 + 3 * 64 + 1 = 4801. With the default first bit and
    // width the field covers the whole register. The index is not checked here, so callers do that
    // first.
    return KVX3Bits(kInserterBase + kBlockRegisters * index + offset, first, width);
}

KVX3RegField extField(uint16_t index, uint32_t offset, uint32_t first = 0, uint32_t width = 32)
{
    return KVX3Bits(kExtractorBase + kBlockRegisters * index + offset, first, width);
}

bool inserterAllowed(const CKVX3Card& card, KVX3DeviceID id, uint16_t index)
{
    return KVX3DeviceCanDoPlayback(id) && KVX3DeviceCanDoCustomAnc(id) &&
           !card.IS_OUTPUT_SPIGOT_INVALID(index);
}

// Evaluated by the callers before their first register access, so a refused unit is left
// unchanged.
bool extractorAllowed(const CKVX3Card& card, KVX3DeviceID id, uint16_t index)
{
    return KVX3DeviceCanDoCapture(id) && KVX3DeviceCanDoCustomAnc(id) &&
           !card.IS_INPUT_SPIGOT_INVALID(index);
}

struct ControlBit
{
    uint32_t bit;
    bool on;
};

// One masked write per bit, in the order given; stops at the first failure.
bool writeBits(CKVX3Card& card, uint32_t reg, std::initializer_list<ControlBit> bits)
{
    // The bits are separate writes, so a failure can leave the first ones of the list changed and
    // the rest as they were.
    for (const ControlBit& b : bits)
        if (!KVX3WriteField(card, KVX3Bits(reg, b.bit), b.on ? 1 : 0))
            return false;
    return true;
}

// Clears the four component bits: C HANC, Y HANC, C VANC, Y VANC.
bool clearComponents(CKVX3Card& card, uint32_t control)
{
    return writeBits(card, control, {{kHancCBit, false}, {kHancYBit, false}, {kVancCBit, false}, {kVancYBit, false}});
}

// The firmware keeps inserter control bit 29 only when it has the extended timing.
bool extendedTiming(CKVX3Card& card, uint16_t index, uint32_t& extended)
{
    // Writes 1 and reads the bit back: a 1 that stuck means the capability is there. This is a
    // probe with a side effect, as the bit stays set on such firmware.
    const KVX3RegField bit = insField(index, kInsControl, kExtendedTimingBit, 1);
    return KVX3WriteField(card, bit, 1) && KVX3ReadField(card, bit, extended);
}

// The standard to initialise for: the one given, or the channel's current one.
bool initStandard(CKVX3Card& card, uint16_t index, KVX3Channel channel, KVX3Standard& standard)
{
    // A standard from 0 to 15 is taken as given, without asking the card. The unsigned cast makes
    // a negative value count as too large, so it goes to the lookup too.
    if (uint32_t(standard) <= kMaxStandard)
        return true;
    // With no valid channel the unit's index stands in for it, so index 2 asks for the standard of
    // KVX3Channel(2). An index need not be a valid channel, hence the second check.
    const KVX3Channel lookup = KVX3ChannelIsValid(channel) ? channel : KVX3Channel(index);
    if (!KVX3ChannelIsValid(lookup))
        return false;
    KVX3Standard current = KVX3_STANDARD_INVALID;
    if (!card.GetStandard(current, lookup) || uint32_t(current) > kMaxStandard)
        return false;
    standard = current;
    return true;
}

// Runs an init sequence; `filter` is the step that is not a register write.
template <typename Row, typename Field, typename Filter, size_t N>
bool runInitSteps(CKVX3Card& card, const InitStep (&steps)[N], const Row& row, KVX3Standard standard,
                  bool extended, Field field, Filter filter)
{
    // The shift is well defined because initStandard has already limited the standard to 15.
    const uint32_t bit = 1u << uint32_t(standard);
    for (const InitStep& step : steps)
    {
        uint32_t value = step.constant;
        switch (step.source)
        {
        // Picks one of two columns for the same register field, so both timings share one step
        // table. A step built without an extended column has the same number in both.
        case Source::Column: value = row[extended ? step.extendedColumn : step.column]; break;
        case Source::Constant: break;
        case Source::Progressive: value = (kProgressiveStandards & bit) ? 1 : 0; break;
        case Source::SD: value = (kSDStandards & bit) ? 1 : 0; break;
        case Source::Filter:
            if (!filter())
                return false;
            // The callback has done its own writes. Going on to the common write would use this
            // step's empty field at offset 0.
            continue;
        }
        if (!KVX3WriteField(card, field(step.offset, step.first, step.width), value))
            return false;
    }
    return true;
}

constexpr bool acceptedFrameSize(KVX3Framesize size)
{
    return size == KVX3_FRAMESIZE_8MB || size == KVX3_FRAMESIZE_16MB || size == KVX3_FRAMESIZE_32MB;
}

// Where a frame's anc regions are measured from: the end of frame `frame` in card memory and
// the frame's length. The frame size given is used when it is one the anc units take, else
// the channel's (the index stands for the channel when that is not one) when that is.
bool frameEnd(CKVX3Card& card, uint16_t index, uint32_t frame, KVX3Channel channel,
              KVX3Framesize size, bool channelMustBeValid, uint64_t& end, uint64_t& length)
{
    const KVX3Channel lookup = KVX3ChannelIsValid(channel) ? channel : KVX3Channel(index);
    // Extractors pass true and need a valid channel even with a usable frame size. Inserters pass
    // false, so for them an accepted size is enough.
    if (channelMustBeValid && !KVX3ChannelIsValid(lookup))
        return false;
    // A size the units do not take is not an error by itself; it means that the channel's current
    // size is used. Failure follows when that one cannot be read or is not accepted either.
    if (!acceptedFrameSize(size))
    {
        if (!KVX3ChannelIsValid(lookup))
            return false;
        KVX3Framesize current = KVX3_FRAMESIZE_INVALID;
        if (!card.GetFrameBufferSize(lookup, current) || !acceptedFrameSize(current))
            return false;
        size = current;
    }
    length = uint64_t(KVX3FramesizeToByteCount(size)) * KVX3QuadFrameFactor(card, lookup);
    // This is the first byte after the frame. With a length of 0x800000, frame 2 ends at 3 *
    // 0x800000 = 0x1800000. The sum is done in 64 bits so that a high frame number is caught by
    // addressFits and does not wrap.
    end = (uint64_t(frame) + 1) * length;
    return true;
}

// A region offset the address registers can take: inside the frame, not 0.
bool offsetFits(uint32_t offset, uint64_t length)
{
    // An offset of 0 would start the region at the first byte of the next frame. One equal to the
    // length is allowed and starts at the frame's own first byte.
    return offset != 0 && offset <= length;
}

bool addressFits(uint64_t address)
{
    // The address registers hold 32 bits, so this must pass before an address is cast down for
    // writing.
    return address <= 0xFFFFFFFFull;
}

// The two region offsets; the field-2 region must lie below the field-1 one.
bool readOffsets(CKVX3Card& card, uint32_t& f1, uint32_t& f2)
{
    // The field-1 offset covers both regions and the field-2 offset just its own, so the first has
    // to be larger. Equal offsets would leave field 1 with no room and are refused.
    f1 = f2 = 0;
    return card.ReadRegister(kVRegAncField1Offset, f1) && card.ReadRegister(kVRegAncField2Offset, f2) &&
           f2 < f1;
}

// The byte count of a field split over the low and the high half-word registers.
bool writeFieldBytes(CKVX3Card& card, uint16_t index, uint32_t bytes, uint32_t firstBit)
{
    // A count of 0x12345 puts 0x2345 in the low register and 1 in the high one. The first bit
    // selects the half-word: 0 for field 1, 16 for field 2, so the other field's count is kept.
    return KVX3WriteField(card, insField(index, kInsFieldBytes, firstBit, 16), bytes & 0xFFFF) &&
           KVX3WriteField(card, insField(index, kInsFieldBytesHigh, firstBit, 16), bytes >> 16);
}

// Points an extractor field at its region of frame `frame`: start and (inclusive) end
// address. Field 1 ends where field 2 begins, field 2 at the frame's end.
bool setExtractField(CKVX3Card& card, bool allowed, uint16_t index, uint32_t frame, KVX3Channel channel,
                     KVX3Framesize size, bool field2)
{
    uint64_t end = 0, length = 0;
    uint32_t f1 = 0, f2 = 0;
    if (!allowed || !frameEnd(card, index, frame, channel, size, true, end, length) || !readOffsets(card, f1, f2))
        return false;
    const uint32_t offset = field2 ? f2 : f1;
    // With end 0x1800000, f1 0x4000 and f2 0x2000, field 1 runs from 0x17FC000 to 0x17FDFFF and
    // field 2 from 0x17FE000 to 0x17FFFFF. The ends are inclusive, hence the - 1.
    const uint64_t last = field2 ? end - 1 : end - f2 - 1;
    // Checked before the first write. For field 1 a fitting f1 also covers f2, which is smaller,
    // so the subtraction above has not wrapped by the time its result is used.
    if (!offsetFits(offset, length) || !addressFits(last))
        return false;
    // Each field's end address register directly follows its start register, which is why adding 1
    // below reaches it.
    const uint32_t startOffset = field2 ? kExtF2StartAddress : kExtF1StartAddress;
    return KVX3WriteField(card, extField(index, startOffset), uint32_t(end - offset)) &&
           KVX3WriteField(card, extField(index, startOffset + 1), uint32_t(last));
}

// Points an inserter field at its region of frame `frame` with the byte count to read. Field 2's
// region must lie below field 1's; field 1 needs only its own offset.
bool setInsertField(CKVX3Card& card, bool allowed, uint16_t index, uint32_t frame, uint32_t bytes,
                    KVX3Channel channel, KVX3Framesize size, bool field2)
{
    uint64_t end = 0, length = 0;
    uint32_t f1 = 0, f2 = 0;
    if (!allowed || !frameEnd(card, index, frame, channel, size, false, end, length))
        return false;
    const bool read = field2 ? readOffsets(card, f1, f2) : card.ReadRegister(kVRegAncField1Offset, f1);
    const uint32_t offset = field2 ? f2 : f1;
    // The start is the region's highest address to be written, so checking it is enough here; an
    // inserter has a byte count in place of an end address. The count is written as given, so
    // keeping it within the region is up to the caller.
    if (!read || !offsetFits(offset, length) || !addressFits(end - offset))
        return false;
    return KVX3WriteField(card, insField(index, field2 ? kInsF2StartAddress : kInsF1StartAddress),
                          uint32_t(end - offset)) &&
           writeFieldBytes(card, index, bytes, field2 ? 16 : 0);
}

bool readUsage(CKVX3Card& card, uint16_t index, uint32_t offset, uint32_t& bytes)
{
    bytes = 0;
    uint32_t word = 0;
    // An overrun makes the read fail with bytes at 0, so a size that was cut short is not passed
    // on as valid. AncExtractGetBufferOverrun tells that case from a failed register read.
    if (!KVX3ReadField(card, extField(index, offset), word) || (word >> kOverrunBit) & 1)
        return false;
    bytes = word & kUsageBytesMask;
    return true;
}

}  // namespace

bool CKVX3Card::AncSetFrameBufferSize(uint32_t f1Bytes, uint32_t f2Bytes)
{
    if (!KVX3DeviceCanDoCustomAnc(_boardID))
        return false;
    // The field-1 offset spans both regions; a sum past 32 bits would wrap to a wrong place.
    const uint64_t total = uint64_t(f1Bytes) + f2Bytes;
    if (total > 0xFFFFFFFFull)
        return false;
    // Sizes become distances from the frame's end: 0x2000 for each field stores 0x4000 and 0x2000.
    // One pair of registers serves all units of the card. A zero size is stored without complaint,
    // but the extractor's placement for that field then fails.
    return WriteRegister(kVRegAncField1Offset, uint32_t(total)) &&
           WriteRegister(kVRegAncField2Offset, f2Bytes);
}

bool CKVX3Card::AncInsertInit(uint16_t index, KVX3Channel channel, KVX3Standard standard)
{
    uint32_t extended = 0;
    // The order matters: the probe writes to the card, so it comes after the permission and
    // standard checks.
    if (!inserterAllowed(*this, _boardID, index) || !initStandard(*this, index, channel, standard) ||
        !extendedTiming(*this, index, extended))
        return false;
    const InsRow& row = *kInserterInitParams[standard];
    auto field = [index](uint32_t offset, uint32_t first, uint32_t width) {
        return insField(index, offset, first, width);
    };
    if (!runInitSteps(*this, kInserterInitSteps, row, standard, extended != 0, field, [] { return true; }))
        return false;
    // Comes after the steps, which zero the two delay fields, and overwrites the whole register.
    // Without the extended timing it stays 0.
    if (!KVX3WriteField(*this, insField(index, kInsPixelDelay), extended ? row[kInsExtPixelDelay] : 0))
        return false;
    // The byte counts start as the two region sizes.
    uint32_t o1 = 0, o2 = 0;
    if (!ReadRegister(kVRegAncField1Offset, o1) || !ReadRegister(kVRegAncField2Offset, o2))
        return false;
    // The first offset spans both regions, so field 1's size is the difference: 0x4000 - 0x2000 =
    // 0x2000. The read-parameter methods later replace these counts, so they belong after this
    // call.
    return writeFieldBytes(*this, index, o1 - o2, 0) && writeFieldBytes(*this, index, o2, 16);
}

bool CKVX3Card::AncExtractInit(uint16_t index, KVX3Channel channel, KVX3Standard standard)
{
    uint32_t extended = 0;
    // The probe goes through the inserter of the same index, so initialising an extractor also
    // writes bit 29 of that inserter's control register.
    if (!extractorAllowed(*this, _boardID, index) || !initStandard(*this, index, channel, standard) ||
        !extendedTiming(*this, index, extended))
        return false;
    auto field = [index](uint32_t offset, uint32_t first, uint32_t width) {
        return extField(index, offset, first, width);
    };
    // Loads the HD list whatever the standard is. A different filter has to be set after the
    // initialisation, because this step overwrites all the filter registers.
    auto filter = [this, index] { return AncExtractSetFilterDIDs(index, AncExtractGetDefaultDIDs(true)); };
    return runInitSteps(*this, kExtractorInitSteps, *kExtractorInitParams[standard], standard,
                        extended != 0, field, filter);
}

bool CKVX3Card::AncInsertSetComponents(uint16_t index, bool vancY, bool vancC, bool hancY, bool hancC)
{
    if (index > kMaxAncIndex)
        return false;
    const uint32_t control = insField(index, kInsControl).reg;
    if (!writeBits(*this, control, {{kVancYBit, vancY}, {kVancCBit, vancC}}))
        return false;
    // Only firmware with the extended timing inserts HANC.
    uint32_t extended = 0;
    if (!extendedTiming(*this, index, extended))
        return false;
    // Without the extended timing the HANC arguments are ignored and the call still succeeds, so
    // true does not prove that HANC is on.
    return !extended || writeBits(*this, control, {{kHancYBit, hancY}, {kHancCBit, hancC}});
}

bool CKVX3Card::AncExtractSetComponents(uint16_t index, bool vancY, bool vancC, bool hancY, bool hancC)
{
    if (index > kMaxAncIndex)
        return false;
    return writeBits(*this, extField(index, kExtControl).reg,
                     {{kVancYBit, vancY}, {kVancCBit, vancC}, {kHancYBit, hancY}, {kHancCBit, hancC}});
}

bool CKVX3Card::AncInsertSetEnable(uint16_t index, bool enable)
{
    if (!inserterAllowed(*this, _boardID, index))
        return false;
    // Disabling also clears the component bits, and enabling does not bring them back. After a
    // disable, AncInsertSetComponents has to be called again before the inserter has components to
    // handle.
    if (!enable && !clearComponents(*this, insField(index, kInsControl).reg))
        return false;
    // The chroma blanking registers are zeroed on both paths, so values set there do not survive
    // an enable or a disable.
    for (uint32_t offset : {kInsChromaBlankLines, kInsF1CBlankingMask, kInsF2CBlankingMask})
        if (!KVX3WriteField(*this, insField(index, offset), 0))
            return false;
    return KVX3WriteField(*this, insField(index, kInsControl, kMemoryDisableBit, 1), enable ? 0 : 1);
}

bool CKVX3Card::AncInsertIsEnabled(uint16_t index, bool& enabled)
{
    enabled = false;
    if (!KVX3DeviceCanDoPlayback(_boardID) || !KVX3DeviceCanDoCustomAnc(_boardID) ||
        index >= KVX3DeviceGetNumVideoOutputs(_boardID))
        return false;
    uint32_t disabled = 0;
    if (!KVX3ReadField(*this, insField(index, kInsControl, kMemoryDisableBit, 1), disabled))
        return false;
    enabled = !disabled;
    return true;
}

bool CKVX3Card::AncExtractSetEnable(uint16_t index, bool enable)
{
    if (!extractorAllowed(*this, _boardID, index))
        return false;
    const KVX3RegField gate = extField(index, kExtControl, kMemoryDisableBit, 1);
    // Opens the memory gate and nothing else. The components stay as they were, which after an
    // earlier disable means all four are off.
    if (enable)
        return KVX3WriteField(*this, gate, 0);
    return clearComponents(*this, gate.reg) && KVX3WriteField(*this, gate, 1);
}

bool CKVX3Card::AncExtractIsEnabled(uint16_t index, bool& enabled)
{
    enabled = false;
    if (!extractorAllowed(*this, _boardID, index))
        return false;
    uint32_t disabled = 0;
    if (!KVX3ReadField(*this, extField(index, kExtControl, kMemoryDisableBit, 1), disabled))
        return false;
    enabled = !disabled;
    return true;
}

bool CKVX3Card::AncInsertSetReadParams(uint16_t index, uint32_t frame, uint32_t f1Bytes,
                                       KVX3Channel channel, KVX3Framesize frameSize)
{
    return setInsertField(*this, inserterAllowed(*this, _boardID, index), index, frame, f1Bytes, channel,
                          frameSize, false);
}

bool CKVX3Card::AncInsertSetField2ReadParams(uint16_t index, uint32_t frame, uint32_t f2Bytes,
                                             KVX3Channel channel, KVX3Framesize frameSize)
{
    return setInsertField(*this, inserterAllowed(*this, _boardID, index), index, frame, f2Bytes, channel,
                          frameSize, true);
}

bool CKVX3Card::AncInsertSetIPParams(uint16_t index, uint16_t ipChannel, uint32_t payloadID, uint32_t ssrc)
{
    if (!KVX3DeviceCanDoIP(_boardID) || !inserterAllowed(*this, _boardID, index))
        return false;
    return KVX3WriteField(*this, insField(index, kInsIPChannel), ipChannel) &&
           KVX3WriteField(*this, insField(index, kInsRtpPayloadID), payloadID) &&
           KVX3WriteField(*this, insField(index, kInsRtpSSRC), ssrc);
}

bool CKVX3Card::AncInsertGetReadInfo(uint16_t index, uint64_t& f1Address, uint64_t& f2Address)
{
    f1Address = f2Address = 0;
    if (!inserterAllowed(*this, _boardID, index))
        return false;
    uint32_t f1 = 0, f2 = 0;
    if (!KVX3ReadField(*this, insField(index, kInsF1StartAddress), f1) ||
        !KVX3ReadField(*this, insField(index, kInsF2StartAddress), f2))
        return false;
    // Both outputs are set together after both reads, so a failure leaves them at 0 and not half
    // filled.
    f1Address = f1;
    f2Address = f2;
    return true;
}

bool CKVX3Card::AncExtractSetWriteParams(uint16_t index, uint32_t frame, KVX3Channel channel,
                                         KVX3Framesize frameSize)
{
    return setExtractField(*this, extractorAllowed(*this, _boardID, index), index, frame, channel, frameSize,
                           false);
}

bool CKVX3Card::AncExtractSetField2WriteParams(uint16_t index, uint32_t frame, KVX3Channel channel,
                                               KVX3Framesize frameSize)
{
    return setExtractField(*this, extractorAllowed(*this, _boardID, index), index, frame, channel, frameSize,
                           true);
}

bool CKVX3Card::AncExtractGetWriteInfo(uint16_t index, uint64_t& f1Start, uint64_t& f1End,
                                       uint64_t& f2Start, uint64_t& f2End)
{
    f1Start = f1End = f2Start = f2End = 0;
    if (!extractorAllowed(*this, _boardID, index))
        return false;
    // The order matches the four consecutive registers from kExtF1StartAddress, so entry i belongs
    // to offset 1 + i.
    uint64_t* outs[] = {&f1Start, &f1End, &f2Start, &f2End};
    // A failed read does not end the loop. On false, the addresses that could be read are filled
    // in and the others are 0.
    bool ok = true;
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint32_t value = 0;
        if (KVX3ReadField(*this, extField(index, kExtF1StartAddress + i), value))
            *outs[i] = value;
        else
            ok = false;
    }
    return ok;
}

bool CKVX3Card::AncExtractSetFilterDIDs(uint16_t index, const KVX3DIDSet& dids)
{
    if (!extractorAllowed(*this, _boardID, index))
        return false;
    // Starts at zero and is written in full, so slots beyond the given DIDs are cleared and an
    // empty set empties the filter.
    uint32_t words[kFilterRegisters] = {};
    uint32_t slot = 0;
    for (uint8_t did : dids)
    {
        // DIDs past the twentieth in the set's iteration order are dropped without an error.
        // AncExtractGetMaxNumFilterDIDs gives callers the limit.
        if (slot == kMaxFilterDIDs)
            break;
        // Four DIDs go into a word, lowest byte first: slot 5 lands in word 1 at bits 8 to 15, so
        // DID 0xE1 there adds 0xE100.
        words[slot / 4] |= uint32_t(did) << (8 * (slot % 4));
        ++slot;
    }
    for (uint32_t i = 0; i < kFilterRegisters; ++i)
        if (!KVX3WriteField(*this, extField(index, kFilterFirstOffset + i), words[i]))
            return false;
    return true;
}

bool CKVX3Card::AncExtractGetFilterDIDs(uint16_t index, KVX3DIDSet& dids)
{
    dids.clear();
    if (!extractorAllowed(*this, _boardID, index))
        return false;
    KVX3DIDSet found;
    for (uint32_t i = 0; i < kFilterRegisters; ++i)
    {
        uint32_t word = 0;
        if (!KVX3ReadField(*this, extField(index, kFilterFirstOffset + i), word))
            return false;
        // Unpacks in the same byte order. A zero byte marks an unused slot, so a DID of 0 would
        // not be returned.
        for (uint32_t b = 0; b < 4; ++b)
            if (const uint8_t did = uint8_t(word >> (8 * b)))
                found.insert(did);
    }
    // The result is handed over once all five registers have been read; on failure the caller gets
    // an empty set, not part of one.
    dids.swap(found);
    return true;
}

bool CKVX3Card::AncExtractGetField1Size(uint16_t index, uint32_t& bytes)
{
    bytes = 0;
    return extractorAllowed(*this, _boardID, index) && readUsage(*this, index, kExtF1MemoryUsage, bytes);
}

bool CKVX3Card::AncExtractGetField2Size(uint16_t index, uint32_t& bytes)
{
    bytes = 0;
    return extractorAllowed(*this, _boardID, index) && readUsage(*this, index, kExtF2MemoryUsage, bytes);
}

bool CKVX3Card::AncExtractGetBufferOverrun(uint16_t index, bool& overrun, uint16_t which)
{
    overrun = false;
    if (!extractorAllowed(*this, _boardID, index) || which > 2)
        return false;
    uint32_t bit = 0;
    // The selector is added to the register offset: 0 reads the total at offset 6, 1 field 1 at 7
    // and 2 field 2 at 8. The check against 2 above keeps it off the registers that follow.
    if (!KVX3ReadField(*this, extField(index, kExtMemoryTotal + which, kOverrunBit, 1), bit))
        return false;
    overrun = bit != 0;
    return true;
}

uint32_t CKVX3Card::AncExtractGetMaxNumFilterDIDs()
{
    return kMaxFilterDIDs;
}

KVX3DIDSet CKVX3Card::AncExtractGetDefaultDIDs(bool hd)
{
    return hd ? KVX3DIDSet(std::begin(kHdDefaultDIDs), std::end(kHdDefaultDIDs))
              : KVX3DIDSet(std::begin(kSdDefaultDIDs), std::end(kSdDefaultDIDs));
}
