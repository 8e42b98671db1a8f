// Reference selection, RP188 registers and LTC on the simulated board: the product's answers,
// and the banked sources and LTC ports through a card that answers those capabilities.
#include <gtest/gtest.h>

#include "capabilitycard.h"
#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"

namespace {

constexpr uint32_t kRefWriteReq = 48;

class ReferenceTest : public drivertest::CardRegisterTest
{
};

TEST_F(ReferenceTest, FreeRunAndInputOneOnTheProduct)
{
    CKVX3Card card(0);
    ASSERT_LE(KVX3DeviceGetNumVideoChannels(KVX3DeviceID(0x10922400)), 4u);
    mBoard->ResetCounters();
    ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_FREERUN, false));
    EXPECT_EQ(peek(0, 0x1C00, 10), 3u);
    const uint64_t writes = mBoard->RequestCount(kRefWriteReq);
    EXPECT_EQ(writes, KVX3DeviceCanDoFramePulseSelect(KVX3DeviceID(0x10922400)) ? 2u : 1u);
    KVX3ReferenceSource source = KVX3_REFERENCE_INVALID;
    ASSERT_TRUE(card.GetReference(source));
    EXPECT_EQ(source, KVX3_REFERENCE_FREERUN);
    ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_INPUT1));
    ASSERT_TRUE(card.GetReference(source));
    EXPECT_EQ(source, KVX3_REFERENCE_INPUT1);
    // HDMI input 2 shares code 4 with the analog input on every model but one.
    ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_HDMI_INPUT2));
    ASSERT_TRUE(card.GetReference(source));
    EXPECT_EQ(source, KVX3_REFERENCE_ANALOG_INPUT);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetReference(KVX3_REFERENCE_INVALID));
    EXPECT_EQ(mBoard->RequestCount(kRefWriteReq), 0u);
}

TEST_F(ReferenceTest, FailedSelectWriteFailsTheCall)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->FailRegister(0, 1, EIO));
    EXPECT_FALSE(card.SetReference(KVX3_REFERENCE_INPUT2));
    EXPECT_TRUE(card.SetReference(KVX3_REFERENCE_INPUT2));
}

TEST_F(ReferenceTest, BankedSourcesOnModelsWithMoreThanFourChannels)
{
    // Sources 8-18 take the bank bit (267 bit 0) and, on IP devices, the PTP bit (267 bit 1).
    struct Row
    {
        uint32_t channels;
        bool ip;
        KVX3ReferenceSource source;
        uint32_t code, bank, ptp;
        KVX3ReferenceSource readBack;
    };
    const Row rows[] = {
        {8, false, KVX3_REFERENCE_INPUT5, 0, 1, 0, KVX3_REFERENCE_INPUT5},
        {8, false, KVX3_REFERENCE_INPUT6, 1, 1, 0, KVX3_REFERENCE_INPUT6},
        {8, false, KVX3_REFERENCE_INPUT8, 3, 1, 0, KVX3_REFERENCE_INPUT8},
        // Without IP the PTP bit is neither written nor read: PTP reads back as PCR.
        {8, false, KVX3_REFERENCE_SFP1_PTP, 4, 1, 0, KVX3_REFERENCE_SFP1_PCR},
        {8, false, KVX3_REFERENCE_SFP2_PCR, 5, 1, 0, KVX3_REFERENCE_SFP2_PCR},
        {8, false, KVX3_REFERENCE_HDMI_INPUT3, 6, 0, 0, KVX3_REFERENCE_INPUT3},
        {8, false, KVX3_REFERENCE_INPUT1, 1, 0, 0, KVX3_REFERENCE_INPUT1},
        {2, true, KVX3_REFERENCE_SFP1_PTP, 4, 1, 1, KVX3_REFERENCE_SFP1_PTP},
        {2, true, KVX3_REFERENCE_SFP1_PCR, 4, 1, 0, KVX3_REFERENCE_SFP1_PCR},
        {2, true, KVX3_REFERENCE_SFP2_PTP, 5, 1, 1, KVX3_REFERENCE_SFP2_PTP},
        {2, true, KVX3_REFERENCE_INPUT7, 2, 1, 0, KVX3_REFERENCE_INPUT7},
    };
    for (const Row& row : rows)
    {
        drivertest::CapabilityCard card(0);
        card.mNumbers[kDeviceGetNumVideoChannels] = row.channels;
        card.mIP = row.ip;
        // Both bits start set, so that a bit the call must not touch shows.
        ASSERT_TRUE(mBoard->Poke(267, 3, 3, 0));
        ASSERT_TRUE(card.SetReference(row.source)) << row.source;
        EXPECT_EQ(peek(0, 0x1C00, 10), row.code) << row.source;
        EXPECT_EQ(peek(267, 1, 0), row.bank) << row.source;
        EXPECT_EQ(peek(267, 2, 1), row.ip ? row.ptp : 1u) << row.source;
        KVX3ReferenceSource source = KVX3_REFERENCE_INVALID;
        ASSERT_TRUE(card.GetReference(source));
        EXPECT_EQ(source, row.readBack) << row.source;
    }

    // Four channels and no IP: the bank bit stays as it was.
    drivertest::CapabilityCard four(0);
    four.mNumbers[kDeviceGetNumVideoChannels] = 4;
    ASSERT_TRUE(mBoard->Poke(267, 1, 1, 0));
    ASSERT_TRUE(four.SetReference(KVX3_REFERENCE_INPUT6));
    EXPECT_EQ(peek(0, 0x1C00, 10), 1u);
    EXPECT_EQ(peek(267, 1, 0), 1u);
    KVX3ReferenceSource source = KVX3_REFERENCE_INVALID;
    ASSERT_TRUE(four.GetReference(source));
    EXPECT_EQ(source, KVX3_REFERENCE_INPUT1);
}

