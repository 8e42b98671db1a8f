// Per-model capabilities, frame-buffer sizes and counts, supported-item sets and the
// supported-model list.
#include "kvx3devicefeatures.h"
#include "kvx3formatdescriptor.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The complete set of supported models: KindFiltersFollowTheCapabilityFunctions requires the
// library's full list to equal this one, so a model added there has to be added here too.
const std::vector<KVX3DeviceID> kProductIDs = {
    DEVICE_ID_TAVO_3DLUT, DEVICE_ID_TAVO_VE1,   DEVICE_ID_TAVO_VE2,  DEVICE_ID_TAVO_VE3,
    DEVICE_ID_TAVO_VE4,   DEVICE_ID_TAVO_VE5,   DEVICE_ID_TAVO_VE6,  DEVICE_ID_TAVO_VE7,
    DEVICE_ID_TAVO_DIAGS, DEVICE_ID_PEXA5_3DLUT, DEVICE_ID_PEXA5_VE1, DEVICE_ID_PEXA5_VE2,
    DEVICE_ID_PEXA5_VE3,  DEVICE_ID_PEXA5_VE4,  DEVICE_ID_PEXA5_VE5, DEVICE_ID_PEXA5_VE6,
    DEVICE_ID_PEXA5_VE7};

// IDs next to the product's blocks and the no-device ID: all answer with the defaults.
const std::vector<KVX3DeviceID> kUnknownIDs = {KVX3DeviceID(0), KVX3DeviceID(0x10798403),
                                               KVX3DeviceID(0x1079840C), KVX3DeviceID(0x10922408),
                                               DEVICE_ID_NOTFOUND};

// The models expected to answer like the 3D-LUT ID. The DIAGS ID belongs with them; the VE IDs
// form the other profile.
bool IsLutProfile(KVX3DeviceID id)
{
    return id == DEVICE_ID_TAVO_3DLUT || id == DEVICE_ID_TAVO_DIAGS || id == DEVICE_ID_PEXA5_3DLUT;
}

// Every capability question as a number, by name: the single-model rows, the membership
// questions over their whole argument range, and the derived questions.
std::map<std::string, std::vector<uint64_t>> Answers(KVX3DeviceID id)
{
    std::map<std::string, std::vector<uint64_t>> a;
// The .def file is expanded with these macros, giving one map entry per capability keyed by its
// name. The lut and engine arguments are dropped on purpose: what gets recorded is the function's
// own answer, not the table value it was generated from.
#define KVX3_BOOL_CAP(name, lut, engine) a[#name] = {KVX3Device##name(id)};
#define KVX3_NUM_CAP(name, bits, lut, engine) a[#name] = {KVX3Device##name(id)};
#include "kvx3devicefeatures.def"
#undef KVX3_BOOL_CAP
#undef KVX3_NUM_CAP
    // Answers are appended from value 0 upwards, so the position in each vector is the enum value
    // asked about. The range goes past 414, the highest format the tests list, so that values
    // outside the known ones are compared too.
    for (uint32_t v = 0; v <= 416; ++v)
        a["CanDoVideoFormat"].push_back(KVX3DeviceCanDoVideoFormat(id, KVX3VideoFormat(v)));
    for (uint32_t v = 0; v <= 33; ++v)
        a["CanDoFrameBufferFormat"].push_back(
            KVX3DeviceCanDoFrameBufferFormat(id, KVX3FrameBufferFormat(v)));
    for (uint32_t v = 0; v <= 117; ++v)
        a["CanDoWidget"].push_back(KVX3DeviceCanDoWidget(id, KVX3WidgetID(v)));
    for (uint32_t v = 0; v <= 14; ++v)
        a["CanDoInputSource"].push_back(KVX3DeviceCanDoInputSource(id, KVX3InputSource(v)));
    for (uint32_t v = 0; v <= 38; ++v)
        a["CanDoConversionMode"].push_back(KVX3DeviceCanDoConversionMode(id, KVX3ConversionMode(v)));
    for (uint32_t v = 0; v <= 11; ++v)
        a["CanDoOutputDestination"].push_back(
            KVX3DeviceCanDoOutputDestination(id, KVX3OutputDestination(v)));
    for (uint32_t v = 0; v <= 28; ++v)
    {
        a["CanDoTCIndex"].push_back(KVX3DeviceCanDoTCIndex(id, KVX3TCIndex(v)));
        a["CanDoInputTCIndex"].push_back(KVX3DeviceCanDoInputTCIndex(id, KVX3TCIndex(v)));
    }
    // Connector and system indices start at 0. Going up to 9 passes the limits of 4 for 12G and 8
    // for 3G, so the refusals beyond them are recorded as well.
    for (uint16_t n = 0; n <= 9; ++n)
    {
        a["CanDo12GIn"].push_back(KVX3DeviceCanDo12GIn(id, n));
        a["CanDo12GOut"].push_back(KVX3DeviceCanDo12GOut(id, n));
        a["CanDo3GIn"].push_back(KVX3DeviceCanDo3GIn(id, n));
        a["CanDo292In"].push_back(KVX3DeviceCanDo292In(id, n));
        a["CanDoLTCEmbeddedN"].push_back(KVX3DeviceCanDoLTCEmbeddedN(id, n));
        a["CanDoAudioN"].push_back(KVX3DeviceCanDoAudioN(id, n));
    }
    a["CanDoColorCorrection"] = {KVX3DeviceCanDoColorCorrection(id)};
    a["GetHostAudioSystem"] = {KVX3DeviceGetHostAudioSystem(id)};
    a["GetAudioMixerSystem"] = {KVX3DeviceGetAudioMixerSystem(id)};
    a["HasSPIv5"] = {KVX3DeviceHasSPIv5(id)};
    a["CanDoAudioOut"] = {KVX3DeviceCanDoAudioOut(id)};
    return a;
}

