// Decoder tables of the audio system registers and of the audio mixer registers.
#include "kvx3registerdecoders.h"
#include "kvx3registerdecoders_texts.h"
#include "orvustringutils.h"

#include <cmath>
#include <vector>

void kvx3regdecoders::MuteHelpers::SplitAudioChannelSet2(uint32_t bits,
                                                         std::vector<std::string>& set,
                                                         std::vector<std::string>& clear)
{
    // Indexed by bit number: bit 0 is left, bit 1 is right.
    static const char* const kPairLabels[] = {"L", "R"};
    set.clear();
    clear.clear();
    // Both branches of the conditional are lvalues of the same type, so push_back works on the
    // caller's vector itself and not on a temporary copy.
    for (uint32_t bit = 0; bit < 2; ++bit)
        ((bits >> bit) & 1u ? set : clear).push_back(kPairLabels[bit]);
    if (set.empty())
        set.push_back("<none>");
    if (clear.empty())
        clear.push_back("<none>");
}

namespace kvx3decode {
namespace audio {

// "normal", or "non-PCM channels" and the channel pair of every bit that is 1.
void FormatPCMByte(std::string& out, uint32_t byte, const Context&, const Value&)
{
    // Zero must be handled before the heading is written, or the text would announce non-PCM
    // channels and then list none.
    if (byte == 0) {
        out.append("normal");
        return;
    }
    out.append("non-PCM channels");
    // Bit j stands for channels 2j+1 and 2j+2. Byte 0x05 has bits 0 and 2 set and yields "non-PCM
    // channels  1-2  5-6".
    for (uint32_t j = 0; j < 8; ++j) {
        if (((byte >> j) & 1u) == 0)
            continue;
        // The separator goes before each pair, so the text has no trailing blanks.
        out.append("  ");
        AppendDec(out, 2 * j + 1);
        out.push_back('-');
        AppendDec(out, 2 * j + 2);
    }
}

// The gain against unity at 65536, in decibels and as the distance from unity.
void FormatGain(std::string& out, uint32_t gain, const Context&, const Value&)
{
    // Unity is 65536, the same number as the divisor inside the logarithm below; the two must
    // change together.
    constexpr uint32_t kUnity = 0x10000;
    // Exact unity leaves here, so the code below deals only with a nonzero distance.
    if (gain == kUnity) {
        out.append("0 dB (Unity)");
        return;
    }
    // For integers this is the same as gain >= kUnity, and since equality has already returned, it
    // means strictly above unity.
    const bool above = gain > kUnity - 1;
    // The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping; the
    // direction is carried separately in sign. Gain 0x8000 gives a distance of 32768 with "-".
    const uint32_t distance = above ? gain - kUnity : kUnity - gain;
    const char* sign = above ? "+" : "-";
    // The decibel number carries its own minus sign, so sign isn't written before it. Gain 0x20000
    // gives 20*log10(2), about 6.02, and 0x8000 gives about -6.02. A gain of 0 reaches this line
    // too, and its logarithm is minus infinity in IEEE arithmetic.
    AppendGeneral(out, 20.0 * std::log10(double(gain) / 65536.0));
    out.append(" dB, ").append(sign);
    // The same distance is written twice, in hexadecimal and then in decimal, each with the sign
    // in front. For gain 0x20000 that is +65536, "above unity gain".
    AppendHex(out, distance, 6, true);
    out.append(" (").append(sign);
    AppendDec(out, distance);
    out.append(") ").append(above ? "above" : "below").append(" unity gain");
}

// The main output channels 1 to 16 whose bit is 1 (want 1) or 0 (want 0), or "<none>".
void AppendChannels(std::string& out, uint32_t bits, uint32_t want)
{
    // Collected in a vector first, so that join puts commas only between channels and an empty
    // result can be detected.
    std::vector<std::string> channels;
    // Channels count from 1 and bits from 0. The masked bit is compared with want, so want has to
    // be 0 or 1. With bits 0x0003, want 1 collects 1 and 2, and want 0 collects 3 to 16.
    for (uint32_t c = 1; c <= 16; ++c)
        if (((bits >> (c - 1)) & 1u) == want)
            channels.push_back(std::to_string(c));
    if (channels.empty())
        channels.push_back("<none>");
    out.append(orvu::join(channels, ", "));
}

// A mute bit of 1 means muted.
void FormatMutedChannels(std::string& out, uint32_t bits, const Context&, const Value&)
{
    AppendChannels(out, bits, 1);
}

// The complement of FormatMutedChannels over the same 16 bits, so between the two rows each
// channel is listed exactly once.
void FormatUnmutedChannels(std::string& out, uint32_t bits, const Context&, const Value&)
{
    AppendChannels(out, bits, 0);
}

// The field arrives shifted down to bit 0, so the same function serves the pairs at register bits
// 16, 18 and 20. The split fills both lists, but only the muted one is printed.
void FormatMutedPair(std::string& out, uint32_t bits, const Context&, const Value&)
{
    std::vector<std::string> muted, unmuted;
    kvx3regdecoders::MuteHelpers::SplitAudioChannelSet2(bits, muted, unmuted);
    out.append(orvu::join(muted, ", "));
}

void FormatUnmutedPair(std::string& out, uint32_t bits, const Context&, const Value&)
{
    std::vector<std::string> muted, unmuted;
    kvx3regdecoders::MuteHelpers::SplitAudioChannelSet2(bits, muted, unmuted);
    out.append(orvu::join(unmuted, ", "));
}

// ---- Audio systems -------------------------------------------------------------------------

constexpr uint32_t kDetectRegs[] = {23, 282};

// Four groups of two channel pairs, two bits apart.
constexpr Row kAudDetect[] = {
    LoopRow(Repeat(2, 4, 0, 1, 2)),
    B("Group @ CH 1-2: ", 0, "Present", "Absent"),
    B("Group @ CH 3-4: ", 1, "Present", "Absent"),
};

// The control registers with embedder lines; their alternative number is the first output.
constexpr uint32_t kEmbedderRegs[] = {24, 278, 440, 448};
// Used in two places: it gates the embedder rows of kAudControl and selects the numbered entry of
// DecodeAudControlReg. Sharing one condition keeps the embedder rows from appearing without an
// output number.
constexpr Cond kEmbedder = RegIn(kEmbedderRegs);

// Indexed by bit 16 as the low bit and bit 20 as the high bit. Entries 2 and 3 are equal on
// purpose of that rule: once bit 20 is set, bit 16 no longer changes the text.
constexpr const char* kBufferFormats[] = {"6-Channel ", "8-Channel ", "16-Channel ",
                                          "16-Channel "};

// The embedder output number comes from the register's place in kEmbedderRegs, starting at 1 in
// steps of 2: register 24 gives 1, 278 gives 3, 440 gives 5 and 448 gives 7. The second embedder
// row adds 1, so register 278 reports SDIOut3 and SDIOut4.
constexpr Row kAudControl[] = {
    B("Audio Capture: ", 0, "Enabled", "Disabled"),
    B("Audio Loopback: ", 3, "Enabled", "Disabled"),
    B("Audio Input: ", 8, "Disabled", "Enabled"),
    B("Audio Output: ", 9, "Disabled", "Enabled"),
    B("Output Paused: ", 11, "Y", "N"),
    B("Audio Embedder SDIOut@: ", 13, "Disabled", "Enabled", kEmbedder),
    R(L("Audio Embedder SDIOut@: ", 1), F(15), Pair("Disabled", "Enabled"), kEmbedder),
    B("A/V Sync Mode: ", 15, "Enabled", "Disabled"),
    B("AES Rate Converter: ", 19, "Disabled", "Enabled"),
    // Bit 20 wins over bit 16.
    R("Audio Buffer Format: ", F(Bits(16), Bits(20, 1, 1)), Texts(kBufferFormats)),
    R("", F(18), Pair("96kHz", "48kHz")),
    R("", F(18), Pair("96kHz Support", "48kHz Support")),
    B("Slave Mode (64-chl): ", 23, "Enabled", "Disabled"),
    B("Cable: ", 28, "XLR", "BNC"),
    B("Audio Buffer Size: ", 31, "4 MB", "1 MB"),
};

// Sixteen entries because a four-bit field indexes the table; values 1 and 5 share the same name.
constexpr const char* kSourceNames[] = {
    "AES Input", "Embedded Groups 1 and 2", "", "", "", "Embedded Groups 1 and 2", "", "",
    "",          "",                        "", "", "", "",                        "", ""};

// The video input number is assembled from two separate bits: bit 16 is the low bit, bit 23 the
// high bit, and 1 is added, giving 1 to 4. With bit 23 set and bit 16 clear it is 2 + 1 = 3.
constexpr Row kAudSourceSelect[] = {
    R("Audio Source: ", F(0, 4), Texts(kSourceNames)),
    R("Embedded Source Select: Video Input ", F(Bits(16), Bits(23, 1, 1), 1), Dec()),
    B("AES Sync Mode bit (fib): ", 18, "Enabled", "Disabled"),
    B("PCM disabled: ", 17, "Y", "N"),
    B("Erase head enable: ", 19, "Y", "N"),
    B("Embedded Clock Select: ", 22, "Video Input", "Board Reference"),
    B("3G audio source: ", 21, "Data stream 2", "Data stream 1"),
};

// Indexed by the loop pass in kAudOutputSrcMap, so its length has to match the four repeats there.
constexpr const char* kOutputGroups[] = {"AES Outputs 1-4", "AES Outputs 5-8",
                                         "AES Outputs 9-12", "AES Outputs 13-16"};
// The upper two bits of the index pick the audio system and the lower two the group of four
// channels. Value 6 is binary 01 10: AudSys2, channels 9-12.
constexpr const char* kOutputSources[] = {
    "AudSys1, Audio Channels 1-4", "AudSys1, Audio Channels 5-8",
    "AudSys1, Audio Channels 9-12", "AudSys1, Audio Channels 13-16",
    "AudSys2, Audio Channels 1-4", "AudSys2, Audio Channels 5-8",
    "AudSys2, Audio Channels 9-12", "AudSys2, Audio Channels 13-16",
    "AudSys3, Audio Channels 1-4", "AudSys3, Audio Channels 5-8",
    "AudSys3, Audio Channels 9-12", "AudSys3, Audio Channels 13-16",
    "AudSys4, Audio Channels 1-4", "AudSys4, Audio Channels 5-8",
    "AudSys4, Audio Channels 9-12", "AudSys4, Audio Channels 13-16"};

// The first row is repeated four times, four bits apart, and covers bits 0 to 15. The HDMI rows
// read bits 24 to 31 twice: once as a system and a channel pair, and once as two system and quad
// selections. Both readings are printed, hence the "or" in the labels.
constexpr Row kAudOutputSrcMap[] = {
    LoopRow(Repeat(1, 4, 0, 1, 4)),
    R(LTexts("@ Source: ", kOutputGroups), F(0, 4), Texts(kOutputSources)),
    R("Analog Audio Monitor Output Source: ", F(20, 2), Enum(kAudioSystem, true)),
    Join(R(", Channels ", F(16, 4), Enum(kAudioChannelPair, true))),
    R("HDMI 2-Chl Audio Output Source: ", F(28, 4), Enum(kAudioSystem, true)),
    Join(R(", Channels ", F(24, 4), Enum(kAudioChannelPair, true))),
    R("or HDMI 8-Chl Audio Output 1-4 Source: ", F(26, 2), Enum(kAudioSystem, true)),
    Join(R(", Channels ", F(24, 2), Enum(kAudioChannelQuad, true))),
    R("or HDMI 8-Chl Audio Output 5-8 Source: ", F(30, 2), Enum(kAudioSystem, true)),
    Join(R(", Channels ", F(28, 2), Enum(kAudioChannelQuad, true))),
};

// One byte per audio system; the alternative number is the first system.
constexpr Row kPCMControl[] = {
    LoopRow(Repeat(1, 4, 0, 1, 8)),
    R("Audio System @: ", F(0, 8), Format(FormatPCMByte)),
};

// ---- Mixer ---------------------------------------------------------------------------------

constexpr Row kMixerInputSelect[] = {
    R("Main Input Source: ", F(0, 4), Enum(kAudioSystem, false, " (bits 0-3)")),
    R("Aux Input 1 Source: ", F(4, 4), Enum(kAudioSystem, false, " (bits 4-7)")),
    R("Aux Input 2 Source: ", F(8, 4), Enum(kAudioSystem, false, " (bits 8-11)")),
};

// The whole 32-bit register is the gain, so the largest value is about 96.3 dB above unity.
constexpr Row kMixerGain[] = {R("Gain: ", F(0, 32), Format(FormatGain))};

// The sample count is stored as an exponent: a field value of 10 prints 1024.
constexpr Row kMixerChannelSelect[] = {
    R("Main Input Source Channel Pair: ", F(0, 3), Enum(kAudioChannelPair, false, " (bits 0-2)")),
    R("Level Measurement Sample Count: ", PowerOfTwo(F(8, 8), 0), Dec(" (bits 8-15)")),
};

constexpr Row kMixerMutes[] = {
    R("Main Output Muted/Disabled Channels: ", F(0, 16), Format(FormatMutedChannels)),
    R("Main Output Unmuted/Enabled Channels: ", F(0, 16), Format(FormatUnmutedChannels)),
    R("Main Input Muted/Disabled Channels: ", F(16, 2), Format(FormatMutedPair)),
    R("Main Input Unmuted/Enabled Channels: ", F(16, 2), Format(FormatUnmutedPair)),
    R("Aux Input 1 Muted/Disabled Channels: ", F(18, 2), Format(FormatMutedPair)),
    R("Aux Input 1 Unmuted/Enabled Channels: ", F(18, 2), Format(FormatUnmutedPair)),
    R("Aux Input 2 Muted/Disabled Channels: ", F(20, 2), Format(FormatMutedPair)),
    R("Aux Input 2 Unmuted/Enabled Channels: ", F(20, 2), Format(FormatUnmutedPair)),
};

// The order follows the register numbers from 2318: 2320 is index 2, main input 1|2, and 2328 is
// index 10, main output 1|2. The 18 entries match the range 2318 to 2335 in
// DecodeAudioMixerLevelsReg, so a change to one needs the other.
constexpr const char* kLevelLabels[] = {"Aux Input 1",
                                        "Aux Input 2",
                                        "Main Input Audio Channels 1|2",
                                        "Main Input Audio Channels 3|4",
                                        "Main Input Audio Channels 5|6",
                                        "Main Input Audio Channels 7|8",
                                        "Main Input Audio Channels 9|10",
                                        "Main Input Audio Channels 11|12",
                                        "Main Input Audio Channels 13|14",
                                        "Main Input Audio Channels 15|16",
                                        "Main Output Audio Channels 1|2",
                                        "Main Output Audio Channels 3|4",
                                        "Main Output Audio Channels 5|6",
                                        "Main Output Audio Channels 7|8",
                                        "Main Output Audio Channels 9|10",
                                        "Main Output Audio Channels 11|12",
                                        "Main Output Audio Channels 13|14",
                                        "Main Output Audio Channels 15|16"};

// The alternative number is the register's label index.
constexpr Row kMixerLevels[] = {
    R(LTexts("@ Left Level:", kLevelLabels), F(0, 16), HexDec(4)),
    R(LTexts("@ Right Level:", kLevelLabels), F(16, 16), HexDec(4)),
};

} // namespace audio
} // namespace kvx3decode

