// Device status, firmware stamp, die readings and the register access services on the
// simulated board.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"


namespace {

// Counted after the RS-422 calls to show that they fail without writing a register.
constexpr uint32_t kStatusWriteReq = 48;

class StatusTest : public drivertest::CardRegisterTest
{
};

// The stamps are packed decimal, one digit per hex digit: 0x20231231 is 2023, 12, 31. The bad rows
// cover a year that is too early, a month of 13 with day 0, and a digit that is not decimal.
TEST_F(StatusTest, FirmwareDateAndTimeStamps)
{
    CKVX3Card card(0);
    struct DateCase
    {
        uint32_t raw;
        bool ok;
        uint16_t year, month, day;
    };
    for (const DateCase& c : {DateCase{0x20231231, true, 2023, 12, 31}, DateCase{0x20101231, false, 2010, 12, 31},
                              DateCase{0x20231300, false, 2023, 13, 0}, DateCase{0x2023123A, false, 0, 0, 0}})
    {
        ASSERT_TRUE(mBoard->Poke(88, c.raw));
        uint16_t y = 1, m = 1, d = 1;
        EXPECT_EQ(card.GetRunningFirmwareDate(y, m, d), c.ok) << std::hex << c.raw;
        // A date that is out of range is still decoded into the outputs, so those rows compare
        // them. For the word with the digit A the output values are left unchecked.
        if (c.raw != 0x2023123A)
        {
            EXPECT_EQ(y, c.year);
            EXPECT_EQ(m, c.month);
            EXPECT_EQ(d, c.day);
        }
    }
    // The first word has hour 24, the second has 5A as its minutes.
    for (uint32_t bad : {0x00240000u, 0x00235A00u})
    {
        ASSERT_TRUE(mBoard->Poke(89, bad));
        uint16_t h, m, s;
        EXPECT_FALSE(card.GetRunningFirmwareTime(h, m, s)) << std::hex << bad;
    }
    ASSERT_TRUE(mBoard->Poke(88, 0x20231231));
    ASSERT_TRUE(mBoard->Poke(89, 0x00070509));
    std::string date = "x", time = "y";
    ASSERT_TRUE(card.GetRunningFirmwareDate(date, time));
    EXPECT_EQ(date, "2023/12/31");
    EXPECT_EQ(time, "07:05:09");
    // The date register is still valid here. One bad time is enough to empty both strings, so a
    // caller does not get half a stamp.
    ASSERT_TRUE(mBoard->Poke(89, 0x00240000));
    EXPECT_FALSE(card.GetRunningFirmwareDate(date, time));
    EXPECT_EQ(date + time, "");
}

TEST_F(StatusTest, DieTemperatureAndVoltage)
{
    CKVX3Card card(0);
    // Register 119 holds both readings: temperature from bit 6, voltage from bit 22.
    ASSERT_TRUE(mBoard->Poke(119, (600u << 6) | (0x3FFu << 22)));
    // 600 x 503.975 / 1024 is 295.298 kelvin. Less 273.15 that is 22.148 Celsius, then 71.866
    // Fahrenheit; 1.8 times the kelvin value is 531.536 Rankine. The scale number is the index.
    const double expected[] = {22.148, 71.866, 295.298, 531.536};
    for (uint32_t scale = 0; scale < 4; ++scale)
    {
        double value = 0;
        ASSERT_TRUE(card.GetDieTemperature(value, KVX3DieTempScale(scale)));
        EXPECT_NEAR(value, expected[scale], 0.001) << scale;
    }
    // The nonzero start shows that an unknown scale sets the output to 0 as well as failing.
    double value = 7;
    EXPECT_FALSE(card.GetDieTemperature(value, KVX3DieTempScale(4)));
    EXPECT_EQ(value, 0.0);
    ASSERT_TRUE(card.GetDieVoltage(value));
    // The raw voltage is 0x3FF, and 1023 x 3 / 1024 is exactly this value.
    EXPECT_DOUBLE_EQ(value, 2.9970703125);
}

TEST_F(StatusTest, ProgramStatusReportsAFailedRead)
{
    CKVX3Card card(0);
    SSC_GET_FIRMWARE_PROGRESS_STRUCT status;
    ASSERT_TRUE(mBoard->Poke(10368, 100));
    ASSERT_TRUE(card.GetProgramStatus(&status));
    EXPECT_EQ(status.totalSize, 100u);
    // One unreadable register out of the set fails the whole call, and the state comes back as 5.
    ASSERT_TRUE(mBoard->FailRegister(10370, 1, EIO));
    EXPECT_FALSE(card.GetProgramStatus(&status));
    EXPECT_EQ(status.state, 5u);
}

TEST_F(StatusTest, ProductHasNoRS422AndNoPackageRevision)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    // Valid starting values make it visible that the failing parity getter overwrites its output
    // with the invalid marker.
    KVX3_RS422_PARITY parity = KVX3_RS422_NO_PARITY;
    KVX3_RS422_BAUD_RATE rate = KVX3_RS422_BAUD_RATE_9600;
    EXPECT_FALSE(card.SetRS422Parity(KVX3_CHANNEL1, KVX3_RS422_EVEN_PARITY));
    EXPECT_FALSE(card.GetRS422Parity(KVX3_CHANNEL1, parity));
    EXPECT_EQ(parity, KVX3_RS422_PARITY_INVALID);
    EXPECT_FALSE(card.SetRS422BaudRate(KVX3_CHANNEL1, KVX3_RS422_BAUD_RATE_19200));
    EXPECT_FALSE(card.GetRS422BaudRate(KVX3_CHANNEL1, rate));
    uint32_t revision = 9;
    EXPECT_FALSE(card.GetRunningFirmwarePackageRevision(revision));
    EXPECT_EQ(revision, 0u);
    EXPECT_EQ(mBoard->RequestCount(kStatusWriteReq), 0u);
}