// The answers that depend on the profile; everything else must be the same for all products. The
// names must be spelled as the keys Answers produces.
const std::set<std::string> kProfileQuestions = {"GetNumLUTs",          "GetNumLUTBanks",
                                                 "CanDoColorCorrection", "CanDoHDMIMultiView",
                                                 "CanDoMultiLinkAudio",  "CanDoWidget"};

// Both ends of a range are included: {1, 20} adds twenty formats.
KVX3VideoFormatSet Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    KVX3VideoFormatSet s;
    for (const auto& r : ranges)
        for (uint32_t v = r.first; v <= r.second; ++v)
            s.insert(KVX3VideoFormat(v));
    return s;
}

} // namespace

TEST(DeviceFeatures, ProductIDsDifferOnlyByProfile)
{
    // One model stands for each profile. Every product is then compared with one of these two
    // rather than with a table of its own.
    const auto reference = Answers(DEVICE_ID_TAVO_3DLUT);
    const auto engine = Answers(DEVICE_ID_TAVO_VE1);
    for (KVX3DeviceID id : kProductIDs)
    {
        const auto answers = Answers(id);
        for (const auto& q : answers)
        {
            // The card-native 3D-LUT ID's single bank is checked with the twins.
            if (id == DEVICE_ID_PEXA5_3DLUT && q.first == "GetNumLUTBanks")
                continue;
            const bool profile = kProfileQuestions.count(q.first) != 0;
            // For example, GetNumLUTs of VE3 is compared with VE1, but its CanDoVideoFormat with
            // the 3D-LUT ID, because the video formats do not depend on the profile.
            const auto& expected = (profile && !IsLutProfile(id)) ? engine : reference;
            EXPECT_EQ(q.second, expected.at(q.first)) << std::hex << id << " " << q.first;
        }
    }
    // The opposite direction: a question listed as profile-dependent must really differ between
    // the two, so an entry that no longer does cannot stay in the list and weaken the loop above.
    for (const auto& q : reference)
    {
        if (kProfileQuestions.count(q.first))
        {
            EXPECT_NE(q.second, engine.at(q.first)) << q.first;
        }
    }
}

TEST(DeviceFeatures, TwinsAnswerAlike)
{
    EXPECT_EQ(Answers(DEVICE_ID_TAVO_DIAGS), Answers(DEVICE_ID_TAVO_3DLUT));
    // Relies on the VE1 to VE7 IDs being consecutive in both families; n is added to the raw ID
    // value.
    for (uint32_t n = 0; n < 7; ++n)
        EXPECT_EQ(Answers(KVX3DeviceID(DEVICE_ID_PEXA5_VE1 + n)),
                  Answers(KVX3DeviceID(DEVICE_ID_TAVO_VE1 + n)))
            << n + 1;
    auto pexa = Answers(DEVICE_ID_PEXA5_3DLUT);
    auto tavo = Answers(DEVICE_ID_TAVO_3DLUT);
    // The LUT bank count is the one permitted difference between the two 3D-LUT IDs. It is checked
    // by value, then removed from both maps so that the rest can be compared whole.
    EXPECT_EQ(pexa.at("GetNumLUTBanks"), std::vector<uint64_t>{1});
    EXPECT_EQ(tavo.at("GetNumLUTBanks"), std::vector<uint64_t>{2});
    pexa.erase("GetNumLUTBanks");
    tavo.erase("GetNumLUTBanks");
    EXPECT_EQ(pexa, tavo);
}

TEST(DeviceFeatures, UnknownModelsGetTheDefaults)
{
    for (KVX3DeviceID id : kUnknownIDs)
    {
        for (const auto& q : Answers(id))
        {
            // Zero for every argument asked, with the length taken from the answer itself because
            // single questions and range questions differ in size.
            std::vector<uint64_t> expected(q.second.size(), 0);
            if (q.first == "CanDoTCIndex" || q.first == "CanDoInputTCIndex")
                expected[KVX3_TCINDEX_DEFAULT] = 1; // the one slot every model has
            // These two return an enum whose "none" value is the invalid one, so a zero answer
            // would be wrong here.
            if (q.first == "GetHostAudioSystem" || q.first == "GetAudioMixerSystem")
                expected = {KVX3_AUDIOSYSTEM_INVALID};
            EXPECT_EQ(q.second, expected) << std::hex << id << " " << q.first;
        }
    }
}

