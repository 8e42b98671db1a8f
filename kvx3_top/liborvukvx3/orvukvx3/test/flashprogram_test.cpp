// Flash programmer on the simulated board's NOR chip: generated bitfiles programmed into the
// main and fail-safe blocks and read back from the chip's own file, faults, refusals, the
// read-back operations and the flash header the driver interface reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3sim/flashchip.h"
#include "kvx3virtualregisters.h"

namespace {

// Records the warm-boot reload request and answers a running-firmware date of its own.
class TestProgrammer : public CKVX3PexaFlashProgram
{
public:
    explicit TestProgrammer(uint16_t index) : CKVX3PexaFlashProgram(index) {}
    // Notes the request instead of passing it to the board, so a test can tell a completed
    // programming run from a failed one. The flag keeps its last value; a test that expects false
    // needs a programmer that has not yet succeeded.
    bool SetWarmBootFirmwareReload(bool enable) override
    {
        reloadRequested = enable;
        return true;
    }
    // A running year of 0, the initial value, stands for a date that cannot be read: the call then
    // reports failure.
    bool GetRunningFirmwareDate(uint16_t& year, uint16_t& month, uint16_t& day) override
    {
        year = runningYear;
        month = runningMonth;
        day = runningDay;
        return runningYear != 0;
    }
    bool reloadRequested = false;
    uint16_t runningYear = 0, runningMonth = 0, runningDay = 0;
};

// Cancels the read at the given percentage.
class CancelAt : public CKVX3FlashProgress
{
public:
    explicit CancelAt(size_t percent) : mPercent(percent) {}
    // Returning false cancels the read. Only the exact percentage cancels, so a value that the
    // reader skips would let it run to the end; each value is noted first, the cancelling one
    // included.
    bool UpdatePercentage(size_t percent) override
    {
        seen.push_back(percent);
        return percent != mPercent;
    }
    std::vector<size_t> seen;

private:
    size_t mPercent;
};

// Shared tools for the programming tests. Bitfiles are generated into mDir, the programmer writes
// them to the simulated chip, and the result is checked without the programmer's help:
// expectChipHolds compares the chip's backing file in Python, and vreg reads the progress
// registers through mBoard.
class FlashProgramTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_Firmware, 1);
    }

    // Generates a bitfile and returns its path; extra is a fragment of further settings for the
    // generator, such as the body size or the date. EXPECT is used because gtest's ASSERT macros
    // need a function returning void, so after a failure the test goes on with a path that may not
    // exist.
    std::string bitfile(const std::string& name, const std::string& extra)
    {
        const std::string path = mDir.file(name);
        EXPECT_TRUE(bitfilegen::generate({bitfilegen::spec(path, extra)}));
        return path;
    }

    // Reads a register through the board object. A failed read is reported as a test failure and
    // gives 0.
    uint32_t vreg(uint32_t reg)
    {
        uint32_t v = 0;
        EXPECT_TRUE(mBoard->Peek(reg, v));
        return v;
    }

    // Python reads the chip's file and checks it holds the bitfile at `offset` followed by
    // 0xFF up to `end`.
    void expectChipHolds(const std::string& path, uint64_t offset, uint64_t end)
    {
        // The script takes four lines on standard input: chip file, bitfile, offset and end. The
        // final newline yields a fifth, empty piece, which [:4] drops. A failed assert ends Python
        // with an error, and its text is shown through out.
        const std::string script =
            "import sys\n"
            "chip, bit, offset, end = sys.stdin.read().split('\\n')[:4]\n"
            "offset, end = int(offset), int(end)\n"
            "data = open(bit, 'rb').read()\n"
            "with open(chip, 'rb') as f:\n"
            "    f.seek(offset)\n"
            "    got = f.read(end - offset)\n"
            "assert got[:len(data)] == data, 'bitfile differs'\n"
            "assert got[len(data):] == b'\\xff' * (end - offset - len(data)), 'padding differs'\n"
            "print('ok')\n";
        bool ok = false;
        const std::string out = pythonpeer::run(script, mBoard->Folder() + "/flash\n" + path + "\n" +
                                                            std::to_string(offset) + "\n" + std::to_string(end) + "\n",
                                                ok);
        EXPECT_TRUE(ok) << out;
    }

    bitfilegen::TempDir mDir;
};

}  // namespace

