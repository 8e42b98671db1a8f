// Routing catalogue: the transcribed tables (counts, names and keys, widgets, RGB forms), the
// lookups and widget queries, and its life as a shared instance.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "routing_fixture.h"
#include "kvx3routingexpert.h"
#include "kvx3utilsnames.h"

namespace {

// Returns a handle to the shared catalogue, building it if there is none yet. EXPECT is used
// because the function returns a value, so callers assert on the handle again before they
// dereference it.
ORVURefPtr<RoutingExpert> Catalogue()
{
    ORVURefPtr<RoutingExpert> expert = RoutingExpert::GetInstance(true);
    EXPECT_TRUE(expert);
    return expert;
}

// Lower-cases ASCII letters only and ignores the locale. Digits and underscores pass through, so
// the result has the form in which the expected keys are listed.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Aliases as the name tables list them.
const std::vector<std::pair<std::string, uint32_t>> kInputAliases = {
    {"csc1vid", 17},      {"csc2vid", 19},      {"csc3vid", 21},      {"csc4vid", 23},
    {"csc5vid", 25},      {"csc6vid", 27},      {"csc7vid", 29},      {"csc8vid", 31},
    {"sdiout1ds2", 46},   {"sdiout2ds2", 48},   {"sdiout3ds2", 50},   {"sdiout4ds2", 52},
    {"sdiout5ds2", 54},   {"sdiout6ds2", 56},   {"sdiout7ds2", 58},   {"sdiout8ds2", 60},
    {"mixer1bgvid", 86},  {"mixer1fgvid", 88},  {"mixer2bgvid", 90},  {"mixer2fgvid", 92},
    {"mixer3bgvid", 94},  {"mixer3fgvid", 96},  {"mixer4bgvid", 98},  {"mixer4fgvid", 100},
    {"anlgout", 117},     {"compress", 128},    {"compressor", 128},  {"convert", 129},
    {"converter", 129}};

// Builds the output aliases from per-channel id tables, since the ids follow no regular step.
// Eight channels with seven names, four mixers with three names and four single entries make 8 * 7
// + 4 * 3 + 4 = 72, the count the next test expects.
std::vector<std::pair<std::string, uint32_t>> OutputAliases()
{
    const uint32_t csc[] = {0x05, 0x10, 0x3A, 0x3C, 0x2C, 0x59, 0x5B, 0x5D};
    const uint32_t cscKey[] = {0x0E, 0x11, 0x3B, 0x3D, 0x2D, 0x5A, 0x5C, 0x5E};
    const uint32_t fb[] = {0x08, 0x0F, 0x24, 0x25, 0x51, 0x52, 0x53, 0x54};
    const uint32_t sdi2[] = {0x1E, 0x1F, 0x32, 0x33, 0x47, 0x48, 0x4B, 0x4C};
    const uint32_t dlo2[] = {0x26, 0x27, 0x37, 0x39, 0x3F, 0x63, 0x65, 0x67};
    const uint32_t mix[] = {0x12, 0x20, 0x55, 0x57};
    const uint32_t mixKey[] = {0x13, 0x21, 0x56, 0x58};
    std::vector<std::pair<std::string, uint32_t>> out;
    for (int n = 1; n <= 8; ++n) {
        const std::string k = std::to_string(n);
        out.push_back({"csc" + k + "yuv", csc[n - 1]});
        out.push_back({"csc" + k + "vidyuv", csc[n - 1]});
        out.push_back({"csc" + k + "keyyuv", cscKey[n - 1]});
        // The RGB output is the video output's id plus 0x80, so csc1vidrgb is 0x05 + 0x80 = 0x85.
        out.push_back({"csc" + k + "vidrgb", csc[n - 1] + 0x80});
        out.push_back({"fb" + k + "yuv", fb[n - 1]});
        out.push_back({"sdiin" + k + "ds2", sdi2[n - 1]});
        out.push_back({"dlout" + k + "ds2", dlo2[n - 1]});
    }
    for (int n = 1; n <= 4; ++n) {
        const std::string k = std::to_string(n);
        out.push_back({"mixer" + k + "vid", mix[n - 1]});
        out.push_back({"mixer" + k + "vidyuv", mix[n - 1]});
        out.push_back({"mixer" + k + "keyyuv", mixKey[n - 1]});
    }
    // Only mixer 1 has an RGB alias, so it stands outside the loop: 0x12 + 0x80 = 0x92.
    out.push_back({"mixer1vidrgb", 0x92});
    out.push_back({"4kdcyuv", 0x44});
    // "compress" and "convert" are also input aliases, with ids 128 and 129. Inputs and outputs
    // are looked up separately, so the same word can mean a different crosspoint in each.
    out.push_back({"compress", 0x07});
    out.push_back({"convert", 0x06});
    return out;
}

// Rebuilds the full key set of both kinds in a map, where equal keys merge, and then looks each
// key up. The counts notice names that appear or vanish, and the lookups notice names that lead to
// the wrong crosspoint.
TEST(RoutingCatalogue, ShortNameAndKeyCountsMatchTheTables)
{
    const ORVURefPtr<RoutingExpert> expert = Catalogue();
    ASSERT_TRUE(expert);
    EXPECT_EQ(kInputAliases.size(), 29u);
    EXPECT_EQ(OutputAliases().size(), 72u);

    // Every key of a kind: lower-cased enumerator and short names of the named crosspoints
    // plus the aliases; each must resolve to its crosspoint.
    std::map<std::string, uint32_t> inputKeys;
    uint32_t inputShortNames = 0;
    for (uint32_t value = 0; value <= 140; ++value) {
        const std::string shortName = expert->InputXptToString(KVX3InputCrosspointID(value));
        // An id without a short name contributes no key at all, not even its enumerator name.
        if (shortName.empty())
            continue;
        ++inputShortNames;
        inputKeys[Lower(shortName)] = value;
        inputKeys[Lower(KVX3InputCrosspointIDToString(KVX3InputCrosspointID(value), false))] = value;
    }
    // Input 101 answers to two enumerator names, and the loop collects only the one that the name
    // function returns, so the other is added by hand.
    inputKeys["kvx3_xpthdmioutq1input"] = 101;
    for (const auto& alias : kInputAliases)
        inputKeys[alias.first] = alias.second;
    EXPECT_EQ(inputShortNames, 118u);
    // 118 short names and 118 enumerator names, the extra name for 101 and 29 aliases make 266, so
    // no two input keys coincide.
    EXPECT_EQ(inputKeys.size(), 266u);
    for (const auto& key : inputKeys)
        EXPECT_EQ(expert->StringToInputXpt(key.first), key.second) << key.first;

    std::map<std::string, uint32_t> outputKeys;
    uint32_t outputShortNames = 0;
    // The scan goes beyond 0xFF because outputs above the RGB forms, such as 0x100, have to be
    // covered as well.
    for (uint32_t value = 0; value <= 0x1FF; ++value) {
        const std::string shortName = expert->OutputXptToString(KVX3OutputCrosspointID(value));
        if (shortName.empty())
            continue;
        ++outputShortNames;
        outputKeys[Lower(shortName)] = value;
        outputKeys[Lower(KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(value), false))] =
            value;
    }
    for (const auto& alias : OutputAliases())
        outputKeys[alias.first] = alias.second;
    EXPECT_EQ(outputShortNames, 173u);
    // Here 2 * 173 names and 72 aliases would make 418, so eight entries coincide with others and
    // merge in the map.
    EXPECT_EQ(outputKeys.size(), 410u);
    for (const auto& key : outputKeys)
        EXPECT_EQ(expert->StringToOutputXpt(key.first), key.second) << key.first;
}