// Recomputes each derived answer from the basic capabilities of the same model, so the rules are
// checked for products and unknown IDs alike without fixed numbers. A change to a rule in the
// library has to be repeated here.
TEST(DeviceFeatures, DerivedQuestionsFollowTheirRules)
{
    std::vector<KVX3DeviceID> ids = kProductIDs;
    ids.insert(ids.end(), kUnknownIDs.begin(), kUnknownIDs.end());
    for (KVX3DeviceID id : ids)
    {
        SCOPED_TRACE(std::to_string(id));
        // The sum of the three counts is cut to 16 bits before it is tested against zero, and the
        // audio input question follows the same form.
        EXPECT_EQ(KVX3DeviceCanDoAudioOut(id),
                  uint16_t(KVX3DeviceGetNumVideoOutputs(id) + KVX3DeviceGetNumHDMIAudioOutputChannels(id) +
                           KVX3DeviceGetNumAnalogAudioOutputChannels(id)) != 0);
        EXPECT_EQ(KVX3DeviceCanDoAudioIn(id),
                  uint16_t(KVX3DeviceGetNumVideoInputs(id) + KVX3DeviceGetNumHDMIAudioInputChannels(id) +
                           KVX3DeviceGetNumAnalogAudioInputChannels(id)) != 0);
        for (uint16_t n = 0; n < 10; ++n)
        {
            // The index is added to the widget of the first connector, so the widget IDs of
            // connectors 1 to 4 must be consecutive. The n < 4 test comes first and keeps larger
            // indices from reaching unrelated widgets that follow.
            EXPECT_EQ(KVX3DeviceCanDo12GOut(id, n),
                      n < 4 && KVX3DeviceCanDoWidget(id, KVX3WidgetID(KVX3_Wgt12GSDIOut1 + n)));
            EXPECT_EQ(KVX3DeviceCanDo12GIn(id, n),
                      n < 4 && KVX3DeviceCanDoWidget(id, KVX3WidgetID(KVX3_Wgt12GSDIIn1 + n)));
            EXPECT_EQ(KVX3DeviceCanDo292Out(id, n),
                      n < 4 && KVX3DeviceCanDoWidget(id, KVX3WidgetID(KVX3_WgtSDIOut1 + n)));
            // Unlike the outputs, only indices 0 and 1 can be answered with yes here.
            EXPECT_EQ(KVX3DeviceCanDo292In(id, n),
                      n < 2 && KVX3DeviceCanDoWidget(id, KVX3WidgetID(KVX3_WgtSDIIn1 + n)));
            // The eight 3G output widgets lie in two separate runs of four. Index 5, for example,
            // becomes the widget of output 5 plus 1. For 8 and 9 the value computed here is
            // meaningless, and the n < 8 test below keeps it from being used.
            const KVX3WidgetID g3 = n < 4 ? KVX3WidgetID(KVX3_Wgt3GSDIOut1 + n)
                                          : KVX3WidgetID(KVX3_Wgt3GSDIOut5 + n - 4);
            EXPECT_EQ(KVX3DeviceCanDo3GOut(id, n), n < 8 && KVX3DeviceCanDoWidget(id, g3));
            EXPECT_EQ(KVX3DeviceCanDoAudioN(id, n), n < KVX3DeviceGetNumAudioSystems(id));
            EXPECT_EQ(KVX3DeviceCanDoLTCOutN(id, n), n < KVX3DeviceGetNumLTCOutputs(id));
            EXPECT_EQ(KVX3DeviceCanDoLTCInN(id, n), n < KVX3DeviceGetNumLTCInputs(id));
            // Embedded LTC needs an SDI input of some kind at that index: 12G, 3G or, for the
            // first two, 292. From index 4 on only the 3G question counts.
            const bool embedded =
                n < 4 ? KVX3DeviceCanDoWidget(id, KVX3WidgetID(KVX3_Wgt12GSDIIn1 + n)) ||
                            KVX3DeviceCanDo3GIn(id, n) || (n < 2 && KVX3DeviceCanDo292In(id, n))
                      : KVX3DeviceCanDo3GIn(id, n);
            EXPECT_EQ(KVX3DeviceCanDoLTCEmbeddedN(id, n), embedded) << n;
        }
        for (uint32_t d = 0; d <= KVX3_NUM_OUTPUTDESTINATIONS; ++d)
        {
            // Stays false for d equal to KVX3_NUM_OUTPUTDESTINATIONS, the first value past the
            // end. For SDI destinations the required number of outputs is d - 1: with analog at 0
            // and HDMI at 1, the first SDI destination is 2 and needs one output, the next is 3
            // and needs two.
            bool expected = false;
            if (d == KVX3_OUTPUTDESTINATION_ANALOG)
                expected = KVX3DeviceGetNumAnalogVideoOutputs(id) != 0;
            else if (d == KVX3_OUTPUTDESTINATION_HDMI)
                expected = KVX3DeviceGetNumHDMIVideoOutputs(id) != 0;
            else if (d < KVX3_NUM_OUTPUTDESTINATIONS)
                expected = KVX3DeviceGetNumVideoOutputs(id) >= d - 1;
            EXPECT_EQ(KVX3DeviceCanDoOutputDestination(id, KVX3OutputDestination(d)), expected) << d;
        }
        for (uint32_t t = 0; t <= 28; ++t)
        {
            const KVX3TCIndex tc = KVX3TCIndex(t);
            // An index counts as available if either direction has enough connectors, so the
            // larger of inputs and outputs decides. The LTC count works the same way.
            const uint32_t d = std::max(KVX3DeviceGetNumVideoInputs(id), KVX3DeviceGetNumVideoOutputs(id));
            const uint32_t l = std::max(KVX3DeviceGetNumLTCInputs(id), KVX3DeviceGetNumLTCOutputs(id));
            const KVX3Channel ch = KVX3TimecodeIndexToChannel(tc);
            // The SDI1_2 to SDI8_2 indices count connectors from the start of their own run, so
            // SDI3_2 gives 2 + 1 = 3. The other SDI indices go through the channel mapping, which
            // starts at 0.
            const uint32_t connector =
                (t >= KVX3_TCINDEX_SDI1_2 && t <= KVX3_TCINDEX_SDI8_2) ? t - KVX3_TCINDEX_SDI1_2 + 1
                                                                      : uint32_t(ch) + 1;
            // Three rules follow: the default index is always available, an LTC index needs that
            // many LTC connectors, and an SDI index needs its connector number, capped at 6, so
            // index 8 also asks for six. The SDI indices from SDI1_2 on need VITC2 support in
            // addition. Indices from KVX3_TCINDEX_INVALID on remain false.
            bool expected = false;
            if (t == KVX3_TCINDEX_DEFAULT)
                expected = true;
            else if (t == KVX3_TCINDEX_LTC1 || t == KVX3_TCINDEX_LTC2)
                expected = l >= t - KVX3_TCINDEX_LTC1 + 1;
            else if (t < KVX3_TCINDEX_INVALID)
                expected = d >= std::min(connector, 6u) &&
                           (t < KVX3_TCINDEX_SDI1_2 || KVX3DeviceCanDoVITC2(id));
            EXPECT_EQ(KVX3DeviceCanDoTCIndex(id, tc), expected) << t;
        }
        // A model with N audio systems gets the enum values N for the host and N + 1 for the
        // mixer. With N = 0 both must be invalid, since 0 and 1 would otherwise pass for real
        // systems.
        const uint16_t systems = KVX3DeviceGetNumAudioSystems(id);
        EXPECT_EQ(KVX3DeviceGetHostAudioSystem(id), systems ? KVX3AudioSystem(systems) : KVX3_AUDIOSYSTEM_INVALID);
        EXPECT_EQ(KVX3DeviceGetAudioMixerSystem(id),
                  systems ? KVX3AudioSystem(systems + 1) : KVX3_AUDIOSYSTEM_INVALID);
        const uint16_t spi = KVX3DeviceGetSPIFlashVersion(id);
        // Flash versions 3, 4 and 5 have bank select, so a version 5 model answers yes to this
        // question and to the next one.
        EXPECT_EQ(KVX3DeviceROMHasBankSelect(id), spi >= 3 && spi <= 5);
        EXPECT_EQ(KVX3DeviceHasSPIv5(id), spi == 5);
        EXPECT_EQ(KVX3DeviceHasGenlockv3(id), KVX3DeviceGetGenlockVersion(id) == 3);
        EXPECT_EQ(KVX3DeviceCanDoColorCorrection(id), KVX3DeviceGetNumLUTs(id) != 0);
        EXPECT_EQ(KVX3DeviceCanDoProgrammableCSC(id), KVX3DeviceGetNumCSCs(id) != 0);
        EXPECT_EQ(KVX3DeviceHasColorSpaceConverterOnChannel2(id), KVX3DeviceCanDoWidget(id, KVX3_WgtCSC2));
        EXPECT_EQ(KVX3DeviceCanDoAudio8Channels(id), KVX3DeviceGetMaxAudioChannels(id) > 7);
        EXPECT_EQ(KVX3DeviceGetNumAudioStreams(id), systems);
        EXPECT_EQ(KVX3DeviceCanDoRS422N(id, KVX3_CHANNEL1), KVX3DeviceGetNumSerialPorts(id) > 0);
    }
}

