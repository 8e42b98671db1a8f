// Enumeration texts and spellings: registers, crosspoints, widgets, the ToString family.
#include "kvx3autocirculate.h"
#include "kvx3debug.h"
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

// Compares the library's texts for enumeration values with fixed expectations and with each other,
// without a board or any state shared between tests. Whole ranges are walked to prove uniqueness
// and naming patterns, while tables of rows pin the values at and just past the end of an
// enumeration. In the ToString calls the flag false asks for the enumerator's spelling and true
// for the display text. The last tests tie the separate String spellings to the ToString names and
// cover the stream operators.
TEST(RegisterNames, FiveHundredTwelveUniqueNames)
{
    std::set<std::string> names;
    int reserved = 0;
    for (uint32_t r = 0; r < 512; ++r)
    {
        const std::string name = KVX3RegisterNameString(r);
        // With a start position of 0, rfind can only match at the beginning, which makes it a
        // prefix test.
        ASSERT_EQ(name.rfind("kReg", 0), 0u) << r;
        names.insert(name);
        if (name.rfind("kRegReserved", 0) == 0)
        {
            ++reserved;
            // A reserved name has to carry its own index, so a table that slipped by one entry
            // fails here.
            EXPECT_EQ(name, "kRegReserved" + std::to_string(r));
        }
    }
    // The set drops duplicates, so 512 entries after 512 inserts means that no two registers share
    // a name.
    EXPECT_EQ(names.size(), 512u);
    // Giving a reserved register a real name lowers this count, so the number must change together
    // with the list.
    EXPECT_EQ(reserved, 64);
    // One past the end gives an empty string and not a null pointer.
    EXPECT_STREQ(KVX3RegisterNameString(512), "");
    EXPECT_STREQ(KVX3RegisterNameString(54), "kRegReserved54");
    EXPECT_STREQ(KVX3RegisterNameString(174), "kRegXptSelectGroup36");
}

TEST(RegisterNames, EnumHoldsTheNumbersCallersQuote)
{
    // The numbers are written out by hand because enum and name table share one source and would
    // shift together unnoticed if an entry were added or lost.
    const std::map<uint32_t, uint32_t> quoted = {
        {kRegGlobalControl, 0},        {kRegCh1Control, 1},          {kRegStatus, 21},
        {kRegInputStatus, 22},         {kRegBoardID, 50},            {kRegCPLDVersion, 63},
        {kRegGlobalControl3, 108},     {kRegBitfileDate, 88},        {kRegBitfileTime, 89},
        {kRegSDIInput3GStatus, 232},   {kRegStatus2, 265},           {kRegGlobalControl2, 267},
        {kRegSDIInput3GStatus2, 287},  {kRegInputStatus2, 288},      {kRegSDI5678Input3GStatus, 457},
        {kRegInput56Status, 458},      {kRegInput78Status, 459},     {kRegSysmonVccIntDieTemp, 119},
        {kRegSDITransmitControl, 256}, {kRegVidIntControl, 20},      {kRegVidIntControl2, 266},
        {kRegAudioOutputSourceMap, 190}, {kRegConversionControl, 131}, {kRegVornReferenceSelect, 95},
        {kRegPCMControl4321, 496},     {kRegPCMControl8765, 497}};
    for (const auto& q : quoted)
        EXPECT_EQ(q.first, q.second);
    // The enumerator and the name table come from one list.
    EXPECT_STREQ(KVX3RegisterNameString(kRegXptSelectGroup36), "kRegXptSelectGroup36");
    EXPECT_STREQ(KVX3RegisterNameString(kRegHDMIHDRControl), "kRegHDMIHDRControl");
}

