// Flash programmer: chip geometry and block layout, register primitives with bounded waits,
// erasing, programming and verifying the main and fail-safe blocks.
#include "kvx3pexaflashprogram.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sys/stat.h>

#include "kvx3devicefeatures.h"
#include "kvx3firmwaretext.h"
#include "kvx3virtualregisters.h"
#include "orvudebug.h"

namespace {

// Set in the flash control/status register while a command is running; WaitForFlashNOTBusy polls
// it.
constexpr uint32_t kFlashBusyBit = 0x100;
constexpr uint32_t kPageBytes = 256;
constexpr uint32_t kPageWords = kPageBytes / 4;
// Room behind the bitfile for the part of the last page that Program reads past the end of the
// data.
constexpr uint32_t kBufferSlack = 512;
constexpr uint32_t kExtendedWriteStatus = 0x10001;

// Flash states published in kVRegFlashState.
enum : uint32_t
{
    kStateEraseMain = 0,
    kStateEraseFailSafe = 2,
    kStateProgram = 3,
    kStateVerify = 4,
};

// Geometry of one supported chip, found by the ID that ReadDeviceID returns. A chip without an
// entry is treated as not recognized.
struct FlashChip
{
    uint32_t jedecID;
    uint32_t flashSize;
    uint32_t sectorSize;
    // Sectors withheld from the end of the fail-safe block in most layouts. The table pairs 4 with
    // 64 KiB sectors and 1 with 256 KiB sectors, so 256 KiB is kept free either way.
    uint32_t failSafePadding;
    // The chip uses the extended address commands in place of the bank commands, and its own code
    // for writing the status register.
    bool extendedAddressCommands;
};

// The same for all chips: one of 0x2000000 bytes has two banks, one of 0x4000000 bytes has four.
constexpr uint32_t kBankBytes = 0x1000000;

constexpr FlashChip kFlashChips[] = {
    {0x010219, 0x2000000, 0x10000, 4, false}, {0x010220, 0x4000000, 0x40000, 1, false},
    {0x012018, 0x1000000, 0x10000, 4, false}, {0x202018, 0x1000000, 0x40000, 1, false},
    {0x20BA20, 0x4000000, 0x10000, 4, true},  {0x9D6019, 0x4000000, 0x10000, 4, false},
    {0xC22018, 0x1000000, 0x40000, 1, false}, {0xC84018, 0x1000000, 0x10000, 4, false},
    {0xEF4018, 0x1000000, 0x10000, 4, false},
};

struct BlockName
{
    FlashBlockID id;
    const char* enumerator;
    const char* shortName;
};

constexpr BlockName kBlockNames[] = {
    {MAIN_FLASHBLOCK, "MAIN_FLASHBLOCK", "Main"},     {FAILSAFE_FLASHBLOCK, "FAILSAFE_FLASHBLOCK", "FailSafe"},
    {AUTO_FLASHBLOCK, "AUTO_FLASHBLOCK", "Auto"},     {SOC1_FLASHBLOCK, "SOC1_FLASHBLOCK", "SOC1"},
    {SOC2_FLASHBLOCK, "SOC2_FLASHBLOCK", "SOC2"},     {MAC_FLASHBLOCK, "MAC_FLASHBLOCK", "Mac"},
    {MCS_INFO_BLOCK, "MCS_INFO_BLOCK", "MCS"},
};

std::string hexWord(uint32_t value)
{
    return kvx3fw::hex(value, 8).substr(2);
}

// Shared updater behind nullUpdater, for callers with no progress to show: it ignores the
// percentage and returns true.
CKVX3FlashProgress gNullUpdater;

}  // namespace

bool CKVX3FlashProgress::UpdatePercentage(size_t) { return true; }
CKVX3FlashProgress& CKVX3FlashProgress::nullUpdater = gNullUpdater;

CKVX3PexaFlashProgram::CKVX3PexaFlashProgram() { clearMembers(); }

// A constructor cannot return the result of SetDeviceProperties. An unknown chip shows up later
// through the zero bank and sector sizes, which the programming methods test.
CKVX3PexaFlashProgram::CKVX3PexaFlashProgram(uint16_t deviceIndex) : CKVX3Card(deviceIndex)
{
    clearMembers();
    SetDeviceProperties();
}

CKVX3PexaFlashProgram::~CKVX3PexaFlashProgram() {}

