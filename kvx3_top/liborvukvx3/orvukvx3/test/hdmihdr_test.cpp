// HDR signalling of the HDMI output on the simulated board: the virtual registers and the
// transmitter fields by every-frame mode, the board's per-tick copy, the value checks, failed
// steps, and the two presets against libavutil's primaries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

extern "C" {
#include <libavutil/csp.h>
#include <libavutil/pixfmt.h>
}

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3hdmi.h"

namespace hdmihdrtest {

constexpr uint32_t kWriteReq = 48;

class HDRTest : public drivertest::CardRegisterTest
{
protected:
    // Waits of the enable operations are answered at once.
    kvx3sim::ClockMode clockMode() const override { return kvx3sim::ClockMode::Virtual; }

    void everyFrameMode(uint32_t mode) { ASSERT_TRUE(mBoard->Poke(10270, mode)); }
};

// A chromaticity in the metadata's units of 0.00002.
uint16_t units(AVRational r)
{
    return uint16_t(std::lround(av_q2d(r) * 50000));
}

TEST_F(HDRTest, ValuesByEveryFrameMode)
{
    CKVX3Card card(0);
    // Mode 0: the virtual register and the transmitter field.
    everyFrameMode(0);
    ASSERT_TRUE(mBoard->Poke(335, 0xABCD0000));
    ASSERT_TRUE(card.SetHDMIHDRMaxContentLightLevel(1000));
    EXPECT_EQ(peek(10570), 1000u);
    EXPECT_EQ(peek(335), 0xABCD03E8u);
    ASSERT_TRUE(mBoard->Poke(336, 0xAA0000C1));
    ASSERT_TRUE(card.SetHDMIHDRElectroOpticalTransferFunction(2));
    EXPECT_EQ(peek(336), 0xAA0200C1u);
    EXPECT_EQ(peek(10558), 2u);
    mBoard->Step();  // no copy in mode 0
    EXPECT_EQ(peek(336), 0xAA0200C1u);

    // Mode 1: only the virtual register; the board copies the set at the next field tick.
    everyFrameMode(1);
    ASSERT_TRUE(card.SetHDMIHDRMaxContentLightLevel(400));
    ASSERT_TRUE(card.SetHDMIHDRStaticMetadataDescriptorID(0x12));
    ASSERT_TRUE(card.SetHDMIHDRConstantLuminance(true));
    ASSERT_TRUE(card.SetHDMIHDRGreenPrimaryY(34500));
    EXPECT_EQ(peek(10570), 400u);
    EXPECT_EQ(peek(10559), 1u);
    EXPECT_EQ(peek(335, 0xFFFF), 1000u);
    EXPECT_EQ(peek(336), 0xAA0200C1u);
    mBoard->Step();
    EXPECT_EQ(peek(335), 400u);  // both halves come from the virtual registers
    EXPECT_EQ(peek(330), 34500u << 16);
    EXPECT_EQ(peek(336), 0x120200C1u);  // enable and Dolby Vision bits stay the driver's

    // Mode 2 also runs the service; a failed mode read counts as running.
    everyFrameMode(2);
    ASSERT_TRUE(card.SetHDMIHDRMaxFrameAverageLightLevel(50));
    everyFrameMode(0);
    ASSERT_TRUE(mBoard->FailRegister(10270, 1, EIO));
    ASSERT_TRUE(card.SetHDMIHDRMaxMasteringLuminance(744));
    EXPECT_EQ(peek(10571), 50u);
    EXPECT_EQ(peek(10568), 744u);
    EXPECT_EQ(peek(335), 400u);
    EXPECT_EQ(peek(334), 0u);
}

TEST_F(HDRTest, ChromaticitiesUpTo50000)
{
    CKVX3Card card(0);
    everyFrameMode(0);
    ASSERT_TRUE(card.SetHDMIHDRWhitePointX(50000));
    EXPECT_EQ(peek(10566), 50000u);
    EXPECT_EQ(peek(333, 0xFFFF), 50000u);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetHDMIHDRWhitePointX(50001));
    EXPECT_FALSE(card.SetHDMIHDRRedPrimaryY(65535));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
    EXPECT_EQ(peek(10566), 50000u);
    // Luminances and light levels take any 16-bit value.
    EXPECT_TRUE(card.SetHDMIHDRMinMasteringLuminance(65535));
    EXPECT_EQ(peek(334, 0xFFFF0000, 16), 65535u);
}

TEST_F(HDRTest, AFailedVirtualRegisterWriteStopsTheSetter)
{
    CKVX3Card card(0);
    everyFrameMode(0);
    ASSERT_TRUE(mBoard->FailRegister(10570, 1, EIO));
    EXPECT_FALSE(card.SetHDMIHDRMaxContentLightLevel(1000));
    EXPECT_EQ(peek(335), 0u);
    ASSERT_TRUE(mBoard->FailRegister(10560, 1, EIO));
    EXPECT_FALSE(card.SetHDMIHDRGreenPrimaryX(1000));
    EXPECT_EQ(peek(330), 0u);
    ASSERT_TRUE(mBoard->FailRegister(10557, 1, EIO));
    EXPECT_FALSE(card.SetHDMIHDRStaticMetadataDescriptorID(3));
    EXPECT_EQ(peek(336), 0u);
    // A failed transmitter write is reported too.
    ASSERT_TRUE(mBoard->FailRegister(336, 1, EIO));
    EXPECT_FALSE(card.SetHDMIHDRStaticMetadataDescriptorID(3));
    EXPECT_EQ(peek(10557), 3u);
}

