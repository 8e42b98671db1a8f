// HDMI output controls on the simulated board: every field's round trip, the values refused
// because they do not fit their field, the three-field bit depth, and the output status the
// board reports while a display is attached.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3hdmi.h"
#include "kvx3sim/hdmi.h"

namespace hdmitest {

// Request number passed to RequestCount. The refusal tests expect its count to stay 0, which also
// catches a write that puts back the value a register already held.
constexpr uint32_t kWriteReq = 48;

// Tests act on a CKVX3Card opened on board 0 and check the result from the board's side through
// mBoard: Poke plants a register value, peek reads one back, whole or as a masked and shifted
// field, and FailRegister makes a given number of accesses to one register fail. Setters and
// getters can so be judged separately.
class HDMITest : public drivertest::CardRegisterTest
{
};

// A card whose recorded model is outside the capability table.
struct UnlistedModelCard : CKVX3Card
{
    // The base constructor opens board 0 first, then the body replaces the recorded ID. Operations
    // that ask the board again don't see this change, so a test that needs both views must also
    // poke register 50.
    UnlistedModelCard() : CKVX3Card(0) { _boardID = KVX3DeviceID(0x12345678); }
};

// One field: set a value, read the register bits and the getter.
struct FieldCase
{
    const char* name;
    // The mask is in register position and the values are not: rate 15 with shift 9 must appear as
    // 0x1E00.
    uint32_t reg, mask, shift;
    uint32_t value, other;  // other: the second value, on a register whose other bits are set
    // Setter and getter take plain uint32_t so that bool and enum fields fit in one table; the
    // getter and setter templates below do the conversion.
    std::function<bool(CKVX3Card&, uint32_t)> set;
    std::function<bool(CKVX3Card&, uint32_t&)> get;
};

// Deduces T from the member's signature. The value starts as T{} and is copied out even when the
// call fails, so the returned bool has to be checked as well.
template <typename T>
std::function<bool(CKVX3Card&, uint32_t&)> getter(bool (CKVX3Card::*get)(T&))
{
    return [get](CKVX3Card& card, uint32_t& out) {
        T value{};
        const bool ok = (card.*get)(value);
        out = uint32_t(value);
        return ok;
    };
}

// The cast to T happens before the call: for a bool field any non-zero number becomes true, and
// for an enum the number is passed on unchanged.
template <typename T>
std::function<bool(CKVX3Card&, uint32_t)> setter(bool (CKVX3Card::*set)(T))
{
    return [set](CKVX3Card& card, uint32_t value) { return (card.*set)(T(value)); };
}

TEST_F(HDMITest, FieldsRoundTrip)
{
    CKVX3Card card(0);
    using C = CKVX3Card;
    // The second value is 0 except for the rate, where it is 1 because SetHDMIOutVideoFPS refuses
    // rate 0. "standard" and "force config" overlap in bit 1 of register 125, which does no harm
    // here since the register is poked afresh for each case.
    const FieldCase cases[] = {
        {"3D present", 124, 0x8, 3, 1, 0, setter(&C::SetHDMIOut3DPresent), getter(&C::GetHDMIOut3DPresent)},
        {"3D mode", 124, 0xF0, 4, 8, 0, setter(&C::SetHDMIOut3DMode), getter(&C::GetHDMIOut3DMode)},
        {"standard", 125, 0xF, 0, 9, 0, setter(&C::SetHDMIOutVideoStandard), getter(&C::GetHDMIOutVideoStandard)},
        {"sample structure", 125, 0xC0000, 18, 2, 0, setter(&C::SetHDMIOutSampleStructure), getter(&C::GetHDMIOutSampleStructure)},
        {"rate", 125, 0x1E00, 9, 15, 1, setter(&C::SetHDMIOutVideoFPS), getter(&C::GetHDMIOutVideoFPS)},
        {"range", 125, 0x10000000, 28, 1, 0, setter(&C::SetHDMIOutRange), getter(&C::GetHDMIOutRange)},
        {"protocol", 125, 0x40000000, 30, 1, 0, setter(&C::SetHDMIOutProtocol), getter(&C::GetHDMIOutProtocol)},
        {"force config", 125, 0x2, 1, 1, 0, setter(&C::SetHDMIOutForceConfig), getter(&C::GetHDMIOutForceConfig)},
        {"audio channels", 125, 0x20000000, 29, 1, 0, setter(&C::SetHDMIOutAudioChannels), getter(&C::GetHDMIOutAudioChannels)},
        {"raw colour space", 125, 0x100, 8, 1, 0, setter(&C::SetWEXELHDMIOutColorSpace), getter(&C::GetWEXELHDMIOutColorSpace)},
        {"prefer 4:2:0", 127, 0x80, 7, 1, 0, setter(&C::SetHDMIOutPrefer420), getter(&C::GetHDMIOutPrefer420)},
        {"user override", 127, 0x2, 1, 1, 0, setter(&C::EnableHDMIOutUserOverride), getter(&C::GetEnableHDMIOutUserOverride)},
        {"centre crop", 127, 0x1000000, 24, 1, 0, setter(&C::EnableHDMIOutCenterCrop), getter(&C::GetEnableHDMIOutCenterCrop)},
        {"V2 mode", 358, 0x3, 0, 3, 0, setter(&C::SetHDMIV2Mode), getter(&C::GetHDMIV2Mode)},
        {"TSI input", 358, 0x4, 2, 1, 0, setter(&C::SetHDMIOutTsiIO), getter(&C::GetHDMIOutTsiIO)},
        {"level B", 358, 0x10, 4, 1, 0, setter(&C::SetHDMIOutLevelBMode), getter(&C::GetHDMIOutLevelBMode)},
        {"decimate", 358, 0x100, 8, 1, 0, setter(&C::SetHDMIOutDecimateMode), getter(&C::GetHDMIOutDecimateMode)},
    };
    for (const FieldCase& c : cases)
    {
        ASSERT_TRUE(mBoard->Poke(c.reg, 0));
        ASSERT_TRUE(c.set(card, c.value)) << c.name;
        EXPECT_EQ(peek(c.reg), c.value << c.shift) << c.name;  // the other bits stay 0
        uint32_t got = 0xFFFF;
        EXPECT_TRUE(c.get(card, got)) << c.name;
        EXPECT_EQ(got, c.value) << c.name;
        // Now every bit outside the field is 1, so a setter that rewrote the whole register would
        // show. For the rate, 0xFFFFE1FF with value 1 must become 0xFFFFE3FF.
        ASSERT_TRUE(mBoard->Poke(c.reg, ~c.mask));
        ASSERT_TRUE(c.set(card, c.other)) << c.name;
        EXPECT_EQ(peek(c.reg), ~c.mask | (c.other << c.shift)) << c.name;  // only the field changed
        EXPECT_TRUE(c.get(card, got)) << c.name;
        EXPECT_EQ(got, c.other) << c.name;
    }
    // Raw bits the transmitter reports, bypass and the 3/4 swap (one bit for every channel).
    ASSERT_TRUE(mBoard->Poke(126, 0xC00));
    // Both variables start at values other than the expected ones, so a getter that returns true
    // without storing anything fails the test.
    KVX3HDMIBitDepth downDepth = KVX3_INVALID_HDMI_BITDEPTH;
    KVX3WEXELHDMIColorSpace downSpace = KVX3_WEXELHDMIColorSpaceYCbCr;
    EXPECT_TRUE(card.GetHDMIOutDownstreamBitDepth(downDepth));
    EXPECT_TRUE(card.GetHDMIOutDownstreamColorSpace(downSpace));
    EXPECT_EQ(downDepth, KVX3HDMIBitDepth(1));
    EXPECT_EQ(downSpace, KVX3_WEXELHDMIColorSpaceRGB);
    ASSERT_TRUE(card.SetHDMIV2TxBypass(true));
    EXPECT_EQ(peek(125, 0x80, 7), 1u);
    // Channels 0, 3, 7 and 9 must all reach bit 6 of register 127. Clearing the register in each
    // round keeps the bit set for one channel from passing the check for the next.
    for (uint32_t channel : {0u, 3u, 7u, 9u})
    {
        ASSERT_TRUE(mBoard->Poke(127, 0));
        ASSERT_TRUE(card.SetHDMIOutAudioChannel34Swap(true, KVX3Channel(channel)));
        EXPECT_EQ(peek(127), 0x40u) << channel;
        bool swapped = false;
        EXPECT_TRUE(card.GetHDMIOutAudioChannel34Swap(swapped, KVX3Channel(channel)));
        EXPECT_TRUE(swapped);
    }
}

TEST_F(HDMITest, ColourSpaceAndTheFieldsSharedByTwoSetters)
{
    CKVX3Card card(0);
    // RGB is stored as 1 and YCbCr as 0 in bit 8 of register 125, the same bit the raw
    // colour-space accessors use.
    ASSERT_TRUE(card.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceRGB));
    EXPECT_EQ(peek(125, 0x100, 8), 1u);
    KVX3HDMIColorSpace space = KVX3_HDMIColorSpaceAuto;
    EXPECT_TRUE(card.GetHDMIOutColorSpace(space));
    EXPECT_EQ(space, KVX3_HDMIColorSpaceRGB);
    ASSERT_TRUE(card.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceYCbCr));
    EXPECT_EQ(peek(125, 0x100, 8), 0u);
    EXPECT_TRUE(card.GetHDMIOutColorSpace(space));
    EXPECT_EQ(space, KVX3_HDMIColorSpaceYCbCr);

    // Force configuration is bit 1 of the standard field.
    ASSERT_TRUE(card.SetHDMIOutVideoStandard(KVX3_STANDARD_1080p));
    // The order matters: the standard setter writes all of bits 0-3, so calling it second would
    // overwrite the force bit. This way round the getter returns the standard with bit 1 set, 6
    // (binary 110).
    ASSERT_TRUE(card.SetHDMIOutForceConfig(true));
    KVX3Standard standard = KVX3_STANDARD_INVALID;
    EXPECT_TRUE(card.GetHDMIOutVideoStandard(standard));
    EXPECT_EQ(standard, KVX3Standard(6));
}

