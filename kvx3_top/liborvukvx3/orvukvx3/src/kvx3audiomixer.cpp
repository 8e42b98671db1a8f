// Audio mixer of the card (three inputs, each fed by an audio system, mixed into one output
// with gains, mutes and level meters), the headphone gain and the analog monitor source.
#include "kvx3card.h"

#include "kvx3audiofields.h"
#include "kvx3devicefeatures.h"

namespace {

enum : uint32_t
{
    kMixRegMixerInputSelects = 2304,
    kMixRegMixerChannelSelect = 2308,
    kMixRegMixerMutes = 2309,
    kMixRegMixerOutputGain1 = 2312,
    kMixRegMixerOutputGain2 = 2313,
    kMixRegMixerAux1InputLevels = 2318,
    kMixRegMixerMainInputLevels = 2320,
    kMixRegMixerMainOutputLevels = 2328,
    kMixRegHeadphoneGain = 2368,
    kMixRegAudioOutputSourceMap = 190,
};

constexpr uint32_t kMixerInputs = 3;
constexpr uint32_t kMixerPairs = 8;

// Per mixer input (main, aux 1, aux 2).
constexpr KVX3RegField kInputSystem[kMixerInputs] = {KVX3Bits(kMixRegMixerInputSelects, 0, 3),
                                                     KVX3Bits(kMixRegMixerInputSelects, 4, 3),
                                                     KVX3Bits(kMixRegMixerInputSelects, 8, 3)};
// Two mute bits per input, starting at bit 16, directly above the sixteen output mute bits in the
// same register.
constexpr KVX3RegField kInputMutes[kMixerInputs] = {KVX3Bits(kMixRegMixerMutes, 16, 2),
                                                    KVX3Bits(kMixRegMixerMutes, 18, 2),
                                                    KVX3Bits(kMixRegMixerMutes, 20, 2)};
// The main input has one gain register for both channels.
constexpr uint32_t kInputGainRegs[2][kMixerInputs] = {{2305, 2306, 2307}, {2305, 2310, 2311}};

constexpr KVX3RegField kMainPair = KVX3Bits(kMixRegMixerChannelSelect, 0, 3);
// Holds the exponent, not the count, and shares its register with the main input's pair in bits
// 0-2.
constexpr KVX3RegField kSampleCountLog2 = KVX3Bits(kMixRegMixerChannelSelect, 8, 8);
constexpr KVX3RegField kOutputMutes = KVX3Bits(kMixRegMixerMutes, 0, 16);
constexpr KVX3RegField kHeadphoneGain = KVX3Bits(kMixRegHeadphoneGain, 8, 6);
// Six bits packed as pair in the low four and audio system in the upper two.
constexpr KVX3RegField kMonitorSource = KVX3Bits(kMixRegAudioOutputSourceMap, 16, 6);

constexpr uint32_t kMaxSampleCount = 32768;

// Must pass before an input is used to index the per-input tables. The unsigned cast makes a
// negative value large, so one comparison covers both ends.
bool InputOK(KVX3AudioMixerInput input)
{
    return uint32_t(input) < kMixerInputs;
}

// The field's maximum is 0xFFFFFFFF, so the width test in KVX3CheckedWrite accepts any 32-bit
// gain.
KVX3RegField WholeRegister(uint32_t reg)
{
    return KVX3Bits(reg, 0, 32);
}

// Reads the level words in one batch, two 16-bit levels per word, first channel in the low
// half. A failed batch leaves two zeros per requested word and fails.
bool ReadLevels(CKVX3Card& card, const std::set<uint32_t>& registers, KVX3AudioLevels& levels)
{
    // The set iterates in ascending order, so the levels come out by register number, whatever
    // order the caller named the pairs in. Words are appended, so callers clear the vector first.
    KVX3RegisterReads reads;
    for (uint32_t reg : registers)
        reads.push_back(KVX3RegInfo(reg, 0, kKVX3WholeMask, 0));
    if (!card.ReadRegisters(reads))
    {
        levels.assign(registers.size() * 2, 0);
        return false;
    }
    for (const KVX3RegInfo& r : reads)
    {
        // A failed entry is recognised only when all four members are all ones; a register value
        // of 0xFFFFFFFF alone still counts as a valid reading.
        const bool failedEntry = r.registerNumber == 0xFFFFFFFF && r.registerValue == 0xFFFFFFFF &&
                                 r.registerMask == 0xFFFFFFFF && r.registerShift == 0xFFFFFFFF;
        // An entry the driver could not read fails the call; its levels stay 0.
        if (failedEntry)
        {
            // Replaces levels already appended from earlier entries, so a failure never leaves a
            // partly filled result.
            levels.assign(registers.size() * 2, 0);
            return false;
        }
        // For example, 0x12345678 yields 0x5678 for the first channel, then 0x1234 for the second.
        levels.push_back(r.registerValue & 0xFFFF);
        levels.push_back(r.registerValue >> 16);
    }
    return true;
}

// The level registers of pairs 0-7 from `base` (an empty set means all eight); false for a
// pair beyond the eight.
bool PairRegisters(const KVX3AudioChannelPairs& pairs, uint32_t base, std::set<uint32_t>& registers)
{
    // All pairs are checked before any register is inserted, so a refused request leaves the set
    // unchanged.
    for (KVX3AudioChannelPair p : pairs)
        if (uint32_t(p) >= kMixerPairs)
            return false;
    // Pair p maps to base + p: with base 2328, pairs 2 and 5 select registers 2330 and 2333.
    for (uint32_t p = 0; p < kMixerPairs; ++p)
        if (pairs.empty() || pairs.count(KVX3AudioChannelPair(p)))
            registers.insert(base + p);
    return true;
}

}  // namespace

