// RP188 timecode record: setters from fields, frame counts, rates, register triples and text;
// flag and user-bit access; drop-frame counting.
#include "kvx3rp188.h"

#include <cstdio>
#include <ostream>

namespace {

// One row per timecode format. The format queries, the counting code and the register layout read
// these rows, so a new format needs a row here at the index of its enum value.
struct TimecodeFormatInfo
{
    // Nominal frames per second. 29.97 and 59.94 rates map to formats that count 30 and 60.
    uint32_t fps;
    uint32_t dropped; // frames dropped per minute (0: not drop frame)
    // Set for 48, 50 and 60 fps. The registers have no room for frame tens above 3, so such
    // formats store frame / 2 and put the odd bit in the field ID.
    bool is60_50;
    // Selects the register word that holds the field ID and the places of the binary group flags.
    bool isPAL;
    // Used to fill in the Varicam rate code when a value is set from fields; an unknown rate gives
    // code 00.
    KVX3FrameRate defaultRate;
};

// Indexed by TimecodeFormat; any value past the table reads like the last entry.
constexpr TimecodeFormatInfo kTimecodeFormats[] = {
    {30, 0, false, false, KVX3_FRAMERATE_UNKNOWN}, // unknown
    {24, 0, false, false, KVX3_FRAMERATE_2400},
    {25, 0, false, true, KVX3_FRAMERATE_2500},
    {30, 0, false, false, KVX3_FRAMERATE_3000},
    {30, 2, false, false, KVX3_FRAMERATE_3000},
    {48, 0, true, false, KVX3_FRAMERATE_5000},
    {50, 0, true, true, KVX3_FRAMERATE_5000},
    {60, 0, true, false, KVX3_FRAMERATE_6000},
    {60, 4, true, false, KVX3_FRAMERATE_6000},
    {30, 0, false, false, KVX3_FRAMERATE_UNKNOWN}, // any other value
};
// Counts the closing catch-all row too, so kFormatCount - 1 is the index of that row.
constexpr uint32_t kFormatCount = sizeof(kTimecodeFormats) / sizeof(kTimecodeFormats[0]);

const TimecodeFormatInfo& FormatInfo(TimecodeFormat format)
{
    // Formats 0 to 8 read their own row; 9 and above are clamped to row 9, so the lookup cannot
    // run past the table whatever number is cast to the enum.
    return kTimecodeFormats[format < kFormatCount - 1 ? format : kFormatCount - 1];
}

// Format chosen from a frame rate: plain, drop frame, smpte372, both.
struct RateToFormat
{
    KVX3FrameRate rate;
    TimecodeFormat formats[4];
};

constexpr RateToFormat kRateToFormat[] = {
    {KVX3_FRAMERATE_6000, {kTCFormat60fps, kTCFormat60fpsDF, kTCFormat60fps, kTCFormat60fpsDF}},
    {KVX3_FRAMERATE_5994, {kTCFormat60fps, kTCFormat60fpsDF, kTCFormat60fps, kTCFormat60fpsDF}},
    {KVX3_FRAMERATE_3000, {kTCFormat30fps, kTCFormat30fpsDF, kTCFormat60fps, kTCFormat60fpsDF}},
    {KVX3_FRAMERATE_2997, {kTCFormat30fps, kTCFormat30fpsDF, kTCFormat60fps, kTCFormat60fpsDF}},
    {KVX3_FRAMERATE_2500, {kTCFormat25fps, kTCFormat25fps, kTCFormat50fps, kTCFormat50fps}},
    {KVX3_FRAMERATE_2400, {kTCFormat24fps, kTCFormat24fps, kTCFormat48fps, kTCFormat48fps}},
    {KVX3_FRAMERATE_2398, {kTCFormat24fps, kTCFormat24fps, kTCFormat24fps, kTCFormat24fps}},
    {KVX3_FRAMERATE_5000, {kTCFormat50fps, kTCFormat50fps, kTCFormat50fps, kTCFormat50fps}},
    {KVX3_FRAMERATE_4800, {kTCFormat48fps, kTCFormat48fps, kTCFormat48fps, kTCFormat48fps}},
};

// Two-digit Varicam rate code per frame rate; every other rate gives 00.
struct VaricamCode
{
    KVX3FrameRate rate;
    uint32_t code;
};

constexpr VaricamCode kVaricamCodes[] = {
    {KVX3_FRAMERATE_6000, 60}, {KVX3_FRAMERATE_5994, 60}, {KVX3_FRAMERATE_3000, 30},
    {KVX3_FRAMERATE_2997, 30}, {KVX3_FRAMERATE_2500, 25}, {KVX3_FRAMERATE_2400, 24},
    {KVX3_FRAMERATE_2398, 24}, {KVX3_FRAMERATE_5000, 50}, {KVX3_FRAMERATE_4800, 48},
    {KVX3_FRAMERATE_4795, 48}, {KVX3_FRAMERATE_1500, 15}, {KVX3_FRAMERATE_1498, 15},
};

// The same bit number serves both words: bit 27 of High for PAL formats, bit 27 of Low for the
// others.
constexpr uint32_t kFieldBit = 27;

inline uint32_t Bits(uint32_t word, uint32_t shift, uint32_t mask)
{
    return (word >> shift) & mask;
}

// Two characters of a timecode field: "0" + tens (a tens digit of 16 or more shows "="), then
// "0" + units.
void AppendField(std::string& text, uint32_t value)
{
    const uint32_t tens = value / 10;
    text += tens >= 16 ? '=' : char('0' + tens);
    text += char('0' + value % 10);
}

} // namespace

