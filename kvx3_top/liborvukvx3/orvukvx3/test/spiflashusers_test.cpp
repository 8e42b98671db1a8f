// The AXI SPI flash's users end to end on a board made as 0x10710850: the MAC record, the
// package information text, a package built by srec_cat programmed and verified, the driver
// interface's package information, custom files, and a corrupt package refused whole with both
// chips left byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3pexaflashprogram.h"
#include "mcspackage.h"
#include "kvx3sim/spiflash.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSpiModel = 0x10710850;

Bytes pattern(size_t count, uint8_t seed)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(seed + i * 11 + (i >> 9));
    return out;
}

// An IP model, as the record operations require (the capability tables answer no for every
// model), with the main block a layout-5 card has: the tables give this model no register-flash
// layout of its own.
class SpiCardProgrammer : public CKVX3PexaFlashProgram
{
public:
    explicit SpiCardProgrammer(uint16_t index) : CKVX3PexaFlashProgram(index)
    {
        if (sectorSize)
            mainSectorCount = flashSize / sectorSize / 2;
        SetQuietMode();
    }
    bool IsIPDevice() override { return true; }
    bool SetWarmBootFirmwareReload(bool enable) override
    {
        reloadRequested = enable;
        return true;
    }
    bool reloadRequested = false;
};

// An IP model whose processor system is up (the board models none).
class IPCard : public CKVX3Card
{
public:
    bool IsIPDevice() override { return true; }
    bool IsMBSystemReady() override { return true; }
};

class SpiFlashUsersTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        mBoard.reset();
        addBoard(0, kSpiModel);
        mBoard = kvx3sim::Board::Open(mFolder, 0, nullptr);
        ASSERT_TRUE(mBoard);
    }

    Bytes fileBytes(const std::string& name, uint64_t offset, size_t count)
    {
        Bytes out(count);
        std::ifstream in(mBoard->Folder() + "/" + name, std::ios::binary);
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
        EXPECT_EQ(size_t(in.gcount()), count) << name;
        return out;
    }
    // A digest of a whole chip file: the hashes of its 1 MiB pieces.
    std::vector<size_t> fileDigest(const std::string& name)
    {
        std::ifstream in(mBoard->Folder() + "/" + name, std::ios::binary);
        std::vector<size_t> digest;
        std::string chunk(1 << 20, '\0');
        while (in.read(&chunk[0], std::streamsize(chunk.size())) || in.gcount())
            digest.push_back(std::hash<std::string>()(chunk.substr(0, size_t(in.gcount()))));
        return digest;
    }

    // An MCS package built by srec_cat from (linear address, bytes) parts.
    std::string package(const std::string& name, const std::vector<std::pair<uint32_t, Bytes>>& parts)
    {
        return mcspackage::build(mDir, name, parts);
    }

    // A package of a main bitfile, a boot loader, a kernel that runs across a 64 KiB segment
    // boundary (its first record at 0xFF00 of its segment) and a package information text.
    std::string standardPackage(const std::string& name)
    {
        const std::string bit = mDir.file(name + ".bit");
        EXPECT_TRUE(bitfilegen::generate({bitfilegen::spec(bit, "\"body\": 3000")}));
        mMain = bitfilegen::readFile(bit);
        mBoot = pattern(5000, 1);
        mKernel = pattern(600, 2);
        const std::string text = "ORVU build-77 pkg-12\n x 2026/12/17 y z 11:22:33";
        mInfo.assign(text.begin(), text.end());
        mInfo.push_back(0);
        return package(name, {{0, mMain}, {0x04000000, mBoot}, {0x0410FF00, mKernel}, {0x05F40000, mInfo}});
    }

    bitfilegen::TempDir mDir;
    Bytes mMain, mBoot, mKernel, mInfo;
};

MacAddr mac(std::initializer_list<uint8_t> bytes)
{
    MacAddr m;
    std::copy(bytes.begin(), bytes.end(), m.mac);
    return m;
}

}  // namespace

