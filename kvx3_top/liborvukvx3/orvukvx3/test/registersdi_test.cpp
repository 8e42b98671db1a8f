// SDI outputs and input detection on the simulated board: output standards with their link
// flags, transmit bits, refusals, and the detection of raw input status fields as formats.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3supporteditems.h"
#include "kvx3utils.h"


namespace {

// 48 is the request code under which the board counts register writes, so a count of zero after a
// refused call proves that the refusal came before the hardware was touched.
constexpr uint32_t kSdiWriteReq = 48;

// It adds nothing to the shared fixture, which supplies the board behind mBoard and the peek
// helper. The tests poke status registers or inject signals on the board, then ask a CKVX3Card
// what it sees.
class SdiTest : public drivertest::CardRegisterTest
{
};

// The rows run one after another on the same output with no reset between them, so each row sets
// both link flags explicitly; a flag left over from the row before would change the standard read
// back.
TEST_F(SdiTest, OutputStandardsWithTheirLinkFlags)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3Standard set;
        bool sixG, twelveG;
        // These are the expected fields of register 130: code is bits 0 to 2 and twoK is bit 3.
        // Code 4 with twoK 1 makes the low four bits 0xC.
        uint32_t code, twoK;
        // The standard read back can differ from the one set, because the register does not hold
        // the link rate. 4096HFR stores code 4 and the 2K bit in both of the first rows; without
        // 6G it reads as 2Kx1080p, with 6G as 4096x2160p.
        KVX3Standard readBack;
    };
    const Case cases[] = {
        {KVX3_STANDARD_4096HFR, false, false, 4, 1, KVX3_STANDARD_2Kx1080p},
        {KVX3_STANDARD_4096HFR, true, false, 4, 1, KVX3_STANDARD_4096x2160p},
        {KVX3_STANDARD_3840x2160p, false, true, 4, 0, KVX3_STANDARD_3840x2160p},
        {KVX3_STANDARD_3840i, true, false, 0, 0, KVX3_STANDARD_3840i},
        {KVX3_STANDARD_4096i, false, true, 0, 1, KVX3_STANDARD_4096i},
        {KVX3_STANDARD_2Kx1080i, false, false, 0, 1, KVX3_STANDARD_2Kx1080i},
        {KVX3_STANDARD_720, false, false, 1, 0, KVX3_STANDARD_720},
        {KVX3_STANDARD_1080, false, false, 0, 0, KVX3_STANDARD_1080},
    };
    for (const Case& c : cases)
    {
        // This call takes a zero-based index while the flag calls take a channel, so index 1 and
        // KVX3_CHANNEL2 name the same output and the same register.
        ASSERT_TRUE(card.SetSDIOutputStandard(1, c.set)) << c.set;
        ASSERT_TRUE(card.SetSDIOut6GEnable(KVX3_CHANNEL2, c.sixG));
        ASSERT_TRUE(card.SetSDIOut12GEnable(KVX3_CHANNEL2, c.twelveG));
        EXPECT_EQ(peek(130, 0x7), c.code) << c.set;
        EXPECT_EQ(peek(130, 0x8, 3), c.twoK) << c.set;
        KVX3Standard got = KVX3_STANDARD_INVALID;
        EXPECT_TRUE(card.GetSDIOutputStandard(1, got));
        EXPECT_EQ(got, c.readBack) << c.set;
    }
    // The writes made by the loop must not count towards the zero expected after the refusals.
    mBoard->ResetCounters();
    for (KVX3Standard bad : {KVX3_STANDARD_7680, KVX3_STANDARD_8192, KVX3_STANDARD_INVALID, KVX3Standard(17)})
        EXPECT_FALSE(card.SetSDIOutputStandard(0, bad)) << bad;
    EXPECT_FALSE(card.SetSDIOutputStandard(9, KVX3_STANDARD_1080));
    EXPECT_EQ(mBoard->RequestCount(kSdiWriteReq), 0u);
}

