// Flash programmer: firmware packages read from MCS files (main bitfile, package information
// and SOC partitions), the SOC partitions alone, and whole-flash images.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

#include "kvx3firmwaretext.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3virtualregisters.h"

namespace {

// Partition data is written in 512-byte steps through ProgramPackagePage, whole-flash images in
// 256-byte steps through FastProgramFlash256. programFromMCSOverSpi also uses this size as the
// spare room behind the main bitfile.
constexpr uint32_t kPartitionPageBytes = 512;
constexpr uint32_t kImagePageBytes = 256;
constexpr uint32_t kImagePageWords = kImagePageBytes / 4;
constexpr uint32_t kPartitionBankBytes = 0x1000000;
// Counted in 32-bit words, so VerifySOCPartition reads one word out of each 400 bytes of a
// partition.
constexpr uint32_t kSampledVerifyStep = 100;
// Exclusive upper limit for ProgramFromMCS: a record with this value or a higher one ends the
// package there. The partitions in kSpiPackageParts start at this value and are read by
// readSpiPackage instead.
constexpr uint32_t kLastPartitionValue = 0x0400;

// Flash states published in kVRegFlashState by the package operations.
enum : uint32_t
{
    kPkgStateEraseMain = 0,
    kPkgStateProgramMain = 3,
    kPkgStateVerifyMain = 4,
    kPkgStateEraseSOC1 = 6,
    kPkgStateProgramSOC1 = 7,
    kPkgStateVerifySOC1 = 8,
    kPkgStateEraseSOC2 = 9,
    kPkgStateProgramSOC2 = 10,
    kPkgStateVerifySOC2 = 11,
    kPkgStateEraseInfo = 12,
    kPkgStateProgramInfo = 13,
    kPkgStateVerifyInfo = 14,
    kPkgStateNextPartition = 15,
};

// The little-endian word at `at`; bytes past the end read as erased (0xFF).
uint32_t littleEndianWord(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    // Bytes 01 02 03 04 give 0x04030201. With just 01 02 left in the vector the result is
    // 0xFFFF0201, so a short tail compares equal to flash that was left erased behind it.
    for (size_t b = 0; b < 4; ++b)
        word |= uint32_t(at + b < bytes.size() ? bytes[at + b] : 0xFF) << (8 * b);
    return word;
}

}  // namespace

// Has to succeed before ProgramFromMCS or ProgramSOC, which look up their partitions in mcsFile.
bool CKVX3PexaFlashProgram::SetMCSFile(const std::string& path)
{
    if (!quiet)
        std::cout << "Parsing MCS File" << std::endl;
    return mcsFile.Open(path);
}

// Loads one partition into partitionBuffer and partitionSize, replacing what was there. The
// returned size doubles as the result: 0 means that the partition is empty or could not be read,
// and emptyPartitionIsFault decides which of these is an error.
uint32_t CKVX3PexaFlashProgram::ParsePartitionFromFileLines(uint32_t partition, uint16_t& loadAddress)
{
    partitionBuffer.clear();
    // 0x0000 and 0x0200 are the values at which ProgramFromMCS and ProgramSOC start reading. The
    // others come from the record at which the previous partition stopped, and are requested with
    // next set.
    const bool next = partition != 0x0000 && partition != 0x0200;
    partitionSize = mcsFile.GetPartition(partitionBuffer, uint16_t(partition), loadAddress, next);
    return partitionSize;
}