TEST_F(SpiFlashUsersTest, MacRecordAndInformationText)
{
    SpiCardProgrammer programmer(0);
    ASSERT_TRUE(programmer.spiFlash);
    EXPECT_FALSE(programmer.spiFlash->GetVerbosity()) << "quiet programmer, quiet flash";
    const MacAddr a = mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
    const MacAddr b = mac({0x02, 0x11, 0x22, 0x33, 0x44, 0x56});
    ASSERT_TRUE(programmer.ProgramMACAddresses(&a, &b));
    EXPECT_EQ(fileBytes("spiflash", 0x1F80000, 16),
              (Bytes{0x33, 0x22, 0x11, 0x02, 0, 0, 0x55, 0x44, 0x33, 0x22, 0x11, 0x02, 0, 0, 0x56, 0x44}));
    MacAddr ra, rb;
    ASSERT_TRUE(programmer.ReadMACAddresses(ra, rb));
    EXPECT_EQ(ra.AsString(), a.AsString());
    EXPECT_EQ(rb.AsString(), b.AsString());

    // A text followed by erased flash reads back as the text.
    ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(mFolder, 0, 0x1F40000, {'a', 'b', 'c'}));
    ASSERT_TRUE(programmer.ReadInfoString());
    EXPECT_EQ(programmer.infoString, "abc");

    // The base answers for every model that it has no IP interfaces: the records stay closed.
    CKVX3PexaFlashProgram plain(0);
    EXPECT_FALSE(plain.ReadMACAddresses(ra, rb));
    EXPECT_FALSE(plain.ProgramMACAddresses(&a, &b));
}

TEST_F(SpiFlashUsersTest, PackageProgrammedVerifiedAndItsInformationRead)
{
    const std::string path = standardPackage("pkg");
    SpiCardProgrammer programmer(0);
    ASSERT_TRUE(programmer.SetMCSFile(path));
    ASSERT_TRUE(programmer.ProgramFromMCS(true));
    EXPECT_TRUE(programmer.reloadRequested);
    EXPECT_EQ(fileBytes("flash", 0, mMain.size()), mMain) << "the main bitfile through the flash registers";
    EXPECT_EQ(fileBytes("spiflash", 0, mBoot.size()), mBoot);
    EXPECT_EQ(fileBytes("spiflash", mBoot.size(), 1), Bytes{0xFF});
    EXPECT_EQ(fileBytes("spiflash", 0x100000, mKernel.size()), mKernel);
    EXPECT_EQ(fileBytes("spiflash", 0x1F40000, mInfo.size()), mInfo);

    IPCard card;
    ASSERT_TRUE(card.Open(0));
    PACKAGE_INFO_STRUCT info;
    ASSERT_TRUE(card.GetPackageInformation(info));
    EXPECT_EQ(info.buildNumber, "build-77");
    EXPECT_EQ(info.packageNumber, "pkg-12");
    EXPECT_EQ(info.date, "2026/12/17");
    EXPECT_EQ(info.time, "11:22:33");

    // The SOC partitions alone, from another package.
    const Bytes boot = pattern(300, 9);
    const std::string soc = package("soc", {{0, mMain}, {0x04000000, boot}, {0x04100000, pattern(10, 8)},
                                            {0x05F40000, mInfo}});
    ASSERT_TRUE(programmer.SetMCSFile(soc));
    ASSERT_TRUE(programmer.ProgramSOC(true));
    EXPECT_EQ(fileBytes("spiflash", 0, boot.size()), boot);
    EXPECT_EQ(fileBytes("spiflash", boot.size(), 1), Bytes{0xFF}) << "the section was erased first";

    // The SOC partitions need no main bitfile beside them.
    const Bytes kernel = pattern(700, 5);
    const std::string socOnly = package("soconly", {{0x04000000, boot}, {0x04100000, kernel}, {0x05F40000, mInfo}});
    ASSERT_TRUE(programmer.SetMCSFile(socOnly));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(programmer.ProgramSOC(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fileBytes("spiflash", 0x100000, kernel.size()), kernel);
}

TEST_F(SpiFlashUsersTest, AFailedVerifyIsReportedInQuietMode)
{
    const std::string path = standardPackage("pkg");
    SpiCardProgrammer programmer(0);
    ASSERT_TRUE(programmer.SetMCSFile(path));
    // A bit of the kernel section that stays set where the kernel has it clear.
    const uint8_t clearBit = uint8_t(~mKernel[7] & (mKernel[7] + 1));
    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(mFolder, 0, kvx3sim::FlashFault::StuckBit, 0x100000 + 7, clearBit));
    const struct
    {
        bool whole;
        const char* text;
    } cases[] = {{true, "Verify Error\n"}, {false, "Verify failed\n"}};
    for (const auto& c : cases)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.whole ? programmer.ProgramFromMCS(true) : programmer.ProgramSOC(true));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "quiet";
        EXPECT_EQ(errors, c.text);
    }
}