TEST_F(HDMITest, ValuesThatDoNotFitTheirFieldAreRefused)
{
    CKVX3Card card(0);
    // Non-zero starting fields make a wrongly accepted value visible: 0xA00 is 5 << 9, and 0x30
    // below is 3D mode 3. Rate 17 cut to the field would leave 0x200, which is rate 1.
    ASSERT_TRUE(mBoard->Poke(125, 0x00000A00));  // rate 5
    ASSERT_TRUE(mBoard->Poke(124, 0x00000030));
    mBoard->ResetCounters();
    // Rates 16-18 would alias 0-2, standard 16 would alias 0, 3D mode 16 and V2 mode 4 the same.
    for (uint32_t rate : {0u, 16u, 17u, 18u, 19u})
        EXPECT_FALSE(card.SetHDMIOutVideoFPS(KVX3FrameRate(rate))) << rate;
    EXPECT_FALSE(card.SetHDMIOutVideoStandard(KVX3_STANDARD_INVALID));
    EXPECT_FALSE(card.SetHDMIOut3DMode(KVX3HDMIOut3DMode(16)));
    EXPECT_FALSE(card.SetHDMIV2Mode(KVX3_INVALID_HDMI_V2_MODE));
    EXPECT_FALSE(card.SetHDMIOutSampleStructure(KVX3_INVALID_HDMI_SAMPLE_STRUCTURE));
    EXPECT_FALSE(card.SetHDMIOutRange(KVX3_INVALID_HDMI_RANGE));
    EXPECT_FALSE(card.SetHDMIOutProtocol(KVX3_INVALID_HDMI_PROTOCOL));
    EXPECT_FALSE(card.SetHDMIOutAudioChannels(KVX3_INVALID_HDMI_AUDIO_CHANNELS));
    // One bit holds the colour space, with a state for RGB and one for YCbCr, so Auto has no
    // encoding and is refused like the invalid value.
    EXPECT_FALSE(card.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceAuto));
    EXPECT_FALSE(card.SetHDMIOutColorSpace(KVX3_INVALID_HDMI_COLORSPACE));
    EXPECT_FALSE(card.SetHDMIOutBitDepth(KVX3_INVALID_HDMI_BITDEPTH));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
    EXPECT_EQ(peek(125), 0x00000A00u);
    EXPECT_EQ(peek(124), 0x00000030u);
}

