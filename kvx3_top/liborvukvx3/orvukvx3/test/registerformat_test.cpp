// Video format programming on the simulated board: raw register images of a format change,
// the round trip of every supported format, the refusals and the detection table.
#include <gtest/gtest.h>

#include <map>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"


namespace {

// Request number under which the simulated board counts register writes and makes them fail on
// demand.
constexpr uint32_t kWriteRequest = 48;

// GoogleTest constructs a new fixture for each test, so injected failures and counters held by the
// fixture are not meant to carry over between tests.
class RegisterFormatTest : public drivertest::CardRegisterTest
{
};

// Checks register contents directly and not only through the getters, so a setter and a getter
// that share the same mistake cannot hide it.
TEST_F(RegisterFormatTest, Psf2398WritesTheRawImageAndCopiesChannelOne)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    mBoard->Poke(14, 0x09001100);  // timing off nominal: the change puts it back
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080psf_2398));
    // standard 0, geometry 0, rate 7 (low bits 7, high bit 0), SMPTE 372 off.
    EXPECT_EQ(peek(0), 0x00000007u);
    // The other seven channels get the same value as channel 1. The mask keeps the low 16 bits and
    // bit 22, which is the high bit of the frame rate.
    for (uint32_t reg : {377u, 378u, 379u, 380u, 381u, 382u, 383u})
        EXPECT_EQ(peek(reg, 0x40FFFF), 0x7u) << reg;
    // Eight registers, one for each channel, hold the number of the format. It is 6 here and 200
    // for the UHD format tested further down.
    for (uint32_t reg = 10401; reg <= 10408; ++reg)
        EXPECT_EQ(peek(reg), 6u) << reg;
    EXPECT_EQ(peek(10260), 1u);
    // Nominal timing is 2048 in the upper half and 4096 in the lower half, which is 0x08001000.
    EXPECT_EQ(peek(14), 0x08001000u);
    EXPECT_EQ(peek(267, 0xF01008), 0u);  // no squares, no TSI

    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    // Reads channel 2 although the set call named no channel, which shows that the copied
    // registers decode to the same format.
    ASSERT_TRUE(card.GetVideoFormat(format, KVX3_CHANNEL2));
    EXPECT_EQ(format, KVX3_FORMAT_1080psf_2398);
}

// The two formats have the same picture and rate and are told apart by bit 15 of register 0.
TEST_F(RegisterFormatTest, LevelBSetsSmpte372AndLevelAClearsIt)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080p_5994_B));
    EXPECT_EQ(peek(0, 0x8000, 15), 1u);
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    ASSERT_TRUE(card.GetVideoFormat(format));
    EXPECT_EQ(format, KVX3_FORMAT_1080p_5994_B);
    // Set on the same card right after level B, so the bit has to be cleared actively. If it
    // stayed set, the format would read back as level B.
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080p_5994_A));
    EXPECT_EQ(peek(0, 0x8000, 15), 0u);
    ASSERT_TRUE(card.GetVideoFormat(format));
    EXPECT_EQ(format, KVX3_FORMAT_1080p_5994_A);
}

// The format register describes one quarter of the picture, and a separate bit says that four
// quarters are in use. The getters must put the two together again.
TEST_F(RegisterFormatTest, UhdPsfQuartersTheStandardAndGeometryAndEnablesQuad)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_3840x2160psf_2398));
    EXPECT_EQ(peek(0, 0x380, 7), 0u);  // 3840i quartered: 1080
    EXPECT_EQ(peek(0, 0x78, 3), 0u);   // 4x1920x1080 quartered: 1920x1080
    EXPECT_EQ(peek(0, 0x7), 7u);
    // This register keeps the number of the complete format, while register 0 shows only the
    // quartered standard and geometry.
    EXPECT_EQ(peek(10401), 200u);
    // The product routes 12G: quad means TSI (format register bit 24), squares off.
    EXPECT_EQ(peek(0, 0x1000000, 24), 1u);
    EXPECT_EQ(peek(267, 0x1008), 0u);
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    // The geometry field alone reads 1920x1080. The getter returns the quad geometry because the
    // quad bit is set as well.
    ASSERT_TRUE(card.GetFrameGeometry(geometry));
    EXPECT_EQ(geometry, KVX3_FG_4x1920x1080);
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    ASSERT_TRUE(card.GetVideoFormat(format));
    EXPECT_EQ(format, KVX3_FORMAT_3840x2160psf_2398);
}

