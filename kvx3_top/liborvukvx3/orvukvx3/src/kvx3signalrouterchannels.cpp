// Crosspoints of each channel's blocks: frame store, converter, LUT, dual-link converters, SDI
// connectors, mixers and 425 multiplexers, one constant table per block kind, indexed by
// channel; and the crosspoints of an input source or an output destination.
#include "kvx3signalrouter.h"

#include "kvx3utils.h"

namespace kvx3routerchannels {
namespace {

// Entries are plain numbers indexed by the zero-based channel value, so entry 0 belongs to the
// first channel. InputOf and OutputOf cast them to the crosspoint enums, which means the compiler
// cannot notice an input number placed in an output table.
typedef uint32_t ChannelTable[8];

// First index is isBInput, with false picking row 0. The channel with index 2 has input 5, and its
// B input is 6.
constexpr ChannelTable kFrameBufferInputs[2] = {{1, 3, 5, 7, 9, 11, 13, 15},
                                                {2, 4, 6, 8, 10, 12, 14, 16}};
// First index is isKeyInput. The key input is numbered one above the video input, so channel index
// 3 gives 23 and 24.
constexpr ChannelTable kCSCInputs[2] = {{17, 19, 21, 23, 25, 27, 29, 31},
                                        {18, 20, 22, 24, 26, 28, 30, 32}};
constexpr ChannelTable kLUTInputs = {33, 34, 35, 36, 37, 38, 39, 40};
// First index is isBInput, and each B input is one above its partner.
constexpr ChannelTable kDLInInputs[2] = {{61, 63, 65, 67, 69, 71, 73, 75},
                                         {62, 64, 66, 68, 70, 72, 74, 76}};
constexpr ChannelTable kDLOutInputs = {77, 78, 79, 80, 81, 82, 83, 84};
// First index is isDS2. Channel index 1 gives 47, or 48 for DS2.
constexpr ChannelTable kSDIOutInputs[2] = {{45, 47, 49, 51, 53, 55, 57, 59},
                                           {46, 48, 50, 52, 54, 56, 58, 60}};
// [key][rgb]
constexpr ChannelTable kCSCOutputs[2][2] = {
    {{5, 16, 58, 60, 44, 89, 91, 93}, {133, 144, 186, 188, 172, 217, 219, 221}},
    {{14, 17, 59, 61, 45, 90, 92, 94}, {14, 17, 59, 61, 45, 90, 92, 94}}};
// Every entry is 0x80 or higher, the range of the RGB forms, and the lookup has no isRGB parameter
// to choose another one.
constexpr ChannelTable kLUTOutputs = {132, 141, 169, 170, 171, 223, 224, 225};
// [425][rgb]
constexpr ChannelTable kFrameBufferOutputs[2][2] = {
    {{8, 15, 36, 37, 81, 82, 83, 84}, {136, 143, 164, 165, 209, 210, 211, 212}},
    {{112, 113, 114, 115, 116, 117, 118, 119}, {240, 241, 242, 243, 244, 245, 246, 247}}};
// First index is isDS2. The numbers follow no single step across the channels (2 is followed by
// 48), so they cannot be replaced by a formula on the channel.
constexpr ChannelTable kSDIInOutputs[2] = {{1, 2, 48, 49, 69, 70, 73, 74},
                                           {30, 31, 50, 51, 71, 72, 75, 76}};
constexpr ChannelTable kDLOutOutputs[2] = {{11, 28, 54, 56, 62, 98, 100, 102},
                                           {38, 39, 55, 57, 63, 99, 101, 103}};
// As with the LUT outputs, only values from 0x80 up appear here and there is no isRGB choice.
constexpr ChannelTable kDLInOutputs = {131, 168, 180, 181, 205, 206, 207, 208};
// Two channels share a mixer.
constexpr ChannelTable kMixerOutputs[2] = {{18, 18, 32, 32, 85, 85, 87, 87},
                                           {19, 19, 33, 33, 86, 86, 88, 88}};
// [key]
constexpr ChannelTable kMixerFGInputs[2] = {{88, 88, 92, 92, 96, 96, 100, 100},
                                            {87, 87, 91, 91, 95, 95, 99, 99}};
// First index is isKey. Here and in the foreground table the key input is one below the video
// input, the reverse of kCSCInputs: channel indexes 2 and 3 both give 90 for video and 89 for key.
constexpr ChannelTable kMixerBGInputs[2] = {{86, 86, 90, 90, 94, 94, 98, 98},
                                            {85, 85, 89, 89, 93, 93, 97, 97}};
// Channels 5 to 8 have no 425 multiplexer.
constexpr uint32_t kNoInput = KVX3_INPUT_CROSSPOINT_INVALID;
// First index is isBInput. The last four channels hold the invalid input, so a lookup for them
// answers the same as an out-of-range channel; the output table below holds 0 in those places.
constexpr ChannelTable kTSIMuxInputs[2] = {
    {109, 111, 113, 115, kNoInput, kNoInput, kNoInput, kNoInput},
    {110, 112, 114, 116, kNoInput, kNoInput, kNoInput, kNoInput}};
// [b][rgb]
constexpr ChannelTable kTSIMuxOutputs[2][2] = {
    {{104, 106, 108, 110, 0, 0, 0, 0}, {232, 234, 236, 238, 0, 0, 0, 0}},
    {{105, 107, 109, 111, 0, 0, 0, 0}, {233, 235, 237, 239, 0, 0, 0, 0}}};

// HDMI input k, quadrant q at 4k + q; [rgb].
constexpr uint32_t kHDMIInOutputs[2][16] = {
    {23, 65, 66, 67, 120, 121, 122, 123, 124, 0, 0, 0, 125, 0, 0, 0},
    {151, 193, 194, 195, 248, 249, 250, 251, 252, 0, 0, 0, 253, 0, 0, 0}};
// Indexed by quadrant alone, as there is a single HDMI destination.
constexpr uint32_t kHDMIOutInputs[4] = {101, 102, 103, 104};

// Inputs and outputs are numbered separately, so this output number is unrelated to input 22 in
// kCSCInputs.
constexpr uint32_t kAnalogIn = 22;
constexpr uint32_t kAnalogOutInput = 117;

// The unsigned cast lets one comparison guard both ends: a negative channel wraps to a huge number
// and is refused like 8 is, before the table is indexed.
KVX3InputCrosspointID InputOf(const ChannelTable& table, KVX3Channel channel)
{
    return uint32_t(channel) > 7 ? KVX3_INPUT_CROSSPOINT_INVALID
                                 : KVX3InputCrosspointID(table[channel]);
}

// Same guard as InputOf, but a refused channel gives KVX3_XptRuntimeCalc, the output side's
// invalid answer.
KVX3OutputCrosspointID OutputOf(const ChannelTable& table, KVX3Channel channel)
{
    return uint32_t(channel) > 7 ? KVX3_XptRuntimeCalc : KVX3OutputCrosspointID(table[channel]);
}

} // namespace
} // namespace kvx3routerchannels

