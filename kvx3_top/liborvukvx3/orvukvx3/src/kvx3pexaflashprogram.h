// Programmer of the card's serial NOR flash through the flash registers (58-61): loads a
// bitfile, erases, programs and verifies the main or fail-safe block, reads blocks back and
// tells whether the installed design is the running one. On the models with the AXI SPI flash
// core it also owns that flash, which the MAC, package-information and package operations use.
// Every wait on a chip is bounded.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kvx3bitfileheaderparser.h"
#include "kvx3buffer.h"
#include "kvx3card.h"
#include "kvx3flashwait.h"
#include "kvx3mcsfile.h"
#include "kvx3spiinterface.h"

enum FlashBlockID : uint32_t
{
    MAIN_FLASHBLOCK = 0,
    FAILSAFE_FLASHBLOCK = 1,
    AUTO_FLASHBLOCK = 2,
    SOC1_FLASHBLOCK = 3,
    SOC2_FLASHBLOCK = 4,
    MAC_FLASHBLOCK = 5,
    MCS_INFO_BLOCK = 6,
};

enum BankSelect : uint32_t
{
    BANK_0 = 0,
    BANK_1 = 1,
    BANK_2 = 2,
    BANK_3 = 3,
};

enum _FLASH_COMMAND : uint32_t
{
    WRITE_STATUS_FLASHCMD = 1,
    PAGE_PROGRAM_FLASHCMD = 2,
    WRITE_ENABLE_FLASHCMD = 6,
    FAST_READ_FLASHCMD = 11,
    BANK_READ_FLASHCMD = 22,
    BANK_WRITE_FLASHCMD = 23,
    READ_ID_FLASHCMD = 159,
    EXT_ADDR_WRITE_FLASHCMD = 197,
    CHIP_ERASE_FLASHCMD = 199,
    EXT_ADDR_READ_FLASHCMD = 200,
    SECTOR_ERASE_FLASHCMD = 216,
};

// A MAC address, byte 0 first on the wire.
struct MacAddr
{
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    // "0xNN" groups joined by ':'.
    std::string AsString() const;
};

// Progress callback of the read-back: answer false to cancel.
class CKVX3FlashProgress
{
public:
    virtual ~CKVX3FlashProgress() {}
    virtual bool UpdatePercentage(size_t percent);
    static CKVX3FlashProgress& nullUpdater;
};

class CKVX3PexaFlashProgram : public CKVX3Card
{
public:
    CKVX3PexaFlashProgram();
    explicit CKVX3PexaFlashProgram(uint16_t deviceIndex);
    ~CKVX3PexaFlashProgram() override;

    virtual bool SetBoard(uint16_t deviceIndex, uint32_t value);

    void SetQuietMode();
    bool SetDeviceProperties();
    bool SetBitFile(const std::string& path, std::ostream& errors, FlashBlockID block = AUTO_FLASHBLOCK);
    void DetermineFlashTypeAndBlockNumberFromFileName(const std::string& path);
    static std::string FlashBlockIDToString(FlashBlockID block, bool shortName = false);

    // Register-level primitives.
    bool WriteCommand(_FLASH_COMMAND command);
    bool WaitForFlashNOTBusy(FlashWait what = FlashWait::Command);
    bool ProgramFlashValue(uint32_t address, uint32_t value);
    bool FastProgramFlash256(uint32_t address, const uint32_t* words);
    uint32_t ReadDeviceID();
    bool EraseSector(uint32_t address);
    bool EraseChip(uint16_t value = 0);
    virtual bool ReadFlashWord(uint32_t address, uint32_t& value);

    // Banks.
    bool ROMHasBankSelect();
    uint32_t ReadBankSelect();
    bool SetBankSelect(BankSelect bank);
    bool SetFlashBlockIDBank(FlashBlockID block);

    // Blocks.
    bool EraseBlock(FlashBlockID block);
    std::string Program(bool fullVerify = false);
    bool VerifyFlash(FlashBlockID block, bool fullVerify = false);

    // Read-back and checks.
    bool ReadFlash(KVX3Buffer& out, FlashBlockID block, CKVX3FlashProgress& progress = CKVX3FlashProgress::nullUpdater);
    bool CheckFlashErasedWithBlockID(FlashBlockID block);
    bool ReadHeader(FlashBlockID block);
    bool IsInstalledFWRunning(bool& isRunning, std::ostream& messages);
    bool SetMBReset();

    // MAC address record of the IP models (SPI flash section 4, or the register path's block).
    bool ReadMACAddresses(MacAddr& a, MacAddr& b);
    bool ProgramMACAddresses(const MacAddr* a, const MacAddr* b);
    bool MakeMACsFromSerial(const std::string& serial, MacAddr* a, MacAddr* b);
    bool CheckAndFixMACs();
    // The package information text (SPI flash section 3, or the register path's block of the IP
    // models' 0x010220 chip), left in infoString.
    bool ReadInfoString();
    // The 16 record bytes of two addresses, and the addresses of 16 record bytes.
    static std::vector<uint8_t> MacRecordBytes(const MacAddr& a, const MacAddr& b);
    static void MacsFromRecordWords(const uint32_t words[4], MacAddr& a, MacAddr& b);
    static void MacsFromRecordBytes(const std::vector<uint8_t>& record, MacAddr& a, MacAddr& b);
    static const uint8_t kMakerOUI[3];