// ---- Construction -----------------------------------------------------------------------------

CRP188::CRP188() = default;

CRP188::CRP188(uint32_t frameCount, TimecodeFormat format)
{
    SetRP188(frameCount, format);
}

CRP188::CRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
               TimecodeFormat format)
{
    SetRP188(frames, seconds, minutes, hours, format);
}

CRP188::CRP188(const RP188_STRUCT& rp188, TimecodeFormat format)
{
    SetRP188(rp188, format);
}

// A register set whose DBB is all ones leaves the new record not valid, with only its format set.
CRP188::CRP188(const KVX3_RP188& rp188, TimecodeFormat format)
{
    SetRP188(rp188, format);
}

CRP188::CRP188(const std::string& timecode, TimecodeFormat format)
{
    SetRP188(timecode, format);
}

// The record is the one owner of the glyph buffer. Copying is deleted in the class, so two records
// cannot free the same buffer, and delete[] on null does nothing when InitBurnIn never ran.
CRP188::~CRP188()
{
    delete[] mGlyphBuffer;
}

// Lets the format queries and conversions take an optional format: kTCFormatUnknown, their
// default, stands for the record's own.
TimecodeFormat CRP188::Resolve(TimecodeFormat format) const
{
    return format == kTCFormatUnknown ? mFormat : format;
}

// ---- Setters ------------------------------------------------------------------------------------