TEST(CrosspointNames, OutputCrosspointsPairYuvWithRgb)
{
    std::map<std::string, uint32_t> byName;
    // The values have gaps, 0x03 for one, so the walk goes over the whole range and skips those
    // without a name.
    for (uint32_t v = 0; v <= 0x110; ++v)
    {
        const std::string name = KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(v), false);
        const std::string display = KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(v), true);
        // A value has either both texts or neither.
        EXPECT_EQ(name.empty(), display.empty()) << v;
        if (name.empty())
            continue;
        EXPECT_EQ(name.rfind("KVX3_Xpt", 0), 0u);
        // Drops the eight characters of KVX3_Xpt and keeps the bare name as the key for the
        // pairing below.
        byName[name.substr(8)] = v;
    }
    // Keyed by name, so two values with the same text would also lower this count.
    EXPECT_EQ(byName.size(), 191u);
    int pairs = 0;
    for (const auto& entry : byName)
    {
        const std::string& name = entry.first;
        // The length test comes first because size() - 3 is unsigned and would wrap for a shorter
        // name, making compare throw.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "YUV") != 0)
            continue;
        // Swaps the suffix and looks for the partner. Frame buffer 1, for example, has its YUV
        // output at 0x08 and its RGB output at 0x88, which is 0x80 higher.
        const auto rgb = byName.find(name.substr(0, name.size() - 3) + "RGB");
        if (rgb == byName.end())
            continue;
        ++pairs;
        EXPECT_EQ(rgb->second, entry.second + 0x80) << name;
    }
    // Names without a partner are passed over, so this minimum keeps the test from succeeding with
    // hardly a pair compared.
    EXPECT_GE(pairs, 40);
    // The RGB output of LUT 1 is spelled without the suffix, so the loop cannot pair it and the
    // distance is checked here by hand.
    EXPECT_EQ(KVX3OutputCrosspointIDToString(KVX3_XptLUT1Out, false), "KVX3_XptLUT1Out");
    EXPECT_EQ(KVX3_XptLUT1Out, KVX3_XptLUT1YUV + 0x80);
}

TEST(CrosspointNames, EdgeCases)
{
    struct Row
    {
        std::string text, expected;
    };
    const Row rows[] = {
        {KVX3InputCrosspointIDToString(KVX3InputCrosspointID(0), true), ""},
        {KVX3InputCrosspointIDToString(KVX3InputCrosspointID(133), false), ""},
        {KVX3InputCrosspointIDToString(KVX3_INPUT_CROSSPOINT_INVALID, false),
         "KVX3_INPUT_CROSSPOINT_INVALID"},
        {KVX3InputCrosspointIDToString(KVX3_INPUT_CROSSPOINT_INVALID, true), "???"},
        {KVX3InputCrosspointIDToString(KVX3InputCrosspointID(2), true), "FB 1 B"},
        {KVX3InputCrosspointIDToString(KVX3InputCrosspointID(110), true), "425Mux 1B"},
        {KVX3InputCrosspointIDToString(KVX3_XptHDMIOutQ1Input, false), "KVX3_XptHDMIOutInput"},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x69), true), "425Mux 1b YUV"},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x88), false),
         "KVX3_XptFrameBuffer1RGB"},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x08), true), "FB 1 YUV"},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x03), true), ""},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x94), true), "WaterMarker 1 RGB"},
        {KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID(0x107), true), "DL In 8 DS2"},
        {KVX3WidgetIDToString(KVX3WidgetID(116), false), "???"},
        {KVX3WidgetIDToString(KVX3WidgetID(117), false), ""},
        {KVX3WidgetIDToString(KVX3WidgetID(8), true), "FS1"},
        {KVX3WidgetIDToString(KVX3_Wgt12GSDIOut2, false), "KVX3_Wgt12GSDIOut2"},
        {KVX3WidgetTypeToString(KVX3WidgetType(26), true), "Genlock"},
        {KVX3WidgetTypeToString(KVX3WidgetType(26), false), "KVX3WidgetType_GenLock"},
        {KVX3WidgetTypeToString(KVX3WidgetType(42), true), "???"},
        {KVX3WidgetTypeToString(KVX3WidgetType(43), true), ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.text, r.expected);
    // Every input crosspoint 1 to 132 has both texts.
    for (uint32_t v = 1; v <= 132; ++v)
    {
        // The table above shows 0 and 133 to be empty, so 1 to 132 is exactly the named range.
        EXPECT_FALSE(KVX3InputCrosspointIDToString(KVX3InputCrosspointID(v), false).empty()) << v;
        EXPECT_FALSE(KVX3InputCrosspointIDToString(KVX3InputCrosspointID(v), true).empty()) << v;
    }
}

