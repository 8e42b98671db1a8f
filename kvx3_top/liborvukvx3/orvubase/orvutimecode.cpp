/*
 * Converts between a stored frame count and the other forms of a timecode: four fields, text, four
 * BCD bytes and RP188 words. The parsers split their input into fields and end in SetHmsf, while
 * the text and BCD writers start from QueryHmsf, so the drop-frame arithmetic sits in those two.
 * Both first ask fieldRate for the nominal rates. With a halved rate the stored count stays in
 * video frames: it is shifted down on reading and doubled on writing.
 */
#include "orvutimecode.h"

#include <cstdio>
#include <cstring>

#include "orvustringutils.h"

namespace {

// The enumerators rise with the rate, so 47.95 and above compare greater, while Unknown is 0 and
// is never halved.
constexpr ORVU_FrameRate kLastStandardRate = ORVU_FrameRate_3000;
constexpr std::size_t kTextLength = 11;

// Puts the tens in the high nibble: 29 becomes 2 * 16 + 9 = 0x29.
uint32_t bcd(uint32_t value)
{
    return (value / 10) * 16 + value % 10;
}

// The text up to its first NUL character.
std::string untilNul(const std::string& text)
{
    return std::string(text.c_str());
}

}  // namespace

struct ORVUTimeCode::FieldRate
{
    bool halved;     // high-rate family counted at half rate
    uint32_t R;      // nominal frames per second
    uint32_t k;      // frame numbers dropped per dropping minute
    bool belowOne;   // below one frame per second
};

// Gives false when the scale or the duration is 0, before the division; R and k are then not set.
bool ORVUTimeCode::fieldRate(const ORVUTimeBase& timeBase, FieldRate& rate) const
{
    int64_t S = timeBase.GetFrameTimeScale();
    const int64_t D = timeBase.GetFrameDuration();
    rate.halved = mStandardFormat && timeBase.GetORVUFrameRate() > kLastStandardRate;
    if (rate.halved)
        S /= 2;
    if (S == 0 || D == 0)
        return false;
    const double fps = double(S) / double(D);
    // In standard format 60000/1001 is halved to 29.97, which gives R = 30 and k = 2 (1.998 + 0.5,
    // cut to a whole number). Unhalved it gives R = 60 and k = 4.
    rate.R = uint32_t(fps + 0.5);
    rate.k = uint32_t(fps * 0.066666 + 0.5);
    rate.belowOne = D > S;
    return true;
}

ORVUTimeCode::ORVUTimeCode()
    : mFrame(0), mStandardFormat(true)
{
}

ORVUTimeCode::ORVUTimeCode(uint32_t frame)
    : mFrame(frame), mStandardFormat(true)
{
}

ORVUTimeCode::ORVUTimeCode(const std::string& text, const ORVUTimeBase& timeBase)
    : mFrame(0), mStandardFormat(true)
{
    Set(text, timeBase);
}

// mStandardFormat must be set before Set runs, since fieldRate reads it to decide on halving.
ORVUTimeCode::ORVUTimeCode(const std::string& text, const ORVUTimeBase& timeBase, bool dropFrame,
                           bool standardFormat)
    : mFrame(0), mStandardFormat(standardFormat)
{
    Set(text, timeBase, dropFrame);
}

void ORVUTimeCode::Set(uint32_t frame)
{
    mFrame = frame;
}

uint32_t ORVUTimeCode::QueryFrame() const
{
    return mFrame;
}

// The fields stay 0 without a usable rate or below one frame per second, so R is at least 1 in the
// divisions. The count wraps after 24 hours.
void ORVUTimeCode::QueryHmsf(uint32_t& hours, uint32_t& minutes, uint32_t& seconds, uint32_t& frames,
                             const ORVUTimeBase& timeBase, bool dropFrame) const
{
    hours = minutes = seconds = frames = 0;
    FieldRate rate{};
    if (!fieldRate(timeBase, rate) || rate.belowOne)
        return;
    const uint32_t R = rate.R;
    const uint32_t k = rate.k;
    // The shift drops the low bit: video frames 60 and 61 share timecode frame 30.
    uint32_t n = rate.halved ? mFrame >> 1 : mFrame;

    if (!dropFrame) {
        n %= R * 86400;
        hours = n / (R * 3600);
        n %= R * 3600;
        minutes = n / (R * 60);
        n %= R * 60;
        seconds = n / R;
        frames = n % R;
        return;
    }

    // At R = 30 and k = 2 a full minute has 1800 frames, a dropping one 1798, ten minutes 17982
    // and an hour 107892. Only the first minute of each ten is full.
    const uint32_t full = R * 60;
    const uint32_t dropped = full - k;
    const uint32_t ten = 9 * dropped + full;
    const uint32_t hour = 6 * ten;
    const uint32_t day = 144 * ten;
    n %= day;
    hours = n / hour;
    n %= hour;
    const uint32_t t = n / ten;
    n %= ten;
    // Frame 1800 lies just past the full minute: n becomes 0 and the minute 1, and the fields
    // below come out as second 0, frame 0 + 2, that is 00:01:00;02.
    if (n < full) {
        minutes = 10 * t;
    } else {
        n -= full;
        minutes = 10 * t + 1 + n / dropped;
        n %= dropped;
    }
    if (minutes % 10 == 0) {
        seconds = n / R;
        frames = n % R;
    } else if (n < R - k) {
        seconds = 0;
        frames = n + k;
    } else {
        // Second 0 of a dropping minute holds only R - k frames, so the later seconds count from
        // there: n = 28 gives second 1, frame 0.
        n -= R - k;
        seconds = n / R + 1;
        frames = n % R;
    }
}

