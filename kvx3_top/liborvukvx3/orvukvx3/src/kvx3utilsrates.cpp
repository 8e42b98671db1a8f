// Frame rates as numbers, time scales and numerator/denominator pairs; audio cadence.
#include "kvx3utils.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts frame rates between their enumerators, hundredths-of-a-frame scales and exact
// numerator/denominator pairs, and works out how many audio samples or repeated pictures belong to
// a frame. Forward conversions index kRates directly with the enumerator once IsKnownRate has
// accepted it; reverse conversions search the tables or sort a quotient into bands. The audio
// functions look up a five-frame cadence through FindCadence and treat a missing one as zero
// samples. The tables are constant and no function keeps state, so calls may come in any order.
struct RateFacts
{
    uint32_t scale;       // hundredths of a frame per second, as named
    uint32_t numerator;   // exact frames per second = numerator / denominator
    uint32_t denominator;
};

// An enumerator's numeric value is its row here, so rows and enum must stay in the same order. The
// scale is a rounded label while the pair is exact: 5994 stands beside 60000/1001, which is
// 59.94005 and a bit more.
const RateFacts kRates[KVX3_NUM_FRAMERATES] = {
    {0, 0, 0},           {6000, 60, 1},       {5994, 60000, 1001}, {3000, 30, 1},
    {2997, 30000, 1001}, {2500, 25, 1},       {2400, 24, 1},       {2398, 24000, 1001},
    {5000, 50, 1},       {4800, 48, 1},       {4795, 48000, 1001}, {12000, 120, 1},
    {11988, 120000, 1001}, {1500, 15, 1},     {1498, 15000, 1001}, {1900, 19, 1},
    {1898, 19000, 1001}, {1800, 18, 1},       {1798, 18000, 1001}};

// Guards the indexes that callers supply to kRates. The lower bound matters as well as the upper
// one: the all-zero row would otherwise turn the division in GetFramesPerSecond into 0/0.
bool IsKnownRate(KVX3FrameRate rate)
{
    return rate > KVX3_FRAMERATE_UNKNOWN && rate < KVX3_NUM_FRAMERATES;
}

// Samples per frame at 48, 96 and 192 kHz, by cadence frame 0-4.
struct Cadence
{
    KVX3FrameRate rate;
    // The first index is the audio rate in the order 48, 96, 192 kHz, the second the frame's place
    // in the five-frame cycle. The largest entry, 12813, fits easily in 16 bits.
    uint16_t samples[3][5];
};

// The five entries of a row add up to an exact whole number of samples even when one frame's share
// is fractional. At 59.94 and 48 kHz a frame lasts 800.8 samples, and 800 + 4 * 801 = 4004 = 5 *
// 800.8. Changing one entry without balancing another makes audio drift against video.
const Cadence kCadences[] = {
    {KVX3_FRAMERATE_6000, {{800, 800, 800, 800, 800}, {1600, 1600, 1600, 1600, 1600},
                           {3200, 3200, 3200, 3200, 3200}}},
    {KVX3_FRAMERATE_5994, {{800, 801, 801, 801, 801}, {1602, 1601, 1602, 1601, 1602},
                           {3204, 3203, 3203, 3203, 3203}}},
    {KVX3_FRAMERATE_3000, {{1600, 1600, 1600, 1600, 1600}, {3200, 3200, 3200, 3200, 3200},
                           {6400, 6400, 6400, 6400, 6400}}},
    {KVX3_FRAMERATE_2997, {{1602, 1601, 1602, 1601, 1602}, {3204, 3203, 3203, 3203, 3203},
                           {6407, 6407, 6406, 6406, 6406}}},
    {KVX3_FRAMERATE_2500, {{1920, 1920, 1920, 1920, 1920}, {3840, 3840, 3840, 3840, 3840},
                           {7680, 7680, 7680, 7680, 7680}}},
    {KVX3_FRAMERATE_2400, {{2000, 2000, 2000, 2000, 2000}, {4000, 4000, 4000, 4000, 4000},
                           {8000, 8000, 8000, 8000, 8000}}},
    {KVX3_FRAMERATE_2398, {{2002, 2002, 2002, 2002, 2002}, {4004, 4004, 4004, 4004, 4004},
                           {8008, 8008, 8008, 8008, 8008}}},
    {KVX3_FRAMERATE_5000, {{960, 960, 960, 960, 960}, {1920, 1920, 1920, 1920, 1920},
                           {3840, 3840, 3840, 3840, 3840}}},
    {KVX3_FRAMERATE_4800, {{1000, 1000, 1000, 1000, 1000}, {2000, 2000, 2000, 2000, 2000},
                           {4000, 4000, 4000, 4000, 4000}}},
    {KVX3_FRAMERATE_4795, {{1001, 1001, 1001, 1001, 1001}, {2002, 2002, 2002, 2002, 2002},
                           {4004, 4004, 4004, 4004, 4004}}},
    {KVX3_FRAMERATE_12000, {{400, 400, 400, 400, 400}, {800, 800, 800, 800, 800},
                            {1600, 1600, 1600, 1600, 1600}}},
    {KVX3_FRAMERATE_11988, {{400, 401, 400, 401, 400}, {801, 801, 801, 801, 800},
                            {1602, 1601, 1602, 1601, 1602}}},
    {KVX3_FRAMERATE_1500, {{3200, 3200, 3200, 3200, 3200}, {6400, 6400, 6400, 6400, 6400},
                           {12800, 12800, 12800, 12800, 12800}}},
    // 14.98 at 96 kHz is 6406.4 samples a frame: two frames carry one sample more.
    {KVX3_FRAMERATE_1498, {{3204, 3203, 3203, 3203, 3203}, {6407, 6407, 6406, 6406, 6406},
                           {12813, 12813, 12813, 12813, 12812}}},
};

