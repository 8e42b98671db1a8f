// Per-pair non-PCM marks of the audio systems and the channel pairs the card detects: per
// audio system, on the AES inputs, and with or without PCM on each SDI input.
#include "kvx3card.h"

#include "kvx3audio.h"
#include "kvx3audiofields.h"
#include "kvx3devicefeatures.h"

namespace {

// Marks channel pairs of an audio system as non-PCM and reports which pairs are present or carry
// PCM, translating between register bits and sets of pair numbers. PairsOfByte does this for eight
// pairs, and BitMasksToKVX3AudioChannelPairs extends it to the two detection words of an SDI
// input. Reading an audio system's marks consults the whole-system mark first and the per-pair
// bits only when that is clear. Methods that return a set empty it before their checks, so a
// failed call leaves it empty.
constexpr uint32_t kPairsPerSystem = 8;
constexpr uint32_t kPairsRegInputStatus = 22;
constexpr uint32_t kPairsRegAud1SourceSelect = 25;
constexpr uint32_t kPairsRegFirstPCMDetect = 2130;

// The non-PCM bit of a pair (0-7) of a valid audio system.
KVX3RegField PCMPairBit(KVX3AudioSystem s, KVX3AudioChannelPair pair)
{
    const KVX3AudioSystemRegs& regs = kKVX3AudioSystemRegs[s];
    return KVX3Bits(regs.pcmControl, regs.pcmFirstBit + pair);
}

bool PerPairControlAllowed(CKVX3Card& card, KVX3AudioSystem s, KVX3AudioChannelPair pair)
{
    // The unsigned cast makes a negative pair value fail the range test too.
    return KVX3DeviceCanDoPCMControl(card.GetDeviceID()) && KVX3AudioSystemIsValid(s) &&
           uint32_t(pair) < kPairsPerSystem;
}

// The pairs 0-7 whose bit is set in an eight-bit mask.
KVX3AudioChannelPairs PairsOfByte(uint32_t byte)
{
    // Bit p stands for pair p: 0x05 gives pairs 0 and 2.
    KVX3AudioChannelPairs pairs;
    for (uint32_t p = 0; p < kPairsPerSystem; ++p)
        if (byte >> p & 1)
            pairs.insert(KVX3AudioChannelPair(p));
    return pairs;
}

// The two detection words of an SDI input; the second only on models with more than 16
// audio channels (else 0). `invert` gives the PCM pairs instead of the non-PCM ones.
bool InputPCMPairs(CKVX3Card& card, KVX3Channel channel, bool invert, KVX3AudioChannelPairs& pairs)
{
    pairs.clear();
    const KVX3DeviceID id = card.GetDeviceID();
    if (!KVX3DeviceCanDoPCMDetection(id) || !KVX3ChannelIsValid(channel) ||
        uint32_t(channel) >= KVX3DeviceGetNumVideoInputs(id))
        return false;
    // Each input owns two consecutive registers, so input 3 uses 2136 and 2137.
    const uint32_t reg = kPairsRegFirstPCMDetect + 2 * uint32_t(channel);
    uint32_t first = 0, second = 0;
    if (!KVX3ReadField(card, KVX3Bits(reg, 0, 32), first))
        return false;
    const bool wide = KVX3DeviceGetMaxAudioChannels(id) > 16;
    if (wide && !KVX3ReadField(card, KVX3Bits(reg + 1, 0, 32), second))
        return false;
    if (invert)
    {
        first = ~first;
        // Without a second word the mask must stay 0. Inverting it would report pairs 8-31 as PCM
        // on a model that lacks them.
        second = wide ? ~second : 0;
    }
    pairs = BitMasksToKVX3AudioChannelPairs(first, second);
    return true;
}

}  // namespace

KVX3AudioChannelPairs BitMasksToKVX3AudioChannelPairs(uint32_t mask1, uint32_t mask2)
{
    // Only the low byte of the first word counts. In the second word bit p is pair p itself, not p
    // + 8, so 0x100 there means pair 8 and its bits 0-7 are ignored.
    KVX3AudioChannelPairs pairs = PairsOfByte(mask1 & 0xFF);
    // Pairs from 8 up come from the second word; a 32-bit word ends at pair 31.
    for (uint32_t p = kPairsPerSystem; p < 32; ++p)
        if (mask2 >> p & 1)
            pairs.insert(KVX3AudioChannelPair(p));
    return pairs;
}

bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem s, KVX3AudioChannelPair pair, bool nonPCM)
{
    return PerPairControlAllowed(*this, s, pair) && KVX3WriteField(*this, PCMPairBit(s, pair), nonPCM ? 1 : 0);
}

bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem s, const KVX3AudioChannelPairs& nonPCMPairs)
{
    // Checks the model and the audio system once for the whole loop, which supplies pairs 0-7
    // itself.
    if (!PerPairControlAllowed(*this, s, KVX3_AudioChannel1_2))
        return false;
    // Replaces the earlier marks rather than adding to them, as pairs missing from the set are
    // written as 0. A failed write ends the loop with the earlier pairs already changed.
    for (uint32_t p = 0; p < kPairsPerSystem; ++p)
    {
        const KVX3AudioChannelPair pair = KVX3AudioChannelPair(p);
        if (!KVX3WriteField(*this, PCMPairBit(s, pair), nonPCMPairs.count(pair) ? 1 : 0))
            return false;
    }
    return true;
}

bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem s, KVX3AudioChannelPair pair, bool& nonPCM)
{
    if (!PerPairControlAllowed(*this, s, pair))
        return false;
    return KVX3CheckedReadFlag(*this, true, PCMPairBit(s, pair), nonPCM);
}

bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem s, KVX3AudioChannelPairs& nonPCMPairs)
{
    nonPCMPairs.clear();
    if (!KVX3AudioSystemIsValid(s))
        return false;
    uint32_t channels = 0;
    bool wholeSystem = false;
    if (!GetNumberAudioChannels(channels, s) || !GetAudioPCMControl(s, wholeSystem))
        return false;
    // The whole-system mark overrides the per-pair bits: with 16 channels, pairs 0-7 are all
    // returned as non-PCM.
    if (wholeSystem)
    {
        for (uint32_t p = 0; p < channels / 2; ++p)
            nonPCMPairs.insert(KVX3AudioChannelPair(p));
        return true;
    }
    // Without per-pair control and with the whole-system mark clear, the empty set is the correct
    // answer, so this counts as success.
    if (!KVX3DeviceCanDoPCMControl(GetDeviceID()))
        return true;
    const KVX3AudioSystemRegs& regs = kKVX3AudioSystemRegs[s];
    uint32_t byte = 0;
    // Reads the eight adjacent pair bits at once instead of one by one through PCMPairBit.
    if (!KVX3ReadField(*this, KVX3Bits(regs.pcmControl, regs.pcmFirstBit, kPairsPerSystem), byte))
        return false;
    nonPCMPairs = PairsOfByte(byte);
    return true;
}

bool CKVX3Card::GetDetectedAudioChannelPairs(KVX3AudioSystem s, KVX3AudioChannelPairs& pairs)
{
    pairs.clear();
    if (!KVX3AudioSystemIsValid(s))
        return false;
    const KVX3AudioSystemRegs& regs = kKVX3AudioSystemRegs[s];
    uint32_t byte = 0;
    // The table gives a byte position within the register; byte 2 means bits 16-23.
    if (!KVX3ReadField(*this, KVX3Bits(regs.detect, regs.detectByte * 8, kPairsPerSystem), byte))
        return false;
    pairs = PairsOfByte(byte);
    return true;
}

bool CKVX3Card::IsAudioChannelPairPresent(KVX3AudioSystem s, KVX3AudioChannelPair pair, bool& present)
{
    present = false;
    KVX3AudioChannelPairs pairs;
    if (!GetDetectedAudioChannelPairs(s, pairs))
        return false;
    // A pair above 7 is never in the set, so it is reported as absent with a true return.
    present = pairs.count(pair) != 0;
    return true;
}

bool CKVX3Card::GetDetectedAESChannelPairs(KVX3AudioChannelPairs& pairs)
{
    pairs.clear();
    // The eight presence bits are split over two registers, pairs 0-3 in one and 4-7 in the other.
    // With low = 0xC and high = 0xF the joined byte is 0xFC, which inverts to 0x03: pairs 0 and 1.
    uint32_t low = 0, high = 0;
    if (!KVX3DeviceCanDoAESAudioIn(GetDeviceID()) || !KVX3ReadField(*this, KVX3Bits(kPairsRegInputStatus, 24, 4), low) ||
        !KVX3ReadField(*this, KVX3Bits(kPairsRegAud1SourceSelect, 28, 4), high))
        return false;
    // A clear bit means the pair is present.
    pairs = PairsOfByte(~(low | high << 4) & 0xFF);
    return true;
}

bool CKVX3Card::GetInputAudioChannelPairsWithoutPCM(KVX3Channel c, KVX3AudioChannelPairs& pairs)
{
    return InputPCMPairs(*this, c, false, pairs);
}

bool CKVX3Card::GetInputAudioChannelPairsWithPCM(KVX3Channel c, KVX3AudioChannelPairs& pairs)
{
    return InputPCMPairs(*this, c, true, pairs);
}

bool CKVX3Card::InputAudioChannelPairHasPCM(KVX3Channel c, KVX3AudioChannelPair pair, bool& hasPCM)
{
    KVX3AudioChannelPairs pairs;
    // The pair is checked here because the set lookup would accept any number. On a false return
    // hasPCM is left as it was.
    if (uint32_t(pair) >= KVX3_MAX_NUM_AudioChannelPair || !GetInputAudioChannelPairsWithPCM(c, pairs))
        return false;
    hasPCM = pairs.count(pair) != 0;
    return true;
}
