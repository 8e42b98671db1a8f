// Flash programmer read-back and checks: reading a block, the erase check, the installed
// header, whether the installed design is the running one, and the MB reset of the IP models.
#include <ctime>
#include <iostream>
#include <sstream>

#include "orvudebug.h"
#include "kvx3devicefeatures.h"
#include "kvx3firmwaretext.h"
#include "kvx3pexaflashprogram.h"
#include "kvx3virtualregisters.h"

namespace {

constexpr uint32_t kReadbackHeaderWords = 128;
constexpr int64_t kSecondsPerDay = 86400;
constexpr uint32_t kRegMBResetControl = 0x40000;
constexpr uint32_t kRegMBResetStrobe = 0x40002;

// ReadFlash log lines: an error or debug line on standard error, a note on standard output,
// and the same text in the debug log.
void flashLog(int severity, const std::string& text)
{
    // Severity picks stream and label: a notice goes to standard output as a note, an error to
    // standard error, and any other severity is labelled DEBUG on standard error.
    const std::string line = "ReadFlash: " + text;
    if (severity == ORVU_DebugSeverity_Notice)
        std::cout << "## NOTE:  " << line << std::endl;
    else
        std::cerr << (severity == ORVU_DebugSeverity_Error ? "## ERROR:    " : "## DEBUG:    ") << line << std::endl;
    kvx3fw::report(severity, __FILE__, __LINE__, "ReadFlash", text);
}

// Both firmware dates pass through here, so they share one hour of the day and their difference
// counts days alone. Fields follow struct tm: years since 1900, months from 0.
time_t elevenOClock(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 11;
    // Zero makes mktime read the time as standard time, so a daylight-saving change between two
    // dates does not shift their difference by an hour.
    t.tm_isdst = 0;
    return std::mktime(&t);
}

}  // namespace

// Reads bitFileSize bytes, rounded to words, rather than the whole block, so bitFileSize must be
// set beforehand. Once the bank has been selected, each way out puts bank 0 back.
bool CKVX3PexaFlashProgram::ReadFlash(KVX3Buffer& out, FlashBlockID block, CKVX3FlashProgress& progress)
{
    uint32_t A = BlockStart(block);
    // Rounds to whole words and goes one word further when the size is already a multiple of four:
    // 101 gives 104, and 100 gives 104 too.
    const uint32_t Z = (bitFileSize + 4) / 4 * 4;
    const uint32_t W = Z / 4;
    if (out.GetByteCount() < Z)
    {
        // A buffer that is too small is replaced only if it is empty or the SDK allocated it;
        // memory the caller supplied cannot be resized here, so the read is refused before the
        // flash is touched.
        if (!out.IsNULL() && !out.IsAllocatedBySDK())
        {
            flashLog(ORVU_DebugSeverity_Error, "Unable to resize target buffer (not alloc'd by SDK)");
            return false;
        }
        if (!out.Allocate(Z))
        {
            flashLog(ORVU_DebugSeverity_Error, "Failed to allocate " + std::to_string(Z) + "-byte target buffer");
            return false;
        }
    }
    progress.UpdatePercentage(0);
    SetBankSelect(selectedBlock == FAILSAFE_FLASHBLOCK ? BankSelect(BlockBank(FAILSAFE_FLASHBLOCK)) : BANK_0);
    WriteRegister(kVRegFlashState, 4);
    WriteRegister(kVRegFlashSize, W);
    const std::string name = FlashBlockIDToString(block, true);
    flashLog(ORVU_DebugSeverity_Debug, "About to read " + kvx3fw::hex(Z, 8) + "(" + std::to_string(Z) + ") bytes from '" +
                                           name + "' address " + kvx3fw::hex(A, 8));
    const bool layout5 = KVX3DeviceGetSPIFlashVersion(GetDeviceID()) == 5;
    uint32_t* words = static_cast<uint32_t*>(out.GetHostPointer());
    size_t lastPercent = 0;
    for (uint32_t n = 1; n <= W; ++n)
    {
        // On layout 5 a block may run past its bank. Addresses are relative to the selected bank,
        // so on reaching bankSize the next bank is chosen and the address restarts at 0. The
        // equality test relies on A moving in steps of 4 and landing exactly on the bank size.
        if (layout5 && A == bankSize)
        {
            SetBankSelect(block == FAILSAFE_FLASHBLOCK ? BANK_3 : BANK_1);
            A = 0;
        }
        if (!ReadFlashWord(A, words[n - 1]))
        {
            SetBankSelect(BANK_0);
            flashLog(ORVU_DebugSeverity_Error, mFlashError.empty() ? "Flash word read failed" : mFlashError);
            return false;
        }
        WriteRegister(kVRegFlashStatus, n - 1);
        // The product is formed in 64 bits because n * 100 would overflow 32 bits from 42,949,673
        // words on. As n starts at 1, the last word yields exactly 100.
        const size_t percent = size_t(uint64_t(n) * 100 / W);
        // The callback runs only when the whole percentage changes: with 1000 words, once per 10
        // words. Cancelling is therefore noticed at those points and not between them.
        if (percent != lastPercent)
        {
            lastPercent = percent;
            if (!progress.UpdatePercentage(percent))
            {
                SetBankSelect(BANK_0);
                flashLog(ORVU_DebugSeverity_Error, "Cancelled at " + std::to_string(percent) + "% addr=" +
                                                       kvx3fw::hex(A, 8) + " dword=" + std::to_string(n));
                return false;
            }
        }
        if (n % 65536 == 0)
            std::cerr << kvx3fw::hex(n, 8) << " of " << kvx3fw::hex(W, 8) << std::endl;
        A += 4;
    }
    SetBankSelect(BANK_0);
    progress.UpdatePercentage(100);
    flashLog(ORVU_DebugSeverity_Notice, "Successfully read " + kvx3fw::hex(Z, 8) + "(" + std::to_string(Z) +
                                            ") bytes from '" + name + "' address " + kvx3fw::hex(A, 8));
    return true;
}