bool CKVX3Card::SetAudioMixerInputAudioSystem(KVX3AudioMixerInput input, KVX3AudioSystem s)
{
    // The limit is the number of audio systems on this device, which can be tighter than the 3-bit
    // field's own range of 0-7.
    const bool allowed = DeviceCanDoAudioMixer() && InputOK(input) &&
                         uint32_t(s) < KVX3DeviceGetNumAudioSystems(GetDeviceID());
    // The short circuit matters: kInputSystem is indexed only once the input is known to be in
    // range.
    return allowed && KVX3CheckedWrite(*this, true, kInputSystem[input], s);
}

bool CKVX3Card::GetAudioMixerInputAudioSystem(KVX3AudioMixerInput input, KVX3AudioSystem& s)
{
    // Set before any test, so every failure path hands back the invalid system instead of the
    // caller's old value.
    s = KVX3_AUDIOSYSTEM_INVALID;
    return DeviceCanDoAudioMixer() && InputOK(input) && KVX3CheckedReadAs(*this, true, kInputSystem[input], s);
}

bool CKVX3Card::SetAudioMixerInputChannelSelect(KVX3AudioMixerInput input, KVX3AudioChannelPair pair)
{
    // Only input 0 has a pair field, so the other inputs are refused here; a pair above 7 fails
    // the width test.
    return KVX3CheckedWrite(*this, DeviceCanDoAudioMixer() && uint32_t(input) == 0, kMainPair, pair);
}

bool CKVX3Card::GetAudioMixerInputChannelSelect(KVX3AudioMixerInput input, KVX3AudioChannelPair& pair)
{
    pair = KVX3_AUDIO_CHANNEL_PAIR_INVALID;
    if (!DeviceCanDoAudioMixer() || !InputOK(input))
        return false;
    // Inputs other than the main one are fixed to channels 1 and 2, so the answer is given without
    // reading a register.
    if (uint32_t(input) != 0)
    {
        pair = KVX3_AudioChannel1_2;
        return true;
    }
    return KVX3CheckedReadAs(*this, true, kMainPair, pair);
}