void CRP188::SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                      TimecodeFormat format)
{
    // The format is stored first because the frame rate, the drop-frame rule and the register
    // layout below depend on it.
    if (format != kTCFormatUnknown)
        mFormat = format;
    const uint32_t fps = FramesPerSecond();
    // Excess carries upwards from frames to hours, so the order matters. At 30 fps, 00:00:59 with
    // 30 frames becomes 60 seconds and then 00:01:00 with 0 frames.
    if (frames >= fps)
    {
        seconds += frames / fps;
        frames %= fps;
    }
    if (seconds >= 60)
    {
        minutes += seconds / 60;
        seconds %= 60;
    }
    if (minutes >= 60)
    {
        hours += minutes / 60;
        minutes %= 60;
    }
    // Hours wrap at a day with no carry: 25 becomes 1.
    hours %= 24;
    // In drop-frame formats the first labels of a minute do not exist unless the minute divides by
    // ten. At 30 fps drop frame 00:01:00;00 moves to 00:01:00;02, while 00:10:00;00 stays. Must
    // follow the carries, since they can produce such a minute start.
    if (FormatIsDropFrame() && seconds == 0 && minutes % 10 != 0)
    {
        const uint32_t dropped = FormatInfo(mFormat).dropped;
        if (frames < dropped)
            frames = dropped;
    }
    mFrames = frames;
    mSeconds = seconds;
    mMinutes = minutes;
    mHours = hours;
    char text[64];
    std::snprintf(text, sizeof text, FormatIsDropFrame() ? "%02u:%02u:%02u;%02u" : "%02u:%02u:%02u:%02u",
                  hours, minutes, seconds, frames);
    mTimecodeString = text;
    // Builds the registers from the text just stored, starting from zero. Source, output filter
    // and user bits held before are therefore lost and have to be set again after a new time.
    ConvertTcStrToReg();

    mValid = true;
    mVaricamActiveF0 = mVaricamActiveF1 = false;
    // The flag setters write into Low and High, so they must come after the conversion, which
    // clears those words.
    SetDropFrame(FormatIsDropFrame());
    SetColorFrame(false);
    SetVaricamRate(DefaultFrameRateForTimecodeFormat());
    // The conversion sets the field ID only for the 48, 50 and 60 fps formats; without this a
    // value from an earlier format would stay behind.
    if (!FormatIs60_50fps())
        mFieldID = 0;
    SetBFGBits(false, false, false);
}

void CRP188::SetRP188(uint32_t frameCount, TimecodeFormat format)
{
    if (format != kTCFormatUnknown)
        mFormat = format;
    uint32_t h = 0, m = 0, s = 0, f = 0;
    // Counts beyond a day wrap here. The fields then pass through the field setter, which builds
    // the text and registers; kTCFormatUnknown there keeps the format stored above.
    ConvertFrameCount(frameCount, mFormat, h, m, s, f);
    SetRP188(f, s, m, h, kTCFormatUnknown);
}

void CRP188::SetRP188(uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours,
                      KVX3FrameRate rate, bool dropFrame, bool smpte372)
{
    TimecodeFormat format = kTCFormat30fpsDF;
    // The two flags form the column index, drop frame adding 1 and smpte372 adding 2. For 29.97
    // with both set, column 3 gives 60 fps drop frame. A rate without a row leaves the 30 fps
    // drop-frame default.
    for (const RateToFormat& r : kRateToFormat)
        if (r.rate == rate)
            format = r.formats[(dropFrame ? 1 : 0) + (smpte372 ? 2 : 0)];
    SetRP188(frames, seconds, minutes, hours, format);
}

void CRP188::SetRP188(const RP188_STRUCT& rp188, TimecodeFormat format)
{
    // Both structures carry the same three words, so one decoder serves them.
    SetRP188(KVX3_RP188(rp188.DBB, rp188.Low, rp188.High), format);
}