// Writes partitionBuffer from a bank-relative address and returns the block in which the writing
// ended, or -1 on failure. The caller must have loaded the buffer with takePartition, erased the
// block and selected its bank, as none of this is done here.
int CKVX3PexaFlashProgram::programPartition(uint32_t counter, uint32_t address, FlashBlockID block,
                                            bool publishStates)
{
    // The division rounds down and one page is added for the rest: 1000 bytes take 2 pages. A size
    // that is a multiple of 512 gets one more page, which starts right at the end of the data:
    // 1024 bytes take 3.
    const uint32_t P = partitionSize / kPartitionPageBytes + 1;
    if (publishStates)
    {
        WriteRegister(kVRegFlashSize, P);
        WriteRegister(kVRegFlashStatus, 0);
    }
    for (uint32_t page = 0; page < P; ++page)
    {
        if (!ProgramPackagePage(address, partitionBuffer, size_t(page) * kPartitionPageBytes))
            return -1;
        if (!quiet)
            std::cout << "Partition " << counter << " program status: " << uint64_t(page) * 100 / P << "%\r"
                      << std::flush;
        // Leaving before the address moves on keeps a last page that ends at the bank limit from
        // switching banks, so the returned block is the one that was really written last.
        if (page + 1 == P)
            break;
        if (publishStates)
            WriteRegister(kVRegFlashStatus, page + 1);
        address += kPartitionPageBytes;
        // The test is for equality, so it relies on a start address that is a multiple of 512; the
        // steps then land exactly on the limit. Other blocks are not continued in a further bank.
        if (block == SOC1_FLASHBLOCK && address == kPartitionBankBytes)
        {
            // SOC1 fills its bank: the rest goes to the SOC2 block.
            if (!SetFlashBlockIDBank(SOC2_FLASHBLOCK))
                return -1;
            block = SOC2_FLASHBLOCK;
            address = soc2Offset;
            if (publishStates)
                WriteRegister(kVRegFlashState, kPkgStateProgramSOC2);
        }
    }
    if (!quiet)
        std::cout << "Partition " << counter << " program status: 100%\t\t\t\t\t" << std::endl;
    return int(block);
}

// Compares samples of the flash with partitionBuffer, so it must run before the next
// takePartition. In spite of its name ProgramFromMCS also calls it for the main and package
// information blocks. It returns false on a single differing word or a failed read.
bool CKVX3PexaFlashProgram::VerifySOCPartition(FlashBlockID block, uint32_t address)
{
    int bank = BlockBank(block);
    SetFlashBlockIDBank(block);
    // Whole words only. A partition of 4000 bytes gives W = 1000 and ten reads, at the word
    // indexes 0, 100 and so on up to 900.
    const uint32_t W = partitionSize / 4;
    WriteRegister(kVRegFlashSize, W);
    bool mismatch = false;
    bool failed = false;
    uint64_t percent = 0;
    // Signed, because it goes below zero once the read moves to the next bank. With a start of
    // 0xFF0000, word 16400 lies at 0x1000040; after the bank change base is -0x10000 and the same
    // word is read at 0x40.
    int64_t base = address;
    for (uint32_t index = 0; index < W; index += kSampledVerifyStep)
    {
        WriteRegister(kVRegFlashStatus, index);
        int64_t at = base + 4 * int64_t(index);
        if (at >= int64_t(kPartitionBankBytes) && bank >= 0 && bank < int(BANK_3))
        {
            // The partition went on in the next bank (a SOC1 partition continued in SOC2).
            SetBankSelect(BankSelect(++bank));
            base -= kPartitionBankBytes;
            at -= kPartitionBankBytes;
        }
        uint32_t word = 0;
        const bool read = ReadFlashWord(uint32_t(at), word);
        const uint32_t expected = littleEndianWord(partitionBuffer, 4 * size_t(index));
        if (!read || word != expected)
        {
            std::cerr << "Error " << index << " E(" << kvx3fw::hex(expected, 8) << "),R(" << kvx3fw::hex(word, 8)
                      << ")" << std::endl;
            // The first differing word is noted and sampling goes on, so that a second one can be
            // reported too; the second ends the loop. A failed read ends it at once, since further
            // reads would tell nothing about the data.
            if (mismatch || !read)
            {
                failed = true;
                break;
            }
            mismatch = true;
        }
        percent = uint64_t(index) * 100 / W;
        if (!quiet)
            std::cout << "Program verify: " << percent << "%\r" << std::flush;
    }
    if (mismatch || failed)
    {
        if (!quiet)
            std::cout << "Program verify failed: " << percent << "%" << std::endl;
        return false;
    }
    if (!quiet)
        std::cout << "Program verify: 100%\t\t\t\t\t " << std::endl;
    return true;
}