// All formats go through one card object, so each change starts from the registers the previous
// format left behind, and a bit that is not cleared shows up as a wrong format.
TEST_F(RegisterFormatTest, EverySupportedFormatReadsBackAsSet)
{
    CKVX3Card card(0);
    KVX3VideoFormatSet formats;
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID(0x10922400), formats));
    // With an empty set the loop below would pass without testing anything.
    ASSERT_FALSE(formats.empty());
    for (KVX3VideoFormat set : formats)
    {
        ASSERT_TRUE(card.SetVideoFormat(set)) << set;
        // Reset on each pass, so a getter that leaves its output untouched cannot pass with the
        // result of the format before.
        KVX3VideoFormat got = KVX3_FORMAT_UNKNOWN;
        EXPECT_TRUE(card.GetVideoFormat(got)) << set;
        EXPECT_EQ(got, set);
    }
}

TEST_F(RegisterFormatTest, UnsupportedFormatsWriteNothing)
{
    CKVX3Card card(0);
    KVX3VideoFormatSet formats;
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID(0x10922400), formats));
    // Resetting after the card is open leaves only the writes caused by the calls under test.
    mBoard->ResetCounters();
    for (uint32_t f : {0u, 31u, 64u, 350u, 400u, 999u})
    {
        // Confirms that the number really is unsupported. If one of them were added to the
        // device's list, the test would stop here instead of reporting a misleading failure.
        ASSERT_EQ(formats.count(KVX3VideoFormat(f)), 0u) << f;
        EXPECT_FALSE(card.SetVideoFormat(KVX3VideoFormat(f))) << f;
    }
    // The refusal has to come before the first write, otherwise the board would be left with part
    // of a format.
    EXPECT_EQ(mBoard->RequestCount(kWriteRequest), 0u);
}

TEST_F(RegisterFormatTest, FailedWriteMakesTheFormatChangeFail)
{
    CKVX3Card card(0);
    // Fails one access to the register that holds the format number. The result of that write must
    // reach the caller, and the second call succeeds because the failure is used up.
    ASSERT_TRUE(mBoard->FailRegister(10401, 1, EIO));
    EXPECT_FALSE(card.SetVideoFormat(KVX3_FORMAT_1080i_5000));
    EXPECT_TRUE(card.SetVideoFormat(KVX3_FORMAT_1080i_5000));
}

TEST_F(RegisterFormatTest, KeepTimingWritesTheOffsetsBack)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetVideoHOffset(10));
    ASSERT_TRUE(card.SetVideoVOffset(-5));
    // Offsets are stored relative to nominal. Here 4096 + 10 is 0x100A and 2048 - 5 is 0x07FB, so
    // the register reads 0x07FB100A.
    EXPECT_EQ(peek(14), ((2048u - 5) << 16) | (4096u + 10));
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_720p_5994, true));
    EXPECT_EQ(peek(14), ((2048u - 5) << 16) | (4096u + 10));
    // The same format is set again, so the return to nominal timing comes from the last argument
    // and not from a change of format.
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_720p_5994, false));
    EXPECT_EQ(peek(14), 0x08001000u);
}

