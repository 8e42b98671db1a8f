// Converters, analog video and proc amp on the simulated board.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"

namespace {

// Takes its whole set-up from the shared fixture; the empty class just gives these tests a suite
// name of their own.
class ConvTest : public drivertest::CardRegisterTest
{
};

TEST_F(ConvTest, ConversionModesWriteTheirFieldsAndReadBackByStandards)
{
    CKVX3Card card(0);
    // Counting starts after the card is opened, so the 0 below belongs to the refused mode alone.
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetConversionMode(KVX3ConversionMode(31)));
    EXPECT_EQ(mBoard->RequestCount(48), 0u);
    ASSERT_TRUE(card.SetConversionMode(KVX3ConversionMode(12)));
    EXPECT_EQ(peek(131, 0x7), 0u);
    EXPECT_EQ(peek(131, 0x7000, 12), 2u);
    EXPECT_EQ(peek(131, 0x40, 6), 1u);
    EXPECT_EQ(peek(131, 0x8000, 15), 0u);
    struct Case
    {
        uint32_t set, readBack;
    };
    // Modes that share their standards cannot be told apart on reading: 11, 13 and 16 all come
    // back as 0, while 8 and 27 give 37 and still report success.
    for (const Case& c : {Case{11, 0}, Case{13, 0}, Case{16, 0}, Case{22, 4}, Case{25, 23}, Case{26, 24},
                          Case{8, 37}, Case{27, 37}, Case{30, 30}})
    {
        ASSERT_TRUE(card.SetConversionMode(KVX3ConversionMode(c.set)));
        KVX3ConversionMode mode = KVX3ConversionMode(0);
        EXPECT_TRUE(card.GetConversionMode(mode)) << c.set;
        EXPECT_EQ(uint32_t(mode), c.readBack) << c.set;
    }
    // The value 37 also comes with a failure, so callers have to look at the return value: an
    // input standard without a mode gives false and 37, and so does a failed register read.
    ASSERT_TRUE(mBoard->Poke(131, 5));  // input standard 5: no mode
    KVX3ConversionMode mode = KVX3ConversionMode(0);
    EXPECT_FALSE(card.GetConversionMode(mode));
    EXPECT_EQ(uint32_t(mode), 37u);
    ASSERT_TRUE(mBoard->Poke(131, 0x2000));
    ASSERT_TRUE(mBoard->FailRegister(131, 1, EIO));
    EXPECT_FALSE(card.GetConversionMode(mode));
    EXPECT_EQ(uint32_t(mode), 37u);
    ASSERT_TRUE(mBoard->FailRegister(131, 1, EIO));
    EXPECT_FALSE(card.SetConversionMode(KVX3ConversionMode(0)));
}

TEST_F(ConvTest, LineTwentyOnePassAndAutoAreSeparateBits)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetUCPassLine21(1));
    ASSERT_TRUE(card.SetUCAutoLine21(1));
    EXPECT_EQ(peek(131, 0x30000, 16), 3u);
    ASSERT_TRUE(card.SetUCAutoLine21(0));
    // Both locals start at the opposite of the expected value, so a getter that writes nothing
    // would be noticed.
    uint32_t pass = 0, automatic = 1;
    ASSERT_TRUE(card.GetUCPassLine21(pass));
    ASSERT_TRUE(card.GetUCAutoLine21(automatic));
    EXPECT_EQ(pass, 1u);
    EXPECT_EQ(automatic, 0u);
}

TEST_F(ConvTest, DacModesMapToModeAndStandard)
{
    CKVX3Card card(0);
    struct Case
    {
        uint32_t mode, dacMode, standard, readBack;
    };
    // The getter works back from the two fields, so a mode need not survive the round trip: 10
    // writes 12 at bit 21 and 0 at bit 13 and reads back as 9, and 13 reads back as 12.
    for (const Case& c : {Case{0, 12, 2, 0}, Case{8, 0, 3, 8}, Case{10, 12, 0, 9}, Case{13, 8, 0, 12},
                          Case{14, 8, 1, 14}})
    {
        ASSERT_TRUE(card.SetWexelVideoDACMode(KVX3VideoDACMode(c.mode)));
        EXPECT_EQ(peek(128, 0x1E00000, 21), c.dacMode);
        EXPECT_EQ(peek(128, 0xE000, 13), c.standard);
        KVX3VideoDACMode back = KVX3VideoDACMode(99);
        ASSERT_TRUE(card.GetWexelVideoDACMode(back));
        EXPECT_EQ(uint32_t(back), c.readBack);
    }
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetWexelVideoDACMode(KVX3VideoDACMode(15)));
    EXPECT_FALSE(card.SetUpConvertMode(KVX3UpConvertMode(5)));
    EXPECT_FALSE(card.SetConverterInRate(KVX3FrameRate(16)));
    EXPECT_FALSE(card.SetStereoCompressorFlipLeftVert(2));
    EXPECT_EQ(mBoard->RequestCount(48), 0u);
}

TEST_F(ConvTest, FieldAccessorsChangeOnlyTheirBits)
{
    CKVX3Card card(0);
    // Other bits start out set, so a write that disturbs them shows. The flip sets bit 5 and turns
    // the low byte 0x0F into 0x2F; the flip mode field starts at bit 4 and reads that as 2.
    ASSERT_TRUE(mBoard->Poke(192, 0x0F0F000F));
    ASSERT_TRUE(card.SetStereoCompressorFlipLeftVert(1));
    EXPECT_EQ(peek(192), 0x0F0F002Fu);
    uint32_t flips = 0;
    ASSERT_TRUE(card.GetStereoCompressorFlipMode(flips));
    EXPECT_EQ(flips, 2u);
    ASSERT_TRUE(card.WriteProcAmpC2CBAdjustment(0xABC));
    EXPECT_EQ(peek(85, 0xFFF0000, 16), 0xABCu);
    ASSERT_TRUE(card.WriteHDCrOffsetAdjustment(0x12345678));
    EXPECT_EQ(peek(10227), 0x12345678u);
    ASSERT_TRUE(card.SetEnableConverter(true));
    EXPECT_EQ(peek(131, 0x80000000, 31), 1u);
    bool enabled = false;
    ASSERT_TRUE(card.GetEnableConverter(enabled));
    EXPECT_TRUE(enabled);
}

}  // namespace