// Brings the object to its state without a device. Zero sizes mean that no chip has been
// recognized, and the main block is the default target.
void CKVX3PexaFlashProgram::clearMembers()
{
    bitFileBuffer.Deallocate();
    bitFileSize = 0;
    headerParser.Clear();
    bitFileName.clear();
    infoString.clear();
    flashSize = bankSize = sectorSize = 0;
    mainOffset = failSafeOffset = macOffset = mcsInfoOffset = soc1Offset = soc2Offset = 0;
    mainSectorCount = soc1SectorCount = soc2SectorCount = failSafeSectorCount = 0;
    selectedBlock = MAIN_FLASHBLOCK;
    flashID = 0;
    quiet = false;
    mcsStep = 0;
    partitionBuffer.clear();
    partitionSize = 0;
    failSafePadding = 0;
    spiFlash.reset();
    extendedAddressCommands = false;
}

// Opens the device and works out its flash layout before the register is touched, so an
// unrecognized chip leaves kRegGlobalControl as it was. Mask 0x30000 and shift 16 confine the
// write to bits 16 and 17.
bool CKVX3PexaFlashProgram::SetBoard(uint16_t deviceIndex, uint32_t value)
{
    if (!CKVX3DriverInterface::Open(deviceIndex) || !SetDeviceProperties())
        return false;
    return WriteRegister(kRegGlobalControl, value, 0x30000, 16);
}

// An existing SPI flash object has to be told as well; one created later takes its verbosity from
// quiet in SetDeviceProperties.
void CKVX3PexaFlashProgram::SetQuietMode()
{
    quiet = true;
    if (spiFlash)
        spiFlash->SetVerbosity(false);
}

// Selects the case in setBlockLayout. Version 5 is also tested while erasing, programming and
// verifying, because its blocks span two banks.
uint16_t CKVX3PexaFlashProgram::layoutVersion() { return KVX3DeviceGetSPIFlashVersion(GetDeviceID()); }

// Needs an open device: with a closed one ReadDeviceID returns 0, which matches no chip. It finds
// the chip by its ID, takes over the geometry, lays out the blocks and creates the SPI flash
// object where the device supports it. Call it again after changing the device.
bool CKVX3PexaFlashProgram::SetDeviceProperties()
{
    flashID = ReadDeviceID();
    const FlashChip* chip = nullptr;
    for (const FlashChip& c : kFlashChips)
        if (c.jedecID == flashID)
            chip = &c;
    // Returning here also protects setBlockLayout, which divides by the sector size.
    if (!chip)
    {
        flashSize = bankSize = sectorSize = 0;
        return false;
    }
    flashSize = chip->flashSize;
    bankSize = kBankBytes;
    sectorSize = chip->sectorSize;
    failSafePadding = chip->failSafePadding;
    extendedAddressCommands = chip->extendedAddressCommands;

    const KVX3DeviceID device = GetDeviceID();
    // The result is kept rather than returned at once, so the SPI flash object is still set up
    // when the block layout is unknown.
    const bool layoutKnown = setBlockLayout(device);
    spiFlash.reset();
    if (CKVX3AxiSpiFlash::DeviceSupported(device))
        spiFlash.reset(new CKVX3AxiSpiFlash(GetIndexNumber(), !quiet));
    return layoutKnown;
}

