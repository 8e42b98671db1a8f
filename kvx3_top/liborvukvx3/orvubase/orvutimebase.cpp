/*
 * Converts between video frames, audio samples, clock ticks and units of real time, using four
 * stored rates: frame scale, frame duration, audio rate and tick rate. Frames per second are scale
 * divided by duration, which keeps fractional rates exact as integers. The integer conversions
 * reduce to the four-argument Convert at the bottom, with seconds first turned into whole
 * nanoseconds. Constructors load defaults before applying their arguments, so rates not given
 * still have usable values.
 */
#include "orvutimebase.h"

#include "system/orvutime.h"

// Scale divided by duration is the rate, so 24000 / 1001 is about 23.976. The table serves both
// directions: exact lookup by enum value, and tolerant lookup by ratio.
const ORVUFrameRateEntry ORVUFrameRateTable[19] = {
    {ORVU_FrameRate_1498, 15000, 1001},   {ORVU_FrameRate_1500, 15000, 1000},
    {ORVU_FrameRate_1798, 18000, 1001},   {ORVU_FrameRate_1800, 18000, 1000},
    {ORVU_FrameRate_1898, 19000, 1001},   {ORVU_FrameRate_1900, 19000, 1000},
    {ORVU_FrameRate_2398, 24000, 1001},   {ORVU_FrameRate_2400, 24000, 1000},
    {ORVU_FrameRate_2500, 25000, 1000},   {ORVU_FrameRate_2997, 30000, 1001},
    {ORVU_FrameRate_3000, 30000, 1000},   {ORVU_FrameRate_4795, 48000, 1001},
    {ORVU_FrameRate_4800, 48000, 1000},   {ORVU_FrameRate_5000, 50000, 1000},
    {ORVU_FrameRate_5994, 60000, 1001},   {ORVU_FrameRate_6000, 60000, 1000},
    {ORVU_FrameRate_10000, 100000, 1000}, {ORVU_FrameRate_11988, 120000, 1001},
    {ORVU_FrameRate_12000, 120000, 1000},
};

namespace {
constexpr int64_t kDefaultScale = 30000;
constexpr int64_t kDefaultDuration = 1001;
constexpr int64_t kDefaultAudioRate = 48000;
constexpr int64_t kMicro = 1000000;
constexpr int64_t kNano = 1000000000;
// Units of 100 nanoseconds in one second.
constexpr int64_t kNano100 = 10000000;

// Drops any fraction of a nanosecond toward zero. A double holds whole nanoseconds exactly up to
// 2^53, about 104 days.
int64_t wholeNanoseconds(double seconds)
{
    return int64_t(seconds * double(kNano));
}
}  // namespace

ORVUTimeBase::ORVUTimeBase()
{
    SetToDefault();
}

ORVUTimeBase::ORVUTimeBase(int64_t frameTimeScale, int64_t frameDuration)
{
    // SetFrameRate touches only scale and duration, so the audio and tick rates must be filled in
    // first.
    SetToDefault();
    SetFrameRate(frameTimeScale, frameDuration);
}

ORVUTimeBase::ORVUTimeBase(int64_t frameTimeScale, int64_t frameDuration, int64_t audioRate)
{
    SetToDefault();
    SetFrameRate(frameTimeScale, frameDuration);
    SetAudioRate(audioRate);
}

ORVUTimeBase::ORVUTimeBase(ORVU_FrameRate frameRate)
{
    SetToDefault();
    SetORVUFrameRate(frameRate);
}

void ORVUTimeBase::SetToDefault()
{
    mFrameTimeScale = kDefaultScale;
    mFrameDuration = kDefaultDuration;
    mAudioRate = kDefaultAudioRate;
    mTickRate = ORVUTime::GetSystemFrequency();
}

void ORVUTimeBase::SetFrameRate(int64_t frameTimeScale, int64_t frameDuration)
{
    mFrameTimeScale = frameTimeScale;
    mFrameDuration = frameDuration;
}

void ORVUTimeBase::GetFrameRate(int64_t& frameTimeScale, int64_t& frameDuration) const
{
    frameTimeScale = mFrameTimeScale;
    frameDuration = mFrameDuration;
}

void ORVUTimeBase::SetFrameTimeScale(int64_t frameTimeScale) { mFrameTimeScale = frameTimeScale; }
int64_t ORVUTimeBase::GetFrameTimeScale() const { return mFrameTimeScale; }
int64_t ORVUTimeBase::GetFrameDuration() const { return mFrameDuration; }
void ORVUTimeBase::SetAudioRate(int64_t rate) { mAudioRate = rate; }
int64_t ORVUTimeBase::GetAudioRate() const { return mAudioRate; }

