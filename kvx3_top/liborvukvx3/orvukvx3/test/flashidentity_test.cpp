// MAC address records and their derivation from serial numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "driver_fixture.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3sim/flashchip.h"

namespace {

// Builds an address from a byte list in printed order. The list should give all six bytes, and no
// more, because the copy does not check its length.
MacAddr mac(std::initializer_list<uint8_t> bytes)
{
    MacAddr m;
    std::copy(bytes.begin(), bytes.end(), m.mac);
    return m;
}

// An IP model as far as the MAC record goes, with a serial number of the test's choosing.
class IPProgrammer : public CKVX3PexaFlashProgram
{
public:
    explicit IPProgrammer(uint16_t index) : CKVX3PexaFlashProgram(index) {}
    // The base class does not count the simulated board as an IP model and refuses the MAC record,
    // as the plain programmer in the tests below shows.
    bool IsIPDevice() override { return true; }
    // CheckAndFixMACs derives new addresses from this text, so a test sets the serial member
    // before calling it.
    bool GetSerialNumberString(std::string& text) override
    {
        text = serial;
        return true;
    }
    std::string serial;
};

using FlashIdentityTest = drivertest::SimBoardFixture;

}  // namespace

TEST(FlashIdentity, SerialForms)
{
    // Both addresses share b3 and b4 and differ in the last byte, a5 or b5. Each serial number
    // takes two consecutive addresses: demo0001 gives 00 and 01, demo0128 gives 2 * 127 = 0xFE and
    // 0xFF. ENG numbers start at 0, so ENG00127 ends in the same pair.
    struct Case
    {
        const char* serial;
        bool ok;
        uint8_t b3, b4, a5, b5;
        const char* warning;
    } cases[] = {
        {"demo0001", true, 0x88, 0x12, 0x00, 0x01, ""},
        {"demo0128", true, 0x88, 0x12, 0xFE, 0xFF, ""},
        {"demo0129", false, 0, 0, 0, 0, "WARNING: Outside serial numbers demo0001 to demo0128\n"},
        {"ENG00127", true, 0x88, 0x1B, 0xFE, 0xFF, ""},
        {"ENG00128", false, 0, 0, 0, 0, "WARNING: Outside serial numbers ENG00000 to ENG00127\n"},
        {"7KW00050", true, 0x42, 0xA0, 0x00, 0x01, ""},  // v = 20480
        {"7KW08242", false, 0, 0, 0, 0, "WARNING: Outside serial numbers 7KW00050 to 7KW08241\n"},
        {"4RV10250", true, 0x4B, 0x20, 0x00, 0x01, ""},  // w = 500 + 0x4B1E0C = 0x4B2000
        {"4RV50250", false, 0, 0, 0, 0, ""},
        {"4RV00249", false, 0, 0, 0, 0, "WARNING: Outside serial numbers range 250 to 8441\n"},
        {"XYZ123", false, 0, 0, 0, 0, "Unrecognized or unspecified serial number 'XYZ123'\n"},
        {"demoabcd", false, 0, 0, 0, 0, ""},
    };
    // No board index is given: deriving addresses from a serial number is computation on the text
    // alone.
    CKVX3PexaFlashProgram programmer;
    for (const Case& c : cases)
    {
        MacAddr a, b;
        testing::internal::CaptureStderr();
        EXPECT_EQ(programmer.MakeMACsFromSerial(c.serial, &a, &b), c.ok) << c.serial;
        // An empty warning is checked too, so 4RV50250 and demoabcd must be refused without
        // printing anything.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning) << c.serial;
        // The addresses carry no expectation for a refused serial number.
        if (!c.ok)
            continue;
        EXPECT_EQ(a.mac[1], CKVX3PexaFlashProgram::kMakerOUI[1]);
        EXPECT_EQ(a.mac[3], c.b3) << c.serial;
        EXPECT_EQ(a.mac[4], c.b4) << c.serial;
        EXPECT_EQ(a.mac[5], c.a5) << c.serial;
        EXPECT_EQ(b.mac[4], c.b4) << c.serial;
        EXPECT_EQ(b.mac[5], c.b5) << c.serial;
    }
    EXPECT_EQ(mac({2, 0x11, 0x22, 0x33, 0x44, 0x55}).AsString(), "0x02:0x11:0x22:0x33:0x44:0x55");
}