// Offsets count from the start of the bank that BlockBank names for a block, so blocks in
// different banks can all have offset 0. Sizes are in sectors: a 0x4000000-byte chip with 64 KiB
// sectors has F = 1024.
bool CKVX3PexaFlashProgram::setBlockLayout(KVX3DeviceID device)
{
    const uint32_t F = flashSize / sectorSize;
    const uint32_t B = bankSize;
    const uint32_t S = sectorSize;
    switch (KVX3DeviceGetSPIFlashVersion(device))
    {
    case 2:
        mainOffset = 0;
        failSafeOffset = 0x800000;
        macOffset = B - 2 * S;
        mainSectorCount = F / 2;
        failSafeSectorCount = mainSectorCount - failSafePadding;
        break;
    case 3:
        mainOffset = failSafeOffset = 0;
        macOffset = B - 2 * S;
        mcsInfoOffset = macOffset - S;
        if (flashID == 0x010220)
        {
            soc1Offset = soc2Offset = 0;
            mainSectorCount = soc1SectorCount = soc2SectorCount = F / 4;
            // The three sectors left out are the top of bank 1, which the fail-safe block shares
            // with the package information and MAC blocks. With 256 KiB sectors, 61 sectors end at
            // 0xF40000, exactly where mcsInfoOffset begins.
            failSafeSectorCount = mainSectorCount - 3;
        }
        else
        {
            mainSectorCount = F / 2;
            failSafeSectorCount = mainSectorCount - failSafePadding;
        }
        break;
    case 4:
        mainOffset = failSafeOffset = 0;
        macOffset = B - 2 * S;
        mcsInfoOffset = macOffset - S;
        soc1Offset = soc2Offset = 0;
        mainSectorCount = soc1SectorCount = soc2SectorCount = F / 4;
        // With 64 KiB sectors the block has 256 - 4 = 252 sectors and ends at 0xFC0000, below the
        // package information at 0xFD0000 and the MAC block at 0xFE0000.
        failSafeSectorCount = mainSectorCount - 4;
        break;
    case 5:
        mainOffset = failSafeOffset = 0;
        // Half of a 0x4000000-byte chip is two banks, so main takes banks 0 and 1 and fail-safe
        // banks 2 and 3. This is why the loops over this layout switch banks halfway.
        mainSectorCount = F / 2;
        failSafeSectorCount = mainSectorCount - failSafePadding;
        break;
    default:
        if (!KVX3DeviceHasSPIFlash(device))
            return false;
        mainOffset = 0;
        failSafeOffset = 0xC00000;
        macOffset = B - 2 * S;
        mainSectorCount = F / 4;
        failSafeSectorCount = mainSectorCount - 1;
        break;
    }
    return true;
}

void CKVX3PexaFlashProgram::DetermineFlashTypeAndBlockNumberFromFileName(const std::string& path)
{
    // The marker is searched for in the whole path, so a directory name containing it selects the
    // fail-safe block too.
    selectedBlock = path.find("_fs_") != std::string::npos ? FAILSAFE_FLASHBLOCK : MAIN_FLASHBLOCK;
}

std::string CKVX3PexaFlashProgram::FlashBlockIDToString(FlashBlockID block, bool shortName)
{
    for (const BlockName& name : kBlockNames)
        if (name.id == block)
            return shortName ? name.shortName : name.enumerator;
    return std::string();
}

// Loads a bitfile for Program: it picks the target block, reads the file into a padded buffer,
// checks the header and refreshes the flash geometry. On failure it returns false with the reason
// in errors. AUTO_FLASHBLOCK takes the block from the path; of the others only main and fail-safe
// are accepted.
bool CKVX3PexaFlashProgram::SetBitFile(const std::string& path, std::ostream& errors, FlashBlockID block)
{
    bitFileBuffer.Deallocate();
    bitFileName = path;
    if (block == AUTO_FLASHBLOCK)
        DetermineFlashTypeAndBlockNumberFromFileName(path);
    else if (block == MAIN_FLASHBLOCK || block == FAILSAFE_FLASHBLOCK)
        selectedBlock = block;
    else
    {
        errors << "Invalid flash block ID " << uint32_t(block);
        return false;
    }
    struct stat info = {};
    bitFileSize = ::stat(path.c_str(), &info) == 0 ? uint32_t(info.st_size) : 0;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        errors << "Cannot open bitfile '" << path << "'";
        return false;
    }
    // Added in 64 bits so that the extra room cannot wrap a size close to 4 GiB into a small
    // allocation; the range is tested next.
    const uint64_t bytes = uint64_t(bitFileSize) + kBufferSlack;
    if (bytes > 0xFFFFFFFFu || !bitFileBuffer.Allocate(uint32_t(bytes)))
    {
        errors << "Allocate " << bytes << "-byte buffer failed";
        return false;
    }
    // Bytes behind the file data reach the flash with the last page. For a 1000-byte file the
    // fourth page ends at 1024, and its last 24 bytes are written as 0xFF, the erased value.
    std::memset(bitFileBuffer.GetHostPointer(), 0xFF, bitFileBuffer.GetByteCount() / 4 * 4);
    file.read(static_cast<char*>(bitFileBuffer.GetHostPointer()), std::streamsize(bitFileSize));
    file.close();
    if (!headerParser.ParseHeader(bitFileBuffer, errors))
        return false;
    if (!SetDeviceProperties())
    {
        errors << "Device not recognized";
        return false;
    }
    return true;
}