void ORVUTimeBase::SetTickRate(int64_t rate)
{
    // Zero selects the system counter's own frequency, which lets GetSystemTicks return the
    // counter unconverted.
    mTickRate = rate == 0 ? ORVUTime::GetSystemFrequency() : rate;
}

int64_t ORVUTimeBase::GetTickRate() const { return mTickRate; }

void ORVUTimeBase::SetORVUFrameRate(ORVU_FrameRate frameRate)
{
    SetORVUFrameRatePrivate(frameRate);
}

void ORVUTimeBase::SetORVUFrameRatePrivate(ORVU_FrameRate frameRate)
{
    // Setting the default first means a rate without a table entry gives 30000 / 1001 instead of
    // keeping the previous rate.
    SetFrameRate(kDefaultScale, kDefaultDuration);
    for (const ORVUFrameRateEntry& entry : ORVUFrameRateTable) {
        if (entry.rate == frameRate) {
            SetFrameRate(entry.scale, entry.duration);
            return;
        }
    }
}

// Matches by ratio rather than by exact fields, so 30 / 1 is recognised as the 30000 / 1000 entry.
ORVU_FrameRate ORVUTimeBase::GetORVUFrameRate() const
{
    for (const ORVUFrameRateEntry& entry : ORVUFrameRateTable) {
        if (IsCloseTo(entry.scale, entry.duration))
            return entry.rate;
    }
    return ORVU_FrameRate_Unknown;
}

// Compares the stored fields, not the ratio: 30 / 1 and 30000 / 1000 are unequal here although
// IsCloseTo accepts them.
bool ORVUTimeBase::operator==(const ORVUTimeBase& other) const
{
    return mFrameTimeScale == other.mFrameTimeScale && mFrameDuration == other.mFrameDuration &&
           mAudioRate == other.mAudioRate && mTickRate == other.mTickRate;
}

bool ORVUTimeBase::operator!=(const ORVUTimeBase& other) const
{
    return !(*this == other);
}

float ORVUTimeBase::GetFramesPerSecond() const
{
    return float(GetFramesPerSecondDouble());
}

double ORVUTimeBase::GetFramesPerSecondDouble() const
{
    return mFrameDuration == 0 ? 0.0 : double(mFrameTimeScale) / double(mFrameDuration);
}

// At 30000 / 1001, 30 frames last 1.001 seconds.
double ORVUTimeBase::FramesToSeconds(int64_t frames) const
{
    return double(mFrameDuration) * double(frames) / double(mFrameTimeScale);
}

double ORVUTimeBase::ScaleUnitsToSeconds(int64_t units) const
{
    return double(units) / double(mFrameTimeScale);
}

double ORVUTimeBase::SamplesToSeconds(int64_t samples) const
{
    return double(samples) / double(mAudioRate);
}

double ORVUTimeBase::TicksToSeconds(int64_t ticks) const
{
    return double(ticks) / double(mTickRate);
}

double ORVUTimeBase::MicrosecondsToSeconds(int64_t microseconds)
{
    return double(microseconds) / double(kMicro);
}

int64_t ORVUTimeBase::SecondsToMicroseconds(double seconds, bool)
{
    return int64_t(seconds * double(kMicro));
}

// Compares frame lengths within 0.01 percent. Neighbours such as 30000 / 1001 and 30000 / 1000
// differ by 0.1 percent and stay distinct. Two zero durations give NaN, which fails both tests.
bool ORVUTimeBase::IsCloseTo(const ORVUTimeBase& other) const
{
    const double ratio = FramesToSeconds(1) / other.FramesToSeconds(1);
    return ratio >= 0.9999 && ratio <= 1.0001;
}

bool ORVUTimeBase::IsCloseTo(int64_t frameTimeScale, int64_t frameDuration) const
{
    return IsCloseTo(ORVUTimeBase(frameTimeScale, frameDuration));
}

bool ORVUTimeBase::IsNonIntegralRatio() const
{
    // Handled apart because the remainder by zero below is undefined.
    if (mFrameDuration == 0)
        return mFrameTimeScale != 0;
    // 30000 % 1001 leaves 971, so that rate is non-integral; 25000 % 1000 leaves 0.
    return mFrameTimeScale % mFrameDuration != 0;
}

int64_t ORVUTimeBase::SamplesToTicks(int64_t v, bool r) const { return Convert(v, mAudioRate, mTickRate, r, true); }
int64_t ORVUTimeBase::SamplesToMicroseconds(int64_t v, bool r) const { return Convert(v, mAudioRate, kMicro, r, true); }
int64_t ORVUTimeBase::TicksToSamples(int64_t v, bool r) const { return Convert(v, mTickRate, mAudioRate, r, true); }
int64_t ORVUTimeBase::TicksToMicroseconds(int64_t v, bool r) const { return Convert(v, mTickRate, kMicro, r, true); }
int64_t ORVUTimeBase::MicrosecondsToSamples(int64_t v, bool r) const { return Convert(v, kMicro, mAudioRate, r, true); }
int64_t ORVUTimeBase::MicrosecondsToTicks(int64_t v, bool r) const { return Convert(v, kMicro, mTickRate, r, true); }

