// Channel, source, destination, crosspoint and timecode maps; frame-rate families.
#include "kvx3utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the lookup functions that lead from a channel to its crosspoints, connectors, audio and
// timecode slots and back, then the grouping of frame rates and frame geometries. The mapping
// tests walk zero-based channel numbers, converted by this cast, and compare a forward map with
// its reverse. Out-of-range arguments are checked apart, since the maps differ in what they
// answer: some give an invalid value, others fall back to the first entry. The functions are
// called directly, without a card.
KVX3Channel Ch(uint32_t c)
{
    return KVX3Channel(c);
}

} // namespace

TEST(ChannelMaps, ForwardAndReverseAreInverse)
{
    // The enum value is zero-based and the texts are one-based: value 0 must give "Playout 1",
    // "Capture 1" and "SDI1".
    for (uint32_t c = 0; c < 8; ++c)
    {
        const KVX3Channel ch = Ch(c);
        SCOPED_TRACE("channel " + std::to_string(c + 1));
        const KVX3Crosspoint out = KVX3ChannelToOutputCrosspoint(ch);
        const KVX3Crosspoint in = KVX3ChannelToInputCrosspoint(ch);
        EXPECT_TRUE(IsKVX3CrosspointOutput(out));
        EXPECT_FALSE(IsKVX3CrosspointInput(out));
        EXPECT_TRUE(IsKVX3CrosspointInput(in));
        EXPECT_EQ(KVX3CrosspointToKVX3Channel(out), ch);
        EXPECT_EQ(KVX3CrosspointToKVX3Channel(in), ch);
        // Playout and capture crosspoints each have their own index, and both run with the channel
        // number. The combined index checked after this loop is a different numbering.
        EXPECT_EQ(GetKVX3CrosspointChannelForIndex(GetIndexForKVX3CrosspointChannel(out)), out);
        EXPECT_EQ(GetKVX3CrosspointInputForIndex(GetIndexForKVX3CrosspointInput(in)), in);
        EXPECT_EQ(GetIndexForKVX3CrosspointChannel(out), c);
        EXPECT_EQ(KVX3CrosspointToString(out), "Playout " + std::to_string(c + 1));
        EXPECT_EQ(KVX3CrosspointToString(in), "Capture " + std::to_string(c + 1));

        const KVX3OutputDestination dest = KVX3ChannelToOutputDestination(ch);
        EXPECT_EQ(KVX3OutputDestinationToChannel(dest), ch);
        EXPECT_EQ(KVX3OutputDestinationToString(dest, true), "SDI" + std::to_string(c + 1));

        const KVX3InputSource sdi = KVX3ChannelToInputSource(ch, KVX3_INPUTSOURCES_SDI);
        EXPECT_EQ(KVX3InputSourceToChannel(sdi), ch);
        EXPECT_EQ(KVX3InputSourceToAudioSystem(sdi), KVX3ChannelToAudioSystem(ch));
        EXPECT_EQ(KVX3InputSourceToEmbeddedAudioInput(sdi), KVX3ChannelToEmbeddedAudioInput(ch));
        // Despite its name, the channel spec of an SDI source is the capture crosspoint of the
        // same channel.
        EXPECT_EQ(KVX3InputSourceToChannelSpec(sdi), in);
        EXPECT_EQ(GetKVX3InputSourceForIndex(GetIndexForKVX3InputSource(sdi)), sdi);
        EXPECT_EQ(KVX3InputSourceToTimecodeIndex(sdi, false), KVX3ChannelToTimecodeIndex(ch));
        EXPECT_EQ(KVX3InputSourceToTimecodeIndex(sdi, true), KVX3ChannelToTimecodeIndex(ch, true));
        EXPECT_EQ(GetKVX3ChannelForIndex(GetIndexForKVX3Channel(ch)), ch);

        // VITC1 and LTC slots lead back to the channel and its SDI source.
        for (bool ltc : {false, true})
        {
            const KVX3TCIndex tc = KVX3ChannelToTimecodeIndex(ch, ltc, false);
            EXPECT_EQ(KVX3TimecodeIndexToChannel(tc), ch);
            EXPECT_EQ(KVX3TimecodeIndexToInputSource(tc), sdi);
        }
    }
    // Goes from index to crosspoint and back, so two indexes among these 16 that shared a
    // crosspoint would fail.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(GetIndexForKVX3Crosspoint(GetKVX3CrosspointForIndex(i)), i);
    for (uint32_t h = 0; h < 4; ++h)
    {
        const KVX3InputSource hdmi = GetKVX3HDMIInputSourceForIndex(h);
        EXPECT_EQ(KVX3InputSourceToChannel(hdmi), Ch(h));
        // An index counts within one kind of source, so the kind has to be given again on the way
        // back. Without it, index 0 could stand for the first SDI, HDMI or analog input.
        EXPECT_EQ(GetKVX3InputSourceForIndex(GetIndexForKVX3InputSource(hdmi), KVX3_INPUTSOURCES_HDMI),
                  hdmi);
        EXPECT_EQ(KVX3InputSourceToAudioSource(hdmi), KVX3_AUDIO_HDMI);
    }
}