// The two flags share a field in register 129: bit 16 is 6G and bit 17 is 12G. Enabling 12G after
// 6G turns the field from 1 into 2, not 3, so the setter clears the other flag.
TEST_F(SdiTest, SixAndTwelveGAreExclusive)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetSDIOut6GEnable(KVX3_CHANNEL1, true));
    EXPECT_EQ(peek(129, 0x30000, 16), 1u);
    ASSERT_TRUE(card.SetSDIOut12GEnable(KVX3_CHANNEL1, true));
    EXPECT_EQ(peek(129, 0x30000, 16), 2u);
    ASSERT_TRUE(mBoard->Poke(129, 0x30000, 0x30000, 0));  // both set: 12G wins
    // Both start at the opposite of the expected answer, so a getter that left its argument alone
    // would fail the test.
    bool sixG = true, twelveG = false;
    ASSERT_TRUE(card.GetSDIOut6GEnable(KVX3_CHANNEL1, sixG));
    ASSERT_TRUE(card.GetSDIOut12GEnable(KVX3_CHANNEL1, twelveG));
    EXPECT_FALSE(sixG);
    EXPECT_TRUE(twelveG);
}

TEST_F(SdiTest, TransmitBitsAndSetForms)
{
    CKVX3Card card(0);
    // One bad channel makes the whole call return false, but the valid channels of the set are
    // still enabled: register 256 ends with bits 28 and 24 set and no others. A caller must not
    // read false as "nothing changed".
    EXPECT_FALSE(card.SetSDITransmitEnable(KVX3ChannelSet{KVX3_CHANNEL1, KVX3_CHANNEL5, KVX3Channel(8)}, true));
    EXPECT_EQ(peek(256), (1u << 28) | (1u << 24));
    bool on = false;
    ASSERT_TRUE(card.GetSDITransmitEnable(KVX3_CHANNEL5, on));
    EXPECT_TRUE(on);
    // An empty set has nothing to do and counts as success.
    EXPECT_TRUE(card.SetSDITransmitEnable(KVX3ChannelSet{}, false));
}

TEST_F(SdiTest, HTimingWouldClobberTheLinkFlagsAndIsRefused)
{
    CKVX3Card card(0);
    // The 3G flag is the value at risk. It is set first so that the read at the end can show it
    // survived both timing calls.
    ASSERT_TRUE(card.SetSDIOut3GEnable(KVX3_CHANNEL1, true));
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetSDI1OutHTiming(0));
    EXPECT_FALSE(card.SetSDI2OutHTiming(0x55));
    EXPECT_EQ(mBoard->RequestCount(kSdiWriteReq), 0u);
    bool threeG = false;
    ASSERT_TRUE(card.GetSDIOut3GEnable(KVX3_CHANNEL1, threeG));
    EXPECT_TRUE(threeG);
}

// One row of raw input status. The two status words are complete images of registers 22 and 232,
// not single fields.
struct RawInput
{
    const char* what;
    uint32_t status22;
    uint32_t status232;
    KVX3Channel channel;
    // The caller supplies this because the status fields cannot tell interlaced from progressive
    // segmented pictures: 0x44 is 1080i 59.94 with false and 1080psf 29.97 with true.
    bool progressivePicture;
    KVX3VideoFormat expected;
};

