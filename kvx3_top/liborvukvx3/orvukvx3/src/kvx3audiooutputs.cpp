// Where the card's audio leaves it: the HDMI transmitter's audio source, rate and format, the
// source of each group of four AES outputs, the direction of the analog connectors and the
// audio embedder of each SDI output.
#include "kvx3card.h"

#include "kvx3audiofields.h"
#include "kvx3devicefeatures.h"

namespace {

// Turns requests about outgoing audio into writes of small register fields, and reads the same
// fields back into the caller's types. The helpers in the unnamed namespace choose the field or
// decide whether the model allows the request; the methods check their arguments and pack or
// unpack the value. HDMI source selection has two layouts, chosen by the device's HDMI version:
// one source byte up to version 3, separate system, half and pair fields from version 4. That
// source byte shares its register with the AES nibbles. Analog direction and embedder bits are
// stored inverted, so a set bit means receive or off.
enum : uint32_t
{
    kOutRegGlobalControl3 = 108,
    kOutRegHDMIOutControl = 125,
    // Despite its name this register also holds settings of the HDMI output: the rate, the audio
    // system and the pair within a half.
    kOutRegHDMIInputControl = 127,
    // Bits 0-15 carry the four AES nibbles and bits 24-31 the HDMI source byte, so the two uses do
    // not overlap.
    kOutRegAudioOutputSourceMap = 190,
};

// Set for pairs 4-7 in two-channel mode and for channels 9-16 in eight-channel mode.
constexpr KVX3RegField kHdmiUpperHalf = KVX3Bits(kOutRegHDMIOutControl, 5);
constexpr KVX3RegField kHdmiFormat = KVX3Bits(kOutRegHDMIOutControl, 16, 2);
constexpr KVX3RegField kHdmiRate = KVX3Bits(kOutRegHDMIInputControl, 16, 2);
constexpr KVX3RegField kHdmiSystem = KVX3Bits(kOutRegHDMIInputControl, 20, 4);
constexpr KVX3RegField kHdmiPairInHalf = KVX3Bits(kOutRegHDMIInputControl, 29, 2);
// Versions up to 3: the source byte of the output source map.
constexpr KVX3RegField kHdmiSourceByte = KVX3Bits(kOutRegAudioOutputSourceMap, 24, 8);

// Audio control register that holds the embedder bit of each SDI output.
constexpr KVX3ChannelRegTable kAudCtrlRegsForSDIOutputs = {24, 24, 278, 278, 440, 440, 448, 448, 0};

constexpr uint32_t kMaxAudioRate = 2;       // 192 kHz
constexpr uint32_t kMaxAudioFormat = 1;     // Dolby
constexpr uint32_t kAESGroups = 4;          // groups of four outputs, and of four channels
constexpr uint32_t kAnalogGroups = 2;

bool HdmiUsesSourceMap(CKVX3Card& card)
{
    return KVX3DeviceGetHDMIVersion(card.GetDeviceID()) <= 3;
}

// Group 2 gives bits 8-11. The group must be checked to be below 4 beforehand, because group 6
// would already land on the HDMI source byte at bit 24.
KVX3RegField AESNibble(KVX3Audio4ChannelSelect outputs)
{
    return KVX3Bits(kOutRegAudioOutputSourceMap, 4 * uint32_t(outputs), 4);
}

KVX3RegField AnalogBit(KVX3Audio4ChannelSelect group)
{
    return KVX3Bits(kOutRegGlobalControl3, uint32_t(group));
}

// Must pass before EmbedderBit is called, since that function indexes its register table with the
// channel unchecked. The callers rely on short-circuit evaluation for this order.
bool EmbedderAllowed(CKVX3Card& card, KVX3Channel channel)
{
    return KVX3ChannelIsValid(channel) && uint32_t(channel) < KVX3DeviceGetNumVideoOutputs(card.GetDeviceID());
}

// Even channels use bit 13 and odd ones bit 15, so channel 3 is bit 15 of register 278.
KVX3RegField EmbedderBit(KVX3Channel channel)
{
    return KVX3Bits(kAudCtrlRegsForSDIOutputs[channel], uint32_t(channel) % 2 ? 15 : 13);
}

}  // namespace

// The two-bit field could hold 3, but the condition passed along stops at 2.
bool CKVX3Card::SetHDMIOutAudioRate(KVX3AudioRate rate) { return KVX3CheckedWrite(*this, rate <= kMaxAudioRate, kHdmiRate, rate); }
bool CKVX3Card::GetHDMIOutAudioRate(KVX3AudioRate& rate) { return KVX3CheckedReadAs(*this, true, kHdmiRate, rate); }
bool CKVX3Card::SetHDMIOutAudioFormat(KVX3AudioFormat format) { return KVX3CheckedWrite(*this, format <= kMaxAudioFormat, kHdmiFormat, format); }
bool CKVX3Card::GetHDMIOutAudioFormat(KVX3AudioFormat& format) { return KVX3CheckedReadAs(*this, true, kHdmiFormat, format); }