TEST(DeviceFeatures, ProductFormatsAndEdgeCases)
{
    KVX3VideoFormatSet formats;
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(DEVICE_ID_TAVO_VE4, formats));
    // Formats are listed by number: 20 + 8 + 7 + 13 + 15 = 63.
    EXPECT_EQ(formats, Ranges({{1, 20}, {23, 30}, {110, 116}, {200, 212}, {250, 264}}));
    EXPECT_EQ(formats.size(), 63u);
    // DEVICE_ID_NOTFOUND acts as a wildcard here and yields the full format list, although
    // KVX3DeviceCanDoVideoFormat refuses each format for that ID.
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(DEVICE_ID_NOTFOUND, formats));
    EXPECT_EQ(formats, Ranges({{1, 30}, {32, 37}, {64, 68}, {80, 121}, {200, 307}, {350, 360},
                               {400, 414}}));
    // Makes sure the set is not empty before the call, so the check below proves that old contents
    // are cleared. An unknown model still returns true; its set is just empty.
    formats.insert(KVX3_FORMAT_525_5994);
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID(0x10922408), formats));
    EXPECT_TRUE(formats.empty());

    // The SD capability is a separate flag and is not derived from the format list: it is true
    // although the 525 format is refused.
    EXPECT_TRUE(KVX3DeviceCanDoSDVideo(DEVICE_ID_TAVO_3DLUT));
    EXPECT_FALSE(KVX3DeviceCanDoVideoFormat(DEVICE_ID_TAVO_3DLUT, KVX3_FORMAT_525_5994));
    // The widget set can have gaps: the second dual-link output is present without the first.
    EXPECT_TRUE(KVX3DeviceCanDoWidget(DEVICE_ID_TAVO_VE1, KVX3_WgtDualLinkV2Out2));
    EXPECT_FALSE(KVX3DeviceCanDoWidget(DEVICE_ID_TAVO_VE1, KVX3_WgtDualLinkV2Out1));
    EXPECT_FALSE(KVX3DeviceCanDoWidget(DEVICE_ID_TAVO_3DLUT, KVX3_WgtVE1));
    // The index starts at 0, so this asks for the third 12G output and the next line for the
    // second.
    EXPECT_FALSE(KVX3DeviceCanDo12GOut(DEVICE_ID_TAVO_3DLUT, 2));
    EXPECT_TRUE(KVX3DeviceCanDo12GOut(DEVICE_ID_TAVO_3DLUT, 1));
    EXPECT_EQ(KVX3DeviceGetAudioMixerSystem(DEVICE_ID_TAVO_VE2), KVX3_AUDIOSYSTEM_3);
    // The lowest-valued format with the triple decides: 1080i before 1080psf at 25.
    EXPECT_TRUE(KVX3DeviceCanDoFormat(DEVICE_ID_TAVO_3DLUT, KVX3_FRAMERATE_2500, KVX3_FG_1920x1112,
                                      KVX3_STANDARD_1080));
    // An unsupported format is refused through its rate, raster and standard as well. The case
    // after it pairs a 576-line raster with the 1080 standard.
    EXPECT_FALSE(KVX3DeviceCanDoFormat(DEVICE_ID_TAVO_3DLUT, KVX3_FRAMERATE_2997, KVX3_FG_720x486,
                                       KVX3_STANDARD_525));
    EXPECT_FALSE(KVX3DeviceCanDoFormat(DEVICE_ID_TAVO_3DLUT, KVX3_FRAMERATE_2500, KVX3_FG_720x576,
                                       KVX3_STANDARD_1080));
    // Below the UHD block no two formats share a rate, standard and raster with an
    // unsupported lower one, so each supported format answers for its own triple; the
    // single-link UHD formats are decided by their unsupported four-quadrant twins.
    for (uint32_t v = 1; v < KVX3_FORMAT_END; ++v)
    {
        const KVX3VideoFormat f = KVX3VideoFormat(v);
        if (!KVX3DeviceCanDoVideoFormat(DEVICE_ID_TAVO_3DLUT, f))
            continue;
        // Supported formats run up to 116 and then start again at 200, so v < 200 separates those
        // that answer yes for their own triple from the UHD ones that don't.
        EXPECT_EQ(KVX3DeviceCanDoFormat(DEVICE_ID_TAVO_3DLUT, GetKVX3FrameRateFromVideoFormat(f),
                                        GetKVX3FrameGeometryFromVideoFormat(f),
                                        GetKVX3StandardFromVideoFormat(f)),
                  v < 200)
            << v;
    }
}

