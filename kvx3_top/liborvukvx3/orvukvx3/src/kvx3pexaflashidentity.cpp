// Flash programmer: the MAC address record of the IP models and the derivation of the two
// addresses from the board's serial number.
#include <cstdlib>
#include <iostream>

#include "orvudebug.h"
#include "kvx3firmwaretext.h"
#include "kvx3pexaflashprogram.h"

namespace {

// Two addresses at eight bytes each, 16 bytes in all.
constexpr uint32_t kMacRecordWords = 4;
constexpr uint32_t kInfoRecordWords = 64;
constexpr uint32_t kInfoChipID = 0x010220;

// The serial-number forms: prefix, where the number starts, the accepted range and the
// message for a number outside it.
enum class SerialForm
{
    Demonstration,
    FirstFamily,
    Engineering,
    SecondFamily,
};

// The range is inclusive. numberAt may lie beyond the prefix, and MakeMACsFromSerial doesn't read
// the characters in between as part of the number: "ENG00127" is parsed from its sixth character,
// as 127.
struct SerialRule
{
    SerialForm form;
    const char* prefix;
    size_t numberAt;
    long first, last;
    const char* outOfRange;
};

constexpr SerialRule kSerialRules[] = {
    {SerialForm::Demonstration, "demo", 4, 1, 128, "WARNING: Outside serial numbers demo0001 to demo0128"},
    {SerialForm::FirstFamily, "7KW", 4, 50, 8241, "WARNING: Outside serial numbers 7KW00050 to 7KW08241"},
    {SerialForm::Engineering, "ENG", 5, 0, 127, "WARNING: Outside serial numbers ENG00000 to ENG00127"},
    {SerialForm::SecondFamily, "4RV", 4, 250, 8441, "WARNING: Outside serial numbers range 250 to 8441"},
};

// Indexed by the series digit, the fourth character of the serial. The bases are spaced so that
// the accepted number range gives each series its own block: series 0 ends at 0x48DFFF and series
// 2 begins at 0x48E000.
constexpr uint32_t kSecondFamilyBases[] = {0x489E0C, 0x4B1E0C, 0x48DE0C, 0x4B5E0C};

// The package text ends where the erased flash (a pair of 0xFF bytes) begins.
void cutAtErased(std::string& text)
{
    const size_t erased = text.find("\xFF\xFF");
    if (erased != std::string::npos)
        text.resize(erased);
}

}  // namespace

const uint8_t CKVX3PexaFlashProgram::kMakerOUI[3] = {0x02, 0x4F, 0x56};

std::string MacAddr::AsString() const
{
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += (i ? ":" : "") + kvx3fw::hex(mac[i], 2);
    return out;
}

// Lays out each address as two words stored low byte first, with the last two address bytes at the
// top of the second word. 02:4F:56:88:12:00 becomes 88 56 4F 02 00 00 00 12, or the words
// 0x024F5688 and 0x12000000. MacsFromRecordWords relies on this layout, so the two must change
// together.
std::vector<uint8_t> CKVX3PexaFlashProgram::MacRecordBytes(const MacAddr& a, const MacAddr& b)
{
    std::vector<uint8_t> record;
    for (const MacAddr* m : {&a, &b})
    {
        const uint8_t* x = m->mac;
        record.insert(record.end(), {x[3], x[2], x[1], x[0], 0, 0, x[5], x[4]});
    }
    return record;
}

// Inverse of MacRecordBytes. The low half of the second word of each address is padding and is
// ignored.
void CKVX3PexaFlashProgram::MacsFromRecordWords(const uint32_t words[4], MacAddr& a, MacAddr& b)
{
    MacAddr* both[2] = {&a, &b};
    for (int k = 0; k < 2; ++k)
    {
        const uint32_t high = words[2 * k];
        const uint32_t low = words[2 * k + 1];
        for (int i = 0; i < 4; ++i)
            both[k]->mac[i] = uint8_t(high >> (24 - 8 * i));
        both[k]->mac[4] = uint8_t(low >> 24);
        both[k]->mac[5] = uint8_t(low >> 16);
    }
}

// Joins the bytes into words, low byte first. A record shorter than 16 bytes leaves the remaining
// words zero, so a caller that must tell a short record from a real one checks the size first, as
// ReadMACAddresses does.
void CKVX3PexaFlashProgram::MacsFromRecordBytes(const std::vector<uint8_t>& record, MacAddr& a, MacAddr& b)
{
    uint32_t words[kMacRecordWords] = {};
    for (uint32_t i = 0; i < kMacRecordWords * 4 && i < record.size(); ++i)
        words[i / 4] |= uint32_t(record[i]) << (8 * (i % 4));
    MacsFromRecordWords(words, a, b);
}

namespace {

// Runs a read or write of the SPI flash with its console output off, as the record operations
// do, and its verbosity restored afterwards on every path.
template <typename F>
bool quietly(CKVX3AxiSpiFlash& flash, F operation)
{
    const bool verbose = flash.GetVerbosity();
    flash.SetVerbosity(false);
    const bool ok = operation();
    flash.SetVerbosity(verbose);
    return ok;
}

}  // namespace

