// Colour-space converter controls on the simulated board: control bits, the converter method
// and both coefficient encodings.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3csclut.h"

namespace cscconvertertest {

// Drives the colour-space converter calls of a card and compares them with the registers of the
// simulated board. Tests poke a register first, call the card, then peek at the raw word, which
// shows both the new bits and those that had to survive. Injected failures check that getters
// still store a defined value and that a setter reports a failed write. The register tables are
// indexed by zero-based channel, and the numbers have gaps between converters, such as 147 to 291,
// so they cannot be computed from the channel.
constexpr uint32_t kCoeff12[8] = {142, 147, 291, 296, 347, 460, 465, 470};
constexpr uint32_t kCoeff34[8] = {143, 148, 292, 297, 348, 461, 466, 471};
constexpr uint32_t kCoeff910[8] = {146, 151, 295, 300, 351, 464, 469, 474};
constexpr uint32_t kReqWriteRegister = 48;

class CscConverterTest : public drivertest::CardRegisterTest
{
protected:
    // Counts the write requests in the board's log, whose low code byte holds the request number.
    // The log carries on from earlier calls, so a test calls ResetCounters before the part it
    // wants to count.
    size_t writes()
    {
        size_t n = 0;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            n += (e.code & 0xFF) == kReqWriteRegister;
        return n;
    }
};

TEST_F(CscConverterTest, ControlBitsOfEveryConverter)
{
    CKVX3Card card(0);
    for (uint32_t c = 0; c < 8; ++c)
    {
        const KVX3Channel ch = KVX3Channel(c);
        // Fills both 11-bit coefficient fields with ones. The three setters that follow may add
        // only bits 29 to 31, which gives 0xE7FF07FF; a setter that wrote the whole word would
        // lose the coefficients.
        ASSERT_TRUE(mBoard->Poke(kCoeff12[c], 0x07FF07FF));
        ASSERT_TRUE(card.SetColorSpaceMatrixSelect(KVX3ColorSpaceMatrixType(1), ch));
        ASSERT_TRUE(card.SetColorSpaceUseCustomCoefficient(1, ch));
        ASSERT_TRUE(card.SetColorSpaceMakeAlphaFromKey(true, ch));
        EXPECT_EQ(peek(kCoeff12[c]), 0xE7FF07FFu) << "coefficients stay; converter " << c;
        ASSERT_TRUE(card.SetColorSpaceRGBBlackRange(KVX3_CSC_RGB_RANGE_SMPTE, ch));
        EXPECT_EQ(peek(kCoeff34[c], 0x80000000, 31), 1u);
        KVX3ColorSpaceMatrixType type{};
        ASSERT_TRUE(card.GetColorSpaceMatrixSelect(type, ch));
        EXPECT_EQ(uint32_t(type), 1u);
        uint32_t custom = 0, alpha = 0;
        ASSERT_TRUE(card.GetColorSpaceUseCustomCoefficient(custom, ch));
        ASSERT_TRUE(card.GetColorSpaceMakeAlphaFromKey(alpha, ch));
        EXPECT_EQ(custom, 1u);
        EXPECT_EQ(alpha, 1u);
        KVX3_CSC_RGB_Range range = KVX3_CSC_RGB_RANGE_INVALID;
        ASSERT_TRUE(card.GetColorSpaceRGBBlackRange(range, ch));
        EXPECT_EQ(range, KVX3_CSC_RGB_RANGE_SMPTE);
    }
    EXPECT_FALSE(card.SetColorSpaceRGBBlackRange(KVX3_CSC_RGB_RANGE_INVALID, KVX3_CHANNEL1));
    // Preset to a valid range, so that reading back the invalid one shows that the failed getter
    // stored it.
    KVX3_CSC_RGB_Range range = KVX3_CSC_RGB_RANGE_FULL;
    EXPECT_FALSE(card.GetColorSpaceRGBBlackRange(range, KVX3Channel(8)));
    EXPECT_EQ(range, KVX3_CSC_RGB_RANGE_INVALID);
    // Register 143 holds the black range bit of converter 1, so this makes the next read of it
    // fail.
    ASSERT_TRUE(mBoard->FailRegister(143, 1, EIO));
    range = KVX3_CSC_RGB_RANGE_FULL;
    EXPECT_FALSE(card.GetColorSpaceRGBBlackRange(range, KVX3_CHANNEL1));
    EXPECT_EQ(range, KVX3_CSC_RGB_RANGE_INVALID);
}

TEST_F(CscConverterTest, KeySyncFailAlwaysStores)
{
    CKVX3Card card(0);
    // Bit 28 of the third converter's first word is the sync failure flag, just below the control
    // bits.
    ASSERT_TRUE(mBoard->Poke(291, 1u << 28));
    bool fail = false;
    ASSERT_TRUE(card.GetColorSpaceVideoKeySyncFail(fail, KVX3_CHANNEL3));
    EXPECT_TRUE(fail);
    // The flag is still true from the previous call, so false here must have been stored by the
    // refused one.
    EXPECT_FALSE(card.GetColorSpaceVideoKeySyncFail(fail, KVX3Channel(9)));
    EXPECT_FALSE(fail);
    fail = true;
    ASSERT_TRUE(mBoard->FailRegister(291, 1, EIO));
    EXPECT_FALSE(card.GetColorSpaceVideoKeySyncFail(fail, KVX3_CHANNEL3));
    EXPECT_FALSE(fail);
}

TEST_F(CscConverterTest, MethodInTheModeWord)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    // The 4K method is refused on channel 2 but accepted on channel 5 below. None of these three
    // refusals may reach a register, which the write count confirms.
    EXPECT_FALSE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED_4K, KVX3_CHANNEL2));
    EXPECT_FALSE(card.SetColorSpaceMethod(KVX3ColorSpaceMethod(4), KVX3_CHANNEL1));
    EXPECT_FALSE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED, KVX3Channel(8)));
    EXPECT_EQ(writes(), 0u);
    ASSERT_TRUE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED_4K, KVX3_CHANNEL5));
    // Mode words lie 64 registers apart from 5120, so channel 5 has 5120 + 64 * 4 = 5376. The 4K
    // method sets bits 28 and 29, the plain enhanced method only bit 29.
    EXPECT_EQ(peek(5376), 0x30000000u);
    // Channel 7 reports the method set on channel 5, while channel 1 is not affected.
    EXPECT_EQ(card.GetColorSpaceMethod(KVX3_CHANNEL7), KVX3_CSC_METHOD_ENHANCED_4K);
    EXPECT_EQ(card.GetColorSpaceMethod(KVX3_CHANNEL1), KVX3_CSC_METHOD_BASIC);
    ASSERT_TRUE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED, KVX3_CHANNEL4));
    EXPECT_EQ(peek(5120 + 64 * 3, 0x30000000, 0), 0x20000000u);
    EXPECT_EQ(card.GetColorSpaceMethod(KVX3_CHANNEL4), KVX3_CSC_METHOD_ENHANCED);
    // Only bit 28 set reads back as basic.
    ASSERT_TRUE(mBoard->Poke(5120 + 64, 0x10000000));
    EXPECT_EQ(card.GetColorSpaceMethod(KVX3_CHANNEL2), KVX3_CSC_METHOD_BASIC);
    ASSERT_TRUE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_BASIC, KVX3_CHANNEL4));
    EXPECT_EQ(peek(5120 + 64 * 3, 0x30000000, 0), 0u);
    // The write's result is the setter's.
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    EXPECT_FALSE(card.SetColorSpaceMethod(KVX3_CSC_METHOD_ENHANCED, KVX3_CHANNEL1));
    KVX3ColorSpaceMethod method = KVX3_CSC_METHOD_ENHANCED;
    EXPECT_FALSE(card.GetColorSpaceMethod(method, KVX3Channel(8)));
    EXPECT_EQ(method, KVX3_CSC_METHOD_NONE);
    // Register 5120 is the mode word of channel 1, yet its failure makes the query for channel 2
    // fail: the getter also depends on the first channel's word. The stored method is then basic,
    // not none as for a bad channel.
    ASSERT_TRUE(mBoard->FailRegister(5120, 1, EIO));
    EXPECT_FALSE(card.GetColorSpaceMethod(method, KVX3_CHANNEL2));
    EXPECT_EQ(method, KVX3_CSC_METHOD_BASIC);
}