TEST(SupportedItems, SetsFollowTheCapabilityFunctions)
{
    std::vector<KVX3DeviceID> ids = kProductIDs;
    ids.insert(ids.end(), kUnknownIDs.begin(), kUnknownIDs.end());
    for (KVX3DeviceID id : ids)
    {
        SCOPED_TRACE(std::to_string(id));
        // The set starts with an entry so that a call which only adds to it is noticed: for the
        // unknown models the expected set is empty.
        KVX3FrameBufferFormatSet pixelFormats{KVX3_FBF_16BIT_ARGB}, expectedPixels;
        ASSERT_TRUE(KVX3DeviceGetSupportedPixelFormats(id, pixelFormats));
        for (uint32_t v = 0; v < 32; ++v)
            if (KVX3DeviceCanDoFrameBufferFormat(id, KVX3FrameBufferFormat(v)))
                expectedPixels.insert(KVX3FrameBufferFormat(v));
        EXPECT_EQ(pixelFormats, expectedPixels);

        KVX3VideoFormatSet formats;
        ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(id, formats));
        // Both seeds are values the loop below keeps out of the expected sets, so a leftover fails
        // the comparison for each model.
        KVX3StandardSet standards{KVX3_STANDARD_INVALID}, expectedStandards;
        KVX3FrameRateSet rates{KVX3_FRAMERATE_UNKNOWN}, expectedRates;
        // Standards and rates are expected to be exactly those of the supported formats. For
        // DEVICE_ID_NOTFOUND that is the full format list, so its sets are not empty.
        for (KVX3VideoFormat f : formats)
        {
            if (GetKVX3StandardFromVideoFormat(f) < KVX3_STANDARD_INVALID)
                expectedStandards.insert(GetKVX3StandardFromVideoFormat(f));
            if (GetKVX3FrameRateFromVideoFormat(f) != KVX3_FRAMERATE_UNKNOWN)
                expectedRates.insert(GetKVX3FrameRateFromVideoFormat(f));
        }
        ASSERT_TRUE(KVX3DeviceGetSupportedStandards(id, standards));
        ASSERT_TRUE(KVX3DeviceGetSupportedFrameRates(id, rates));
        EXPECT_EQ(standards, expectedStandards);
        EXPECT_EQ(rates, expectedRates);

        // Only a single kind (1, 2 or 4) or 0xFF for all is accepted. Zero, combinations such as 3
        // = 1 | 2, and 0x100 must return false, and must still empty the set that was passed in.
        for (uint32_t kinds : {1u, 2u, 4u, 0xFFu, 0u, 3u, 6u, 0x100u})
        {
            const bool accepted = kinds == 1 || kinds == 2 || kinds == 4 || kinds == 0xFF;
            KVX3InputSourceSet sources{KVX3_INPUTSOURCE_HDMI4}, expectedSources;
            KVX3OutputDestinations dests{KVX3_OUTPUTDESTINATION_ANALOG}, expectedDests;
            for (uint32_t s = 0; accepted && s < KVX3_NUM_INPUTSOURCES; ++s)
            {
                // Kind bits by position in the enum: source 0 has bit 4, sources 1 to 4 have bit 2
                // and the rest bit 1. Inserting a source into the enum would shift these limits.
                const uint32_t kind = s == 0 ? 4 : (s <= 4 ? 2 : 1);
                // For DEVICE_ID_NOTFOUND the capability question is skipped, so the expected set
                // holds every source of the requested kind.
                if ((kinds & kind) &&
                    (id == DEVICE_ID_NOTFOUND || KVX3DeviceCanDoInputSource(id, KVX3InputSource(s))))
                    expectedSources.insert(KVX3InputSource(s));
            }
            for (uint32_t d = 0; accepted && d < KVX3_NUM_OUTPUTDESTINATIONS; ++d)
            {
                // The same bits as for sources, but only one destination, number 1, has bit 2.
                const uint32_t kind = d == 0 ? 4 : (d == 1 ? 2 : 1);
                if ((kinds & kind) && (id == DEVICE_ID_NOTFOUND ||
                                       KVX3DeviceCanDoOutputDestination(id, KVX3OutputDestination(d))))
                    expectedDests.insert(KVX3OutputDestination(d));
            }
            EXPECT_EQ(KVX3DeviceGetSupportedInputSources(id, sources, KVX3InputSourceKinds(kinds)), accepted);
            EXPECT_EQ(KVX3DeviceGetSupportedOutputDests(id, dests, KVX3InputSourceKinds(kinds)), accepted);
            EXPECT_EQ(sources, expectedSources) << kinds;
            EXPECT_EQ(dests, expectedDests) << kinds;
        }
    }
    KVX3StandardSet standards;
    KVX3DeviceGetSupportedStandards(DEVICE_ID_TAVO_3DLUT, standards);
    EXPECT_EQ(standards.size(), 9u);
    EXPECT_TRUE(standards.count(KVX3_STANDARD_1080));
    KVX3OutputDestinations dests;
    KVX3DeviceGetSupportedOutputDests(DEVICE_ID_TAVO_VE2, dests, KVX3_INPUTSOURCES_ALL);
    // The destination query is filtered with the input source kinds. ALL still leaves out what the
    // model lacks, here the analog destination.
    EXPECT_EQ(dests, (KVX3OutputDestinations{KVX3_OUTPUTDESTINATION_HDMI, KVX3_OUTPUTDESTINATION_SDI1,
                                             KVX3_OUTPUTDESTINATION_SDI2}));
    // The += operator on these sets is a union: the rate found in both appears once.
    KVX3FrameRateSet a{KVX3_FRAMERATE_2500, KVX3_FRAMERATE_3000}, b{KVX3_FRAMERATE_3000};
    a += b;
    EXPECT_EQ(a, (KVX3FrameRateSet{KVX3_FRAMERATE_3000, KVX3_FRAMERATE_2500}));
}