TEST_F(ReferenceTest, RP188RegistersOfEachChannel)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetRP188Data(KVX3_CHANNEL5, KVX3_RP188(0x1AB, 0x01020304, 0x05060708)));
    EXPECT_EQ(peek(342, 0xFF), 0xABu);
    EXPECT_EQ(peek(340), 0x01020304u);
    EXPECT_EQ(peek(341), 0x05060708u);
    KVX3_RP188 back;
    ASSERT_TRUE(card.GetRP188Data(KVX3_CHANNEL5, back));
    EXPECT_EQ(back.fDBB, 0xABu);
    EXPECT_EQ(back.fLo, 0x01020304u);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetRP188Data(KVX3_CHANNEL1, KVX3_RP188()));
    EXPECT_FALSE(card.SetRP188Data(KVX3Channel(8), KVX3_RP188(1, 2, 3)));
    EXPECT_EQ(mBoard->RequestCount(kRefWriteReq), 0u);

    ASSERT_TRUE(card.SetRP188BypassSource(KVX3_CHANNEL6, 1));
    uint16_t output = 0;
    ASSERT_TRUE(card.GetRP188BypassSource(KVX3_CHANNEL6, output));
    EXPECT_EQ(output, 5u);
    ASSERT_TRUE(card.SetRP188Mode(KVX3_CHANNEL7, 1));
    EXPECT_EQ(peek(267, 1u << 26, 26), 1u);
}

TEST_F(ReferenceTest, LtcOperationsRefusedWithoutLtc)
{
    CKVX3Card card(0);
    ASSERT_EQ(KVX3DeviceGetNumLTCInputs(KVX3DeviceID(0x10922400)), 0u);
    KVX3_RP188 timecode(1, 2, 3);
    EXPECT_FALSE(card.ReadAnalogLTCInput(0, timecode));
    EXPECT_EQ(timecode.fDBB & timecode.fLo & timecode.fHi, 0xFFFFFFFFu);
    EXPECT_FALSE(card.WriteAnalogLTCOutput(0, KVX3_RP188(0, 0, 0)));
    KVX3Channel channel = KVX3_CHANNEL3;
    EXPECT_FALSE(card.SetAnalogLTCInClockChannel(0, KVX3_CHANNEL1));
    EXPECT_FALSE(card.GetAnalogLTCOutClockChannel(0, channel));
    bool present = true;
    EXPECT_FALSE(card.GetLTCInputPresent(present));
}

// A card with two LTC inputs and two outputs.
class LtcCard : public drivertest::CapabilityCard
{
public:
    LtcCard() : CapabilityCard(0)
    {
        mNumbers[kDeviceGetNumLTCInputs] = 2;
        mNumbers[kDeviceGetNumLTCOutputs] = 2;
    }
};

