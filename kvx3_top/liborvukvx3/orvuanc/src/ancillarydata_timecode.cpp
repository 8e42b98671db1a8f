// Time digits, binary groups and their ST 12-1 flags, shared by the ATC and VITC packets.
#include "ancillarydata_timecode.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <sstream>

namespace {

// The values are row numbers in kFlagPlaces. The three BGF entries must stay consecutive, because
// the binary group loops compute kBGF0 + k.
enum FlagKind
{
    kFieldId,
    kBGF0,
    kBGF1,
    kBGF2,
};

// Position of a flag inside mTimeDigits: digit 0 is frame units and digit 7 hour tens, and bit
// counts from the low end of that digit.
struct FlagPlace
{
    uint8_t digit;
    uint8_t bit;
};

// [kind][group]: group A is every format but 50 and 25 fps, group B those two.
constexpr FlagPlace kFlagPlaces[4][2] = {
    {{3, 3}, {7, 3}}, // field ID (polarity)
    {{5, 3}, {3, 3}}, // BGF0
    {{7, 2}, {7, 2}}, // BGF1
    {{7, 3}, {5, 3}}, // BGF2
};
// These two flags sit in the frame tens digit for every format, so they need no table. Bits 2 and
// 3 are free there because the tens use only bits 0 and 1.
constexpr uint8_t kDropFrameDigit = 1, kDropFrameBit = 2, kColorFrameBit = 3;

// Indexed by format value. Entry 0 has a rate of zero, and SetTime refuses that format before it
// looks here.
constexpr uint32_t kFramesPerSecond[] = {0, 60, 50, 48, 30, 25, 24};
// Digit masks, hour tens first.
constexpr uint8_t kDigitMasks[8] = {0x3, 0xF, 0x7, 0xF, 0x7, 0xF, 0x3, 0xF};

// Replaces only the bits in mask and keeps the others. With 0x8 stored, writing 5 under mask 0x7
// gives 0xD: the new digit with the old flag.
ORVUStatus setNibble(uint8_t (&values)[8], uint8_t index, uint8_t value, uint8_t mask)
{
    if (index > 7)
        return ORVU_STATUS_RANGE;
    values[index] = uint8_t((value & mask) | (values[index] & ~mask));
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus getNibble(const uint8_t (&values)[8], uint8_t index, uint8_t& value, uint8_t mask)
{
    // On a bad index the output is left as the caller had it.
    if (index > 7)
        return ORVU_STATUS_RANGE;
    value = values[index] & mask;
    return ORVU_STATUS_SUCCESS;
}

// The cast turns a negative value into a large one, so a single comparison covers both ends.
// Format 0 passes here, although SetTime rejects it.
bool validFormat(ORVUAncillaryData_Timecode_Format format) { return uint32_t(format) <= 6; }

// Example: the field ID is digit 3, bit 3 at 30 fps but digit 7, bit 3 at 25 fps. That second
// place holds BGF2 at 30 fps, so a flag must be read with the format it was written with.
FlagPlace place(FlagKind kind, ORVUAncillaryData_Timecode_Format format)
{
    const bool groupB = format == ORVUAncillaryData_Timecode_Format_50fps ||
                        format == ORVUAncillaryData_Timecode_Format_25fps;
    return kFlagPlaces[kind][groupB ? 1 : 0];
}

} // namespace

ORVUAncillaryData_Timecode::ORVUAncillaryData_Timecode() { Init(); }
ORVUAncillaryData_Timecode::ORVUAncillaryData_Timecode(const ORVUAncillaryData_Timecode& other)
    : ORVUAncillaryData(other)
{
    std::copy_n(other.mTimeDigits, 8, mTimeDigits);
    std::copy_n(other.mBinaryGroups, 8, mBinaryGroups);
}
ORVUAncillaryData_Timecode::ORVUAncillaryData_Timecode(const ORVUAncillaryData_Timecode* other)
{
    Init();
    if (other)
        *this = *other;
}
// Copies the packet but decodes nothing: digits and binary groups start at zero.
ORVUAncillaryData_Timecode::ORVUAncillaryData_Timecode(const ORVUAncillaryData* packet) : ORVUAncillaryData(packet)
{
    Init();
}

// Zeroing the time digits also clears every flag, since the flags live in the same array.
void ORVUAncillaryData_Timecode::Init()
{
    std::fill_n(mTimeDigits, 8, 0);
    std::fill_n(mBinaryGroups, 8, 0);
}

void ORVUAncillaryData_Timecode::Clear()
{
    ORVUAncillaryData::Clear();
    Init();
}

ORVUAncillaryData* ORVUAncillaryData_Timecode::Clone() const
{
    return new (std::nothrow) ORVUAncillaryData_Timecode(*this);
}

ORVUAncillaryData_Timecode& ORVUAncillaryData_Timecode::operator=(const ORVUAncillaryData_Timecode& other)
{
    if (this != &other)
    {
        ORVUAncillaryData::operator=(other);
        std::copy_n(other.mTimeDigits, 8, mTimeDigits);
        std::copy_n(other.mBinaryGroups, 8, mBinaryGroups);
    }
    return *this;
}

// This class knows no payload layout, so it marks the received data as not valid and leaves the
// digits alone. The status is still success, so look at the valid state to learn whether there is
// a time.
ORVUStatus ORVUAncillaryData_Timecode::ParsePayloadData()
{
    SetReceiveDataValid(false);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::SetTimeHexValue(uint8_t digit, uint8_t value, uint8_t mask)
{
    return setNibble(mTimeDigits, digit, value, mask);
}

ORVUStatus ORVUAncillaryData_Timecode::GetTimeHexValue(uint8_t digit, uint8_t& value, uint8_t mask) const
{
    return getNibble(mTimeDigits, digit, value, mask);
}

ORVUStatus ORVUAncillaryData_Timecode::SetBinaryGroupHexValue(uint8_t group, uint8_t value, uint8_t mask)
{
    return setNibble(mBinaryGroups, group, value, mask);
}

ORVUStatus ORVUAncillaryData_Timecode::GetBinaryGroupHexValue(uint8_t group, uint8_t& value, uint8_t mask) const
{
    return getNibble(mBinaryGroups, group, value, mask);
}

ORVUStatus ORVUAncillaryData_Timecode::SetTimeDigits(uint8_t hourTens, uint8_t hourUnits, uint8_t minuteTens,
                                                     uint8_t minuteUnits, uint8_t secondTens, uint8_t secondUnits,
                                                     uint8_t frameTens, uint8_t frameUnits)
{
    // Listed from hour tens down, while the array runs the other way: values[0] goes to digit 7
    // and values[7] to digit 0. The masks keep the flags, but also cut values that are too large,
    // so hour tens of 5 would be stored as 1. SetTime does the range check.
    const uint8_t values[8] = {hourTens, hourUnits, minuteTens, minuteUnits, secondTens, secondUnits, frameTens, frameUnits};
    for (uint8_t i = 0; i < 8; ++i)
        SetTimeHexValue(uint8_t(7 - i), values[i], kDigitMasks[i]);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::GetTimeDigits(uint8_t& hourTens, uint8_t& hourUnits, uint8_t& minuteTens,
                                                     uint8_t& minuteUnits, uint8_t& secondTens, uint8_t& secondUnits,
                                                     uint8_t& frameTens, uint8_t& frameUnits) const
{
    uint8_t* values[8] = {&hourTens, &hourUnits, &minuteTens, &minuteUnits, &secondTens, &secondUnits, &frameTens, &frameUnits};
    // The same masks strip the flags, so a stored 0xD in second tens comes back as 5.
    for (uint8_t i = 0; i < 8; ++i)
        GetTimeHexValue(uint8_t(7 - i), *values[i], kDigitMasks[i]);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::SetBinaryGroups(uint8_t bg8, uint8_t bg7, uint8_t bg6, uint8_t bg5, uint8_t bg4,
                                                       uint8_t bg3, uint8_t bg2, uint8_t bg1)
{
    // The parameters run from group 8 down to group 1, but group 1 is stored at index 0.
    const uint8_t values[8] = {bg1, bg2, bg3, bg4, bg5, bg6, bg7, bg8};
    for (uint8_t i = 0; i < 8; ++i)
        SetBinaryGroupHexValue(i, values[i]);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::GetBinaryGroups(uint8_t& bg8, uint8_t& bg7, uint8_t& bg6, uint8_t& bg5,
                                                       uint8_t& bg4, uint8_t& bg3, uint8_t& bg2, uint8_t& bg1) const
{
    uint8_t* values[8] = {&bg1, &bg2, &bg3, &bg4, &bg5, &bg6, &bg7, &bg8};
    for (uint8_t i = 0; i < 8; ++i)
        GetBinaryGroupHexValue(i, *values[i]);
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::SetFlag(uint8_t digit, uint8_t bit, bool flag)
{
    // Value and mask cover the same single bit, so the digit and any other flag beside it survive.
    // For bit 3 the mask is 0x8.
    return SetTimeHexValue(digit, uint8_t(flag ? 1u << bit : 0), uint8_t(1u << bit));
}

ORVUStatus ORVUAncillaryData_Timecode::GetFlag(uint8_t digit, uint8_t bit, bool& flag) const
{
    // Starts at zero so that a bad digit index yields false along with the error status.
    uint8_t value = 0;
    const ORVUStatus status = GetTimeHexValue(digit, value, uint8_t(1u << bit));
    flag = value != 0;
    return status;
}

ORVUStatus ORVUAncillaryData_Timecode::SetFieldIdFlag(bool flag, ORVUAncillaryData_Timecode_Format format)
{
    if (!validFormat(format))
        return ORVU_STATUS_RANGE;
    const FlagPlace p = place(kFieldId, format);
    return SetFlag(p.digit, p.bit, flag);
}

ORVUStatus ORVUAncillaryData_Timecode::GetFieldIdFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const
{
    if (!validFormat(format))
        return ORVU_STATUS_RANGE;
    const FlagPlace p = place(kFieldId, format);
    return GetFlag(p.digit, p.bit, flag);
}

// The format is only checked for validity; the flag's place does not depend on it.
ORVUStatus ORVUAncillaryData_Timecode::SetDropFrameFlag(bool flag, ORVUAncillaryData_Timecode_Format format)
{
    return validFormat(format) ? SetFlag(kDropFrameDigit, kDropFrameBit, flag) : ORVU_STATUS_RANGE;
}

ORVUStatus ORVUAncillaryData_Timecode::GetDropFrameFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const
{
    return validFormat(format) ? GetFlag(kDropFrameDigit, kDropFrameBit, flag) : ORVU_STATUS_RANGE;
}

ORVUStatus ORVUAncillaryData_Timecode::SetColorFrameFlag(bool flag, ORVUAncillaryData_Timecode_Format format)
{
    return validFormat(format) ? SetFlag(kDropFrameDigit, kColorFrameBit, flag) : ORVU_STATUS_RANGE;
}

ORVUStatus ORVUAncillaryData_Timecode::GetColorFrameFlag(bool& flag, ORVUAncillaryData_Timecode_Format format) const
{
    return validFormat(format) ? GetFlag(kDropFrameDigit, kColorFrameBit, flag) : ORVU_STATUS_RANGE;
}

ORVUStatus ORVUAncillaryData_Timecode::SetBinaryGroupFlag(uint8_t flags, ORVUAncillaryData_Timecode_Format format)
{
    if (!validFormat(format))
        return ORVU_STATUS_RANGE;
    // Bit k of flags is BGFk, and higher bits are ignored. At 30 fps a value of 5 sets digit 5,
    // bit 3 and digit 7, bit 3, and clears digit 7, bit 2.
    for (int k = 0; k < 3; ++k)
    {
        const FlagPlace p = place(FlagKind(kBGF0 + k), format);
        SetFlag(p.digit, p.bit, (flags >> k) & 1);
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::GetBinaryGroupFlag(uint8_t& flags, ORVUAncillaryData_Timecode_Format format) const
{
    if (!validFormat(format))
        return ORVU_STATUS_RANGE;
    // Cleared only after the format check, so a refused format leaves the caller's value
    // unchanged.
    flags = 0;
    for (int k = 0; k < 3; ++k)
    {
        const FlagPlace p = place(FlagKind(kBGF0 + k), format);
        bool flag = false;
        GetFlag(p.digit, p.bit, flag);
        flags = uint8_t(flags | (flag ? 1 << k : 0));
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUStatus ORVUAncillaryData_Timecode::SetTime(ORVUAncillaryData_Timecode_Format format, uint32_t hours,
                                               uint32_t minutes, uint32_t seconds, uint32_t frames)
{
    // The format limits must be tested before the table is indexed with it. Nothing has been
    // written yet, so a refused time leaves digits and flags intact.
    if (hours >= 24 || minutes >= 60 || seconds >= 60 || format < 1 || format > 6 ||
        frames >= kFramesPerSecond[format])
        return ORVU_STATUS_RANGE;
    if (format <= ORVUAncillaryData_Timecode_Format_48fps)
    {
        // These families count frame pairs; the field ID flag tells which frame of the pair.
        SetFieldIdFlag(frames & 1, format);
        // Frame tens has two bits and cannot go beyond 3, so frame 59 at 60 fps would not fit. It
        // is stored as pair 29 with the field flag set, and frame 58 as pair 29 with the flag
        // clear.
        frames /= 2;
    }
    return SetTimeDigits(uint8_t(hours / 10), uint8_t(hours % 10), uint8_t(minutes / 10), uint8_t(minutes % 10),
                         uint8_t(seconds / 10), uint8_t(seconds % 10), uint8_t(frames / 10), uint8_t(frames % 10));
}

ORVUStatus ORVUAncillaryData_Timecode::GetTime(ORVUAncillaryData_Timecode_Format format, uint32_t& hours,
                                               uint32_t& minutes, uint32_t& seconds, uint32_t& frames) const
{
    uint8_t d[8] = {};
    GetTimeDigits(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    // The stored digits are combined without a range check, so a received packet can yield hours
    // above 23.
    hours = d[0] * 10u + d[1];
    minutes = d[2] * 10u + d[3];
    seconds = d[4] * 10u + d[5];
    frames = d[6] * 10u + d[7];
    // Reverses the halving in SetTime: at 60 fps, pair 29 with the field flag set gives 59. With
    // other formats the stored number is returned as it is.
    if (format >= ORVUAncillaryData_Timecode_Format_60fps && format <= ORVUAncillaryData_Timecode_Format_48fps)
    {
        bool field = false;
        GetFieldIdFlag(field, format);
        frames = frames * 2 + (field ? 1 : 0);
    }
    return ORVU_STATUS_SUCCESS;
}

ORVUAncillaryData_Timecode_Format ORVUAncillaryData_Timecode::GetTimecodeFormatFromTimeBase(const ORVUTimeBase& timeBase)
{
    int64_t scale = 0, duration = 0;
    timeBase.GetFrameRate(scale, duration);
    // A zero duration counts as 0 fps and so ends up as the 24 fps format.
    const double fps = duration ? double(scale) / double(duration) : 0.0;
    // The limits lie between the nominal rates, so fractional rates fall in with their whole
    // neighbours: 23.98 gives 24, 29.97 gives 30 and 59.94 gives 60. Anything from 55 upwards is
    // treated as 60.
    if (fps < 24.5)
        return ORVUAncillaryData_Timecode_Format_24fps;
    if (fps < 28)
        return ORVUAncillaryData_Timecode_Format_25fps;
    if (fps < 35)
        return ORVUAncillaryData_Timecode_Format_30fps;
    if (fps < 49)
        return ORVUAncillaryData_Timecode_Format_48fps;
    if (fps < 55)
        return ORVUAncillaryData_Timecode_Format_50fps;
    return ORVUAncillaryData_Timecode_Format_60fps;
}

ORVUStatus ORVUAncillaryData_Timecode::SetTimecode(const ORVUTimeCode& timecode, const ORVUTimeBase& timeBase,
                                                   bool dropFrame)
{
    uint32_t h = 0, m = 0, s = 0, f = 0;
    timecode.QueryHmsf(h, m, s, f, timeBase, dropFrame);
    const ORVUAncillaryData_Timecode_Format format = GetTimecodeFormatFromTimeBase(timeBase);
    // A time the format cannot hold leaves the digits as they were, and says so.
    const ORVUStatus status = SetTime(format, h, m, s, f);
    // Errors are negative. Returning here also keeps the old drop-frame flag, so it never gets
    // paired with a time it was not set for.
    if (status < 0)
        return status;
    return SetDropFrameFlag(dropFrame, format);
}

ORVUStatus ORVUAncillaryData_Timecode::GetTimecode(ORVUTimeCode& timecode, const ORVUTimeBase& timeBase) const
{
    // The lookup returns one of the six real formats, so the flag reads below cannot fail on the
    // format.
    const ORVUAncillaryData_Timecode_Format format = GetTimecodeFormatFromTimeBase(timeBase);
    uint32_t h = 0, m = 0, s = 0, f = 0;
    GetTime(format, h, m, s, f);
    bool dropFrame = false;
    GetDropFrameFlag(dropFrame, format);
    timecode.SetHmsf(h, m, s, f, timeBase, dropFrame);
    return ORVU_STATUS_SUCCESS;
}

std::string ORVUAncillaryData_Timecode::TimecodeString() const
{
    uint8_t d[8] = {};
    GetTimeDigits(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    std::ostringstream text;
    // A colon goes before digits 2, 4 and 6, giving text such as 01:02:03:04. The last pair is the
    // stored frame number, not doubled for the high frame rates.
    for (int i = 0; i < 8; ++i)
        text << (i && i % 2 == 0 ? ":" : "") << unsigned(d[i]);
    return text.str();
}

std::ostream& ORVUAncillaryData_Timecode::PrintTimecode(std::ostream& stream) const
{
    // The object does not store its frame rate, so the flags are read without a known one.
    const auto format = ORVUAncillaryData_Timecode_Format_Unknown;
    bool field = false, drop = false, color = false;
    uint8_t flags = 0;
    GetFieldIdFlag(field, format);
    GetDropFrameFlag(drop, format);
    GetColorFrameFlag(color, format);
    GetBinaryGroupFlag(flags, format);
    uint8_t g[8] = {};
    // Group 8 lands in g[7] and group 1 in g[0], so counting down prints the highest group first.
    GetBinaryGroups(g[7], g[6], g[5], g[4], g[3], g[2], g[1], g[0]);
    stream << "\nBase Timecode Info:\nTime: " << TimecodeString() << "\nField ID Flag: " << (field ? "f1" : "f0")
           << "\nDrop Frame Flag: " << (drop ? "Drop" : "Non-drop") << "\nColor Frame: " << (color ? "On" : "Off")
           << "\nBinary Group: ";
    // Each value switches the stream to uppercase hex and back, so that the flags and any later
    // output stay decimal. The colons fall after groups 7, 5 and 3.
    for (int i = 7; i >= 0; --i)
        stream << std::hex << std::uppercase << unsigned(g[i]) << std::dec << std::nouppercase
               << (i % 2 == 0 && i ? ":" : "");
    return stream << "\nBG Flag: " << unsigned(flags);
}

std::ostream& ORVUAncillaryData_Timecode::Print(std::ostream& stream, bool dumpPayload) const
{
    stream << IDAsString() << "(" << ORVUAncDataCodingToString(GetDataCoding()) << ")\n";
    ORVUAncillaryData::Print(stream, dumpPayload);
    return PrintTimecode(stream);
}