// Gives null for a rate without a row, which includes the 19 and 18 frame rates and their 1001
// variants, so callers must test the result before using it.
const Cadence* FindCadence(KVX3FrameRate rate)
{
    for (const Cadence& c : kCadences)
        if (c.rate == rate)
            return &c;
    return nullptr;
}

// The scales that an exact duration of 100 (or denominator 100) names.
const KVX3FrameRate kHundredthRates[] = {
    KVX3_FRAMERATE_6000, KVX3_FRAMERATE_5994, KVX3_FRAMERATE_3000,  KVX3_FRAMERATE_2997,
    KVX3_FRAMERATE_2500, KVX3_FRAMERATE_2400, KVX3_FRAMERATE_2398,  KVX3_FRAMERATE_5000,
    KVX3_FRAMERATE_4800, KVX3_FRAMERATE_4795, KVX3_FRAMERATE_12000, KVX3_FRAMERATE_11988,
    KVX3_FRAMERATE_1500, KVX3_FRAMERATE_1498};

// Matches the scale exactly, with no rounding or nearest choice. The 19 and 18 frame rates are not
// in the searched list, so 1900 yields the fallback although kRates holds that scale.
KVX3FrameRate RateOfHundredths(uint64_t scale, KVX3FrameRate fallback)
{
    for (KVX3FrameRate r : kHundredthRates)
        if (kRates[r].scale == scale)
            return r;
    return fallback;
}

bool IsIntegerFamily(KVX3FrameRate r)
{
    switch (r)
    {
    case KVX3_FRAMERATE_6000:
    case KVX3_FRAMERATE_3000:
    case KVX3_FRAMERATE_2500:
    case KVX3_FRAMERATE_2400:
    case KVX3_FRAMERATE_5000:
    case KVX3_FRAMERATE_4800:
    case KVX3_FRAMERATE_12000:
    case KVX3_FRAMERATE_1500: return true;
    default: return false;
    }
}

bool IsDropFamily(KVX3FrameRate r)
{
    switch (r)
    {
    case KVX3_FRAMERATE_5994:
    case KVX3_FRAMERATE_2997:
    case KVX3_FRAMERATE_2398:
    case KVX3_FRAMERATE_4795:
    case KVX3_FRAMERATE_11988:
    case KVX3_FRAMERATE_1498: return true;
    default: return false;
    }
}

} // namespace

double GetFramesPerSecond(KVX3FrameRate rate)
{
    // An unknown rate is answered with 29.97 rather than 0, so a caller that divides by the result
    // does not divide by zero.
    if (!IsKnownRate(rate))
        return 30.0 / 1.001;
    return double(kRates[rate].numerator) / double(kRates[rate].denominator);
}

bool GetFramesPerSecond(KVX3FrameRate rate, uint32_t& numerator, uint32_t& denominator)
{
    // Unlike the floating-point overload, this one reports an unknown rate: both outputs become 0
    // and the result is false, so the denominator must not be used before the result is checked.
    if (!IsKnownRate(rate))
    {
        numerator = denominator = 0;
        return false;
    }
    numerator = kRates[rate].numerator;
    denominator = kRates[rate].denominator;
    return true;
}

uint32_t GetScaleFromFrameRate(KVX3FrameRate rate)
{
    return IsKnownRate(rate) ? kRates[rate].scale : 0;
}