// The inverse of QueryHmsf. The fields are not range-checked, and an unusable rate stores 0.
void ORVUTimeCode::SetHmsf(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                           const ORVUTimeBase& timeBase, bool dropFrame)
{
    FieldRate rate{};
    if (!fieldRate(timeBase, rate)) {
        Set(0);
        return;
    }
    const uint32_t T = (hours * 3600 + minutes * 60 + seconds) * rate.R;
    uint32_t count = 0;
    if (!dropFrame) {
        count = T + frames;
    } else {
        // At 29.97 the labels 0 and 1 do not exist here, so they move up to 2: 00:01:00;00 gives
        // 1800 + 2 - 2 * (1 - 0) = 1800, the same as 00:01:00;02.
        if (seconds == 0 && minutes % 10 != 0 && frames < 2)
            frames = 2;
        const uint32_t M = hours * 60 + minutes;
        count = T + frames - rate.k * (M - M / 10);
    }
    Set(rate.halved ? count * 2 : count);
}

void ORVUTimeCode::QueryString(std::string& text, const ORVUTimeBase& timeBase, bool dropFrame) const
{
    uint32_t h, m, s, f;
    QueryHmsf(h, m, s, f, timeBase, dropFrame);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%02u:%02u:%02u%c%02u", h, m, s, dropFrame ? ';' : ':', f);
    text = buffer;
}

void ORVUTimeCode::QueryString(char* buffer, const ORVUTimeBase& timeBase, bool dropFrame) const
{
    if (!buffer)
        return;
    std::string text;
    QueryString(text, timeBase, dropFrame);
    orvu::string_to_cstring(text, buffer, std::size_t(QueryStringSize()));
}

// Reads from the right, so short text fills the low fields first: "10:00" is 10 seconds. Any
// non-digit ends a field, and the fourth one ends the reading.
void ORVUTimeCode::Set(const std::string& rawText, const ORVUTimeBase& timeBase, bool dropFrame)
{
    const std::string text = untilNul(rawText);
    uint32_t fields[4] = {0, 0, 0, 0};  // frames, seconds, minutes, hours
    int field = 0;
    uint32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        if (c >= '0' && c <= '9') {
            fields[field] += uint32_t(c - '0') * weight;
            weight *= 10;
        } else {
            if (++field == 4)
                break;
            weight = 1;
        }
    }
    SetHmsf(fields[3], fields[2], fields[1], fields[0], timeBase, dropFrame);
}

void ORVUTimeCode::Set(const std::string& rawText, const ORVUTimeBase& timeBase)
{
    const std::string text = untilNul(rawText);
    const bool dropFrame = text.find_first_of(";.") != std::string::npos;
    Set(text, timeBase, dropFrame);
}

// Empty text leaves the count as it was. Text with ';' or ':' decides drop-frame by its own
// separators; dropFrame matters only for the digit-by-digit path.
void ORVUTimeCode::SetWithCleanup(const std::string& rawText, const ORVUTimeBase& timeBase, bool dropFrame)
{
    std::string text = untilNul(rawText);
    if (text.empty())
        return;
    if (text.find_first_of(";:") != std::string::npos) {
        orvu::strip(text, orvu::WHITESPACE);
        if (text.size() > kTextLength)
            text.resize(kTextLength);
        Set(text, timeBase);
        return;
    }
    std::string pattern = dropFrame ? "00:00:00;00" : "00:00:00:00";
    // Digits are placed from the right around the separators: "1234" fills positions 10, 9, 7 and
    // 6 and gives 00:00:12:34. Digits past the eighth are ignored.
    static constexpr int kDigitPositions[] = {10, 9, 7, 6, 4, 3, 1, 0};
    std::size_t placed = 0;
    for (auto it = text.rbegin(); it != text.rend() && placed < 8; ++it) {
        if (*it >= '0' && *it <= '9')
            pattern[std::size_t(kDigitPositions[placed++])] = *it;
    }
    Set(pattern, timeBase);
}