// Reads both addresses, on IP models only, from the SPI flash or through the flash registers. On
// failure a and b keep their earlier values, because they are filled only after the whole record
// has been read.
bool CKVX3PexaFlashProgram::ReadMACAddresses(MacAddr& a, MacAddr& b)
{
    if (!IsIPDevice())
        return false;
    if (spiFlash)
    {
        std::vector<uint8_t> record;
        const uint32_t at = spiFlash->Offset(SPI_SECTION_MAC);
        if (!quietly(*spiFlash, [&] { return spiFlash->Read(at, record, kMacRecordWords * 4); }) ||
            record.size() < kMacRecordWords * 4)
            return false;
        MacsFromRecordBytes(record, a, b);
        return true;
    }
    SetFlashBlockIDBank(MAC_FLASHBLOCK);
    uint32_t words[kMacRecordWords] = {};
    bool read = true;
    for (uint32_t i = 0; i < kMacRecordWords && read; ++i)
        read = ReadFlashWord(macOffset + 4 * i, words[i]);
    // Bank 0 is selected again before the result is looked at, so a failed read doesn't leave the
    // MAC bank selected.
    SetBankSelect(BANK_0);
    if (!read)
        return false;
    MacsFromRecordWords(words, a, b);
    return true;
}

// Replaces the whole record, so both addresses must be given even if only one changes. The record
// is built once and serves both kinds of flash.
bool CKVX3PexaFlashProgram::ProgramMACAddresses(const MacAddr* a, const MacAddr* b)
{
    if (!IsIPDevice() || !a || !b)
        return false;
    const std::vector<uint8_t> record = MacRecordBytes(*a, *b);
    if (spiFlash)
    {
        // A record written over a sector that failed to erase would not hold: the erase counts.
        const uint32_t at = spiFlash->Offset(SPI_SECTION_MAC);
        return quietly(*spiFlash, [&] {
            return spiFlash->Erase(at, uint32_t(record.size())) && spiFlash->Write(at, record, uint32_t(record.size()));
        });
    }
    // A failed erase ends the work before any word is programmed.
    if (!EraseBlock(MAC_FLASHBLOCK))
        return false;
    SetFlashBlockIDBank(MAC_FLASHBLOCK);
    bool written = true;
    for (uint32_t i = 0; i < kMacRecordWords && written; ++i)
    {
        // Packs the bytes low byte first, as MacsFromRecordBytes does, so 88 56 4F 02 is
        // programmed as 0x024F5688.
        const uint32_t word = uint32_t(record[4 * i]) | uint32_t(record[4 * i + 1]) << 8 |
                              uint32_t(record[4 * i + 2]) << 16 | uint32_t(record[4 * i + 3]) << 24;
        written = ProgramFlashValue(macOffset + 4 * i, word);
    }
    // The status register is written only if all four words were programmed, and it needs its own
    // write enable first. A failure here makes the whole operation answer false.
    written = written && WriteCommand(WRITE_ENABLE_FLASHCMD) && WaitForFlashNOTBusy() &&
              WriteRegister(kRegQuiroxFlashDIN, 0x9C) && WriteCommand(WRITE_STATUS_FLASHCMD) && WaitForFlashNOTBusy();
    SetBankSelect(BANK_0);
    return written;
}

