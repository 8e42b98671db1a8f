// Payload identifier words: field access, the words that formats and link descriptions give,
// the formats that received words name, and the texts of a word.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "kvx3vpid.h"

namespace {

// The braces value-initialise the spec, so a test sets just the fields it is about. The default
// pixel format is 10-bit YCbCr, which gives depth code 1 in the low two bits of the words below.
VPIDSpec specOf(KVX3VideoFormat format, KVX3FrameBufferFormat pixelFormat = KVX3_FBF_10BIT_YCBCR)
{
    VPIDSpec s{};
    s.videoFormat = format;
    s.pixelFormat = pixelFormat;
    return s;
}

// Builds the word for a spec that must be accepted. The word starts as 0xDEADBEEF, so a call that
// returned true without storing a result could not pass for the zero word that several tests
// expect. True with a zero word means that the combination has no identifier; false is the answer
// to null pointers.
uint32_t wordOf(const VPIDSpec& spec)
{
    uint32_t word = 0xDEADBEEF;
    EXPECT_TRUE(SetVPIDFromSpec(&word, &spec));
    return word;
}

// ---- fields of the word

TEST(VpidWord, FieldsReplaceOnlyTheirBits)
{
    EXPECT_FALSE(CKVX3VPID(0).IsValid());
    CKVX3VPID v(0x85C62001);
    EXPECT_TRUE(v.IsValid());
    // MakeInvalid clears the whole word, not just the version bit that IsValid goes by.
    EXPECT_EQ(v.MakeInvalid().GetVPID(), 0u);

    // Unknown standard clears the version bit too; any other standard sets it.
    CKVX3VPID s(0x85C62001);
    // The calls change one object in turn. The top byte goes from 0x85 to 0x00 and then to 0x89,
    // while the lower 24 bits, C62001, must come through both steps unchanged.
    EXPECT_FALSE(s.SetStandard(VPIDStandard_Unknown).IsValid());
    EXPECT_EQ(s.GetVPID(), 0x00C62001u);
    EXPECT_TRUE(s.SetStandard(VPIDStandard_1080_3Ga).IsValid());
    EXPECT_EQ(s.GetVPID(), 0x89C62001u);
    // The version is bit 31, the top bit of the standard byte, so clearing it turns 0x85 into 0x05
    // and leaves the other seven bits of that byte in place.
    EXPECT_EQ(CKVX3VPID(0x85000000).SetVersion(VPIDVersion_0).GetVPID(), 0x05000000u);

    // One setter applied to one starting word. The starting word may hold bits that the setter
    // must clear or must leave alone, and the expected value is the complete word, so damage to a
    // neighbouring field fails the case as well.
    struct Case
    {
        const char* what;
        uint32_t before;
        std::function<void(CKVX3VPID&)> set;
        uint32_t after;
    };
    // Where 16:9 and colorimetry lie depends on the standard byte. On 0x85, 16:9 is bit 13 and the
    // two colorimetry bits are split over 15 and 12; on 0x89, 16:9 is bit 15 and colorimetry is
    // bits 13 and 12. The standard therefore has to be in the word before these setters run.
    // Colorimetry code 3 on 0x85002000 gives 0x2000 + 0x8000 + 0x1000 = 0xB000.
    const Case cases[] = {
        {"16:9 on 0x85 is bit 13", 0x85000000, [](CKVX3VPID& w) { w.SetImageAspect16x9(true); }, 0x85002000},
        {"16:9 on 0x89 is bit 15", 0x89000000, [](CKVX3VPID& w) { w.SetImageAspect16x9(true); }, 0x89008000},
        {"colorimetry 2 on 0x85: bit 15 set, 12 clear", 0x85001000,
         [](CKVX3VPID& w) { w.SetColorimetry(KVX3_VPID_Color_UHDTV); }, 0x85008000},
        {"colorimetry on 0x85 leaves bit 13", 0x85002000, [](CKVX3VPID& w) { w.SetColorimetry(KVX3_VPID_Color_Unknown); },
         0x8500B000},
        {"colorimetry 2 on 0x89: bit 13 set, 12 clear", 0x89001000,
         [](CKVX3VPID& w) { w.SetColorimetry(KVX3_VPID_Color_UHDTV); }, 0x89002000},
        {"colorimetry on 0x89 leaves bit 15", 0x89008000, [](CKVX3VPID& w) { w.SetColorimetry(KVX3_VPID_Color_Unknown); },
         0x8900B000},
        {"channel keeps two bits", 0x85000000, [](CKVX3VPID& w) { w.SetChannel(VPIDChannel_6); }, 0x85000040},
        {"dual-link channel keeps three bits", 0x85000000, [](CKVX3VPID& w) { w.SetDualLinkChannel(VPIDChannel(15)); },
         0x850000E0},
        {"picture rate keeps four bits", 0x85000000, [](CKVX3VPID& w) { w.SetPictureRate(VPIDPictureRate(0x1A)); },
         0x850A0000},
        {"sampling keeps four bits", 0x85000000, [](CKVX3VPID& w) { w.SetSampling(VPIDSampling(0x12)); }, 0x85000200},
        {"transfer keeps two bits", 0x85000000,
         [](CKVX3VPID& w) { w.SetTransferCharacteristics(KVX3VPIDTransferCharacteristics(6)); }, 0x85200000},
        {"luminance keeps one bit", 0x85000000, [](CKVX3VPID& w) { w.SetLuminance(KVX3VPIDLuminance(3)); },
         0x85000010},
        {"bit depth keeps two bits", 0x850000FC, [](CKVX3VPID& w) { w.SetBitDepth(VPIDBitDepth(6)); }, 0x850000FE},
        {"progressive flags", 0x85000000,
         [](CKVX3VPID& w) { w.SetProgressiveTransport(true).SetProgressivePicture(true); }, 0x85C00000},
        {"full range on YCbCr 10-bit stays 10", 0x85000000, [](CKVX3VPID& w) { w.SetRGBRange(KVX3_VPID_Range_Full); },
         0x85000001},
        {"full range on RGB 12-bit", 0x85000202, [](CKVX3VPID& w) { w.SetRGBRange(KVX3_VPID_Range_Full); },
         0x85000203},
        {"narrow range on RGB 12 full", 0x85000603, [](CKVX3VPID& w) { w.SetRGBRange(KVX3_VPID_Range_Narrow); },
         0x85000602},
        {"full range on RGB 10-bit", 0x85000A01, [](CKVX3VPID& w) { w.SetRGBRange(KVX3_VPID_Range_Full); },
         0x85000A00},
    };
    // Oversized values are cut to the width of their field. Channel code 5 is binary 101 and keeps
    // 01 in bits 7 and 6, which is 0x40; the three-bit form keeps 111 of 15 in bits 7 to 5, which
    // is 0xE0; rate 0x1A keeps 0xA.
    for (const Case& c : cases)
    {
        CKVX3VPID w(c.before);
        // The range has no field of its own: it is part of the depth code, where 0 is 10-bit full,
        // 1 is 10-bit, 2 is 12-bit and 3 is 12-bit full. Asking for full range turns 2 into 3 and
        // 1 into 0 on RGB sampling. On YCbCr the request ends in plain 10-bit, so 0x85000000
        // becomes 0x85000001.
        c.set(w);
        EXPECT_EQ(w.GetVPID(), c.after) << c.what << std::hex << " got 0x" << w.GetVPID();
    }
}

TEST(VpidWord, GettersAndClassification)
{
    // Read from the top, 0x85 is the standard, C sets bits 23 and 22 for progressive transport and
    // picture, 6 is the 29.97 rate, 2 sets bit 13 for 16:9, the zero nibble after it is 4:2:2
    // sampling, and the final 1 is 10-bit.
    const CKVX3VPID w(0x85C62001);
    EXPECT_EQ(w.GetStandard(), VPIDStandard_1080);
    EXPECT_TRUE(w.GetProgressiveTransport());
    EXPECT_TRUE(w.GetProgressivePicture());
    EXPECT_EQ(w.GetPictureRate(), VPIDPictureRate_2997);
    EXPECT_TRUE(w.GetImageAspect16x9());
    EXPECT_EQ(w.GetSampling(), VPIDSampling_YUV_422);
    EXPECT_EQ(w.GetBitDepth(), VPIDBitDepth_10);

    // The two channel getters read overlapping bits. 0xE0 has bits 7 to 5 set: the dual-link
    // getter takes all three and gets code 7, channel 8, while the plain getter takes bits 7 and 6
    // and gets code 3, channel 4.
    const CKVX3VPID lanes(0x850000E0);
    EXPECT_EQ(lanes.GetDualLinkChannel(), VPIDChannel_8);
    EXPECT_EQ(lanes.GetChannel(), VPIDChannel_4);

    // Range from bit depth only for RGB sampling.
    EXPECT_EQ(CKVX3VPID(0x85000000).GetRGBRange(), KVX3_VPID_Range_Narrow);
    // Depth code 0 was narrow in the line above because the sampling nibble there is 0, YCbCr.
    // With the RGB nibbles 2, 6 and A the code decides: 0 and 3 are full, 1 is narrow.
    EXPECT_EQ(CKVX3VPID(0x85000200).GetRGBRange(), KVX3_VPID_Range_Full);
    EXPECT_EQ(CKVX3VPID(0x85000601).GetRGBRange(), KVX3_VPID_Range_Narrow);
    EXPECT_EQ(CKVX3VPID(0x85000A03).GetRGBRange(), KVX3_VPID_Range_Full);
    EXPECT_FALSE(CKVX3VPID(0x85000F00).IsRGBSampling());

    struct Standard
    {
        uint32_t standard;
        // The link flags do not exclude each other: 0x98 and 0xD2 count as both dual and quad
        // link, and 0xA2 as both quad and oct link. Code that branches on them must expect more
        // than one to be true, or none, as for standard 0.
        bool single, dual, quad, oct, ga3, multi4320, tsi;
    };
    const Standard standards[] = {
        {0x00, false, false, false, false, false, false, false},
        {0x85, true, false, false, false, false, false, false},
        {0x89, true, false, false, false, true, false, false},
        {0x94, false, true, false, false, true, false, false},
        {0x96, false, true, false, false, false, false, true},
        {0x97, false, false, true, false, true, false, true},
        {0x98, false, true, true, false, false, false, true},
        {0xA0, false, false, false, true, false, false, false},
        {0xA2, false, false, true, true, false, false, false},
        {0xD0, false, true, false, false, false, true, false},
        {0xD2, false, true, true, false, false, true, false},
        {0xCE, true, false, false, false, false, false, false},
    };
    for (const Standard& s : standards)
    {
        // The four link-count predicates are static and take the enumerator. The other three are
        // asked of a word, so the standard is shifted into its top byte first.
        const VPIDStandard st = VPIDStandard(s.standard);
        const CKVX3VPID w(s.standard << 24);
        EXPECT_EQ(CKVX3VPID::VPIDStandardIsSingleLink(st), s.single) << std::hex << s.standard;
        EXPECT_EQ(CKVX3VPID::VPIDStandardIsDualLink(st), s.dual) << std::hex << s.standard;
        EXPECT_EQ(CKVX3VPID::VPIDStandardIsQuadLink(st), s.quad) << std::hex << s.standard;
        EXPECT_EQ(CKVX3VPID::VPIDStandardIsOctLink(st), s.oct) << std::hex << s.standard;
        EXPECT_EQ(w.IsStandard3Ga(), s.ga3) << std::hex << s.standard;
        EXPECT_EQ(w.IsStandardMultiLink4320(), s.multi4320) << std::hex << s.standard;
        EXPECT_EQ(w.IsStandardTwoSampleInterleave(), s.tsi) << std::hex << s.standard;
    }
}

// Derived operations go through the primitive accessors, so a subclass's standard counts.
class FixedStandardVPID : public CKVX3VPID
{
public:
    explicit FixedStandardVPID(uint32_t word) : CKVX3VPID(word) {}
    // Answers 0x89 whatever the stored word says. A base-class method that read the top byte
    // directly would see a different standard, and the test below would show it.
    VPIDStandard GetStandard() const override { return VPIDStandard_1080_3Ga; }
    VPIDVersion GetVersion() const override { return VPIDVersion_1; }
};

TEST(VpidWord, DerivedOperationsUseTheAccessors)
{
    // The stored top byte is zero, so validity and the 3Ga answer can come from the overrides
    // alone. Bit 13 is the one bit set: under 0x89 it is the upper colorimetry bit, giving code 2,
    // while under 0x85 it would mean 16:9.
    const FixedStandardVPID w(0x00002000);
    EXPECT_TRUE(w.IsValid());
    EXPECT_TRUE(w.IsStandard3Ga());
    EXPECT_FALSE(w.GetImageAspect16x9());  // 0x89 keeps 16:9 in bit 15
    EXPECT_EQ(w.GetColorimetry(), KVX3_VPID_Color_UHDTV);
    // Copying into the base type drops the overrides and keeps the raw word, so the copy holds
    // 0x00002000 with no trace of 0x89.
    CKVX3VPID copy(w);
    EXPECT_EQ(copy.GetVPID(), 0x00002000u);
    copy = CKVX3VPID(0x85000000);
    EXPECT_EQ(copy.GetVPID(), 0x85000000u);
}

// ---- words from a format and a link description

struct WorkedWord
{
    const char* what;
    VPIDSpec spec;
    uint32_t word;
};

TEST(VpidFromSpec, WorkedWords)
{
    // In 0x85052041 both progressive bits are clear and rate code 5 is 25, the frame rate of
    // 1080i50. Link 2 is code 1, shifted by six to 0x40, and the 10-bit depth code adds 1.
    VPIDSpec f1 = specOf(KVX3_FORMAT_1080i_5000);
    f1.channel = VPIDChannel_2;
    f1.stampChannel = true;
    // One format on two links: level A gives standard 0x89 and 6G gives 0xC1, with C98001 below
    // both. The B format further down also gets 0xC1 on 6G, but its next byte is 0x49 instead of
    // 0xC9, because the transport bit is clear.
    VPIDSpec f23a = specOf(KVX3_FORMAT_1080p_5000_A);
    f23a.levelA = true;
    VPIDSpec f23g6 = specOf(KVX3_FORMAT_1080p_5000_A);
    f23g6.sdi6G = true;
    // The end of the word is 0x2203: bit 13 for 16:9, sampling 2 for RGB, and depth code 3 for
    // 12-bit full range. With narrow range the code would be 2.
    VPIDSpec rgb12 = specOf(KVX3_FORMAT_1080p_2997, KVX3_FBF_48BIT_RGB);
    rgb12.rgbOnWire = true;
    rgb12.rgbRange = KVX3_VPID_Range_Full;
    VPIDSpec f18g6 = specOf(KVX3_FORMAT_1080p_5000_B);
    f18g6.sdi6G = true;
    // The last byte, 0xA5, adds three fields: link 6 is code 5 in bits 7 to 5, which is 0xA0, the
    // interleave flag is 4, and the 10-bit code is 1. A two-bit channel field could not hold that
    // link number.
    VPIDSpec tsiB = specOf(KVX3_FORMAT_4x1920x1080p_5000);
    tsiB.twoSampleInterleave = true;
    tsiB.levelB = true;
    tsiB.channel = VPIDChannel_6;
    // The spec asks for channel 4 with stamping, yet the last byte is 0x05, just the interleave
    // flag and the 10-bit code. The interleaved 6G word leaves the channel bits empty even when a
    // stamp is asked for.
    VPIDSpec tsi6G = specOf(KVX3_FORMAT_4x1920x1080p_2398);
    tsi6G.twoSampleInterleave = true;
    tsi6G.sdi6G = true;
    tsi6G.channel = VPIDChannel_4;
    tsi6G.stampChannel = true;
    // With no valid pixel format, the RGB flag alone still yields sampling code 2, and the depth
    // falls back to code 1, 10-bit.
    VPIDSpec rgb8K = specOf(KVX3_FORMAT_4x3840x2160p_2500, KVX3_FBF_INVALID);
    rgb8K.rgbOnWire = true;
    const WorkedWord cases[] = {
        // level B interleave: three-bit link number, interleave flag, transport clear
        {"4x1080p50 interleaved on level B, link 6", tsiB, 0x984920A5},
        {"4x1080p23.98 interleaved on 6G: no link number", tsi6G, 0xC0C28005},
        {"8K p25 RGB without a pixel format", rgb8K, 0xD2C58201},
        {"1080i50 YCbCr 1.5G link 2 stamped", f1, 0x85052041},
        {"720p59.94 1.5G", specOf(KVX3_FORMAT_720p_5994), 0x844A0001},
        {"1080p29.97 1.5G", specOf(KVX3_FORMAT_1080p_2997), 0x85C62001},
        {"1080p50 A on 1.5G", specOf(KVX3_FORMAT_1080p_5000_A), 0x89C92001},
        {"1080p50 A level A", f23a, 0x89C98001},
        {"1080p50 A 6G", f23g6, 0xC1C98001},
        {"1080p29.97 12-bit RGB full", rgb12, 0x85C62203},
        {"1080p50 B 6G", f18g6, 0xC1498001},
        {"10-bit RGB pixels without RGB on the wire", specOf(KVX3_FORMAT_1080p_2997, KVX3_FBF_10BIT_RGB), 0},
    };
    for (const WorkedWord& c : cases)
        EXPECT_EQ(wordOf(c.spec), c.word) << c.what << std::hex << " got 0x" << wordOf(c.spec);

    // For these numbers, with no link flags set, the call succeeds and stores zero. A caller must
    // look at the word as well as the result to know whether it has an identifier.
    for (uint32_t format : {21u, 22u, 34u, 35u, 94u, 95u, 98u, 99u, 117u, 118u, 0u, 64u, 300u})
        EXPECT_EQ(wordOf(specOf(KVX3VideoFormat(format))), 0u) << format;

    uint32_t word = 0;
    const VPIDSpec any = specOf(KVX3_FORMAT_1080p_2997);
    // A null word or a null spec is refused with false, unlike a format without an identifier.
    EXPECT_FALSE(SetVPIDFromSpec(nullptr, &any));
    EXPECT_FALSE(SetVPIDFromSpec(&word, nullptr));
}

TEST(VpidFromSpec, SetVPIDDataForms)
{
    uint32_t word = 0;
    // The two calls differ in the third flag alone. It changes the standard from 0x94 to 0x95 and
    // moves the bit set in the next field from 15 (0x8000) to 13 (0x2000); the RGB sampling code 2
    // and the rest stay the same.
    ASSERT_TRUE(CKVX3VPID::SetVPIDData(word, KVX3_FORMAT_1080p_5000_A, true, false, false, false, VPIDChannel_1, false));
    EXPECT_EQ(word, 0x94C98201u);  // RGB on a level A link
    ASSERT_TRUE(CKVX3VPID::SetVPIDData(word, KVX3_FORMAT_1080p_5000_A, true, false, true, false, VPIDChannel_1, false));
    EXPECT_EQ(word, 0x95C92201u);
    // The frame-buffer form: an RGB pixel format is dual-link RGB, 48-bit RGB is 12-bit.
    ASSERT_TRUE(CKVX3VPID::SetVPIDData(word, KVX3_FORMAT_1080p_2997, KVX3_FBF_48BIT_RGB, true, true, VPIDChannel_1, false));
    EXPECT_EQ(word, 0x87C62202u);
    // With a YCbCr pixel format and both flags false, this form gives the same word as the plain
    // 1080p29.97 spec above. The RGB pixel format before it needed no separate RGB flag, whereas a
    // spec with RGB pixels and no RGB on the wire gives zero.
    ASSERT_TRUE(CKVX3VPID::SetVPIDData(word, KVX3_FORMAT_1080p_2997, KVX3_FBF_10BIT_YCBCR, false, false, VPIDChannel_1,
                                       false));
    EXPECT_EQ(word, 0x85C62001u);

    CKVX3VPID v;
    // The member forms store into the object and take no stamp argument, yet link 2 still arrives
    // as 0x40. Both must give the word of the stamped 1080i50 spec.
    ASSERT_TRUE(v.SetVPID(KVX3_FORMAT_1080i_5000, KVX3_FBF_10BIT_YCBCR, false, false, VPIDChannel_2));
    EXPECT_EQ(v.GetVPID(), 0x85052041u);
    ASSERT_TRUE(v.SetVPID(KVX3_FORMAT_1080i_5000, false, false, false, false, VPIDChannel_2));
    EXPECT_EQ(v.GetVPID(), 0x85052041u);
}

TEST(VpidFromSpec, TransferLuminanceAndAudioStayInTheirFields)
{
    // Out-of-range values are masked to their widths, never spilling into the neighbours.
    VPIDSpec wide = specOf(KVX3_FORMAT_1080p_2997);
    // Transfer 7 keeps its low two bits, 3, in bits 21 and 20, and luminance 3 keeps 1 in bit 4.
    // The rate nibble 6 and the progressive bits must stay intact, so both specs end as
    // 0x85F62011.
    wide.transfer = KVX3VPIDTransferCharacteristics(7);
    wide.luminance = KVX3VPIDLuminance(3);
    VPIDSpec inRange = specOf(KVX3_FORMAT_1080p_2997);
    inRange.transfer = KVX3_VPID_TC_Unspecified;
    inRange.luminance = KVX3_VPID_Luminance_ICtCp;
    EXPECT_EQ(wordOf(inRange), 0x85F62011u);
    EXPECT_EQ(wordOf(wide), 0x85F62011u);

    VPIDSpec stereo = specOf(KVX3_FORMAT_1080i_5000);
    // Stereo replaces the standard byte 0x85 with 0xB1 and gives the last byte another use: audio
    // 7 is cut to 3 in bits 3 and 2, which is 0x0C, the right eye is 0x40 and the 10-bit code is
    // 1, together 0x4D.
    stereo.stereo = true;
    stereo.audio = VPIDAudio(7);
    stereo.rightEye = true;
    EXPECT_EQ(wordOf(stereo), 0xB105204Du);
}

TEST(VpidFromSpec, TwoKLevelBCarriesThePictureRate)
{
    // The 2K level-B formats name a stream's rate; the word says the picture's, as 1080 B does.
    struct Case
    {
        KVX3VideoFormat format;
        uint32_t word;
    };
    // Rate codes 9, A and B are 50, 59.94 and 60. The 4 before each sets the progressive picture
    // bit and leaves the transport bit clear. Bit 14, the 0x4000, is what sets the wide raster
    // apart from the 1920 formats.
    for (const Case& c : {Case{KVX3_FORMAT_1080p_2K_5000_B, 0x8A494001}, Case{KVX3_FORMAT_1080p_2K_5994_B, 0x8A4A4001},
                          Case{KVX3_FORMAT_1080p_2K_6000_B, 0x8A4B4001}})
    {
        uint32_t word = 0;
        ASSERT_TRUE(CKVX3VPID::SetVPIDData(word, c.format, false, false, true, false, VPIDChannel_1, false));
        EXPECT_EQ(word, c.word) << c.format;
        // The way back has to give the same enumerator, so the decoder must read the rate as the
        // picture's too; changing one direction alone breaks the pair.
        EXPECT_EQ(CKVX3VPID(word).GetVideoFormat(), c.format);
    }
}

// ---- formats of received words

TEST(VpidFormat, EveryTableRoundTripsFromItsSpec)
{
    // The link flags that a format needs before its word can lead back to it. The named sets keep
    // the table short, and formats 4 and 17 appear under two of them because both a plain link and
    // level A must return the same number.
    struct Link
    {
        bool levelA, levelB, dual, tsi, rgb;
    };
    constexpr Link hd{false, false, false, false, false};
    constexpr Link a{true, false, false, false, false};
    // Formats 18, 19, 20 and 119 are described with level B and dual link set together.
    constexpr Link bDual{false, true, true, false, false};
    constexpr Link tsi{false, false, false, true, false};
    constexpr Link tsiA{true, false, false, true, false};
    struct Case
    {
        uint32_t format;
        Link link;
    };
    const Case cases[] = {
        {1, hd},     {2, hd},     {3, hd},     {6, hd},     {8, hd},     {11, hd},    {13, hd},    {15, hd},
        {26, hd},    {27, hd},    {28, hd},    {30, hd},    {112, hd},   {113, hd},   {32, hd},    {33, hd},
        {4, hd},     {5, hd},     {17, hd},    {4, a},      {17, a},     {23, a},     {24, a},     {25, a},
        {110, a},    {114, a},    {115, a},    {116, a},    {18, bDual}, {19, bDual}, {20, bDual}, {119, bDual},
        {80, tsi},   {83, tsi},   {86, tsi},   {89, tsi},   {92, tsi},   {97, tsi},   {100, tsiA}, {102, tsiA},
        {103, tsiA}, {106, tsiA}, {107, tsiA}, {203, hd},   {207, hd},   {253, hd},   {210, hd},   {212, hd},
        {262, hd},   {260, hd},   {264, hd},   {350, hd},   {354, hd},   {355, hd},   {357, hd},   {400, hd},
        {405, hd},   {409, hd},
    };
    for (const Case& c : cases)
    {
        VPIDSpec s = specOf(KVX3VideoFormat(c.format));
        s.levelA = c.link.levelA;
        s.levelB = c.link.levelB;
        s.dualLink = c.link.dual;
        s.twoSampleInterleave = c.link.tsi;
        s.rgbOnWire = c.link.rgb;
        const uint32_t word = wordOf(s);
        // Zero is checked first, since a zero word means that the spec gave no identifier. This
        // tells a failure in the encoder from one in the decoder, which the next check covers.
        EXPECT_NE(word, 0u) << c.format;
        EXPECT_EQ(uint32_t(CKVX3VPID(word).GetVideoFormat()), c.format) << c.format << std::hex << " word 0x" << word;
    }
}

TEST(VpidFormat, WordsThatNameNoFormat)
{
    struct Case
    {
        const char* what;
        uint32_t word;
        uint32_t format;
    };
    // Neighbouring rows often differ in one respect. 1080i50 names format 1, but the same word
    // with bit 14 instead of bit 13 names none. 720 at rate 5 names none under 0x84 and format 22
    // under 0x88. Clearing the version bit of the first word, 0x85 to 0x05, takes its format away
    // although the other fields are unchanged.
    const Case cases[] = {
        {"1080p29.97", 0x85C62001, 8},
        {"1080 interlaced picture, wide", 0x85054000, 0},
        {"1080i50", 0x85052000, 1},
        {"525i", 0x81060000, 32},
        {"625i", 0x81050000, 33},
        {"SD at 24", 0x81030000, 0},
        {"720 at 25 has no 720 single-link row", 0x84050000, 0},
        {"720 3G at 25", 0x88450000, 22},
        {"rate 12", 0x85CC2000, 0},
        {"rate 1", 0x85C12000, 0},
        {"unknown standard", 0xA0C60000, 0},
        {"version 0", 0x05C62001, 0},
        {"8K wide", 0xD2C94000, 407},
        {"UHD TSI 12G at 29.97", 0xCEC60000, 206},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(CKVX3VPID(c.word).GetVideoFormat()), c.format) << c.what;
}

// ---- texts

TEST(VpidText, WorkedTexts)
{
    std::ostringstream zero;
    // A word with version 0 prints its raw value and its version and stops there, so none of its
    // other bits are presented as fields.
    zero << CKVX3VPID(0);
    EXPECT_EQ(zero.str(), "VPID 0x00000000: v0");

    std::ostringstream line;
    // The 255 after the word must come out in decimal: printing the word in hexadecimal may not
    // leave the caller's stream in that mode, where it would read ff.
    line << CKVX3VPID(0x85C62001) << " " << 255;
    EXPECT_EQ(line.str(),
              "VPID 0x85C62001: v1 1080 Single Link 1080p29.97 rate=29.97 samp=YCbCr 4:2:2 chan=1 links=1 bitd=10 "
              "3Ga=N tsi=N 16x9=Y xfer=SDR colo=Rec709 lumi=YCbCr rng=Narrow 255");
    // The short string must equal the streamed text. Four characters are cut off because " 255"
    // was added by the test.
    EXPECT_EQ(CKVX3VPID(0x85C62001).AsString(false), line.str().substr(0, line.str().size() - 4));

    std::ostringstream prettyZero;
    CKVX3VPID(0).PrintPretty(prettyZero);
    EXPECT_EQ(prettyZero.str(), "VPID 0x00000000\nVersion = 0\n");

    std::ostringstream pretty;
    // The multi-line form has uneven spacing, such as a tab after one equals sign and no space
    // after another. The comparison is exact, so tidying a label changes the expected text.
    CKVX3VPID(0x85C62001).PrintPretty(pretty);
    EXPECT_EQ(pretty.str(), "VPID 0x85C62001\nVersion = 1\nStandard =\t1080 Single Link\nFormat =  1080p29.97\n"
                            "Frame Rate = 29.97\nSampling = YCbCr 4:2:2\nChannel = 1\nLinks = 1\nBit Depth =10\n"
                            "3Ga= N\nTSI = N\n16x9 = Y\nXfer Char = SDR\nColorimetry =Rec709\nLuminance = YCbCr\n"
                            "RGB Range = Narrow\n");

    std::ostringstream rgb;
    // Both words have depth code 3. The first has RGB sampling and prints full range; the second
    // is YCbCr and prints narrow. The last search can match the second word alone, as the first
    // one prints rng=Full.
    rgb << CKVX3VPID(0x85C62203) << "|" << CKVX3VPID(0x85C62003);
    EXPECT_NE(rgb.str().find("links=1 bitd=12 Full 3Ga=N tsi=N 16x9=Y xfer=SDR colo=Rec709 lumi=YCbCr rng=Full|"),
              std::string::npos)
        << rgb.str();
    EXPECT_NE(rgb.str().find("rng=Narrow"), std::string::npos) << rgb.str();
}

TEST(VpidText, InfoPairs)
{
    // GetInfo appends to the caller's list, so the entry already there stays first. For a word
    // with version 0 it adds two pairs and no field values.
    ORVULabelValueList invalid = {{"first", "kept"}};
    CKVX3VPID(0x05C62001).GetInfo(invalid);
    ASSERT_EQ(invalid.size(), 3u);
    EXPECT_EQ(invalid[1], ORVULabelValuePair("Raw Value", "0x05C62001"));
    EXPECT_EQ(invalid[2], ORVULabelValuePair("Version", "0"));

    ORVULabelValueList info;
    CKVX3VPID(0x89C98001).GetInfo(info);
    // The pairs are compared in order as well as in content. Bit 15 of 0x89C98001 is 16:9 because
    // the standard is 0x89, which leaves the colorimetry bits 13 and 12 at zero, Rec709.
    const ORVULabelValueList expected = {
        {"Raw Value", "0x89C98001"},     {"Version", "1"},
        {"Standard", "1080 3G Level A"}, {"Video Format", "1080p50a"},
        {"Progressive Transport", "Yes"}, {"Progressive Picture", "Yes"},
        {"Frame Rate", "50.00"},         {"Sampling", "YCbCr 4:2:2"},
        {"Channel", "1"},                {"Links", "1"},
        {"Bit Depth", "10"},             {"3Ga", "Yes"},
        {"Two Sample Interleave", "No"}, {"Aspect Ratio", "16x9"},
        {"Xfer Characteristics", "SDR"}, {"Colorimetry", "Rec709"},
        {"Luminance", "YCbCr"},          {"RGB Range", "Narrow"},
    };
    EXPECT_EQ(info, expected);
    // The detailed string is the same pair list put through the shared formatter, so a new pair in
    // GetInfo shows up here too.
    const std::string detailed = CKVX3VPID(0x89C98001).AsString(true);
    EXPECT_EQ(detailed, ORVUSystemInfo::ToString(expected, 0, 3));
}

TEST(VpidText, EnumeratorSpellings)
{
    EXPECT_EQ(CKVX3VPID::VersionString(VPIDVersion_1), "VPIDVersion_1");
    EXPECT_EQ(CKVX3VPID::StandardString(VPIDStandard_1080_3Ga), "VPIDStandard_1080_3Ga");
    // A value without an enumerator gives an empty string. Channel 8 is code 7, so code 8 is the
    // first one past the end.
    EXPECT_EQ(CKVX3VPID::StandardString(VPIDStandard(0x9C)), "");
    EXPECT_EQ(CKVX3VPID::PictureRateString(VPIDPictureRate_5994), "VPIDPictureRate_5994");
    EXPECT_EQ(CKVX3VPID::SamplingString(VPIDSampling_XYZ_444), "VPIDSampling_XYZ_444");
    EXPECT_EQ(CKVX3VPID::ChannelString(VPIDChannel_8), "VPIDChannel_8");
    EXPECT_EQ(CKVX3VPID::ChannelString(VPIDChannel(8)), "");
    EXPECT_EQ(CKVX3VPID::DynamicRangeString(VPIDDynamicRange_Reserved3), "VPIDDynamicRange_Reserved3");
    EXPECT_EQ(CKVX3VPID::BitDepthString(VPIDBitDepth_12_Full), "VPIDBitDepth_12_Full");
    EXPECT_EQ(CKVX3VPID::LinkString(VPIDLink_3), "VPIDLink_3");
    EXPECT_EQ(CKVX3VPID::AudioString(VPIDAudio_Additional), "VPIDAudio_Additional");
    EXPECT_EQ(CKVX3VPID::AudioString(VPIDAudio(4)), "");
    // The functions ending in ToString give readable text instead of the enumerator's spelling,
    // with the same empty result for an unknown standard.
    EXPECT_EQ(CKVX3VPID::VPIDVersionToString(VPIDVersion_0), "0");
    EXPECT_EQ(CKVX3VPID::VPIDStandardToString(VPIDStandard_2160_QuadDualLink_3Gb), "2160 Quad Dual Link 3Gb");
    EXPECT_EQ(CKVX3VPID::VPIDStandardToString(VPIDStandard(0x9C)), "");
}

}  // namespace