TEST_F(FlashProgramTest, GeometryOfTheDefaultChipAndBlockNames)
{
    TestProgrammer programmer(0);
    EXPECT_EQ(programmer.flashID, kvx3sim::kDefaultFlashJedecID);
    // 64 MiB is four banks of 16 MiB, each with 256 sectors of 64 KiB.
    EXPECT_EQ(programmer.flashSize, 0x4000000u);
    EXPECT_EQ(programmer.bankSize, 0x1000000u);
    EXPECT_EQ(programmer.sectorSize, 0x10000u);
    EXPECT_TRUE(programmer.extendedAddressCommands);
    // 512 sectors fill banks 0 and 1, so the fail-safe block begins at 0x2000000. Its 508 sectors
    // are all of bank 2 and 252 sectors of bank 3.
    EXPECT_EQ(programmer.mainSectorCount, 512u);
    EXPECT_EQ(programmer.failSafeSectorCount, 508u);
    EXPECT_EQ(CKVX3PexaFlashProgram::FlashBlockIDToString(SOC2_FLASHBLOCK, true), "SOC2");
    EXPECT_EQ(CKVX3PexaFlashProgram::FlashBlockIDToString(SOC2_FLASHBLOCK, false), "SOC2_FLASHBLOCK");
    // A value outside the enumeration gives an empty name rather than an error.
    EXPECT_EQ(CKVX3PexaFlashProgram::FlashBlockIDToString(FlashBlockID(9), false), "");

    std::ostringstream errors;
    // x.bit was never created, yet the error is about the block: the block ID is rejected before
    // the file matters.
    EXPECT_FALSE(programmer.SetBitFile(mDir.file("x.bit"), errors, SOC1_FLASHBLOCK));
    EXPECT_EQ(errors.str(), "Invalid flash block ID 3");
    const std::string fs = bitfile("tavo_fs_3dlut.bit", "");
    // The stream accumulates text, so it is emptied before the next call.
    errors.str("");
    // No block is passed here, and for this fail-safe bitfile the programmer selects the fail-safe
    // block itself.
    ASSERT_TRUE(programmer.SetBitFile(fs, errors)) << errors.str();
    EXPECT_EQ(programmer.selectedBlock, FAILSAFE_FLASHBLOCK);
}

TEST_F(FlashProgramTest, ProgramsMainAndFailSafeBlocksAndProtectsTheChip)
{
    const std::string path = bitfile("main.bit", "\"body\": 3000");
    const size_t size = bitfilegen::readFile(path).size();
    TestProgrammer programmer(0);
    programmer.SetQuietMode();
    std::ostringstream errors;
    ASSERT_TRUE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK)) << errors.str();
    EXPECT_EQ(programmer.Program(false), "");
    // The range spans two 64 KiB sectors, so the padding check also covers a sector that the small
    // bitfile does not reach.
    expectChipHolds(path, 0, 0x20000);
    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    // The status shows the chip write-protected again after programming, and bank 0 is selected,
    // where later reads from the start of the flash expect to be.
    EXPECT_EQ(status, 0x9Cu);
    EXPECT_EQ(bank, 0u);
    EXPECT_TRUE(programmer.reloadRequested);
    // Rounds up to whole words and adds one more when the size is already a multiple of 4: 3110
    // bytes give 778 words, 3112 bytes give 779.
    const uint32_t words = uint32_t((size + 4) / 4);
    EXPECT_EQ(vreg(kVRegFlashState), 4u);
    EXPECT_EQ(vreg(kVRegFlashSize), words);
    // Without the full verify the register ends on the last multiple of 64 words: for 778 words,
    // 777 / 64 * 64 = 768. The full verify further down goes through every word and ends at words
    // - 1, here 777.
    EXPECT_EQ(vreg(kVRegFlashStatus), (words - 1) / 64 * 64);

    // The fail-safe block of layout 5 starts bank 2; the main block is left as it was.
    ASSERT_TRUE(programmer.SetBitFile(path, errors, FAILSAFE_FLASHBLOCK)) << errors.str();
    EXPECT_EQ(programmer.Program(true), "");
    expectChipHolds(path, 0x2000000, 0x2020000);
    // Checks the main block a second time, to show that programming the fail-safe block left it
    // alone.
    expectChipHolds(path, 0, 0x20000);
    EXPECT_EQ(vreg(kVRegFlashStatus), words - 1);

    // The driver interface reads the header back from the start of the flash.
    CKVX3Card card(0);
    BITFILE_INFO_STRUCT info;
    ASSERT_TRUE(card.DriverGetBitFileInformation(info));
    EXPECT_STREQ(info.dateStr, "2026/03/14");
    EXPECT_STREQ(info.timeStr, "10:20:30");
    EXPECT_STREQ(info.designNameStr, "tavo_3dlut.bit");
    // numBytes counts only the data that follows the first 110 bytes of the file.
    EXPECT_EQ(info.numBytes, uint32_t(size - 110));
}

