// Firmware packages on the simulated board's NOR chip: MCS files built by srec_cat programmed
// partition by partition, the SOC partitions alone, whole-flash images, and the chip's bytes
// read back from its own file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3pexaflashprogram.h"
#include "mcspackage.h"
#include "kvx3sim/flashchip.h"
#include "kvx3virtualregisters.h"

namespace {

// A small package layout on the board's 64 MiB chip: main block of 4 sectors in bank 0, the
// information block 3 sectors below the end of bank 1, SOC1 and SOC2 blocks of 2 sectors at
// the start of banks 2 and 3. Records the warm-boot reload request.
class PackageProgrammer : public CKVX3PexaFlashProgram
{
public:
    explicit PackageProgrammer(uint16_t index) : CKVX3PexaFlashProgram(index)
    {
        mainSectorCount = 4;
        soc1SectorCount = soc2SectorCount = 2;
        mcsInfoOffset = bankSize - 3 * sectorSize;
        soc1Offset = soc2Offset = 0;
        SetQuietMode();
    }
    bool SetWarmBootFirmwareReload(bool enable) override
    {
        reloadRequested = enable;
        return true;
    }
    bool reloadRequested = false;
};

std::vector<uint8_t> patternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(seed + i * 7 + (i >> 8));
    return out;
}

class FlashPackageTest : public drivertest::SimBoardFixture
{
protected:
    // Builds an MCS package with srec_cat from (linear address, bytes) parts, in that order.
    std::string package(const std::string& name, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& parts)
    {
        return mcspackage::build(mDir, name, parts);
    }

    std::vector<uint8_t> erased(size_t count) { return std::vector<uint8_t>(count, 0xFF); }

    bitfilegen::TempDir mDir;
};

}  // namespace