TEST_F(SdiTest, RawInputFieldsDetectedAsFormats)
{
    CKVX3Card card(0);
    // The same quad-sized 50 Hz signal has two names. A device with 12G routing reports the single
    // 3840x2160 raster, another one the four-quadrant format.
    const KVX3VideoFormat uhd5000 =
        KVX3DeviceCanDo12gRouting(KVX3DeviceID(0x10922400)) ? KVX3_FORMAT_3840x2160p_5000 : KVX3_FORMAT_4x1920x1080p_5000;
    // Input 1 uses the low byte of register 22: rate in bits 0 to 2, geometry in bits 4 to 6,
    // progressive in bit 7. So 0x44 is rate 4, geometry 4, interlaced. Input 2 has the same layout
    // one byte higher, where 0xC5 is rate 5, geometry 4, progressive. In register 232, input 1 has
    // 3G in bit 0, 6G in bit 6 and 12G in bit 7.
    const RawInput cases[] = {
        // rate 4 (29.97), scan geometry 4 (1125 lines), interlaced
        {"1080i59.94 on input 1", 0x00000044, 0, KVX3_CHANNEL1, false, KVX3_FORMAT_1080i_5994},
        {"progressive picture", 0x00000044, 0, KVX3_CHANNEL1, true, KVX3_FORMAT_1080psf_2997_2},
        {"1080p25 on input 2", 0x0000C500, 0, KVX3_CHANNEL2, false, KVX3_FORMAT_1080p_2500},
        {"input 2 fields leave input 1 alone", 0x0000C500, 0, KVX3_CHANNEL1, false, KVX3_FORMAT_UNKNOWN},
        // rate 8 (50) is low bits 0 and the fourth bit (28)
        {"1080p50 through the rate high bit", 0x100000C0, 0, KVX3_CHANNEL1, false, KVX3_FORMAT_1080p_5000_A},
        {"3G level A", 0x000000C2, 0x1, KVX3_CHANNEL1, false, KVX3_FORMAT_1080p_5994_A},
        {"3G with progressive picture is level B", 0x00000044, 0x1, KVX3_CHANNEL1, true, KVX3_FORMAT_1080p_5994_B},
        {"6G quad sizing", 0x100000C0, 0x40, KVX3_CHANNEL1, false, uhd5000},
        {"12G quad sizing", 0x100000C0, 0x80, KVX3_CHANNEL1, false, uhd5000},
        {"rate 0", 0x000000C0, 0, KVX3_CHANNEL1, false, KVX3_FORMAT_UNKNOWN},
        {"bad channel", 0x00000044, 0, KVX3Channel(8), false, KVX3_FORMAT_UNKNOWN},
    };
    for (const RawInput& c : cases)
    {
        // Both registers are rewritten whole for each row, so no link flag or rate bit carries
        // over from the previous one.
        ASSERT_TRUE(mBoard->Poke(22, c.status22));
        ASSERT_TRUE(mBoard->Poke(232, c.status232));
        EXPECT_EQ(card.GetSDIInputVideoFormat(c.channel, c.progressivePicture), c.expected) << c.what;
    }
    ASSERT_TRUE(mBoard->Poke(22, 0x00000044));
    EXPECT_EQ(card.GetInputVideoFormat(KVX3_INPUTSOURCE_SDI1, false), KVX3_FORMAT_1080i_5994);
    // Input 1 still carries the valid 0x44 signal here, so the unknown answer comes from the
    // source number alone.
    EXPECT_EQ(card.GetInputVideoFormat(KVX3InputSource(13), false), KVX3_FORMAT_UNKNOWN);
}

TEST_F(SdiTest, RateAndGeometryFieldsOutsideTheirCodesAreUnknown)
{
    CKVX3Card card(0);
    // The low three bits of each field sit in the input's byte and the fourth in the top nibble,
    // so both parts are filled to reach 15. Such codes are passed on by number and not turned into
    // unknown; the rate that does become unknown is 0.
    ASSERT_TRUE(mBoard->Poke(22, 0xF0000000 | 0x7 | 0x70));  // rate 15, geometry 15
    EXPECT_EQ(card.GetSDIInputRate(KVX3_CHANNEL1), KVX3_FRAMERATE_1900);
    EXPECT_EQ(card.GetSDIInputGeometry(KVX3_CHANNEL1), KVX3FrameGeometry(15));
    ASSERT_TRUE(mBoard->Poke(22, 0));
    EXPECT_EQ(card.GetSDIInputRate(KVX3_CHANNEL1), KVX3_FRAMERATE_UNKNOWN);
    // A valid rate is put back first, so the unknown that follows can come only from the failed
    // read.
    ASSERT_TRUE(mBoard->Poke(22, 0x44));
    ASSERT_TRUE(mBoard->FailRegister(22, 1, EIO));
    EXPECT_EQ(card.GetSDIInputRate(KVX3_CHANNEL1), KVX3_FRAMERATE_UNKNOWN);
    // The single failure was used up by the rate read, so it is armed again. The two getters
    // report a failed read differently: KVX3_FRAMERATE_UNKNOWN for the rate, KVX3_FG_INVALID for
    // the geometry.
    ASSERT_TRUE(mBoard->FailRegister(22, 1, EIO));
    EXPECT_EQ(card.GetSDIInputGeometry(KVX3_CHANNEL1), KVX3_FG_INVALID);
}