TEST_F(SpiFlashUsersTest, CorruptOrIncompletePackagesLeaveBothChipsAsTheyWere)
{
    const std::string good = standardPackage("good");
    std::ifstream in(good);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    // A data digit of the last partition: its record's checksum no longer holds.
    const size_t record = lines.find(":0200000405F4");
    ASSERT_NE(record, std::string::npos);
    lines[lines.find('\n', record) + 12] ^= 1;
    const std::string corrupt = mDir.file("corrupt.mcs");
    std::ofstream(corrupt) << lines;
    const std::string noKernel = package("nokernel", {{0, mMain}, {0x04000000, mBoot}, {0x05F40000, mInfo}});
    const std::string tooLarge =
        package("large", {{0, mMain}, {0x04000000, pattern(0x80001, 3)}, {0x0410FF00, mKernel}, {0x05F40000, mInfo}});

    ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(mFolder, 0, 0, {0x00, 0x11}));
    ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0, {0x22}));
    const std::vector<size_t> spiBefore = fileDigest("spiflash");
    const std::vector<size_t> norBefore = fileDigest("flash");
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {corrupt, "Could not find mcs info in MCS file: GetPartition: partition 0x05F4: bad checksum"},
        {noKernel, "Could not find kernel data in MCS file"},
        {tooLarge, "Partition 0x0400 of 524289 bytes does not fit the 524288-byte SPI flash section 0"},
    };
    SpiCardProgrammer programmer(0);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(programmer.SetMCSFile(c.path));
        for (bool whole : {true, false})
        {
            testing::internal::CaptureStderr();
            EXPECT_FALSE(whole ? programmer.ProgramFromMCS(true) : programmer.ProgramSOC(true)) << c.reason;
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        }
        EXPECT_EQ(fileDigest("spiflash"), spiBefore) << c.reason;
        EXPECT_EQ(fileDigest("flash"), norBefore) << c.reason;
    }
    EXPECT_FALSE(programmer.reloadRequested);
}

TEST_F(SpiFlashUsersTest, CustomFilesAndModelsWithoutTheCore)
{
    SpiCardProgrammer programmer(0);
    const Bytes data = pattern(5000, 4);
    const std::string path = mDir.file("custom.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(mFolder, 0, 0x1FC0000, Bytes(0x20000, 0)));
    std::ostringstream messages;
    ASSERT_TRUE(programmer.ProgramCustom(path, 0x1FC0000, messages)) << messages.str();
    EXPECT_EQ(fileBytes("spiflash", 0x1FC0000, data.size()), data);
    EXPECT_EQ(fileBytes("spiflash", 0x1FC0000 + data.size(), 1), Bytes{0xFF});
    // Off a page boundary: the file lands whole and the erased start of its sector stays so.
    ASSERT_TRUE(programmer.ProgramCustom(path, 0x1FD0010, messages)) << messages.str();
    EXPECT_EQ(fileBytes("spiflash", 0x1FD0000, 16), Bytes(16, 0xFF));
    EXPECT_EQ(fileBytes("spiflash", 0x1FD0010, data.size()), data);
    EXPECT_EQ(fileBytes("spiflash", 0x1FD0010 + data.size(), 1), Bytes{0xFF});
    EXPECT_FALSE(programmer.ProgramCustom(path, 0x1FFF000, messages));
    EXPECT_NE(messages.str().find("runs past the end of the 33554432-byte flash"), std::string::npos) << messages.str();

    // The register path's models carry no core and never make an SPI flash.
    addBoard(1, 0x10922400);
    CKVX3PexaFlashProgram other(1);
    EXPECT_FALSE(other.spiFlash);
    EXPECT_TRUE(other.SetDeviceProperties());
    EXPECT_FALSE(other.spiFlash);
}