TEST_F(FlashPackageTest, WholePackageGoesToItsBlocksInFileOrder)
{
    const auto main = patternBytes(1023, 1);
    const std::string infoText = "package 7 built today";
    const std::vector<uint8_t> info(infoText.begin(), infoText.end());
    const auto soc1a = patternBytes(1024, 3);
    const auto soc1b = patternBytes(600, 5);
    // The information partition loads at 0x40, yet goes to the start of its block.
    const std::string path = package("whole", {{0x0, main}, {0x01000040, info}, {0x02000000, soc1a}, {0x02020000, soc1b}});
    kvx3sim::WriteFlashContents(mFolder, 0, 0x2010400, {0x00});  // stale byte in SOC1

    PackageProgrammer programmer(0);
    const uint32_t bankSize = programmer.bankSize;
    ASSERT_TRUE(programmer.SetMCSFile(path));
    programmer.quiet = false;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(programmer.ProgramFromMCS(true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(programmer.bankSize, bankSize) << "the partitions' sizes do not replace the bank size";
    EXPECT_EQ(programmer.partitionSize, soc1b.size());
    EXPECT_TRUE(programmer.reloadRequested);

    // Partition counters 0 to 3 in file order, the SOC blocks erased once.
    size_t at = 0;
    for (const char* line : {"Erase Main Bitfile Bank", "Partition 0 program status: 100%", "Erase Package Info Block",
                             "Partition 1 program status: 100%", "Erase SOC Bank 1", "Erase SOC Bank 2",
                             "Partition 2 program status: 100%", "Partition 3 program status: 100%"})
    {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found;
    }
    EXPECT_EQ(out.find("Erase SOC Bank 1", out.find("Erase SOC Bank 1") + 1), std::string::npos);

    // A 1023-byte partition takes two pages, its last byte erased.
    EXPECT_EQ(flashBytes(0, main.size()), main);
    EXPECT_EQ(flashBytes(main.size(), 1), erased(1));
    EXPECT_EQ(flashBytes(0x1000000 + programmer.mcsInfoOffset, info.size()), info);
    // A 1024-byte partition takes three pages, the third all 0xFF.
    EXPECT_EQ(flashBytes(0x2000000, soc1a.size()), soc1a);
    EXPECT_EQ(flashBytes(0x2000000 + 1024, 512), erased(512));
    EXPECT_EQ(flashBytes(0x2020000, soc1b.size()), soc1b);
    EXPECT_EQ(flashBytes(0x2010400, 1), erased(1)) << "the SOC1 block was erased";

    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(status & 0x9C, 0x9Cu) << "write-protected";
    EXPECT_EQ(bank, 0u);
}

TEST_F(FlashPackageTest, SOC1PartitionRunningPastItsBankContinuesInSOC2)
{
    // 0x2FFFE00 + 0x300: one page at the end of bank 2, the rest at the start of bank 3.
    const auto soc = patternBytes(0x300, 9);
    const std::string path = package("cross", {{0x0, patternBytes(16, 1)}, {0x02FFFE00, soc}});
    PackageProgrammer programmer(0);
    programmer.soc1SectorCount = 0;  // leaves the end of bank 2 as it is: erased
    ASSERT_TRUE(programmer.SetMCSFile(path));
    ASSERT_TRUE(programmer.ProgramFromMCS(true));
    EXPECT_EQ(flashBytes(0x2FFFE00, 0x200), std::vector<uint8_t>(soc.begin(), soc.begin() + 0x200));
    EXPECT_EQ(flashBytes(0x3000000, 0x100), std::vector<uint8_t>(soc.begin() + 0x200, soc.end()));
    EXPECT_EQ(flashBytes(0x3000100, 0x100), erased(0x100));
}

TEST_F(FlashPackageTest, VerifyCatchesAChipThatDoesNotHoldThePartition)
{
    const auto soc = patternBytes(2048, 4);
    const std::string path = package("bad", {{0x0, patternBytes(64, 1)}, {0x02000000, soc}});
    ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::StuckBit, 0x2000000 + 400, 0x02));
    PackageProgrammer programmer(0);
    ASSERT_TRUE(programmer.SetMCSFile(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.ProgramFromMCS(true));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Error 100 E("), std::string::npos) << errors;
    EXPECT_NE(errors.find("Verify Error"), std::string::npos) << errors;
    EXPECT_FALSE(programmer.reloadRequested);

    // Without the full verify the same package is programmed and reported done.
    ASSERT_TRUE(programmer.SetMCSFile(path));
    EXPECT_TRUE(programmer.ProgramFromMCS(false));
}

TEST_F(FlashPackageTest, SOCPartitionsAlone)
{
    const auto main = patternBytes(256, 2);
    const auto soc1 = patternBytes(700, 6);
    const auto soc2 = patternBytes(300, 8);
    const std::string path = package("soc", {{0x0, main}, {0x02000000, soc1}, {0x03000000, soc2}});
    kvx3sim::WriteFlashContents(mFolder, 0, 0, {0x12, 0x34});
    PackageProgrammer programmer(0);
    ASSERT_TRUE(programmer.SetMCSFile(path));
    ASSERT_TRUE(programmer.ProgramSOC(true));
    EXPECT_EQ(flashBytes(0, 2), (std::vector<uint8_t>{0x12, 0x34})) << "the main block stays";
    EXPECT_EQ(flashBytes(0x2000000, soc1.size()), soc1);
    EXPECT_EQ(flashBytes(0x3000000, soc2.size()), soc2);
    EXPECT_FALSE(programmer.reloadRequested);

    // A package without SOC partitions erases both blocks, programs nothing, protects the chip.
    const std::string bare = package("bare", {{0x0, main}});
    ASSERT_TRUE(programmer.SetMCSFile(bare));
    ASSERT_TRUE(programmer.ProgramSOC(false));
    EXPECT_EQ(flashBytes(0x2000000, 16), erased(16));
    EXPECT_EQ(flashBytes(0x3000000, 16), erased(16));
    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(status & 0x9C, 0x9Cu);
    EXPECT_EQ(bank, 0u);
}

TEST_F(FlashPackageTest, RefusalsEraseNothing)
{
    kvx3sim::WriteFlashContents(mFolder, 0, 0x2000000, {0x00});
    PackageProgrammer programmer(0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.ProgramFromMCS());
    EXPECT_FALSE(programmer.ProgramSOC());
    EXPECT_FALSE(programmer.SetMCSFile(mDir.file("missing.mcs")));
    EXPECT_FALSE(programmer.ProgramSOC());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MCS bitfile not open\nMCS bitfile not open\nMCS bitfile not open\n");
    EXPECT_EQ(flashBytes(0x2000000, 1), std::vector<uint8_t>{0x00});

    std::vector<uint8_t> image(programmer.flashSize + 1, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.FullProgram(image));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(flashBytes(0x2000000, 1), std::vector<uint8_t>{0x00}) << "an image larger than the chip is refused";

    // A SOC partition with a corrupt record fails the package before its blocks are erased.
    const std::string path = package("corrupt", {{0x0, patternBytes(64, 1)}, {0x02000000, patternBytes(64, 2)}});
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    const size_t record = lines.find(":020000040200F8");
    ASSERT_NE(record, std::string::npos);
    lines[lines.find('\n', record) + 12] ^= 1;  // a data digit: the checksum no longer holds
    std::ofstream(path) << lines;
    ASSERT_TRUE(programmer.SetMCSFile(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.ProgramSOC());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Partition 2 is empty or corrupt"), std::string::npos);
    EXPECT_EQ(flashBytes(0x2000000, 1), std::vector<uint8_t>{0x00});

    CKVX3PexaFlashProgram closed;
    image.resize(16);
    EXPECT_FALSE(closed.FullProgram(image));
}

TEST_F(FlashPackageTest, FullImageOnASmallChip)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));  // 16 MiB
    kvx3sim::WriteFlashContents(mFolder, 0, 0x800000, {0x00});
    PackageProgrammer programmer(0);
    std::vector<uint8_t> image = patternBytes(300, 11);
    ASSERT_TRUE(programmer.FullProgram(image));
    EXPECT_TRUE(programmer.reloadRequested);
    EXPECT_EQ(flashBytes(0, 300), image);
    EXPECT_EQ(flashBytes(300, 212), erased(212)) << "two pages, the rest erased";
    EXPECT_EQ(flashBytes(0x800000, 1), erased(1)) << "the whole chip was erased";
    uint32_t value = 0;
    EXPECT_TRUE(mBoard->Peek(kVRegFlashSize, value));
    EXPECT_EQ(value, 2u);
}

