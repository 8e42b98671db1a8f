// Crosspoints of a channel's blocks, of input sources and output destinations.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kvx3signalrouter.h"

namespace {

// Pins the crosspoint numbers that the signal router helpers return for a channel, an input source
// or an output destination. One row of this type wraps one helper with its flags fixed, so helpers
// with different signatures can run through the same loop over eight channels and a few bad ones.
// The second test does the same for sources and destinations, where the connector, the DS2 flag,
// the colour form and the quadrant together select the number. Input and output crosspoints are
// separate numberings, so the same number can occur in both.
struct ChannelCase
{
    const char* name;
    std::function<uint32_t(KVX3Channel)> get;
    std::vector<uint32_t> values;  // channels 1 to 8
    uint32_t invalid;              // channel 9 and above
};

// The two numberings mark "no crosspoint" differently: all 32 bits set for an input, 255 for an
// output. A caller has to compare with the marker of the right side.
constexpr uint32_t kNoIn = 0xFFFFFFFF;
constexpr uint32_t kNoOut = 255;

TEST(ChannelCrosspoints, TablesByChannel)
{
    // Most inputs step evenly: frame buffer inputs alternate A and B, so channel 3 has 5 and 6.
    // Outputs follow no such step across channels, but an RGB output is its YUV partner plus 128,
    // as in 5 and 133 for the first converter. Two neighbouring channels share a mixer, which is
    // why the mixer values come in pairs. The 425 multiplexers serve channels 1 to 4; for channels
    // 5 to 8 their inputs give the invalid marker, while their outputs give 0 and turn to 255 only
    // from channel 9 on.
    const ChannelCase cases[] = {
        {"FB in", [](KVX3Channel c) { return GetFrameBufferInputXptFromChannel(c, false); },
         {1, 3, 5, 7, 9, 11, 13, 15}, kNoIn},
        {"FB B in", [](KVX3Channel c) { return GetFrameBufferInputXptFromChannel(c, true); },
         {2, 4, 6, 8, 10, 12, 14, 16}, kNoIn},
        {"CSC in", [](KVX3Channel c) { return GetCSCInputXptFromChannel(c, false); },
         {17, 19, 21, 23, 25, 27, 29, 31}, kNoIn},
        {"CSC key in", [](KVX3Channel c) { return GetCSCInputXptFromChannel(c, true); },
         {18, 20, 22, 24, 26, 28, 30, 32}, kNoIn},
        {"LUT in", [](KVX3Channel c) { return GetLUTInputXptFromChannel(c); },
         {33, 34, 35, 36, 37, 38, 39, 40}, kNoIn},
        {"DL in", [](KVX3Channel c) { return GetDLInInputXptFromChannel(c, false); },
         {61, 63, 65, 67, 69, 71, 73, 75}, kNoIn},
        {"DL in B", [](KVX3Channel c) { return GetDLInInputXptFromChannel(c, true); },
         {62, 64, 66, 68, 70, 72, 74, 76}, kNoIn},
        {"DL out in", [](KVX3Channel c) { return GetDLOutInputXptFromChannel(c); },
         {77, 78, 79, 80, 81, 82, 83, 84}, kNoIn},
        {"SDI out in", [](KVX3Channel c) { return GetSDIOutputInputXpt(c, false); },
         {45, 47, 49, 51, 53, 55, 57, 59}, kNoIn},
        {"SDI out DS2 in", [](KVX3Channel c) { return GetSDIOutputInputXpt(c, true); },
         {46, 48, 50, 52, 54, 56, 58, 60}, kNoIn},
        {"CSC key out", [](KVX3Channel c) { return GetCSCOutputXptFromChannel(c, true, true); },
         {14, 17, 59, 61, 45, 90, 92, 94}, kNoOut},
        {"CSC RGB out", [](KVX3Channel c) { return GetCSCOutputXptFromChannel(c, false, true); },
         {133, 144, 186, 188, 172, 217, 219, 221}, kNoOut},
        {"CSC YUV out", [](KVX3Channel c) { return GetCSCOutputXptFromChannel(c, false, false); },
         {5, 16, 58, 60, 44, 89, 91, 93}, kNoOut},
        {"LUT out", [](KVX3Channel c) { return GetLUTOutputXptFromChannel(c); },
         {132, 141, 169, 170, 171, 223, 224, 225}, kNoOut},
        {"FB YUV out", [](KVX3Channel c) { return GetFrameBufferOutputXptFromChannel(c, false, false); },
         {8, 15, 36, 37, 81, 82, 83, 84}, kNoOut},
        {"FB RGB out", [](KVX3Channel c) { return GetFrameBufferOutputXptFromChannel(c, true, false); },
         {136, 143, 164, 165, 209, 210, 211, 212}, kNoOut},
        {"FB DS2 YUV out", [](KVX3Channel c) { return GetFrameBufferOutputXptFromChannel(c, false, true); },
         {112, 113, 114, 115, 116, 117, 118, 119}, kNoOut},
        {"FB DS2 RGB out", [](KVX3Channel c) { return GetFrameBufferOutputXptFromChannel(c, true, true); },
         {240, 241, 242, 243, 244, 245, 246, 247}, kNoOut},
        {"SDI in out", [](KVX3Channel c) { return GetSDIInputOutputXptFromChannel(c, false); },
         {1, 2, 48, 49, 69, 70, 73, 74}, kNoOut},
        {"SDI in DS2 out", [](KVX3Channel c) { return GetSDIInputOutputXptFromChannel(c, true); },
         {30, 31, 50, 51, 71, 72, 75, 76}, kNoOut},
        {"DL out out", [](KVX3Channel c) { return GetDLOutOutputXptFromChannel(c, false); },
         {11, 28, 54, 56, 62, 98, 100, 102}, kNoOut},
        {"DL out DS2 out", [](KVX3Channel c) { return GetDLOutOutputXptFromChannel(c, true); },
         {38, 39, 55, 57, 63, 99, 101, 103}, kNoOut},
        {"DL in out", [](KVX3Channel c) { return GetDLInOutputXptFromChannel(c); },
         {131, 168, 180, 181, 205, 206, 207, 208}, kNoOut},
        {"mixer out", [](KVX3Channel c) { return GetMixerOutputXptFromChannel(c, false); },
         {18, 18, 32, 32, 85, 85, 87, 87}, kNoOut},
        {"mixer key out", [](KVX3Channel c) { return GetMixerOutputXptFromChannel(c, true); },
         {19, 19, 33, 33, 86, 86, 88, 88}, kNoOut},
        {"mixer FG in", [](KVX3Channel c) { return GetMixerFGInputXpt(c, false); },
         {88, 88, 92, 92, 96, 96, 100, 100}, kNoIn},
        {"mixer FG key in", [](KVX3Channel c) { return GetMixerFGInputXpt(c, true); },
         {87, 87, 91, 91, 95, 95, 99, 99}, kNoIn},
        {"mixer BG in", [](KVX3Channel c) { return GetMixerBGInputXpt(c, false); },
         {86, 86, 90, 90, 94, 94, 98, 98}, kNoIn},
        {"mixer BG key in", [](KVX3Channel c) { return GetMixerBGInputXpt(c, true); },
         {85, 85, 89, 89, 93, 93, 97, 97}, kNoIn},
        {"425 A in", [](KVX3Channel c) { return GetTSIMuxInputXptFromChannel(c, false); },
         {109, 111, 113, 115, kNoIn, kNoIn, kNoIn, kNoIn}, kNoIn},
        {"425 B in", [](KVX3Channel c) { return GetTSIMuxInputXptFromChannel(c, true); },
         {110, 112, 114, 116, kNoIn, kNoIn, kNoIn, kNoIn}, kNoIn},
        {"425 A YUV", [](KVX3Channel c) { return GetTSIMuxOutputXptFromChannel(c, false, false); },
         {104, 106, 108, 110, 0, 0, 0, 0}, kNoOut},
        {"425 A RGB", [](KVX3Channel c) { return GetTSIMuxOutputXptFromChannel(c, false, true); },
         {232, 234, 236, 238, 0, 0, 0, 0}, kNoOut},
        {"425 B YUV", [](KVX3Channel c) { return GetTSIMuxOutputXptFromChannel(c, true, false); },
         {105, 107, 109, 111, 0, 0, 0, 0}, kNoOut},
        {"425 B RGB", [](KVX3Channel c) { return GetTSIMuxOutputXptFromChannel(c, true, true); },
         {233, 235, 237, 239, 0, 0, 0, 0}, kNoOut},
    };
    for (const ChannelCase& c : cases) {
        // Reads the row without a bounds check, so a new row needs a value for each of the eight
        // channels.
        for (uint32_t channel = 0; channel < 8; ++channel)
            EXPECT_EQ(c.get(KVX3Channel(channel)), c.values[channel]) << c.name << " channel " << channel + 1;
        // The first two values past the last channel and the largest possible one, which would
        // read far outside a table if the helper used it as an index unchecked.
        for (uint32_t channel : {8u, 9u, 0xFFFFFFFFu})
            EXPECT_EQ(c.get(KVX3Channel(channel)), c.invalid) << c.name << " index " << channel;
    }
}

TEST(ChannelCrosspoints, SourcesAndDestinations)
{
    struct SourceCase
    {
        KVX3InputSource source;
        bool ds2, rgb;
        uint16_t quadrant;
        uint32_t expected;
    };
    // SDI sources ignore the colour form and the quadrant: SDI8 with RGB and quadrant 3 still
    // gives 74. HDMI sources use both, so HDMI2 gives 122 for YUV quadrant 2 and 248 for RGB
    // quadrant 0. HDMI3 and HDMI4 give 0 in the rows with a higher quadrant, whereas quadrant 4 of
    // HDMI1 gives 255. The analog input gives 22 even with quadrant 9.
    const SourceCase sources[] = {
        {KVX3_INPUTSOURCE_SDI1, false, false, 0, 1},   {KVX3_INPUTSOURCE_SDI1, true, false, 0, 30},
        {KVX3_INPUTSOURCE_SDI8, false, true, 3, 74},   {KVX3_INPUTSOURCE_SDI5, true, false, 0, 71},
        {KVX3_INPUTSOURCE_HDMI1, false, false, 0, 23}, {KVX3_INPUTSOURCE_HDMI1, false, true, 3, 195},
        {KVX3_INPUTSOURCE_HDMI2, false, false, 2, 122}, {KVX3_INPUTSOURCE_HDMI2, false, true, 0, 248},
        {KVX3_INPUTSOURCE_HDMI3, false, false, 0, 124}, {KVX3_INPUTSOURCE_HDMI3, false, false, 2, 0},
        {KVX3_INPUTSOURCE_HDMI4, false, true, 0, 253}, {KVX3_INPUTSOURCE_HDMI4, false, true, 1, 0},
        {KVX3_INPUTSOURCE_HDMI1, false, true, 4, 255}, {KVX3_INPUTSOURCE_ANALOG1, true, true, 9, 22},
        {KVX3InputSource(13), false, false, 0, 255},
    };
    // The failure text shows the two flags side by side as digits, so "10 q0" means DS2 without
    // RGB in quadrant 0.
    for (const SourceCase& c : sources)
        EXPECT_EQ(GetInputSourceOutputXpt(c.source, c.ds2, c.rgb, c.quadrant), c.expected)
            << c.source << " " << c.ds2 << c.rgb << " q" << c.quadrant;

    struct DestinationCase
    {
        KVX3OutputDestination destination;
        bool ds2;
        uint16_t quadrant;
        uint32_t expected;
    };
    // Only HDMI uses the quadrant here: quadrant 3 gives 101 + 3 = 104. Quadrant 4 falls back to
    // 101 instead of giving the invalid marker, unlike the HDMI1 source above. SDI8 stays at 59
    // for quadrant 2, and the analog output ignores DS2.
    const DestinationCase destinations[] = {
        {KVX3_OUTPUTDESTINATION_SDI1, false, 0, 45}, {KVX3_OUTPUTDESTINATION_SDI2, true, 0, 48},
        {KVX3_OUTPUTDESTINATION_SDI8, false, 2, 59}, {KVX3_OUTPUTDESTINATION_HDMI, false, 0, 101},
        {KVX3_OUTPUTDESTINATION_HDMI, false, 3, 104}, {KVX3_OUTPUTDESTINATION_HDMI, false, 4, 101},
        {KVX3_OUTPUTDESTINATION_ANALOG, true, 0, 117}, {KVX3OutputDestination(10), false, 0, kNoIn},
    };
    for (const DestinationCase& c : destinations)
        EXPECT_EQ(GetOutputDestInputXpt(c.destination, c.ds2, c.quadrant), c.expected)
            << c.destination << " " << c.ds2 << " q" << c.quadrant;
}

} // namespace
