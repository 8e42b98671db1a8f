// Frame rates as numbers and the audio cadence, checked against Python's exact fractions.
#include "kvx3utils.h"
#include "pythonpeer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

namespace {

// Compares the library's rate tables and sample counts with independently computed values. The
// per-frame counts form a cadence that repeats every five frames; it is checked first against
// exact fractions, and the running totals are then checked against sums of those same counts. The
// remaining tests cover conversions between a rate and its numeric forms, and the repeat counts
// used to play one rate at another. The loops cast plain integers to KVX3FrameRate, so they depend
// on the rates being numbered without gaps below KVX3_NUM_FRAMERATES.
const KVX3AudioRate kAudioRates[] = {KVX3_AUDIO_48K, KVX3_AUDIO_96K, KVX3_AUDIO_192K};

} // namespace

TEST(FrameRate, CadenceAgreesWithExactFractions)
{
    // One line per (rate, audio rate) with a cadence: fps numerator, denominator, sample
    // rate and the five per-frame counts.
    std::ostringstream lines;
    int rows = 0;
    for (uint32_t r = 1; r < KVX3_NUM_FRAMERATES; ++r)
    {
        uint32_t num = 0, den = 0;
        ASSERT_TRUE(GetFramesPerSecond(KVX3FrameRate(r), num, den));
        for (KVX3AudioRate a : kAudioRates)
        {
            // A zero count means there is no cadence for this rate, so the pair is left out of the
            // peer's input.
            if (GetAudioSamplesPerFrame(KVX3FrameRate(r), a, 0) == 0)
                continue;
            lines << num << " " << den << " " << uint64_t(GetAudioSamplesPerSecond(a));
            // Five frames make one full cadence. At 29.97 and 48 kHz they add up to 8008 samples.
            for (uint32_t c = 0; c < 5; ++c)
                lines << " " << GetAudioSamplesPerFrame(KVX3FrameRate(r), a, c);
            lines << "\n";
            ++rows;
        }
    }
    // Fourteen rates at three audio rates; without this check, an empty input would let the script
    // print OK.
    EXPECT_EQ(rows, 14 * 3);
    // Fractions keep the check free of rounding. For 30000/1001 at 48000 the exact count is
    // 1601.6, so entries of 1601 and 1602 pass the first test, and the five must sum to exactly
    // 8008 for the second.
    const char* script = R"(
import sys
from fractions import Fraction
bad = []
for line in sys.stdin:
    num, den, rate, *counts = map(int, line.split())
    exact = Fraction(rate) / Fraction(num, den)
    if any(abs(c - exact) >= 1 for c in counts):
        bad.append(line.strip() + ' entry off by 1 or more')
    if sum(counts) != 5 * exact:
        bad.append(line.strip() + ' five-frame sum is not exact')
print('\n'.join(bad) if bad else 'OK')
)";
    bool ok = false;
    const std::string out = pythonpeer::run(script, lines.str(), ok);
    ASSERT_TRUE(ok) << out;
    // The script prints either OK or the offending lines, so on a mismatch the failure message
    // names them.
    EXPECT_EQ(out, "OK\n");
}

TEST(FrameRate, TotalsEqualRunningSums)
{
    // The range includes index 0 and the value one past the last rate; there too the total has to
    // equal the sum of the per-frame counts.
    for (uint32_t r = 0; r <= KVX3_NUM_FRAMERATES; ++r)
    {
        for (KVX3AudioRate a : kAudioRates)
        {
            uint64_t running = 0;
            // 0 to 23 covers four whole cadences and every possible remainder.
            for (uint32_t n = 0; n <= 23; ++n)
            {
                const uint64_t total =
                    GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3FrameRate(r), a, n);
                // Totals are kept for 48 and 96 kHz only.
                EXPECT_EQ(total, a == KVX3_AUDIO_192K ? 0 : running) << r << " " << a << " " << n;
                // Added after the comparison because the total for n leaves frame n out: it is 0
                // for n = 0 and the count of frame 0 for n = 1.
                running += GetAudioSamplesPerFrame(KVX3FrameRate(r), a, n);
            }
        }
    }
    // 59.94 has 800.8 samples per frame, so ten frames give exactly 8008.
    EXPECT_EQ(GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3_FRAMERATE_5994, KVX3_AUDIO_48K, 10),
              8008u);
}