// Each source is refused when it does not fit its field: on versions up to 3 the pair has
// four bits; from version 4 a pair is one of four within a half of eight.
bool CKVX3Card::SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair pair, KVX3AudioSystem s)
{
    if (!KVX3AudioSystemIsValid(s))
        return false;
    // The audio system goes in the high nibble and the pair in the low one: system 2 with pair 5
    // gives 37, or 0x25. This path leaves the HDMI channel count alone.
    if (HdmiUsesSourceMap(*this))
        return KVX3CheckedWrite(*this, pair <= 15, kHdmiSourceByte, uint32_t(s) * 16 + pair);
    if (pair > 7)
        return false;
    KVX3WriteField(*this, kHdmiSystem, s);
    // The pair number is split into a half and a position in it: pair 6 sets the upper half and
    // writes 2 as the pair in that half.
    KVX3WriteField(*this, kHdmiUpperHalf, pair > 3 ? 1 : 0);
    KVX3WriteField(*this, kHdmiPairInHalf, pair & 3);
    return SetHDMIOutAudioChannels(KVX3_HDMIAudio2Channels);
}

bool CKVX3Card::GetHDMIOutAudioSource2Channel(KVX3AudioChannelPair& pair, KVX3AudioSystem& s)
{
    if (HdmiUsesSourceMap(*this))
    {
        uint32_t byte = 0;
        if (!KVX3ReadField(*this, kHdmiSourceByte, byte))
            return false;
        // Reverses the packing of the setter: 0x25 gives pair 5 of system 2. The byte does not say
        // whether it was written for two or eight channels, so the caller has to know which getter
        // applies.
        pair = KVX3AudioChannelPair(byte & 0xF);
        s = KVX3AudioSystem(byte >> 4);
        return true;
    }
    uint32_t system = 0, inHalf = 0, upper = 0;
    if (!KVX3ReadField(*this, kHdmiSystem, system))
        return false;
    s = KVX3AudioSystem(system);
    KVX3ReadField(*this, kHdmiPairInHalf, inHalf);
    const bool ok = KVX3ReadField(*this, kHdmiUpperHalf, upper);
    // Position 2 with the upper half set gives pair 6.
    pair = KVX3AudioChannelPair(inHalf + (upper ? 4 : 0));
    return ok;
}

// Versions up to 3 name two groups of four, each 4 x audio system + group: only audio systems
// 1-4 fit. Only groups 0 (channels 1-8) and 1 (9-16) exist.
bool CKVX3Card::SetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect group, KVX3AudioSystem s)
{
    if (group > KVX3_AudioChannel9_16 || !KVX3AudioSystemIsValid(s))
        return false;
    if (HdmiUsesSourceMap(*this))
    {
        // From 4 x 4 = 16 on, the value would no longer fit in a nibble.
        if (s > KVX3_AUDIOSYSTEM_4)
            return false;
        const uint32_t a = 4 * uint32_t(s);
        // The low nibble names the first group of four and the high nibble the second. For s = 1,
        // a is 4: channels 1-8 give 4 + 16 x 5 = 0x54, and channels 9-16 give 6 + 16 x 7 = 0x76.
        const uint32_t byte = group == KVX3_AudioChannel1_8 ? a + 16 * (a + 1) : (a + 2) + 16 * (a + 3);
        return KVX3WriteField(*this, kHdmiSourceByte, byte);
    }
    KVX3WriteField(*this, kHdmiSystem, s);
    KVX3WriteField(*this, kHdmiUpperHalf, group == KVX3_AudioChannel9_16 ? 1 : 0);
    return SetHDMIOutAudioChannels(KVX3_HDMIAudio8Channels);
}

bool CKVX3Card::GetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect& group, KVX3AudioSystem& s)
{
    if (HdmiUsesSourceMap(*this))
    {
        uint32_t byte = 0;
        if (!KVX3ReadField(*this, kHdmiSourceByte, byte))
            return false;
        // The low nibble alone is enough. In 0x76 it is 6: its lower two bits are 2, meaning
        // channels 9-16, and its upper two bits give system 1.
        group = (byte & 3) ? KVX3_AudioChannel9_16 : KVX3_AudioChannel1_8;
        s = KVX3AudioSystem((byte >> 2) & 3);
        return true;
    }
    uint32_t upper = 0, system = 0;
    if (!KVX3ReadField(*this, kHdmiUpperHalf, upper))
        return false;
    group = upper ? KVX3_AudioChannel9_16 : KVX3_AudioChannel1_8;
    const bool ok = KVX3ReadField(*this, kHdmiSystem, system);
    if (ok)
        s = KVX3AudioSystem(system);
    return ok;
}