TEST(ChannelMaps, OutOfRangeAnswers)
{
    const KVX3Channel bad = KVX3_CHANNEL_INVALID;
    EXPECT_EQ(KVX3ChannelToOutputInterrupt(KVX3_CHANNEL1), eOutput1);
    // The interrupt maps use the count of interrupt types as their "none" value, so a caller must
    // test for it before using the result as an index.
    EXPECT_EQ(KVX3ChannelToOutputInterrupt(bad), eNumInterruptTypes);
    EXPECT_EQ(KVX3ChannelToInputInterrupt(Ch(12)), eNumInterruptTypes);
    EXPECT_EQ(KVX3ChannelToOutputCrosspoint(bad), KVX3CROSSPOINT_INVALID);
    EXPECT_EQ(KVX3ChannelToOutputDestination(bad), KVX3_NUM_OUTPUTDESTINATIONS);
    EXPECT_EQ(KVX3ChannelToTimecodeIndex(bad, true, true), KVX3_TCINDEX_INVALID);
    // When both flags are set, LTC wins over the second field. Only with the LTC flag clear does
    // the last argument select the SDI3_2 slot.
    EXPECT_EQ(KVX3ChannelToTimecodeIndex(KVX3_CHANNEL3, true, true), KVX3_TCINDEX_SDI3_LTC);
    EXPECT_EQ(KVX3ChannelToTimecodeIndex(KVX3_CHANNEL3, false, true), KVX3_TCINDEX_SDI3_2);
    // Channel 5 has no HDMI source, as the HDMI inputs map to the first four channels.
    EXPECT_EQ(KVX3ChannelToInputSource(KVX3_CHANNEL5, KVX3_INPUTSOURCES_HDMI),
              KVX3_INPUTSOURCE_INVALID);
    EXPECT_EQ(KVX3ChannelToInputSource(KVX3_CHANNEL1, KVX3InputSourceKinds(3)),
              KVX3_INPUTSOURCE_INVALID);
    EXPECT_EQ(KVX3ChannelToInputSource(KVX3_CHANNEL1, KVX3_INPUTSOURCES_ANALOG),
              KVX3_INPUTSOURCE_ANALOG1);
    EXPECT_EQ(KVX3ChannelToAudioSystem(bad), KVX3_AUDIOSYSTEM_INVALID);
    // These two index maps do not report a bad argument: index 9 answers channel 1 and the invalid
    // channel answers index 0. A caller must check the range beforehand.
    EXPECT_EQ(GetKVX3ChannelForIndex(9), KVX3_CHANNEL1);
    EXPECT_EQ(GetIndexForKVX3Channel(bad), 0u);
    // An unknown source gives all ones rather than 0, because 0 is a real index, as the analog
    // input shows.
    EXPECT_EQ(GetIndexForKVX3InputSource(KVX3_INPUTSOURCE_INVALID), 0xFFFFFFFFu);
    EXPECT_EQ(GetIndexForKVX3InputSource(KVX3_INPUTSOURCE_ANALOG1), 0u);
    EXPECT_EQ(KVX3InputSourceToReferenceSource(KVX3_INPUTSOURCE_INVALID), KVX3_NUM_REFERENCE_INPUTS);
    EXPECT_EQ(KVX3InputSourceToChannel(KVX3_INPUTSOURCE_INVALID), KVX3_CHANNEL_INVALID);
    EXPECT_EQ(KVX3InputSourceToAudioSource(KVX3_INPUTSOURCE_INVALID), KVX3_AUDIO_SOURCE_INVALID);
    EXPECT_EQ(KVX3OutputDestinationToChannel(KVX3_OUTPUTDESTINATION_HDMI), KVX3_CHANNEL1);
    EXPECT_EQ(KVX3OutputDestinationToChannel(KVX3_NUM_OUTPUTDESTINATIONS), KVX3_CHANNEL_INVALID);
    // In the combined numbering the first four playout crosspoints come before the first capture
    // crosspoint, which puts INPUT1 at index 4.
    EXPECT_EQ(GetKVX3CrosspointForIndex(4), KVX3CROSSPOINT_INPUT1);
    EXPECT_EQ(GetIndexForKVX3Crosspoint(KVX3CROSSPOINT_INPUT1), 4u);
    EXPECT_EQ(KVX3CrosspointToKVX3Channel(KVX3CROSSPOINT_MATTE), KVX3_CHANNEL_INVALID);
    // The matte crosspoint belongs to no channel, yet its index falls back to 0. The text is
    // therefore the same as that of the first playout crosspoint, and neither result can be used
    // to recognise matte.
    EXPECT_EQ(GetIndexForKVX3Crosspoint(KVX3CROSSPOINT_MATTE), 0u);
    EXPECT_EQ(KVX3CrosspointToString(KVX3CROSSPOINT_MATTE), "Playout 1");
    // Both analog LTC slots lead to channel 1, so the slot number is not a channel number here.
    EXPECT_EQ(KVX3TimecodeIndexToChannel(KVX3_TCINDEX_LTC2), KVX3_CHANNEL1);
    EXPECT_EQ(KVX3TimecodeIndexToInputSource(KVX3_TCINDEX_LTC1), KVX3_INPUTSOURCE_ANALOG1);
    EXPECT_EQ(KVX3TimecodeIndexToChannel(KVX3_TCINDEX_DEFAULT), KVX3_CHANNEL_INVALID);
}