// Returns the reason why no package can be programmed through the flash registers, or an empty
// string when it can. Both package operations ask before they read partitions or erase anything.
std::string CKVX3PexaFlashProgram::packageRefusal()
{
    // The reader reports itself always ready: a package is there when it has its main
    // partition's extended linear address record.
    if (!mcsFile.isReady() || !mcsFile.FindExtendedLinearAddressRecord(0x0000))
        return "MCS bitfile not open";
    if (!IsOpen())
        return "Device not open";
    // Both sizes are zero until SetDeviceProperties has found the chip's ID in its table, and no
    // block could be laid out or erased with them.
    if (!bankSize || !sectorSize)
        return "Device not recognized";
    return std::string();
}

// Called after a partition came back with size 0. ProgramSOC starts at 0x0200, so a package
// without that record ends there without an error. ProgramFromMCS starts at 0x0000, so for it an
// empty partition is a fault in every case.
bool CKVX3PexaFlashProgram::emptyPartitionIsFault(uint32_t counter, uint32_t firstCounter, uint32_t partition)
{
    // A partition announced by its record but without data is corrupt; only a first SOC
    // partition that the package does not have at all ends the package quietly.
    if (counter == firstCounter && partition == 0x0200 && !mcsFile.FindExtendedLinearAddressRecord(0x0200))
        return false;
    std::cerr << "Partition " << counter << " is empty or corrupt";
    const std::string why = mcsFile.GetLastError();
    if (!why.empty())
        std::cerr << ": " << why;
    std::cerr << std::endl;
    return true;
}

// Common exit for failures. It returns false so that callers can return its result directly, and
// it takes an empty text when the message has already been printed.
bool CKVX3PexaFlashProgram::packageFailed(const std::string& text)
{
    // Puts the flash back on bank 0, whichever bank the failed step had selected. Callers pass a
    // copy of mFlashError, so an error from this bank change does not replace the text printed
    // below.
    SetBankSelect(BANK_0);
    if (!text.empty())
        std::cerr << text << std::endl;
    return false;
}

// Collects partitions in memory, following the chain of address records in the file, and touches
// no flash. Reading stops at a record whose value reaches end, at a record of another type, or at
// a missing first SOC partition. It returns false for an empty or corrupt partition, whose message
// is printed by then.
bool CKVX3PexaFlashProgram::readPackagePartitions(uint32_t first, uint32_t firstCounter, uint32_t end,
                                                  std::vector<PackagePartition>& partitions, bool& endsAtRecord)
{
    partitions.clear();
    // Stays true when the loop ends because the next partition's value reaches end. A record of
    // another type, or none at all, clears it below.
    endsAtRecord = true;
    uint32_t V = first;
    for (uint32_t k = firstCounter; V < end; ++k)
    {
        uint16_t L = 0;
        if (!ParsePartitionFromFileLines(V, L))
        {
            if (emptyPartitionIsFault(k, firstCounter, V))
                return false;
            return true;
        }
        // A copy has to be stored, because the next ParsePartitionFromFileLines call clears
        // partitionBuffer.
        partitions.push_back(PackagePartition{V, L, partitionBuffer});
        IntelRecordInfo record;
        // Parsing a partition stops at the record behind it. An extended linear address record
        // there starts another partition, and its address is that partition's value. A package
        // with 0x0000, 0x0100, 0x0200 and 0x0400 therefore yields three partitions for
        // ProgramFromMCS and stops at the fourth record.
        if (!mcsFile.GetCurrentParsedRecord(record) || record.recordType != IRT_ELAR)
        {
            endsAtRecord = false;
            return true;
        }
        V = record.address;
    }
    return true;
}

void CKVX3PexaFlashProgram::takePartition(PackagePartition& partition)
{
    // Swapping avoids copying the data but leaves the previous buffer's contents in the entry, so
    // a partition can be taken once. The programming and verify methods read partitionBuffer and
    // partitionSize, not the list.
    partitionBuffer.swap(partition.bytes);
    partitionSize = uint32_t(partitionBuffer.size());
}