// One line per function: its parameters and the table entry it answers from.
#define KVX3_CHANNEL_XPT(Result, lookup, function, parameters, table) \
    Result function parameters                                         \
    {                                                                  \
        return kvx3routerchannels::lookup(kvx3routerchannels::table, channel); \
    }
// The macro pastes its last argument behind the namespace name, so that argument may carry index
// expressions built from the function's own parameters, while the channel parameter must be called
// channel. For example, GetCSCOutputXptFromChannel with channel index 2, isKey false and isRGB
// true reads kCSCOutputs[0][1][2], which is 186. A bool index can only be 0 or 1, so it stays
// inside the two rows.
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetFrameBufferInputXptFromChannel, (KVX3Channel channel, bool isBInput), kFrameBufferInputs[isBInput])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetCSCInputXptFromChannel, (KVX3Channel channel, bool isKeyInput), kCSCInputs[isKeyInput])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetLUTInputXptFromChannel, (KVX3Channel channel), kLUTInputs)
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetDLInInputXptFromChannel, (KVX3Channel channel, bool isBInput), kDLInInputs[isBInput])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetDLOutInputXptFromChannel, (KVX3Channel channel), kDLOutInputs)
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetSDIOutputInputXpt, (KVX3Channel channel, bool isDS2), kSDIOutInputs[isDS2])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetCSCOutputXptFromChannel, (KVX3Channel channel, bool isKey, bool isRGB), kCSCOutputs[isKey][isRGB])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetLUTOutputXptFromChannel, (KVX3Channel channel), kLUTOutputs)
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetFrameBufferOutputXptFromChannel, (KVX3Channel channel, bool isRGB, bool is425), kFrameBufferOutputs[is425][isRGB])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetSDIInputOutputXptFromChannel, (KVX3Channel channel, bool isDS2), kSDIInOutputs[isDS2])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetDLOutOutputXptFromChannel, (KVX3Channel channel, bool isDS2), kDLOutOutputs[isDS2])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetDLInOutputXptFromChannel, (KVX3Channel channel), kDLInOutputs)
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetMixerOutputXptFromChannel, (KVX3Channel channel, bool isKey), kMixerOutputs[isKey])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetMixerFGInputXpt, (KVX3Channel channel, bool isKey), kMixerFGInputs[isKey])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetMixerBGInputXpt, (KVX3Channel channel, bool isKey), kMixerBGInputs[isKey])
KVX3_CHANNEL_XPT(KVX3InputCrosspointID, InputOf, GetTSIMuxInputXptFromChannel, (KVX3Channel channel, bool isBInput), kTSIMuxInputs[isBInput])
KVX3_CHANNEL_XPT(KVX3OutputCrosspointID, OutputOf, GetTSIMuxOutputXptFromChannel, (KVX3Channel channel, bool isB, bool isRGB), kTSIMuxOutputs[isB][isRGB])
#undef KVX3_CHANNEL_XPT

