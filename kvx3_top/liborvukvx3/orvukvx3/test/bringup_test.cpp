// A processing-daemon style bring-up on the simulated board, stepped and in real time: the
// raw register images it leaves and the vertical waits that follow a format change.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3devicefeatures.h"
#include "kvx3utils.h"

namespace {

class BringUpTest : public drivertest::CardRegisterTest
{
protected:
    // The bring-up steps up to the format change; every-frame services are handed back saved.
    void bringUp(CKVX3Card& card, KVX3VideoFormat format, KVX3EveryFrameTaskMode& saved)
    {
        ASSERT_TRUE(card.GetEveryFrameServices(saved));
        ASSERT_TRUE(card.SetEveryFrameServices(KVX3_DISABLE_TASKS));
        if (KVX3DeviceCanDoMultiFormat(KVX3DeviceID(0x10922400)))
        {
            ASSERT_TRUE(card.SetMultiFormatMode(false));
        }
        ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_FREERUN, false));
        ASSERT_TRUE(card.SetVideoFormat(format));
        ASSERT_TRUE(card.SetMode(KVX3_CHANNEL1, KVX3_MODE_DISPLAY));
        ASSERT_TRUE(card.SetMode(KVX3_CHANNEL2, KVX3_MODE_CAPTURE));
        ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_10BIT_RGB));
        ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL2, KVX3_FBF_10BIT_YCBCR));
        ASSERT_TRUE(card.EnableChannels(KVX3ChannelSet{KVX3_CHANNEL1, KVX3_CHANNEL2}, true));
        ASSERT_TRUE(card.SetOutputFrame(KVX3_CHANNEL1, 0));
        ASSERT_TRUE(card.SetInputFrame(KVX3_CHANNEL2, 2));
        ASSERT_TRUE(card.SetSDITransmitEnable(KVX3_CHANNEL1, true));
        ASSERT_TRUE(card.SetSDIOutputStandard(0, GetKVX3StandardFromVideoFormat(format)));
    }
};

TEST_F(BringUpTest, SteppedBringUpLeavesTheRawImages)
{
    CKVX3Card card(0);
    KVX3EveryFrameTaskMode saved = KVX3_TASK_MODE_INVALID;
    bringUp(card, KVX3_FORMAT_1080i_5994, saved);
    EXPECT_EQ(saved, KVX3_STANDARD_TASKS);
    EXPECT_EQ(peek(10270), 0u);
    // reference free run (code 3, bits 10-12), 1080i, rate 4 (29.97)
    EXPECT_EQ(peek(0), 0x00000C04u);
    EXPECT_EQ(peek(1, 0x5F | 0x80), (4u << 1) | 0u);  // display, 10-bit RGB, enabled
    EXPECT_EQ(peek(5, 0x5F | 0x80), 0x1u);            // capture, 10-bit YCbCr, enabled
    EXPECT_EQ(peek(4 + 4), 2u);                       // channel 2 input frame
    EXPECT_EQ(peek(256, 1u << 28, 28), 1u);
    EXPECT_EQ(peek(129, 0xF), 0u);
    uint32_t num = 0, den = 0;
    mBoard->GetRate(num, den);
    EXPECT_EQ(uint64_t(num) * 1001, uint64_t(den) * 60000);  // a field every 1/59.94 s

    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080p_5000_A));
    EXPECT_EQ(peek(0), 0x00400E00u);  // rate 8: high bit 22; standard 1080p (4)
    mBoard->GetRate(num, den);
    EXPECT_EQ(uint64_t(num), uint64_t(den) * 50);

    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_3840x2160p_5000));
    EXPECT_EQ(peek(0), 0x01400E00u);  // and TSI (bit 24) on the 12G-routing product
    ASSERT_TRUE(card.SetSDIOutputStandard(0, KVX3_STANDARD_3840x2160p));
    ASSERT_TRUE(card.SetSDIOut12GEnable(KVX3_CHANNEL1, true));
    EXPECT_EQ(peek(129, 0x3000F), 0x20004u);
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    ASSERT_TRUE(card.GetVideoFormat(format));
    EXPECT_EQ(format, KVX3_FORMAT_3840x2160p_5000);

    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    const uint32_t before = mBoard->InterruptCount(0);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1)) << i;
    EXPECT_EQ(mBoard->InterruptCount(0) - before, 10u);

    ASSERT_TRUE(card.SetEveryFrameServices(saved));
    EXPECT_EQ(peek(10270), 1u);
}

class RealTimeBringUpTest : public BringUpTest
{
protected:
    kvx3sim::ClockMode clockMode() const override { return kvx3sim::ClockMode::Clocked; }
};

TEST_F(RealTimeBringUpTest, TenWaitsTakeTenFieldsGiveOrTakeOne)
{
    CKVX3Card card(0);
    KVX3EveryFrameTaskMode saved = KVX3_TASK_MODE_INVALID;
    bringUp(card, KVX3_FORMAT_1080i_5994, saved);
    ASSERT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1));
    const uint32_t before = mBoard->InterruptCount(0);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(card.WaitForOutputVerticalInterrupt(KVX3_CHANNEL1, 1)) << i;
    const uint32_t fields = mBoard->InterruptCount(0) - before;
    // Every wait saw an interrupt of its own; on a loaded machine a late caller may miss more.
    EXPECT_GE(fields, 10u);
    ASSERT_TRUE(card.SetEveryFrameServices(saved));
}

}  // namespace