// Derives two neighbouring addresses from a serial number without touching the device. The prefix
// picks a rule, the number is checked against its range, and each form then computes the last
// three bytes in its own way. The outputs are written only when all checks have passed.
bool CKVX3PexaFlashProgram::MakeMACsFromSerial(const std::string& serial, MacAddr* a, MacAddr* b)
{
    if (!a || !b)
        return false;
    const SerialRule* rule = nullptr;
    // No serial can match two of these prefixes, so the order of the table doesn't matter. A new
    // prefix that begins with an existing one would change that, as the last match wins.
    for (const SerialRule& r : kSerialRules)
        if (serial.compare(0, std::char_traits<char>::length(r.prefix), r.prefix) == 0)
            rule = &r;
    if (!rule)
    {
        std::cerr << "Unrecognized or unspecified serial number '" << serial << "'" << std::endl;
        return false;
    }
    uint32_t base = 0;
    if (rule->form == SerialForm::SecondFamily)
    {
        const char series = serial.size() > 3 ? serial[3] : '\0';
        if (series < '0' || series > '3')
            return false;
        base = kSecondFamilyBases[series - '0'];
    }
    // Ensures at least one character where the number should start, so the pointer below stays
    // inside the string.
    if (serial.size() <= rule->numberAt)
        return false;
    const char* digits = serial.c_str() + rule->numberAt;
    char* end = nullptr;
    // Base 10 keeps leading zeros from meaning octal, and text after the digits is ignored. A
    // number too large for long comes back as the limit value and fails the range check.
    const long n = std::strtol(digits, &end, 10);
    if (end == digits)
        return false;
    if (n < rule->first || n > rule->last)
    {
        std::cerr << rule->outOfRange << std::endl;
        return false;
    }
    uint8_t b3 = 0, b4 = 0, b5 = 0;
    switch (rule->form)
    {
    case SerialForm::Demonstration:
        b3 = 0x88;
        b4 = 0x12;
        // Steps by two because each board takes two addresses. Number 128, the last accepted,
        // gives 254 and 255, which still fit in the byte.
        b5 = uint8_t(2 * (n - 1));
        break;
    case SerialForm::FirstFamily:
    case SerialForm::Engineering:
    {
        // The two low bytes together are 2*v. 7KW00050 gives v = 20480 and 2*v = 0xA000, so the
        // address ends in 42:A0:00. Engineering numbers share 0x88 with the demonstration form but
        // run from 0x1B00 to 0x1BFF, clear of its 0x12 block.
        const uint32_t v = uint32_t(n) + (rule->form == SerialForm::FirstFamily ? 20430 : 3456);
        b3 = rule->form == SerialForm::FirstFamily ? 0x42 : 0x88;
        b4 = uint8_t(v >> 7);
        b5 = uint8_t(2 * v);
        break;
    }
    case SerialForm::SecondFamily:
    {
        // The doubled number is added to the series base and spread over three bytes. 4RV00250 is
        // series 0 and number 250: 0x1F4 + 0x489E0C = 0x48A000, so the address ends in 48:A0:00.
        const uint32_t w = 2 * uint32_t(n) + base;
        b3 = uint8_t(w >> 16);
        b4 = uint8_t(w >> 8);
        b5 = uint8_t(w);
        break;
    }
    }
    for (MacAddr* m : {a, b})
    {
        m->mac[0] = kMakerOUI[0];
        m->mac[1] = kMakerOUI[1];
        m->mac[2] = kMakerOUI[2];
        m->mac[3] = b3;
        m->mac[4] = b4;
    }
    a->mac[5] = b5;
    // The last byte is even in every form, as the number is doubled and the bases are even, so
    // adding 1 can't carry into the byte before it.
    b->mac[5] = uint8_t(b5 + 1);
    return true;
}

// Rewrites the MAC record when it doesn't carry the expected maker bytes. True means the record
// was already acceptable or has been programmed; on a board that isn't an IP model,
// ProgramMACAddresses refuses.
bool CKVX3PexaFlashProgram::CheckAndFixMACs()
{
    MacAddr a, b;
    // A failed read doesn't end the method: default-made addresses take the place of the unread
    // ones and go through the same test.
    if (!ReadMACAddresses(a, b))
        a = b = MacAddr();
    // Only the second byte of each address is compared, and both must match. One bad address
    // causes both to be rewritten.
    if (a.mac[1] == kMakerOUI[1] && b.mac[1] == kMakerOUI[1])
        return true;
    if (!quiet)
        std::cout << "Reprogramming the Mac Addresses!" << std::endl;
    std::string serial;
    GetSerialNumberString(serial);
    MacAddr derivedA, derivedB;
    // A serial that fits no rule stops here, before the existing record is erased.
    if (!MakeMACsFromSerial(serial, &derivedA, &derivedB))
        return false;
    return ProgramMACAddresses(&derivedA, &derivedB);
}

// Loads the package text, at most 256 characters, into infoString, which keeps its old value when
// a read fails. Without an SPI flash, only one chip ID on an IP model is accepted.
bool CKVX3PexaFlashProgram::ReadInfoString()
{
    std::string text;
    if (spiFlash)
    {
        std::vector<uint8_t> bytes;
        const uint32_t at = spiFlash->Offset(SPI_SECTION_PACKAGE_INFO);
        if (!quietly(*spiFlash, [&] { return spiFlash->Read(at, bytes, kInfoRecordWords * 4); }))
            return false;
        infoString.assign(bytes.begin(), bytes.end());
        cutAtErased(infoString);
        return true;
    }
    if (flashID != kInfoChipID || !IsIPDevice())
        return false;
    SetFlashBlockIDBank(MCS_INFO_BLOCK);
    bool read = true;
    for (uint32_t i = 0; i < kInfoRecordWords; ++i)
    {
        uint32_t word = 0;
        read = ReadFlashWord(mcsInfoOffset + 4 * i, word);
        // A word of zero ends the text early, and a failed read leaves the loop with read false so
        // that the partial text is dropped below.
        if (!read || !word)
            break;
        // The low byte is the first character: 0x64636261 adds "abcd".
        for (int b = 0; b < 4; ++b)
            text.push_back(char(word >> (8 * b)));
    }
    SetBankSelect(BANK_0);
    if (!read)
        return false;
    // The loop stops only at a word that is entirely zero, so a terminator inside the last word is
    // cut here: the bytes 61 62 00 00 leave "ab".
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    cutAtErased(text);
    infoString = text;
    return true;
}