TEST(SupportedDevices, KindFiltersFollowTheCapabilityFunctions)
{
    // Maps each kind bit to the question that decides it. Bits 0x0100 and 0x0200 match no product,
    // and 0x0400 and 0x0800 share one question, so both must select the same models.
    const std::map<uint32_t, std::function<bool(KVX3DeviceID)>> questions = {
        {0x0001, KVX3DeviceCanDoCapture},
        {0x0002, KVX3DeviceCanDoPlayback},
        {0x0004, [](KVX3DeviceID id) { return KVX3DeviceGetNumVideoInputs(id) + KVX3DeviceGetNumVideoOutputs(id) != 0; }},
        {0x0008, [](KVX3DeviceID id) { return KVX3DeviceGetNumHDMIVideoInputs(id) + KVX3DeviceGetNumHDMIVideoOutputs(id) != 0; }},
        {0x0010, [](KVX3DeviceID id) { return KVX3DeviceGetNumAnalogVideoInputs(id) + KVX3DeviceGetNumAnalogVideoOutputs(id) != 0; }},
        {0x0020, KVX3DeviceCanDoIP},
        {0x0040, KVX3DeviceIsExternalToHost},
        {0x0080, KVX3DeviceCanDo4KVideo},
        {0x0100, [](KVX3DeviceID) { return false; }},
        {0x0200, [](KVX3DeviceID) { return false; }},
        {0x0400, KVX3DeviceCanDo12GSDI},
        {0x0800, KVX3DeviceCanDo12GSDI},
        {0x1000, KVX3DeviceCanDoCustomAnc},
        {0x2000, KVX3DeviceHasSDIRelays}};
    const KVX3DeviceIDSet all = KVX3GetSupportedDevices(KVX3_DEVICEKIND_ALL);
    EXPECT_EQ(all, KVX3DeviceIDSet(kProductIDs.begin(), kProductIDs.end()));
    EXPECT_TRUE(KVX3GetSupportedDevices(KVX3_DEVICEKIND_NONE).empty());
    // Single bits first, then combinations: 0x0030 is 0x0010 | 0x0020, 0x2011 is 0x2000 | 0x0010 |
    // 0x0001, and 0x3FFF sets all fourteen bits of the table.
    for (uint32_t kinds : {0x0001u, 0x0008u, 0x0010u, 0x0100u, 0x0400u, 0x0800u, 0x2000u, 0x0030u,
                           0x2011u, 0x3FFFu})
    {
        // One matching bit is enough for a model to be listed, so a combined filter gives the
        // union of its kinds, not the models that have all of them.
        KVX3DeviceIDSet expected;
        for (KVX3DeviceID id : kProductIDs)
            for (const auto& q : questions)
                if ((kinds & q.first) && q.second(id))
                    expected.insert(id);
        EXPECT_EQ(KVX3GetSupportedDevices(KVX3DeviceKinds(kinds)), expected) << std::hex << kinds;
    }
}