// Commands go out by their enumerator value, except that chips with extended address commands need
// another code for writing the status register.
bool CKVX3PexaFlashProgram::WriteCommand(_FLASH_COMMAND command)
{
    const uint32_t code =
        command == WRITE_STATUS_FLASHCMD && extendedAddressCommands ? kExtendedWriteStatus : uint32_t(command);
    return WriteRegister(kRegQuiroxFlashControlStatus, code);
}

// Polls until the busy bit clears. The limit is a number of reads, not a time, and depends on the
// kind of operation. Both failures leave their text in mFlashError, which callers report.
bool CKVX3PexaFlashProgram::WaitForFlashNOTBusy(FlashWait what)
{
    const uint32_t maxReads = FlashWaitBoundOf(what).maxReads;
    uint32_t boardID = 0;
    ReadRegister(kRegBoardID, boardID);
    for (uint32_t i = 0; i < maxReads; ++i)
    {
        uint32_t status = 0;
        // A register that cannot be read says nothing about the flash, so the wait ends at once
        // instead of using up its reads.
        if (!ReadRegister(kRegQuiroxFlashControlStatus, status))
        {
            mFlashError = FlashStatusFailedText(what);
            return false;
        }
        if (!(status & kFlashBusyBit))
            return true;
    }
    mFlashError = FlashStillBusyText(what, maxReads);
    kvx3fw::report(ORVU_DebugSeverity_Error, __FILE__, __LINE__, "WaitForFlashNOTBusy", mFlashError);
    return false;
}

bool CKVX3PexaFlashProgram::ProgramFlashValue(uint32_t address, uint32_t value)
{
    return WriteCommand(WRITE_ENABLE_FLASHCMD) && WaitForFlashNOTBusy() &&
           WriteRegister(kRegQuiroxFlashDIN, value) && WriteRegister(kRegQuiroxFlashAddress, address) &&
           WriteCommand(PAGE_PROGRAM_FLASHCMD) && WaitForFlashNOTBusy(FlashWait::Page);
}

// Writes one page of 64 words, all pushed through the same data register before the address and
// the program command. The right bank must be selected and the sector erased beforehand, since
// programming flash can clear bits but not set them.
bool CKVX3PexaFlashProgram::FastProgramFlash256(uint32_t address, const uint32_t* words)
{
    if (!WriteCommand(WRITE_ENABLE_FLASHCMD) || !WaitForFlashNOTBusy())
        return false;
    for (uint32_t i = 0; i < kPageWords; ++i)
        if (!WriteRegister(kRegQuiroxFlashDIN, words[i]))
            return false;
    return WriteRegister(kRegQuiroxFlashAddress, address) && WriteCommand(PAGE_PROGRAM_FLASHCMD) &&
           WaitForFlashNOTBusy(FlashWait::Page);
}

// Returns the 24-bit chip ID, or 0 when the device is closed or a register access fails.
uint32_t CKVX3PexaFlashProgram::ReadDeviceID()
{
    if (!IsOpen())
        return 0;
    uint32_t value = 0;
    if (!WriteCommand(READ_ID_FLASHCMD) || !WaitForFlashNOTBusy() || !ReadRegister(kRegQuiroxFlashDOUT, value))
        return 0;
    return value & 0xFFFFFF;
}

// The address counts within the selected bank. Flash chips drop the write enable after each erase
// or program operation, so it is sent again for every sector.
bool CKVX3PexaFlashProgram::EraseSector(uint32_t address)
{
    return WriteRegister(kRegQuiroxFlashAddress, address) && WriteCommand(WRITE_ENABLE_FLASHCMD) &&
           WaitForFlashNOTBusy() && WriteCommand(SECTOR_ERASE_FLASHCMD) && WaitForFlashNOTBusy(FlashWait::Sector);
}

// Clears the protection left by an earlier writeProtect and does not set it again; FullProgram
// does so after writing the image.
bool CKVX3PexaFlashProgram::EraseChip(uint16_t)
{
    return WriteRegister(kRegQuiroxFlashControlStatus, 0) && unprotect() && WriteCommand(WRITE_ENABLE_FLASHCMD) &&
           WaitForFlashNOTBusy() && WriteCommand(CHIP_ERASE_FLASHCMD) && WaitForFlashNOTBusy(FlashWait::Chip);
}