void CRP188::SetRP188(const KVX3_RP188& rp188, TimecodeFormat format)
{
    if (format != kTCFormatUnknown)
        mFormat = format;
    // All ones in DBB means there is nothing to take over: fields, text, registers and validity
    // stay as they were, though a format passed in has already been stored.
    if (rp188.fDBB == 0xFFFFFFFF)
        return;
    const uint32_t lo = rp188.fLo, hi = rp188.fHi;
    // A nibble of 10 to 15 is no decimal digit and reads as 0.
    auto digit = [](uint32_t nibble) { return nibble < 10 ? char('0' + nibble) : '0'; };
    std::string text;
    text += digit(Bits(hi, 24, 0x3));
    text += digit(Bits(hi, 16, 0xF));
    text += ':';
    text += digit(Bits(hi, 8, 0x7));
    text += digit(Bits(hi, 0, 0xF));
    text += ':';
    text += digit(Bits(lo, 24, 0x7));
    text += digit(Bits(lo, 16, 0xF));
    // The separator follows the drop-frame bit in the register, not the record's format.
    text += Bits(lo, 10, 1) ? ';' : ':';
    if (FormatIs60_50fps())
    {
        const uint32_t field = FormatIsPAL() ? Bits(hi, kFieldBit, 1) : Bits(lo, kFieldBit, 1);
        // Rebuilds the full frame number from the stored half and the field bit: units 4, tens 1
        // and field 1 give 14 * 2 + 1 = 29. The largest possible result is 91, so two characters
        // suffice.
        const uint32_t frame = (Bits(lo, 0, 0xF) + 10 * Bits(lo, 8, 0x3)) * 2 + field;
        text += char('0' + (frame / 10) % 10);
        text += char('0' + frame % 10);
    }
    else
    {
        text += digit(Bits(lo, 8, 0x3));
        text += digit(Bits(lo, 0, 0xF));
    }
    mTimecodeString = text;
    // Fields are parsed back from the text with no carry or wrap, so hours tens of 3 in the
    // register remain in mHours.
    ConvertTcStrToVal();

    // The words are kept exactly as read instead of being rebuilt from the text, which preserves
    // user bits, source, filter and flags.
    mDBB = rp188.fDBB;
    mLow = lo;
    mHigh = hi;
    mValid = true;
    mVaricamActiveF0 = Bits(lo, 5, 1);
    mVaricamActiveF1 = Bits(lo, 4, 1);
    // Records the flag as read. Counting still goes by mFormat, which this bit does not change.
    mDropFrame = Bits(lo, 10, 1);
    mColorFrame = Bits(lo, 11, 1);
    mFieldID = FormatIsPAL() ? Bits(hi, kFieldBit, 1) : Bits(lo, kFieldBit, 1);
}

void CRP188::SetRP188(const std::string& timecode, TimecodeFormat format)
{
    if (format != kTCFormatUnknown)
        mFormat = format;
    mTimecodeString = timecode;
    ConvertTcStrToVal();
    // The parsed fields go through the field setter, which normalises them and rewrites the text.
    // "00:00:59:30" at 30 fps ends up as 00:01:00:00.
    SetRP188(mFrames, mSeconds, mMinutes, mHours, kTCFormatUnknown);
}

void CRP188::ConvertTcStrToVal()
{
    // Two characters at 0, 3, 6 and 9 (fewer at the end of a short text); a group that is not
    // a number, or is missing, counts as 0.
    uint32_t* fields[4] = {&mHours, &mMinutes, &mSeconds, &mFrames};
    // Group positions are fixed and the separators at 2, 5 and 8 are not checked. "01:02" gives
    // hour 1, minute 2 and zeros; a group such as "7x" gives 7, because parsing stops at the first
    // non-digit.
    for (size_t g = 0; g < 4; ++g)
    {
        const size_t at = g * 3;
        uint32_t value = 0;
        for (size_t i = at; i < at + 2 && i < mTimecodeString.size(); ++i)
        {
            const char c = mTimecodeString[i];
            if (c < '0' || c > '9')
                break;
            value = value * 10 + uint32_t(c - '0');
        }
        *fields[g] = value;
    }
}

void CRP188::ConvertTcStrToReg()
{
    // The digits are ORed in below, so the words must start at zero.
    mDBB = mLow = mHigh = 0;
    // Positions past the end of the text and characters other than digits count as 0.
    auto digit = [this](size_t i) -> uint32_t {
        if (i >= mTimecodeString.size())
            return 0;
        const char c = mTimecodeString[i];
        return (c >= '0' && c <= '9') ? uint32_t(c - '0') : 0;
    };
    // One decimal digit per field, as wide as its range needs: hour tens 2 bits, minute tens 3
    // bits, units 4 bits. These fields alternate with the user-bit nibbles.
    mHigh |= (digit(0) & 0x3) << 24 | (digit(1) & 0xF) << 16 | (digit(3) & 0x7) << 8 | (digit(4) & 0xF);
    mLow |= (digit(6) & 0x7) << 24 | (digit(7) & 0xF) << 16;
    if (FormatIs60_50fps())
    {
        // At 60 fps, frame 29 sets field 1 and stores 14, as tens 1 and units 4. The clamp keeps
        // the halved number at 29 or less, so its tens fit in two bits.
        uint32_t n = 10 * digit(9) + digit(10);
        if (n > FramesPerSecond() - 1)
            n = FramesPerSecond() - 1;
        SetFieldID(n & 1);
        n /= 2;
        mLow |= ((n / 10) & 0x3) << 8 | (n % 10);
    }
    else
        mLow |= (digit(9) & 0x3) << 8 | (digit(10) & 0xF);
}

