// Audio outputs on the simulated board (HDMI version 4, two SDI outputs, eight AES output
// channels, no bidirectional analog audio), and the version-3 HDMI source map on a card of a
// model outside the capability table.
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "kvx3card.h"

namespace audiooutputstest {

using audiotest::UnlistedModelCard;

// Sets audio outputs through the card and checks each setting twice: in the raw register fields of
// the simulated board and through the matching getter. The fixture's peek takes a register, a mask
// and a shift, so a field is compared after being moved down to bit 0. Where a test compares a
// whole register, it pokes a known value into it first. The two HDMI source tests make the same
// calls on two kinds of card and find them in different registers. Refused calls are checked for
// what they leave in the registers or in the caller's variables.
class AudioOutputsTest : public drivertest::CardRegisterTest
{
};


TEST_F(AudioOutputsTest, HDMIRateAndFormat)
{
    CKVX3Card card(0);
    EXPECT_TRUE(card.SetHDMIOutAudioRate(KVX3AudioRate(2)));
    EXPECT_EQ(peek(127, 0x30000, 16), 2u);
    // Rate 3 would fit the two-bit field in bits 16-17 but is refused, and the getter below must
    // still find 2.
    EXPECT_FALSE(card.SetHDMIOutAudioRate(KVX3AudioRate(3)));
    KVX3AudioRate rate = KVX3AudioRate(0);
    EXPECT_TRUE(card.GetHDMIOutAudioRate(rate));
    EXPECT_EQ(uint32_t(rate), 2u);

    EXPECT_TRUE(card.SetHDMIOutAudioFormat(KVX3_AUDIO_FORMAT_DOLBY));
    EXPECT_EQ(peek(125, 0x30000, 16), 1u);
    EXPECT_FALSE(card.SetHDMIOutAudioFormat(KVX3_AUDIO_FORMAT_INVALID));
    // Starts at a value other than the expected one, so a getter that wrote nothing would fail the
    // compare.
    KVX3AudioFormat format = KVX3_AUDIO_FORMAT_LPCM;
    EXPECT_TRUE(card.GetHDMIOutAudioFormat(format));
    EXPECT_EQ(format, KVX3_AUDIO_FORMAT_DOLBY);
}

TEST_F(AudioOutputsTest, HDMISourceFromVersion4)
{
    CKVX3Card card(0);
    // Bit 29 is set beforehand so that the zero read below shows the two-channel call clearing it.
    ASSERT_TRUE(mBoard->Poke(125, 0x20000000));
    EXPECT_TRUE(card.SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair(5), KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(peek(127, 0xF00000, 20), 1u);
    // Pair 5 is stored as 4 x 1 + 1: bit 5 of register 125 takes the upper four pairs, and bits
    // 29-30 of register 127 take the remainder 1.
    EXPECT_EQ(peek(125, 0x20, 5), 1u);
    EXPECT_EQ(peek(127, 0x60000000, 29), 1u);
    EXPECT_EQ(peek(125, 0x20000000, 29), 0u);
    KVX3AudioChannelPair pair = KVX3_AudioChannel1_2;
    KVX3AudioSystem s = KVX3_AUDIOSYSTEM_1;
    EXPECT_TRUE(card.GetHDMIOutAudioSource2Channel(pair, s));
    EXPECT_EQ(uint32_t(pair), 5u);
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_2);
    // A half holds pairs 0-7 only.
    EXPECT_FALSE(card.SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair(8), KVX3_AUDIOSYSTEM_1));

    EXPECT_TRUE(card.SetHDMIOutAudioSource8Channel(KVX3_AudioChannel1_8, KVX3_AUDIOSYSTEM_1));
    // The mask covers two bits at once, unshifted: bit 29 must be set for eight channels and bit 5
    // clear for channels 1-8.
    EXPECT_EQ(peek(125, 0x20000020, 0), 0x20000000u);
    EXPECT_EQ(peek(127, 0xF00000, 20), 0u);
    EXPECT_TRUE(card.SetHDMIOutAudioSource8Channel(KVX3_AudioChannel9_16, KVX3_AUDIOSYSTEM_1));
    KVX3Audio8ChannelSelect group = KVX3_AudioChannel1_8;
    EXPECT_TRUE(card.GetHDMIOutAudioSource8Channel(group, s));
    EXPECT_EQ(group, KVX3_AudioChannel9_16);
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_1);
    EXPECT_FALSE(card.SetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect(2), KVX3_AUDIOSYSTEM_1));
}

TEST_F(AudioOutputsTest, HDMISourceMapUpToVersion3)
{
    UnlistedModelCard card;
    // Zeroed so that the whole-register compare below shows this card leaves register 125 alone.
    ASSERT_TRUE(mBoard->Poke(125, 0));
    EXPECT_TRUE(card.SetHDMIOutAudioSource8Channel(KVX3_AudioChannel9_16, KVX3_AUDIOSYSTEM_2));
    // The byte holds two four-channel group numbers. Audio system 2 counts as 1, so channels 9-16
    // are groups 4 x 1 + 2 = 6 and 7, which read 0x76; audio system 1 with channels 1-8 gives
    // groups 0 and 1, which read 0x10.
    EXPECT_EQ(peek(190, 0xFF000000, 24), 0x76u);
    EXPECT_EQ(peek(125), 0u);
    KVX3Audio8ChannelSelect group = KVX3_AudioChannel1_8;
    KVX3AudioSystem s = KVX3_AUDIOSYSTEM_1;
    EXPECT_TRUE(card.GetHDMIOutAudioSource8Channel(group, s));
    EXPECT_EQ(group, KVX3_AudioChannel9_16);
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_2);
    EXPECT_TRUE(card.SetHDMIOutAudioSource8Channel(KVX3_AudioChannel1_8, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(190, 0xFF000000, 24), 0x10u);
    // 4 x audio system + group must fit four bits: audio system 5 does not.
    EXPECT_FALSE(card.SetHDMIOutAudioSource8Channel(KVX3_AudioChannel1_8, KVX3_AUDIOSYSTEM_5));
    EXPECT_EQ(peek(190, 0xFF000000, 24), 0x10u);

    // Two channels: pair in bits 24-27, audio system in 28-31.
    EXPECT_TRUE(card.SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair(12), KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(peek(190, 0xFF000000, 24), 0x1Cu);
    KVX3AudioChannelPair pair = KVX3_AudioChannel1_2;
    EXPECT_TRUE(card.GetHDMIOutAudioSource2Channel(pair, s));
    EXPECT_EQ(uint32_t(pair), 12u);
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_2);
    // Pair 16 needs a fifth bit and would spill into the audio system's field, so the register
    // must keep 0x1C.
    EXPECT_FALSE(card.SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair(16), KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(190, 0xFF000000, 24), 0x1Cu);
}