TEST_F(SdiTest, ReferenceAndCompositeDetection)
{
    CKVX3Card card(0);
    // The reference shares register 22 with the inputs: rate from bit 16, geometry from bit 20,
    // progressive in bit 23. Codes 4 and 4 without bit 23 give 1080i 59.94; 5 and 4 with it give
    // 1080p 25.
    ASSERT_TRUE(mBoard->Poke(22, (4u << 16) | (4u << 20)));
    EXPECT_EQ(card.GetReferenceVideoFormat(), KVX3_FORMAT_1080i_5994);
    ASSERT_TRUE(mBoard->Poke(22, (5u << 16) | (4u << 20) | (1u << 23)));
    EXPECT_EQ(card.GetReferenceVideoFormat(), KVX3_FORMAT_1080p_2500);
    struct Composite
    {
        uint32_t bits;
        KVX3VideoFormat expected;
    };
    // 0x58000 is bits 15, 16 and 18. The two unknown rows are that value with bit 18 or bit 16
    // taken away, so a partial match must not be reported as 625 lines.
    for (const Composite& c : {Composite{0x10000, KVX3_FORMAT_525_5994}, Composite{0x58000, KVX3_FORMAT_625_5000},
                               Composite{0x18000, KVX3_FORMAT_UNKNOWN}, Composite{0x48000, KVX3_FORMAT_UNKNOWN}})
    {
        ASSERT_TRUE(mBoard->Poke(81, c.bits));
        EXPECT_EQ(card.GetAnalogCompositeInputVideoFormat(), c.expected) << std::hex << c.bits;
    }
}

// A card whose HDMI input status is given by the test.
class HdmiStatusCard : public CKVX3Card
{
public:
    explicit HdmiStatusCard(uint32_t status) : CKVX3Card(0), mStatus(status) {}
    // Format detection fetches its status through this virtual method, so overriding it feeds the
    // test's word into the real decoding. The channel and the flag are ignored: each caller gets
    // the same word.
    bool GetHDMIInputStatus(uint32_t& value, KVX3Channel, bool) override
    {
        value = mStatus;
        return true;
    }
    uint32_t mStatus;
};

TEST_F(SdiTest, HdmiStatusToFormat)
{
    const uint32_t version = KVX3DeviceGetHDMIVersion(KVX3DeviceID(0x10922400));
    // The status words below are meant for a device with HDMI version 2 or later, so the test
    // stops here if the model reports less.
    ASSERT_GE(version, 2u);
    struct Case
    {
        uint32_t status;
        KVX3VideoFormat expected;
    };
    // The rate code starts at bit 28, the picture code at bit 4, and bit 0 says that a signal is
    // present. The second and last rows differ in bit 0 alone, which shows that valid codes
    // without a signal are not reported as a format.
    const Case cases[] = {
        {(4u << 28) | (0u << 4) | 1, KVX3_FORMAT_1080i_5994},
        {(5u << 28) | (4u << 4) | 1, KVX3_FORMAT_1080p_2500},
        {(6u << 28) | (6u << 4) | 1, KVX3_FORMAT_1080p_2K_2400},
        {(5u << 28) | (4u << 4), KVX3_FORMAT_UNKNOWN},  // no signal
    };
    for (const Case& c : cases)
    {
        HdmiStatusCard card(c.status);
        EXPECT_EQ(card.GetHDMIInputVideoFormat(KVX3_CHANNEL1), c.expected) << std::hex << c.status;
        EXPECT_EQ(card.GetInputVideoFormat(KVX3_INPUTSOURCE_HDMI1, false), c.expected) << std::hex << c.status;
    }
}

}  // namespace