// Widget ids run from 0 to 115 without gaps, and each must yield a type below 42 and a channel
// below 8. The second half starts from a widget's crosspoints and checks that the inverse lookup
// leads back to it.
TEST(RoutingCatalogue, EveryWidgetHasOneTypeAndOneChannel)
{
    const ORVURefPtr<RoutingExpert> expert = Catalogue();
    ASSERT_TRUE(expert);
    std::set<uint32_t> types;
    for (uint32_t widget = 0; widget < 116; ++widget) {
        const KVX3WidgetType type = expert->WidgetIDToType(KVX3WidgetID(widget));
        EXPECT_LT(uint32_t(type), 42u) << widget;
        EXPECT_LT(uint32_t(expert->WidgetIDToChannel(KVX3WidgetID(widget))), 8u) << widget;
        types.insert(type);
    }
    // Every type but None has at least one widget.
    EXPECT_EQ(types.size(), 42u);
    // Inverse maps agree with the forward ones.
    for (uint32_t widget = 0; widget < 116; ++widget) {
        std::set<KVX3InputCrosspointID> inputs;
        // The result is ignored on purpose: it is false for a widget without inputs, which is
        // legal, and the empty set then skips the inner loop.
        expert->GetWidgetInputs(KVX3WidgetID(widget), inputs);
        for (KVX3InputCrosspointID input : inputs) {
            std::set<KVX3WidgetID> owners;
            EXPECT_TRUE(expert->GetWidgetsForInput(input, owners));
            // Membership is tested rather than equality because several widgets can own one
            // crosspoint. Input 101, for instance, has five.
            EXPECT_EQ(owners.count(KVX3WidgetID(widget)), 1u) << widget << " " << input;
        }
        std::set<KVX3OutputCrosspointID> outputs;
        expert->GetWidgetOutputs(KVX3WidgetID(widget), outputs);
        for (KVX3OutputCrosspointID output : outputs) {
            std::set<KVX3WidgetID> owners;
            EXPECT_TRUE(expert->GetWidgetsForOutput(output, owners));
            EXPECT_EQ(owners.count(KVX3WidgetID(widget)), 1u) << widget << " " << output;
        }
    }
}

