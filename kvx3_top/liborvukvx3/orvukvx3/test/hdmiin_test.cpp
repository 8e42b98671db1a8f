// HDMI input status: the per-input register pairs and the lock rule, the receiver controls
// and InfoFrame registers every model answers on the simulated board, the DRM metadata word,
// and the refusals of a model without HDMI inputs (the product's models have none).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3hdmi.h"
#include "kvx3utilshdr.h"

namespace hdmiintest {

// Request number whose count has to stay 0 while a model without inputs refuses the setters.
constexpr uint32_t kWriteReq = 48;

// The first two tests need no card: they call the free functions that choose an input's register
// and judge its lock. Those using this fixture open board 0, plant input status, control and
// InfoFrame registers from the board's side, and compare what CKVX3Card reports, including what a
// refused call leaves in its out value.
class HDMIInTest : public drivertest::CardRegisterTest
{
};

TEST(HDMIInRegisters, StatusAndControlRegisterOfEachInput)
{
    struct Case
    {
        // The channel counts from 0 and must be below the number of inputs.
        uint32_t inputs, channel;
        bool control;
        bool ok;
        uint32_t reg;
    };
    // A single input uses 126 and 127. With more inputs the register comes from a table of pairs
    // in which control follows status, so input 2 is 9493 and 9494 whether the device has two
    // inputs or four. Being below the input count is not enough: channel 5 of 8 is refused because
    // the table has no such entry.
    const Case cases[] = {
        {0, 0, false, false, 0},      {1, 0, false, true, 126},     {1, 0, true, true, 127},
        {1, 1, false, false, 0},      {4, 0, false, true, 7445},    {4, 0, true, true, 7446},
        {4, 1, false, true, 9493},    {4, 1, true, true, 9494},     {4, 2, false, true, 11283},
        {4, 2, true, true, 11284},    {4, 3, false, true, 12307},   {4, 3, true, true, 12308},
        {4, 4, false, false, 0},      {2, 2, true, false, 0},       {2, 1, false, true, 9493},
        {8, 5, false, false, 0},  // the pair table ends at input 4
    };
    for (const Case& c : cases)
    {
        // A refused lookup must store 0, so the start value is one that no case expects.
        uint32_t reg = 0xDEAD;
        EXPECT_EQ(KVX3HDMIInputRegister(c.inputs, c.channel, c.control, reg), c.ok)
            << c.inputs << " inputs, channel " << c.channel << (c.control ? " control" : " status");
        EXPECT_EQ(reg, c.reg) << c.inputs << " inputs, channel " << c.channel;
    }
}

TEST(HDMIInRegisters, LockNeedsBothBitsOnlyOnTheTwoBitDevice)
{
    struct Case
    {
        uint32_t device, status;
        bool locked;
    };
    // Device 0x10266401 is locked only when bits 0 and 1 are both set. The other device looks at
    // bit 0 alone: 0xFFFFFFFE, with every other bit set, is still unlocked.
    const Case cases[] = {
        {0x10266401, 0x1, false}, {0x10266401, 0x2, false}, {0x10266401, 0x3, true},
        {0x10922400, 0x1, true},  {0x10922400, 0x2, false}, {0x10922400, 0xFFFFFFFE, false},
        {0x10922400, 0x3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVX3HDMIInputLocked(c.device, c.status), c.locked) << std::hex << c.device << " " << c.status;
}

// The product's models have no HDMI input; every operation that needs one refuses, touches no
// register and leaves its preset in the out value.
TEST_F(HDMIInTest, ModelWithoutInputsRefusesAndStoresPresets)
{
    CKVX3Card card(0);
    // The whole test rests on this model having no inputs, so it stops here if the feature table
    // says otherwise.
    ASSERT_EQ(KVX3DeviceGetNumHDMIVideoInputs(card.GetDeviceID()), 0);
    // With every status bit set, a getter that read the register anyway would report a lock, so
    // the false expected below can only come from the refusal.
    ASSERT_TRUE(mBoard->SetHDMIInputStatus(0, 0xFFFFFFFF));
    ASSERT_TRUE(mBoard->Poke(127, 0x12345678));
    mBoard->ResetCounters();

    uint32_t reg = 0xDEAD;
    EXPECT_FALSE(card.GetHDMIInputStatusRegNum(reg, KVX3_CHANNEL1, false));
    EXPECT_EQ(reg, 0u);
    // Unlike the register-number lookup above, the status read leaves the caller's word alone when
    // it refuses.
    uint32_t word = 0xDEAD;
    EXPECT_FALSE(card.GetHDMIInputStatus(word, KVX3_CHANNEL1, true));
    EXPECT_EQ(word, 0xDEADu);
    // Starts at a value other than the expected preset, as the lock, depth and swap checks below
    // also do, so the preset must really have been stored.
    KVX3HDMIProtocol protocol = KVX3_HDMIProtocolDVI;
    EXPECT_FALSE(card.GetHDMIInProtocol(protocol));
    EXPECT_EQ(protocol, KVX3HDMIProtocol(2));
    bool locked = true;
    EXPECT_FALSE(card.GetHDMIInIsLocked(locked));
    EXPECT_FALSE(locked);
    KVX3WEXELHDMIColorSpace color = KVX3_WEXELHDMIColorSpaceYCbCr;
    EXPECT_FALSE(card.GetHDMIInputColor(color));
    KVX3HDMIRange range = KVX3_HDMIRangeSMPTE;
    EXPECT_FALSE(card.GetHDMIInVideoRange(range));
    KVX3HDMIBitDepth depth = KVX3_HDMI10Bit;
    EXPECT_FALSE(card.GetHDMIInBitDepth(depth));
    EXPECT_EQ(depth, KVX3HDMIBitDepth(3));
    // A valid depth and an invalid one are both refused, since without an input even a good value
    // has nowhere to go.
    EXPECT_FALSE(card.SetHDMIInBitDepth(KVX3_HDMI8Bit));
    EXPECT_FALSE(card.SetHDMIInBitDepth(KVX3_INVALID_HDMI_BITDEPTH));
    EXPECT_FALSE(card.SetHDMIInputRange(KVX3_HDMIRangeFull));
    EXPECT_FALSE(card.GetHDMIInputRange(range));
    EXPECT_EQ(range, KVX3_HDMIRangeSMPTE);
    EXPECT_FALSE(card.SetHDMIInColorSpace(KVX3_HDMIColorSpaceRGB));
    KVX3HDMIColorSpace space = KVX3_HDMIColorSpaceAuto;
    EXPECT_FALSE(card.GetHDMIInColorSpace(space));
    EXPECT_FALSE(card.SetHDMIInAudioChannel34Swap(true));
    bool swapped = true;
    EXPECT_FALSE(card.GetHDMIInAudioChannel34Swap(swapped));
    EXPECT_FALSE(swapped);

    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
    EXPECT_EQ(peek(127), 0x12345678u);
}

// The converter, the audio channel count and the InfoFrame registers need no input count.
TEST_F(HDMIInTest, ConverterAudioChannelsAndInfoFrames)
{
    CKVX3Card card(0);
    // The converter bit is inverted: enabling clears bit 4 and disabling sets it. Starting from
    // all ones, enable gives 0xFFFFFFEF, which also shows that the other bits are kept.
    ASSERT_TRUE(mBoard->Poke(127, 0xFFFFFFFF));
    ASSERT_TRUE(card.SetHDMIInAudioSampleRateConverterEnable(true, KVX3_CHANNEL1));
    EXPECT_EQ(peek(127), 0xFFFFFFEFu);
    bool enabled = false;
    EXPECT_TRUE(card.GetHDMIInAudioSampleRateConverterEnable(enabled, KVX3_CHANNEL1));
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(card.SetHDMIInAudioSampleRateConverterEnable(false, KVX3_CHANNEL1));
    EXPECT_EQ(peek(127), 0xFFFFFFFFu);
    EXPECT_TRUE(card.GetHDMIInAudioSampleRateConverterEnable(enabled, KVX3_CHANNEL1));
    EXPECT_FALSE(enabled);
    // Had channel 2 fallen through to channel 1's register, enabling would have cleared bit 4 and
    // the check of 127 below would fail.
    EXPECT_FALSE(card.SetHDMIInAudioSampleRateConverterEnable(true, KVX3_CHANNEL2));
    EXPECT_FALSE(card.GetHDMIInAudioSampleRateConverterEnable(enabled, KVX3_CHANNEL2));
    EXPECT_EQ(peek(127), 0xFFFFFFFFu);

    struct AudioCase
    {
        uint32_t status;
        KVX3HDMIAudioChannels channels;
    };
    // Bit 12 of the status decides: set gives 0, clear gives 1. The last case sets all the other
    // bits to show that they play no part.
    for (const AudioCase& c : {AudioCase{0x0, KVX3HDMIAudioChannels(1)}, AudioCase{0x1000, KVX3HDMIAudioChannels(0)},
                               AudioCase{0xFFFFEFFF, KVX3HDMIAudioChannels(1)}})
    {
        ASSERT_TRUE(mBoard->SetHDMIInputStatus(0, c.status));
        KVX3HDMIAudioChannels channels = KVX3_INVALID_HDMI_AUDIO_CHANNELS;
        EXPECT_TRUE(card.GetHDMIInputAudioChannels(channels, KVX3_CHANNEL1)) << std::hex << c.status;
        EXPECT_EQ(channels, c.channels) << std::hex << c.status;
    }
    // A refused channel does not keep the caller's value; 2 is stored in its place.
    KVX3HDMIAudioChannels channels = KVX3_HDMIAudio8Channels;
    EXPECT_FALSE(card.GetHDMIInputAudioChannels(channels, KVX3_CHANNEL2));
    EXPECT_EQ(channels, KVX3HDMIAudioChannels(2));

    // AVI info: colorimetry in bits 0-3, Dolby Vision in bit 4; inputs 1 and 2 only.
    ASSERT_TRUE(mBoard->Poke(10624, 0xFFFFFFE9));
    ASSERT_TRUE(mBoard->Poke(10632, 0x00000013));
    struct AviCase
    {
        KVX3Channel channel;
        bool ok;
        uint32_t colorimetry;
        bool dolbyVision;
    };
    for (const AviCase& c : {AviCase{KVX3_CHANNEL1, true, 9, false}, AviCase{KVX3_CHANNEL2, true, 3, true},
                             AviCase{KVX3_CHANNEL3, false, 0, false}})
    {
        // Both start values differ from all the expected results, so a refused channel must reset
        // them to 0 and false.
        KVX3HDMIColorimetry colorimetry = KVX3HDMIColorimetry(7);
        bool dolbyVision = true;
        EXPECT_EQ(card.GetHDMIInColorimetry(colorimetry, c.channel), c.ok) << c.channel;
        EXPECT_EQ(card.GetHDMIInDolbyVision(dolbyVision, c.channel), c.ok) << c.channel;
        EXPECT_EQ(uint32_t(colorimetry), c.colorimetry) << c.channel;
        EXPECT_EQ(dolbyVision, c.dolbyVision) << c.channel;
    }
}

// Input 1's DRM info 0x00002301: metadata present, transfer function 3, descriptor ID 2, then
// the six metadata words, low half first.
TEST_F(HDMIInTest, DynamicRangeFromTheDrmInfoWord)
{
    CKVX3Card card(0);
    // The words come in the order green, blue, red, white point, not red first. The low half holds
    // x, the maximum luminance or the content light level; the high half holds y, the minimum or
    // the frame average.
    const uint32_t data[] = {
        (39850u << 16) | 8500u,   // green x / y
        (2300u << 16) | 6550u,    // blue
        (14600u << 16) | 35400u,  // red
        (16450u << 16) | 15635u,  // white point
        (50u << 16) | 1000u,      // max / min mastering luminance
        (400u << 16) | 1000u,     // content / frame-average light level
    };
    // Both inputs get the same six data words, so the refusal of input 2 can only come from its
    // info word, where bit 0 is clear.
    for (uint32_t base : {10626u, 10634u})
        for (uint32_t i = 0; i < 6; ++i)
            ASSERT_TRUE(mBoard->Poke(base + i, data[i]));
    // Bit 0 says metadata is present, bits 8-11 hold the transfer function and bits 12-15 the
    // descriptor ID: 0x2301 gives 1, 3 and 2.
    ASSERT_TRUE(mBoard->Poke(10625, 0x00002301));
    ASSERT_TRUE(mBoard->Poke(10633, 0x00002300));  // input 2: no metadata

    HDRRegValues v{};
    ASSERT_TRUE(card.GetHDMIInDynamicRange(v, KVX3_CHANNEL1));
    EXPECT_EQ(v.electroOpticalTransferFunction, 3);
    EXPECT_EQ(v.staticMetadataDescriptorID, 2);
    EXPECT_EQ(v.greenPrimaryX, 8500);
    EXPECT_EQ(v.greenPrimaryY, 39850);
    EXPECT_EQ(v.bluePrimaryX, 6550);
    EXPECT_EQ(v.bluePrimaryY, 2300);
    EXPECT_EQ(v.redPrimaryX, 35400);
    EXPECT_EQ(v.redPrimaryY, 14600);
    EXPECT_EQ(v.whitePointX, 15635);
    EXPECT_EQ(v.whitePointY, 16450);
    EXPECT_EQ(v.maxMasteringLuminance, 1000);
    EXPECT_EQ(v.minMasteringLuminance, 50);
    EXPECT_EQ(v.maxContentLightLevel, 1000);
    EXPECT_EQ(v.maxFrameAverageLightLevel, 400);

    HDRFloatValues f{};
    ASSERT_TRUE(card.GetHDMIInDynamicRange(f, KVX3_CHANNEL1));
    // Chromaticities scale by 0.00002, so 8500 becomes 0.17. The minimum luminance scales by
    // 0.0001, so 50 becomes 0.005, while the maximum stays 1000.
    EXPECT_NEAR(f.greenPrimaryX, 0.17, 1e-6);
    EXPECT_NEAR(f.redPrimaryX, 0.708, 1e-6);
    EXPECT_NEAR(f.whitePointY, 0.329, 1e-6);
    EXPECT_NEAR(f.minMasteringLuminance, 0.005, 1e-6);
    EXPECT_EQ(f.maxMasteringLuminance, 1000);
    EXPECT_EQ(f.electroOpticalTransferFunction, 3);
    EXPECT_EQ(f.staticMetadataDescriptorID, 2);

    // Absent metadata, a third input, a failed info read and a failed data read: false, and
    // the record is left clear.
    const HDRRegValues clear{};
    struct FailCase
    {
        const char* name;
        KVX3Channel channel;
        // 0 means that no failure is injected and the refusal has to come from the input itself.
        uint32_t failReg;
    };
    // Register 10629 is the fourth data word, the white point, so this case fails in the middle of
    // the metadata; colours from the other words must not remain in the record.
    for (const FailCase& c : {FailCase{"no metadata", KVX3_CHANNEL2, 0}, FailCase{"input 3", KVX3_CHANNEL3, 0},
                              FailCase{"info read", KVX3_CHANNEL1, 10625}, FailCase{"data read", KVX3_CHANNEL1, 10629}})
    {
        if (c.failReg != 0)
        {
            ASSERT_TRUE(mBoard->FailRegister(c.failReg, 1, EIO));
        }
        // Each failed call clears the record, so it is made dirty again for the next case;
        // otherwise a call that left it alone would pass.
        v.greenPrimaryX = 1234;
        EXPECT_FALSE(card.GetHDMIInDynamicRange(v, c.channel)) << c.name;
        EXPECT_EQ(std::memcmp(&v, &clear, sizeof v), 0) << c.name;
        // Drops a failure that was not used up, so it can't reach the next case or the call after
        // the loop.
        mBoard->ClearInjections();
    }
    // The floating-point form must clear the caller's record too when there is no metadata.
    f.greenPrimaryX = 0.5f;
    EXPECT_FALSE(card.GetHDMIInDynamicRange(f, KVX3_CHANNEL2));
    EXPECT_EQ(f.greenPrimaryX, 0.0f);
}

}  // namespace hdmiintest
