// LUT banks, enables, plane select, colour-correction mode and saturation on the simulated
// board (LUT version 2 on every model the board knows).
#include <gtest/gtest.h>

#include "lutfixture.h"
#include "kvx3card.h"
#include "kvx3csclut.h"

namespace lutbankstest {

// The tests open a card object on a simulated board, call its LUT control setters and compare the
// bits left in registers 376, 68 and 69, read with peek as register, mask and shift. The getters
// are then asked for the same state, so a setter and getter that agree on a wrong bit position
// still fail against the raw register. Poke, FailRegister and FailRequests prepare contents or
// make coming accesses fail. Register state carries over between the steps of a test, so the order
// of its calls matters.
constexpr uint32_t kReqWriteRegister = 48;

class LutBankTest : public drivertest::LutCardTest
{
};

// A host access value is twice the LUT index plus the bank: 5 is index 2 (LUT 3), bank 1. Register
// 376 keeps one such bank bit per LUT from bit 8 up, and the output banks in the same layout from
// bit 16 up.
TEST_F(LutBankTest, OutputAndHostAccessBanksAreBitsOf376)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank(5)));
    EXPECT_EQ(peek(376, 0xFF00, 8), 1u << 2) << "LUT 3 bank 1: bit 10";
    KVX3ColorCorrectionHostAccessBank bank{};
    ASSERT_TRUE(card.GetLUTV2HostAccessBank(bank, KVX3_CHANNEL3));
    EXPECT_EQ(uint32_t(bank), 5u);
    // LUT 1's bit is still clear, which gives 2 * 0 + 0 = 0.
    ASSERT_TRUE(card.GetColorCorrectionHostAccessBank(bank, KVX3_CHANNEL1));
    EXPECT_EQ(uint32_t(bank), 0u);
    ASSERT_TRUE(card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(14)));
    EXPECT_EQ(peek(376, 0xFF00, 8), 1u << 2) << "bank 0 of LUT 8 clears bit 15";
    // 15 is LUT 8 bank 1, bit 15, seen as bit 7 after the shift; LUT 3's bit 10 must survive the
    // write.
    ASSERT_TRUE(card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(15)));
    EXPECT_EQ(peek(376, 0xFF00, 8), (1u << 2) | (1u << 7));
    EXPECT_FALSE(card.SetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank(16)));
    EXPECT_FALSE(card.SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank(16)));
    EXPECT_FALSE(card.GetLUTV2HostAccessBank(bank, KVX3Channel(8)));

    ASSERT_TRUE(card.SetColorCorrectionOutputBank(KVX3_CHANNEL6, 1));
    EXPECT_EQ(peek(376, 1u << 21, 21), 1u) << "channel 5 has no version-1 bank; version 2 takes it";
    uint32_t out = 9;
    ASSERT_TRUE(card.GetColorCorrectionOutputBank(KVX3_CHANNEL6, out));
    EXPECT_EQ(out, 1u);
    ASSERT_TRUE(card.SetLUTV2OutputBank(KVX3_CHANNEL1, 1));
    ASSERT_TRUE(card.GetLUTV2OutputBank(KVX3_CHANNEL1, out));
    EXPECT_EQ(out, 1u);
    // Bits 0 and 5 together make 0x21: choosing a bank for channel 1 keeps the one chosen for
    // channel 6.
    EXPECT_EQ(peek(376, 0xFF0000, 16), 0x21u);
    EXPECT_FALSE(card.SetLUTV2OutputBank(KVX3Channel(8), 1));
}

// A failed read of channel 0 leaves the value; other channels store bit 0.
TEST_F(LutBankTest, HostAccessBankReadFailures)
{
    CKVX3Card card(0);
    // Starting from 9 tells an untouched value from a computed one: channel 4 ends at 2 * 3 + 0 =
    // 6 even though its call returns false.
    KVX3ColorCorrectionHostAccessBank bank = KVX3ColorCorrectionHostAccessBank(9);
    ASSERT_TRUE(mBoard->FailRegister(376, 1, EIO));
    EXPECT_FALSE(card.GetLUTV2HostAccessBank(bank, KVX3_CHANNEL1));
    EXPECT_EQ(uint32_t(bank), 9u);
    ASSERT_TRUE(mBoard->FailRegister(376, 1, EIO));
    EXPECT_FALSE(card.GetLUTV2HostAccessBank(bank, KVX3_CHANNEL4));
    EXPECT_EQ(uint32_t(bank), 6u);
}