// Channels count from 0, so 8 is the first number out of range. Setters, getters and both channel
// arguments of a copy are tried with it.
TEST_F(RegisterFormatTest, ChannelsAboveEightAreRefusedWithoutAWrite)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    const KVX3Channel bad = KVX3Channel(8);
    KVX3Standard standard = KVX3_STANDARD_1080;
    uint32_t s372 = 0;
    EXPECT_FALSE(card.SetStandard(KVX3_STANDARD_1080, bad));
    EXPECT_FALSE(card.GetStandard(standard, bad));
    EXPECT_FALSE(card.SetFrameRate(KVX3_FRAMERATE_2500, bad));
    EXPECT_FALSE(card.SetSmpte372(1, bad));
    EXPECT_FALSE(card.GetSmpte372(s372, bad));
    EXPECT_FALSE(card.CopyVideoFormat(bad, KVX3_CHANNEL1, KVX3_CHANNEL2));
    EXPECT_FALSE(card.CopyVideoFormat(KVX3_CHANNEL1, KVX3_CHANNEL1, bad));
    EXPECT_EQ(mBoard->RequestCount(kWriteRequest), 0u);
    // Last below first copies nothing and succeeds.
    EXPECT_TRUE(card.CopyVideoFormat(KVX3_CHANNEL1, KVX3_CHANNEL4, KVX3_CHANNEL3));
    EXPECT_EQ(mBoard->RequestCount(kWriteRequest), 0u);
}

TEST_F(RegisterFormatTest, FieldValuesThatDoNotFitAreRefused)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    // The frame rate has four bits, three at the bottom of register 0 and one at bit 22, so 15 is
    // the largest value that fits. Without the check 16 would spill past the field or be cut down
    // to another rate.
    for (uint32_t rate : {16u, 17u, 18u, 19u})
        EXPECT_FALSE(card.SetFrameRate(KVX3FrameRate(rate))) << rate;
    EXPECT_FALSE(card.SetStandard(KVX3_STANDARD_INVALID));
    EXPECT_FALSE(card.SetFrameGeometry(KVX3_FG_INVALID));
    EXPECT_FALSE(card.SetEveryFrameServices(KVX3_TASK_MODE_INVALID));
    EXPECT_EQ(mBoard->RequestCount(kWriteRequest), 0u);
    // Quad standards are written as their base standard.
    ASSERT_TRUE(card.SetStandard(KVX3_STANDARD_8192));
    EXPECT_EQ(peek(0, 0x380, 7), 4u);
    ASSERT_TRUE(card.SetStandard(KVX3_STANDARD_2Kx1080p));
    // KVX3_STANDARD_2Kx1080p gives the same field value as KVX3_STANDARD_8192 above, so this field
    // alone cannot tell the two apart.
    EXPECT_EQ(peek(0, 0x380, 7), 4u);
    // Places the rate by hand: high bit 1 and low bits 5 give 8 + 5 = 13, which must read as 15
    // frames a second. A getter that ignored bit 22 would see 5.
    ASSERT_TRUE(mBoard->Poke(0, (1u << 22) | 5, 0x400007, 0));
    KVX3FrameRate rate = KVX3_FRAMERATE_UNKNOWN;
    ASSERT_TRUE(card.GetFrameRate(rate));
    EXPECT_EQ(rate, KVX3_FRAMERATE_1500);
}

TEST_F(RegisterFormatTest, ProgressiveStandardsIncludeUltraHD)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3VideoFormat format;
        bool progressive;
    };
    // Segmented frames count as not progressive, like interlaced ones, also in UHD.
    for (const Case& c : {Case{KVX3_FORMAT_1080i_5994, false}, Case{KVX3_FORMAT_720p_5994, true},
                          Case{KVX3_FORMAT_1080p_5994_B, true}, Case{KVX3_FORMAT_3840x2160p_5000, true},
                          Case{KVX3_FORMAT_3840x2160psf_2398, false}, Case{KVX3_FORMAT_1080p_2500, true}})
    {
        ASSERT_TRUE(card.SetVideoFormat(c.format)) << c.format;
        // Starts as the opposite of the expected answer, so an output that is never written fails.
        bool progressive = !c.progressive;
        ASSERT_TRUE(card.IsProgressiveStandard(progressive));
        EXPECT_EQ(progressive, c.progressive) << c.format;
    }
}