// ---- Flags and user bits ------------------------------------------------------------------------

void CRP188::SetRegisterBit(uint32_t& word, uint32_t bit, bool on)
{
    // Changes one bit and leaves the rest of the word; bit must be below 32 for the shift to be
    // defined.
    word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
}

void CRP188::SetDropFrame(bool dropFrame)
{
    mDropFrame = dropFrame;
    SetRegisterBit(mLow, 10, dropFrame);
}

void CRP188::SetColorFrame(bool colorFrame)
{
    mColorFrame = colorFrame;
    SetRegisterBit(mLow, 11, colorFrame);
}

// Any value of which other than 0 means the second flag. Bits 5 and 4 lie inside binary group 1,
// so writing that group later overwrites both flags in the register.
void CRP188::SetVaricamFrameActive(bool active, uint32_t which)
{
    if (which == 0)
    {
        mVaricamActiveF0 = active;
        SetRegisterBit(mLow, 5, active);
    }
    else
    {
        mVaricamActiveF1 = active;
        SetRegisterBit(mLow, 4, active);
    }
}

void CRP188::SetVaricamRate(KVX3FrameRate rate)
{
    uint32_t code = 0;
    for (const VaricamCode& v : kVaricamCodes)
        if (v.rate == rate)
            code = v.code;
    // Two decimal digits, units in bits 20-23 and tens in bits 28-31: code 24 stores 4 and 2.
    // These are the nibbles of binary groups 3 and 4, so the rate code and those user bits replace
    // each other.
    mLow = (mLow & ~(0xFu << 20) & ~(0xFu << 28)) | (code % 10) << 20 | (code / 10) << 28;
}

uint32_t CRP188::VaricamFrameRate()
{
    return 10 * Bits(mLow, 28, 0xF) + Bits(mLow, 20, 0xF);
}

void CRP188::SetSource(uint8_t source)
{
    // The source is the top byte of DBB; the mask keeps the output filter in the low byte and the
    // bits between.
    mDBB = (mDBB & 0x00FFFFFF) | uint32_t(source) << 24;
}

uint8_t CRP188::GetSource() const
{
    return uint8_t(mDBB >> 24);
}

void CRP188::SetOutputFilter(uint8_t filter)
{
    mDBB = (mDBB & 0xFFFFFF00) | filter;
}

uint8_t CRP188::GetOutputFilter() const
{
    return uint8_t(mDBB & 0xFF);
}

void CRP188::SetFieldID(uint32_t fieldID)
{
    mFieldID = fieldID;
    // The word depends on the current format, so the format must be set before the field ID.
    // Reading under another format may look at the other word.
    SetRegisterBit(FormatIsPAL() ? mHigh : mLow, kFieldBit, fieldID != 0);
}

uint32_t CRP188::GetFieldID() const
{
    return Bits(FormatIsPAL() ? mHigh : mLow, kFieldBit, 1);
}

// The second flag sits at High bit 26 in both layouts. The other two move because the field ID
// takes High bit 27 in PAL formats and Low bit 27 otherwise; the free bit 27 then carries a group
// flag.
void CRP188::SetBFGBits(bool bgf0, bool bgf1, bool bgf2)
{
    SetRegisterBit(mHigh, 26, bgf1);
    if (FormatIsPAL())
    {
        SetRegisterBit(mLow, 27, bgf0);
        SetRegisterBit(mHigh, 11, bgf2);
    }
    else
    {
        SetRegisterBit(mHigh, 11, bgf0);
        SetRegisterBit(mHigh, 27, bgf2);
    }
}

