/*
 * Checks ORVUTimeBase, which holds a frame rate as a scale/duration ratio together with an audio
 * rate and a tick rate, and converts between frames, samples, ticks and microseconds. The tests
 * cover defaults and equality, mapping ratios to frame rate codes and back, and integer
 * conversions with and without rounding. The last test ties the tick rate to the system counter.
 * Expected values are mostly literals worked out from 30000/1001 fps, 48 kHz and nanosecond ticks.
 */
#include <gtest/gtest.h>

#include "orvutimebase.h"
#include "system/orvutime.h"

namespace {

TEST(ORVUTimeBase, DefaultsAndEquality)
{
    ORVUTimeBase tb;
    EXPECT_EQ(tb.GetFrameTimeScale(), 30000);
    EXPECT_EQ(tb.GetFrameDuration(), 1001);
    EXPECT_EQ(tb.GetAudioRate(), 48000);
    EXPECT_EQ(tb.GetTickRate(), 1000000000);
    EXPECT_EQ(tb.GetORVUFrameRate(), ORVU_FrameRate_2997);
    EXPECT_NEAR(tb.GetFramesPerSecondDouble(), 29.97003, 1e-5);

    ORVUTimeBase audio(30000, 1001, 44100);
    // Equality includes the audio rate, while IsCloseTo accepts two bases that differ only there.
    EXPECT_NE(tb, audio);
    EXPECT_TRUE(tb.IsCloseTo(audio));
    ORVUTimeBase copy = audio;
    EXPECT_EQ(copy, audio);
    copy.SetTickRate(90000);
    EXPECT_NE(copy, audio);
    // Zero selects the system counter's frequency. The copy then equals audio again, so that
    // frequency must match the tick rate audio was built with.
    copy.SetTickRate(0);
    EXPECT_EQ(copy.GetTickRate(), ORVUTime::GetSystemFrequency());
    EXPECT_EQ(copy, audio);

    // A zero duration yields a rate of 0 instead of a division by zero. The ratio test calls 25/0
    // non-integral but 0/0 integral.
    EXPECT_EQ(ORVUTimeBase(25, 0).GetFramesPerSecond(), 0.0f);
    EXPECT_TRUE(ORVUTimeBase(25, 0).IsNonIntegralRatio());
    EXPECT_FALSE(ORVUTimeBase(0, 0).IsNonIntegralRatio());
    // 30000 divided by 1001 leaves 971, whereas 25000/1000 is exactly 25.
    EXPECT_TRUE(ORVUTimeBase(30000, 1001).IsNonIntegralRatio());
    EXPECT_FALSE(ORVUTimeBase(25000, 1000).IsNonIntegralRatio());
}

TEST(ORVUTimeBase, FrameRateCodesRoundTrip)
{
    for (const ORVUFrameRateEntry& entry : ORVUFrameRateTable) {
        ORVUTimeBase tb(entry.rate);
        EXPECT_EQ(tb.GetFrameTimeScale(), entry.scale) << entry.rate;
        EXPECT_EQ(tb.GetFrameDuration(), entry.duration) << entry.rate;
        EXPECT_EQ(tb.GetORVUFrameRate(), entry.rate) << entry.rate;
    }
    for (int code : {0, 20, -1}) {
        // Starts from 120 fps so that the fallback to 30000/1001 for an unknown code is visible.
        // The audio rate must survive the change.
        ORVUTimeBase tb(120000, 1000);
        tb.SetAudioRate(96000);
        tb.SetORVUFrameRate(ORVU_FrameRate(code));
        EXPECT_EQ(tb.GetFrameTimeScale(), 30000) << code;
        EXPECT_EQ(tb.GetFrameDuration(), 1001) << code;
        EXPECT_EQ(tb.GetAudioRate(), 96000) << code;
    }
}

TEST(ORVUTimeBase, CloseRatesMapToCodes)
{
    struct Case
    {
        int64_t scale;
        int64_t duration;
        ORVU_FrameRate code;
    };
    // The match needs a tolerance between 0.005 % and 0.1 %. A tolerance of 0.1 % would be too
    // wide, because that is the whole distance between 60 and 59.94.
    const Case cases[] = {
        {59940, 1000, ORVU_FrameRate_5994},
        {600030, 10000, ORVU_FrameRate_6000},  // 0.005 % faster than 60
        {60060, 1000, ORVU_FrameRate_Unknown},  // 0.1 % off 60
        {2997, 100, ORVU_FrameRate_2997},
        {25, 1, ORVU_FrameRate_2500},
        {23976, 1000, ORVU_FrameRate_2398},
        {1, 2, ORVU_FrameRate_Unknown},
        {240000, 1000, ORVU_FrameRate_Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ORVUTimeBase(c.scale, c.duration).GetORVUFrameRate(), c.code) << c.scale << "/" << c.duration;
}

TEST(ORVUTimeBase, IntegerConversionsWithAndWithoutRounding)
{
    const ORVUTimeBase tb;  // 29.97 fps, 48 kHz, nanosecond ticks
    struct Case
    {
        const char* what;
        // A member pointer lets one table drive all the conversions that share this signature.
        int64_t (ORVUTimeBase::*convert)(int64_t, bool) const;
        int64_t in;
        int64_t plain;
        int64_t rounded;
    };
    // One frame is 33366666.67 ticks, so half a frame is 16683333.33: 16683334 rounds up to 1 and
    // 16683333 down to 0. Plain results truncate toward zero and negative inputs mirror positive
    // ones, as with 2404 samples (1.501 frames) giving 1 or 2, and -2404 giving -1 or -2. Rows
    // such as FramesToSamples(1), exactly 1601.6, expect 1601 even with the flag set.
    const Case cases[] = {
        {"FramesToSamples", &ORVUTimeBase::FramesToSamples, 1, 1601, 1601},
        {"FramesToSamples", &ORVUTimeBase::FramesToSamples, 5, 8008, 8008},
        {"TicksToFrames", &ORVUTimeBase::TicksToFrames, 33366666, 0, 1},
        {"TicksToFrames", &ORVUTimeBase::TicksToFrames, 16683334, 0, 1},
        {"TicksToFrames", &ORVUTimeBase::TicksToFrames, 16683333, 0, 0},
        {"SamplesToFrames", &ORVUTimeBase::SamplesToFrames, 2404, 1, 2},
        {"SamplesToFrames", &ORVUTimeBase::SamplesToFrames, -2404, -1, -2},
        {"SamplesToFrames", &ORVUTimeBase::SamplesToFrames, 0, 0, 0},
        {"FramesToTicks", &ORVUTimeBase::FramesToTicks, 30, 1001000000, 1001000000},
        {"FramesToMicroseconds", &ORVUTimeBase::FramesToMicroseconds, 1, 33366, 33366},
        {"FramesToNanoseconds100", &ORVUTimeBase::FramesToNanoseconds100, 3, 1001000, 1001000},
        {"MicrosecondsToFrames", &ORVUTimeBase::MicrosecondsToFrames, 50000, 1, 1},
        {"MicrosecondsToFrames", &ORVUTimeBase::MicrosecondsToFrames, 60000, 1, 2},
        {"Nanoseconds100ToFrames", &ORVUTimeBase::Nanoseconds100ToFrames, 10010000, 30, 30},
        {"SamplesToTicks", &ORVUTimeBase::SamplesToTicks, 48000, 1000000000, 1000000000},
        {"SamplesToMicroseconds", &ORVUTimeBase::SamplesToMicroseconds, 3, 62, 62},
        {"TicksToSamples", &ORVUTimeBase::TicksToSamples, 31251, 1, 2},
        {"TicksToMicroseconds", &ORVUTimeBase::TicksToMicroseconds, 1500, 1, 2},
        {"TicksToMicroseconds", &ORVUTimeBase::TicksToMicroseconds, -1500, -1, -2},
        {"MicrosecondsToSamples", &ORVUTimeBase::MicrosecondsToSamples, 1000, 48, 48},
        {"MicrosecondsToTicks", &ORVUTimeBase::MicrosecondsToTicks, 7, 7000, 7000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((tb.*c.convert)(c.in, false), c.plain) << c.what << "(" << c.in << ")";
        EXPECT_EQ((tb.*c.convert)(c.in, true), c.rounded) << c.what << "(" << c.in << ", round)";
    }

    EXPECT_EQ(tb.SecondsToSamples(1.5), 72000);
    EXPECT_EQ(tb.SecondsToTicks(0.25), 250000000);
    EXPECT_EQ(tb.SecondsToFrames(10.01), 300);
    // 0.05 s is 1.4985 frames, so rounding also gives 1.
    EXPECT_EQ(tb.SecondsToFrames(0.05, true), 1);
    // The product 1999999.9 is truncated, not rounded.
    EXPECT_EQ(ORVUTimeBase::SecondsToMicroseconds(1.9999999), 1999999);
    EXPECT_DOUBLE_EQ(ORVUTimeBase::MicrosecondsToSeconds(2500000), 2.5);
    EXPECT_DOUBLE_EQ(tb.FramesToSeconds(30), 1.001);
    EXPECT_DOUBLE_EQ(tb.ScaleUnitsToSeconds(15000), 0.5);
    EXPECT_DOUBLE_EQ(tb.SamplesToSeconds(24000), 0.5);
    EXPECT_DOUBLE_EQ(tb.TicksToSeconds(250000000), 0.25);

    // Large counts stay exact: a day of 120 fps video in nanosecond ticks.
    const ORVUTimeBase fast(ORVU_FrameRate_12000);
    // 86400 seconds of nanoseconds need a 64-bit result, and the way back must land on the same
    // 10368000 frames.
    EXPECT_EQ(fast.FramesToTicks(120 * 86400), 86400000000000LL);
    EXPECT_EQ(fast.TicksToFrames(86400000000000LL), 120 * 86400);
    // A zero rate on either side gives 0 instead of dividing by it.
    EXPECT_EQ(ORVUTimeBase::Convert(5, 0, 10, true, true), 0);
    EXPECT_EQ(ORVUTimeBase::Convert(5, 10, 0, true, true), 0);
    // 7 x 3 / 2 is 10.5, truncated to 10 when rounding is off.
    EXPECT_EQ(ORVUTimeBase::Convert(7, 2, 3, false, false), 10);
}

TEST(ORVUTimeBase, SystemTicksFollowTickRate)
{
    ORVUTimeBase tb;
    const int64_t before = ORVUTime::GetSystemCounter();
    const int64_t ticks = tb.GetSystemTicks();
    const int64_t after = ORVUTime::GetSystemCounter();
    // The default tick rate equals the counter's frequency, so the ticks need no scaling and must
    // lie between the two raw readings.
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);

    tb.SetTickRate(1000);  // milliseconds
    const int64_t ms = tb.GetSystemTicks();
    // The two clocks are read one after the other, hence the tolerance of 2 ms.
    EXPECT_NEAR(double(ms), double(ORVUTime::GetSystemTime()), 2.0);
}

}  // namespace