// Programs a complete package: each partition is sent to a flash block chosen by its value, with
// its erase, program and verify steps published in the virtual registers. Here fullVerify switches
// the read-back on or off; even when on, it is sampled.
bool CKVX3PexaFlashProgram::ProgramFromMCS(bool fullVerify)
{
    if (spiFlash)
        return programFromMCSOverSpi(fullVerify);
    const std::string refusal = packageRefusal();
    if (!refusal.empty())
        return packageFailed(refusal);
    // The whole package is read and checked first: a refused partition leaves the chip as it was.
    std::vector<PackagePartition> partitions;
    bool announced = false;
    if (!readPackagePartitions(0x0000, 0, kLastPartitionValue, partitions, announced))
        return packageFailed("");
    bool socErased = false;
    // With three partitions and a record that ended the list, k runs from 0 to 3: the last pass
    // publishes the step and leaves at the break below. Without such a record the loop ends after
    // k = 2.
    for (uint32_t k = 0; k < partitions.size() || announced; ++k)
    {
        // Each partition, and a record that ends the package by starting a partition of its own,
        // is announced as the next step.
        WriteRegister(kVRegFlashState, kPkgStateNextPartition);
        WriteRegister(kVRegFlashSize, 6);
        WriteRegister(kVRegFlashStatus, uint32_t(++mcsStep));
        if (k == partitions.size())
            break;
        PackagePartition& partition = partitions[k];
        takePartition(partition);
        const uint32_t V = partition.value;
        const uint32_t L = partition.loadAddress;
        FlashBlockID block = MAIN_FLASHBLOCK;
        uint32_t flashAddress = 0;
        uint32_t verifyState = kPkgStateVerifyMain;
        bool erased = true;
        // The value is the upper half of a 32-bit address and selects the block: up to 0x00FF
        // main, up to 0x01FF package information, up to 0x02FF SOC1, and above that SOC2.
        if (V <= 0x00FF)
        {
            // The value counts 64 KiB units: 0x0012 with load address 0x0100 gives 0x120100 behind
            // mainOffset.
            flashAddress = mainOffset + V * 65536 + L;
            if (!quiet)
                std::cout << "Erase Main Bitfile Bank" << std::endl;
            WriteRegister(kVRegFlashState, kPkgStateEraseMain);
            erased = EraseBlock(MAIN_FLASHBLOCK);
            WriteRegister(kVRegFlashState, kPkgStateProgramMain);
        }
        else if (V <= 0x01FF)
        {
            block = MCS_INFO_BLOCK;
            flashAddress = mcsInfoOffset;
            verifyState = kPkgStateVerifyInfo;
            if (!quiet)
                std::cout << "Erase Package Info Block" << std::endl;
            WriteRegister(kVRegFlashState, kPkgStateEraseInfo);
            erased = EraseBlock(MCS_INFO_BLOCK);
            WriteRegister(kVRegFlashState, kPkgStateProgramInfo);
        }
        else
        {
            const bool soc1 = V <= 0x02FF;
            block = soc1 ? SOC1_FLASHBLOCK : SOC2_FLASHBLOCK;
            const uint32_t partitionAddress = (V - (soc1 ? 0x0200 : 0x0300)) * 65536 + L;
            flashAddress = (soc1 ? soc1Offset : soc2Offset) + partitionAddress;
            verifyState = soc1 ? kPkgStateVerifySOC1 : kPkgStateVerifySOC2;
            // Both SOC blocks are erased together at the first SOC partition. A SOC1 partition can
            // run on into SOC2, so erasing SOC2 later, when its own partition comes up, would wipe
            // that continuation.
            if (!socErased)
            {
                if (!quiet)
                    std::cout << "Erase SOC Bank 1" << std::endl;
                WriteRegister(kVRegFlashState, kPkgStateEraseSOC1);
                erased = EraseBlock(SOC1_FLASHBLOCK);
                if (!quiet)
                    std::cout << "Erase SOC Bank 2" << std::endl;
                WriteRegister(kVRegFlashState, kPkgStateEraseSOC2);
                erased = erased && EraseBlock(SOC2_FLASHBLOCK);
                socErased = true;
            }
            WriteRegister(kVRegFlashState, soc1 ? kPkgStateProgramSOC1 : kPkgStateProgramSOC2);
        }
        // EraseBlock finishes with bank 0 selected, so the block's bank must be selected again
        // before the first page is written. mFlashError is set by the busy wait; a failed register
        // write can leave it empty, hence the general text.
        if (!erased || !SetFlashBlockIDBank(block))
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        const int last = programPartition(k, flashAddress, block, true);
        if (last < 0)
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        if (fullVerify)
        {
            // A partition that began in SOC1 and ended in SOC2 is announced as a SOC2 verify,
            // although the reading starts in SOC1.
            WriteRegister(kVRegFlashState, last == SOC2_FLASHBLOCK ? kPkgStateVerifySOC2 : verifyState);
            // The verify reads where the partition was written (for the information block
            // that is mcsInfoOffset, whatever the partition's own address).
            if (!VerifySOCPartition(block, flashAddress))
                return packageFailed("Verify Error");
        }
    }
    // Erasing a block removes the write protection, so it is set again once the last partition is
    // written. The warm boot setting follows only after that has succeeded too.
    if (!writeProtect())
        return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
    SetBankSelect(BANK_0);
    SetWarmBootFirmwareReload(true);
    return true;
}

