// Audio mixer, headphone gain and analog monitor source on the simulated board, which
// reports the mixer (global control 2, bit 18) and has one audio system.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "cardregister_fixture.h"
#include "kvx3card.h"

namespace audiomixertest {

// Adds nothing to the card register fixture, but gives these tests a suite name of their own.
class AudioMixerTest : public drivertest::CardRegisterTest
{
};

using C = CKVX3Card;
const KVX3AudioMixerInput kMain = KVX3AudioMixerInput(0), kAux1 = KVX3AudioMixerInput(1), kAux2 = KVX3AudioMixerInput(2);
const KVX3AudioMixerChannel kFirst = KVX3AudioMixerChannel(0), kSecond = KVX3AudioMixerChannel(1);

// Covers the write direction only; the getters have a test of their own because several of them do
// not mirror their setter.
struct MixerRow
{
    const char* name;
    uint32_t reg, mask, shift;
    uint32_t value;
    bool accepted;
    std::function<bool(C&, uint32_t)> set;
};

TEST_F(AudioMixerTest, FieldsOfTheMixerRegisters)
{
    CKVX3Card card(0);
    // The gain registers are not laid out evenly. The main input has one word, 2305, for both
    // channels, while aux 1 uses 2306 and 2310 and aux 2 uses 2307 and 2311. The monitor rows
    // ignore the argument and give the expected field instead: 0x12 is system value 1 in the upper
    // bits and pair 2 in the lower four.
    const MixerRow rows[] = {
        {"main input's audio system", 2304, 0x7, 0, 0, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputAudioSystem(kMain, KVX3AudioSystem(v)); }},
        {"aux 2's audio system", 2304, 0x700, 8, 0, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputAudioSystem(kAux2, KVX3AudioSystem(v)); }},
        {"audio system beyond the count", 2304, 0x70, 4, 1, false, [](C& c, uint32_t v) { return c.SetAudioMixerInputAudioSystem(kAux1, KVX3AudioSystem(v)); }},
        {"input 3", 2304, 0x7, 0, 0, false, [](C& c, uint32_t v) { return c.SetAudioMixerInputAudioSystem(KVX3AudioMixerInput(3), KVX3AudioSystem(v)); }},
        {"main pair", 2308, 0x7, 0, 5, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputChannelSelect(kMain, KVX3AudioChannelPair(v)); }},
        {"main pair 8", 2308, 0x7, 0, 8, false, [](C& c, uint32_t v) { return c.SetAudioMixerInputChannelSelect(kMain, KVX3AudioChannelPair(v)); }},
        {"aux 1 pair", 2308, 0x7, 0, 0, false, [](C& c, uint32_t v) { return c.SetAudioMixerInputChannelSelect(kAux1, KVX3AudioChannelPair(v)); }},
        {"main gain, second channel", 2305, 0xFFFFFFFF, 0, 0x12345, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kMain, kSecond, v); }},
        {"aux 1 gain, first channel", 2306, 0xFFFFFFFF, 0, 0x111, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kAux1, kFirst, v); }},
        {"aux 1 gain, second channel", 2310, 0xFFFFFFFF, 0, 0x222, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kAux1, kSecond, v); }},
        {"aux 2 gain, first channel", 2307, 0xFFFFFFFF, 0, 0x333, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kAux2, kFirst, v); }},
        {"aux 2 gain, second channel", 2311, 0xFFFFFFFF, 0, 0x444, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kAux2, kSecond, v); }},
        {"gain of mixer channel 2", 2311, 0xFFFFFFFF, 0, 1, false, [](C& c, uint32_t v) { return c.SetAudioMixerInputGain(kAux2, KVX3AudioMixerChannel(2), v); }},
        {"output mutes", 2309, 0xFFFF, 0, 0x8001, true, [](C& c, uint32_t v) { return c.SetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16(v)); }},
        {"aux 1 mutes", 2309, 0xC0000, 18, 3, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputChannelsMute(kAux1, KVX3AudioChannelsMuted16(v)); }},
        {"aux 2 mutes", 2309, 0x300000, 20, 2, true, [](C& c, uint32_t v) { return c.SetAudioMixerInputChannelsMute(kAux2, KVX3AudioChannelsMuted16(v)); }},
        {"monitor source pair 2, system 2", 190, 0x3F0000, 16, 0x12, true, [](C& c, uint32_t) { return c.SetAudioOutputMonitorSource(KVX3_AudioChannel5_6, KVX3_AUDIOSYSTEM_2); }},
        {"monitor source system 6", 190, 0x3F0000, 16, 0x52, false, [](C& c, uint32_t) { return c.SetAudioOutputMonitorSource(KVX3_AudioChannel5_6, KVX3_AUDIOSYSTEM_6); }},
        {"monitor source pair 8", 190, 0x3F0000, 16, 0x8, false, [](C& c, uint32_t) { return c.SetAudioOutputMonitorSource(KVX3AudioChannelPair(8), KVX3_AUDIOSYSTEM_1); }},
        {"headphone gain without a rotary encoder", 2368, 0x3F00, 8, 5, false, [](C& c, uint32_t v) { return c.SetHeadphoneOutputGain(v); }},
    };
    for (const MixerRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Accepted rows start from all ones, so the setter must clear bits as well as set them.
        // Refused rows start from 0, where any write of a nonzero value would show.
        ASSERT_TRUE(mBoard->Poke(r.reg, r.accepted ? 0xFFFFFFFF : 0));
        EXPECT_EQ(r.set(card, r.value), r.accepted);
        EXPECT_EQ(peek(r.reg, r.mask, r.shift), r.accepted ? r.value : 0u);
        if (r.accepted)
        {
            // Bits outside the field must still be ones, which proves that the setter keeps its
            // neighbours. For rows with a full mask both sides are 0.
            EXPECT_EQ(peek(r.reg) & ~r.mask, ~r.mask);
        }
    }
}