TEST(EnumTexts, FamilyRuleEdgeCases)
{
    struct Row
    {
        std::string text, expected;
    };
    const Row rows[] = {
        {KVX3ChannelToString(KVX3_CHANNEL_INVALID, true), "n/a"},
        {KVX3ChannelToString(KVX3Channel(9), true), ""},
        {KVX3ChannelToString(KVX3_CHANNEL3, false), "KVX3_CHANNEL3"},
        {KVX3AudioLoopBackToString(KVX3AudioLoopBack(2), false), "???"},
        {KVX3AudioRateToString(KVX3AudioRate(4), false), ""},
        {KVX3TaskModeToString(KVX3_TASK_MODE_INVALID, true), "??"},
        {KVX3TaskModeToString(KVX3EveryFrameTaskMode(3), true), ""},
        {KVX3AncDataRgnToStr(KVX3_AncRgn_All, true), "AncAll"},
        {KVX3AncDataRgnToStr(KVX3AncillaryDataRegion(4), true), ""},
        {KVX3FramesizeToString(KVX3_FRAMESIZE_6MB, true), "6MB"},
        {KVX3FramesizeToString(KVX3_FRAMESIZE_INVALID, false), "KVX3_FRAMESIZE_INVALID"},
        {KVX3EmbeddedAudioInputToString(KVX3_EMBEDDED_AUDIO_INPUT_INVALID, true), "SDI?"},
        {KVX3UpConvertModeToString(KVX3_UpConvertPillarbox4x3, true), "4\xC3\x97" "3 Pillar Box"},
        {KVX3EmbeddedAudioClockToString(KVX3EmbeddedAudioClock(9), true), "???"},
        {KVX3BreakoutTypeToString(KVX3_BreakoutCableBNC, true), "BNC"},
        {KVX3StandardToString(KVX3_STANDARD_INVALID, true), ""},
        {KVX3StandardToString(KVX3_STANDARD_INVALID, false), "KVX3_STANDARD_INVALID"},
        {KVX3StandardToString(KVX3Standard(17), false), ""},
        {KVX3FrameBufferFormatToString(KVX3_FBF_ARGB, true), "RGBA-8"},
        {KVX3FrameBufferFormatToString(KVX3_FBF_INVALID, true), "Unknown"},
        {KVX3FrameBufferFormatToString(KVX3FrameBufferFormat(33), true), ""},
        {KVX3FrameGeometryToString(KVX3_FG_4x1920x1080, false), "KVX3_FG_4x1920x1080"},
        {KVX3FrameGeometryToString(KVX3_FG_INVALID, false), ""},
        {KVX3FrameRateToString(KVX3_FRAMERATE_UNKNOWN, true), "Unknown"},
        {KVX3FrameRateToString(KVX3FrameRate(19), true), ""},
        {KVX3VideoFormatToString(KVX3_FORMAT_4x2048x1080p_5000_B), "4Kp50b"},
        {KVX3InputSourceToString(KVX3_INPUTSOURCE_INVALID, false), "KVX3_INPUTSOURCE_INVALID"},
        {KVX3InputSourceToString(KVX3InputSource(14), false), ""},
        {KVX3ReferenceSourceToString(KVX3_REFERENCE_HDMI_INPUT4, true), "HDMI In 4"},
        {KVX3IpErrorEnumToString(KVX3IpError(0)), ""},
        {KVX3IpErrorEnumToString(KVX3IpError(37)), "Invalid configuration"},
        {KVX3IpErrorEnumToString(KVX3IpError(38)), "Unknown IP error"},
        {KVX3ColorCorrectionModeToString(KVX3ColorCorrectionMode(5), true), "??"},
        {AutoCircVidProcModeToString(AutoCircVidProcMode(5), false), "??"},
        {KVX3AudioSystemToString(KVX3AudioSystem(8), true), "NoAudio"},
        {KVX3AudioSystemToString(KVX3AudioSystem(8), false), "KVX3_AUDIOSYSTEM_INVALID"},
        {KVX3AudioSystemToString(KVX3_AUDIOSYSTEM_8, true), "AudSys8"},
        {KVX3AudioChannelPairToString(KVX3AudioChannelPair(63), false), "KVX3_AudioChannel127_128"},
        {KVX3AudioChannelPairToString(KVX3AudioChannelPair(64), false),
         "KVX3_AUDIO_CHANNEL_PAIR_INVALID"},
        {KVX3AudioChannelPairToString(KVX3AudioChannelPair(64), true), ""},
        {KVX3AudioChannelQuadToString(KVX3_AudioChannel5_8, false), "KVX3_AudioChannel5_8"},
        {KVX3AudioChannelOctetToString(KVX3_AudioChannel9_16, true), "9-16"},
        {KVX3M31VideoPresetToString(M31VideoPreset(21), false), "M31_FILE_1280X720_422_10_24p"},
        {KVX3M31VideoPresetToString(M31VideoPreset(21), true), "FILE 1280x720 422 Planar 10 Bit 24p"},
        {KVX3M31VideoPresetToString(M31VideoPreset(0), true), "FILE 720x480 420 Planar 8 Bit 59.94i"},
        {KVX3M31VideoPresetToString(M31VideoPreset(96), true),
         "FILE 4096x2160 422 Planar 10 Bit 5994p IOnly"},
        {KVX3M31VideoPresetToString(M31VideoPreset(143), true), ""},
        {KVX3InterruptEnumToString(eOutput8), "eOutput8"},
        {KVX3DeviceIDToString(DEVICE_ID_PEXA5_3DLUT, true), "PEXA 5 3DLUT"},
        {KVX3DeviceIDToString(DEVICE_ID_PEXA5_3DLUT, false), "Pexa5-3DLUT"},
        {KVX3DeviceIDToString(KVX3DeviceID(0x10922408), true), "Unknown"},
        {KVX3DeviceIDToString(KVX3DeviceID(0x10922408), false), "???"},
        {KVX3DeviceIDToString(DEVICE_ID_NOTFOUND, true), "ORVU Device"},
        {KVX3DeviceIDToString(DEVICE_ID_TAVO_VE7, false), "TAVO-VE7"},
    };
    // EXPECT lets the remaining rows run after a mismatch, so one run shows every wrong text.
    for (const Row& r : rows)
        EXPECT_EQ(r.text, r.expected);
}