// A duration of 100 is looked up exactly and ignores the reference. Otherwise the truncated
// quotient is sorted into bands, and the reference decides between whole rates and their 1001
// variants. For 30000/1001 the quotient is 29 and x is 2900, which gives 3000 with a whole-rate
// reference and 2997 with a drop one.
KVX3FrameRate GetFrameRateFromScale(int64_t scale, int64_t duration, KVX3FrameRate referenceRate)
{
    if (duration == 100)
        return scale >= 0 ? RateOfHundredths(uint64_t(scale), KVX3_FRAMERATE_6000)
                          : KVX3_FRAMERATE_6000;
    if (duration == 0)
        return referenceRate;
    // INT64_MIN / -1 does not fit: such a quotient is as out of range as any other huge one.
    const int64_t quotient = (scale == INT64_MIN && duration == -1) ? INT64_MAX : scale / duration;
    // Clamp before the float-to-int step, which is undefined for values out of int range.
    const float scaled = float(quotient) * 100.0f;
    // As a float, 2147483647 rounds up to 2147483648, so the >= test also catches the first value
    // that no longer fits an int. Clamped values still land in the outermost bands.
    const int64_t x = scaled >= 2147483647.0f ? 2147483647
                      : scaled <= -2147483648.0f ? -2147483647 - 1
                                                 : int64_t(scaled);
    if (referenceRate > KVX3_FRAMERATE_1498)
        return KVX3_FRAMERATE_6000;
    // The bands are tested in ascending order, so each limit implies that the earlier ones were
    // exceeded. They reach below the nominal rate because truncation loses the fraction: 59.94
    // arrives as 5900 and still gives 6000.
    if (IsIntegerFamily(referenceRate))
    {
        if (x <= 1600) return KVX3_FRAMERATE_1500;
        if (x <= 2450) return KVX3_FRAMERATE_2400;
        if (x <= 2600) return KVX3_FRAMERATE_2500;
        if (x <= 3100) return KVX3_FRAMERATE_3000;
        if (x <= 4900) return KVX3_FRAMERATE_4800;
        if (x <= 5100) return KVX3_FRAMERATE_5000;
        if (x <= 6100) return KVX3_FRAMERATE_6000;
        return KVX3_FRAMERATE_12000;
    }
    // The same truncation applies here: 24000/1001 becomes 23, then 2300, and falls under 2498 to
    // give 2398. This family has no 25 or 50 band, so values near those go to a neighbouring rate.
    if (IsDropFamily(referenceRate))
    {
        if (x <= 1598) return KVX3_FRAMERATE_1498;
        if (x <= 2498) return KVX3_FRAMERATE_2398;
        if (x <= 3097) return KVX3_FRAMERATE_2997;
        if (x <= 4895) return KVX3_FRAMERATE_4795;
        if (x <= 6094) return KVX3_FRAMERATE_5994;
        return KVX3_FRAMERATE_11988;
    }
    return KVX3_FRAMERATE_6000;
}

// Hundredths are looked up exactly; other pairs are first brought to thousandths and then matched
// by numerator. 30/1 becomes 30000 and picks the integer column, 30000/1000 does the same, and
// 30000/1001 picks the drop column. A numerator not in the table gives the unknown rate.
KVX3FrameRate GetKVX3FrameRateFromNumeratorDenominator(uint32_t numerator, uint32_t denominator)
{
    if (denominator == 100)
        return RateOfHundredths(numerator, KVX3_FRAMERATE_UNKNOWN);
    struct Pair
    {
        uint32_t n;
        KVX3FrameRate integer, drop;
    };
    // 25 and 50 have no 1001 variant, so their drop column holds the unknown rate.
    static const Pair kPairs[] = {
        {15000, KVX3_FRAMERATE_1500, KVX3_FRAMERATE_1498},
        {24000, KVX3_FRAMERATE_2400, KVX3_FRAMERATE_2398},
        {25000, KVX3_FRAMERATE_2500, KVX3_FRAMERATE_UNKNOWN},
        {30000, KVX3_FRAMERATE_3000, KVX3_FRAMERATE_2997},
        {48000, KVX3_FRAMERATE_4800, KVX3_FRAMERATE_4795},
        {50000, KVX3_FRAMERATE_5000, KVX3_FRAMERATE_UNKNOWN},
        {60000, KVX3_FRAMERATE_6000, KVX3_FRAMERATE_5994},
        {120000, KVX3_FRAMERATE_12000, KVX3_FRAMERATE_11988}};
    // Denominator 1 names whole frames per second; the product is unsigned 32-bit.
    const uint32_t n = denominator == 1 ? uint32_t(numerator * 1000u) : numerator;
    for (const Pair& p : kPairs)
        if (p.n == n)
            return (denominator == 1 || denominator == 1000) ? p.integer : p.drop;
    return KVX3_FRAMERATE_UNKNOWN;
}