// If a step before the last register read fails, value is not written, so callers must test the
// result before using the word.
bool CKVX3PexaFlashProgram::ReadFlashWord(uint32_t address, uint32_t& value)
{
    return WriteRegister(kRegQuiroxFlashAddress, address) && WriteCommand(FAST_READ_FLASHCMD) &&
           WaitForFlashNOTBusy() && ReadRegister(kRegQuiroxFlashDOUT, value);
}

bool CKVX3PexaFlashProgram::unprotect()
{
    return WriteCommand(WRITE_ENABLE_FLASHCMD) && WaitForFlashNOTBusy() && WriteRegister(kRegQuiroxFlashDIN, 0) &&
           WriteCommand(WRITE_STATUS_FLASHCMD) && WaitForFlashNOTBusy();
}

// Done in two status writes, each with its own write enable: 0x1C first, then 0x9C, which adds bit
// 7 to the same bits. unprotect undoes both by writing 0.
bool CKVX3PexaFlashProgram::writeProtect()
{
    for (uint32_t status : {0x1Cu, 0x9Cu})
        if (!WriteCommand(WRITE_ENABLE_FLASHCMD) || !WaitForFlashNOTBusy() ||
            !WriteRegister(kRegQuiroxFlashDIN, status) || !WriteCommand(WRITE_STATUS_FLASHCMD) ||
            !WaitForFlashNOTBusy())
            return false;
    return true;
}

bool CKVX3PexaFlashProgram::ROMHasBankSelect() { return KVX3DeviceROMHasBankSelect(GetDeviceID()); }

uint32_t CKVX3PexaFlashProgram::ReadBankSelect()
{
    if (!ROMHasBankSelect())
        return 0;
    uint32_t value = 0;
    WriteCommand(extendedAddressCommands ? EXT_ADDR_READ_FLASHCMD : BANK_READ_FLASHCMD);
    WaitForFlashNOTBusy();
    ReadRegister(kRegQuiroxFlashDOUT, value);
    return value & 0xF;
}

// On devices without bank selection this does nothing and reports success, so callers need not
// make the distinction. The bank number travels through the address register.
bool CKVX3PexaFlashProgram::SetBankSelect(BankSelect bank)
{
    if (!ROMHasBankSelect())
        return true;
    if (!WriteCommand(WRITE_ENABLE_FLASHCMD) || !WaitForFlashNOTBusy() ||
        !WriteRegister(kRegQuiroxFlashAddress, uint32_t(bank)) ||
        !WriteCommand(extendedAddressCommands ? EXT_ADDR_WRITE_FLASHCMD : BANK_WRITE_FLASHCMD) ||
        !WaitForFlashNOTBusy())
        return false;
    // The message shows the bank read back from the chip, not the one requested. In quiet mode
    // this extra access is left out.
    if (!quiet)
        std::cout << "selected bank: " << ReadBankSelect() << std::endl;
    return true;
}

int CKVX3PexaFlashProgram::BlockBank(FlashBlockID block) const
{
    switch (block)
    {
    case MAIN_FLASHBLOCK: return 0;
    // In layout 5 the main block fills banks 0 and 1, so the fail-safe block starts in bank 2;
    // otherwise it starts in bank 1. The cast is needed because layoutVersion is not const.
    case FAILSAFE_FLASHBLOCK: return const_cast<CKVX3PexaFlashProgram*>(this)->layoutVersion() == 5 ? 2 : 1;
    case SOC1_FLASHBLOCK: return 2;
    case SOC2_FLASHBLOCK: return 3;
    case MAC_FLASHBLOCK:
    case MCS_INFO_BLOCK: return 1;
    default: return -1;
    }
}

// The result is relative to the bank from BlockBank and has no meaning without it: main and SOC1
// can both start at 0.
uint32_t CKVX3PexaFlashProgram::BlockStart(FlashBlockID block) const
{
    switch (block)
    {
    case FAILSAFE_FLASHBLOCK: return failSafeOffset;
    case SOC1_FLASHBLOCK: return soc1Offset;
    case SOC2_FLASHBLOCK: return soc2Offset;
    case MAC_FLASHBLOCK: return macOffset;
    case MCS_INFO_BLOCK: return mcsInfoOffset;
    default: return mainOffset;
    }
}