TEST_F(StatusTest, PeerToPeerByPciDeviceId)
{
    CKVX3Card card(0);
    // Register 10371 supplies the PCI device id. The answers depend on it: 0xEB0B can transfer but
    // is not a target, 0xDB07 is a target.
    ASSERT_TRUE(mBoard->Poke(10371, 0xEB0B));
    EXPECT_TRUE(card.SupportsP2PTransfer());
    EXPECT_FALSE(card.SupportsP2PTarget());
    ASSERT_TRUE(mBoard->Poke(10371, 0xDB07));
    EXPECT_TRUE(card.SupportsP2PTarget());
}

TEST_F(StatusTest, BatchWriteAndItsFallback)
{
    CKVX3Card card(0);
    // An empty list is a success.
    EXPECT_TRUE(card.WriteRegisters({}));
    // The middle entry is masked: 0xAB shifted by 8 under mask 0xFF00 stores 0xAB00.
    const KVX3RegisterWrites writes = {KVX3RegInfo(300, 1), KVX3RegInfo(301, 0xAB, 0xFF00, 8), KVX3RegInfo(302, 3)};
    ASSERT_TRUE(card.WriteRegisters(writes));
    uint32_t value = 0;
    mBoard->Peek(301, value);
    EXPECT_EQ(value, 0xAB00u);
    // The driver refuses the batch: single writes, the second of which fails.
    for (uint32_t reg : {300u, 302u})
        mBoard->Poke(reg, 0);
    // Request 255 is the batch write. Refusing it once sends the card to single writes, which
    // carry on past the failing register 301: 300 and 302 still get their values, but the call
    // returns false.
    ASSERT_TRUE(mBoard->FailRequests(255, 1, EIO));
    ASSERT_TRUE(mBoard->FailRegister(301, 1, EIO));
    clearReports();
    EXPECT_FALSE(card.WriteRegisters(writes));
    mBoard->Peek(300, value);
    EXPECT_EQ(value, 1u);
    mBoard->Peek(302, value);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(countReports("::WriteRegisters: Failed: setRegsParams: ", ORVU_DebugSeverity_Error), 1u) << allReports();
    // A card that was never opened refuses the list.
    CKVX3Card closed;
    EXPECT_FALSE(closed.WriteRegisters(writes));
}

