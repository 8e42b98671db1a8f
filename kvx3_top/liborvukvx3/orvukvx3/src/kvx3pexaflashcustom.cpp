// Flash programmer: an arbitrary file written at a flash address, in 512-byte package pages.
#include <fstream>
#include <iomanip>
#include <iostream>

#include "orvudebug.h"
#include "kvx3firmwaretext.h"
#include "kvx3pexaflashprogram.h"

namespace {

// Ceiling of 8 MiB for the register-driven path of ProgramCustom; the SPI path is bounded by the
// size of the chip instead.
constexpr uint32_t kCustomMaxBytes = 8388608;
// The unit that ProgramPackagePage loads and commits at once: 512 bytes, or 128 register words.
constexpr uint32_t kPackagePageBytes = 512;
constexpr uint32_t kPackagePageWords = kPackagePageBytes / 4;

// Finds the size by seeking to the end. An empty file succeeds with size 0, so a caller that can't
// use one must test for it.
bool getFileSize(const std::string& path, uint64_t& size)
{
    size = 0;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.seekg(0, std::ios::end))
        return false;
    // tellg answers -1 on failure, and the sign has to be checked before the cast, which would
    // turn it into a huge size.
    const std::streamoff end = file.tellg();
    if (!file.good() || end < 0)
        return false;
    size = uint64_t(end);
    return true;
}

