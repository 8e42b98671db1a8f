// Per-pair non-PCM control and channel-pair detection on the simulated board (PCM control and
// detection, AES input, two SDI inputs, 16 audio channels).
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3audio.h"
#include "kvx3card.h"

namespace audiopairstest {

// Checks how sets of audio channel pairs map to register bits, with pairsOf building the expected
// sets. One plain test converts masks to sets; the others poke or peek the simulated board and
// compare what the card reports. The meaning of a set bit depends on the source: non-PCM in the
// control and SDI input words, present in the detection words of the audio systems, absent in the
// AES bits. The board's log, filtered by the request code below, shows whether a refused call
// wrote anything.
constexpr uint32_t kWriteReq = 48;

class AudioPairsTest : public drivertest::CardRegisterTest
{
};

using Pairs = KVX3AudioChannelPairs;

Pairs pairsOf(std::initializer_list<uint32_t> values)
{
    Pairs out;
    for (uint32_t v : values)
        out.insert(KVX3AudioChannelPair(v));
    return out;
}

TEST(AudioPairMasks, BitMasksToPairs)
{
    // The first mask counts for pairs 0-7 and the second for pairs 8-31; bits outside those ranges
    // are dropped. So 0x1FF loses its bit 8, and 0x80000200 adds pairs 9 and 31.
    const struct { uint32_t mask1, mask2; Pairs expected; } rows[] = {
        {0x1FF, 0, pairsOf({0, 1, 2, 3, 4, 5, 6, 7})},
        {0, 0x100, pairsOf({8})},
        {0, 0x1, pairsOf({})},
        {0xFFFFFF00, 0, pairsOf({})},
        {0x5, 0x80000200, pairsOf({0, 2, 9, 31})},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BitMasksToKVX3AudioChannelPairs(r.mask1, r.mask2), r.expected) << r.mask1 << " " << r.mask2;
}

TEST_F(AudioPairsTest, PerPairControl)
{
    CKVX3Card card(0);
    EXPECT_TRUE(card.SetAudioPCMControl(KVX3_AUDIOSYSTEM_1, KVX3_AudioChannel7_8, true));
    EXPECT_EQ(peek(496), 0x8u);
    EXPECT_TRUE(card.SetAudioPCMControl(KVX3_AUDIOSYSTEM_6, KVX3_AudioChannel5_6, true));
    // Audio system 6 has the second byte of register 497, so its pair 2 is bit 8 + 2 = 10, or
    // 0x400.
    EXPECT_EQ(peek(497), 0x400u);
    bool nonPCM = false;
    EXPECT_TRUE(card.GetAudioPCMControl(KVX3_AUDIOSYSTEM_6, KVX3_AudioChannel5_6, nonPCM));
    EXPECT_TRUE(nonPCM);
    // Empties the log, so that it covers just the two refused calls that follow.
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetAudioPCMControl(KVX3_AUDIOSYSTEM_1, KVX3AudioChannelPair(8), true));
    EXPECT_FALSE(card.SetAudioPCMControl(KVX3_AUDIOSYSTEM_INVALID, KVX3_AudioChannel1_2, true));
    EXPECT_TRUE(logOf(kWriteReq).empty());

    // Set form on audio system 4 (bits 24-31 of 496): pairs above 7 ignored.
    EXPECT_TRUE(card.SetAudioPCMControl(KVX3_AUDIOSYSTEM_4, pairsOf({1, 6, 9})));
    // Pairs 1 and 6 make 0x42 in the top byte, while the 0x8 set earlier for audio system 1 must
    // survive in the same register.
    EXPECT_EQ(peek(496), 0x42000008u);

    // Whole-system flag on an 8-channel system: every pair of its channels.
    ASSERT_TRUE(mBoard->Poke(24, 0x10000));
    ASSERT_TRUE(mBoard->Poke(25, 0x20000));
    // Holds a pair outside the answer, so a getter that adds to the set instead of replacing it
    // would fail.
    Pairs pairs = pairsOf({12});
    EXPECT_TRUE(card.GetAudioPCMControl(KVX3_AUDIOSYSTEM_1, pairs));
    EXPECT_EQ(pairs, pairsOf({0, 1, 2, 3}));
    ASSERT_TRUE(mBoard->Poke(497, 0x300));
    EXPECT_TRUE(card.GetAudioPCMControl(KVX3_AUDIOSYSTEM_6, pairs));
    EXPECT_EQ(pairs, pairsOf({0, 1}));
    EXPECT_FALSE(card.GetAudioPCMControl(KVX3_AUDIOSYSTEM_INVALID, pairs));
    EXPECT_TRUE(pairs.empty());
}