bool CRP188::SetBinaryGroup(uint32_t group, uint32_t value)
{
    // Groups count from 1; a number outside 1 to 8 changes nothing.
    if (group < 1 || group > 8)
        return false;
    mBinaryGroups[group - 1] = value;
    uint32_t& word = group <= 4 ? mLow : mHigh;
    // Each group is the upper nibble of a byte, four to a word: group 1 is at Low bit 4, group 4
    // at Low bit 28, group 5 at High bit 4. Only the low four bits of value reach the register.
    const uint32_t shift = 8 * ((group - 1) % 4) + 4;
    word = (word & ~(0xFu << shift)) | (value & 0xF) << shift;
    return true;
}

bool CRP188::SetUserBits(uint32_t bits)
{
    // The lowest nibble goes to group 1. 0x12345678 puts 8 in group 1 and 1 in group 8, and reads
    // back as "12 34 56 78".
    for (uint32_t i = 0; i < 8; ++i)
        SetBinaryGroup(i + 1, (bits >> (4 * i)) & 0xF);
    return true;
}

// Numbers the 16 nibbles of Low and High from 1, lowest first. Odd numbers hold time digits and
// flags, even ones the binary groups: UDW(2) is group 1. Any other index gives 0.
uint32_t CRP188::UDW(uint32_t index) const
{
    if (index >= 1 && index <= 8)
        return Bits(mLow, 4 * (index - 1), 0xF);
    if (index >= 9 && index <= 16)
        return Bits(mHigh, 4 * (index - 9), 0xF);
    return 0;
}

void CRP188::RP188ToUserBits()
{
    // Reloads the group copies from the registers, since the Varicam setters and the register
    // setter change those nibbles without touching mBinaryGroups.
    for (uint32_t g = 0; g < 8; ++g)
        mBinaryGroups[g] = Bits(g < 4 ? mLow : mHigh, 8 * (g % 4) + 4, 0xF);
}

uint32_t CRP188::BinaryGroup(uint32_t group)
{
    RP188ToUserBits();
    return group >= 1 && group <= 8 ? mBinaryGroups[group - 1] : 0;
}

bool CRP188::GetRP188UserBitsStr(std::string& userBits)
{
    RP188ToUserBits();
    static const char kHex[] = "0123456789ABCDEF";
    mUserBitsString.clear();
    // Group 8 comes first, with a space after every second digit except the last.
    for (int g = 7; g >= 0; --g)
    {
        mUserBitsString += kHex[mBinaryGroups[g] & 0xF];
        if (g % 2 == 0 && g > 0)
            mUserBitsString += ' ';
    }
    userBits = mUserBitsString;
    // The text is filled in either way; the result only tells whether the record holds a valid
    // time. The readers below follow the same rule.
    return mValid;
}

const char* CRP188::GetRP188UserBitsCString()
{
    std::string unused;
    GetRP188UserBitsStr(unused);
    // Points into the member string, so the text lasts only until the next user-bits text call or
    // the end of the record.
    return mUserBitsString.c_str();
}

// ---- Reading ------------------------------------------------------------------------------------

bool CRP188::GetRP188Str(std::string& timecode) const
{
    timecode = mTimecodeString;
    return mValid;
}

const char* CRP188::GetRP188CString() const
{
    // Points into the stored text; setting a new time can invalidate it.
    return mTimecodeString.c_str();
}

bool CRP188::GetRP188Frms(uint32_t& frames) const
{
    frames = mFrames;
    return mValid;
}

bool CRP188::GetRP188Secs(uint32_t& seconds) const
{
    seconds = mSeconds;
    return mValid;
}

bool CRP188::GetRP188Mins(uint32_t& minutes) const
{
    minutes = mMinutes;
    return mValid;
}

bool CRP188::GetRP188Hrs(uint32_t& hours) const
{
    hours = mHours;
    return mValid;
}