// The card caches the frame size and the number of frames, and both may change only once the
// geometry write has succeeded.
TEST_F(RegisterFormatTest, FailedGeometryWriteLeavesTheFrameSizeCache)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_48BIT_RGB));
    const uint32_t size = card.GetFrameBufferSize(), count = card.GetNumFrameBuffers();
    // Makes sure that the new geometry would give another size. If both sizes were equal, an
    // unchanged cache would prove nothing.
    ASSERT_NE(KVX3DeviceGetFrameBufferSize(KVX3DeviceID(0x10922400), KVX3_FG_4x1920x1080, KVX3_FBF_48BIT_RGB), size);
    ASSERT_TRUE(mBoard->FailRequests(kWriteRequest, 1, EIO));  // the geometry write itself fails
    EXPECT_FALSE(card.SetFrameGeometry(KVX3_FG_4x1920x1080));
    EXPECT_EQ(card.GetFrameBufferSize(), size);
    EXPECT_EQ(card.GetNumFrameBuffers(), count);
    // The injected failure was for one request only, so the same call now succeeds and the cached
    // size must follow the geometry.
    ASSERT_TRUE(card.SetFrameGeometry(KVX3_FG_4x1920x1080));
    EXPECT_EQ(card.GetFrameBufferSize(),
              KVX3DeviceGetFrameBufferSize(KVX3DeviceID(0x10922400), KVX3_FG_4x1920x1080, KVX3_FBF_48BIT_RGB));
}

TEST_F(RegisterFormatTest, BoardInterruptRateFollowsTheFormat)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3VideoFormat format;
        uint32_t num, den;  // interrupts a second
    };
    // Interlaced and segmented formats interrupt twice a frame, so 1080psf at 24000/1001 gives
    // 48000/1001. Progressive formats interrupt once a frame, as 1080p_2398 shows with 24000/1001.
    const Case cases[] = {
        {KVX3_FORMAT_1080i_5994, 60000, 1001},      {KVX3_FORMAT_1080i_5000, 50, 1},
        {KVX3_FORMAT_1080psf_2398, 48000, 1001},    {KVX3_FORMAT_1080p_5000_A, 50, 1},
        {KVX3_FORMAT_1080p_5994_B, 60000, 1001},    {KVX3_FORMAT_720p_5994, 60000, 1001},
        {KVX3_FORMAT_1080p_2398, 24000, 1001},      {KVX3_FORMAT_3840x2160p_5000, 50, 1},
        {KVX3_FORMAT_3840x2160psf_2500, 50, 1},     {KVX3_FORMAT_3840x2160p_2997, 30000, 1001},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(card.SetVideoFormat(c.format)) << c.format;
        uint32_t num = 0, den = 0;
        mBoard->GetRate(num, den);
        // Cross-multiplying compares the fractions without reducing them, so 100/2 would equal
        // 50/1. The 64-bit casts keep the products from overflowing.
        EXPECT_EQ(uint64_t(num) * c.den, uint64_t(den) * c.num) << c.format << ": " << num << "/" << den;
    }
}

// One input combination for the detection function and the format it must yield, with
// KVX3_FORMAT_UNKNOWN where rate and standard do not go together.
struct DetectionCase
{
    KVX3FrameRate rate;
    KVX3Standard standard;
    bool is3G;
    // The rows use 8 for the 2K-wide formats and 0 otherwise.
    uint8_t scanGeometry;
    bool progressivePicture;
    bool squares;
    KVX3VideoFormat expected;
};