TEST_F(ReferenceTest, LtcClockChannelRoundTripOnModelsWithLtc)
{
    LtcCard card;
    // Each input and output has a clock field of its own in register 233.
    for (uint16_t port = 0; port < 2; ++port)
        for (uint32_t ch = 0; ch < 8; ++ch)
        {
            ASSERT_TRUE(card.SetAnalogLTCInClockChannel(port, KVX3Channel(ch)));
            KVX3Channel back = KVX3_CHANNEL_INVALID;
            ASSERT_TRUE(card.GetAnalogLTCInClockChannel(port, back));
            EXPECT_EQ(back, KVX3Channel(ch)) << port;
        }
    ASSERT_TRUE(card.SetAnalogLTCInClockChannel(0, KVX3_CHANNEL3));
    ASSERT_TRUE(card.SetAnalogLTCInClockChannel(1, KVX3_CHANNEL6));
    KVX3Channel back = KVX3_CHANNEL_INVALID;
    ASSERT_TRUE(card.GetAnalogLTCInClockChannel(0, back));
    EXPECT_EQ(back, KVX3_CHANNEL3);
    EXPECT_FALSE(card.SetAnalogLTCInClockChannel(2, KVX3_CHANNEL1));
    EXPECT_FALSE(card.SetAnalogLTCInClockChannel(0, KVX3_CHANNEL_INVALID));

    // Output clock channels need multi-format mode; without it register 233 is left alone.
    ASSERT_TRUE(card.SetMultiFormatMode(false));
    const uint32_t before = peek(233);
    EXPECT_FALSE(card.SetAnalogLTCOutClockChannel(0, KVX3_CHANNEL2));
    EXPECT_FALSE(card.GetAnalogLTCOutClockChannel(0, back));
    EXPECT_EQ(peek(233), before);
    ASSERT_TRUE(card.SetMultiFormatMode(true));
    ASSERT_TRUE(card.SetAnalogLTCOutClockChannel(0, KVX3_CHANNEL2));
    ASSERT_TRUE(card.SetAnalogLTCOutClockChannel(1, KVX3_CHANNEL8));
    ASSERT_TRUE(card.GetAnalogLTCOutClockChannel(0, back));
    EXPECT_EQ(back, KVX3_CHANNEL2);
    ASSERT_TRUE(card.GetAnalogLTCOutClockChannel(1, back));
    EXPECT_EQ(back, KVX3_CHANNEL8);
    ASSERT_TRUE(card.GetAnalogLTCInClockChannel(1, back));
    EXPECT_EQ(back, KVX3_CHANNEL6);  // the output fields are apart from the input ones
    EXPECT_FALSE(card.SetAnalogLTCOutClockChannel(2, KVX3_CHANNEL1));
}

TEST_F(ReferenceTest, LtcTimecodePresenceAndInputEnableOnModelsWithLtc)
{
    LtcCard card;
    // Timecode words: LTC 1 in registers 112/113, LTC 2 in 254/255, for input and output.
    ASSERT_TRUE(mBoard->Poke(112, 0x01020304));
    ASSERT_TRUE(mBoard->Poke(113, 0x05060708));
    KVX3_RP188 timecode(7, 7, 7);
    ASSERT_TRUE(card.ReadAnalogLTCInput(0, timecode));
    EXPECT_EQ(timecode, KVX3_RP188(0, 0x01020304, 0x05060708));
    ASSERT_TRUE(card.WriteAnalogLTCOutput(1, KVX3_RP188(0, 0x11121314, 0x15161718)));
    EXPECT_EQ(peek(254), 0x11121314u);
    EXPECT_EQ(peek(255), 0x15161718u);
    RP188_STRUCT legacy = {};
    ASSERT_TRUE(card.ReadAnalogLTCInput(1, legacy));
    EXPECT_EQ(legacy.Low, 0x11121314u);
    EXPECT_EQ(legacy.High, 0x15161718u);
    EXPECT_FALSE(card.ReadAnalogLTCInput(2, timecode));
    EXPECT_EQ(timecode.fDBB & timecode.fLo & timecode.fHi, 0xFFFFFFFFu);
    EXPECT_FALSE(card.WriteAnalogLTCOutput(2, KVX3_RP188(0, 1, 2)));

    // Presence: input 1 from register 233 bit 0 (the board reports no LTC in its status
    // register), input 2 from bit 8.
    struct Presence
    {
        uint32_t bits;
        bool first, second;
    };
    for (const Presence& p : {Presence{0x000, false, false}, Presence{0x001, true, false},
                              Presence{0x100, false, true}, Presence{0x101, true, true}})
    {
        ASSERT_TRUE(mBoard->Poke(233, p.bits, 0x101, 0));
        bool present = !p.first;
        ASSERT_TRUE(card.GetLTCInputPresent(present, 0));
        EXPECT_EQ(present, p.first) << p.bits;
        present = !p.second;
        ASSERT_TRUE(card.GetLTCInputPresent(present, 1));
        EXPECT_EQ(present, p.second) << p.bits;
    }
    bool present = false;
    EXPECT_FALSE(card.GetLTCInputPresent(present, 2));

    // With LTC on the reference port, selecting the external reference switches LTC input off.
    card.mBools[kDeviceCanDoLTCInOnRefPort] = true;
    ASSERT_TRUE(card.SetLTCInputEnable(true));
    EXPECT_EQ(peek(95, 0x30, 4), 3u);
    ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_EXTERNAL));
    bool enabled = true;
    ASSERT_TRUE(card.GetLTCInputEnable(enabled));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(peek(95, 0x30, 4), 0u);
}

}  // namespace