bool CRP188::GetRP188Reg(RP188_STRUCT& rp188) const
{
    rp188.DBB = mDBB;
    rp188.Low = mLow;
    rp188.High = mHigh;
    return mValid;
}

bool CRP188::GetRP188Reg(KVX3_RP188& rp188) const
{
    rp188 = KVX3_RP188(mDBB, mLow, mHigh);
    return mValid;
}

bool CRP188::GetFrameCount(uint32_t& frameCount) const
{
    // Counts by the record's format: the same fields give a smaller number in drop frame than at
    // plain 30 fps.
    ConvertTimecode(frameCount, mFormat, mHours, mMinutes, mSeconds, mFrames);
    return mValid;
}

std::string CRP188::GetTimeCodeString(bool showField) const
{
    std::string text;
    AppendField(text, mHours);
    text += ':';
    AppendField(text, mMinutes);
    text += ':';
    AppendField(text, mSeconds);
    text += FormatIsDropFrame() ? ';' : ':';
    // With a field marker the frame number is halved and the odd frame shows ">", the even one
    // "=". Frame 29 at 60 fps reads "14>".
    const bool withField = showField && FormatIs60_50fps();
    AppendField(text, withField ? mFrames / 2 : mFrames);
    if (withField)
        text += (mFrames & 1) ? '>' : '=';
    return text;
}

bool CRP188::operator==(const CRP188& other) const
{
    uint32_t f = 0, s = 0, m = 0, h = 0;
    // Compares the four time fields, and a record that is not valid on the right never matches.
    // Format, flags and user bits take no part.
    return other.GetRP188Frms(f) && other.GetRP188Secs(s) && other.GetRP188Mins(m) &&
           other.GetRP188Hrs(h) && f == mFrames && s == mSeconds && m == mMinutes && h == mHours;
}

std::ostream& operator<<(std::ostream& out, const CRP188& timecode)
{
    return out << timecode.GetRP188CString();
}

// ---- Format queries -----------------------------------------------------------------------------

bool CRP188::FormatIsDropFrame(TimecodeFormat format) const
{
    return FormatInfo(Resolve(format)).dropped != 0;
}

bool CRP188::FormatIs60_50fps(TimecodeFormat format) const
{
    return FormatInfo(Resolve(format)).is60_50;
}

bool CRP188::FormatIsPAL(TimecodeFormat format) const
{
    return FormatInfo(Resolve(format)).isPAL;
}

uint32_t CRP188::FramesPerSecond(TimecodeFormat format) const
{
    return FormatInfo(Resolve(format)).fps;
}

KVX3FrameRate CRP188::DefaultFrameRateForTimecodeFormat(TimecodeFormat format) const
{
    return FormatInfo(Resolve(format)).defaultRate;
}

uint32_t CRP188::MaxFramesPerDay(TimecodeFormat format) const
{
    const TimecodeFormatInfo& info = FormatInfo(Resolve(format));
    if (!info.dropped)
        return info.fps * 86400;
    // Ten minutes hold nine shortened minutes and one full one, and a day has 144 such blocks. For
    // 30 fps drop frame: (9 * 1798 + 1800) * 144 = 2589408, against 2592000 without dropping.
    return (9 * (60 * info.fps - info.dropped) + 60 * info.fps) * 144;
}

// ---- Arithmetic ---------------------------------------------------------------------------------