bool ORVUTimeCode::QueryIsDropFrame(const std::string& text)
{
    return untilNul(text).find(';') != std::string::npos;
}

void ORVUTimeCode::QuerySMPTEString(char* bytes, const ORVUTimeBase& timeBase, bool dropFrame) const
{
    if (!bytes)
        return;
    uint32_t h, m, s, f;
    QueryHmsf(h, m, s, f, timeBase, dropFrame);
    bytes[0] = char(bcd(f) + (dropFrame ? 0x40 : 0));
    bytes[1] = char(bcd(s));
    bytes[2] = char(bcd(m));
    bytes[3] = char(bcd(h));
}

void ORVUTimeCode::SetSMPTEString(const char* bytes, const ORVUTimeBase& timeBase)
{
    if (!bytes)
        return;
    // The unsigned cast keeps bytes from 0x80 up from being sign-extended. The masks below strip
    // the flag bits: 0x69 is frame 29 with the drop-frame bit set.
    const auto b = [bytes](int i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    const uint32_t frames = ((b(0) >> 4) & 0x3) * 10 + (b(0) & 0xF);
    const uint32_t seconds = ((b(1) >> 4) & 0x7) * 10 + (b(1) & 0xF);
    const uint32_t minutes = ((b(2) >> 4) & 0x7) * 10 + (b(2) & 0xF);
    const uint32_t hours = ((b(3) >> 4) & 0x3) * 10 + (b(3) & 0xF);
    SetHmsf(hours, minutes, seconds, frames, timeBase, (b(0) & 0x40) != 0);
}

void ORVUTimeCode::SetRP188(uint32_t, uint32_t low, uint32_t high, const ORVUTimeBase& timeBase)
{
    uint32_t frames = ((low >> 8) & 0x3) * 10 + (low & 0xF);
    const uint32_t seconds = ((low >> 24) & 0x7) * 10 + ((low >> 16) & 0xF);
    const uint32_t minutes = ((high >> 8) & 0x7) * 10 + (high & 0xF);
    const uint32_t hours = ((high >> 24) & 0x3) * 10 + ((high >> 16) & 0xF);
    // Without halving, the frame digits number pairs and one more bit picks the frame within the
    // pair: 12 with the bit set is frame 25. That bit sits in high at 50 frames per second and in
    // low at 60.
    if (!mStandardFormat) {
        if (timeBase.IsCloseTo(50000, 1000))
            frames = frames * 2 + ((high >> 27) & 1);
        else if (timeBase.IsCloseTo(60000, 1000) || timeBase.IsCloseTo(60000, 1001))
            frames = frames * 2 + ((low >> 27) & 1);
    }
    SetHmsf(hours, minutes, seconds, frames, timeBase, ((low >> 10) & 1) != 0);
}

void ORVUTimeCode::QueryRP188(uint32_t& dbb, uint32_t& low, uint32_t& high, const ORVUTimeBase&, bool) const
{
    dbb = low = high = 0;
}

void ORVUTimeCode::QueryRP188(uint32_t* dbb, uint32_t* low, uint32_t* high, const ORVUTimeBase&, bool) const
{
    for (uint32_t* word : {dbb, low, high})
        if (word)
            *word = 0;
}

bool ORVUTimeCode::QueryIsRP188DropFrame(uint32_t, uint32_t low, uint32_t)
{
    return ((low >> 10) & 1) != 0;
}

ORVUTimeCode& ORVUTimeCode::operator+=(const ORVUTimeCode& other)
{
    mFrame += other.mFrame;
    return *this;
}

ORVUTimeCode& ORVUTimeCode::operator-=(const ORVUTimeCode& other)
{
    mFrame = other.mFrame > mFrame ? 0 : mFrame - other.mFrame;
    return *this;
}

// A negative number is taken modulo 2^32, so adding -5 to 100 gives 95.
ORVUTimeCode& ORVUTimeCode::operator+=(int frames)
{
    return *this += ORVUTimeCode(uint32_t(frames));
}

ORVUTimeCode& ORVUTimeCode::operator-=(int frames)
{
    return *this -= ORVUTimeCode(uint32_t(frames));
}

// The result keeps the left operand's mStandardFormat.
ORVUTimeCode ORVUTimeCode::operator+(const ORVUTimeCode& other) const
{
    ORVUTimeCode result(*this);
    return result += other;
}

ORVUTimeCode ORVUTimeCode::operator-(const ORVUTimeCode& other) const
{
    ORVUTimeCode result(*this);
    return result -= other;
}

ORVUTimeCode ORVUTimeCode::operator+(int frames) const
{
    ORVUTimeCode result(*this);
    return result += frames;
}

ORVUTimeCode ORVUTimeCode::operator-(int frames) const
{
    ORVUTimeCode result(*this);
    return result -= frames;
}
