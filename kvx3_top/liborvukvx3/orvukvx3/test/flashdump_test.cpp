// Flash dumps: S-records of a whole chip checked by srecord, the word dump, and the EDID as
// Intel hex read back by Python's intelhex.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3sim/edid.h"
#include "kvx3sim/flashchip.h"

namespace {

// Serves the words of an image instead of the chip (a whole 16 MiB chip read through the
// registers would take minutes); the read address restarts at 0 at every bank.
class ImageProgrammer : public CKVX3PexaFlashProgram
{
public:
    ImageProgrammer(uint16_t index, const std::vector<uint8_t>& image) : CKVX3PexaFlashProgram(index), mImage(image) {}
    bool ReadFlashWord(uint32_t address, uint32_t& value) override
    {
        // A read of address 0 marks the start of the next bank, so each bank must be read from 0
        // and its address 0 only once. mBank goes from 0 to 1 on the first read, hence the mBank -
        // 1 below.
        if (address == 0)
            ++mBank;
        const size_t at = size_t(mBank - 1) * bankSize + address;
        value = 0;
        // Words are little-endian: image bytes 01 02 03 04 become 0x04030201. The image has to
        // cover the whole chip, because the index is not checked.
        for (int b = 0; b < 4; ++b)
            value |= uint32_t(mImage[at + b]) << (8 * b);
        return true;
    }

private:
    // Only a reference is kept, so the image must outlive the programmer.
    const std::vector<uint8_t>& mImage;
    uint32_t mBank = 0;
};

using FlashDumpTest = drivertest::SimBoardFixture;

// Returns the status of std::system, 0 when the command succeeded; the tool's own output is
// discarded.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST_F(FlashDumpTest, SRecordsOfASmallChipPassSrecordsChecks)
{
    // The chip is chosen before the programmer is constructed, since the programmer has its flash
    // geometry from construction on.
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    std::vector<uint8_t> image(0x1000000);
    // i * 31 alone would repeat every 256 bytes. Mixing in i >> 9 changes the pattern every 512
    // bytes, so it repeats only after 128 KiB and a misplaced block shows up.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t((i >> 9) ^ (i * 31));
    bitfilegen::TempDir dir;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // srec_cmp opens it.
    std::ofstream(dir.file("image.bin"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    ImageProgrammer programmer(0, image);
    programmer.SetQuietMode();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(programmer.CreateSRecord(false));
    const std::string records = testing::internal::GetCapturedStdout();
    std::ofstream(dir.file("chip.srec")) << records;
    // The header record has count 03 and address 0000; its checksum is the complement of their
    // sum, 0xFF - 0x03 = 0xFC.
    EXPECT_EQ(records.compare(0, 11, "S0030000FC\n"), 0);
    // The bytes 05 FF F0 01 00 add up to 0x1F5, and the complement of the low byte F5 is 0A.
    EXPECT_EQ(records.substr(records.size() - 15), "S705FFF001000A\n");
    // 16 MiB in records of 32 data bytes makes 524288 lines, plus the S0 and S7 records.
    EXPECT_EQ(size_t(std::count(records.begin(), records.end(), '\n')), 524288u + 2);
    EXPECT_EQ(run("srec_info " + dir.file("chip.srec")), 0);
    EXPECT_EQ(run("srec_cmp " + dir.file("chip.srec") + " " + dir.file("image.bin") + " -binary"), 0);
}

TEST_F(FlashDumpTest, DisplayDataPrintsFourWordsALine)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0x100, bytes));
    CKVX3PexaFlashProgram programmer(0);
    testing::internal::CaptureStdout();
    // Five words fill one line of four and start a second at 0x110. Bytes appear in flash order,
    // so 00 01 02 03 prints as 00010203, and two spaces follow each word, the last one included.
    programmer.DisplayData(0x100, 5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("00000100: 00010203  04050607  08090a0b  0c0d0e0f  \n00000110: 10111213  \n"),
              std::string::npos)
        << out;
}

TEST_F(FlashDumpTest, EdidAsIntelHexReadByIntelhex)
{
    std::vector<uint8_t> edid(256);
    // Because 3 is odd, the 256 steps give every byte value exactly once. The unsigned arithmetic
    // wraps: i = 100 gives 255 - 300, stored as 211.
    for (size_t i = 0; i < edid.size(); ++i)
        edid[i] = uint8_t(255 - i * 3);
    ASSERT_TRUE(kvx3sim::SetEdid(mFolder, 0, edid));
    CKVX3PexaFlashProgram programmer(0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(programmer.CreateEDIDIntelRecord());
    const std::string hex = testing::internal::GetCapturedStdout();
    // The first record holds 0x10 data bytes, at address 0000, with type 00 for data.
    EXPECT_EQ(hex.compare(0, 9, ":10000000"), 0);
    bitfilegen::TempDir dir;
    std::ofstream(dir.file("edid.hex")) << hex;
    // Standard input carries the path of the hex file, not its contents, and IntelHex opens that
    // path. The end address of tobinstr is inclusive, so 0 to 255 yields all 256 bytes.
    const std::string script =
        "import intelhex, sys\n"
        "h = intelhex.IntelHex(sys.stdin.read().strip())\n"
        "print(h.tobinstr(0, 255).hex())\n";
    bool ok = false;
    const std::string out = pythonpeer::run(script, dir.file("edid.hex"), ok);
    ASSERT_TRUE(ok) << out;
    std::string expected;
    // Two hex digits and the terminating zero.
    char pair[3];
    for (uint8_t b : edid)
    {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        expected += pair;
    }
    EXPECT_EQ(out, expected + "\n");
}