// The RGB form of a block output is its YUV form + 0x80.
TEST(RoutingCatalogue, RGBFormIsYUVFormPlus0x80)
{
    struct Pair
    {
        uint32_t yuv;
        const char* rgbName;
    };
    // Rows pair the YUV id with the enumerator name expected at that id plus 0x80, so 0x08 leads
    // to 0x88 and KVX3_XptFrameBuffer1RGB. The last row shows that the rule concerns ids and not
    // names: 0x84 is KVX3_XptLUT1Out, without an RGB suffix.
    const Pair pairs[] = {
        {0x08, "KVX3_XptFrameBuffer1RGB"},    {0x54, "KVX3_XptFrameBuffer8RGB"},
        {0x70, "KVX3_XptFrameBuffer1_DS2RGB"}, {0x77, "KVX3_XptFrameBuffer8_DS2RGB"},
        {0x05, "KVX3_XptCSC1VidRGB"},         {0x5D, "KVX3_XptCSC8VidRGB"},
        {0x09, "KVX3_XptFrameSync1RGB"},      {0x0A, "KVX3_XptFrameSync2RGB"},
        {0x12, "KVX3_XptMixer1VidRGB"},       {0x57, "KVX3_XptMixer4VidRGB"},
        {0x40, "KVX3_Xpt3DLUT1RGB"},          {0x17, "KVX3_XptHDMIIn1RGB"},
        {0x43, "KVX3_XptHDMIIn1Q4RGB"},       {0x7D, "KVX3_XptHDMIIn4RGB"},
        {0x68, "KVX3_Xpt425Mux1ARGB"},        {0x6F, "KVX3_Xpt425Mux4BRGB"},
        {0x44, "KVX3_Xpt4KDownConverterOutRGB"}, {0x22, "KVX3_XptVEOutRGB"},
        {0x04, "KVX3_XptLUT1Out"},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(p.yuv + 0x80), false),
                  p.rgbName)
            << std::hex << p.yuv;
}