// A nibble holds 4 x audio system + group: audio systems and groups beyond 4 do not fit.
bool CKVX3Card::SetAESOutputSource(KVX3Audio4ChannelSelect outputs, KVX3AudioSystem s, KVX3Audio4ChannelSelect source)
{
    // Both parts of the nibble have two bits, so one limit of 4 serves for system and source as
    // well as for the outputs. System 2 with source group 3 is stored as 11.
    const bool allowed = outputs < kAESGroups && uint32_t(s) < kAESGroups && source < kAESGroups;
    return allowed && KVX3WriteField(*this, AESNibble(outputs), 4 * uint32_t(s) + source);
}

bool CKVX3Card::GetAESOutputSource(KVX3Audio4ChannelSelect outputs, KVX3AudioSystem& s, KVX3Audio4ChannelSelect& source)
{
    // Set first, so a refused or failed call leaves both results marked invalid.
    s = KVX3_AUDIOSYSTEM_INVALID;
    source = KVX3_AUDIO_CHANNEL_QUAD_INVALID;
    const uint32_t channels = KVX3DeviceGetNumAESAudioOutputChannels(GetDeviceID());
    // The model must have all four channels of the group: group 1 needs at least 8 AES output
    // channels.
    if (outputs >= kAESGroups || channels < 4 || channels < 4 * (uint32_t(outputs) + 1))
        return false;
    uint32_t nibble = 0;
    if (!KVX3ReadField(*this, AESNibble(outputs), nibble))
        return false;
    s = KVX3AudioSystem(nibble >> 2);
    source = KVX3Audio4ChannelSelect(nibble & 3);
    return true;
}

bool CKVX3Card::SetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect group, bool transmit)
{
    const bool allowed = KVX3DeviceHasBiDirectionalAnalogAudio(GetDeviceID()) && group < kAnalogGroups;
    // A set bit makes the connector group receive, hence the inversion.
    return allowed && KVX3WriteField(*this, AnalogBit(group), transmit ? 0 : 1);
}

bool CKVX3Card::GetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect group, bool& transmit)
{
    transmit = false;
    bool receive = false;
    const bool allowed = KVX3DeviceHasBiDirectionalAnalogAudio(GetDeviceID()) && group < kAnalogGroups;
    if (!allowed || !KVX3CheckedReadFlag(*this, true, AnalogBit(group), receive))
        return false;
    transmit = !receive;
    return true;
}

bool CKVX3Card::SetAnalogAudioIOConfiguration(KVX3AnalogAudioIO config)
{
    const uint32_t c = uint32_t(config);
    // Values 0 and 2 make channels 1-4 transmit, 0 and 1 make channels 5-8 transmit, and 3 makes
    // both receive. If the first group fails, the second is not touched.
    if (c > 3 || !SetAnalogAudioTransmitEnable(KVX3_AudioChannel1_4, c == 0 || c == 2))
        return false;
    return SetAnalogAudioTransmitEnable(KVX3_AudioChannel5_8, c == 0 || c == 1);
}

bool CKVX3Card::GetAnalogAudioIOConfiguration(KVX3AnalogAudioIO& config)
{
    bool first = false, second = false;
    if (!GetAnalogAudioTransmitEnable(KVX3_AudioChannel1_4, first) ||
        !GetAnalogAudioTransmitEnable(KVX3_AudioChannel5_8, second))
        return false;
    // Inverse of the setter's mapping: only the second group transmitting gives 1, only the first
    // gives 2.
    config = KVX3AnalogAudioIO(first && second ? 0 : second ? 1 : first ? 2 : 3);
    return true;
}

bool CKVX3Card::SetAudioOutputEmbedderState(KVX3Channel channel, const bool& enabled)
{
    // The hardware bit switches the embedder off, so enabled is written as 0.
    return EmbedderAllowed(*this, channel) && KVX3WriteField(*this, EmbedderBit(channel), enabled ? 0 : 1);
}

bool CKVX3Card::GetAudioOutputEmbedderState(KVX3Channel channel, bool& enabled)
{
    // On failure the caller sees the embedder reported as enabled, together with a false return.
    enabled = true;
    bool disabled = false;
    if (!EmbedderAllowed(*this, channel) || !KVX3CheckedReadFlag(*this, true, EmbedderBit(channel), disabled))
        return false;
    enabled = !disabled;
    return true;
}