// Every M31 preset's display text is its enumerator spelled for people.
TEST(EnumTexts, EncoderPresetTextsFollowTheirNames)
{
    // The groups are target, width, height, chroma, bit depth, rate, scan letter and the optional
    // _IF. M31_FILE_1280X720_422_10_24p splits into FILE, 1280, 720, 422, 10, 24 and p.
    const std::regex name("M31_(FILE|VIF)_(\\d+)X(\\d+)_(420|422)_(8|10)_(\\d+)([ip])(_IF)?");
    for (uint32_t v = 0; v < M31_NUMVIDEOPRESETS; ++v)
    {
        // Kept in a named string because the match results hold iterators into it and are used
        // until the end of the loop body.
        const std::string n = KVX3M31VideoPresetToString(M31VideoPreset(v), false);
        std::smatch m;
        // regex_match needs the whole name to fit, so an unexpected suffix fails here and does not
        // go missing from the built text.
        ASSERT_TRUE(std::regex_match(n, m, name)) << v << " " << n;
        std::string rate = m[6];
        // Rates in hundredths get their point back: 5994 becomes 59.94 and 2997 becomes 29.97. The
        // 4096-wide presets keep the bare digits, as in preset 96 with 5994p.
        if (m[2] != "4096" && (rate == "5994" || rate == "2997"))
            rate = rate.substr(0, 2) + "." + rate.substr(2);
        // The pieces are converted to std::string because the regex sub-matches have no + operator
        // of their own.
        const std::string expected = std::string(m[1]) + " " + std::string(m[2]) + "x" +
                                     std::string(m[3]) + " " + std::string(m[4]) + " Planar " +
                                     std::string(m[5]) + " Bit " + rate + std::string(m[7]) +
                                     (m[8].matched ? " IOnly" : "");
        EXPECT_EQ(KVX3M31VideoPresetToString(M31VideoPreset(v), true), expected) << v;
    }
}