KVX3OutputCrosspointID GetInputSourceOutputXpt(KVX3InputSource source, bool isSDIDS2,
                                               bool isHDMIRGB, uint16_t hdmiQuadrant)
{
    // The range test relies on the eight SDI sources having consecutive enum values; the HDMI test
    // below does the same for its four.
    if (source >= KVX3_INPUTSOURCE_SDI1 && source <= KVX3_INPUTSOURCE_SDI8)
        return GetSDIInputOutputXptFromChannel(KVX3InputSourceToChannel(source), isSDIDS2);
    if (source >= KVX3_INPUTSOURCE_HDMI1 && source <= KVX3_INPUTSOURCE_HDMI4) {
        // Without this check a quadrant of 4 on the first HDMI input would silently read the first
        // quadrant of the second one.
        if (hdmiQuadrant > 3)
            return KVX3_XptRuntimeCalc;
        // Each row has 16 entries, which fits k from 0 to 3.
        const uint32_t k = KVX3InputSourceToChannel(source);
        // With k = 1 and quadrant 2 the index is 6, giving 122, or 250 in RGB form. The third and
        // fourth inputs have an entry for quadrant 0 only; their other quadrants give 0.
        return KVX3OutputCrosspointID(
            kvx3routerchannels::kHDMIInOutputs[isHDMIRGB][4 * k + hdmiQuadrant]);
    }
    // The DS2, RGB and quadrant arguments have no effect on the analog source.
    if (source == KVX3_INPUTSOURCE_ANALOG1)
        return KVX3OutputCrosspointID(kvx3routerchannels::kAnalogIn);
    return KVX3_XptRuntimeCalc;
}

// Counterpart of GetInputSourceOutputXpt: it names the input crosspoint that feeds a destination,
// so the two results together can form one connection.
KVX3InputCrosspointID GetOutputDestInputXpt(KVX3OutputDestination destination, bool isSDIDS2,
                                            uint16_t hdmiQuadrant)
{
    if (destination >= KVX3_OUTPUTDESTINATION_SDI1 && destination <= KVX3_OUTPUTDESTINATION_SDI8)
        return GetSDIOutputInputXpt(KVX3OutputDestinationToChannel(destination), isSDIDS2);
    // A quadrant above 3 falls back to the first one, 101, whereas the input-source function
    // answers KVX3_XptRuntimeCalc for it.
    if (destination == KVX3_OUTPUTDESTINATION_HDMI)
        return KVX3InputCrosspointID(
            kvx3routerchannels::kHDMIOutInputs[hdmiQuadrant > 3 ? 0 : hdmiQuadrant]);
    if (destination == KVX3_OUTPUTDESTINATION_ANALOG)
        return KVX3InputCrosspointID(kvx3routerchannels::kAnalogOutInput);
    // Any destination not handled above ends here, so callers must be ready for the invalid input.
    return KVX3_INPUT_CROSSPOINT_INVALID;
}