// Zero bytes are planted on both sides of each boundary: the last word of bank 1, the first and
// last words of bank 2, the first word of bank 3, and the last word inside and the first word
// beyond the block. The block ends at 0x2000000 + 508 * 0x10000 = 0x3FC0000.
TEST_F(FlashProgramTest, FailSafeEraseCrossesFromBankTwoIntoBankThree)
{
    // Layout 5 on the 64 MiB chip: the fail-safe block fills bank 2 and 252 sectors of bank 3.
    for (uint32_t address : {0x1FFFFFCu, 0x2000000u, 0x2FFFFFCu, 0x3000000u, 0x3FBFFFCu, 0x3FC0000u})
        ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, address, {0x00}));
    TestProgrammer programmer(0);
    programmer.SetQuietMode();
    ASSERT_TRUE(programmer.EraseBlock(FAILSAFE_FLASHBLOCK));
    EXPECT_EQ(flashBytes(0x1FFFFFC, 1)[0], 0x00);  // main block, bank 1
    EXPECT_EQ(flashBytes(0x2000000, 1)[0], 0xFF);
    EXPECT_EQ(flashBytes(0x2FFFFFC, 1)[0], 0xFF);
    EXPECT_EQ(flashBytes(0x3000000, 1)[0], 0xFF);
    EXPECT_EQ(flashBytes(0x3FBFFFC, 1)[0], 0xFF);
    EXPECT_EQ(flashBytes(0x3FC0000, 1)[0], 0x00);  // the padding sectors stay
    // After an erase the register holds the number of sectors, not a word position as after
    // programming.
    EXPECT_EQ(vreg(kVRegFlashStatus), 508u);
    // Both start values differ from the expected zeros, so the call has to fill them in.
    uint32_t status = 1, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(bank, 0u);
    // EraseBlock on its own does not protect the chip; a status of 0x9C is seen only after a
    // complete programming run.
    EXPECT_EQ(status, 0u);
}