// Lookups ignore case and blanks at both ends, and otherwise need the whole name to match. A miss
// gives 0 for outputs but 0xFFFFFFFF for inputs.
TEST(RoutingCatalogue, NameLookups)
{
    const ORVURefPtr<RoutingExpert> expert = Catalogue();
    ASSERT_TRUE(expert);
    struct OutputCase
    {
        const char* name;
        uint32_t value;
    };
    // The 0 for a miss is also the id of Black, so an output lookup that returns 0 does not by
    // itself tell the two apart.
    const OutputCase outputs[] = {
        {" fb1rgb\n", 0x88},
        {"FB1RGB", 0x88},
        {"KVX3_XptFrameBuffer1RGB", 0x88},
        {"FB 1 RGB", 0},        // inner blanks stay
        {"", 0},
        {"KVX3_XptTestPatternYUV", 0},  // no short name, so no key
        {"compress", 0x07},
        {"csc8", 0x5D},
        {"CSC8YUV", 0x5D},
        {"csc8VidYuv", 0x5D},
        {"kvx3_xptcsc8vidyuv", 0x5D},
        {"\tBlack ", 0},
        {"fb", 0},              // no prefix match
    };
    for (const OutputCase& c : outputs)
        EXPECT_EQ(expert->StringToOutputXpt(c.name), c.value) << "'" << c.name << "'";

    struct InputCase
    {
        const char* name;
        uint32_t value;
    };
    // Four rows lead to input 101 or miss it by name: the short name that counts is HDMIOutQ1,
    // while both enumerator forms are accepted.
    const InputCase inputs[] = {
        {"nonsense", 0xFFFFFFFF},
        {"HDMIOut", 0xFFFFFFFF},        // the first row's short name never becomes a key
        {"KVX3_XptHDMIOutInput", 101},
        {"kvx3_xpthdmioutq1input", 101},
        {"hdmioutq1", 101},
        {"KVX3_Xpt3DLUT1Input", 0xFFFFFFFF},
        {"compressor", 128},
        {"Compressor", 128},
        {"csc1key", 18},
        {" CSC1Vid\r\n", 17},
    };
    for (const InputCase& c : inputs)
        EXPECT_EQ(expert->StringToInputXpt(c.name), c.value) << "'" << c.name << "'";

    // The reverse direction returns one short name per id, or an empty string where there is none.
    // 41 has no short name although a widget owns it, as the next test shows.
    EXPECT_EQ(expert->InputXptToString(KVX3InputCrosspointID(101)), "HDMIOutQ1");
    EXPECT_EQ(expert->InputXptToString(KVX3InputCrosspointID(41)), "");
    EXPECT_EQ(expert->OutputXptToString(KVX3OutputCrosspointID(0x03)), "");
    EXPECT_EQ(expert->OutputXptToString(KVX3OutputCrosspointID(0x00)), "Black");
    EXPECT_EQ(expert->OutputXptToString(KVX3OutputCrosspointID(0x92)), "Mixer1RGB");
    // 0xA0 is the RGB form of mixer 2's output 0x20. It has no short name, unlike mixer 1's 0x92
    // on the line above.
    EXPECT_EQ(expert->OutputXptToString(KVX3OutputCrosspointID(0xA0)), "");
}