// Programs just the SOC part of a package and leaves the main block alone. Unlike ProgramFromMCS
// it does not publish the package states, and it works out the block from the linear address.
bool CKVX3PexaFlashProgram::ProgramSOC(bool fullVerify)
{
    if (spiFlash)
    {
        // Only the SOC partitions are programmed here: a package is open when it holds any
        // of them, with or without a main bitfile.
        std::vector<PackagePartition> partitions;
        if (!mcsFile.isReady() || !spiPackageOpen())
            return packageFailed("MCS bitfile not open");
        if (!IsOpen())
            return packageFailed("Device not open");
        return readSpiPackage(partitions) && programSpiPackage(partitions, fullVerify, "Verify failed");
    }
    const std::string refusal = packageRefusal();
    if (!refusal.empty())
        return packageFailed(refusal);
    // Every SOC partition is read and checked before both SOC blocks are erased, so that a
    // corrupt package leaves them as they were.
    std::vector<PackagePartition> partitions;
    bool announced = false;
    // 0x10000 lies above any 16-bit partition value, so reading goes on until a record that does
    // not start a partition. The count starts at 2, which the messages then use as the partition
    // number.
    if (!readPackagePartitions(0x0200, 2, 0x10000, partitions, announced))
        return packageFailed("");
    if (!quiet)
        std::cout << "Erase SOC Bank 1" << std::endl;
    bool erased = EraseBlock(SOC1_FLASHBLOCK);
    if (!quiet)
        std::cout << "Erase SOC Bank 2" << std::endl;
    // The call stands before the && so that SOC2 is erased even if SOC1 failed; the combined
    // result is tested afterwards.
    erased = EraseBlock(SOC2_FLASHBLOCK) && erased;
    if (!erased)
        return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
    for (size_t i = 0; i < partitions.size(); ++i)
    {
        const uint32_t k = uint32_t(2 + i);
        PackagePartition& partition = partitions[i];
        takePartition(partition);
        const uint32_t partitionAddress = (partition.value - 0x0200) * 65536 + partition.loadAddress;
        // Value 0x0310 with load address 0 gives 0x110 * 65536 = 0x1100000, which is past the
        // first bank: the partition goes to SOC2 at 0x100000 behind soc2Offset.
        const bool soc1 = partitionAddress < kPartitionBankBytes;
        const FlashBlockID block = soc1 ? SOC1_FLASHBLOCK : SOC2_FLASHBLOCK;
        // Bank-relative: a SOC2 partition's address counts from the start of bank 3.
        const uint32_t flashAddress =
            soc1 ? soc1Offset + partitionAddress : soc2Offset + (partitionAddress - kPartitionBankBytes);
        if (!SetFlashBlockIDBank(block) || programPartition(k, flashAddress, block, false) < 0)
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        if (fullVerify && !VerifySOCPartition(block, flashAddress))
            return packageFailed("Verify failed");
    }
    if (!writeProtect())
        return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
    SetBankSelect(BANK_0);
    return true;
}