TEST_F(FlashProgramTest, FaultsAndRefusals)
{
    const std::string path = bitfile("main.bit", "\"body\": 3000");
    std::ostringstream errors;
    {
        // A stuck bit inside a page shows only in a full verify.
        ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
        // Byte 1000 lies in word 250, which is not a multiple of 64, so the short verify steps
        // over it while the full verify reports it as Error 250.
        ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::StuckBit, 1000, 0x01));
        TestProgrammer programmer(0);
        programmer.SetQuietMode();
        ASSERT_TRUE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK)) << errors.str();
        testing::internal::CaptureStderr();
        const std::string result = programmer.Program(true);
        const std::string mismatches = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, "Program Didn't Verify");
        EXPECT_NE(mismatches.find("Error 250 E("), std::string::npos) << mismatches;
        EXPECT_FALSE(programmer.reloadRequested);
        // The stuck bit is still there: the short verify passes because it does not read word 250.
        EXPECT_EQ(programmer.Program(false), "");
    }
    {
        // Faults belong to the simulated board, not to the programmer, so the one from the
        // previous block must be removed explicitly.
        ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::None));
        TestProgrammer programmer(0);
        programmer.SetQuietMode();
        ASSERT_TRUE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK));
        // The fault is set after SetBitFile, so that the failure comes from Program and its wait
        // for the busy chip.
        ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::BusyForever));
        const std::string result = programmer.Program(false);
        EXPECT_NE(result.find("Flash still busy after"), std::string::npos) << result;
        ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::None));
    }
    {
        // The main block of this chip is 8 MiB: a larger bitfile is refused with nothing erased.
        const std::string big = bitfile("big.bit", "\"body\": 8388608");
        // The body alone is 8388608 bytes, exactly the block's size, so the file's header makes it
        // too large. These two bytes in the second sector would turn to 0xFF if anything were
        // erased before the size check.
        ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0x10000, {0x12, 0x34}));
        TestProgrammer programmer(0);
        programmer.SetQuietMode();
        ASSERT_TRUE(programmer.SetBitFile(big, errors, MAIN_FLASHBLOCK));
        const std::string result = programmer.Program(false);
        EXPECT_NE(result.find("does not fit the 8388608-byte Main block"), std::string::npos) << result;
        EXPECT_EQ(flashBytes(0x10000, 2), (std::vector<uint8_t>{0x12, 0x34}));
    }
    {
        // An unrecognised chip ID leaves every size at 0, and operations that depend on the
        // geometry must refuse instead of calculating with it.
        ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0x123456));
        TestProgrammer programmer(0);
        EXPECT_EQ(programmer.flashSize, 0u);
        EXPECT_EQ(programmer.sectorSize, 0u);
        errors.str("");
        EXPECT_FALSE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK));
        EXPECT_EQ(errors.str(), "Device not recognized");
        EXPECT_FALSE(programmer.SetMBReset());
    }
}

// Each step depends on the flash contents left by the one before it: program, read back, cancel,
// then erase and check. The order cannot be changed freely.
TEST_F(FlashProgramTest, ReadBackCancelAndEraseCheck)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    const std::string path = bitfile("main.bit", "\"body\": 3000");
    const std::vector<uint8_t> file = bitfilegen::readFile(path);
    TestProgrammer programmer(0);
    programmer.SetQuietMode();
    std::ostringstream errors;
    ASSERT_TRUE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK));
    ASSERT_EQ(programmer.Program(false), "");

    KVX3Buffer out;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(programmer.ReadFlash(out, MAIN_FLASHBLOCK));
    // ReadFlash returns whole words, rounded as in programming: a 3110-byte file comes back as
    // 3112 bytes. The comparison below therefore stops at the size of the file.
    EXPECT_EQ(out.GetByteCount(), (file.size() + 4) / 4 * 4);
    EXPECT_EQ(0, std::memcmp(out.GetHostPointer(), file.data(), file.size()));

    CancelAt cancel(1);
    KVX3Buffer partial;
    EXPECT_FALSE(programmer.ReadFlash(partial, MAIN_FLASHBLOCK, cancel));
    // 0% is accepted, 1% is refused, and no further call follows the refusal.
    EXPECT_EQ(cancel.seen, (std::vector<size_t>{0, 1}));
    std::vector<uint8_t> small(8);
    // This buffer wraps memory owned by the test, which the buffer may not reallocate, and 8 bytes
    // are too few for the bitfile.
    KVX3Buffer borrowed(small.data(), 8);
    EXPECT_FALSE(programmer.ReadFlash(borrowed, MAIN_FLASHBLOCK));
    // Collected only after both failed reads, so the text holds the message of each.
    const std::string lines = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("## ERROR:    ReadFlash: Cancelled at 1% addr=0x"), std::string::npos) << lines;
    EXPECT_NE(lines.find("## ERROR:    ReadFlash: Unable to resize target buffer (not alloc'd by SDK)"),
              std::string::npos);

    EXPECT_TRUE(programmer.ReadHeader(MAIN_FLASHBLOCK));
    EXPECT_EQ(programmer.headerParser.mDate, "2026/03/14");
    // The MAC block is one sector (here at the start of the one bank of this chip).
    EXPECT_FALSE(programmer.CheckFlashErasedWithBlockID(MAC_FLASHBLOCK));
    // On this one-bank chip the MAC block shares its sector with the start of the main block. The
    // programmed bitfile made the first erase check fail, and erasing the sector destroys the
    // bitfile header, which is why ReadHeader fails afterwards.
    EXPECT_TRUE(programmer.EraseBlock(MAC_FLASHBLOCK));
    EXPECT_TRUE(programmer.CheckFlashErasedWithBlockID(MAC_FLASHBLOCK));
    EXPECT_FALSE(programmer.ReadHeader(MAIN_FLASHBLOCK));
    // 0xFFFC is the last word of the 64 KiB sector: the check has to read to the very end.
    ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0xFFFC, {0x00}));
    EXPECT_FALSE(programmer.CheckFlashErasedWithBlockID(MAC_FLASHBLOCK));
    ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0xFFFC, {0xFF}));
    // The first byte of the next sector is outside the block and must not affect the result. The
    // byte at 0xFFFC was set back to 0xFF first, so only this one is left.
    ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0x10000, {0x00}));
    EXPECT_TRUE(programmer.CheckFlashErasedWithBlockID(MAC_FLASHBLOCK));
}