void CRP188::ConvertTimecode(uint32_t& frameCount, TimecodeFormat format, uint32_t hours,
                             uint32_t minutes, uint32_t seconds, uint32_t frames) const
{
    const TimecodeFormatInfo& info = FormatInfo(Resolve(format));
    const uint32_t fps = info.fps;
    if (!info.dropped)
    {
        frameCount = ((hours * 60 + minutes) * 60 + seconds) * fps + frames;
        return;
    }
    const uint32_t d = info.dropped;
    const uint32_t droppedMinute = 60 * fps - d;
    const uint32_t tenMinutes = 9 * droppedMinute + 60 * fps;
    // Whole ten-minute blocks first, six to an hour. At 30 fps drop frame a block is 17982 frames,
    // so 01:00:00;00 counts 107892.
    uint32_t count = (hours * 6 + minutes / 10) * tenMinutes;
    const uint32_t m = minutes % 10;
    // The first minute of a block is full; each later one before the current minute is short by d.
    if (m > 0)
        count += 60 * fps + (m - 1) * droppedMinute;
    // In a shortened minute second 0 has only fps - d frames. At 30 fps drop frame 00:01:00;02
    // counts 1800 and 00:01:01;00 counts 1828. A label below d at such a minute start adds nothing
    // and counts like the first existing label.
    if (seconds > 0)
        count += m == 0 ? seconds * fps + frames : (fps - d) + (seconds - 1) * fps + frames;
    else if (m == 0)
        count += frames;
    else if (frames >= d)
        count += frames - d;
    frameCount = count;
}

void CRP188::ConvertFrameCount(uint32_t frameCount, TimecodeFormat format, uint32_t& hours,
                               uint32_t& minutes, uint32_t& seconds, uint32_t& frames) const
{
    const TimecodeFormatInfo& info = FormatInfo(Resolve(format));
    const uint32_t fps = info.fps;
    if (!info.dropped)
    {
        // Counts of a day or more wrap to the start of the day.
        const uint32_t count = frameCount % (fps * 86400);
        hours = count / (fps * 3600);
        uint32_t rest = count % (fps * 3600);
        minutes = rest / (60 * fps);
        rest %= 60 * fps;
        seconds = rest / fps;
        frames = rest % fps;
        return;
    }
    const uint32_t d = info.dropped;
    const uint32_t droppedMinute = 60 * fps - d;
    const uint32_t tenMinutes = 9 * droppedMinute + 60 * fps;
    const uint32_t count = frameCount % (tenMinutes * 144);
    hours = count / (tenMinutes * 6);
    const uint32_t rest = count % (tenMinutes * 6);
    minutes = 10 * (rest / tenMinutes);
    uint32_t r = rest % tenMinutes;
    // Past the full first minute, the rest splits into shortened minutes. At 30 fps drop frame
    // count 1800 gives minute 1 with r = 0.
    if (r >= 60 * fps)
    {
        minutes += 1 + (r - 60 * fps) / droppedMinute;
        r = (r - 60 * fps) % droppedMinute;
    }
    if (minutes % 10 == 0)
    {
        seconds = r / fps;
        frames = r % fps;
    }
    else if (r < fps - d)
    {
        seconds = 0;
        // Second 0 of a shortened minute starts at label d, so r = 0 becomes frame 2 at 30 fps
        // drop frame.
        frames = r + d;
    }
    else
    {
        // Counts from the start of second 1, whose labels are complete again: r = 28 at 30 fps
        // drop frame gives x = 0, which is second 1, frame 0.
        const uint32_t x = r + d - fps;
        seconds = x / fps + 1;
        frames = x % fps;
    }
}

uint32_t CRP188::AddFrames(uint32_t frames)
{
    uint32_t current = 0;
    GetFrameCount(current);
    // The sum is made in 64 bits because a large step could overflow 32 bits before the wrap at
    // midnight.
    const uint32_t next = uint32_t((uint64_t(current) + frames) % MaxFramesPerDay());
    // Goes through the setter, so text and registers follow, and user bits, source and filter are
    // cleared.
    SetRP188(next, mFormat);
    return next;
}

uint32_t CRP188::SubtractFrames(uint32_t frames)
{
    uint32_t current = 0;
    GetFrameCount(current);
    const uint32_t day = MaxFramesPerDay();
    // Reducing the step to less than a day lets one added day prevent underflow. At 30 fps, 5
    // minus 10 gives 5 + 2592000 - 10 = 2591995.
    const uint32_t n = frames % day;
    const uint32_t next = current >= n ? current - n : current + day - n;
    SetRP188(next, mFormat);
    return next;
}