TEST_F(AudioOutputsTest, AESOutputSource)
{
    CKVX3Card card(0);
    EXPECT_TRUE(card.SetAESOutputSource(KVX3_AudioChannel9_12, KVX3_AUDIOSYSTEM_2, KVX3_AudioChannel13_16));
    // The first argument picks the four-bit field, here bits 8-11 for outputs 9-12. The value is 4
    // x 1 + 3 = 7 for audio system 2 and its channels 13-16.
    EXPECT_EQ(peek(190, 0xF00, 8), 7u);
    EXPECT_TRUE(card.SetAESOutputSource(KVX3_AudioChannel5_8, KVX3_AUDIOSYSTEM_1, KVX3_AudioChannel9_12));
    EXPECT_EQ(peek(190, 0xF0, 4), 2u);
    EXPECT_FALSE(card.SetAESOutputSource(KVX3Audio4ChannelSelect(4), KVX3_AUDIOSYSTEM_1, KVX3_AudioChannel1_4));
    EXPECT_FALSE(card.SetAESOutputSource(KVX3_AudioChannel1_4, KVX3_AUDIOSYSTEM_5, KVX3_AudioChannel1_4));
    EXPECT_FALSE(card.SetAESOutputSource(KVX3_AudioChannel1_4, KVX3_AUDIOSYSTEM_1, KVX3Audio4ChannelSelect(4)));
    // Two of the refused calls named outputs 1-4, so their field must still be zero.
    EXPECT_EQ(peek(190, 0xF, 0), 0u);

    KVX3AudioSystem s = KVX3_AUDIOSYSTEM_1;
    KVX3Audio4ChannelSelect source = KVX3_AudioChannel1_4;
    EXPECT_TRUE(card.GetAESOutputSource(KVX3_AudioChannel5_8, s, source));
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_1);
    EXPECT_EQ(source, KVX3_AudioChannel9_12);
    // Eight AES output channels: no third group of four.
    EXPECT_FALSE(card.GetAESOutputSource(KVX3_AudioChannel9_12, s, source));
    // A refused read still overwrites both variables, replacing the values of the previous read
    // with the invalid markers.
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_INVALID);
    EXPECT_EQ(source, KVX3_AUDIO_CHANNEL_QUAD_INVALID);
}

TEST_F(AudioOutputsTest, AnalogDirectionNeedsBidirectionalConnectors)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(108, 0));
    EXPECT_FALSE(card.SetAnalogAudioTransmitEnable(KVX3_AudioChannel1_4, false));
    EXPECT_FALSE(card.SetAnalogAudioIOConfiguration(KVX3AnalogAudioIO(1)));
    EXPECT_EQ(peek(108), 0u);
    bool transmit = true;
    EXPECT_FALSE(card.GetAnalogAudioTransmitEnable(KVX3_AudioChannel1_4, transmit));
    EXPECT_FALSE(transmit);
    KVX3AnalogAudioIO config = KVX3AnalogAudioIO(2);
    EXPECT_FALSE(card.GetAnalogAudioIOConfiguration(config));
    // Unlike the transmit getter, which sets its flag to false on refusal, this one leaves the
    // caller's value as it was.
    EXPECT_EQ(uint32_t(config), 2u);
}

TEST_F(AudioOutputsTest, SDIEmbedders)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(24, 0));
    EXPECT_TRUE(card.SetAudioOutputEmbedderState(KVX3_CHANNEL2, false));
    // A set bit switches an embedder off: bit 15 for output 2 and bit 13 for output 1, which gives
    // the 0x2000 further down.
    EXPECT_EQ(peek(24), 0x8000u);
    bool enabled = true;
    EXPECT_TRUE(card.GetAudioOutputEmbedderState(KVX3_CHANNEL2, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(card.GetAudioOutputEmbedderState(KVX3_CHANNEL1, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(card.SetAudioOutputEmbedderState(KVX3_CHANNEL1, false));
    EXPECT_TRUE(card.SetAudioOutputEmbedderState(KVX3_CHANNEL2, true));
    EXPECT_EQ(peek(24), 0x2000u);
    // Output 4 would be control register 278's bit 15, but the model has two outputs.
    ASSERT_TRUE(mBoard->Poke(278, 0));
    EXPECT_FALSE(card.SetAudioOutputEmbedderState(KVX3_CHANNEL4, false));
    EXPECT_EQ(peek(278), 0u);
    enabled = false;
    EXPECT_FALSE(card.GetAudioOutputEmbedderState(KVX3_CHANNEL4, enabled));
    // The refused read sets the flag to true, so the return value alone tells that the output does
    // not exist.
    EXPECT_TRUE(enabled);
}

}  // namespace audiooutputstest