TEST_F(AudioMixerTest, Getters)
{
    CKVX3Card card(0);
    // Each input has its own group of four bits: main holds 2, aux 1 holds 0 and aux 2 holds 5.
    ASSERT_TRUE(mBoard->Poke(2304, 0x502));
    KVX3AudioSystem s = KVX3_AUDIOSYSTEM_1;
    EXPECT_TRUE(card.GetAudioMixerInputAudioSystem(kAux2, s));
    // The getter reports what the register says, even a system that the setter would refuse on
    // this model.
    EXPECT_EQ(uint32_t(s), 5u);
    EXPECT_FALSE(card.GetAudioMixerInputAudioSystem(KVX3AudioMixerInput(3), s));
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_INVALID);

    ASSERT_TRUE(mBoard->Poke(2308, 0x6));
    KVX3AudioChannelPair pair = KVX3_AUDIO_CHANNEL_PAIR_INVALID;
    EXPECT_TRUE(card.GetAudioMixerInputChannelSelect(kMain, pair));
    EXPECT_EQ(uint32_t(pair), 6u);
    // Aux inputs have no selection of their own, so the getter succeeds with the first pair and
    // ignores the 6 in the register.
    EXPECT_TRUE(card.GetAudioMixerInputChannelSelect(kAux1, pair));
    EXPECT_EQ(pair, KVX3_AudioChannel1_2);

    ASSERT_TRUE(mBoard->Poke(2305, 77));
    uint32_t gain = 1;
    EXPECT_TRUE(card.GetAudioMixerInputGain(kMain, kFirst, gain));
    EXPECT_EQ(gain, 77u);

    // One call writes the same gain to both output channels, registers 2312 and 2313.
    EXPECT_TRUE(card.SetAudioMixerOutputGain(0xABCD));
    EXPECT_EQ(peek(2312), 0xABCDu);
    EXPECT_EQ(peek(2313), 0xABCDu);
    // Makes the two channels differ. The getter still returns 0xABCD, so it reads the first
    // register only.
    ASSERT_TRUE(mBoard->Poke(2313, 1));
    EXPECT_TRUE(card.GetAudioMixerOutputGain(gain));
    EXPECT_EQ(gain, 0xABCDu);

    // The low 16 bits are the output mutes, 0x4321. Above them come two bits per input: 0x23 is
    // binary 10 00 11, so aux 2 has 2, aux 1 has 0 and main has 3.
    ASSERT_TRUE(mBoard->Poke(2309, 0x00234321));
    KVX3AudioChannelsMuted16 muted;
    EXPECT_TRUE(card.GetAudioMixerOutputChannelsMute(muted));
    EXPECT_EQ(muted.to_ulong(), 0x4321u);
    EXPECT_TRUE(card.GetAudioMixerInputChannelsMute(kMain, muted));
    EXPECT_EQ(muted.to_ulong(), 0x3u);
    EXPECT_TRUE(card.GetAudioMixerInputChannelsMute(kAux2, muted));
    EXPECT_EQ(muted.to_ulong(), 0x2u);

    ASSERT_TRUE(mBoard->Poke(190, 0x00120000));
    KVX3AudioSystem monitorSystem = KVX3_AUDIOSYSTEM_INVALID;
    EXPECT_TRUE(card.GetAudioOutputMonitorSource(pair, monitorSystem));
    EXPECT_EQ(pair, KVX3_AudioChannel5_6);
    EXPECT_EQ(monitorSystem, KVX3_AUDIOSYSTEM_2);

    // The gain field is full, yet without a rotary encoder the getter fails and returns 0 instead
    // of the register's content.
    ASSERT_TRUE(mBoard->Poke(2368, 0x3F00));
    gain = 9;
    EXPECT_FALSE(card.GetHeadphoneOutputGain(gain));
    EXPECT_EQ(gain, 0u);
}