// Reads up to size bytes of a custom file; false, with the reason, when none can be read.
bool readCustomFile(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes, std::ostream& messages)
{
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        messages << "Unable to open file '" << path << "'" << std::endl;
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // Trimmed to what was really read. If the file shrank after it was measured, the callers carry
    // on with the shorter length, which they take from the vector and not from the earlier size.
    bytes.resize(size_t(file.gcount()));
    if (bytes.empty())
    {
        messages << "No data read from custom file '" << path << "'" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

// Programs one 512-byte page: write enable, then 128 words into the data register, then the
// address and the program command. The address lies within the selected bank, while offset is an
// index into bytes. A false return stops at the first failed step, and the caller reports
// mFlashError.
bool CKVX3PexaFlashProgram::ProgramPackagePage(uint32_t address, const std::vector<uint8_t>& bytes, size_t offset)
{
    if (!WriteCommand(WRITE_ENABLE_FLASHCMD) || !WaitForFlashNOTBusy())
        return false;
    for (uint32_t w = 0; w < kPackagePageWords; ++w)
    {
        // Starts as all ones, the erased state, so positions past the end of the file leave the
        // flash cells as the erase left them. For a 513-byte file the second page holds one file
        // byte and 511 bytes of 0xFF.
        uint32_t word = 0xFFFFFFFF;
        for (uint32_t b = 0; b < 4; ++b)
        {
            const size_t at = offset + 4 * w + b;
            // The first file byte goes into the lowest bits: 11 22 33 44 becomes the word
            // 0x44332211.
            if (at < bytes.size())
                word = (word & ~(0xFFu << (8 * b))) | (uint32_t(bytes[at]) << (8 * b));
        }
        if (!WriteRegister(kRegQuiroxFlashDIN, word))
            return false;
    }
    // The command comes last because it commits the loaded words to the address just set; the wait
    // uses the page kind of timeout.
    return WriteRegister(kRegQuiroxFlashAddress, address) && WriteCommand(PAGE_PROGRAM_FLASHCMD) &&
           WaitForFlashNOTBusy(FlashWait::Page);
}

// Requires spiFlash to be set, which ProgramCustom checks. The file is measured, bounded and read
// before the erase, so a refused or unreadable file leaves the flash as it was.
bool CKVX3PexaFlashProgram::programCustomOverSpi(const std::string& path, uint32_t flashAddress,
                                                 std::ostream& messages)
{
    const uint32_t limit = spiFlash->Size(SPI_SECTION_WHOLE);
    uint64_t size = 0;
    if (!getFileSize(path, size))
    {
        messages << "getFileSize failed for '" << path << "'" << std::endl;
        return false;
    }
    // With size bounded here, the 64-bit sum in the next check can't overflow. For a 16777216-byte
    // chip, 512 bytes at 0x00FFFF00 would end at 16777472 and are refused there.
    if (size > limit)
    {
        messages << "File size " << size << " exceeds max flash size " << limit << std::endl;
        return false;
    }
    // A file running past the chip's end would wrap onto its start.
    if (uint64_t(flashAddress) + size > limit)
    {
        messages << "File of " << size << " bytes at " << kvx3fw::hex(flashAddress, 8) << " runs past the end of the "
                 << limit << "-byte flash" << std::endl;
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readCustomFile(path, size, bytes, messages))
        return false;
    const uint32_t n = uint32_t(bytes.size());
    if (!spiFlash->Erase(flashAddress, n))
    {
        messages << "Error erasing sectors, addr=" << kvx3fw::hex(flashAddress, 8) << " length=" << n << std::endl;
        return false;
    }
    if (!spiFlash->Write(flashAddress, bytes, n))
    {
        messages << spiFlash->LastError() << std::endl;
        return false;
    }
    return true;
}

// Writes a file at a flash address, through the SPI driver when there is one and otherwise through
// the flash registers. The register path works inside a single bank: it selects the bank, clears
// the status register, erases the sectors, programs the pages and protects the chip again.
bool CKVX3PexaFlashProgram::ProgramCustom(const std::string& path, uint32_t flashAddress, std::ostream& messages)
{
    if (!IsOpen())
    {
        messages << "Device not open" << std::endl;
        return false;
    }
    if (spiFlash)
        return programCustomOverSpi(path, flashAddress, messages);
    // An unknown chip has no geometry to divide by.
    if (!bankSize || !sectorSize)
    {
        messages << "Device not recognized" << std::endl;
        return false;
    }
    // With a 16 MiB bank, for example, address 0x01040000 gives bank 1 and offset 0x40000. The
    // erase and program steps below use the offset, not the full address.
    const uint32_t bank = flashAddress / bankSize;
    const uint32_t offset = flashAddress % bankSize;
    // Erasing works on whole sectors, so a start inside one would also wipe the data in front of
    // it.
    if (offset % sectorSize)
    {
        messages << "Write not on sector boundary -- unsupported";
        return false;
    }
    uint64_t size = 0;
    if (!getFileSize(path, size) || !size)
    {
        messages << "Error getting file size for '" << path << "'";
        return false;
    }
    if (size > kCustomMaxBytes)
    {
        messages << "File size " << size << " exceeds max supported size " << kCustomMaxBytes;
        return false;
    }
    // A file running past the end of its bank would wrap onto the bank's start.
    if (uint64_t(offset) + size > bankSize || bank > BANK_3)
    {
        messages << "Custom write spans banks -- unsupported";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readCustomFile(path, size, bytes, messages))
        return false;
    const uint32_t n = uint32_t(bytes.size());
    // The bank must be selected first because later addresses are relative to it. The status
    // register can be written only after a write enable, and the zero goes through the data
    // register before the command that stores it.
    if (!SetBankSelect(BankSelect(bank)) || !WriteCommand(WRITE_ENABLE_FLASHCMD) || !WaitForFlashNOTBusy() ||
        !WriteRegister(kRegQuiroxFlashDIN, 0) || !WriteCommand(WRITE_STATUS_FLASHCMD) || !WaitForFlashNOTBusy())
    {
        messages << mFlashError << std::endl;
        SetBankSelect(BANK_0);
        return false;
    }
    // Rounded up so that a partly used last sector is erased too: 70000 bytes with 64 KiB sectors
    // need 2.
    const uint32_t E = (n + sectorSize - 1) / sectorSize;
    for (uint32_t i = 0; i < E; ++i)
    {
        if (!quiet)
            std::cout << "Erasing sectors - " << std::setw(3) << i << " of " << std::setw(3) << E << "\r" << std::flush;
        if (!EraseSector(offset + i * sectorSize))
        {
            messages << "Error erasing sectors, addr=" << kvx3fw::hex(offset + i * sectorSize, 8) << " length=" << n
                     << std::endl;
            SetBankSelect(BANK_0);
            return false;
        }
    }
    // Also rounded up: 1000 bytes take 2 pages, the second with 488 file bytes and 24 bytes of
    // 0xFF.
    const uint32_t pages = (n + kPackagePageBytes - 1) / kPackagePageBytes;
    for (uint32_t page = 0; page < pages; ++page)
    {
        if (!ProgramPackagePage(offset + page * kPackagePageBytes, bytes, size_t(page) * kPackagePageBytes))
        {
            messages << mFlashError << std::endl;
            SetBankSelect(BANK_0);
            return false;
        }
        if (!quiet)
            std::cout << "Program status: " << page * 100 / pages << "% (" << std::setw(4) << page << " of "
                      << std::setw(4) << pages << " blocks)\r" << std::flush;
    }
    // The answer is that of the protect step, so false can also mean that the data was written but
    // the protection was not restored. Bank 0 is selected again in both cases.
    const bool protectedAgain = writeProtect();
    SetBankSelect(BANK_0);
    return protectedAgain;
}