TEST_F(FlashProgramTest, InstalledFirmwareDateAgainstTheRunningOne)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    const std::string path = bitfile("main.bit", "\"date\": \"2026/03/14\"");
    TestProgrammer programmer(0);
    programmer.SetQuietMode();
    std::ostringstream errors;
    ASSERT_TRUE(programmer.SetBitFile(path, errors, MAIN_FLASHBLOCK));
    ASSERT_EQ(programmer.Program(false), "");
    // The installed date is 2026/03/14. A running date equal to it or later counts as running, one
    // day earlier still does but with a warning, and two days earlier does not. result tells
    // whether the comparison could be made, running is its answer; year 0 makes the date
    // unreadable, so both are false.
    struct Case
    {
        uint16_t year, month, day;
        bool result, running;
        const char* warning;
    } cases[] = {
        {2026, 3, 14, true, true, ""},
        {2026, 3, 13, true, true, "## WARNING:  Installed firmware date is 1 day past running firmware date\n"},
        {2026, 3, 12, true, false, ""},
        {2026, 4, 1, true, true, ""},
        {0, 0, 0, false, false, "## WARNING:  Failed to get running firmware date/time\n"},
    };
    for (const Case& c : cases)
    {
        programmer.runningYear = c.year;
        programmer.runningMonth = c.month;
        programmer.runningDay = c.day;
        std::ostringstream messages;
        // Starts as the opposite of the expected answer, so the check fails if the call leaves it
        // unset.
        bool running = !c.running;
        EXPECT_EQ(programmer.IsInstalledFWRunning(running, messages), c.result) << c.day;
        EXPECT_EQ(running, c.running) << c.day;
        EXPECT_EQ(messages.str(), c.warning);
    }
}