TEST_F(AudioMixerTest, LevelsSampleCount)
{
    CKVX3Card card(0);
    // The field holds the exponent of a power of two, rounded down: 1000 lies between 512 and
    // 1024, so it is stored as 9 and read back as 512. Zero has no exponent and 48000 is above
    // 32768, the largest count accepted here.
    const struct { uint32_t count; bool ok; uint32_t field; uint32_t readBack; } rows[] = {
        {48000, false, 0, 0}, {0, false, 0, 0}, {1, true, 0, 1}, {2, true, 1, 2}, {3, true, 1, 2},
        {1000, true, 9, 512}, {1024, true, 10, 1024}, {32768, true, 15, 32768},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.count);
        ASSERT_TRUE(mBoard->Poke(2308, 0));
        EXPECT_EQ(card.SetAudioMixerLevelsSampleCount(r.count), r.ok);
        EXPECT_EQ(peek(2308, 0xFF00, 8), r.field);
        uint32_t back = 0;
        EXPECT_TRUE(card.GetAudioMixerLevelsSampleCount(back));
        // After a refusal the register is still 0, which reads back as 2 to the power 0, that is
        // 1.
        EXPECT_EQ(back, r.ok ? r.readBack : 1u);
    }
}

TEST_F(AudioMixerTest, LevelMeters)
{
    CKVX3Card card(0);
    // Each word carries one pair, the first channel in the low half and the second in the high
    // half. Output levels start at 2328 and main input levels at 2320, with different values so
    // that a mix-up shows.
    for (uint32_t p = 0; p < 8; ++p)
    {
        ASSERT_TRUE(mBoard->Poke(2328 + p, (0x100 + p) << 16 | p));
        ASSERT_TRUE(mBoard->Poke(2320 + p, (0x200 + p) << 16 | (0x20 + p)));
    }
    ASSERT_TRUE(mBoard->Poke(2318, 0x00110022));
    ASSERT_TRUE(mBoard->Poke(2319, 0x00330044));

    KVX3AudioLevels levels;
    // An empty set of pairs asks for all eight, giving 16 levels.
    EXPECT_TRUE(card.GetAudioMixerOutputLevels({}, levels));
    ASSERT_EQ(levels.size(), 16u);
    EXPECT_EQ(levels[0], 0u);
    EXPECT_EQ(levels[1], 0x100u);
    EXPECT_EQ(levels[14], 7u);
    EXPECT_EQ(levels[15], 0x107u);

    // One bad pair refuses the whole request, and the levels from the call before are cleared.
    EXPECT_FALSE(card.GetAudioMixerOutputLevels({KVX3_AudioChannel3_4, KVX3AudioChannelPair(9)}, levels));
    EXPECT_TRUE(levels.empty());

    EXPECT_TRUE(card.GetAudioMixerInputLevels(kMain, {KVX3_AudioChannel15_16, KVX3_AudioChannel1_2}, levels));
    // The pairs were given in reverse, but the result is in ascending order: pair 1-2 with 0x20
    // and 0x200, then pair 15-16 with 0x27 and 0x207.
    EXPECT_EQ(levels, (KVX3AudioLevels{0x20, 0x200, 0x27, 0x207}));
    EXPECT_TRUE(card.GetAudioMixerInputLevels(kAux2, {KVX3_AudioChannel1_2}, levels));
    EXPECT_EQ(levels, (KVX3AudioLevels{0x44, 0x33}));
    // For an aux input the empty set means its single pair, from register 2318. Asking for pair
    // 3-4 below is refused.
    EXPECT_TRUE(card.GetAudioMixerInputLevels(kAux1, {}, levels));
    EXPECT_EQ(levels, (KVX3AudioLevels{0x22, 0x11}));
    EXPECT_FALSE(card.GetAudioMixerInputLevels(kAux1, {KVX3_AudioChannel3_4}, levels));
    EXPECT_TRUE(levels.empty());

    // A failed read of one level word fails the call and keeps two zeros per pair.
    ASSERT_TRUE(mBoard->FailRegister(2329, 1, EIO));
    EXPECT_FALSE(card.GetAudioMixerOutputLevels({KVX3_AudioChannel1_2, KVX3_AudioChannel3_4}, levels));
    // Pair 1-2 could be read and its second channel stands at 0x100, yet it is zero here as well.
    // After a failure no level is usable, although the size still fits the request.
    EXPECT_EQ(levels, (KVX3AudioLevels{0, 0, 0, 0}));
    mBoard->ClearInjections();
}

