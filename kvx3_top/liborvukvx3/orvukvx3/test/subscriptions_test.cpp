// Vertical waits, field waits, subscriptions and event counts on the simulated board.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver_fixture.h"
#include "kvx3card.h"

using drivertest::SimBoardFixture;

namespace {

// Input and output waits are counted under this one request number: in the time-out test an output
// wait brings the count to 1 and an input wait after it to 2.
constexpr uint32_t kWaitRequest = 221;

class SubscriptionsTest : public SimBoardFixture
{
};

// A repeat count of 3 must consume exactly three interrupts. The virtual clock lets them arrive
// without anyone stepping the board, so the difference can be checked for equality. A repeat count
// of zero waits for nothing and is reported as a failure.
TEST_F(SubscriptionsTest, RepeatedWaitSeesEveryInterrupt)
{
    CKVX3Card card(0);
    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    const uint32_t before = mBoard->InterruptCount(0);
    EXPECT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 3));
    EXPECT_EQ(mBoard->InterruptCount(0) - before, 3u);
    EXPECT_FALSE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 0));
}

// The first time-out ends a repeated wait, so asking for three interrupts that never come costs
// one request, not three. The counters are reset after the card is made so that only the waits are
// counted.
TEST_F(SubscriptionsTest, NoInterruptIsOneTimeOutNotThree)
{
    CKVX3Card card(0);  // stepped clock, nobody steps
    mBoard->ResetCounters();
    EXPECT_FALSE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 3));
    EXPECT_EQ(mBoard->RequestCount(kWaitRequest), 1u);
    EXPECT_FALSE(card.WaitForInputVerticalInterrupt(KVX3_CHANNEL1, 2));  // no input signal
    EXPECT_EQ(mBoard->RequestCount(kWaitRequest), 2u);
}

// The channel check has to come before any driver call, which the empty log at the end proves. The
// counts start at 7 so that a getter that fails without clearing its output would be noticed: a
// refused query must leave 0, not the caller's old value.
TEST_F(SubscriptionsTest, BadChannelsAreRefusedWithoutARequest)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    const KVX3Channel bad = KVX3Channel(8);
    uint32_t count = 7;
    EXPECT_FALSE(card.WaitForOutputVerticalInterrupt(bad, 1));
    EXPECT_FALSE(card.WaitForInputVerticalInterrupt(bad, 1));
    EXPECT_FALSE(card.WaitForOutputFieldID(KVX3_FIELD0, bad));
    EXPECT_FALSE(card.WaitForInputFieldID(KVX3_FIELD0, bad));
    EXPECT_FALSE(card.SubscribeOutputVerticalEvent(bad));
    EXPECT_FALSE(card.UnsubscribeInputVerticalEvent(bad));
    EXPECT_FALSE(card.GetOutputVerticalInterruptCount(count, bad));
    EXPECT_EQ(count, 0u);
    count = 7;
    EXPECT_FALSE(card.GetInputVerticalEventCount(count, bad));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(card.SetOutputVerticalEventCount(1, bad));
    EXPECT_FALSE(card.SubscribeEvent(INTERRUPT_ENUMS(41)));
    EXPECT_EQ(mBoard->Log().size(), 0u);
}

// One bad member makes the result false for the whole set, even with good channels on both sides
// of it. An empty set has nothing that can fail and so succeeds.
TEST_F(SubscriptionsTest, SetFormsTryEveryMember)
{
    CKVX3Card card(0);
    EXPECT_FALSE(card.SubscribeOutputVerticalEvent(KVX3ChannelSet{KVX3_CHANNEL1, KVX3Channel(9), KVX3_CHANNEL2}));
    EXPECT_TRUE(card.SubscribeOutputVerticalEvent(KVX3ChannelSet{}));
    EXPECT_TRUE(card.UnsubscribeInputVerticalEvent(KVX3ChannelSet{KVX3_CHANNEL1, KVX3_CHANNEL8}));
}