// A day of 48 kHz audio passes 2^32 samples; the total must not wrap there.
TEST(FrameRate, TotalsBeyondThirtyTwoBits)
{
    const uint32_t lastFrame = std::numeric_limits<uint32_t>::max();
    // 25 fps has a constant 1920 samples per frame, so the total is a plain product, widened to 64
    // bits before multiplying.
    EXPECT_EQ(GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3_FRAMERATE_2500, KVX3_AUDIO_48K,
                                                               lastFrame),
              uint64_t(lastFrame) * 1920);
    // 29.97: q five-frame groups of 8008 plus the first r entries of the cadence.
    const uint32_t n = 3000000000u;
    // n is a multiple of five, so no remainder is added to the 600,000,000 whole groups.
    EXPECT_EQ(GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3_FRAMERATE_2997, KVX3_AUDIO_48K, n),
              uint64_t(n / 5) * 8008);
    // Two frames past a group boundary: at 96 kHz the group is 16016, and the first two cadence
    // entries, 3204 and 3203, are added. n + 2 still fits in 32 bits.
    EXPECT_EQ(GetTotalAudioSamplesFromFrameNbrZeroUpToFrameNbr(KVX3_FRAMERATE_2997, KVX3_AUDIO_96K,
                                                               n + 2),
              uint64_t(n / 5) * 16016 + 3204 + 3203);
}

TEST(FrameRate, NumbersScalesAndPairs)
{
    for (uint32_t r = 1; r < KVX3_NUM_FRAMERATES; ++r)
    {
        const KVX3FrameRate rate = KVX3FrameRate(r);
        uint32_t num = 0, den = 0;
        ASSERT_TRUE(GetFramesPerSecond(rate, num, den));
        EXPECT_DOUBLE_EQ(GetFramesPerSecond(rate), double(num) / den);
        // The scale is the rate in hundredths as the name writes it.
        EXPECT_NEAR(GetScaleFromFrameRate(rate) / 100.0, double(num) / den, 0.01) << r;
        // The exact pair names the rate back, as does its scale over 100 (but 19 and 18 fps).
        const bool tabled = r <= KVX3_FRAMERATE_1498;
        EXPECT_EQ(GetKVX3FrameRateFromNumeratorDenominator(num, den),
                  tabled ? rate : KVX3_FRAMERATE_UNKNOWN)
            << r;
        EXPECT_EQ(GetKVX3FrameRateFromNumeratorDenominator(GetScaleFromFrameRate(rate), 100),
                  tabled ? rate : KVX3_FRAMERATE_UNKNOWN);
        EXPECT_EQ(GetFrameRateFromScale(GetScaleFromFrameRate(rate), 100, KVX3_FRAMERATE_UNKNOWN),
                  tabled ? rate : KVX3_FRAMERATE_6000);
    }
    // Nonzero starting values show that the failing call clears both outputs.
    uint32_t num = 1, den = 1;
    EXPECT_FALSE(GetFramesPerSecond(KVX3_FRAMERATE_UNKNOWN, num, den));
    EXPECT_EQ(num, 0u);
    EXPECT_EQ(den, 0u);
    // The form returning a double has no way to signal failure, so an unknown rate gives 29.97
    // there.
    EXPECT_DOUBLE_EQ(GetFramesPerSecond(KVX3_FRAMERATE_UNKNOWN), 30 / 1.001);

    struct Row
    {
        uint32_t n, d;
        KVX3FrameRate rate;
    };
    // Equal ratios are accepted in unreduced form, 25000/1000 as 25, but a near miss is not
    // rounded to its neighbour: 25000/1001 is about 24.975 and stays unknown.
    const Row rows[] = {{25000, 1001, KVX3_FRAMERATE_UNKNOWN}, {30000, 1001, KVX3_FRAMERATE_2997},
                        {30, 1, KVX3_FRAMERATE_3000},          {2997, 100, KVX3_FRAMERATE_2997},
                        {25000, 1000, KVX3_FRAMERATE_2500},    {50000, 1001, KVX3_FRAMERATE_UNKNOWN}};
    for (const Row& r : rows)
        EXPECT_EQ(GetKVX3FrameRateFromNumeratorDenominator(r.n, r.d), r.rate) << r.n << "/" << r.d;
}