TEST_F(HDMITest, BitDepthTakesThreeFields)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3HDMIBitDepth depth;
        // Expected contents of bit 14 and bits 20-21 of register 125, and of bit 26 of register
        // 127.
        uint32_t bit14, depthCode, bit26;
    };
    // Going from 12 to 10 to 8 bits makes each step clear what the one before it set: 10 bit must
    // clear the depth code 2 and bit 26, and 8 bit must clear bit 14. A setter that only added
    // bits would fail.
    const Case cases[] = {
        {KVX3_HDMI12Bit, 0, 2, 1},
        {KVX3_HDMI10Bit, 1, 0, 0},
        {KVX3_HDMI8Bit, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(card.SetHDMIOutBitDepth(c.depth));
        EXPECT_EQ(peek(125, 0x4000, 14), c.bit14) << c.depth;
        EXPECT_EQ(peek(125, 0x300000, 20), c.depthCode) << c.depth;
        EXPECT_EQ(peek(127, 0x4000000, 26), c.bit26) << c.depth;
        KVX3HDMIBitDepth got = KVX3_INVALID_HDMI_BITDEPTH;
        EXPECT_TRUE(card.GetHDMIOutBitDepth(got));
        EXPECT_EQ(got, c.depth);
    }
    // A failed write does not stop the other two, but the call fails.
    ASSERT_TRUE(mBoard->FailRegister(125, 1, EIO));
    EXPECT_FALSE(card.SetHDMIOutBitDepth(KVX3_HDMI12Bit));
    EXPECT_EQ(peek(127, 0x4000000, 26), 1u);
    EXPECT_EQ(peek(125, 0x300000, 20), 2u);
    // A failed read leaves the invalid depth.
    ASSERT_TRUE(mBoard->FailRegister(127, 1, EIO));
    // Starts at a valid depth, so the check below proves that the getter stored the invalid one
    // and did not just leave the variable alone.
    KVX3HDMIBitDepth got = KVX3_HDMI8Bit;
    EXPECT_FALSE(card.GetHDMIOutBitDepth(got));
    EXPECT_EQ(got, KVX3_INVALID_HDMI_BITDEPTH);
}