TEST_F(HDRTest, GettersReadTheVirtualRegistersCutToWidth)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(10558, 0x1FF));
    ASSERT_TRUE(mBoard->Poke(10561, 0x12345));
    ASSERT_TRUE(mBoard->Poke(331, 0xFFFFFFFF));  // never read by the getters
    uint8_t transfer = 0;
    uint16_t greenY = 0, blueX = 7;
    EXPECT_TRUE(card.GetHDMIHDRElectroOpticalTransferFunction(transfer));
    EXPECT_TRUE(card.GetHDMIHDRGreenPrimaryY(greenY));
    EXPECT_TRUE(card.GetHDMIHDRBluePrimaryX(blueX));
    EXPECT_EQ(transfer, 0xFF);
    EXPECT_EQ(greenY, 0x2345);
    EXPECT_EQ(blueX, 0);
    ASSERT_TRUE(mBoard->FailRegister(10562, 1, EIO));
    blueX = 7;
    EXPECT_FALSE(card.GetHDMIHDRBluePrimaryX(blueX));
    EXPECT_EQ(blueX, 7);
    EXPECT_FALSE(card.GetHDMIHDRConstantLuminance());
    ASSERT_TRUE(mBoard->Poke(10559, 4));
    EXPECT_TRUE(card.GetHDMIHDRConstantLuminance());
}

TEST_F(HDRTest, EnableAndDolbyVisionWaitForTheNextFrame)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(336, 0x00020001));
    const uint32_t before = mBoard->InterruptCount(0);
    ASSERT_TRUE(card.EnableHDMIHDR(true));
    EXPECT_GT(mBoard->InterruptCount(0), before);
    EXPECT_TRUE(card.GetHDMIHDREnabled());
    EXPECT_FALSE(card.GetHDMIHDRDolbyVisionEnabled());
    ASSERT_TRUE(card.EnableHDMIHDRDolbyVision(true));
    EXPECT_TRUE(card.GetHDMIHDRDolbyVisionEnabled());
    EXPECT_EQ(peek(336, 0xC0), 0xC0u);
    ASSERT_TRUE(card.EnableHDMIHDR(false));
    EXPECT_FALSE(card.GetHDMIHDREnabled());
    EXPECT_EQ(peek(336, 0xC0), 0x40u);
    ASSERT_TRUE(mBoard->FailRegister(336, 1, EIO));
    EXPECT_FALSE(card.EnableHDMIHDRDolbyVision(false));
    ASSERT_TRUE(mBoard->FailRegister(336, 1, EIO));
    EXPECT_FALSE(card.GetHDMIHDRDolbyVisionEnabled());
}

TEST_F(HDRTest, PresetsCarryLibavutilsPrimaries)
{
    CKVX3Card card(0);
    struct Case
    {
        bool (CKVX3Card::*preset)();
        AVColorPrimaries primaries;
        uint16_t maxLuminance;
    };
    // The "DCI-P3" preset is P3 with the D65 white point.
    const Case cases[] = {{&CKVX3Card::SetHDMIHDRBT2020, AVCOL_PRI_BT2020, 10000},
                          {&CKVX3Card::SetHDMIHDRDCIP3, AVCOL_PRI_SMPTE432, 744}};
    for (const Case& c : cases)
    {
        const AVColorPrimariesDesc* desc = av_csp_primaries_desc_from_id(c.primaries);
        ASSERT_NE(desc, nullptr);
        ASSERT_TRUE(card.EnableHDMIHDR(false));
        ASSERT_TRUE((card.*c.preset)());
        EXPECT_TRUE(card.GetHDMIHDREnabled());
        HDRRegValues v = {};
        ASSERT_TRUE(card.GetHDRData(v));
        EXPECT_EQ(v.redPrimaryX, units(desc->prim.r.x));
        EXPECT_EQ(v.redPrimaryY, units(desc->prim.r.y));
        EXPECT_EQ(v.greenPrimaryX, units(desc->prim.g.x));
        EXPECT_EQ(v.greenPrimaryY, units(desc->prim.g.y));
        EXPECT_EQ(v.bluePrimaryX, units(desc->prim.b.x));
        EXPECT_EQ(v.bluePrimaryY, units(desc->prim.b.y));
        EXPECT_EQ(v.whitePointX, units(desc->wp.x));
        EXPECT_EQ(v.whitePointY, units(desc->wp.y));
        EXPECT_EQ(v.maxMasteringLuminance, c.maxLuminance);
        EXPECT_EQ(v.minMasteringLuminance, 50);
        EXPECT_EQ(v.maxContentLightLevel, 0);
        EXPECT_EQ(v.maxFrameAverageLightLevel, 0);
        EXPECT_EQ(v.electroOpticalTransferFunction, 2);
        EXPECT_EQ(v.staticMetadataDescriptorID, 0);
        // The enable waits moved the clock on: the board has copied the set to the transmitter.
        EXPECT_EQ(peek(330), uint32_t(units(desc->prim.g.x)) | (uint32_t(units(desc->prim.g.y)) << 16));
        EXPECT_EQ(peek(336, 0xFFFF0000, 16), 2u);
    }
    // A failed step does not stop the others, but the preset fails.
    ASSERT_TRUE(mBoard->FailRegister(10564, 1, EIO));
    EXPECT_FALSE(card.SetHDMIHDRBT2020());
    EXPECT_TRUE(card.GetHDMIHDREnabled());
    uint16_t redX = 0;
    ASSERT_TRUE(card.GetHDMIHDRRedPrimaryX(redX));
    EXPECT_EQ(redX, 34000);  // still the DCI-P3 value
}