// Goes through the queries between widgets and crosspoints, then those between a widget and its
// type and channel, and finally which outputs count as valid. The result sets are reused from call
// to call, so the exact comparisons also require each query to replace what was there.
TEST(RoutingCatalogue, WidgetQueries)
{
    const ORVURefPtr<RoutingExpert> expert = Catalogue();
    ASSERT_TRUE(expert);
    std::set<KVX3WidgetID> widgets;
    EXPECT_TRUE(expert->GetWidgetsForInput(KVX3InputCrosspointID(41), widgets));
    EXPECT_EQ(widgets, std::set<KVX3WidgetID>{KVX3_WgtMultiLinkOut1});
    EXPECT_TRUE(expert->GetWidgetsForInput(KVX3InputCrosspointID(45), widgets));
    EXPECT_EQ(widgets, (std::set<KVX3WidgetID>{KVX3WidgetID(16), KVX3WidgetID(20), KVX3WidgetID(102)}));
    EXPECT_TRUE(expert->GetWidgetsForOutput(KVX3OutputCrosspointID(0x17), widgets));
    EXPECT_EQ(widgets, (std::set<KVX3WidgetID>{KVX3WidgetID(34), KVX3WidgetID(58), KVX3WidgetID(92),
                                               KVX3WidgetID(106)}));
    EXPECT_TRUE(expert->GetWidgetsForInput(KVX3InputCrosspointID(101), widgets));
    EXPECT_EQ(widgets.size(), 5u);
    // The set is given an entry beforehand to show that a query without a match also empties it,
    // in addition to returning false.
    widgets = {KVX3_WgtCSC1};
    EXPECT_FALSE(expert->GetWidgetsForOutput(KVX3_XptBlack, widgets));
    EXPECT_TRUE(widgets.empty());

    std::set<KVX3InputCrosspointID> inputs;
    EXPECT_TRUE(expert->GetWidgetInputs(KVX3_WgtFrameBuffer5, inputs));
    EXPECT_EQ(inputs, (std::set<KVX3InputCrosspointID>{KVX3InputCrosspointID(9), KVX3InputCrosspointID(10)}));
    std::set<KVX3OutputCrosspointID> outputs;
    EXPECT_TRUE(expert->GetWidgetOutputs(KVX3_WgtFrameBuffer5, outputs));
    // The frame buffer has two YUV outputs and their RGB forms: 0x51 + 0x80 = 0xD1 and 0x74 + 0x80
    // = 0xF4.
    EXPECT_EQ(outputs, (std::set<KVX3OutputCrosspointID>{KVX3OutputCrosspointID(0x51), KVX3OutputCrosspointID(0x74),
                                                         KVX3OutputCrosspointID(0xD1), KVX3OutputCrosspointID(0xF4)}));
    // These widgets have an id but neither inputs nor outputs, and both queries report that as
    // false.
    for (KVX3WidgetID empty : {KVX3_WgtProcAmp1, KVX3_WgtGenLock, KVX3_WgtDCIMixer1, KVX3_WgtDualLinkIn1,
                               KVX3_WgtDualLinkOut1, KVX3_WgtUpDownConverter2}) {
        EXPECT_FALSE(expert->GetWidgetInputs(empty, inputs)) << empty;
        EXPECT_FALSE(expert->GetWidgetOutputs(empty, outputs)) << empty;
    }

    // The number in a widget's name is not always its channel: SDIMonOut1 sits on channel 5, and
    // UpDownConverter2 on channel 1. This is why looking up SDIMonOut on channel 1 below finds
    // nothing.
    EXPECT_EQ(expert->WidgetIDToChannel(KVX3_WgtSDIMonOut1), KVX3_CHANNEL5);
    EXPECT_EQ(expert->WidgetIDToChannel(KVX3_WgtUpDownConverter2), KVX3_CHANNEL1);
    EXPECT_EQ(expert->WidgetIDToType(KVX3_WgtDualLinkIn1), KVX3WidgetType_DualLinkV1In);
    EXPECT_EQ(expert->WidgetIDToType(KVX3_WgtVE1), KVX3WidgetType_VE);
    // KVX3_WgtNone is accepted as an argument and maps to the None type and the invalid channel.
    // An invalid channel likewise maps back to KVX3_WgtNone.
    EXPECT_EQ(expert->WidgetIDToType(KVX3_WgtNone), KVX3WidgetType_None);
    EXPECT_EQ(expert->WidgetIDToChannel(KVX3_WgtNone), KVX3_CHANNEL_INVALID);
    EXPECT_EQ(expert->WidgetIDFromTypeAndChannel(KVX3WidgetType_FrameStore, KVX3_CHANNEL_INVALID), KVX3_WgtNone);
    EXPECT_EQ(expert->WidgetIDFromTypeAndChannel(KVX3WidgetType_UpDownConverter, KVX3_CHANNEL1),
              KVX3_WgtUpDownConverter1);
    EXPECT_EQ(expert->WidgetIDFromTypeAndChannel(KVX3WidgetType_HDMIInV4, KVX3_CHANNEL2), KVX3WidgetID(107));
    EXPECT_EQ(expert->WidgetIDFromTypeAndChannel(KVX3WidgetType_SDIMonOut, KVX3_CHANNEL1), KVX3_WgtNone);
    EXPECT_EQ(expert->WidgetIDFromTypeAndChannel(KVX3WidgetType_FrameStore, KVX3_CHANNEL8), KVX3_WgtFrameBuffer8);

    // Named but driven by no widget, and driven but unnamed.
    for (uint32_t invalid : {0x00u, 0x04u, 0x0Cu, 0x22u, 0x100u})
        EXPECT_FALSE(expert->IsOutputXptValid(KVX3OutputCrosspointID(invalid))) << invalid;
    // Validity depends on a widget driving the output and not on a name, so Black at 0x00 fails
    // above, while 0x88, the RGB form of the first frame buffer's 0x08, passes.
    for (uint32_t valid : {0x1Du, 0x23u, 0x95u, 0x9Bu, 0x88u})
        EXPECT_TRUE(expert->IsOutputXptValid(KVX3OutputCrosspointID(valid))) << valid;
}

