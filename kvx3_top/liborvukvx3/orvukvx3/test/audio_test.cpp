// Audio system control on the simulated board (the product model: one audio system, the
// audio mixer, stacked audio buffers): every single field, channel count, rate, buffer
// geometry, loop-back, input source and embedded input, the SDI outputs' audio systems, start
// and stop with the memory overlap warning, and where the buffers lie in device memory.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "audio_fixture.h"
#include "kvx3audiofields.h"
#include "kvx3card.h"

namespace audiotest {

// Request number handed to logOf to pick out writes. A refused call must leave this list empty,
// which is stronger than finding the register unchanged.
constexpr uint32_t kWriteReq = 48;

class AudioTest : public drivertest::CardRegisterTest
{
protected:
    void SetUp() override
    {
        CardRegisterTest::SetUp();
        // The overlap test below expects its report under this debug unit, so the unit gets a
        // destination before the test body starts.
        ORVUDebug::SetDestination(ORVU_DebugUnit_AudioGeneric, 1);
    }
};


// One field, driven in both directions: set writes value and the raw register is checked, then the
// register is poked and get must return the same value.
struct FieldRow
{
    const char* name;
    // The mask is in register position and value is not shifted. Analog level 3 with shift 29
    // therefore fills the mask 0x60000000.
    uint32_t reg, mask, shift;
    uint32_t value;
    bool accepted;  // false: refused, the register keeps its bits
    std::function<bool(CKVX3Card&, uint32_t)> set;
    std::function<bool(CKVX3Card&, uint32_t&)> get;  // may be empty
};

using C = CKVX3Card;
using S = KVX3AudioSystem;

// Wraps a setter that takes the system first into the uniform callable of the table. The template
// argument spelled out in the rows fixes the exact member signature, so an overloaded name
// resolves to the form with this parameter order.
template <typename T>
std::function<bool(C&, uint32_t)> sysSet(bool (C::*f)(S, T), S s)
{
    // Captures by value, because the callable outlives this function. The cast also lets a number
    // outside an enumeration, such as encoded mode 2, reach the setter's own range check.
    return [=](C& c, uint32_t v) { return (c.*f)(s, T(v)); };
}
// Same as sysSet for setters with the value before the system. The parameter order is part of the
// member pointer's type, so one wrapper cannot serve both.
template <typename T>
std::function<bool(C&, uint32_t)> sysSetRev(bool (C::*f)(T, S), S s)
{
    return [=](C& c, uint32_t v) { return (c.*f)(T(v), s); };
}
// A pointer to a member taking const bool& does not convert to one taking bool, hence a wrapper of
// its own.
std::function<bool(C&, uint32_t)> sysSetConstBool(bool (C::*f)(S, const bool&), S s)
{
    return [=](C& c, uint32_t v) { const bool b = v != 0; return (c.*f)(s, b); };
}
template <typename T>
std::function<bool(C&, uint32_t&)> sysGet(bool (C::*f)(S, T&), S s)
{
    // The result goes to out even when the getter fails, so a caller has to look at the returned
    // bool before trusting out.
    return [=](C& c, uint32_t& out) { T v{}; const bool ok = (c.*f)(s, v); out = uint32_t(v); return ok; };
}
template <typename T>
std::function<bool(C&, uint32_t&)> sysGetRev(bool (C::*f)(T&, S), S s)
{
    return [=](C& c, uint32_t& out) { T v{}; const bool ok = (c.*f)(v, s); out = uint32_t(v); return ok; };
}

// Runs every row on a single card. Rows share registers, for example 24 and 25, so each row clears
// its register first and does not depend on the one before.
TEST_F(AudioTest, SingleFieldsRoundTripAndRefusals)
{
    CKVX3Card card(0);
    const S s0 = KVX3_AUDIOSYSTEM_1, s1 = KVX3_AUDIOSYSTEM_2, s2 = KVX3_AUDIOSYSTEM_3, s3 = KVX3_AUDIOSYSTEM_4;
    const S s4 = KVX3_AUDIOSYSTEM_5, s5 = KVX3_AUDIOSYSTEM_6, s6 = KVX3_AUDIOSYSTEM_7, s7 = KVX3_AUDIOSYSTEM_8;
    // The register changes with the system as well as the field: systems 1, 2, 3 and 8 have their
    // control word at 24, 240, 278 and 452. Refused rows cover an invalid system or channel, a
    // value too large for its field (0x2000 needs 14 bits, the delay has 13), a system beyond the
    // stacked buffers and a missing feature.
    const FieldRow rows[] = {
        {"capture enable", 24, 0x1, 0, 1, true, sysSet<bool>(&C::SetAudioCaptureEnable, s0), sysGet<bool>(&C::GetAudioCaptureEnable, s0)},
        {"capture enable, system 9", 24, 0x1, 0, 1, false, sysSet<bool>(&C::SetAudioCaptureEnable, KVX3_AUDIOSYSTEM_INVALID), nullptr},
        {"20-bit mode needs IP video", 24, 0x4, 2, 1, false, sysSet<bool>(&C::SetAudio20BitMode, s0), sysGet<bool>(&C::GetAudio20BitMode, s0)},
        {"pause", 278, 0x800, 11, 1, true, sysSet<bool>(&C::SetAudioOutputPause, s2), sysGet<bool>(&C::GetAudioOutputPause, s2)},
        {"encoded mode", 452, 0x80000, 19, 1, true, sysSetRev<KVX3EncodedAudioMode>(&C::SetEncodedAudioMode, s7), sysGetRev<KVX3EncodedAudioMode>(&C::GetEncodedAudioMode, s7)},
        {"encoded mode 2", 452, 0x80000, 19, 2, false, sysSetRev<KVX3EncodedAudioMode>(&C::SetEncodedAudioMode, s7), nullptr},
        {"multi-link", 24, 0x800000, 23, 1, true, sysSet<bool>(&C::SetMultiLinkAudioMode, s0), sysGet<bool>(&C::GetMultiLinkAudioMode, s0)},
        {"analog level", 240, 0x60000000, 29, 3, true, sysSetRev<KVX3AudioLevel>(&C::SetAudioAnalogLevel, s1), sysGetRev<KVX3AudioLevel>(&C::GetAudioAnalogLevel, s1)},
        {"analog level 4", 240, 0x60000000, 29, 4, false, sysSetRev<KVX3AudioLevel>(&C::SetAudioAnalogLevel, s1), nullptr},
        {"embedded clock", 441, 0x400000, 22, 1, true, sysSetRev<KVX3EmbeddedAudioClock>(&C::SetEmbeddedAudioClock, s4), sysGetRev<KVX3EmbeddedAudioClock>(&C::GetEmbeddedAudioClock, s4)},
        {"whole system non-PCM", 25, 0x20000, 17, 1, true, sysSet<bool>(&C::SetAudioPCMControl, s0), sysGet<bool>(&C::GetAudioPCMControl, s0)},
        {"erase mode", 241, 0x80000, 19, 1, true, sysSetConstBool(&C::SetAudioOutputEraseMode, s1), sysGet<bool>(&C::GetAudioOutputEraseMode, s1)},
        {"erase mode beyond the buffers", 280, 0x80000, 19, 1, false, sysSetConstBool(&C::SetAudioOutputEraseMode, s2), sysGet<bool>(&C::GetAudioOutputEraseMode, s2)},
        {"AES sync bit", 25, 0x40000, 18, 1, true, sysSetConstBool(&C::SetAudioOutputAESSyncModeBit, s0), sysGet<bool>(&C::GetAudioOutputAESSyncModeBit, s0)},
        {"AES sync bit beyond the buffers", 281, 0x40000, 18, 1, false, sysSetConstBool(&C::SetAudioOutputAESSyncModeBit, s3), nullptr},
        {"play-capture mode", 267, 0x80, 7, 1, true, sysSet<bool>(&C::SetAudioPlayCaptureModeEnable, s3), sysGet<bool>(&C::GetAudioPlayCaptureModeEnable, s3)},
        {"input delay", 493, 0x1FFF, 0, 0x1ABC, true, sysSet<uint32_t>(&C::SetAudioInputDelay, s5), sysGet<uint32_t>(&C::GetAudioInputDelay, s5)},
        {"output delay", 494, 0x1FFF0000, 16, 0x1FFF, true, sysSet<uint32_t>(&C::SetAudioOutputDelay, s6), sysGet<uint32_t>(&C::GetAudioOutputDelay, s6)},
        {"delay of 14 bits", 494, 0x1FFF0000, 16, 0x2000, false, sysSet<uint32_t>(&C::SetAudioOutputDelay, s6), nullptr},
        {"source word", 280, 0xFFFFFFFF, 0, 0xC00109, true,
         [](C& c, uint32_t v) { return c.WriteAudioSource(v, KVX3_CHANNEL3); },
         [](C& c, uint32_t& v) { return c.ReadAudioSource(v, KVX3_CHANNEL3); }},
        {"source word, channel 9", 25, 0xFFFFFFFF, 0, 1, false, [](C& c, uint32_t v) { return c.WriteAudioSource(v, KVX3Channel(8)); }, nullptr},
        {"suspend host audio", 10374, 0xFFFFFFFF, 0, 1, true,
         [](C& c, uint32_t v) { return c.SetSuspendHostAudio(v != 0); },
         [](C& c, uint32_t& v) { bool b = false; const bool ok = c.GetSuspendHostAudio(b); v = b; return ok; }},
    };
    for (const FieldRow& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Starting from zero makes the refused case visible: a refused setter must leave the field
        // at 0.
        ASSERT_TRUE(mBoard->Poke(r.reg, 0));
        EXPECT_EQ(r.set(card, r.value), r.accepted);
        EXPECT_EQ(peek(r.reg, r.mask, r.shift), r.accepted ? r.value : 0u);
        if (!r.get)
            continue;
        // The value is shifted here already, so the last argument, Poke's own shift, is 0. The
        // field is filled for refused rows too: the 20-bit mode bit is then 1, and the getter must
        // still refuse.
        ASSERT_TRUE(mBoard->Poke(r.reg, r.value << r.shift, r.mask, 0));
        // No row has this value, so a match further down proves that the getter's result arrived.
        uint32_t out = 0xABCD;
        // A getter refuses wherever its setter does, so one flag serves both directions.
        EXPECT_EQ(r.get(card, out), r.accepted);
        if (r.accepted)
        {
            EXPECT_EQ(out, r.value);
        }
    }
}

TEST_F(AudioTest, ReadOnlyWordsAndDefaults)
{
    CKVX3Card card(0);
    // Three different values, so a reader that picks the wrong register is caught by its result.
    ASSERT_TRUE(mBoard->Poke(27, 0x1234));
    ASSERT_TRUE(mBoard->Poke(454, 0x5678));
    ASSERT_TRUE(mBoard->Poke(28, 0x9ABC));
    uint32_t v = 0;
    EXPECT_TRUE(card.ReadAudioLastIn(v, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(v, 0x1234u);
    EXPECT_TRUE(card.ReadAudioLastOut(v, KVX3_AUDIOSYSTEM_8));
    EXPECT_EQ(v, 0x5678u);
    // The timer asked for system 5 comes from register 28, beside system 1's registers, and not
    // from the neighbourhood of 441, where system 5 has its control word.
    EXPECT_TRUE(card.GetRawAudioTimer(v, KVX3_AUDIOSYSTEM_5));
    EXPECT_EQ(v, 0x9ABCu);
    // The register-level readers by channel take the audio system of the same number.
    EXPECT_TRUE(card.ReadAudioLastIn(v, KVX3_CHANNEL1));
    EXPECT_EQ(v, 0x1234u);

    // Preset to a valid value, so the check shows that a failing getter overwrites its output with
    // the invalid enumerator.
    KVX3AudioLoopBack loop = KVX3_AUDIO_LOOPBACK_ON;
    EXPECT_FALSE(card.GetAudioLoopBack(loop, KVX3_AUDIOSYSTEM_INVALID));
    EXPECT_EQ(loop, KVX3_AUDIO_LOOPBACK_INVALID);
    // Preset to true for the same reason: the refusal for system 3 must reset the flag to false.
    bool flag = true;
    EXPECT_FALSE(card.GetAudioOutputEraseMode(KVX3_AUDIOSYSTEM_3, flag));
    EXPECT_FALSE(flag);

    // The answer follows bit 1 of register 67, which StartAndStop also sets before it may ask for
    // a start that waits.
    EXPECT_FALSE(card.CanDoAudioWaitForVBI());
    ASSERT_TRUE(mBoard->Poke(67, 0x2));
    EXPECT_TRUE(card.CanDoAudioWaitForVBI());
}

TEST_F(AudioTest, ChannelCount)
{
    CKVX3Card card(0);
    // Empties the request log, so that the check after the refused count sees writes of that call
    // alone.
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetNumberAudioChannels(12, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(logOf(kWriteReq).empty());

    uint32_t count = 0;
    EXPECT_TRUE(card.SetNumberAudioChannels(16, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(24, 0x100000, 20), 1u);
    EXPECT_TRUE(card.GetNumberAudioChannels(count, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(count, 16u);
    EXPECT_TRUE(card.SetNumberAudioChannels(8, KVX3_AUDIOSYSTEM_1));
    // The mask takes bits 16 and 20 together, which land in bits 0 and 4 after the shift. The
    // result 0x1 means bit 16 is set and bit 20, left over from 16 channels, is cleared; a
    // leftover would give 0x11.
    EXPECT_EQ(peek(24, 0x110000, 16), 0x1u);
    EXPECT_TRUE(card.GetNumberAudioChannels(count, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(count, 8u);
    // Going down from 8 to 6 has to change the register again, or the getter would still report 8.
    EXPECT_TRUE(card.SetNumberAudioChannels(6, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(card.GetNumberAudioChannels(count, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(count, 6u);

    // Set form: every member, ascending; an empty set touches nothing.
    EXPECT_TRUE(card.SetNumberAudioChannels(8, KVX3AudioSystemSet{KVX3_AUDIOSYSTEM_2, KVX3_AUDIOSYSTEM_8}));
    EXPECT_EQ(peek(240, 0x10000, 16), 1u);
    EXPECT_EQ(peek(452, 0x10000, 16), 1u);
    // One invalid member makes the whole call return false, but the valid system 3 is still
    // written. A caller cannot take false to mean that nothing changed.
    EXPECT_FALSE(card.SetNumberAudioChannels(8, KVX3AudioSystemSet{KVX3_AUDIOSYSTEM_3, KVX3_AUDIOSYSTEM_INVALID}));
    EXPECT_EQ(peek(278, 0x10000, 16), 1u);
    mBoard->ResetCounters();
    // An empty set counts as success, so the log and not the return value shows that no register
    // was written.
    EXPECT_TRUE(card.SetNumberAudioChannels(8, KVX3AudioSystemSet{}));
    EXPECT_TRUE(card.SetAudioLoopBack(KVX3_AUDIO_LOOPBACK_ON, KVX3AudioSystemSet{}));
    EXPECT_TRUE(logOf(kWriteReq).empty());
}

TEST_F(AudioTest, Rate)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    // Rate 2 is refused on system 1 though system 2 accepts it below, and rate 3 is refused on
    // system 2. Both refusals come before any write.
    EXPECT_FALSE(card.SetAudioRate(KVX3AudioRate(2), KVX3_AUDIOSYSTEM_1));
    EXPECT_FALSE(card.SetAudioRate(KVX3AudioRate(3), KVX3_AUDIOSYSTEM_2));
    EXPECT_TRUE(logOf(kWriteReq).empty());

    // Bit 18 is set beforehand, so rate 2 has to clear it and not merely leave it at 0.
    ASSERT_TRUE(mBoard->Poke(240, 0x40000));
    // The rate is spread over two registers: 2 sets bit 1 of register 115 and clears bit 18 of
    // register 240, while 1 does the reverse.
    EXPECT_TRUE(card.SetAudioRate(KVX3AudioRate(2), KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(peek(240, 0x40000, 18), 0u);
    EXPECT_EQ(peek(115, 0x2, 1), 1u);
    KVX3AudioRate rate = KVX3AudioRate(0);
    EXPECT_TRUE(card.GetAudioRate(rate, KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(uint32_t(rate), 2u);

    EXPECT_TRUE(card.SetAudioRate(KVX3AudioRate(1), KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(peek(240, 0x40000, 18), 1u);
    EXPECT_EQ(peek(115, 0x2, 1), 0u);
    EXPECT_TRUE(card.GetAudioRate(rate, KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(uint32_t(rate), 1u);

    // Bit 18 of register 240 is still set from rate 1, so now both rate bits are on. The setter
    // leaves no such state, and the getter refuses it instead of preferring one bit.
    ASSERT_TRUE(mBoard->Poke(115, 0x2));
    rate = KVX3AudioRate(0);
    EXPECT_FALSE(card.GetAudioRate(rate, KVX3_AUDIOSYSTEM_2));
    EXPECT_EQ(uint32_t(rate), 0u);
}

TEST_F(AudioTest, BufferSizeAndGeometry)
{
    CKVX3Card card(0);
    // Stacked audio: always big, whatever bit 31 says.
    EXPECT_FALSE(card.SetAudioBufferSize(KVX3_AUDIO_BUFFER_STANDARD, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(card.SetAudioBufferSize(KVX3_AUDIO_BUFFER_BIG, KVX3_AUDIOSYSTEM_1));
    // Clears bit 31, which would mean a standard buffer on a model without stacked audio. The
    // preset of size below makes sure that the big size comes from the call.
    ASSERT_TRUE(mBoard->Poke(24, 0));
    KVX3AudioBufferSize size = KVX3_AUDIO_BUFFER_STANDARD;
    EXPECT_TRUE(card.GetAudioBufferSize(size, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(size, KVX3_AUDIO_BUFFER_BIG);
    uint32_t wrap = 0, offset = 0;
    EXPECT_TRUE(card.GetAudioWrapAddress(wrap, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(card.GetAudioReadOffset(offset, KVX3_AUDIOSYSTEM_1));
    // The big buffer's read offset is 4 MiB, and the wrap address lies 0x4000 bytes below it:
    // 0x400000 - 0x4000 = 0x3FC000.
    EXPECT_EQ(wrap, 0x3FC000u);
    EXPECT_EQ(offset, 0x400000u);

    // Without stacked audio both sizes are accepted, and the geometry follows the size that was
    // set last.
    UnlistedModelCard plain;
    EXPECT_TRUE(plain.SetAudioBufferSize(KVX3_AUDIO_BUFFER_STANDARD, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(24, 0x80000000, 31), 0u);
    EXPECT_TRUE(plain.GetAudioWrapAddress(wrap, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(plain.GetAudioReadOffset(offset, KVX3_AUDIOSYSTEM_1));
    // The standard buffer has a read offset of 1 MiB and wraps 0x1000 bytes below it: 0x100000 -
    // 0x1000 = 0xFF000.
    EXPECT_EQ(wrap, 0xFF000u);
    EXPECT_EQ(offset, 0x100000u);
    EXPECT_TRUE(plain.SetAudioBufferSize(KVX3_AUDIO_BUFFER_BIG, KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(plain.GetAudioWrapAddress(wrap, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(wrap, 0x3FC000u);
    EXPECT_FALSE(plain.GetAudioWrapAddress(wrap, KVX3_AUDIOSYSTEM_INVALID));
}

TEST_F(AudioTest, LoopBackSetsTheBoardReferenceClockFirst)
{
    CKVX3Card card(0);
    // Bit 22 is the embedded clock selection. It starts at the video input, so switching loop-back
    // on has to clear it in register 25 besides setting bit 3 in register 24.
    ASSERT_TRUE(mBoard->Poke(25, 0x400000));
    EXPECT_TRUE(card.SetAudioLoopBack(KVX3_AUDIO_LOOPBACK_ON, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(25, 0x400000, 22), 0u);
    EXPECT_EQ(peek(24, 0x8, 3), 1u);
    KVX3AudioLoopBack loop = KVX3_AUDIO_LOOPBACK_INVALID;
    EXPECT_TRUE(card.GetAudioLoopBack(loop, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(loop, KVX3_AUDIO_LOOPBACK_ON);
    // The invalid enumerator is refused, and loop-back stays on as it was.
    EXPECT_FALSE(card.SetAudioLoopBack(KVX3_AUDIO_LOOPBACK_INVALID, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(24, 0x8, 3), 1u);
}

TEST_F(AudioTest, EmbeddedInputAndInputSource)
{
    CKVX3Card card(0);
    // Bit 16 starts at 1, so selecting input 7 has to clear it while setting bit 23.
    ASSERT_TRUE(mBoard->Poke(25, 0x10000));
    EXPECT_TRUE(card.SetEmbeddedAudioInput(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_7, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(25, 0x10000, 16), 0u);
    EXPECT_EQ(peek(25, 0x800000, 23), 1u);
    // Two video inputs: only bit 16 is read back.
    KVX3EmbeddedAudioInput input = KVX3_EMBEDDED_AUDIO_INPUT_INVALID;
    EXPECT_TRUE(card.GetEmbeddedAudioInput(input, KVX3_AUDIOSYSTEM_1));
    // Input 7 was written, yet input 1 is reported: the 0 in bit 16 is all this model looks at.
    EXPECT_EQ(input, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1);
    EXPECT_TRUE(card.SetEmbeddedAudioInput(KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(peek(25, 0x810000, 16), 0x81u);  // bit 23 left as it was
    EXPECT_FALSE(card.SetEmbeddedAudioInput(KVX3_EMBEDDED_AUDIO_INPUT_INVALID, KVX3_AUDIOSYSTEM_1));

    // AES: code 0, neither the input nor the clock is touched.
    ASSERT_TRUE(mBoard->Poke(25, 0xFFFF));
    EXPECT_TRUE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, KVX3_AUDIO_AES, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2));
    EXPECT_EQ(peek(25), 0u);
    // HDMI: code 10, then the embedded input and the clock from the video input.
    EXPECT_TRUE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, KVX3_AUDIO_HDMI, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2));
    // The sum of three fields: code 10 is 0xA, embedded input 2 sets bit 16 (0x10000), and the
    // video input clock sets bit 22 (0x400000).
    EXPECT_EQ(peek(25), 0x41000Au);
    KVX3AudioSource source = KVX3_AUDIO_EMBEDDED;
    EXPECT_TRUE(card.GetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, source, input));
    EXPECT_EQ(source, KVX3_AUDIO_HDMI);
    // Bit 16 does hold input 2 here, but for a source other than embedded the getter reports no
    // input.
    EXPECT_EQ(input, KVX3_EMBEDDED_AUDIO_INPUT_INVALID);

    const struct { KVX3AudioSource source; uint32_t code; } codes[] = {
        {KVX3_AUDIO_EMBEDDED, 1}, {KVX3_AUDIO_ANALOG, 9}, {KVX3_AUDIO_MIC, 11}};
    for (const auto& c : codes)
    {
        // Uses system 2, whose source word is register 241, so the codes are checked on a second
        // register as well.
        EXPECT_TRUE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_2, c.source, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2));
        EXPECT_EQ(peek(241, 0xFFFF, 0), c.code);
        EXPECT_TRUE(card.GetAudioSystemInputSource(KVX3_AUDIOSYSTEM_2, source, input));
        EXPECT_EQ(source, c.source);
        // The input is read back for the embedded source only.
        EXPECT_EQ(input, c.source == KVX3_AUDIO_EMBEDDED ? KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_2
                                                         : KVX3_EMBEDDED_AUDIO_INPUT_INVALID);
    }

    // The embedded-input step fails: the call reports it.
    EXPECT_FALSE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, KVX3_AUDIO_EMBEDDED, KVX3EmbeddedAudioInput(9)));
    // Bounds: source 5, system at capability 2046 (one system plus two for the mixer).
    EXPECT_FALSE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, KVX3_AUDIO_SOURCE_INVALID, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1));
    EXPECT_FALSE(card.SetAudioSystemInputSource(KVX3_AUDIOSYSTEM_4, KVX3_AUDIO_AES, KVX3_EMBEDDED_AUDIO_INPUT_VIDEO_1));
    // Code 5 belongs to none of the five sources. The getter fails and marks the source invalid,
    // which until now held the microphone from the last round of the loop.
    ASSERT_TRUE(mBoard->Poke(25, 5));
    EXPECT_FALSE(card.GetAudioSystemInputSource(KVX3_AUDIOSYSTEM_1, source, input));
    EXPECT_EQ(source, KVX3_AUDIO_SOURCE_INVALID);
    EXPECT_EQ(input, KVX3_EMBEDDED_AUDIO_INPUT_INVALID);
}

TEST_F(AudioTest, SDIOutputAudioSystems)
{
    CKVX3Card card(0);
    // Audio system value 2 on output 1: bit 18 = 0, bit 28 = 1, bit 30 = 0.
    ASSERT_TRUE(mBoard->Poke(129, 0x40040000));
    EXPECT_TRUE(card.SetSDIOutputAudioSystem(KVX3_CHANNEL1, KVX3_AUDIOSYSTEM_3));
    // The system's bits are scattered over the word. Value 2 is bit 28 alone, so the call also had
    // to clear the preset bits 30 and 18.
    EXPECT_EQ(peek(129), 0x10000000u);
    KVX3AudioSystem s = KVX3_AUDIOSYSTEM_1;
    EXPECT_TRUE(card.GetSDIOutputAudioSystem(KVX3_CHANNEL1, s));
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_3);
    // Data stream 2 of output 2, through the set form: bits 19, 29, 31.
    EXPECT_TRUE(card.SetSDIOutputAudioSystem(KVX3ChannelSet{KVX3_CHANNEL2}, KVX3_AUDIOSYSTEM_2, true));
    // Data stream 2 has its own three bits, each one above its counterpart for stream 1. System 2
    // has value 1, whose low bit is bit 31.
    EXPECT_EQ(peek(130), 0x80000000u);
    EXPECT_TRUE(card.GetSDIOutputDS2AudioSystem(KVX3_CHANNEL2, s));
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_2);
    // Output 3 is beyond the model's two; audio system 4 beyond capability 2046.
    EXPECT_FALSE(card.SetSDIOutputAudioSystem(KVX3_CHANNEL3, KVX3_AUDIOSYSTEM_1));
    // The output still held system 2 from the line above, so the check that follows proves that
    // failure overwrites it.
    EXPECT_FALSE(card.GetSDIOutputAudioSystem(KVX3_CHANNEL3, s));
    EXPECT_EQ(s, KVX3_AUDIOSYSTEM_INVALID);
    EXPECT_FALSE(card.SetSDIOutputAudioSystem(KVX3_CHANNEL1, KVX3_AUDIOSYSTEM_4));
    // The refused system 4 leaves the earlier selection of system 3 in place.
    EXPECT_EQ(peek(129), 0x10000000u);
}

TEST_F(AudioTest, StartAndStop)
{
    CKVX3Card card(0);
    // Bit 9 holds the output stopped and bit 8 the input, so 0x300 is both at rest.
    ASSERT_TRUE(mBoard->Poke(24, 0x300));
    // Waiting for the vertical interrupt is asked for, but bit 1 of register 67 is not set yet.
    // The start fails as a whole instead of going ahead without the wait.
    EXPECT_FALSE(card.StartAudioOutput(KVX3_AUDIOSYSTEM_1, true));
    EXPECT_EQ(peek(24), 0x300u);

    ASSERT_TRUE(mBoard->Poke(67, 0x2));
    EXPECT_TRUE(card.StartAudioOutput(KVX3_AUDIOSYSTEM_1, true));
    // 0x300 loses bit 9, which starts the output, and gains bit 14 for the wait. Bit 8 stays, so
    // the input is still stopped.
    EXPECT_EQ(peek(24), 0x4100u);
    bool running = false;
    EXPECT_TRUE(card.IsAudioOutputRunning(KVX3_AUDIOSYSTEM_1, running));
    EXPECT_TRUE(running);
    EXPECT_TRUE(card.IsAudioInputRunning(KVX3_AUDIOSYSTEM_1, running));
    EXPECT_FALSE(running);
    EXPECT_TRUE(card.StartAudioInput(KVX3_AUDIOSYSTEM_1, false));
    // Starting the input without the wait clears bit 8 and leaves bit 14 as the output start set
    // it.
    EXPECT_EQ(peek(24), 0x4000u);
    EXPECT_TRUE(card.StopAudioOutput(KVX3_AUDIOSYSTEM_1));
    EXPECT_TRUE(card.StopAudioInput(KVX3_AUDIOSYSTEM_1));
    // Both stop bits return, 0x200 + 0x100, and bit 14 survives the stops.
    EXPECT_EQ(peek(24), 0x4300u);
    EXPECT_FALSE(card.StartAudioInput(KVX3_AUDIOSYSTEM_INVALID, false));
}

TEST_F(AudioTest, OverlapWarningText)
{
    // Its address gives the 16 hexadecimal digits in the text. They differ between runs, so the
    // tests match a pattern and not a fixed string.
    const int anchor = 0;
    // The range is inclusive: first frame 5 with 3 frames ends at 5 + 3 - 1 = 7. The regex must
    // match the whole string, so the leading blank counts too.
    const std::regex three(R"( [0-9A-F]{16}::StartAudioInput: Aud1 memory overlap/interference: )"
                           R"(8MB Frms 005-007: Aud1 Write, Ch1 Write)");
    EXPECT_TRUE(std::regex_match(KVX3AudioOverlapWarning(&anchor, "StartAudioInput", KVX3_AUDIOSYSTEM_1, 5, 3,
                                                         "Aud1 Write, Ch1 Write"), three));
    // A single frame takes another form, with "Frm", two blanks and no range.
    const std::regex one(R"( [0-9A-F]{16}::StartAudioOutput: Aud8 memory overlap/interference: 8MB Frm  031: x)");
    EXPECT_TRUE(std::regex_match(KVX3AudioOverlapWarning(&anchor, "StartAudioOutput", KVX3_AUDIOSYSTEM_8, 31, 1, "x"), one));
}

// Frame N of a channel at N x 8 MiB, as the board lays out 8 MiB frames.
struct EightMiBFramesCard : CKVX3Card
{
    EightMiBFramesCard() : CKVX3Card(0) {}
    // Replaces the card's own frame lookup, so the tests know where every frame lies whatever the
    // channel or its format.
    bool GetDeviceFrameInfo(uint16_t frame, KVX3Channel, uint32_t& frameSize, bool& multiFormat, bool& quad,
                            bool& quadQuad, bool& squares, bool& tsi, uint64_t& address, uint64_t& length) override
    {
        frameSize = 0x800000;
        multiFormat = quad = quadQuad = squares = tsi = false;
        // The cast must come before the multiplication. Frame 495 gives 0xF7800000, which would
        // overflow a 32-bit int.
        address = uint64_t(frame) * 0x800000;
        length = 0x800000;
        return true;
    }
};

TEST_F(AudioTest, StartWarnsWhenAFrameStoreSharesTheBuffer)
{
    EightMiBFramesCard card;
    // Audio system 1's buffer is the 8 MiB block 495 at the top of memory.
    EXPECT_TRUE(card.StartAudioOutput(KVX3_AUDIOSYSTEM_1));
    // Channel 1 does not show frame 495 yet, so the same start that warns below must be silent
    // here.
    EXPECT_EQ(countReports("memory overlap/interference"), 0u) << allReports();

    // The frame store has to be in display mode, on frame 495 and enabled to count as reading the
    // block. 495 x 0x800000 is 0xF7800000, the start of system 1's buffer.
    ASSERT_TRUE(card.SetMode(KVX3_CHANNEL1, KVX3_MODE_DISPLAY));
    ASSERT_TRUE(card.SetOutputFrame(KVX3_CHANNEL1, 495));
    ASSERT_TRUE(card.EnableChannel(KVX3_CHANNEL1));
    clearReports();
    // The overlap is reported but does not stop the start, so the call still returns true.
    EXPECT_TRUE(card.StartAudioOutput(KVX3_AUDIOSYSTEM_1));
    const std::regex text(R"( [0-9A-F]{16}::StartAudioOutput: Aud1 memory overlap/interference: )"
                          R"(8MB Frm  495: Aud1 Read, Ch1 Read)");
    size_t matches = 0;
    for (const drivertest::Report& r : reports())
        if (std::regex_match(r.text, text))
        {
            ++matches;
            EXPECT_EQ(r.unit, int32_t(ORVU_DebugUnit_AudioGeneric));
            EXPECT_EQ(r.severity, int32_t(ORVU_DebugSeverity_Warning));
        }
    // Exactly one report is expected per start; a duplicate fails just as a missing one does.
    EXPECT_EQ(matches, 1u) << allReports();
}

TEST_F(AudioTest, MemoryOffsetsAndDMA)
{
    CKVX3Card card(0);
    uint32_t address = 1;
    EXPECT_TRUE(card.GetAudioMemoryOffset(0, address, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(address, 0xF7800000u);
    EXPECT_TRUE(card.GetAudioMemoryOffset(0x100, address, KVX3_AUDIOSYSTEM_2));
    // System 2's block lies 8 MiB below system 1's, at 0xF7000000, and the requested offset of
    // 0x100 is added.
    EXPECT_EQ(address, 0xF7000100u);
    // The last argument selects the capture half, which begins 4 MiB into the block: 0xF7800000 +
    // 0x400000.
    EXPECT_TRUE(card.GetAudioMemoryOffset(0, address, KVX3_AUDIOSYSTEM_1, true));
    EXPECT_EQ(address, 0xF7C00000u);
    // Capability 2047: one audio system plus one for the mixer.
    EXPECT_FALSE(card.GetAudioMemoryOffset(0, address, KVX3_AUDIOSYSTEM_3));
    EXPECT_EQ(address, 0u);
    // A model with no frame buffers has no last frame buffer to hold the audio.
    UnlistedModelCard plain;
    // Address is already 0 from the failure above, so it is set to 1 again to show that this
    // failure writes 0 too.
    address = 1;
    EXPECT_FALSE(plain.GetAudioMemoryOffset(0, address, KVX3_AUDIOSYSTEM_1));
    EXPECT_EQ(address, 0u);

    std::vector<uint32_t> out(16), in(16, 0);
    // Every word differs, so a shifted or partly copied transfer cannot pass.
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = 0xA0000000u + i;
    EXPECT_TRUE(card.DMAWriteAudio(KVX3_AUDIOSYSTEM_1, out.data(), 0x40, 64));
    std::vector<uint32_t> onBoard(16);
    // Looks at device memory directly, at buffer start plus 0x40. A round trip alone would also
    // succeed if write and read shared the same wrong address.
    ASSERT_TRUE(mBoard->ReadMemory(0xF7800040u, onBoard.data(), 64));
    EXPECT_EQ(onBoard, out);
    EXPECT_TRUE(card.DMAReadAudio(KVX3_AUDIOSYSTEM_1, in.data(), 0x40, 64));
    EXPECT_EQ(in, out);
    // A null buffer, a length of zero and a system without a buffer are each refused.
    EXPECT_FALSE(card.DMAReadAudio(KVX3_AUDIOSYSTEM_1, nullptr, 0, 64));
    EXPECT_FALSE(card.DMAReadAudio(KVX3_AUDIOSYSTEM_1, in.data(), 0, 0));
    EXPECT_FALSE(card.DMAWriteAudio(KVX3_AUDIOSYSTEM_3, out.data(), 0, 64));
}

}  // namespace audiotest