TEST_F(HDRTest, WholeSetsCarryOnButReportAFailedValue)
{
    CKVX3Card card(0);
    everyFrameMode(0);
    HDRRegValues in = {1, 2, 3, 4, 60000, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_FALSE(card.SetHDRData(in));
    HDRRegValues out = {};
    out.redPrimaryX = 777;
    EXPECT_TRUE(card.GetHDRData(out));
    EXPECT_EQ(out.redPrimaryX, 0);  // left as it was on the card
    EXPECT_EQ(out.redPrimaryY, 6);
    EXPECT_EQ(out.staticMetadataDescriptorID, 14);
    EXPECT_EQ(peek(336), (14u << 24) | (13u << 16));
    in.redPrimaryX = 5;
    EXPECT_TRUE(card.SetHDRData(in));

    // A failed read leaves its field; the others are filled and the set reports the failure.
    ASSERT_TRUE(mBoard->FailRegister(10563, 1, EIO));
    HDRRegValues partial = {};
    partial.bluePrimaryY = 999;
    EXPECT_FALSE(card.GetHDRData(partial));
    EXPECT_EQ(partial.bluePrimaryY, 999);
    EXPECT_EQ(partial.redPrimaryX, 5);

    // The number form: out-of-range values write nothing.
    HDRFloatValues f = {0.265f, 0.69f, 0.15f, 0.06f, 0.68f, 0.32f, 0.3127f, 0.329f, 1000, 0.005f, 1000, 400, 2, 0};
    ASSERT_TRUE(card.SetHDRData(f));
    HDRFloatValues back = {};
    ASSERT_TRUE(card.GetHDRData(back));
    EXPECT_NEAR(back.greenPrimaryX, 0.265f, 0.00003);
    EXPECT_NEAR(back.whitePointY, 0.329f, 0.00003);
    EXPECT_NEAR(back.minMasteringLuminance, 0.005f, 0.0001);
    EXPECT_EQ(back.maxFrameAverageLightLevel, 400);
    mBoard->ResetCounters();
    HDRFloatValues bad = f;
    bad.whitePointX = 1.5f;
    EXPECT_FALSE(card.SetHDRData(bad));
    bad = f;
    bad.minMasteringLuminance = 7.0f;
    EXPECT_FALSE(card.SetHDRData(bad));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
}

TEST_F(HDRTest, ModelsWithoutHDROutputRefuseEverything)
{
    // A model outside the capability table, as recorded when the card opened.
    struct UnlistedModelCard : CKVX3Card
    {
        UnlistedModelCard() : CKVX3Card(0) { _boardID = KVX3DeviceID(0x12345678); }
    } card;
    ASSERT_TRUE(mBoard->Poke(10570, 1000));
    mBoard->ResetCounters();
    EXPECT_FALSE(card.EnableHDMIHDR(true));
    EXPECT_FALSE(card.SetHDMIHDRMaxContentLightLevel(5));
    EXPECT_FALSE(card.SetHDMIHDRConstantLuminance(true));
    EXPECT_FALSE(card.SetHDMIHDRBT2020());
    EXPECT_FALSE(card.SetHDRData(HDRRegValues{}));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
    uint16_t cll = 0;
    EXPECT_FALSE(card.GetHDMIHDRMaxContentLightLevel(cll));
    EXPECT_EQ(cll, 0);
    EXPECT_FALSE(card.GetHDMIHDREnabled());
    HDRRegValues values = {};
    values.maxContentLightLevel = 3;
    EXPECT_FALSE(card.GetHDRData(values));
    EXPECT_EQ(values.maxContentLightLevel, 3);
    HDRFloatValues f = {};
    f.maxContentLightLevel = 3;
    EXPECT_FALSE(card.GetHDRData(f));
    EXPECT_EQ(f.maxContentLightLevel, 0);  // the all-zero record, converted
}

}  // namespace hdmihdrtest