bool CKVX3Card::SetAudioMixerInputGain(KVX3AudioMixerInput input, KVX3AudioMixerChannel channel, uint32_t gain)
{
    // The channel picks the row of kInputGainRegs, so it must be 0 or 1 before the lookup.
    if (!DeviceCanDoAudioMixer() || !InputOK(input) || uint32_t(channel) > 1)
        return false;
    // For the main input both rows name register 2305, so setting either channel's gain changes
    // both. The other inputs have a register per channel.
    return KVX3CheckedWrite(*this, true, WholeRegister(kInputGainRegs[channel][input]), gain);
}

bool CKVX3Card::GetAudioMixerInputGain(KVX3AudioMixerInput input, KVX3AudioMixerChannel channel, uint32_t& gain)
{
    gain = 0;
    if (!DeviceCanDoAudioMixer() || !InputOK(input) || uint32_t(channel) > 1)
        return false;
    return KVX3CheckedRead(*this, true, WholeRegister(kInputGainRegs[channel][input]), gain);
}

bool CKVX3Card::SetAudioMixerOutputGain(uint32_t gain)
{
    if (!DeviceCanDoAudioMixer())
        return false;
    KVX3WriteField(*this, WholeRegister(kMixRegMixerOutputGain1), gain);
    return KVX3WriteField(*this, WholeRegister(kMixRegMixerOutputGain2), gain);
}

bool CKVX3Card::GetAudioMixerOutputGain(uint32_t& gain)
{
    gain = 0;
    // The setter sends one gain to both output registers; only the first is read back here.
    return KVX3CheckedRead(*this, DeviceCanDoAudioMixer(), WholeRegister(kMixRegMixerOutputGain1), gain);
}

bool CKVX3Card::SetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16 muted)
{
    return KVX3CheckedWrite(*this, DeviceCanDoAudioMixer(), kOutputMutes, uint32_t(muted.to_ulong()));
}

bool CKVX3Card::GetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16& muted)
{
    muted.reset();
    uint32_t bits = 0;
    if (!KVX3CheckedRead(*this, DeviceCanDoAudioMixer(), kOutputMutes, bits))
        return false;
    muted = KVX3AudioChannelsMuted16(bits);
    return true;
}

bool CKVX3Card::SetAudioMixerInputChannelsMute(KVX3AudioMixerInput input, KVX3AudioChannelsMuted16 muted)
{
    if (!DeviceCanDoAudioMixer() || !InputOK(input))
        return false;
    // Masking drops bits above the input's two channels, which would otherwise make the checked
    // write refuse the whole value: 0x7 is written as 0x3.
    return KVX3CheckedWrite(*this, true, kInputMutes[input], uint32_t(muted.to_ulong() & 0x3));
}

bool CKVX3Card::GetAudioMixerInputChannelsMute(KVX3AudioMixerInput input, KVX3AudioChannelsMuted16& muted)
{
    muted.reset();
    uint32_t bits = 0;
    // The tests run left to right, so the input is validated before it indexes kInputMutes.
    if (!DeviceCanDoAudioMixer() || !InputOK(input) || !KVX3CheckedRead(*this, true, kInputMutes[input], bits))
        return false;
    muted = KVX3AudioChannelsMuted16(bits);
    return true;
}

bool CKVX3Card::SetAudioMixerLevelsSampleCount(uint32_t count)
{
    // Zero has no logarithm, and the upper limit of 32768 keeps the exponent at 15 or below.
    if (count == 0 || count > kMaxSampleCount)
        return false;
    // Finds the position of the highest set bit, which rounds a count down to a power of two. A
    // count of 1000 stores 9 and therefore reads back as 512.
    uint32_t log2 = 0;
    while ((count >> (log2 + 1)) != 0)
        ++log2;
    return KVX3WriteField(*this, kSampleCountLog2, log2);
}