TEST_F(CscConverterTest, CoefficientEncodings)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(142, 0xF0000000));
    ColorSpaceConverterCustomCoefficients c;
    for (uint32_t i = 0; i < 10; ++i)
        c.coefficient[i] = 0x100 + i;
    c.coefficient[0] = 0xFFF;  // wider than 11 bits: the low 11 bits stay
    ASSERT_TRUE(card.SetColorSpaceCustomCoefficients(c, KVX3_CHANNEL1));
    // The even coefficient sits in the low half and the odd one from bit 16, so the word becomes
    // 0xF10107FF.
    EXPECT_EQ(peek(142), 0xF0000000u | 0x7FF | (0x101u << 16)) << "control bits 28-31 unchanged";
    EXPECT_EQ(peek(146), 0x108u | (0x109u << 16));
    ColorSpaceConverterCustomCoefficients back;
    ASSERT_TRUE(card.GetColorSpaceCustomCoefficients(back, KVX3_CHANNEL1));
    EXPECT_EQ(back.coefficient[0], 0x7FFu);
    EXPECT_EQ(back.coefficient[9], 0x109u);

    // 12-bit form: a 13-bit coefficient's upper 11 bits where the 10-bit form keeps its 11.
    struct Row
    {
        uint32_t coefficient, field;
    };
    // The low two bits go above the upper eleven: 5 splits into 1 and 1, giving 1 + (1 << 11) =
    // 0x0801, and 3 has only low bits, giving 0x1800.
    for (const Row& row : {Row{0x1FFF, 0x1FFF}, Row{0x0005, 0x0801}, Row{0x0004, 0x0001}, Row{0x0003, 0x1800}})
    {
        ColorSpaceConverterCustomCoefficients t;
        t.coefficient[8] = row.coefficient;
        t.coefficient[9] = row.coefficient;
        ASSERT_TRUE(card.SetColorSpaceCustomCoefficients12Bit(t, KVX3_CHANNEL8));
        EXPECT_EQ(peek(kCoeff910[7], 0x1FFF, 0), row.field) << row.coefficient;
        // The second coefficient needs no split: its 13 bits lie together from bit 14, which puts
        // its upper 11 bits at bit 16, as in the 10-bit form.
        EXPECT_EQ(peek(kCoeff910[7], 0x7FFC000, 14), row.coefficient);
        ColorSpaceConverterCustomCoefficients r;
        ASSERT_TRUE(card.GetColorSpaceCustomCoefficients12Bit(r, KVX3_CHANNEL8));
        EXPECT_EQ(r.coefficient[8], row.coefficient);
        EXPECT_EQ(r.coefficient[9], row.coefficient);
    }

    // The first failed access ends the transfer.
    mBoard->ResetCounters();
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    EXPECT_FALSE(card.SetColorSpaceCustomCoefficients(c, KVX3_CHANNEL2));
    // Exactly one write, the failed one, shows that the remaining coefficient words were not
    // attempted.
    EXPECT_EQ(writes(), 1u);
    EXPECT_FALSE(card.SetColorSpaceCustomCoefficients(c, KVX3Channel(8)));
    EXPECT_FALSE(card.GetColorSpaceCustomCoefficients12Bit(back, KVX3Channel(8)));
}

TEST_F(CscConverterTest, ModelsWithoutConvertersOrWithoutTheEnhancedOne)
{
    // Every model the board knows has enhanced converters; the others are refused by their tables.
    CKVX3Card closed;
    EXPECT_FALSE(closed.SetColorSpaceMethod(KVX3_CSC_METHOD_BASIC, KVX3_CHANNEL1));
    KVX3ColorSpaceMethod method = KVX3_CSC_METHOD_ENHANCED;
    EXPECT_FALSE(closed.GetColorSpaceMethod(method, KVX3_CHANNEL1));
    EXPECT_EQ(method, KVX3_CSC_METHOD_NONE);
}

}  // namespace cscconvertertest