TEST_F(HDMITest, GettersOnAFailedRead)
{
    CKVX3Card card(0);
    // The registers hold the opposite of what a failed read should give: bits 24, 6 and 1 turn on
    // crop, swap and override, while bit 7 (prefer 4:2:0) is off. A read that got through would
    // therefore flip each expectation.
    ASSERT_TRUE(mBoard->Poke(127, 0x01000042));
    ASSERT_TRUE(mBoard->Poke(125, 0x00000100));
    // Most getters leave their value; the override, crop and raw colour-space getters store 0,
    // the 3/4 swap getter false.
    ASSERT_TRUE(mBoard->FailRegister(127, 4, EIO));
    bool prefer = true, crop = true, overrideOn = true, swapped = true;
    EXPECT_FALSE(card.GetHDMIOutPrefer420(prefer));
    EXPECT_TRUE(prefer);
    EXPECT_FALSE(card.GetEnableHDMIOutCenterCrop(crop));
    EXPECT_FALSE(crop);
    EXPECT_FALSE(card.GetEnableHDMIOutUserOverride(overrideOn));
    EXPECT_FALSE(overrideOn);
    EXPECT_FALSE(card.GetHDMIOutAudioChannel34Swap(swapped, KVX3_CHANNEL1));
    EXPECT_FALSE(swapped);
    ASSERT_TRUE(mBoard->FailRegister(125, 2, EIO));
    KVX3WEXELHDMIColorSpace raw = KVX3_WEXELHDMIColorSpaceRGB;
    EXPECT_FALSE(card.GetWEXELHDMIOutColorSpace(raw));
    EXPECT_EQ(raw, KVX3_WEXELHDMIColorSpaceYCbCr);
    KVX3FrameRate rate = KVX3FrameRate(5);
    EXPECT_FALSE(card.GetHDMIOutVideoFPS(rate));
    EXPECT_EQ(rate, KVX3FrameRate(5));
}

