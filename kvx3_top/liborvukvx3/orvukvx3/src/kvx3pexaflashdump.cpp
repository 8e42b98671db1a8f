// Flash programmer: S-record dumps of the flash, the EDID as Intel hex and a word dump.
#include <cstdio>
#include <iostream>

#include "orvudebug.h"
#include "kvx3pexaflashprogram.h"
#include "system/orvutime.h"

namespace {

// One record carries 32 bytes, read as eight words. CreateSRecord looks for a bank change only at
// the start of a record, so a bank size has to be a multiple of this.
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kEdidBytes = 256;
constexpr uint32_t kEdidI2CAddress = 0x50;
constexpr uint32_t kEdidReadCommand = 0x02000000;
constexpr int32_t kEdidByteDelayMs = 100;
const char* const kSRecordHeader = "S0030000FC";
// Closing S7 record with its checksum included: 05+FF+F0+01+00 is 0x1F5, and the complement of F5
// is 0A.
const char* const kSRecordEnd = "S705FFF001000A";

// Zero-padded to digits, which is a minimum: a larger value prints in full. The buffer holds 15
// characters, ample for the widths of 2, 4 and 8 used here.
std::string lowerHex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*x", digits, value);
    return text;
}

// One S3 record of `bytes` at `address`; the count covers the address, data and checksum.
std::string s3Record(uint32_t address, const std::vector<uint8_t>& bytes)
{
    // Four address bytes and one checksum byte make the 5, so a full 32-byte record has count
    // 0x25.
    const uint32_t count = uint32_t(bytes.size()) + 5;
    uint32_t sum = count;
    std::string line = "S3" + lowerHex(count, 2);
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        sum += (address >> shift) & 0xFF;
        line += lowerHex((address >> shift) & 0xFF, 2);
    }
    for (uint8_t b : bytes)
    {
        sum += b;
        line += lowerHex(b, 2);
    }
    // The checksum is the complement of the low byte of the sum. The single byte 01 at address 0
    // sums to 06+01 = 07 and gives "S3060000000001f8".
    return line + lowerHex(~sum & 0xFF, 2);
}

}  // namespace

void CKVX3PexaFlashProgram::SRecordOutput(const std::string& text) { std::cout << text << std::endl; }

// Dumps the whole chip. The position p is printed as the record address, while readAddress is what
// the chip is asked for and restarts at 0 in each bank. With byteSwap the word 0x11223344 is
// written as 11 22 33 44, without it as 44 33 22 11.
bool CKVX3PexaFlashProgram::CreateSRecord(bool byteSwap)
{
    SRecordOutput(kSRecordHeader);
    const bool bankSelect = ROMHasBankSelect();
    uint32_t readAddress = 0;
    for (uint64_t p = 0; p < flashSize; p += kRecordBytes)
    {
        // With 16 MiB banks, p = 0x1000000 selects bank 1 and reads from 0, while the record still
        // says 01000000.
        if (bankSelect && bankSize && p % bankSize == 0)
        {
            const uint64_t bank = p / bankSize;
            SetBankSelect(bank >= 1 && bank <= 3 ? BankSelect(bank) : BANK_0);
            readAddress = 0;
        }
        if (!bankSelect)
            readAddress = uint32_t(p);
        const uint32_t n = uint32_t(std::min<uint64_t>(kRecordBytes, flashSize - p));
        std::vector<uint8_t> bytes;
        for (uint32_t w = 0; w < kRecordBytes / 4; ++w)
        {
            uint32_t word = 0xFFFFFFFF;
            ReadFlashWord(readAddress + 4 * w, word);
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(word >> (8 * (byteSwap ? 3 - b : b))));
        }
        // Eight whole words are read even for a short tail; this cuts the record to the bytes that
        // belong to the chip.
        bytes.resize(n);
        SRecordOutput(s3Record(uint32_t(p), bytes));
        readAddress += kRecordBytes;
    }
    SetBankSelect(BANK_0);
    SRecordOutput(kSRecordEnd);
    return true;
}

