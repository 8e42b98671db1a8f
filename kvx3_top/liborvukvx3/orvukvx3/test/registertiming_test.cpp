// Output timing on the simulated board: offsets, clamping, the one-pixel step around a line
// change, and the timing word copies of single-format mode.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3devicefeatures.h"

namespace {

// These tests follow register 14, the output timing word. Its upper half holds the vertical offset
// around 2048 and its lower half the horizontal offset around 4096.
class TimingTest : public drivertest::CardRegisterTest
{
protected:
    // Values written to register 14, in order.
    std::vector<uint32_t> timingWrites()
    {
        std::vector<uint32_t> out;
        // The low byte of a log entry's code is the request number, 48 for a register write. The
        // record starts with the register number, and the value follows at byte 4.
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if ((e.code & 0xFF) == 48 && drivertest::u32At(e.record, 0) == 14)
                out.push_back(drivertest::u32At(e.record, 4));
        return out;
    }
};

TEST_F(TimingTest, OffsetsAreClampedAndReadBack)
{
    CKVX3Card card(0);
    struct Case
    {
        int h, v;
        uint32_t word;
        int hBack, vBack;
    };
    // 4096 + 100 is 4196 and 2048 - 50 is 1998. Offsets of 5000 are clamped to 2048 and 1024,
    // giving 6144 and 3072, and the getters return the clamped values.
    for (const Case& c : {Case{100, -50, (1998u << 16) | 4196u, 100, -50},
                          Case{5000, 5000, (3072u << 16) | 6144u, 2048, 1024},
                          Case{-5000, -5000, (1024u << 16) | 2048u, -2048, -1024}})
    {
        ASSERT_TRUE(card.SetVideoHOffset(c.h));
        ASSERT_TRUE(card.SetVideoVOffset(c.v));
        EXPECT_EQ(peek(14), c.word);
        int h = 0, v = 0;
        ASSERT_TRUE(card.GetVideoHOffset(h));
        ASSERT_TRUE(card.GetVideoVOffset(v));
        EXPECT_EQ(h, c.hBack);
        EXPECT_EQ(v, c.vBack);
    }
}

TEST_F(TimingTest, OnePixelStepWritesTwiceAroundALineChange)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoHOffset(10));
    mBoard->ResetCounters();
    ASSERT_TRUE(card.SetVideoHOffset(11));
    // This is 2048 in the upper half, a vertical offset of zero.
    const uint32_t upper = 0x08000000;
    // From 4106 to 4107 the card first writes 4109, two past the target, then the target once the
    // line has changed. A step down mirrors it with 4104 and 4106, while a step of two pixels
    // takes one plain write.
    EXPECT_EQ(timingWrites(), (std::vector<uint32_t>{upper | (4106 + 3), upper | (4106 + 1)}));
    mBoard->ResetCounters();
    ASSERT_TRUE(card.SetVideoHOffset(10));
    EXPECT_EQ(timingWrites(), (std::vector<uint32_t>{upper | (4107 - 3), upper | (4107 - 1)}));
    mBoard->ResetCounters();
    ASSERT_TRUE(card.SetVideoHOffset(12));
    EXPECT_EQ(timingWrites(), (std::vector<uint32_t>{upper | 4108}));
}

TEST_F(TimingTest, FrozenLineCounterRestoresTheTimingWord)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoHOffset(10));
    mBoard->SetRate(0, 1);  // the clock stands: the line counter does not move
    mBoard->ResetCounters();
    // Without a line change the step cannot finish, so the call fails and puts the old word back
    // instead of leaving the overshoot in place.
    EXPECT_FALSE(card.SetVideoHOffset(11));
    EXPECT_EQ(peek(14), 0x08000000u | 4106);
    // The overshoot, then the original word (the many line reads between push the first write
    // out of the request log).
    const uint32_t channels = KVX3DeviceGetNumVideoChannels(KVX3DeviceID(0x10922400));
    // One write goes to register 14 and one to each channel copy: with 8 channels that is 8 per
    // word, so 16 for the two words.
    const uint32_t perWord = 1 + (channels == 8 ? 7 : (channels == 4 ? 3 : (channels == 2 ? 1 : 0)));
    EXPECT_EQ(mBoard->RequestCount(48), 2u * perWord);
    EXPECT_EQ(timingWrites().back(), 0x08000000u | 4106);
}

TEST_F(TimingTest, SingleFormatTimingWriteCopiesToTheChannelRegisters)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.WriteOutputTimingControl(0x07000FFF));
    const uint32_t channels = KVX3DeviceGetNumVideoChannels(KVX3DeviceID(0x10922400));
    const uint32_t copies = channels == 8 ? 7 : (channels == 4 ? 3 : (channels == 2 ? 1 : 0));
    // Registers 478 to 484 take the copies. Those beyond the device's channels keep 0x08001000,
    // which is zero offset in both directions.
    for (uint32_t i = 1; i <= 7; ++i)
        EXPECT_EQ(peek(477 + i), i <= copies ? 0x07000FFFu : 0x08001000u) << 477 + i;
    uint32_t word = 0;
    ASSERT_TRUE(card.ReadOutputTimingControl(word));
    EXPECT_EQ(word, 0x07000FFFu);
    EXPECT_FALSE(card.WriteOutputTimingControl(0, 9));
}

}  // namespace