TEST_F(SubscriptionsTest, FieldBitsOfTheStatusRegisters)
{
    CKVX3Card card(0);
    struct Case
    {
        bool output;
        KVX3Channel channel;
        uint32_t reg;
        uint32_t bit;
    };
    // Channel 1-4 output bits of register 21 follow the clock (see the field-wait test).
    const Case cases[] = {{false, KVX3_CHANNEL3, 265, 21}, {true, KVX3_CHANNEL5, 265, 9}, {false, KVX3_CHANNEL8, 265, 3},
                          {false, KVX3_CHANNEL1, 21, 21}, {true, KVX3_CHANNEL8, 265, 3}};
    // Each case writes its bit as 0 and then as 1, with the rest of the register clear, and the
    // field must equal the bit. For input channel 3 the second write is 1 << 21 into register 265,
    // and field 1 is expected.
    for (const Case& c : cases)
    {
        for (uint32_t value : {0u, 1u})
        {
            ASSERT_TRUE(mBoard->Poke(c.reg, value << c.bit));
            KVX3FieldID field = KVX3_FIELD_INVALID;
            ASSERT_TRUE(c.output ? card.GetOutputFieldID(c.channel, field) : card.GetInputFieldID(c.channel, field));
            EXPECT_EQ(uint32_t(field), value) << c.reg << " bit " << c.bit;
        }
        // Several cases share register 265, so it is cleared to keep one case's bit out of the
        // next.
        mBoard->Poke(c.reg, 0);
    }
}

TEST_F(SubscriptionsTest, FieldWaitTakesOneOrTwoInterrupts)
{
    CKVX3Card card(0);
    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    // 1080i: every tick toggles the output field bit of channel 1.
    KVX3FieldID now = KVX3_FIELD_INVALID;
    ASSERT_TRUE(card.GetOutputFieldID(KVX3_CHANNEL1, now));
    // The two fields are numbered 0 and 1, so this is the field that is not current.
    const KVX3FieldID next = KVX3FieldID(1 - now);
    uint32_t before = mBoard->InterruptCount(0);
    EXPECT_TRUE(card.WaitForOutputFieldID(next, KVX3_CHANNEL1));
    EXPECT_EQ(mBoard->InterruptCount(0) - before, 1u);
    // The wanted field is now the current one. A field wait looks for the next start of that
    // field, so it has to pass through the opposite field first and takes two interrupts.
    before = mBoard->InterruptCount(0);
    EXPECT_TRUE(card.WaitForOutputFieldID(next, KVX3_CHANNEL1));
    EXPECT_EQ(mBoard->InterruptCount(0) - before, 2u);
}

// The event count is the subscriber's own and starts from the value set here, so two answered
// waits make it 2. The interrupt count is the board's running total and is compared with that
// instead.
TEST_F(SubscriptionsTest, EventCountsFollowAnsweredWaits)
{
    CKVX3Card card(0);
    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    ASSERT_TRUE(card.SetOutputVerticalEventCount(0, KVX3_CHANNEL1));
    EXPECT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 2));
    uint32_t count = 0;
    ASSERT_TRUE(card.GetOutputVerticalEventCount(count, KVX3_CHANNEL1));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(card.GetOutputVerticalInterruptCount(count, KVX3_CHANNEL1));
    EXPECT_EQ(count, mBoard->InterruptCount(0));
}

// Four threads share one card and wait 50 times each, so the count must end at 200. The threads
// ignore the wait results because an unanswered wait would show as a missing event. Both joins and
// count matter: reading before the threads have finished would give a partial sum.
TEST_F(SubscriptionsTest, EventCountsFromSeveralThreadsLoseNothing)
{
    CKVX3Card card(0);
    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    ASSERT_TRUE(card.SetOutputVerticalEventCount(0, KVX3_CHANNEL1));
    constexpr int kThreads = 4, kWaits = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&card] {
            for (int i = 0; i < kWaits; ++i)
                card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1);
        });
    for (std::thread& t : threads)
        t.join();
    uint32_t count = 0;
    ASSERT_TRUE(card.GetOutputVerticalEventCount(count, KVX3_CHANNEL1));
    EXPECT_EQ(count, uint32_t(kThreads * kWaits));
}

class RealTimeWaitTest : public SimBoardFixture
{
protected:
    // The board runs on real time here, so interrupts keep coming whether or not anyone waits for
    // them.
    kvx3sim::ClockMode clockMode() const override { return kvx3sim::ClockMode::Clocked; }
};

TEST_F(RealTimeWaitTest, TenWaitsAfterAFormatChangeTakeTenFields)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080i_5994));
    // This wait lines the test up with an interrupt, so that the count is read near the start of a
    // field and not at a random point in one. Ten fields at 59.94 per second then take about 167
    // ms.
    ASSERT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1));
    const uint32_t before = mBoard->InterruptCount(0);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1)) << i;
    const uint32_t fields = mBoard->InterruptCount(0) - before;
    // Every wait saw an interrupt of its own; on a loaded machine a late caller may miss more.
    EXPECT_GE(fields, 10u);
}

}  // namespace