// Dumps one bank with addresses counted from the start of that bank, so dumps of different banks
// carry the same addresses. A bank size of zero gives only the header and end records.
bool CKVX3PexaFlashProgram::CreateBankRecord(BankSelect bank)
{
    SRecordOutput(kSRecordHeader);
    const bool bankSelect = ROMHasBankSelect();
    for (uint64_t p = 0; bankSize && p < bankSize; p += kRecordBytes)
    {
        if (bankSelect)
            SetBankSelect(bank);
        // The comparison keeps the subtraction from wrapping when the chip is smaller than a bank.
        const uint32_t n = uint32_t(std::min<uint64_t>(kRecordBytes, flashSize > p ? flashSize - p : 0));
        std::vector<uint8_t> bytes;
        for (uint32_t w = 0; w < kRecordBytes / 4; ++w)
        {
            uint32_t word = 0xFFFFFFFF;
            ReadFlashWord(uint32_t(p) + 4 * w, word);
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(word >> (8 * b)));
        }
        bytes.resize(n);
        SRecordOutput(s3Record(uint32_t(p), bytes));
    }
    SetBankSelect(BANK_0);
    SRecordOutput(kSRecordEnd);
    return true;
}

// Reads the 256 EDID bytes one at a time over I2C and prints 16 Intel hex records. The pause after
// each request adds up to over 25 seconds.
bool CKVX3PexaFlashProgram::CreateEDIDIntelRecord()
{
    for (uint32_t offset = 0; offset < kEdidBytes; offset += 16)
    {
        // The sum covers the length, the address and the record type 00. Offsets stay below 256,
        // so the high address byte adds nothing.
        uint32_t sum = 0x10 + offset;
        std::string line = ":10" + lowerHex(offset, 4) + "00";
        for (uint32_t k = offset; k < offset + 16; ++k)
        {
            uint32_t data = 0;
            // The byte index sits in bits 8 to 15 above the device address: index 3 gives
            // 0x02000350.
            WriteRegister(kRegVornI2C1Address, kEdidReadCommand + k * 256 + kEdidI2CAddress);
            ORVUTime::Sleep(kEdidByteDelayMs);
            ReadRegister(kRegVornI2C1Data, data);
            const uint32_t byte = (data >> 8) & 0xFF;
            sum += byte;
            line += lowerHex(byte, 2);
        }
        // Two's complement of the sum: 0x1F0 gives 10. The outer mask turns 0x100 into 00 when the
        // low byte of the sum is zero.
        SRecordOutput(line + lowerHex((0x100 - (sum & 0xFF)) & 0xFF, 2));
    }
    SRecordOutput(":00000001FF");
    return true;
}

// Prints four words to a line. Reads use the offset within the bank, while the labels show the
// full flash address. In quiet mode the reads still happen and only the printing is dropped.
void CKVX3PexaFlashProgram::DisplayData(uint32_t flashAddress, uint32_t wordCount)
{
    const uint32_t bank = bankSize ? flashAddress / bankSize : 0;
    uint32_t address = bankSize ? flashAddress % bankSize : flashAddress;
    SetBankSelect(BankSelect(bank));
    std::string line;
    uint32_t lineAddress = flashAddress;
    for (uint32_t i = 0; i < wordCount; ++i)
    {
        if (line.empty())
            line = lowerHex(lineAddress, 8) + ": ";
        uint32_t word = 0;
        ReadFlashWord(address, word);
        // Reverses the bytes so that they appear in flash order: 0x11223344 is shown as 44332211.
        const uint32_t swapped = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
        line += lowerHex(swapped, 8) + "  ";
        address += 4;
        lineAddress += 4;
        if ((i + 1) % 4 == 0)
        {
            if (!quiet)
                std::cout << line << std::endl;
            line.clear();
        }
    }
    // Prints the unfinished last line, such as the final two of six words.
    if (!line.empty() && !quiet)
        std::cout << line << std::endl;
}