TEST_F(HDMITest, ModelsWithoutAnHDMIOutputRefuse)
{
    // A board-ID outside the capability table: no outputs, version 0, both as the board reports
    // it now and as recorded when the card was opened (the register-358, swap and status
    // operations use that one).
    UnlistedModelCard card;
    // Poked after the card is opened, so the constructor still met the board's own ID. From here
    // on both the recorded and the reported ID are unlisted.
    ASSERT_TRUE(mBoard->Poke(50, 0x12345678));
    mBoard->ResetCounters();
    // The values are ones a listed model accepts, such as rate 5, so the refusals come from the
    // model and not from the range checks.
    EXPECT_FALSE(card.SetHDMIOutVideoFPS(KVX3FrameRate(5)));
    EXPECT_FALSE(card.SetHDMIOutVideoStandard(KVX3_STANDARD_1080));
    EXPECT_FALSE(card.SetHDMIOutBitDepth(KVX3_HDMI10Bit));
    EXPECT_FALSE(card.SetHDMIOutPrefer420(true));
    EXPECT_FALSE(card.SetHDMIOutAudioChannel34Swap(true));
    EXPECT_FALSE(card.SetHDMIV2Mode(KVX3_HDMIV2Mode1));
    EXPECT_FALSE(card.SetHDMIOutTsiIO(true));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
    // A refusal for the model replaces the standard with the invalid one. That differs from the
    // failed rate read in GettersOnAFailedRead, which leaves the caller's value.
    KVX3Standard standard = KVX3_STANDARD_1080;
    EXPECT_FALSE(card.GetHDMIOutVideoStandard(standard));
    EXPECT_EQ(standard, KVX3_STANDARD_INVALID);
    KVX3HDMIOutputStatus status;
    // Set by hand so that the check after the call shows the refused call clearing the record.
    status.mEnabled = true;
    EXPECT_FALSE(card.GetHDMIOutStatus(status));
    EXPECT_FALSE(status.mEnabled);
    EXPECT_EQ(status.mVideoStandard, 16u);
    // Fields without a device condition still work.
    EXPECT_TRUE(card.SetHDMIOutAudioChannels(KVX3_HDMIAudio8Channels));
    EXPECT_TRUE(card.EnableHDMIOutCenterCrop(true));
}