    // Text dumps on standard output: the whole flash or one bank as S-records, the EDID
    // memory behind the card's first I2C pair as Intel hex, and flash words in hex.
    void SRecordOutput(const std::string& text);
    bool CreateSRecord(bool byteSwap = false);
    bool CreateBankRecord(BankSelect bank);
    bool CreateEDIDIntelRecord();
    void DisplayData(uint32_t flashAddress, uint32_t wordCount);

    // Firmware packages (MCS files): the whole package, its SOC partitions alone, and a
    // whole-flash image.
    bool SetMCSFile(const std::string& path);
    uint32_t ParsePartitionFromFileLines(uint32_t partition, uint16_t& loadAddress);
    bool ProgramFromMCS(bool fullVerify = false);
    bool ProgramSOC(bool fullVerify = false);
    // Compares every 100th word of the parsed partition with the flash from `address` on
    // (within the block's bank; continuing in the next bank past its end).
    bool VerifySOCPartition(FlashBlockID block, uint32_t address);
    bool FullProgram(std::vector<uint8_t>& image);

    // Writes a file of at most 8 MiB at a flash address (sector-aligned, within one bank).
    bool ProgramCustom(const std::string& path, uint32_t flashAddress, std::ostream& messages);
    // Programs one 512-byte package page of `bytes` from `offset` (0xFF past the end).
    bool ProgramPackagePage(uint32_t address, const std::vector<uint8_t>& bytes, size_t offset);

    // The last failure of the primitives (a busy time-out), empty when none.
    const std::string& LastFlashError() const { return mFlashError; }

    // Start, sector count and bank of a block (bank -1: none).
    uint32_t BlockStart(FlashBlockID block) const;
    uint32_t BlockSectors(FlashBlockID block) const;
    int BlockBank(FlashBlockID block) const;

    KVX3Buffer bitFileBuffer;
    uint32_t bitFileSize;
    KVX3BitfileHeaderParser headerParser;
    std::string bitFileName;
    std::string infoString;
    uint32_t flashSize;
    uint32_t bankSize;
    uint32_t sectorSize;
    uint32_t mainOffset, failSafeOffset, macOffset, mcsInfoOffset, soc1Offset, soc2Offset;
    uint32_t mainSectorCount, soc1SectorCount, soc2SectorCount, failSafeSectorCount;
    FlashBlockID selectedBlock;
    uint32_t flashID;
    bool quiet;
    int32_t mcsStep;
    CKVX3MCSfile mcsFile;
    std::vector<uint8_t> partitionBuffer;
    // Size of the partition in partitionBuffer; bankSize keeps the chip's bank size.
    uint32_t partitionSize;
    uint32_t failSafePadding;
    // The SPI flash behind the AXI Quad SPI core, on the models that carry it; else null.
    std::unique_ptr<CKVX3AxiSpiFlash> spiFlash;
    bool extendedAddressCommands;

private:
    void clearMembers();
    uint16_t layoutVersion();
    // Block offsets and sector counts from the model's layout version; false when the model has
    // none (they are then left as they were).
    bool setBlockLayout(KVX3DeviceID device);
    // The bank a block continues in after its first 16 MiB on layout 5.
    BankSelect crossingBank(FlashBlockID block) const;
    bool writeProtect();
    bool unprotect();
    // Programs partitionBuffer as 512-byte pages from `address` in `block`'s bank; a SOC1
    // partition reaching the end of its bank goes on in the SOC2 block. Answers the block the
    // last page went to, or -1 on failure.
    // Why a package cannot be programmed now (no package, device closed or unknown), or empty.
    std::string packageRefusal();
    // Selects bank 0, writes `text` (when any) to standard error and answers false.
    bool packageFailed(const std::string& text);
    bool emptyPartitionIsFault(uint32_t counter, uint32_t firstCounter, uint32_t partition);
    // One partition of a package, read and checked before anything is erased.
    struct PackagePartition
    {
        uint32_t value;
        uint16_t loadAddress;
        std::vector<uint8_t> bytes;
    };
    // Reads the partitions from `first` on as the record cursor leads from one to the next, up
    // to (not including) the value `end`; false, with the reason on standard error, when one of
    // them is refused. `endsAtRecord`: the walk ended on an extended linear address record (of
    // `end` or above, or of an empty partition) rather than on another kind of record.
    bool readPackagePartitions(uint32_t first, uint32_t firstCounter, uint32_t end,
                               std::vector<PackagePartition>& partitions, bool& endsAtRecord);
    void takePartition(PackagePartition& partition);
    // Whether the package file holds any of the SPI flash's package partitions.
    bool spiPackageOpen();
    // The SPI flash's package partitions (boot loader, kernel, package information), read and
    // checked against their sections; false with the reason on standard error.
    bool readSpiPackage(std::vector<PackagePartition>& partitions);
    // verifyFailed: the text of a failed verify, the caller's as on the register path.
    bool programSpiPackage(const std::vector<PackagePartition>& partitions, bool fullVerify,
                           const char* verifyFailed);
    bool programFromMCSOverSpi(bool fullVerify);
    bool programCustomOverSpi(const std::string& path, uint32_t flashAddress, std::ostream& messages);
    int programPartition(uint32_t counter, uint32_t address, FlashBlockID block, bool publishStates);

    std::string mFlashError;
};