TEST_F(FlashPackageTest, ACorruptLaterPartitionRefusesThePackageBeforeAnyErase)
{
    const auto main = patternBytes(700, 1);
    const std::string infoText = "package 8";
    const std::vector<uint8_t> info(infoText.begin(), infoText.end());
    const std::string path = package("late", {{0x0, main}, {0x01000000, info}, {0x02000000, patternBytes(900, 3)}});
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    const size_t record = lines.find(":020000040200F8");
    ASSERT_NE(record, std::string::npos);
    lines[lines.find('\n', record) + 12] ^= 1;  // the last partition's first data record
    std::ofstream(path) << lines;

    // What the main, information and SOC1 blocks hold before.
    kvx3sim::WriteFlashContents(mFolder, 0, 0x10, {0x00});
    PackageProgrammer programmer(0);
    kvx3sim::WriteFlashContents(mFolder, 0, 0x1000000 + programmer.mcsInfoOffset, {0x01});
    kvx3sim::WriteFlashContents(mFolder, 0, 0x2000010, {0x02});
    ASSERT_TRUE(programmer.SetMCSFile(path));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(programmer.ProgramFromMCS(true));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Partition 2 is empty or corrupt: GetPartition: partition 0x0200: bad checksum"),
              std::string::npos)
        << errors;
    EXPECT_EQ(flashBytes(0x10, 1), std::vector<uint8_t>{0x00}) << "the main block was not erased";
    EXPECT_EQ(flashBytes(0x1000000 + programmer.mcsInfoOffset, 1), std::vector<uint8_t>{0x01});
    EXPECT_EQ(flashBytes(0x2000010, 1), std::vector<uint8_t>{0x02});
    EXPECT_FALSE(programmer.reloadRequested);
}
