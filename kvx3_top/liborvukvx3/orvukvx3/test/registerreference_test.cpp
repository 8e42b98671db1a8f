// Reference selection, RP188 registers and LTC refusals on the simulated board.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"


namespace {

constexpr uint32_t kRefWriteReq = 48;
constexpr uint32_t kKnownModels[] = {0x10922400, 0x10922401, 0x10922402, 0x10922403, 0x10922404, 0x10922405,
                                     0x10922406, 0x10922407, 0x10922499, 0x10798404, 0x10798405, 0x10798406,
                                     0x10798407, 0x10798408, 0x10798409, 0x1079840A, 0x1079840B};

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
    for (uint32_t model : kKnownModels)
    {
        if (KVX3DeviceGetNumVideoChannels(KVX3DeviceID(model)) <= 4)
            continue;
        addBoard(1, model);
        CKVX3Card card(1);
        ASSERT_TRUE(card.SetReference(KVX3_REFERENCE_INPUT6));
        std::unique_ptr<kvx3sim::Board> board = kvx3sim::Board::Open(mFolder, 1);
        uint32_t code = 9, bank = 9;
        board->Peek(0, code, 0x1C00, 10);
        board->Peek(267, bank, 0x1, 0);
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(bank, 1u);
        KVX3ReferenceSource source = KVX3_REFERENCE_INVALID;
        ASSERT_TRUE(card.GetReference(source));
        EXPECT_EQ(source, KVX3_REFERENCE_INPUT6);
        return;
    }
    GTEST_SKIP() << "no known model has more than four channels";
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

TEST_F(ReferenceTest, LtcClockChannelRoundTripOnModelsWithLtc)
{
    for (uint32_t model : kKnownModels)
    {
        if (KVX3DeviceGetNumLTCInputs(KVX3DeviceID(model)) == 0)
            continue;
        addBoard(1, model);
        CKVX3Card card(1);
        for (uint32_t ch = 0; ch < 8; ++ch)
        {
            ASSERT_TRUE(card.SetAnalogLTCInClockChannel(0, KVX3Channel(ch)));
            KVX3Channel back = KVX3_CHANNEL_INVALID;
            ASSERT_TRUE(card.GetAnalogLTCInClockChannel(0, back));
            EXPECT_EQ(back, KVX3Channel(ch));
        }
        return;
    }
    GTEST_SKIP() << "no known model has an LTC input";
}

}  // namespace