namespace {

// A round trip: the board packs a format into its status fields and the card must decode them to
// the same format, on both inputs and through both detection calls.
TEST_F(SdiTest, InjectedSignalsAreDetectedAsTheirFormats)
{
    CKVX3Card card(0);
    KVX3VideoFormatSet formats;
    ASSERT_TRUE(KVX3DeviceGetSupportedVideoFormats(KVX3DeviceID(0x10922400), formats));
    // This guards against an empty pass. It grows by two per format, so the final check needs at
    // least six formats to have gone through the loop.
    size_t checked = 0;
    for (KVX3VideoFormat format : formats)
    {
        if (uint32_t(format) >= 80)
            continue;  // single-link rasters only
        for (unsigned input = 0; input < 2; ++input)
        {
            kvx3sim::InputSignal signal{};
            signal.present = 1;
            signal.format = uint32_t(format);
            ASSERT_TRUE(mBoard->SetInput(input, signal));
            // The picture type is taken from the expected format because the packed fields alone
            // cannot tell the interlaced and segmented forms apart.
            EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3Channel(input), IsProgressivePicture(format)), format)
                << "input " << input + 1;
            // The sum relies on the SDI sources having consecutive enum values.
            EXPECT_EQ(card.GetInputVideoFormat(KVX3InputSource(KVX3_INPUTSOURCE_SDI1 + input),
                                               IsProgressivePicture(format)),
                      format);
            // Withdrawing the signal must bring detection back to unknown; the last format must
            // not linger.
            signal.present = 0;
            ASSERT_TRUE(mBoard->SetInput(input, signal));
            EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3Channel(input), false), KVX3_FORMAT_UNKNOWN);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10u);
}

// The board's own packing of injected raw fields, read back through detection.
TEST_F(SdiTest, InjectedRawFieldsAndReferenceAreDetected)
{
    CKVX3Card card(0);
    const KVX3VideoFormat uhd5000 =
        KVX3DeviceCanDo12gRouting(KVX3DeviceID(0x10922400)) ? KVX3_FORMAT_3840x2160p_5000 : KVX3_FORMAT_4x1920x1080p_5000;
    struct Raw
    {
        const char* what;
        unsigned input;
        // The low byte of codes is the rate and the next byte the geometry: 0x0408 is rate 8 (50)
        // and geometry 4 (1125 lines). Scan type and link rate go into flags.
        uint32_t codes, flags;
        KVX3VideoFormat expected;
    };
    const Raw cases[] = {
        {"1080p50 3G", 0, 0x0408, kvx3sim::kInputProgressive | kvx3sim::kInput3G, KVX3_FORMAT_1080p_5000_A},
        {"6G quad on input 2", 1, 0x0408, kvx3sim::kInputProgressive | kvx3sim::kInput6G, uhd5000},
        {"12G quad", 0, 0x0408, kvx3sim::kInputProgressive | kvx3sim::kInput12G, uhd5000},
        {"rate 0", 0, 0x0400, kvx3sim::kInputProgressive, KVX3_FORMAT_UNKNOWN},
    };
    for (const Raw& c : cases)
    {
        kvx3sim::InputSignal signal{};
        signal.present = 1;
        // With raw set, the board packs codes and flags as given instead of deriving them from
        // format.
        signal.raw = 1;
        signal.codes = c.codes;
        signal.flags = c.flags;
        ASSERT_TRUE(mBoard->SetInput(c.input, signal));
        EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3Channel(c.input), false), c.expected) << c.what;
        // An empty signal has present at 0, so the input is cleared before the next row.
        ASSERT_TRUE(mBoard->SetInput(c.input, kvx3sim::InputSignal{}));
    }
    kvx3sim::InputSignal reference{};
    reference.present = 1;
    reference.format = KVX3_FORMAT_1080i_5994;
    ASSERT_TRUE(mBoard->SetInput(kvx3sim::kReferenceSignal, reference));
    EXPECT_EQ(card.GetReferenceVideoFormat(), KVX3_FORMAT_1080i_5994);
    // The format field still says 1080i 59.94. Detection of 1080p 25 below therefore shows that
    // the raw codes take precedence over it.
    reference.raw = 1;
    reference.codes = 0x0405;  // 25, 1125 lines
    reference.flags = kvx3sim::kInputProgressive;
    ASSERT_TRUE(mBoard->SetInput(kvx3sim::kReferenceSignal, reference));
    EXPECT_EQ(card.GetReferenceVideoFormat(), KVX3_FORMAT_1080p_2500);
    ASSERT_TRUE(mBoard->SetInput(kvx3sim::kReferenceSignal, kvx3sim::InputSignal{}));
    EXPECT_EQ(card.GetReferenceVideoFormat(), KVX3_FORMAT_UNKNOWN);
}

}  // namespace