TEST(FrameBuffers, SizesHoldTheRasterAndCountsFitTheMemory)
{
    // The loops include the invalid geometry and the invalid format, so the size and count
    // functions must keep to the same bounds for those as well.
    for (uint32_t g = 0; g <= KVX3_FG_INVALID; ++g)
    {
        for (uint32_t f = 0; f <= KVX3_FBF_INVALID; ++f)
        {
            const KVX3FrameGeometry geometry = KVX3FrameGeometry(g);
            const KVX3FrameBufferFormat format = KVX3FrameBufferFormat(f);
            // The descriptor supplies the number of bytes the frame has to hold, with the VANC
            // mode that belongs to the geometry.
            const KVX3FormatDescriptor fd(GetStandardFromGeometry(geometry, true), format,
                                          GetVANCModeForGeometry(geometry));
            // One model from each family, one with the LUT profile and one with the engine
            // profile.
            for (KVX3DeviceID id : {DEVICE_ID_TAVO_3DLUT, DEVICE_ID_PEXA5_VE3})
            {
                // Both values are held in 64 bits so that the product below cannot wrap: sixteen
                // frames of 256 MiB are 4 GiB, which would be 0 in 32 bits and pass the limit.
                const uint64_t size = KVX3DeviceGetFrameBufferSize(id, geometry, format);
                const uint64_t count = KVX3DeviceGetNumberFrameBuffers(id, geometry, format);
                EXPECT_GE(size, fd.GetTotalBytes()) << g << " " << f;
                // 0xF8000000 bytes are 3968 MiB, or 3.875 GiB.
                EXPECT_LE(count * size, 0xF8000000u) << g << " " << f;
                EXPECT_EQ(size % KVX3_FRAMEBUFFER_BASE_SIZE, 0u);
            }
        }
    }
}