// The second-field VITC slots 20 to 26 answer as slot 19 does, and nothing past the map's end
// is read.
TEST(ChannelMaps, SecondFieldVitcSlotsHaveNoReverseMap)
{
    for (uint32_t tc = KVX3_TCINDEX_SDI1_2; tc <= 40; ++tc)
    {
        // The forward map does reach these slots, for example channel 3 to SDI3_2, but the way
        // back answers invalid. Code that needs the channel of a second-field slot cannot get it
        // from this map.
        EXPECT_EQ(KVX3TimecodeIndexToChannel(KVX3TCIndex(tc)), KVX3_CHANNEL_INVALID) << tc;
        EXPECT_EQ(KVX3TimecodeIndexToInputSource(KVX3TCIndex(tc)), KVX3_INPUTSOURCE_INVALID) << tc;
    }
}

TEST(ChannelMaps, TimecodeTextsNameTheirConnector)
{
    for (uint32_t c = 0; c < 8; ++c)
    {
        const std::string sdi = "SDI" + std::to_string(c + 1);
        const KVX3TCIndexes slots = GetTCIndexesForSDIConnector(Ch(c));
        // Three slots per connector: first-field VITC, LTC and second-field VITC.
        ASSERT_EQ(slots.size(), 3u);
        EXPECT_EQ(KVX3TCIndexToString(KVX3ChannelToTimecodeIndex(Ch(c)), true), sdi + "-VITC");
        EXPECT_EQ(KVX3TCIndexToString(KVX3ChannelToTimecodeIndex(Ch(c), false, true), true),
                  sdi + "-VITC2");
        EXPECT_EQ(KVX3TCIndexToString(KVX3ChannelToTimecodeIndex(Ch(c), true), true), sdi + "-LTC");
        for (KVX3TCIndex tc : slots)
        {
            // rfind with position 0 can match only at the start of the text, so a result of 0
            // means that the text begins with the connector name.
            EXPECT_EQ(KVX3TCIndexToString(tc, true).rfind(sdi + "-", 0), 0u) << tc;
            EXPECT_EQ(KVX3TCIndexToString(tc, false).rfind("KVX3_TCINDEX_" + sdi, 0), 0u) << tc;
        }
        EXPECT_TRUE(slots.count(KVX3ChannelToTimecodeIndex(Ch(c), false, true)));
    }
    EXPECT_EQ(GetTCIndexesForSDIConnector(KVX3_CHANNEL4),
              (KVX3TCIndexes{KVX3_TCINDEX_SDI4, KVX3_TCINDEX_SDI4_LTC, KVX3_TCINDEX_SDI4_2}));
    EXPECT_TRUE(GetTCIndexesForSDIConnector(KVX3_CHANNEL_INVALID).empty());
    // The compact form of an invalid slot is empty, while the long form still names the
    // enumerator.
    EXPECT_EQ(KVX3TCIndexToString(KVX3_TCINDEX_INVALID, true), "");
    EXPECT_EQ(KVX3TCIndexToString(KVX3_TCINDEX_INVALID, false), "KVX3_TCINDEX_INVALID");
}