TEST(FrameRate, RateFromTimeScale)
{
    struct Row
    {
        int64_t scale, duration;
        KVX3FrameRate reference, expected;
    };
    const int64_t big = std::numeric_limits<int64_t>::max();
    // The reference rate selects the family when both fit: 48/1 against 5994 gives 4795 instead of
    // 4800. A zero duration cannot be divided and returns the reference itself, while a value
    // without a match gives 6000. The last row divides the smallest 64-bit integer by -1, a
    // quotient too large for the type, so it must be handled before the division.
    const Row rows[] = {
        {1234, 100, KVX3_FRAMERATE_2500, KVX3_FRAMERATE_6000},
        {7, 0, KVX3_FRAMERATE_2500, KVX3_FRAMERATE_2500},
        // The quotient is truncated before scaling: 30000/1001 gives 2900.
        {30000, 1001, KVX3_FRAMERATE_2997, KVX3_FRAMERATE_2997},
        {30000, 1001, KVX3_FRAMERATE_3000, KVX3_FRAMERATE_3000},
        {25, 1, KVX3_FRAMERATE_5000, KVX3_FRAMERATE_2500},
        {50, 1, KVX3_FRAMERATE_2400, KVX3_FRAMERATE_5000},
        {48, 1, KVX3_FRAMERATE_5994, KVX3_FRAMERATE_4795},
        {24, 1, KVX3_FRAMERATE_1900, KVX3_FRAMERATE_6000},
        {24, 1, KVX3_FRAMERATE_UNKNOWN, KVX3_FRAMERATE_6000},
        // Out-of-range quotients are clamped, never converted with undefined behaviour.
        {big, 1, KVX3_FRAMERATE_3000, KVX3_FRAMERATE_12000},
        {big, 1, KVX3_FRAMERATE_2997, KVX3_FRAMERATE_11988},
        {-big, 1, KVX3_FRAMERATE_3000, KVX3_FRAMERATE_1500},
        {std::numeric_limits<int64_t>::min(), -1, KVX3_FRAMERATE_2997, KVX3_FRAMERATE_11988},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetFrameRateFromScale(r.scale, r.duration, r.reference), r.expected)
            << r.scale << "/" << r.duration << " ref " << r.reference;
}

TEST(FrameRate, SamplesPerFrameEdgeCases)
{
    // The frame number is reduced modulo five: 7 falls on entry 2 and 5 on entry 0, both 1602.
    EXPECT_EQ(GetAudioSamplesPerFrame(KVX3_FRAMERATE_2997, KVX3_AUDIO_48K, 7), 1602u);
    EXPECT_EQ(GetAudioSamplesPerFrame(KVX3_FRAMERATE_2997, KVX3_AUDIO_48K, 5), 1602u);
    // The final flag halves the count, from 1600 to 800 at 30 fps.
    EXPECT_EQ(GetAudioSamplesPerFrame(KVX3_FRAMERATE_3000, KVX3_AUDIO_48K, 0, true), 800u);
    for (KVX3FrameRate r : {KVX3_FRAMERATE_1900, KVX3_FRAMERATE_1898, KVX3_FRAMERATE_1800,
                            KVX3_FRAMERATE_1798, KVX3_FRAMERATE_UNKNOWN})
        for (KVX3AudioRate a : kAudioRates)
            EXPECT_EQ(GetAudioSamplesPerFrame(r, a, 0), 0u);
    EXPECT_EQ(GetAudioSamplesPerFrame(KVX3_FRAMERATE_2500, KVX3_AUDIO_RATE_INVALID, 0), 0u);
    EXPECT_EQ(GetAudioSamplesPerSecond(KVX3AudioRate(3)), 0.0);
}

TEST(FrameRate, VaricamRepeatsFillThePlayRate)
{
    // Over a whole cadence, the repeats cover exactly the output frames of the play rate.
    struct Row
    {
        KVX3FrameRate sequence, play;
        uint32_t cadence, outputFrames;
    };
    // outputFrames is cadence times play rate over sequence rate: 5 x 60 / 25 = 12, and 2 x 59.94
    // / 23.98 = 5 because the 1.001 factors cancel.
    const Row rows[] = {{KVX3_FRAMERATE_2500, KVX3_FRAMERATE_6000, 5, 12},
                        {KVX3_FRAMERATE_2400, KVX3_FRAMERATE_6000, 2, 5},
                        {KVX3_FRAMERATE_5000, KVX3_FRAMERATE_6000, 5, 6},
                        {KVX3_FRAMERATE_4800, KVX3_FRAMERATE_6000, 4, 5},
                        {KVX3_FRAMERATE_2398, KVX3_FRAMERATE_5994, 2, 5},
                        {KVX3_FRAMERATE_4795, KVX3_FRAMERATE_5994, 4, 5},
                        {KVX3_FRAMERATE_1498, KVX3_FRAMERATE_5994, 1, 4},
                        {KVX3_FRAMERATE_2500, KVX3_FRAMERATE_5000, 1, 2}};
    for (const Row& r : rows)
    {
        uint32_t sum = 0;
        for (uint32_t c = 0; c < r.cadence; ++c)
            sum += GetVaricamRepeatCount(r.sequence, r.play, c);
        EXPECT_EQ(sum, r.outputFrames) << r.sequence << " at " << r.play;
    }
    // Equal rates give 0 rather than 1, so a caller cannot use the result as a plain repeat count
    // in that case.
    EXPECT_EQ(GetVaricamRepeatCount(KVX3_FRAMERATE_2500, KVX3_FRAMERATE_2500, 0), 0u);
}