TEST_F(AudioPairsTest, DetectedPairs)
{
    CKVX3Card card(0);
    // Byte 1 belongs to audio system 2: 0xA5 has bits 0, 2, 5 and 7 set. Byte 0 is zero, so audio
    // system 1 finds no pairs.
    ASSERT_TRUE(mBoard->Poke(23, 0x0000A500));
    ASSERT_TRUE(mBoard->Poke(456, 0x81000000));
    Pairs pairs;
    EXPECT_TRUE(card.GetDetectedAudioChannelPairs(KVX3_AUDIOSYSTEM_2, pairs));
    EXPECT_EQ(pairs, pairsOf({0, 2, 5, 7}));
    EXPECT_TRUE(card.GetDetectedAudioChannelPairs(KVX3_AUDIOSYSTEM_1, pairs));
    EXPECT_TRUE(pairs.empty());
    EXPECT_TRUE(card.GetDetectedAudioChannelPairs(KVX3_AUDIOSYSTEM_8, pairs));
    EXPECT_EQ(pairs, pairsOf({0, 7}));
    bool present = false;
    EXPECT_TRUE(card.IsAudioChannelPairPresent(KVX3_AUDIOSYSTEM_2, KVX3_AudioChannel5_6, present));
    EXPECT_TRUE(present);
    EXPECT_TRUE(card.IsAudioChannelPairPresent(KVX3_AUDIOSYSTEM_2, KVX3_AudioChannel3_4, present));
    EXPECT_FALSE(present);

    // AES: a clear bit is a present pair; pairs 0-3 from register 22, 4-7 from register 25.
    const struct { uint32_t reg22, reg25; Pairs expected; } aes[] = {
        {0x0F000000, 0xF0000000, pairsOf({})},
        {0, 0, pairsOf({0, 1, 2, 3, 4, 5, 6, 7})},
        {0x0A000000, 0x50000000, pairsOf({0, 2, 5, 7})},
    };
    // In the last row 0xA in bits 24-27 marks pairs 1 and 3 absent, and 0x5 in bits 28-31 marks
    // pairs 4 and 6 absent.
    for (const auto& r : aes)
    {
        ASSERT_TRUE(mBoard->Poke(22, r.reg22));
        ASSERT_TRUE(mBoard->Poke(25, r.reg25));
        EXPECT_TRUE(card.GetDetectedAESChannelPairs(pairs));
        EXPECT_EQ(pairs, r.expected);
    }
}

TEST_F(AudioPairsTest, PCMDetectionOfSDIInputs)
{
    CKVX3Card card(0);
    // 16 audio channels: only the first word of input 1 counts.
    ASSERT_TRUE(mBoard->Poke(2130, 0x5));
    // All ones here would mark further pairs non-PCM if the second word were read. Input 2 starts
    // at register 2132.
    ASSERT_TRUE(mBoard->Poke(2131, 0xFFFFFFFF));
    ASSERT_TRUE(mBoard->Poke(2132, 0x80));
    Pairs pairs;
    EXPECT_TRUE(card.GetInputAudioChannelPairsWithPCM(KVX3_CHANNEL1, pairs));
    // The complement of 0x5 is taken within the eight pairs that 16 channels make.
    EXPECT_EQ(pairs, pairsOf({1, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(card.GetInputAudioChannelPairsWithoutPCM(KVX3_CHANNEL1, pairs));
    EXPECT_EQ(pairs, pairsOf({0, 2}));
    EXPECT_TRUE(card.GetInputAudioChannelPairsWithoutPCM(KVX3_CHANNEL2, pairs));
    EXPECT_EQ(pairs, pairsOf({7}));
    bool hasPCM = false;
    EXPECT_TRUE(card.InputAudioChannelPairHasPCM(KVX3_CHANNEL1, KVX3_AudioChannel3_4, hasPCM));
    EXPECT_TRUE(hasPCM);
    EXPECT_TRUE(card.InputAudioChannelPairHasPCM(KVX3_CHANNEL1, KVX3_AudioChannel1_2, hasPCM));
    EXPECT_FALSE(hasPCM);
    hasPCM = true;
    EXPECT_FALSE(card.InputAudioChannelPairHasPCM(KVX3_CHANNEL1, KVX3AudioChannelPair(64), hasPCM));
    // A refused pair leaves the caller's flag untouched, whereas a refused input below empties the
    // caller's set.
    EXPECT_TRUE(hasPCM);
    // Input 3 is beyond the model's two.
    pairs = pairsOf({1});
    EXPECT_FALSE(card.GetInputAudioChannelPairsWithPCM(KVX3_CHANNEL3, pairs));
    EXPECT_TRUE(pairs.empty());
}

}  // namespace audiopairstest