namespace {

// The SPI flash's package partitions and the sections they go to.
struct SpiPackagePart
{
    uint32_t value;
    SpiFlashSection section;
    const char* missing;
};

// The order is binding: readSpiPackage adds one partition per row, and programSpiPackage finds the
// section of partition i in row i.
constexpr SpiPackagePart kSpiPackageParts[] = {
    {0x0400, SPI_SECTION_BOOTLOADER, "Could not find uboot data in MCS file"},
    {0x0410, SPI_SECTION_KERNEL, "Could not find kernel data in MCS file"},
    {0x05F4, SPI_SECTION_PACKAGE_INFO, "Could not find mcs info in MCS file"},
};

}  // namespace

// One of the partitions is enough to count as an open package. readSpiPackage then insists on all
// of them and can name the one that is missing.
bool CKVX3PexaFlashProgram::spiPackageOpen()
{
    for (const SpiPackagePart& part : kSpiPackageParts)
    {
        if (mcsFile.FindExtendedLinearAddressRecord(uint16_t(part.value)))
            return true;
    }
    return false;
}

// Reads every partition of the table into memory and checks its size, so that nothing is erased
// when one is missing, corrupt or too large.
bool CKVX3PexaFlashProgram::readSpiPackage(std::vector<PackagePartition>& partitions)
{
    partitions.clear();
    for (const SpiPackagePart& part : kSpiPackageParts)
    {
        uint16_t L = 0;
        std::vector<uint8_t> bytes;
        // Looking for the record first separates two cases: a partition that is absent gets just
        // the table's message, one that is present but unreadable also gets the reader's reason.
        const bool present = mcsFile.FindExtendedLinearAddressRecord(uint16_t(part.value));
        if (!present || !mcsFile.GetPartition(bytes, uint16_t(part.value), L, false))
        {
            std::cerr << part.missing;
            const std::string why = present ? mcsFile.GetLastError() : std::string();
            if (!why.empty())
                std::cerr << ": " << why;
            std::cerr << std::endl;
            return false;
        }
        // A partition larger than its section would run into the next one.
        const uint32_t room = spiFlash->Size(part.section);
        if (bytes.size() > room)
        {
            std::cerr << "Partition " << kvx3fw::hex(part.value, 4) << " of " << bytes.size()
                      << " bytes does not fit the " << room << "-byte SPI flash section " << uint32_t(part.section)
                      << std::endl;
            return false;
        }
        partitions.push_back(PackagePartition{part.value, L, std::move(bytes)});
    }
    return true;
}

// Expects the list that readSpiPackage filled, complete and in table order. Data goes to the start
// of its section; the load address is not used. Here fullVerify decides whether the sections are
// read back at all.
bool CKVX3PexaFlashProgram::programSpiPackage(const std::vector<PackagePartition>& partitions, bool fullVerify,
                                              const char* verifyFailed)
{
    for (size_t i = 0; i < partitions.size(); ++i)
    {
        const PackagePartition& partition = partitions[i];
        const uint32_t at = spiFlash->Offset(kSpiPackageParts[i].section);
        const uint32_t size = uint32_t(partition.bytes.size());
        if (!spiFlash->Erase(at, size) || !spiFlash->Write(at, partition.bytes, size))
            return packageFailed(spiFlash->LastError());
        // A mismatch is no access error (the SPI flash prints it only when verbose): it is
        // reported as the register path reports it.
        if (fullVerify && !spiFlash->Verify(at, partition.bytes))
            return packageFailed(spiFlash->LastError().empty() ? std::string(verifyFailed) : spiFlash->LastError());
    }
    return true;
}