// This decoder has no fallback entry, so registers outside kDetectRegs get no text. Among those
// after it, DecodeAudControlReg must test kEmbedder before Always(), and DecodePCMControlReg
// numbers its systems from 1 for register 496 and from 5 for any other register.
KVX3_DECODER_TABLE(audio, DecodeAudDetectReg, Rows(RegIn(kDetectRegs), kAudDetect))
KVX3_DECODER_TABLE(audio, DecodeAudControlReg, Rows(kEmbedder, kAudControl, 1, 2),
                   Rows(Always(), kAudControl))
KVX3_DECODER_TABLE(audio, DecodeAudSourceSelectReg, Rows(Always(), kAudSourceSelect))
KVX3_DECODER_TABLE(audio, DecodeAudOutputSrcMap, Rows(Always(), kAudOutputSrcMap))
KVX3_DECODER_TABLE(audio, DecodePCMControlReg, Rows(RegIs(496), kPCMControl, 1),
                   Rows(Always(), kPCMControl, 5))
KVX3_DECODER_TABLE(audio, DecodeAudioMixerInputSelectReg, Rows(Always(), kMixerInputSelect))
KVX3_DECODER_TABLE(audio, DecodeAudioMixerGainRegs, Rows(Always(), kMixerGain))
KVX3_DECODER_TABLE(audio, DecodeAudioMixerChannelSelectReg, Rows(Always(), kMixerChannelSelect))
KVX3_DECODER_TABLE(audio, DecodeAudioMixerMutesReg, Rows(Always(), kMixerMutes))
// Registers outside the 18 level registers have no label: empty text.
KVX3_DECODER_TABLE(audio, DecodeAudioMixerLevelsReg,
                   Rows(RegRange(2318, 2335), kMixerLevels, 0, 1, 2318))
