// REST and device-library conversions, format tests and texts.
#include "tavosupport.h"

#include "kvx3utils.h"

#include <gtest/gtest.h>

using namespace TavoSupport;

namespace {

KVX3VideoFormat f(uint32_t n)
{
    return static_cast<KVX3VideoFormat>(n);
}

} // namespace

TEST(TavoSupportFormats, SchemaTextMatchesTheDeviceFormatAndTheRoundTripHolds)
{
    // The values with a device format; 1, 2 and 53, just outside this range, are checked in
    // EdgeCases.
    for (int v = 3; v <= 52; ++v) {
        const OAIVideoFormat rest = oaiEnum<OAIVideoFormat>(v);
        const KVX3VideoFormat device = convertToKVX3(rest);
        // Stops at the first value without a device format, since the text and the way back would
        // mean nothing for it.
        ASSERT_NE(device, KVX3_FORMAT_UNKNOWN) << v;
        EXPECT_EQ(rest.asJsonValue().toString().toStdString(), videoFormatToString(device)) << v;
        // The round trip starts from the REST value because the other direction is not one to one:
        // device formats 18 and 23 both become 19.
        EXPECT_EQ(static_cast<int>(convertToOAI(device).getValue()), v);
    }
}

TEST(TavoSupportFormats, ConvertToVideoFormatAgreesWithTheVocabulary)
{
    int checked = 0;
    // Tries 17 standards with 19 frame rates, 323 pairs, and asks the device library whether each
    // format found really has the standard and rate it was made from.
    for (uint32_t s = 0; s <= 16; ++s) {
        for (uint32_t r = 0; r <= 18; ++r) {
            const KVX3VideoFormat format =
                convertToVideoFormat(static_cast<KVX3Standard>(s), static_cast<KVX3FrameRate>(r));
            // Pairs without a format are skipped, and so are the two standard-definition
            // standards, one of which is checked by itself below.
            if (format == KVX3_FORMAT_UNKNOWN || s == KVX3_STANDARD_525 || s == KVX3_STANDARD_625)
                continue;
            ++checked;
            // The high-frame-rate standards share the rows of their plain standards; the
            // vocabulary names the high rates by them.
            auto family = [](uint32_t standard) {
                return standard == KVX3_STANDARD_3840HFR   ? uint32_t(KVX3_STANDARD_3840x2160p)
                       : standard == KVX3_STANDARD_4096HFR ? uint32_t(KVX3_STANDARD_4096x2160p)
                                                           : standard;
            };
            EXPECT_EQ(family(GetKVX3StandardFromVideoFormat(format)), family(s)) << format;
            EXPECT_EQ(GetKVX3FrameRateFromVideoFormat(format), static_cast<KVX3FrameRate>(r))
                << format;
        }
    }
    // The sum is 60. Without this count the loop would also pass if the conversion knew no format
    // at all, because each pair would be skipped.
    EXPECT_EQ(checked, 3 + 3 + 8 + 10 + 8 * 2 + 10 * 2);
    EXPECT_EQ(convertToVideoFormat(KVX3_STANDARD_1080p, static_cast<KVX3FrameRate>(9)), 0u);
    // Frame rate 0 still gives a format for this standard, whereas 1080p with a rate it lacks
    // gives 0.
    EXPECT_EQ(convertToVideoFormat(KVX3_STANDARD_625, static_cast<KVX3FrameRate>(0)), 33u);
}

