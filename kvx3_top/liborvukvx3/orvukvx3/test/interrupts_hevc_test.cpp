// Interrupt enables and HEVC messages of the card, checked in the board's request log.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3driverrequests.h"

namespace {

// Each test starts with board 0 open and the counters reset, so the opening itself does not count
// in what a test checks.
class InterruptEnableTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        ASSERT_TRUE(mCard.Open(0));
        mBoard->ResetCounters();
    }

    // The interrupt kinds the card asked to change, with the enable flag.
    std::vector<std::pair<uint32_t, uint32_t>> requests()
    {
        // A log record starts with two 32-bit words, the kind at byte 0 and the flag at byte 4, so
        // enabling kind 34 gives {34, 1}.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const kvx3sim::LogEntry& e : logOf(KVX3Request(kReqInterruptControl).code))
            out.emplace_back(drivertest::u32At(e.record, 0), drivertest::u32At(e.record, 4));
        return out;
    }

    CKVX3Card mCard;
};

typedef std::vector<std::pair<uint32_t, uint32_t>> Requests;

}  // namespace

TEST_F(InterruptEnableTest, VerticalInterruptsStayEnabled)
{
    // Disabling a vertical interrupt reports success but sends no request, whether it is named by
    // kind, channel set or output channel.
    EXPECT_TRUE(mCard.DisableInterrupt(eOutput1));
    EXPECT_TRUE(mCard.DisableInputInterrupt(KVX3MakeChannelSet(KVX3_CHANNEL1, 8)));
    EXPECT_TRUE(mCard.DisableOutputInterrupt(KVX3_CHANNEL8));
    EXPECT_EQ(requests(), Requests());

    // Audio is the contrast: this disable does reach the driver, as kind 4 with flag 0.
    EXPECT_TRUE(mCard.DisableInterrupt(eAudio));
    EXPECT_EQ(requests(), (Requests{{4, 0}}));
}

TEST_F(InterruptEnableTest, ChannelsMapToTheirInterrupts)
{
    EXPECT_TRUE(mCard.EnableOutputInterrupt(KVX3_CHANNEL1));
    EXPECT_TRUE(mCard.EnableOutputInterrupt(KVX3_CHANNEL2));
    EXPECT_TRUE(mCard.EnableInputInterrupt(KVX3_CHANNEL3));
    // A set is worked through channel by channel: channel 5 gives kind 29 and channel 8 gives kind
    // 32, as two separate requests.
    EXPECT_TRUE(mCard.EnableInputInterrupt(KVX3ChannelSet{KVX3_CHANNEL5, KVX3_CHANNEL8}));
    // The kinds are no fixed offset from the channel: outputs 1 and 2 are 0 and 34, inputs 3 and 5
    // are 24 and 29.
    EXPECT_EQ(requests(), (Requests{{0, 1}, {34, 1}, {24, 1}, {29, 1}, {32, 1}}));
    EXPECT_TRUE(mBoard->InterruptEnabled(34));
    // A channel past the tables asks nothing.
    EXPECT_FALSE(mCard.EnableInputInterrupt(KVX3Channel(9)));
    EXPECT_FALSE(mCard.DisableOutputInterrupt(KVX3Channel(12)));
    EXPECT_EQ(requests().size(), 5u);
    // The enables show in the control program.
    const std::string irq = drivertest::runCommand(KVX3SIM_TOOL " -d '" + mFolder + "' irq 0");
    EXPECT_NE(irq.find("34 count="), std::string::npos) << irq;
    EXPECT_NE(irq.find(" enabled"), std::string::npos) << irq;
}

TEST_F(InterruptEnableTest, MasksReadBothRegistersOrLeaveThem)
{
    ASSERT_TRUE(mBoard->Poke(20, 0x11));
    ASSERT_TRUE(mBoard->Poke(266, 0x22));
    uint32_t mask = 0, mask2 = 0;
    ASSERT_TRUE(mCard.GetCurrentInterruptMasks(mask, mask2));
    EXPECT_EQ(mask, 0x11u);
    EXPECT_EQ(mask2, 0x22u);
    ASSERT_TRUE(mBoard->FailRegister(20, 1, EIO));
    // Both outputs start at 7 so that a partial result would show. Register 20 fails, and mask2
    // must stay at 7 as well.
    mask = mask2 = 7;
    EXPECT_FALSE(mCard.GetCurrentInterruptMasks(mask, mask2));
    EXPECT_EQ(mask, 7u);
    EXPECT_EQ(mask2, 7u);
}

TEST_F(InterruptEnableTest, HevcIsRefusedByTheProductBoard)
{
    // The null pointer is refused before a message is built, so the log stays empty.
    EXPECT_FALSE(mCard.HevcReadRegister(0x10, nullptr));
    EXPECT_EQ(logOf(KVX3Request(kReqHevcMessage).code).size(), 0u);
    HevcDeviceInfo info;
    // The fill pattern shows that a refused request leaves the caller's structure alone.
    std::memset(&info, 0xA5, sizeof(info));
    EXPECT_FALSE(mCard.HevcGetDeviceInfo(&info));
    EXPECT_EQ(info.bytes[0], 0xA5);
    EXPECT_FALSE(mCard.HevcGetDeviceInfo(nullptr));
    // Of the two calls only the one with a buffer sent a message; the null one stopped earlier.
    EXPECT_EQ(logOf(KVX3Request(kReqHevcMessage).code).size(), 1u);
    EXPECT_EQ(countReports("HevcSendMessage", ORVU_DebugSeverity_Error), 1u) << allReports();
}

TEST_F(InterruptEnableTest, HevcRegistersWithTheTestSwitch)
{
    ASSERT_TRUE(mBoard->SetHevcAccepts(true));
    EXPECT_TRUE(mCard.HevcWriteRegister(0x10, 0xABCD));
    // Value 3 shifted by 4 replaces the bits under mask 0xF0, so 0xABCD becomes 0xAB3D. Reading
    // with mask 0xFF00 and shift 8 then gives 0xAB.
    EXPECT_TRUE(mCard.HevcWriteRegister(0x10, 0x3, 0xF0, 4));
    uint32_t value = 0;
    ASSERT_TRUE(mCard.HevcReadRegister(0x10, &value));
    EXPECT_EQ(value, 0xAB3Du);
    ASSERT_TRUE(mCard.HevcReadRegister(0x10, &value, 0xFF00, 8));
    EXPECT_EQ(value, 0xABu);
    // Other payloads come back as they went.
    HevcDeviceTransfer transfer = {};
    transfer.words[7] = 0x1122334455667788ull;
    transfer.lastWord = 9;
    ASSERT_TRUE(mCard.HevcVideoTransfer(&transfer));
    EXPECT_EQ(transfer.words[7], 0x1122334455667788ull);
    EXPECT_EQ(transfer.lastWord, 9u);
    const auto log = logOf(KVX3Request(kReqHevcMessage).code);
    // Two writes, two reads and one transfer make five messages, so log[4] is the transfer.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(drivertest::u32At(log[0].record, 0), 2u);   // register message
    EXPECT_EQ(drivertest::u32At(log[0].record, 4), 48u);
    EXPECT_EQ(drivertest::u32At(log[4].record, 0), 4u);   // transfer message
    EXPECT_EQ(drivertest::u32At(log[4].record, 4), 96u);
}