TEST_F(HDMITest, OutputStatusWhileADisplayIsAttached)
{
    CKVX3Card card(0);
    KVX3HDMIOutputStatus status;
    // No display: nothing is sent.
    ASSERT_TRUE(card.SetHDMIOutVideoStandard(KVX3_STANDARD_3840x2160p));
    ASSERT_TRUE(card.SetHDMIOutVideoFPS(KVX3FrameRate(8)));
    // Having no display is not an error: the call succeeds and mEnabled carries the answer.
    // Callers need to check both.
    EXPECT_TRUE(card.GetHDMIOutStatus(status));
    EXPECT_FALSE(status.mEnabled);

    // The standard and rate set before the display was attached are not set again; the status
    // below must still report them, so settings made without a display are kept.
    ASSERT_TRUE(kvx3sim::SetHDMISink(mFolder, 0, true));
    ASSERT_TRUE(card.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceRGB));
    ASSERT_TRUE(card.SetHDMIOutRange(KVX3_HDMIRangeFull));
    ASSERT_TRUE(card.SetHDMIOutBitDepth(KVX3_HDMI12Bit));
    ASSERT_TRUE(card.SetHDMIOutProtocol(KVX3_HDMIProtocolHDMI));
    ASSERT_TRUE(card.SetHDMIOutAudioChannels(KVX3_HDMIAudio8Channels));
    ASSERT_TRUE(card.SetHDMIOutPrefer420(true));
    EXPECT_TRUE(card.GetHDMIOutStatus(status));
    EXPECT_TRUE(status.mEnabled);
    EXPECT_TRUE(status.mPixel420);
    // The status reports plain field numbers: register 125 holds standard 8 in bits 0-3 and rate 8
    // in bits 9-12.
    EXPECT_EQ(status.mVideoStandard, 8u);
    EXPECT_EQ(status.mVideoRate, 8u);
    EXPECT_EQ(status.mColorSpace, uint32_t(KVX3_HDMIColorSpaceRGB));
    EXPECT_EQ(status.mRGBRange, uint32_t(KVX3_HDMIRangeFull));
    EXPECT_EQ(status.mProtocol, uint32_t(KVX3_HDMIProtocolHDMI));
    EXPECT_EQ(status.mVideoBitDepth, uint32_t(KVX3_HDMI12Bit));
    EXPECT_EQ(status.mAudioChannels, uint32_t(KVX3_HDMIAudio8Channels));
    EXPECT_EQ(status.mAudioRate, 0u);

    // Changes four settings to their other value while the display stays attached, so the status
    // has to follow the control registers and not a copy taken when the display was connected.
    ASSERT_TRUE(card.SetHDMIOutColorSpace(KVX3_HDMIColorSpaceYCbCr));
    ASSERT_TRUE(card.SetHDMIOutBitDepth(KVX3_HDMI10Bit));
    ASSERT_TRUE(card.SetHDMIOutProtocol(KVX3_HDMIProtocolDVI));
    ASSERT_TRUE(card.SetHDMIOutRange(KVX3_HDMIRangeSMPTE));
    EXPECT_TRUE(card.GetHDMIOutStatus(status));
    EXPECT_EQ(status.mColorSpace, uint32_t(KVX3_HDMIColorSpaceYCbCr));
    EXPECT_EQ(status.mVideoBitDepth, uint32_t(KVX3_HDMI10Bit));
    EXPECT_EQ(status.mProtocol, uint32_t(KVX3_HDMIProtocolDVI));
    EXPECT_EQ(status.mRGBRange, uint32_t(KVX3_HDMIRangeSMPTE));

    // The status register is the board's: driver writes change nothing; a failed read clears.
    ASSERT_TRUE(card.WriteRegister(10641, 0));
    EXPECT_TRUE(card.GetHDMIOutStatus(status));
    EXPECT_TRUE(status.mEnabled);
    // The record still says enabled from the read before, so the false below must come from the
    // failing call.
    ASSERT_TRUE(mBoard->FailRegister(10641, 1, EIO));
    EXPECT_FALSE(card.GetHDMIOutStatus(status));
    EXPECT_FALSE(status.mEnabled);
    ASSERT_TRUE(kvx3sim::SetHDMISink(mFolder, 0, false));
    EXPECT_TRUE(card.GetHDMIOutStatus(status));
    EXPECT_FALSE(status.mEnabled);
}

}  // namespace hdmitest
