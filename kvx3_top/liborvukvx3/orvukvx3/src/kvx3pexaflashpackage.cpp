// Flash programmer: firmware packages read from MCS files (main bitfile, package information
// and SOC partitions), the SOC partitions alone, and whole-flash images.
#include <algorithm>
#include <iostream>

#include "kvx3firmwaretext.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3virtualregisters.h"

namespace {

constexpr uint32_t kPartitionPageBytes = 512;
constexpr uint32_t kImagePageBytes = 256;
constexpr uint32_t kImagePageWords = kImagePageBytes / 4;
constexpr uint32_t kPartitionBankBytes = 0x1000000;
constexpr uint32_t kSampledVerifyStep = 100;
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
    for (size_t b = 0; b < 4; ++b)
        word |= uint32_t(at + b < bytes.size() ? bytes[at + b] : 0xFF) << (8 * b);
    return word;
}

}  // namespace

bool CKVX3PexaFlashProgram::SetMCSFile(const std::string& path)
{
    if (!quiet)
        std::cout << "Parsing MCS File" << std::endl;
    return mcsFile.Open(path);
}

uint32_t CKVX3PexaFlashProgram::ParsePartitionFromFileLines(uint32_t partition, uint16_t& loadAddress)
{
    partitionBuffer.clear();
    const bool next = partition != 0x0000 && partition != 0x0200;
    partitionSize = mcsFile.GetPartition(partitionBuffer, uint16_t(partition), loadAddress, next);
    return partitionSize;
}

int CKVX3PexaFlashProgram::programPartition(uint32_t counter, uint32_t address, FlashBlockID block,
                                            bool publishStates)
{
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
        if (page + 1 == P)
            break;
        if (publishStates)
            WriteRegister(kVRegFlashStatus, page + 1);
        address += kPartitionPageBytes;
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

bool CKVX3PexaFlashProgram::VerifySOCPartition(FlashBlockID block, uint32_t address)
{
    int bank = BlockBank(block);
    SetFlashBlockIDBank(block);
    const uint32_t W = partitionSize / 4;
    WriteRegister(kVRegFlashSize, W);
    bool mismatch = false;
    bool failed = false;
    uint64_t percent = 0;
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

std::string CKVX3PexaFlashProgram::packageRefusal()
{
    // The reader reports itself always ready: a package is there when it has its main
    // partition's extended linear address record.
    if (!mcsFile.isReady() || !mcsFile.FindExtendedLinearAddressRecord(0x0000))
        return "MCS bitfile not open";
    if (!IsOpen())
        return "Device not open";
    if (!bankSize || !sectorSize)
        return "Device not recognized";
    return std::string();
}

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

bool CKVX3PexaFlashProgram::packageFailed(const std::string& text)
{
    SetBankSelect(BANK_0);
    if (!text.empty())
        std::cerr << text << std::endl;
    return false;
}

bool CKVX3PexaFlashProgram::ProgramFromMCS(bool fullVerify)
{
    const std::string refusal = packageRefusal();
    if (!refusal.empty())
        return packageFailed(refusal);
    bool socErased = false;
    uint32_t V = 0x0000;
    for (uint32_t k = 0;; ++k)
    {
        WriteRegister(kVRegFlashState, kPkgStateNextPartition);
        WriteRegister(kVRegFlashSize, 6);
        WriteRegister(kVRegFlashStatus, uint32_t(++mcsStep));
        if (V >= kLastPartitionValue)
            break;
        uint16_t L = 0;
        // A corrupt partition fails the package before its block is erased.
        if (!ParsePartitionFromFileLines(V, L))
        {
            if (emptyPartitionIsFault(k, 0, V))
                return packageFailed("");
            break;
        }
        FlashBlockID block = MAIN_FLASHBLOCK;
        uint32_t flashAddress = 0;
        uint32_t verifyState = kPkgStateVerifyMain;
        bool erased = true;
        if (V <= 0x00FF)
        {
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
        if (!erased || !SetFlashBlockIDBank(block))
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        const int last = programPartition(k, flashAddress, block, true);
        if (last < 0)
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        if (fullVerify)
        {
            WriteRegister(kVRegFlashState, last == SOC2_FLASHBLOCK ? kPkgStateVerifySOC2 : verifyState);
            // The verify reads where the partition was written (for the information block
            // that is mcsInfoOffset, whatever the partition's own address).
            if (!VerifySOCPartition(block, flashAddress))
                return packageFailed("Verify Error");
        }
        IntelRecordInfo record;
        if (!mcsFile.GetCurrentParsedRecord(record) || record.recordType != IRT_ELAR)
            break;
        V = record.address;
    }
    if (!writeProtect())
        return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
    SetBankSelect(BANK_0);
    SetWarmBootFirmwareReload(true);
    return true;
}

bool CKVX3PexaFlashProgram::ProgramSOC(bool fullVerify)
{
    const std::string refusal = packageRefusal();
    if (!refusal.empty())
        return packageFailed(refusal);
    // Both SOC blocks are erased once the first partition has been read (or found absent), so
    // that a corrupt package leaves them as they were.
    bool erased = false;
    auto eraseSOCBlocks = [this, &erased]() {
        erased = true;
        if (!quiet)
            std::cout << "Erase SOC Bank 1" << std::endl;
        const bool first = EraseBlock(SOC1_FLASHBLOCK);
        if (!quiet)
            std::cout << "Erase SOC Bank 2" << std::endl;
        return first && EraseBlock(SOC2_FLASHBLOCK);
    };
    uint32_t V = 0x0200;
    for (uint32_t k = 2;; ++k)
    {
        uint16_t L = 0;
        if (!ParsePartitionFromFileLines(V, L))
        {
            if (emptyPartitionIsFault(k, 2, V))
                return packageFailed("");
            break;
        }
        if (!erased && !eraseSOCBlocks())
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        const uint32_t partitionAddress = (V - 0x0200) * 65536 + L;
        const bool soc1 = partitionAddress < kPartitionBankBytes;
        const FlashBlockID block = soc1 ? SOC1_FLASHBLOCK : SOC2_FLASHBLOCK;
        // Bank-relative: a SOC2 partition's address counts from the start of bank 3.
        const uint32_t flashAddress =
            soc1 ? soc1Offset + partitionAddress : soc2Offset + (partitionAddress - kPartitionBankBytes);
        if (!SetFlashBlockIDBank(block) || programPartition(k, flashAddress, block, false) < 0)
            return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
        if (fullVerify && !VerifySOCPartition(block, flashAddress))
            return packageFailed("Verify failed");
        IntelRecordInfo record;
        if (!mcsFile.GetCurrentParsedRecord(record) || record.recordType != IRT_ELAR)
            break;
        V = record.address;
    }
    if ((!erased && !eraseSOCBlocks()) || !writeProtect())
        return packageFailed(mFlashError.empty() ? std::string("Flash access failed") : mFlashError);
    SetBankSelect(BANK_0);
    return true;
}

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
    const uint32_t P = uint32_t(image.size() / kImagePageBytes + 1);
    WriteRegister(kVRegFlashSize, P);
    uint32_t bank = 0;
    uint32_t address = 0;
    for (uint32_t i = 0; i < P; ++i)
    {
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