// Leaves the parsed fields in headerParser, where IsInstalledFWRunning picks up the date. A failed
// word read ends the loop and skips the parse; the parser's messages are dropped, so the caller
// learns just true or false.
bool CKVX3PexaFlashProgram::ReadHeader(FlashBlockID block)
{
    SetFlashBlockIDBank(block);
    KVX3Buffer header(uint32_t(kReadbackHeaderWords * 4));
    uint32_t* words = static_cast<uint32_t*>(header.GetHostPointer());
    const uint32_t start = BlockStart(block);
    bool read = true;
    for (uint32_t i = 0; i < kReadbackHeaderWords && read; ++i)
        read = ReadFlashWord(start + 4 * i, words[i]);
    std::ostringstream discarded;
    const bool parsed = read && headerParser.ParseHeader(header, discarded);
    SetBankSelect(BANK_0);
    return parsed;
}

// The return value tells whether the two dates could be compared; isRunning holds the answer and
// is meaningful only when true is returned.
bool CKVX3PexaFlashProgram::IsInstalledFWRunning(bool& isRunning, std::ostream& messages)
{
    isRunning = false;
    uint16_t year = 0, month = 0, day = 0;
    if (!GetRunningFirmwareDate(year, month, day))
    {
        if (KVX3DeviceCanReportRunningFirmwareDate(GetDeviceID()))
            messages << "## WARNING:  Failed to get running firmware date/time" << std::endl;
        return false;
    }
    const time_t running = elevenOClock(year, month, day);
    if (!ReadHeader(MAIN_FLASHBLOCK))
    {
        messages << "## WARNING:  Failed to ReadHeader or ParseHeader" << std::endl;
        return false;
    }
    const std::string& date = headerParser.mDate;
    // The fixed positions used below need at least ten characters, with the year in 0-3, the month
    // in 5-6 and the day in 8-9.
    if (date.size() < 10 || date[4] != '/')
    {
        messages << "## WARNING:  Bad installed firmware date '" << date << "'" << std::endl;
        return false;
    }
    const time_t installed =
        elevenOClock(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(5, 2).c_str()),
                     std::atoi(date.substr(8, 2).c_str()));
    // Positive when the flash holds a later design than the one running. Equal or earlier gives D
    // <= 0 and counts as running; one day later gives 86400, which still counts but with a
    // warning; two days later gives 172800 and leaves isRunning false.
    const int64_t D = int64_t(std::difftime(installed, running));
    if (D <= 0)
        isRunning = true;
    else if (D <= kSecondsPerDay)
    {
        messages << "## WARNING:  Installed firmware date is 1 day past running firmware date" << std::endl;
        isRunning = true;
    }
    return true;
}

bool CKVX3PexaFlashProgram::SetMBReset()
{
    if (!IsIPDevice())
        return false;
    const uint32_t id = GetDeviceID();
    uint32_t value = 0;
    if (id >= 0x10710850 && id <= 0x10710852)
        value = 2;
    else if (id == 0x10646700 || id == 0x10646706 || id == 0x10646707)
        value = 1;
    else
        return false;
    // The control value has to be in place before the strobe is written; if the first write fails,
    // the strobe is not sent.
    return WriteRegister(kRegMBResetControl, value) && WriteRegister(kRegMBResetStrobe, 1);
}

bool CKVX3PexaFlashProgram::CheckFlashErasedWithBlockID(FlashBlockID block)
{
    SetFlashBlockIDBank(block);
    // Widened to 64 bits before multiplying, so sector count times sector size cannot wrap. With
    // no sectors W is 0, the loop and its division by W are skipped, and the result is true.
    const uint64_t W = uint64_t(BlockSectors(block)) * sectorSize / 4;
    uint32_t A = BlockStart(block);
    const bool layout5 = KVX3DeviceGetSPIFlashVersion(GetDeviceID()) == 5;
    bool erased = true;
    for (uint64_t i = 0; i < W && erased; ++i)
    {
        // Like EraseBlock and ReadFlash, a block larger than a bank continues in the next one.
        if (layout5 && bankSize && A == bankSize)
        {
            SetBankSelect(block == FAILSAFE_FLASHBLOCK ? BANK_3 : BANK_1);
            A = 0;
        }
        uint32_t word = 0;
        // Erased NOR flash reads as all ones. A word that cannot be read counts as not erased, and
        // the first such word ends the scan.
        erased = ReadFlashWord(A, word) && word == 0xFFFFFFFF;
        if (erased && !quiet)
            std::cout << "Erase verify: " << i * 100 / W << "%\r" << std::flush;
        A += 4;
    }
    if (erased && !quiet)
        std::cout << "Erase verify: 100%\t\t\t\t\t   " << std::endl;
    SetBankSelect(BANK_0);
    return erased;
}