// Splits a package between two paths: the main bitfile goes through Program and the flash
// registers, the other partitions through spiFlash. To do so it fills bitFileBuffer and
// bitFileSize as SetBitFile would from a file.
bool CKVX3PexaFlashProgram::programFromMCSOverSpi(bool fullVerify)
{
    if (!mcsFile.isReady() || !mcsFile.FindExtendedLinearAddressRecord(0x0000))
        return packageFailed("MCS bitfile not open");
    if (!IsOpen())
        return packageFailed("Device not open");
    // Program and VerifyFlash work on selectedBlock, which an earlier SetBitFile may have left at
    // the fail-safe block.
    selectedBlock = MAIN_FLASHBLOCK;
    std::vector<uint8_t> main;
    uint16_t L = 0;
    if (!mcsFile.GetPartition(main, 0x0000, L, false))
    {
        std::cerr << "Partition 0 is empty or corrupt";
        if (!mcsFile.GetLastError().empty())
            std::cerr << ": " << mcsFile.GetLastError();
        std::cerr << std::endl;
        return false;
    }
    bitFileSize = uint32_t(main.size());
    // The spare 512 bytes cover the rounding in Program, which can read up to 256 bytes behind the
    // bitfile.
    if (!bitFileBuffer.Allocate(bitFileSize + kPartitionPageBytes))
        return false;
    std::memset(bitFileBuffer.GetHostPointer(), 0xFF, bitFileBuffer.GetByteCount() / 4 * 4);
    std::memcpy(bitFileBuffer.GetHostPointer(), main.data(), main.size());
    std::ostringstream parserMessages;
    if (!headerParser.ParseHeader(bitFileBuffer, parserMessages))
    {
        std::cerr << "Can't parse header" << std::endl << parserMessages.str() << std::endl;
        return false;
    }
    // The SPI flash's partitions are read and checked before the main block is erased.
    std::vector<PackagePartition> partitions;
    if (!readSpiPackage(partitions))
        return false;
    // Erases, writes, verifies and protects the main block. With fullVerify false it still
    // compares one word per page, whereas the SPI sections below are then not compared.
    const std::string error = Program(fullVerify);
    if (!error.empty())
        return packageFailed(error);
    return programSpiPackage(partitions, fullVerify, "Verify Error");
}

// Erases the chip and writes the image from bank 0 upwards, without regard to the block layout.
// The image is only read, and bytes missing in its last page are written as 0xFF.
bool CKVX3PexaFlashProgram::FullProgram(std::vector<uint8_t>& image)
{
    if (!IsOpen())
        return false;
    if (!bankSize || !sectorSize)
        return false;
    // An image larger than the chip would wrap onto its start.
    if (image.size() > flashSize)
    {
        std::cerr << "Image of " << image.size() << " bytes exceeds the flash size " << flashSize << std::endl;
        return false;
    }
    if (!quiet)
        std::cout << "Erasing ROM" << std::endl;
    if (!EraseChip() || !SetBankSelect(BANK_0))
    {
        std::cerr << mFlashError << std::endl;
        return false;
    }
    WriteRegister(kVRegFlashState, kPkgStateProgramMain);
    // A 600-byte image takes 3 pages. A size that is a multiple of 256 adds a page made up of 0xFF
    // words only.
    const uint32_t P = uint32_t(image.size() / kImagePageBytes + 1);
    WriteRegister(kVRegFlashSize, P);
    uint32_t bank = 0;
    uint32_t address = 0;
    for (uint32_t i = 0; i < P; ++i)
    {
        // Page addresses count within a bank, so on reaching the bank size the next bank is
        // selected and the address starts again at 0.
        if (address == bankSize)
        {
            bank = (bank + 1) % 4;
            if (!SetBankSelect(BankSelect(bank)))
                return false;
            address = 0;
        }
        uint32_t words[kImagePageWords];
        for (uint32_t w = 0; w < kImagePageWords; ++w)
        {
            words[w] = littleEndianWord(image, size_t(i) * kImagePageBytes + 4 * w);
        }
        if (!FastProgramFlash256(address, words))
        {
            SetBankSelect(BANK_0);
            std::cerr << mFlashError << std::endl;
            return false;
        }
        WriteRegister(kVRegFlashStatus, i);
        if (!quiet && i % 100 == 0)
            std::cout << "Program status: " << uint64_t(i) * 100 / P << "%\r" << std::flush;
        address += kImagePageBytes;
    }
    if (!quiet)
        std::cout << "Program status: 100%\t\t\t\t   " << std::endl;
    if (!writeProtect())
        return false;
    SetBankSelect(BANK_0);
    SetWarmBootFirmwareReload(true);
    return true;
}