// Channels share two registers here: 1 uses 68, while 2, 6 and 8 use 69. Saturation takes the low
// 10 bits and the mode bits 17 and 18, so a write through one channel shows through another.
TEST_F(LutBankTest, ModeSaturationControlSelectAndPlane)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetColorCorrectionSaturation(KVX3_CHANNEL6, 0x1FF));
    EXPECT_EQ(peek(69, 0x3FF, 0), 0x1FFu);
    ASSERT_TRUE(card.SetColorCorrectionSaturation(KVX3_CHANNEL1, 0x2AA));
    EXPECT_EQ(peek(68, 0x3FF, 0), 0x2AAu);
    ASSERT_TRUE(card.SetColorCorrectionMode(KVX3_CHANNEL1, KVX3_CCMODE_3WAY));
    ASSERT_TRUE(card.SetColorCorrectionMode(KVX3_CHANNEL2, KVX3_CCMODE_YCbCr));
    EXPECT_EQ(peek(68, 0x60000, 17), 3u);
    EXPECT_EQ(peek(69, 0x60000, 17), 2u);
    KVX3ColorCorrectionMode mode = KVX3_CCMODE_OFF;
    // Channel 8 was given no mode; it reports the one written through channel 2.
    ASSERT_TRUE(card.GetColorCorrectionMode(KVX3_CHANNEL8, mode));
    EXPECT_EQ(mode, KVX3_CCMODE_YCbCr);
    uint32_t saturation = 0;
    // This saturation came in through channel 6 and must outlast the mode write to the same
    // register.
    ASSERT_TRUE(card.GetColorCorrectionSaturation(KVX3_CHANNEL2, saturation));
    EXPECT_EQ(saturation, 0x1FFu);
    EXPECT_FALSE(card.SetColorCorrectionMode(KVX3Channel(8), KVX3_CCMODE_RGB));
    EXPECT_FALSE(card.GetColorCorrectionSaturation(KVX3Channel(8), saturation));

    ASSERT_TRUE(card.SetLUTControlSelect(KVX3_LUTCONTROL_3_4));
    EXPECT_EQ(peek(68, 1u << 29, 29), 1u);
    KVX3LUTControlSelect select = KVX3_LUTCONTROL_1_2;
    ASSERT_TRUE(card.GetLUTControlSelect(select));
    EXPECT_EQ(select, KVX3_LUTCONTROL_3_4);

    EXPECT_TRUE(card.Has12BitLUTSupport());
    ASSERT_TRUE(card.Set12BitLUTPlaneSelect(KVX3_LUTPLANE_GREEN));
    EXPECT_EQ(peek(376, 0x3000000, 24), 2u);
    KVX3LUTPlaneSelect plane = KVX3_LUTPLANE_RED;
    ASSERT_TRUE(card.Get12BitLUTPlaneSelect(plane));
    EXPECT_EQ(plane, KVX3_LUTPLANE_GREEN);
}

TEST_F(LutBankTest, WithoutTwelveBitLUTsThePlaneSelectIsRefused)
{
    addBoard(1, 0x10922401);
    CKVX3Card card(1);
    ASSERT_TRUE(card.IsOpen());
    auto board = kvx3sim::Board::Open(mFolder, 1);
    // The log is emptied after the card is opened, so that the check below covers the plane select
    // calls alone.
    board->ResetCounters();
    EXPECT_FALSE(card.Has12BitLUTSupport());
    EXPECT_FALSE(card.Set12BitLUTPlaneSelect(KVX3_LUTPLANE_RED));
    KVX3LUTPlaneSelect plane = KVX3_LUTPLANE_BLUE;
    EXPECT_FALSE(card.Get12BitLUTPlaneSelect(plane));
    EXPECT_EQ(plane, KVX3_LUTPLANE_BLUE);
    for (const kvx3sim::LogEntry& e : board->Log())
        EXPECT_NE(e.code & 0xFF, kReqWriteRegister);
    // A failed read of the mode bit is no support either.
    ASSERT_TRUE(mBoard->FailRegister(376, 1, EIO));
    // The failure is armed before this card object exists, so the first read of 376 made through
    // it is the one that fails.
    CKVX3Card lutCard(0);
    EXPECT_FALSE(lutCard.Has12BitLUTSupport());
}

TEST_F(LutBankTest, EnableBitsAndTheirWarnings)
{
    CKVX3Card card(0);
    const std::string name = card.GetDisplayName();
    const std::string p = prefix(&card, "SetLUTEnable");
    // Bit 0 is the enable of LUT 1, so LUT 3 is switched below while another LUT is already on.
    ASSERT_TRUE(mBoard->Poke(376, 0x10000001));
    clearReports();
    ASSERT_TRUE(card.SetLUTEnable(true, KVX3_CHANNEL3));
    EXPECT_EQ(peek(376, 0xFF, 0), 0x05u);
    // The mask in the message holds the other enables, 0x0001, and not the resulting 0x0005. The
    // write is still made and the call succeeds.
    EXPECT_EQ(countReports(p + name + " Setting V2 LUT3 Enable bit: multiple Enable bits set: 0x0001",
                           ORVU_DebugSeverity_Warning), 1u)
        << allReports();
    // Repeating a state already set also succeeds, with a different warning.
    ASSERT_TRUE(card.SetLUTEnable(true, KVX3_CHANNEL3));
    EXPECT_EQ(countReports(p + name + " V2 LUT3 Enable bit already set", ORVU_DebugSeverity_Warning), 1u);
    clearReports();
    ASSERT_TRUE(card.SetLUTEnable(false, KVX3_CHANNEL3));
    EXPECT_EQ(peek(376, 0xFF, 0), 0x01u);
    EXPECT_EQ(countReports(p + name + " Clearing V2 LUT3 Enable bit: still has Enable bit(s) set: 0x0001",
                           ORVU_DebugSeverity_Warning), 1u)
        << allReports();
    ASSERT_TRUE(card.SetLUTEnable(false, KVX3_CHANNEL3));
    EXPECT_EQ(countReports(p + name + " V2 LUT3 Enable bit already clear", ORVU_DebugSeverity_Warning), 1u);

    clearReports();
    EXPECT_FALSE(card.SetLUTEnable(true, KVX3Channel(8)));
    EXPECT_EQ(countReports(p + "Bad LUT number (> 7): 8", ORVU_DebugSeverity_Error), 1u) << allReports();
    // This fails the next register write whichever register it goes to, so the error path is
    // reached with a valid LUT number.
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    EXPECT_FALSE(card.SetLUTEnable(true, KVX3_CHANNEL2));
    EXPECT_EQ(countReports(p + name + " WriteRegister kRegLUTV2Control failed, enable=1", ORVU_DebugSeverity_Error),
              1u)
        << allReports();
    // The 12-bit mode bit stays as the board has it.
    EXPECT_EQ(peek(376, 1u << 28, 28), 1u);
}

}  // namespace lutbankstest