TEST(FrameRateFamilies, FamiliesAndCompatibility)
{
    // Members of a family are whole multiples of its slowest rate.
    for (uint32_t r = 1; r <= KVX3_FRAMERATE_1498; ++r)
    {
        const KVX3FrameRate rate = KVX3FrameRate(r);
        const KVX3FrameRate family = GetFrameRateFamily(rate);
        // The range has to end at 1498: a rate such as 1900 belongs to no family and would stop
        // the test here.
        ASSERT_NE(family, KVX3_FRAMERATE_UNKNOWN) << r;
        // A family is named by one of its rates, and that enumerator is never greater than the
        // member's own. It need not be the slowest rate: 1498 and 11988 are compatible, and the
        // family of 11988 is 5994.
        EXPECT_LE(family, rate);
        double lowest = GetFramesPerSecond(rate);
        for (uint32_t o = 1; o <= KVX3_FRAMERATE_1498; ++o)
            if (GetFrameRateFamily(KVX3FrameRate(o)) == family)
                lowest = std::min(lowest, GetFramesPerSecond(KVX3FrameRate(o)));
        // For 119.88 frames per second in a family whose slowest rate is 14.985, the ratio is 8.
        // Adding 0.5 before the cast rounds to the nearest whole number, and the tolerance absorbs
        // floating-point error.
        const double ratio = GetFramesPerSecond(rate) / lowest;
        EXPECT_NEAR(ratio, double(int(ratio + 0.5)), 1e-9) << r;
    }
    struct Row
    {
        KVX3FrameRate a, b;
        bool compatible;
    };
    // Equal rates are compatible even without a family, as 1900 with itself shows. Having no
    // family is not something two different rates can share, so 1900 and 1898 do not match.
    const Row rows[] = {{KVX3_FRAMERATE_2997, KVX3_FRAMERATE_5994, true},
                        {KVX3_FRAMERATE_2997, KVX3_FRAMERATE_3000, false},
                        {KVX3_FRAMERATE_1900, KVX3_FRAMERATE_1900, true},
                        {KVX3_FRAMERATE_1900, KVX3_FRAMERATE_1898, false},
                        {KVX3_FRAMERATE_UNKNOWN, KVX3_FRAMERATE_UNKNOWN, true},
                        {KVX3_FRAMERATE_11988, KVX3_FRAMERATE_1498, true},
                        {KVX3_FRAMERATE_2500, KVX3_FRAMERATE_5000, true}};
    for (const Row& r : rows)
        EXPECT_EQ(IsMultiFormatCompatible(r.a, r.b), r.compatible) << r.a << " " << r.b;
    EXPECT_EQ(GetFrameRateFamily(KVX3_FRAMERATE_11988), KVX3_FRAMERATE_5994);
    EXPECT_EQ(GetFrameRateFamily(KVX3_FRAMERATE_4800), KVX3_FRAMERATE_2400);
    EXPECT_EQ(GetFrameRateFamily(KVX3_FRAMERATE_1900), KVX3_FRAMERATE_UNKNOWN);
    // Unlike two unknown frame rates, two unknown video formats are not compatible, although they
    // are equal.
    EXPECT_FALSE(IsMultiFormatCompatible(KVX3_FORMAT_UNKNOWN, KVX3_FORMAT_UNKNOWN));
    EXPECT_TRUE(IsMultiFormatCompatible(KVX3_FORMAT_1080p_2997, KVX3_FORMAT_1080i_5994));
}

TEST(FrameRateFamilies, RelatedGeometriesShareTheirRaster)
{
    // Runs on past the invalid enumerator on purpose, to show that such values give an empty set.
    for (uint32_t g = 0; g <= 21; ++g)
    {
        const KVX3FrameGeometry geometry = KVX3FrameGeometry(g);
        const KVX3GeometrySet related = GetRelatedGeometries(geometry);
        if (g >= KVX3_FG_INVALID)
        {
            EXPECT_TRUE(related.empty());
            continue;
        }
        EXPECT_TRUE(related.count(geometry)) << g;
        // Membership is checked in both directions: a geometry is in the set exactly when it
        // normalizes to the same raster, so a missing entry fails as well as a surplus one.
        for (uint32_t o = 0; o < KVX3_FG_INVALID; ++o)
            EXPECT_EQ(related.count(KVX3FrameGeometry(o)) != 0,
                      GetNormalizedFrameGeometry(KVX3FrameGeometry(o)) ==
                          GetNormalizedFrameGeometry(geometry))
                << g << " " << o;
    }
    EXPECT_EQ(GetRelatedGeometries(KVX3_FG_1920x1112),
              (KVX3GeometrySet{KVX3_FG_1920x1080, KVX3_FG_1920x1114, KVX3_FG_1920x1112}));
}