bool CKVX3Card::GetAudioMixerLevelsSampleCount(uint32_t& count)
{
    count = 0;
    uint32_t log2 = 0;
    if (!KVX3ReadField(*this, kSampleCountLog2, log2))
        return false;
    // The 8-bit field can hold up to 255, but shifting a 32-bit value by 32 or more is undefined.
    // The remainder keeps the shift legal, so a stored 33 gives 2.
    count = 1u << (log2 % 32);
    return true;
}

bool CKVX3Card::SetHeadphoneOutputGain(uint32_t gain)
{
    // Depends on the rotary encoder rather than on the mixer capability. The field is six bits
    // wide, so gains of 0-63 are accepted and 64 is refused.
    return KVX3CheckedWrite(*this, KVX3DeviceHasRotaryEncoder(GetDeviceID()), kHeadphoneGain, gain);
}

bool CKVX3Card::GetHeadphoneOutputGain(uint32_t& gain)
{
    gain = 0;
    return KVX3CheckedRead(*this, KVX3DeviceHasRotaryEncoder(GetDeviceID()), kHeadphoneGain, gain);
}

// The monitor field holds the audio system's two low bits only: systems 5-8 cannot be told
// from 1-4, so only systems 1-4 are accepted.
bool CKVX3Card::SetAudioOutputMonitorSource(KVX3AudioChannelPair pair, KVX3AudioSystem s)
{
    const bool allowed = uint32_t(pair) < kMixerPairs && uint32_t(s) <= uint32_t(KVX3_AUDIOSYSTEM_4);
    // Multiplying by 16 puts the system above the four pair bits: pair value 3 on system value 1
    // gives 19. The largest accepted combination is 7 + 48 = 55, which fits the field.
    return KVX3CheckedWrite(*this, allowed, kMonitorSource, uint32_t(pair) + 16 * uint32_t(s));
}

bool CKVX3Card::GetAudioOutputMonitorSource(KVX3AudioChannelPair& pair, KVX3AudioSystem& s)
{
    // Unlike the mixer getters, this one leaves both outputs untouched when the read fails.
    uint32_t field = 0;
    if (!KVX3CheckedRead(*this, true, kMonitorSource, field))
        return false;
    // Reverses the setter's packing: 19 gives pair 3 and system 1. All four pair bits are kept, so
    // a register holding something the setter would not write can yield a pair of 8-15.
    pair = KVX3AudioChannelPair(field & 0xF);
    s = KVX3AudioSystem(field >> 4);
    return true;
}

bool CKVX3Card::GetAudioMixerOutputLevels(const KVX3AudioChannelPairs& pairs, KVX3AudioLevels& levels)
{
    // A request refused here or for a bad pair returns an empty vector, while a failed register
    // read returns zeros, two per requested register.
    levels.clear();
    if (!DeviceCanDoAudioMixer())
        return false;
    std::set<uint32_t> registers;
    if (!PairRegisters(pairs, kMixRegMixerMainOutputLevels, registers))
        return false;
    return ReadLevels(*this, registers, levels);
}

bool CKVX3Card::GetAudioMixerInputLevels(KVX3AudioMixerInput input, const KVX3AudioChannelPairs& pairs, KVX3AudioLevels& levels)
{
    levels.clear();
    if (!DeviceCanDoAudioMixer() || !InputOK(input))
        return false;
    std::set<uint32_t> registers;
    if (uint32_t(input) == 0)
    {
        if (!PairRegisters(pairs, kMixRegMixerMainInputLevels, registers))
            return false;
    }
    else
    {
        // These inputs have a single level register for channels 1 and 2, so any other pair is
        // refused. An empty set passes and selects that same register.
        for (KVX3AudioChannelPair p : pairs)
            if (p != KVX3_AudioChannel1_2)
                return false;
        // Input 1 reads register 2318 and input 2 reads 2319; the subtraction is needed because
        // input 0 was handled above.
        registers.insert(kMixRegMixerAux1InputLevels + uint32_t(input) - 1);
    }
    return ReadLevels(*this, registers, levels);
}