int64_t ORVUTimeBase::SecondsToSamples(double seconds, bool r) const
{
    return Convert(wholeNanoseconds(seconds), kNano, mAudioRate, r, true);
}

int64_t ORVUTimeBase::SecondsToTicks(double seconds, bool r) const
{
    return Convert(wholeNanoseconds(seconds), kNano, mTickRate, r, true);
}

int64_t ORVUTimeBase::FramesToSamples(int64_t v, bool r) const
{
    // The frame rate is a fraction, so the five-argument form is used. At 30000 / 1001 and 48000
    // Hz, 5 frames give 5 * 48048000 / 30000 = 8008 samples.
    return Convert(v, mFrameTimeScale, mFrameDuration, mAudioRate, 1, r, true);
}

int64_t ORVUTimeBase::FramesToTicks(int64_t v, bool r) const
{
    return Convert(v, mFrameTimeScale, mFrameDuration, mTickRate, 1, r, true);
}

int64_t ORVUTimeBase::FramesToMicroseconds(int64_t v, bool r) const
{
    return Convert(v, mFrameTimeScale, mFrameDuration, kMicro, 1, r, true);
}

int64_t ORVUTimeBase::FramesToNanoseconds100(int64_t v, bool r) const
{
    return Convert(v, mFrameTimeScale, mFrameDuration, kNano100, 1, r, true);
}

int64_t ORVUTimeBase::SamplesToFrames(int64_t v, bool r) const
{
    // Mirror of FramesToSamples with the fraction on the output side: 8008 * 30000 / 48048000
    // gives 5 frames again.
    return Convert(v, mAudioRate, 1, mFrameTimeScale, mFrameDuration, r, true);
}

int64_t ORVUTimeBase::TicksToFrames(int64_t v, bool r) const
{
    return Convert(v, mTickRate, 1, mFrameTimeScale, mFrameDuration, r, true);
}

int64_t ORVUTimeBase::SecondsToFrames(double seconds, bool r) const
{
    return Convert(wholeNanoseconds(seconds), kNano, 1, mFrameTimeScale, mFrameDuration, r, true);
}

int64_t ORVUTimeBase::MicrosecondsToFrames(int64_t v, bool r) const
{
    return Convert(v, kMicro, 1, mFrameTimeScale, mFrameDuration, r, true);
}

int64_t ORVUTimeBase::Nanoseconds100ToFrames(int64_t v, bool r) const
{
    return Convert(v, kNano100, 1, mFrameTimeScale, mFrameDuration, r, true);
}

int64_t ORVUTimeBase::GetSystemTicks() const
{
    const int64_t counter = ORVUTime::GetSystemCounter();
    const int64_t frequency = ORVUTime::GetSystemFrequency();
    // Equal rates need no arithmetic, so the counter keeps its exact value.
    if (mTickRate == frequency)
        return counter;
    return Convert(counter, frequency, mTickRate, false, true);
}

// Computes value * outRate / inRate, truncating toward zero.
int64_t ORVUTimeBase::Convert(int64_t value, int64_t inRate, int64_t outRate, bool round, bool large)
{
    // Both rates serve as divisors below, so a zero in either gives 0 instead of a division fault.
    if (inRate == 0 || outRate == 0)
        return 0;
    if (round) {
        // Half an output unit, measured in input units and added away from zero. From microseconds
        // to 48000 Hz it is 1000000 / 96000 = 10, so 11 becomes 21 and yields 1 sample, while 10
        // becomes 20 and yields 0.
        const int64_t half = inRate / (2 * outRate);
        value = value > 0 ? value + half : value - half;
    }
    if (large) {
        // Splitting off whole seconds keeps the product small: 10^15 microseconds times 48000
        // would overflow 64 bits, but q = 10^9 and r = 0 give 4.8 * 10^13. The remainder keeps the
        // sign of value, so the result equals the direct formula.
        const int64_t q = value / inRate;
        const int64_t r = value - q * inRate;
        return q * outRate + (r * outRate) / inRate;
    }
    return value * outRate / inRate;
}

int64_t ORVUTimeBase::Convert(int64_t value, int64_t inScale, int64_t inDuration, int64_t outScale,
                              int64_t outDuration, bool round, bool large)
{
    // Seconds are value * inDuration / inScale, and output units are seconds * outScale /
    // outDuration; gathering the factors gives one plain rate pair. Both products must fit in 64
    // bits.
    return Convert(value, inScale * outDuration, inDuration * outScale, round, large);
}