// Counts the inputs in each class over the whole id range, then checks the widget type classes one
// by one against a table.
TEST(RoutingCatalogue, ClassificationSets)
{
    const ORVURefPtr<RoutingExpert> expert = Catalogue();
    ASSERT_TRUE(expert);
    uint32_t rgb = 0, yuv = 0, key = 0;
    for (uint32_t input = 1; input <= 132; ++input) {
        // The predicates return bool, so adding the result counts the matching inputs.
        rgb += expert->IsRGBOnlyInputXpt(KVX3InputCrosspointID(input));
        yuv += expert->IsYUVOnlyInputXpt(KVX3InputCrosspointID(input));
        key += expert->IsKeyInputXpt(KVX3InputCrosspointID(input));
    }
    EXPECT_EQ(rgb, 16u);
    EXPECT_EQ(yuv, 35u);
    EXPECT_EQ(key, 17u);
    // The classes can overlap: the mixer's background key input is both a key input and a YUV-only
    // one, so the three counts cannot be added up to a number of distinct inputs.
    EXPECT_TRUE(expert->IsKeyInputXpt(KVX3_XptMixer1BGKeyInput));
    EXPECT_TRUE(expert->IsYUVOnlyInputXpt(KVX3_XptMixer1BGKeyInput));
    EXPECT_TRUE(expert->IsRGBOnlyInputXpt(KVX3_XptLUT1Input));
    EXPECT_TRUE(expert->IsKeyInputXpt(KVX3_XptCSC1KeyFromInput2));

    struct TypeCase
    {
        KVX3WidgetType type;
        // SDI, 3G, 12G, SDI in, SDI out, DL, DL in, DL out, HDMI, HDMI in, HDMI out
        bool member[11];
    };
    // General and narrow classes nest, so SDIIn3G is in SDI, 3G and SDI in. SDIOut12G is not in
    // 3G, and the dual-link types are not in SDI.
    const TypeCase cases[] = {
        {KVX3WidgetType_SDIIn, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {KVX3WidgetType_SDIIn3G, {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {KVX3WidgetType_SDIOut12G, {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {KVX3WidgetType_SDIMonOut, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {KVX3WidgetType_DualLinkV1In, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {KVX3WidgetType_DualLinkV2Out, {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
        {KVX3WidgetType_HDMIInV4, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}},
        {KVX3WidgetType_HDMIOutV5, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}},
        {KVX3WidgetType_FrameStore, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {KVX3WidgetType_None, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const TypeCase& c : cases) {
        // The calls must stay in the column order given at `member`, because the comparison below
        // goes by index alone. The index printed on a failure is that column.
        const bool got[11] = {expert->IsSDIWidget(c.type),        expert->Is3GSDIWidget(c.type),
                              expert->Is12GSDIWidget(c.type),     expert->IsSDIInWidget(c.type),
                              expert->IsSDIOutWidget(c.type),     expert->IsDualLinkWidget(c.type),
                              expert->IsDualLinkInWidget(c.type), expert->IsDualLinkOutWidget(c.type),
                              expert->IsHDMIWidget(c.type),       expert->IsHDMIInWidget(c.type),
                              expert->IsHDMIOutWidget(c.type)};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(got[i], c.member[i]) << c.type << " class " << i;
    }
}

// Fixture for tests that count catalogue instances and the reports of their creation and
// destruction. Both are shared by the whole process, so each test has to start from none.
class RoutingCatalogueLife : public drivertest::RoutingLogTest
{
protected:
    void SetUp() override
    {
        RoutingLogTest::SetUp();
        // Earlier tests in the same process may have left the shared catalogue behind. The call
        // returns false once there is nothing left to dispose of.
        while (RoutingExpert::DisposeInstance())
        {
        }
        // Disposing can itself produce a destruction report, so the reports are cleared after the
        // loop and not before it.
        clearReports();
    }
};

// Separates the two owners of a catalogue: the shared slot, which DisposeInstance empties, and the
// handles, which keep the object alive until the last one is gone.
TEST_F(RoutingCatalogueLife, DisposeAndHandles)
{
    // Passing false only asks for an existing catalogue, so the handle is empty and nothing is
    // built.
    EXPECT_FALSE(RoutingExpert::GetInstance(false));
    EXPECT_EQ(RoutingExpert::NumInstances(), 0u);
    {
        ORVURefPtr<RoutingExpert> held = RoutingExpert::GetInstance(true);
        ASSERT_TRUE(held);
        EXPECT_EQ(RoutingExpert::NumInstances(), 1u);
        EXPECT_TRUE(RoutingExpert::DisposeInstance());
        // The slot is already empty after the first call, so a second one has nothing to release
        // even though the object still exists.
        EXPECT_FALSE(RoutingExpert::DisposeInstance());
        // The handle keeps a disposed catalogue alive and usable.
        EXPECT_EQ(RoutingExpert::NumInstances(), 1u);
        EXPECT_EQ(held->StringToOutputXpt("fb1rgb"), 0x88u);
        // A fresh one can live beside it.
        ORVURefPtr<RoutingExpert> fresh = RoutingExpert::GetInstance(true);
        // Both objects are alive here, so different addresses prove that a second catalogue was
        // built.
        EXPECT_NE(fresh.Get(), held.Get());
        EXPECT_EQ(RoutingExpert::NumInstances(), 2u);
        // This releases the slot's hold on the second catalogue. Without it the object would
        // outlive the block, and the count of 0 below would fail.
        RoutingExpert::DisposeInstance();
    }
    EXPECT_EQ(RoutingExpert::NumInstances(), 0u);
    // Each report gives the count after the change, so two creations read 1 and 2. At the end of
    // the block the handles go in reverse order, first `fresh` and then `held`, which gives 1 and
    // 0.
    EXPECT_EQ(countReports("::RoutingExpert: 1 extant, ", ORVU_DebugSeverity_Notice), 1u) << allReports();
    EXPECT_EQ(countReports("::RoutingExpert: 2 extant, ", ORVU_DebugSeverity_Notice), 1u) << allReports();
    EXPECT_EQ(countReports("::~RoutingExpert: 1 extant, ", ORVU_DebugSeverity_Notice), 1u) << allReports();
    EXPECT_EQ(countReports("::~RoutingExpert: 0 extant, ", ORVU_DebugSeverity_Notice), 1u) << allReports();
}

// Twelve threads ask for the catalogue at nearly the same moment, and all must receive the same
// object, built once.
TEST_F(RoutingCatalogueLife, ManyThreadsBuildOneCatalogue)
{
    constexpr int kThreads = 12;
    std::vector<RoutingExpert*> seen(kThreads, nullptr);
    // The handles stay alive until the end of the test. If an instance could be freed in between,
    // its address might be reused and the comparison would prove nothing.
    std::vector<ORVURefPtr<RoutingExpert>> handles(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Threads wait here until all of them exist, since otherwise the first could finish
            // building before the last one starts.
            while (!go)
                std::this_thread::yield();
            // Each thread writes only its own element of vectors sized beforehand, so no lock is
            // needed, and the joins make the values visible to the main thread.
            handles[i] = RoutingExpert::GetInstance(true);
            seen[i] = handles[i].Get();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(RoutingExpert::NumInstances(), 1u);
    // The pattern stops before the count, so it would also find a second catalogue that was built
    // and dropped again, which the instance count alone would miss.
    EXPECT_EQ(countReports("::RoutingExpert: ", ORVU_DebugSeverity_Notice), 1u) << allReports();
    // The report names the instance's address in 16 hex digits.
    char address[64];
    // The address is padded with zeros to 16 digits to match the report. The whole text has 43
    // characters, which fits the 64-byte buffer.
    std::snprintf(address, sizeof address, "0x%016llx::RoutingExpert: 1 extant",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(seen[0])));
    EXPECT_EQ(countReports(address), 1u) << allReports();
}

} // namespace