TEST(EnumSpellings, SpellingsMatchTheToStringNames)
{
    // The upper bound 17 lies past the named standards, so the empty result is compared too. The
    // frame buffer formats do the same with 33.
    for (uint32_t s = 0; s <= 17; ++s)
        EXPECT_EQ(KVX3StandardString(KVX3Standard(s)), KVX3StandardToString(KVX3Standard(s), false));
    for (uint32_t f = 0; f <= 33; ++f)
        EXPECT_EQ(KVX3FrameBufferFormatString(KVX3FrameBufferFormat(f)),
                  KVX3FrameBufferFormatToString(KVX3FrameBufferFormat(f), false));
    // Stops before KVX3_FG_INVALID, where the two functions differ: this one spells the
    // enumerator, while ToString gives an empty string.
    for (uint32_t g = 0; g < KVX3_FG_INVALID; ++g)
        EXPECT_EQ(KVX3FrameGeometryString(KVX3FrameGeometry(g)),
                  KVX3FrameGeometryToString(KVX3FrameGeometry(g), false));
    EXPECT_STREQ(KVX3FrameGeometryString(KVX3_FG_INVALID), "KVX3_FG_INVALID");
    // Starts at 1 because the unknown rate has a spelling of its own, KVX3_FRAMERATE_INVALID,
    // which is checked after the loop.
    for (uint32_t r = 1; r < KVX3_NUM_FRAMERATES; ++r)
        EXPECT_EQ(KVX3FrameRateString(KVX3FrameRate(r)), KVX3FrameRateToString(KVX3FrameRate(r), false));
    EXPECT_STREQ(KVX3FrameRateString(KVX3_FRAMERATE_UNKNOWN), "KVX3_FRAMERATE_INVALID");
    EXPECT_STREQ(KVX3FrameRateString(KVX3FrameRate(19)), "");
    for (uint32_t k = 0; k <= 41; ++k)
        EXPECT_EQ(KVX3InterruptEnumString(k), KVX3InterruptEnumToString(INTERRUPT_ENUMS(k)));
    EXPECT_STREQ(KVX3InterruptEnumString(41), "");
    EXPECT_STREQ(KVX3VideoFormatString(KVX3_FORMAT_UNKNOWN), "");
    // For a device that is not found, the short spelling and the enumerator spelling give
    // different texts, and an unlisted ID has no enumerator spelling.
    EXPECT_STREQ(KVX3DeviceString(DEVICE_ID_NOTFOUND), "Unknown");
    EXPECT_STREQ(KVX3DeviceIDString(DEVICE_ID_NOTFOUND), "DEVICE_ID_NOTFOUND");
    EXPECT_STREQ(KVX3DeviceIDString(KVX3DeviceID(0x10922408)), "");
    // The enumerator spelling is DEVICE_ID_ and the short spelling in upper case; the model
    // name is the short spelling with a hyphen.
    for (KVX3DeviceID id : KVX3GetSupportedDevices())
    {
        std::string upper = KVX3DeviceString(id);
        // Short spellings can be in mixed case, so they are raised before comparing: Pexa5_3DLUT
        // becomes PEXA5_3DLUT, and the prefix completes DEVICE_ID_PEXA5_3DLUT.
        for (char& c : upper)
            c = char(toupper(c));
        EXPECT_EQ(std::string(KVX3DeviceIDString(id)), "DEVICE_ID_" + upper);
        std::string model = KVX3DeviceString(id);
        // Replaces only the first underscore, turning Pexa5_3DLUT into Pexa5-3DLUT. Each supported
        // device needs an underscore in its short spelling, since the result of find is used as an
        // index unchecked.
        model[model.find('_')] = '-';
        EXPECT_EQ(KVX3DeviceIDToString(id, false), model);
    }
    EXPECT_STREQ(kvx3RegStrings_SDI_RX_Status[0], "SDI 1 RX Status");
    // The table is indexed from zero and not by register number: index 63 belongs to register
    // 2111, a distance of 2048.
    EXPECT_STREQ(kvx3RegStrings_SDI_RX_Status[63], "Unused SDI Register 2111");
    EXPECT_STREQ(kvx3RegStrings_SDI_RX_Status[65], "Free Running Clock High");
}

TEST(EnumTexts, StreamHelpers)
{
    std::ostringstream out;
    // An empty crosspoint list still prints its brackets, whereas an empty set of strings prints
    // nothing, so the output ends at the bar.
    out << KVX3FrameDimensions(1920, 1080) << " "
        << KVX3OutputCrosspointIDs{KVX3_XptBlack, KVX3_XptSDIIn1} << " " << KVX3OutputCrosspointIDs{}
        << " " << std::vector<std::string>{"a", "b"} << "|" << std::set<std::string>{};
    EXPECT_EQ(out.str(), "1920Wx1080H [KVX3_XptBlack,KVX3_XptSDIIn1] [] a, b|");
    std::ostringstream tc;
    // The initializer gives the low word before the high one, but the text prints HI first. The 17
    // that follows must come out in decimal, which proves that the operator restores the stream's
    // number format.
    tc << RP188_STRUCT{0x1, 0xABCD, 0} << " " << 17;
    EXPECT_EQ(tc.str(), "DBB=0x00000001|HI=0x00000000|LO=0x0000abcd 17");
    ULWordSet set;
    // Inserting returns the set, so calls can be chained, and the second 5 is absorbed.
    set << 5 << 3 << 5;
    EXPECT_EQ(set, (ULWordSet{3, 5}));
}