TEST_F(AudioMixerTest, WithoutTheMixerEverythingButTheSampleCountIsRefused)
{
    CKVX3Card card(0);
    // Takes away the bit that reports the mixer and leaves the rest of register 267 alone.
    ASSERT_TRUE(mBoard->Poke(267, 0, 0x40000, 18));
    // The outputs start with content, so the checks show that each refused getter resets what it
    // was given.
    KVX3AudioLevels levels{1};
    uint32_t gain = 5;
    KVX3AudioChannelsMuted16 muted(3);
    EXPECT_FALSE(card.SetAudioMixerOutputGain(1));
    EXPECT_FALSE(card.GetAudioMixerOutputGain(gain));
    EXPECT_EQ(gain, 0u);
    EXPECT_FALSE(card.SetAudioMixerInputAudioSystem(kMain, KVX3_AUDIOSYSTEM_1));
    EXPECT_FALSE(card.GetAudioMixerOutputChannelsMute(muted));
    EXPECT_TRUE(muted.none());
    EXPECT_FALSE(card.GetAudioMixerOutputLevels({}, levels));
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(peek(2312), 0u);
    // The sample count setter does not ask for the mixer, so it still succeeds.
    EXPECT_TRUE(card.SetAudioMixerLevelsSampleCount(1024));
}

}  // namespace audiomixertest