TEST(TavoSupportFormats, EdgeCases)
{
    EXPECT_EQ(convertToKVX3(oaiEnum<OAIVideoFormat>(1)), 0u);
    EXPECT_EQ(convertToKVX3(oaiEnum<OAIVideoFormat>(2)), 0u);
    EXPECT_EQ(convertToKVX3(oaiEnum<OAIVideoFormat>(53)), 0u);
    // Device numbers without a REST counterpart become 2, and 2 converts to 0 above, so "no
    // format" stays that way in both directions.
    for (uint32_t v : {0u, 265u, 213u, 21u})
        EXPECT_EQ(convertToOAI(f(v)).getValue(), 2) << v;
    EXPECT_EQ(convertToOAI(f(18)).getValue(), 19);
    EXPECT_EQ(convertToOAI(f(23)).getValue(), 19);
    EXPECT_EQ(convertToOAI(f(121)).getValue(), 31);
    EXPECT_TRUE(isSdi12g(f(260), false));
    // Format 260 is 12G without counting as high rate: the two tests are not interchangeable.
    EXPECT_FALSE(isSdiHighRate12g(f(260)));
    // The second argument moves format 10 from HD to 3G; it is one or the other, not both.
    EXPECT_TRUE(isSdi3g(f(10), true));
    EXPECT_FALSE(isSdiHD(f(10), true));
    EXPECT_TRUE(isSdiHD(f(10), false));
    EXPECT_FALSE(isSdiHD(f(21), false));
    // Format 110 stays as it is even with the flag set, although the next line says it can be
    // converted to 3Gb. Format 24 does change, to 19, but only with the flag.
    EXPECT_EQ(convertToSDI(f(110), true), 110u);
    EXPECT_TRUE(canConvertTo3Gb(f(110)));
    EXPECT_EQ(convertToSDI(f(24), true), 19u);
    EXPECT_EQ(convertToSDI(f(24), false), 24u);
    EXPECT_TRUE(isProgressiveTransport(f(31)));
    EXPECT_FALSE(isProgressiveTransport(f(27)));
    EXPECT_FALSE(isProgressivePicture(f(2)));
    // The two directions pair interlaced with segmented formats, 2 with 29 and 3 with 30. A format
    // outside the pairs, such as 31, comes back unchanged.
    EXPECT_EQ(convertIntToPsf(f(2)), 29u);
    EXPECT_EQ(convertPsfToInt(f(30)), 3u);
    EXPECT_EQ(convertPsfToInt(f(31)), 31u);
}

TEST(TavoSupportValues, VpidAndHdmiConversions)
{
    struct DepthCase {
        VPIDBitDepth depth;
        bool hd;
        int bitDepth, range;
    };
    // The same code reads differently with hd set. VPIDBitDepth_12_Full is depth 3, range 3
    // without it and depth 2, range 3 with it; VPIDBitDepth_10_Full changes from range 3 to range
    // 2. The bit depth read is 2 in each hd row.
    const DepthCase depths[] = {
        {VPIDBitDepth_10_Full, false, 2, 3}, {VPIDBitDepth_10, false, 2, 2},
        {VPIDBitDepth_12, false, 3, 2},      {VPIDBitDepth_12_Full, false, 3, 3},
        {VPIDBitDepth_10, true, 2, 2},       {VPIDBitDepth_12_Full, true, 2, 3},
        {VPIDBitDepth_10_Full, true, 2, 2},
    };
    for (const DepthCase& c : depths) {
        EXPECT_EQ(convertToOAIBitDepth(c.depth, c.hd).getValue(), c.bitDepth) << c.depth << c.hd;
        EXPECT_EQ(convertToOAIRgbRange(c.depth, c.hd).getValue(), c.range) << c.depth << c.hd;
        // The texts pair depth and range the same way.
        EXPECT_EQ(VPIDRGBRangeToString(c.depth, c.hd), c.range == 3 ? "SMPTE Narrow" : "SMPTE Full");
    }
    // Back again: the depth and range read give the code written.
    for (VPIDBitDepth d : {VPIDBitDepth_10_Full, VPIDBitDepth_10, VPIDBitDepth_12, VPIDBitDepth_12_Full})
        EXPECT_EQ(convertToKVX3VPID(convertToOAIBitDepth(d, false), convertToOAIRgbRange(d, false), false), d);
    // With hd set the range picks the code although depth 3 is asked for: range 2 gives
    // VPIDBitDepth_10 and range 3 gives VPIDBitDepth_12_Full, which the table above reads back as
    // depth 2.
    EXPECT_EQ(convertToKVX3VPID(oaiEnum<OAIBitDepth>(3), oaiEnum<OAIRgbRange>(2), true), VPIDBitDepth_10);
    EXPECT_EQ(convertToKVX3VPID(oaiEnum<OAIBitDepth>(3), oaiEnum<OAIRgbRange>(3), true), VPIDBitDepth_12_Full);

    EXPECT_EQ(convertToOAI(KVX3_VPID_TC_PQ).getValue(), 4);
    // Unspecified has a REST value of its own, 1, and line by line below it converts back to
    // unspecified.
    EXPECT_EQ(convertToOAI(KVX3_VPID_TC_Unspecified).getValue(), 1);
    EXPECT_EQ(convertToKVX3VPID(oaiEnum<OAITransfer>(3)), KVX3_VPID_TC_HLG);
    EXPECT_EQ(convertToKVX3VPID(oaiEnum<OAITransfer>(1)), KVX3_VPID_TC_Unspecified);
    EXPECT_EQ(convertToOAI(KVX3_VPID_Color_UHDTV).getValue(), 3);
    // An unknown colorimetry is not reported as an error but becomes 2.
    EXPECT_EQ(convertToOAI(KVX3_VPID_Color_Unknown).getValue(), 2);
    EXPECT_EQ(convertToOAI(VPIDSampling_GBRD_4444).getValue(), 3);
    EXPECT_EQ(convertToOAI(VPIDSampling_YUV_444).getValue(), 2);
    EXPECT_EQ(convertToOAIColorSpace(static_cast<KVX3HDMIColorSpace>(2), true).getValue(), 4);
    EXPECT_EQ(convertToOAIColorSpace(static_cast<KVX3HDMIColorSpace>(0), true).getValue(), 2);
    EXPECT_EQ(convertToOAIBitDepth(static_cast<KVX3HDMIBitDepth>(0)).getValue(), 4);
    EXPECT_EQ(convertToOAIConnection(static_cast<KVX3HDMIProtocol>(1)).getValue(), 3);
    EXPECT_EQ(convertToOAIScanMode(true, false).getValue(), 4);
    // The two range enums are numbered differently: 3 on either side becomes 2 on the other, so a
    // plain cast between them would give the wrong range.
    EXPECT_EQ(convertToOAIRgbRange(oaiEnum<OAIPipelineRange>(3)).getValue(), 2);
    EXPECT_EQ(convertToOAIPipelineRange(oaiEnum<OAIRgbRange>(3)).getValue(), 2);
}