uint32_t GetAudioSamplesPerFrame(KVX3FrameRate rate, KVX3AudioRate audioRate,
                                 uint32_t cadenceFrame, bool smpte372)
{
    // Any running frame number may be passed, since the cadence repeats after five frames.
    const uint32_t c = cadenceFrame % 5;
    // The rate is doubled before the lookup, so the samples returned are those of the faster rate:
    // 29.97 at 48 kHz and frame 0 gives 800 instead of 1602. Rates outside the switch stay as they
    // are.
    if (smpte372)
    {
        switch (rate)
        {
        case KVX3_FRAMERATE_3000: rate = KVX3_FRAMERATE_6000; break;
        case KVX3_FRAMERATE_2997: rate = KVX3_FRAMERATE_5994; break;
        case KVX3_FRAMERATE_2500: rate = KVX3_FRAMERATE_5000; break;
        case KVX3_FRAMERATE_2400: rate = KVX3_FRAMERATE_4800; break;
        case KVX3_FRAMERATE_2398: rate = KVX3_FRAMERATE_4795; break;
        default: break;
        }
    }
    const Cadence* cadence = FindCadence(rate);
    if (!cadence || audioRate > KVX3_AUDIO_192K)
        return 0;
    return cadence->samples[audioRate][c];
}

// Sums the frames before frameNumber, not that frame itself, so frame 0 gives 0. At 29.97 and 48
// kHz, frame 7 is one full cycle of 8008 plus 1602 and 1601, or 11211. The 192 kHz rate gives 0
// here.
uint64_t GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3FrameRate rate,
                                                          KVX3AudioRate audioRate,
                                                          uint32_t frameNumber)
{
    const Cadence* cadence = FindCadence(rate);
    if (!cadence || audioRate > KVX3_AUDIO_96K)
        return 0;
    const uint16_t* perFrame = cadence->samples[audioRate];
    uint64_t fiveFrames = 0;
    for (int i = 0; i < 5; ++i)
        fiveFrames += perFrame[i];
    // 64-bit throughout: 32-bit products wrap after about a day of audio.
    uint64_t total = uint64_t(frameNumber / 5) * fiveFrames;
    for (uint32_t i = 0; i < frameNumber % 5; ++i)
        total += perFrame[i];
    return total;
}

double GetAudioSamplesPerSecond(KVX3AudioRate audioRate)
{
    switch (audioRate)
    {
    case KVX3_AUDIO_48K: return 48000.0;
    case KVX3_AUDIO_96K: return 96000.0;
    case KVX3_AUDIO_192K: return 192000.0;
    default: return 0.0;
    }
}

// Tells how often one source frame is shown to fill the faster play rate; 0 marks a pair of rates
// with no pattern. The counts over one cycle must match the ratio of the rates: 24 to 60
// alternates 2 and 3, so two source frames fill five.
uint32_t GetVaricamRepeatCount(KVX3FrameRate sequenceRate, KVX3FrameRate playRate,
                               uint32_t cadenceFrame)
{
    const uint32_t c = cadenceFrame;
    if (playRate == KVX3_FRAMERATE_6000)
    {
        switch (sequenceRate)
        {
        case KVX3_FRAMERATE_6000: return 1;
        case KVX3_FRAMERATE_3000: return 2;
        // The inner modulo restarts the pattern after five frames: 2, 3, 2, 3, 2 makes the 12 play
        // frames that five source frames need. Plain alternation would average 2.5 instead of 2.4.
        case KVX3_FRAMERATE_2500: return (c % 5) % 2 == 0 ? 2 : 3;
        case KVX3_FRAMERATE_2400: return c % 2 == 0 ? 2 : 3;
        case KVX3_FRAMERATE_5000: return c % 5 == 0 ? 2 : 1;
        case KVX3_FRAMERATE_4800: return c % 4 == 0 ? 2 : 1;
        case KVX3_FRAMERATE_1500: return 4;
        default: return 0;
        }
    }
    if (playRate == KVX3_FRAMERATE_5994)
    {
        switch (sequenceRate)
        {
        case KVX3_FRAMERATE_5994: return 1;
        case KVX3_FRAMERATE_2997: return 2;
        case KVX3_FRAMERATE_2398: return c % 2 == 0 ? 2 : 3;
        case KVX3_FRAMERATE_4795: return c % 4 == 0 ? 2 : 1;
        case KVX3_FRAMERATE_1498: return 4;
        default: return 0;
        }
    }
    if (playRate == KVX3_FRAMERATE_5000 && sequenceRate == KVX3_FRAMERATE_2500)
        return 2;
    return 0;
}