TEST_F(FlashIdentityTest, MacRecordRoundTripAndRepair)
{
    const MacAddr a = mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
    const MacAddr b = mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x56});
    // Each address takes eight bytes: its first four reversed, two zeros, then its last two
    // reversed. Read as little-endian words, the first address is 0x02112233 and 0x44550000.
    const std::vector<uint8_t> expected = {0x33, 0x22, 0x11, 0x02, 0, 0, 0x55, 0x44,
                                           0x33, 0x22, 0x11, 0x02, 0, 0, 0x56, 0x44};
    EXPECT_EQ(CKVX3PexaFlashProgram::MacRecordBytes(a, b), expected);

    IPProgrammer programmer(0);
    programmer.SetQuietMode();
    ASSERT_TRUE(programmer.ProgramMACAddresses(&a, &b));
    // The MAC block is bank 1, offset 0 on this layout.
    EXPECT_EQ(flashBytes(0x1000000, 16), expected);
    MacAddr readA, readB;
    ASSERT_TRUE(programmer.ReadMACAddresses(readA, readB));
    EXPECT_EQ(readA.AsString(), a.AsString());
    EXPECT_EQ(readB.AsString(), b.AsString());

    // Addresses without the maker's OUI are derived again from the serial number.
    programmer.serial = "XYZ";
    // The stored addresses have 0x11 where the maker's OUI has 0x4F, so a repair is due; an
    // unrecognised serial number leaves nothing to derive from and the call fails. Capturing
    // stderr keeps its message out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.CheckAndFixMACs());
    testing::internal::GetCapturedStderr();
    // Serial demo0002 is the second of its range, so its pair starts at 2 * (2 - 1) = 2 and ends
    // in 02 and 03.
    programmer.serial = "demo0002";
    ASSERT_TRUE(programmer.CheckAndFixMACs());
    ASSERT_TRUE(programmer.ReadMACAddresses(readA, readB));
    EXPECT_EQ(readA.AsString(), "0x02:0x4F:0x56:0x88:0x12:0x02");
    EXPECT_EQ(readB.AsString(), "0x02:0x4F:0x56:0x88:0x12:0x03");
    // The access count starts over here so that the limit below covers only the second
    // CheckAndFixMACs, which finds the right OUI and has nothing to write.
    kvx3sim::FlashAccessCount(mFolder, 0, true);
    EXPECT_TRUE(programmer.CheckAndFixMACs());
    EXPECT_LT(kvx3sim::FlashAccessCount(mFolder, 0), 100u) << "an intact record is only read";

    // The same board without the IP override: reading and programming the record are both refused.
    CKVX3PexaFlashProgram plain(0);
    EXPECT_FALSE(plain.ReadMACAddresses(readA, readB));
    EXPECT_FALSE(plain.ProgramMACAddresses(&a, &b));
}

TEST_F(FlashIdentityTest, PackageInformationText)
{
    // The chip has to be set before the programmer is constructed; the check of flashID confirms
    // that it was picked up.
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0x010220));
    IPProgrammer programmer(0);
    programmer.SetQuietMode();
    ASSERT_EQ(programmer.flashID, 0x010220u);
    // The information block is bank 1 at mcsInfoOffset.
    const uint32_t at = 0x1000000 + programmer.mcsInfoOffset;
    // The read stops at the first of three ends: an erased byte, a zero byte, or 64 words. Those
    // 64 words are 256 bytes, so 300 stored letters come back as 256.
    struct Case
    {
        std::vector<uint8_t> stored;
        std::string text;
    } cases[] = {
        {{'a', 'b', 'c'}, "abc"},                                 // erased bytes after the text
        {{'p', 'k', 'g', ' ', '1', 0, 'x', 'y'}, "pkg 1"},        // cut at the first zero byte
        {{'a', 'b', 'c', 'd', 0, 0, 0, 0, 'e', 'f'}, "abcd"},     // a zero word ends the read
        {std::vector<uint8_t>(300, 'z'), std::string(256, 'z')},  // at most 64 words
    };
    for (const Case& c : cases)
    {
        // 512 bytes of 0xFF cover the longest text and also wipe what the previous case left
        // behind.
        std::vector<uint8_t> record(512, 0xFF);
        std::copy(c.stored.begin(), c.stored.end(), record.begin());
        ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, at, record));
        ASSERT_TRUE(programmer.ReadInfoString());
        EXPECT_EQ(programmer.infoString, c.text);
    }
    // 9 is not a bank of this chip, so the check passes only if the call really fills in the
    // value.
    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(bank, 0u) << "bank 0 selected again";

    // Other chips and non-IP models have no such record.
    CKVX3PexaFlashProgram plain(0);
    EXPECT_FALSE(plain.ReadInfoString());
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0x20BA20));
    // A new programmer is needed after the change of chip. This one is an IP model, so the refusal
    // comes from the chip alone.
    IPProgrammer other(0);
    EXPECT_FALSE(other.ReadInfoString());
}