TEST(FrameBuffers, ModelNumbers)
{
    const KVX3DeviceID id = DEVICE_ID_TAVO_VE3;
    EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(id), 492u);
    // Audio takes the last two frames: 492 - 1 = 491 for the first buffer and 492 - 2 = 490 for
    // the second.
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer(id), 491u);
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer2(id), 490u);
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer(id, KVX3_FG_1920x1080, KVX3_FBF_10BIT_YCBCR), 491u);
    struct Row
    {
        KVX3FrameGeometry geometry;
        uint32_t plain, wideRGB; // frames of 10-bit YCbCr and of 48-bit RGB
    };
    // All counts here are 492 divided by a power of two and rounded down: 246, 123, 61, 30 and 15
    // for divisors 2, 4, 8, 16 and 32.
    const Row rows[] = {{KVX3_FG_1920x1080, 492, 123},   {KVX3_FG_2048x1080, 246, 123},
                        {KVX3_FG_2048x1588, 246, 123},   {KVX3_FG_4x1920x1080, 123, 30},
                        {KVX3_FG_4x2048x1080, 61, 30},   {KVX3_FG_4x3840x2160, 30, 15},
                        {KVX3_FG_4x4096x2160, 30, 15},   {KVX3_FG_1280x720, 492, 246},
                        {KVX3_FG_720x612, 492, 246}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(id, r.geometry, KVX3_FBF_10BIT_YCBCR), r.plain)
            << r.geometry;
        EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(id, r.geometry, KVX3_FBF_48BIT_RGB), r.wideRGB)
            << r.geometry;
    }
    const uint32_t MiB = 1 << 20;
    // The raster is 4096 x 2160. At 3 bytes a pixel it takes 26542080 bytes, which fits 32 MiB
    // (33554432); at 4 bytes it takes 35389440, so the ARGB case on the next line needs the next
    // power of two.
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(id, KVX3_FG_4x2048x1080, KVX3_FBF_24BIT_RGB), 32 * MiB);
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(id, KVX3_FG_4x2048x1080, KVX3_FBF_ARGB), 64 * MiB);
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(id, KVX3_FG_4x1920x1080, KVX3_FBF_8BIT_YCBCR), 32 * MiB);
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(id, KVX3_FG_4x1920x1080, KVX3_FBF_10BIT_ARGB), 64 * MiB);
    // An unknown model gets the 8 MiB default whatever geometry and format are asked for.
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(KVX3DeviceID(0x10922408), KVX3_FG_4x1920x1080,
                                           KVX3_FBF_10BIT_ARGB),
              8 * MiB);

    const KVX3DeviceID unknown = KVX3DeviceID(0x10922408);
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(unknown), 8 * MiB);
    EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(unknown), 0u);
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer(unknown), 0u);
    // With no frames the subtraction wraps in 32 bits: 0 - 2 gives 0xFFFFFFFE. The one-argument
    // call for the first buffer answers 0 instead, while the form with geometry and format wraps
    // to 0xFFFFFFFF. Callers have to check the frame count before using these numbers.
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer2(unknown), 0xFFFFFFFEu);
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer(unknown, KVX3_FG_1920x1080, KVX3_FBF_10BIT_YCBCR),
              0xFFFFFFFFu);
    EXPECT_EQ(KVX3DeviceGetAudioFrameBuffer2(unknown, KVX3_FG_1920x1080, KVX3_FBF_10BIT_YCBCR),
              0xFFFFFFFEu);
}

// A 16-bit ARGB UHD frame takes 64 MiB (3840 x 2160 x 8 bytes), not 32.
TEST(FrameBuffers, FrameSizeNeverSmallerThanTheRaster)
{
    const uint32_t MiB = 1 << 20;
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(DEVICE_ID_TAVO_3DLUT, KVX3_FG_4x1920x1080,
                                           KVX3_FBF_16BIT_ARGB),
              64 * MiB);
    // 2048 x 1556 at 6 bytes a pixel is 19120128 bytes, more than 16 MiB (16777216), so the frame
    // takes 32 MiB.
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(DEVICE_ID_TAVO_3DLUT, KVX3_FG_2048x1556,
                                           KVX3_FBF_48BIT_RGB),
              32 * MiB);
    // 8 * 17 = 136 MiB: a frame size need not be a power of two.
    EXPECT_EQ(KVX3DeviceGetFrameBufferSize(DEVICE_ID_TAVO_3DLUT, KVX3_FG_4x4096x2160,
                                           KVX3_FBF_10BIT_YCBCRA),
              8 * 17 * MiB);
}

// 256 MiB frames: no more than 15 of them fit the 3.875 GiB frame memory.
TEST(FrameBuffers, FrameCountFitsTheMemory)
{
    for (KVX3FrameBufferFormat f : {KVX3_FBF_ARGB, KVX3_FBF_10BIT_RGB, KVX3_FBF_10BIT_ARGB})
    {
        EXPECT_EQ(KVX3DeviceGetFrameBufferSize(DEVICE_ID_TAVO_3DLUT, KVX3_FG_4x4096x2160, f),
                  256u << 20);
        // Fifteen frames take 3840 MiB of the 3968 available; a sixteenth would bring it to 4096.
        EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(DEVICE_ID_TAVO_3DLUT, KVX3_FG_4x4096x2160, f), 15u)
            << f;
    }
    EXPECT_EQ(KVX3DeviceGetNumberFrameBuffers(DEVICE_ID_TAVO_3DLUT, KVX3_FG_4x3840x2160,
                                              KVX3_FBF_10BIT_ARGB),
              15u);
}