TEST(TavoSupportTexts, TablesAndUnknowns)
{
    // 15 is the last sampling code with a text here and 16 the first value past it, which must
    // give "Unknown" and not read beyond the table.
    EXPECT_EQ(VPIDSamplingToString(static_cast<VPIDSampling>(15)), "XYZ 4:4:4");
    EXPECT_EQ(VPIDSamplingToString(static_cast<VPIDSampling>(16)), "Unknown");
    EXPECT_EQ(VPIDLuminanceToString(static_cast<KVX3VPIDLuminance>(2)), "Unknown");
    // Agrees with the conversion above: with hd set this code stands for 10 bits, whatever its
    // name says.
    EXPECT_EQ(VPIDBitDepthToString(VPIDBitDepth_12_Full, true), "10");
    EXPECT_EQ(VPIDBitDepthToString(VPIDBitDepth_12_Full, false), "12");
    EXPECT_EQ(transformModeToString(oaiEnum<OAITransformMode>(6)), "Unknown");
    EXPECT_EQ(transformModeToString(oaiEnum<OAITransformMode>(3)), "VELIA-CONVERT");
    // Entries are looked up by number and the numbers have gaps: 3016 has a text, 2006 has none.
    EXPECT_EQ(transformEntryToString(3016), "SDR BT.2020 Disp UpMap > HLG, #18c");
    EXPECT_EQ(transformEntryToString(2006), "Unknown");
    EXPECT_EQ(colorfrontRangeGamutLiveInToString(oaiEnum<OAIColorfrontDynRangeGamutLiveModeIn>(12)),
              "ARRI Log C Wide Gamut 4");
    EXPECT_EQ(colorfrontRangeGamutTvOutToString(oaiEnum<OAIColorfrontDynRangeGamutTvModeOut>(6)), "Unknown");
    EXPECT_EQ(veliaConversionToString(oaiEnum<OAIVeliaConversion>(8)), "PQ to HLG");
    EXPECT_EQ(videoFormatToString(f(1)), "1080i50");
}