uint32_t CKVX3PexaFlashProgram::BlockSectors(FlashBlockID block) const
{
    switch (block)
    {
    case FAILSAFE_FLASHBLOCK: return failSafeSectorCount;
    case SOC1_FLASHBLOCK: return soc1SectorCount;
    case SOC2_FLASHBLOCK: return soc2SectorCount;
    case MAC_FLASHBLOCK:
    case MCS_INFO_BLOCK: return 1;
    default: return mainSectorCount;
    }
}

bool CKVX3PexaFlashProgram::SetFlashBlockIDBank(FlashBlockID block)
{
    const int bank = BlockBank(block);
    return bank >= 0 && SetBankSelect(BankSelect(bank));
}

// Second bank of a block in layout 5: main goes on from bank 0 to 1, fail-safe from bank 2 to 3.
BankSelect CKVX3PexaFlashProgram::crossingBank(FlashBlockID block) const
{
    return block == FAILSAFE_FLASHBLOCK ? BANK_3 : BANK_1;
}

// Erases all sectors of a block and ends on bank 0, so callers must select the block's bank again
// before writing. The chip is left unprotected for the programming that follows; writeProtect is
// the caller's last step.
bool CKVX3PexaFlashProgram::EraseBlock(FlashBlockID block)
{
    if (!IsOpen())
        return false;
    // A block for which BlockBank gives -1 has no bank to select, and this alone does not stop the
    // erase.
    if (!SetFlashBlockIDBank(block) && BlockBank(block) >= 0)
        return false;
    if (!unprotect())
        return false;
    const uint32_t N = BlockSectors(block);
    const uint32_t A = BlockStart(block);
    const bool layout5 = layoutVersion() == 5;
    WriteRegister(kVRegFlashSize, N);
    uint32_t crossings = 0;
    for (uint32_t i = 0; i < N; ++i)
    {
        // With 64 KiB sectors this holds at sector 256. One crossing is then subtracted below, so
        // that sector is erased at address 0 of the new bank.
        if (layout5 && bankSize && uint64_t(i) * sectorSize == bankSize)
        {
            if (!SetBankSelect(crossingBank(block)))
                return false;
            ++crossings;
        }
        // Addresses are bank-relative: after a crossing the new bank starts again at 0.
        if (!EraseSector(uint32_t(A + uint64_t(sectorSize) * i - uint64_t(crossings) * bankSize)))
        {
            SetBankSelect(BANK_0);
            return false;
        }
        WriteRegister(kVRegFlashStatus, i);
        if (!quiet)
            std::cout << "Erase status: " << i * 100 / N << "%\r" << std::flush;
    }
    WriteRegister(kVRegFlashStatus, N);
    if (!quiet)
        std::cout << "Erase status: 100%\t\t\t\t" << std::endl;
    return SetBankSelect(BANK_0);
}