TEST_F(StatusTest, BankSelectAndVirtualData)
{
    CKVX3Card card(0);
    // Register 400 selects the bank and 401 is the banked data. Reading with bank 2 returns the
    // stored value, and bank 3 must give something else, so the selection is part of the access.
    ASSERT_TRUE(card.BankSelectWriteRegister(KVX3RegInfo(400, 2), KVX3RegInfo(401, 0x1234)));
    KVX3RegInfo target(401, 0);
    ASSERT_TRUE(card.BankSelectReadRegister(KVX3RegInfo(400, 2), target));
    EXPECT_EQ(target.registerValue, 0x1234u);
    KVX3RegInfo other(401, 0);
    ASSERT_TRUE(card.BankSelectReadRegister(KVX3RegInfo(400, 3), other));
    EXPECT_NE(other.registerValue, 0x1234u);

    const char blob[] = "tagged";
    // The size includes the terminating zero, which the string comparison after the read depends
    // on.
    ASSERT_TRUE(card.WriteVirtualData(0x41424344, blob, sizeof(blob)));
    char back[sizeof(blob)] = {};
    ASSERT_TRUE(card.ReadVirtualData(0x41424344, back, sizeof(back)));
    EXPECT_STREQ(back, "tagged");
}

TEST_F(StatusTest, MailboxAndWindowAddresses)
{
    CKVX3Card card(0);
    // The driver answers 0 while another running process holds the lock, 1 when it grants it.
    ASSERT_TRUE(mBoard->Poke(10459, uint32_t(getppid())));
    // The parent's process id stands for a live owner other than this test.
    EXPECT_FALSE(card.AcquireMailBoxLock());
    ASSERT_TRUE(mBoard->Poke(10459, 0));
    EXPECT_TRUE(card.AcquireMailBoxLock());
    ASSERT_TRUE(mBoard->FailRegister(10459, 1, EIO));
    EXPECT_FALSE(card.AcquireMailBoxLock());

    uint32_t* base = nullptr;
    ASSERT_TRUE(card.GetBaseAddress(&base));
    ASSERT_TRUE(card.SetPCIAccessFrame(KVX3_CHANNEL2, 3, false));
    uint32_t* frame = nullptr;
    ASSERT_TRUE(card.GetBaseAddress(KVX3_CHANNEL2, &frame));
    // The pointers are cast to bytes because uint32_t pointers would subtract in units of four.
    // Frame 3 lies three frame buffer sizes above the base.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(frame) - reinterpret_cast<uint8_t*>(base),
              ptrdiff_t(3) * card.GetFrameBufferSize());
    // The frame number equal to the count is one past the last. Setting it is accepted; the
    // refusal comes when the address is asked for.
    ASSERT_TRUE(card.SetPCIAccessFrame(KVX3_CHANNEL2, card.GetNumFrameBuffers(), false));
    EXPECT_FALSE(card.GetBaseAddress(KVX3_CHANNEL2, &frame));

    uint32_t* regs = nullptr;
    uint32_t* reg50 = nullptr;
    ASSERT_TRUE(card.GetRegisterBaseAddress(0, &regs));
    ASSERT_TRUE(card.GetRegisterBaseAddress(50, &reg50));
    // Registers are four bytes wide, so register 50 is 200 bytes in. Reading through that pointer
    // gives the device id.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(reg50) - reinterpret_cast<uint8_t*>(regs), 200);
    EXPECT_EQ(*reg50, 0x10922400u);
    uint32_t* past = nullptr;
    EXPECT_FALSE(card.GetRegisterBaseAddress(16384, &past));
    EXPECT_EQ(past, nullptr);
}

}  // namespace