// A plain TEST without the board fixture, since the function is static and works from its
// arguments alone.
TEST(CardFormatFromState, RateAndStandardToFormat)
{
    // Rows that differ in one input show what that input decides. With 25 frames a second and
    // standard 1080, is3G turns 1080psf_2500_2 into 1080p_5000_B, twice the rate. With 3840x2160p
    // at 50, squares selects 4x1920x1080p_5000 instead of 3840x2160p_5000.
    const DetectionCase cases[] = {
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_1080, false, 8, false, false, KVX3_FORMAT_1080psf_2K_2500},
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_1080, false, 0, true, false, KVX3_FORMAT_1080psf_2500_2},
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_1080, true, 0, true, false, KVX3_FORMAT_1080p_5000_B},
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_720, false, 0, false, false, KVX3_FORMAT_UNKNOWN},
        {KVX3_FRAMERATE_2398, KVX3_STANDARD_1080, true, 0, false, false, KVX3_FORMAT_UNKNOWN},
        {KVX3_FRAMERATE_2398, KVX3_STANDARD_1080, true, 8, false, false, KVX3_FORMAT_1080p_2K_4795_B},
        {KVX3_FRAMERATE_2997, KVX3_STANDARD_1080, false, 0, false, false, KVX3_FORMAT_1080i_5994},
        {KVX3_FRAMERATE_3000, KVX3_STANDARD_2Kx1080i, true, 0, true, false, KVX3_FORMAT_1080p_6000_B},
        {KVX3_FRAMERATE_2997, KVX3_STANDARD_525, false, 0, true, false, KVX3_FORMAT_525psf_2997},
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_625, false, 0, false, false, KVX3_FORMAT_625_5000},
        {KVX3_FRAMERATE_5000, KVX3_STANDARD_1080p, false, 8, false, false, KVX3_FORMAT_1080p_2K_5000_A},
        {KVX3_FRAMERATE_4800, KVX3_STANDARD_1080p, false, 0, false, false, KVX3_FORMAT_1080p_2K_4800_A},
        {KVX3_FRAMERATE_12000, KVX3_STANDARD_2Kx1080p, false, 0, false, false, KVX3_FORMAT_4x2048x1080p_12000},
        {KVX3_FRAMERATE_1498, KVX3_STANDARD_2K, false, 0, false, false, KVX3_FORMAT_2K_1498},
        {KVX3_FRAMERATE_5000, KVX3_STANDARD_3840x2160p, false, 0, false, false, KVX3_FORMAT_3840x2160p_5000},
        {KVX3_FRAMERATE_5000, KVX3_STANDARD_3840x2160p, false, 0, false, true, KVX3_FORMAT_4x1920x1080p_5000},
        {KVX3_FRAMERATE_4795, KVX3_STANDARD_4096x2160p, false, 0, false, true, KVX3_FORMAT_4x2048x1080p_4795},
        {KVX3_FRAMERATE_4795, KVX3_STANDARD_3840x2160p, false, 0, false, false, KVX3_FORMAT_UNKNOWN},
        {KVX3_FRAMERATE_2398, KVX3_STANDARD_3840i, false, 0, false, false, KVX3_FORMAT_3840x2160psf_2398},
        {KVX3_FRAMERATE_5000, KVX3_STANDARD_4096i, false, 0, false, false, KVX3_FORMAT_UNKNOWN},
        {KVX3_FRAMERATE_2500, KVX3_STANDARD_4096i, false, 0, false, true, KVX3_FORMAT_4x2048x1080psf_2500},
        {KVX3_FRAMERATE_6000, KVX3_STANDARD_7680, false, 0, false, true, KVX3_FORMAT_4x3840x2160p_6000},
        {KVX3_FRAMERATE_4800, KVX3_STANDARD_8192, false, 0, false, false, KVX3_FORMAT_4x4096x2160p_4800},
        {KVX3_FRAMERATE_6000, KVX3_STANDARD_3840HFR, false, 0, false, false, KVX3_FORMAT_UNKNOWN},
        {KVX3_FRAMERATE_UNKNOWN, KVX3_STANDARD_1080, false, 0, false, false, KVX3_FORMAT_UNKNOWN},
    };
    // The message prints rate and standard only, so rows that share both have to be told apart by
    // the expected format.
    for (const DetectionCase& c : cases)
        EXPECT_EQ(CKVX3Card::GetKVX3VideoFormat(c.rate, c.standard, c.is3G, c.scanGeometry, c.progressivePicture,
                                                c.squares),
                  c.expected)
            << "rate " << c.rate << " standard " << c.standard;
}

}  // namespace