// Erases, writes, verifies and protects the block chosen by SetBitFile or programFromMCSOverSpi,
// using the bitfile they loaded. An empty string means success; any other text is the reason for
// the failure.
std::string CKVX3PexaFlashProgram::Program(bool fullVerify)
{
    if (bitFileBuffer.IsNULL())
        return "Bitfile not open";
    if (!IsOpen())
        return "Device not open";
    if (!sectorSize || !bankSize)
        return "Device not recognized";
    const FlashBlockID block = selectedBlock;
    // 1000 bytes take 4 pages and 1024 bytes take 5. Because of this extra page, a bitfile has to
    // be at least one byte shorter than its block to pass the size check below.
    const uint32_t P = (bitFileSize + kPageBytes) / kPageBytes;
    // A bitfile larger than its block would run into the next block: refuse it before erasing.
    const uint64_t blockBytes = uint64_t(BlockSectors(block)) * sectorSize;
    if (uint64_t(P) * kPageBytes > blockBytes)
        return "Bitfile of " + std::to_string(bitFileSize) + " bytes does not fit the " + std::to_string(blockBytes) +
               "-byte " + FlashBlockIDToString(block, true) + " block";
    uint32_t A = BlockStart(block);
    WriteRegister(kVRegFlashState, block == FAILSAFE_FLASHBLOCK ? kStateEraseFailSafe : kStateEraseMain);
    if (!EraseBlock(block) || !SetFlashBlockIDBank(block))
        return mFlashError.empty() ? std::string("Erase failed") : mFlashError;
    WriteRegister(kVRegFlashState, kStateProgram);
    WriteRegister(kVRegFlashSize, P);
    const bool layout5 = layoutVersion() == 5;
    const uint32_t* words = static_cast<const uint32_t*>(bitFileBuffer.GetHostPointer());
    for (uint32_t i = 0; i < P; ++i)
    {
        // The address reaches the bank size after 65536 pages; the data pointer simply goes on,
        // while the address restarts in the second bank.
        if (layout5 && A == bankSize)
        {
            if (!SetBankSelect(crossingBank(block)))
                return mFlashError;
            A = 0;
        }
        if (!FastProgramFlash256(A, words + kPageWords * i))
        {
            SetBankSelect(BANK_0);
            return mFlashError.empty() ? std::string("Page program failed") : mFlashError;
        }
        WriteRegister(kVRegFlashStatus, i);
        if (!quiet)
            std::cout << "Program status: " << uint64_t(i) * 100 / P << "%  \r" << std::flush;
        A += kPageBytes;
    }
    if (!quiet)
        std::cout << "Program status: 100%\t\t\t\t   " << std::endl;
    SetBankSelect(BANK_0);
    // The comparison runs in either case; fullVerify just decides whether all words are read or
    // one per page.
    if (!VerifyFlash(block, fullVerify))
    {
        SetBankSelect(BANK_0);
        return "Program Didn't Verify";
    }
    if (!writeProtect())
        return mFlashError;
    SetBankSelect(BANK_0);
    SetWarmBootFirmwareReload(true);
    return std::string();
}

// Compares the flash with bitFileBuffer. The bank follows selectedBlock while the start address
// follows block, so the two must name the same block, as they do when Program calls.
bool CKVX3PexaFlashProgram::VerifyFlash(FlashBlockID block, bool fullVerify)
{
    uint32_t A = BlockStart(block);
    // Includes one word or part of a word behind the data: 1000 bytes give 251 words. The buffer's
    // padding was programmed there, so the comparison holds.
    const uint32_t W = (bitFileSize + 4) / 4;
    const uint32_t* expected = static_cast<const uint32_t*>(bitFileBuffer.GetHostPointer());
    if (!expected)
        return false;
    SetBankSelect(selectedBlock == FAILSAFE_FLASHBLOCK ? BankSelect(BlockBank(FAILSAFE_FLASHBLOCK)) : BANK_0);
    WriteRegister(kVRegFlashState, kStateVerify);
    WriteRegister(kVRegFlashSize, W);
    const bool layout5 = layoutVersion() == 5;
    // The sampled check reads the first word of each page: for W = 251 these are words 0, 64, 128
    // and 192. Steps of 4 or 256 bytes both land exactly on the bank size, which the crossing test
    // relies on.
    const uint32_t step = fullVerify ? 1 : kPageWords;
    int mismatches = 0;
    bool readFailed = false;
    int64_t lastPercent = -1;
    for (uint32_t i = 0; i < W; i += step)
    {
        if (layout5 && A == bankSize)
        {
            SetBankSelect(crossingBank(selectedBlock));
            A = 0;
        }
        uint32_t word = 0;
        if (!ReadFlashWord(A, word))
        {
            readFailed = true;
            break;
        }
        if (word != expected[i])
        {
            std::cerr << "Error " << i << " E(" << hexWord(expected[i]) << "),R(" << hexWord(word) << ")" << std::endl;
            // The loop goes on after one mismatch to report a second, but a single one already
            // makes the verify fail.
            if (++mismatches > 1)
                break;
        }
        WriteRegister(kVRegFlashStatus, i);
        const int64_t percent = int64_t(uint64_t(i) * 100 / W);
        if (!quiet && percent != lastPercent)
            std::cout << "Program verify: " << percent << "%\r" << std::flush;
        lastPercent = percent;
        A += 4 * step;
    }
    SetBankSelect(BANK_0);
    if (mismatches || readFailed)
    {
        // A failure on the very first read leaves lastPercent at -1, which is shown as 0%.
        if (!quiet)
            std::cout << "Program verify failed: " << std::max<int64_t>(lastPercent, 0) << "%" << std::endl;
        return false;
    }
    if (!quiet)
        std::cout << "Program verify: 100%\t\t\t\t\t " << std::endl;
    return true;
}