TEST_F(FlashProgramTest, ProgramCustomWritesAFileAndRefusesWhatItCannot)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    // 1023 is not a multiple of 4, so the last word holds three data bytes and one of padding,
    // which must stay 0xFF.
    std::vector<uint8_t> data(1023);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 5 + 1);
    const std::string path = mDir.file("custom.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    TestProgrammer programmer(0);
    programmer.SetQuietMode();
    std::ostringstream messages;
    ASSERT_TRUE(programmer.ProgramCustom(path, 0x30000, messages)) << messages.str();
    EXPECT_EQ(flashBytes(0x30000, data.size()), data);
    EXPECT_EQ(flashBytes(0x30000 + data.size(), 1)[0], 0xFF);
    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(status, 0x9Cu);

    // One byte more than a sector. Written at 0xFF0000, the last sector of the bank, it would run
    // past 0x1000000 into the next bank.
    std::vector<uint8_t> big(0x10001, 0x11);
    const std::string bigPath = mDir.file("big.bin");
    std::ofstream(bigPath, std::ios::binary).write(reinterpret_cast<const char*>(big.data()), big.size());
    // One byte above the limit of 8388608.
    std::vector<uint8_t> huge(8388609, 0x22);
    const std::string hugePath = mDir.file("huge.bin");
    std::ofstream(hugePath, std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), huge.size());
    // Each row breaks one rule only: the address is not a multiple of 0x10000, the file is
    // missing, the file is too large, or the write leaves its bank.
    struct Case
    {
        std::string path;
        uint32_t address;
        std::string message;
    } cases[] = {
        {path, 0x30100, "Write not on sector boundary -- unsupported"},
        {mDir.file("none.bin"), 0x30000, "Error getting file size for '" + mDir.file("none.bin") + "'"},
        {hugePath, 0, "File size 8388609 exceeds max supported size 8388608"},
        {bigPath, 0xFF0000, "Custom write spans banks -- unsupported"},
    };
    for (const Case& c : cases)
    {
        // The zero byte is planted before every case, in the sector that the bank-spanning write
        // would erase first.
        ASSERT_TRUE(kvx3sim::WriteFlashContents(mFolder, 0, 0xFF0000, {0x00}));
        messages.str("");
        EXPECT_FALSE(programmer.ProgramCustom(c.path, c.address, messages));
        EXPECT_EQ(messages.str(), c.message);
        EXPECT_EQ(flashBytes(0xFF0000, 1)[0], 0x00) << "nothing erased";
    }

    // An unknown chip has no geometry: refused, not divided by.
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0x123456));
    // Constructed after the chip was changed, so it sees the unknown ID; the earlier programmer
    // still has the old geometry.
    TestProgrammer unknown(0);
    messages.str("");
    EXPECT_FALSE(unknown.ProgramCustom(path, 0, messages));
    EXPECT_EQ(messages.str(), "Device not recognized\n");
}

// Uses the card's own entry point instead of the test subclass, so the reload request really
// reaches the board's register.
TEST_F(FlashProgramTest, CardProgramsItsMainFlashEndToEnd)
{
    ASSERT_TRUE(kvx3sim::SetFlashChip(mFolder, 0, 0xEF4018));
    ORVUDebug::SetDestination(ORVU_DebugUnit_UserGeneric, 1);
    const std::string path = bitfile("main.bit", "\"body\": 5000");
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    EXPECT_TRUE(card.ProgramMainFlash(path, true, true));
    expectChipHolds(path, 0, 0x10000);
    EXPECT_EQ(vreg(63) & 0x100, 0x100u) << "reload from flash at the next warm boot";
    uint32_t status = 0, bank = 9;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(mFolder, 0, status, bank));
    EXPECT_EQ(status, 0x9Cu);

    // A missing bitfile must be reported exactly once, with its full path.
    EXPECT_FALSE(card.ProgramMainFlash(mDir.file("none.bit"), false, true));
    EXPECT_EQ(countReports("::ProgramMainFlash: Cannot open bitfile '" + mDir.file("none.bit") + "'",
                           ORVU_DebugSeverity_Error),
              1u)
        << allReports();
    // Byte 0 is in word 0, a multiple of 64, so a stuck bit here is found even when only every
    // 64th word is compared.
    ASSERT_TRUE(kvx3sim::SetFlashFault(mFolder, 0, kvx3sim::FlashFault::StuckBit, 0, 0x01));
    EXPECT_FALSE(card.ProgramMainFlash(path, false, true));
    EXPECT_EQ(countReports("::ProgramMainFlash: Program Didn't Verify"), 1u) << allReports();
}
