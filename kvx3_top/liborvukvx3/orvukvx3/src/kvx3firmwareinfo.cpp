// Device object base: firmware information read from the device (flash header, package
// text, single flash words), the build-information stub and the combined RP188 read.
#include "kvx3driverinterface.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "kvx3bitfile.h"
#include "kvx3capabilityparams.h"
#include "kvx3spiinterface.h"

namespace {

constexpr uint32_t kFlashBusy = 0x100;
constexpr uint32_t kFlashBusyReads = 1000;
constexpr int kMaxAgreementPasses = 16;
constexpr uint32_t kPackageTextBytes = 256;

// Waits for the flash controller's busy bit to clear, reading at most `reads` times.
bool waitFlashReady(CKVX3DriverInterface& device, uint32_t reads)
{
    for (uint32_t i = 0; i < reads; ++i)
    {
        uint32_t status = 0;
        if (!device.ReadRegister(kRegQuiroxFlashControlStatus, status))
            return false;
        if (!(status & kFlashBusy))
            return true;
    }
    return false;
}

// Zero-fills the field first and copies at most fieldSize - 1 characters, so the result stays
// terminated and longer text is cut. The field size must not be zero, as the subtraction would
// wrap.
void copyText(char* field, size_t fieldSize, const std::string& text)
{
    std::memset(field, 0, fieldSize);
    std::strncpy(field, text.c_str(), fieldSize - 1);
}

}  // namespace

bool CKVX3DriverInterface::DriverGetBuildInformation(BUILD_INFO_STRUCT& info)
{
    std::memset(&info, 0, sizeof(info));
    return false;
}

// Clears the record before the checks, so a refused call leaves zeros. ParseFlashHeader fills the
// text fields and the stream length; the rest is set here once it succeeds.
bool CKVX3DriverInterface::DriverGetBitFileInformation(BITFILE_INFO_STRUCT& info, KVX3BitFileType)
{
    std::memset(&info, 0, sizeof(info));
    if (IsRemote())
        return false;
    if (!KVX3DeviceHasSPIFlash(_boardID))
        return false;
    // Without a readable flash header there is nothing to describe.
    if (!ParseFlashHeader(info))
        return false;
    info.bitFileType = KVX3BitfileTypeOfDevice(_boardID);
    info.checksum = 0;
    info.structVersion = 0;
    info.structSize = sizeof(BITFILE_INFO_STRUCT);
    info.whichFPGA = 0;
    // The name is built in a separate string because copyText clears the field it came from.
    // strnlen bounds the read, and a name too long for the field loses the end of the suffix.
    const std::string name = std::string(info.designNameStr, strnlen(info.designNameStr, sizeof(info.designNameStr))) + ".bit";
    copyText(info.designNameStr, sizeof(info.designNameStr), name);
    return true;
}

// The address goes in before the command, and the data register is read after the busy bit clears.
// retryCount is the number of status reads allowed, so zero makes the call fail.
bool CKVX3DriverInterface::ReadFlashULWord(uint32_t address, uint32_t& value, uint32_t retryCount)
{
    if (!WriteRegister(kRegQuiroxFlashAddress, address))
        return false;
    if (!WriteRegister(kRegQuiroxFlashControlStatus, 0x0B))
        return false;
    if (!waitFlashReady(*this, retryCount))
        return false;
    return ReadRegister(kRegQuiroxFlashDOUT, value);
}

// Reads the first 256 bytes of flash, has the bit file parser take them apart and copies the
// results. The record stays untouched until parsing has succeeded.
bool CKVX3DriverInterface::ParseFlashHeader(BITFILE_INFO_STRUCT& info)
{
    if (!IsDeviceReady(false))
        return false;
    const uint16_t version = KVX3DeviceGetSPIFlashVersion(_boardID);
    if (version == 4)
    {
        uint32_t ready = 0;
        if (!ReadRegister(0x40002, ready) || ready != 1)
            return false;
    }
    if (version >= 3 && version <= 5)
    {
        if (!WriteRegister(kRegQuiroxFlashAddress, 0) ||
            !WriteRegister(kRegQuiroxFlashControlStatus, 0x17) || !waitFlashReady(*this, kFlashBusyReads))
            return false;
    }
    KVX3Buffer header(uint32_t(256));
    if (header.IsNULL())
        return false;
    uint32_t* words = static_cast<uint32_t*>(header.GetHostPointer());
    // The byte address steps by 4 while the buffer is indexed by word, so address 252 fills
    // words[63]. One failed word abandons the header.
    for (uint32_t address = 0; address < 256; address += 4)
        if (!ReadFlashULWord(address, words[address / 4], 1000))
            return false;
    CKVX3Bitfile bitfile;
    if (!bitfile.ParseHeaderFromBuffer(header).empty())
        return false;
    copyText(info.dateStr, sizeof(info.dateStr), bitfile.GetDate());
    copyText(info.timeStr, sizeof(info.timeStr), bitfile.GetTime());
    copyText(info.designNameStr, sizeof(info.designNameStr), bitfile.GetDesignName());
    copyText(info.partNameStr, sizeof(info.partNameStr), bitfile.GetPartName());
    info.numBytes = uint32_t(bitfile.GetProgramStreamLength());
    return true;
}

// Fetches the package text over one of two flash paths, splits it at spaces and takes fields by
// position. The record is written after the last check, so a failure leaves it as it was.
bool CKVX3DriverInterface::GetPackageInformation(PACKAGE_INFO_STRUCT& info)
{
    if (!IsDeviceReady(false) || !IsIPDevice())
        return false;
    uint32_t deviceID = _boardID;
    if (!ReadRegister(kRegBoardID, deviceID))
        deviceID = _boardID;
    std::string text;
    if (CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID(deviceID)))
    {
        CKVX3AxiSpiFlash flash(GetIndexNumber(), false);
        std::vector<uint8_t> bytes;
        if (!flash.Read(flash.Offset(SPI_SECTION_PACKAGE_INFO), bytes, kPackageTextBytes))
            return false;
        text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
    }
    else
    {
        auto waitNotBusy = [this]() { return waitFlashReady(*this, kFlashBusyReads); };
        if (!WriteRegister(kRegQuiroxFlashAddress, 1) || !WriteRegister(kRegQuiroxFlashControlStatus, 0x17) ||
            !waitNotBusy())
            return false;
        uint32_t words[kPackageTextBytes / 4] = {};
        for (uint32_t i = 0; i < kPackageTextBytes / 4; ++i)
        {
            // Word i lies at 0xF40000 + 4 * i, so the last of the 64 is at 0xF400FC; each needs
            // its own address, command and wait.
            if (!WriteRegister(kRegQuiroxFlashAddress, 0xF40000 + 4 * i) ||
                !WriteRegister(kRegQuiroxFlashControlStatus, 0x0B) || !waitNotBusy() ||
                !ReadRegister(kRegQuiroxFlashDOUT, words[i]))
                return false;
        }
        const char* bytes = reinterpret_cast<const char*>(words);
        text.assign(bytes, strnlen(bytes, sizeof(words)));
    }
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text)
    {
        // Each space ends a token, so two spaces in a row produce an empty one that still counts
        // towards the positions below. Newlines don't split.
        if (c == ' ')
        {
            tokens.push_back(token);
            token.clear();
        }
        else
            token += c;
    }
    tokens.push_back(token);
    // Index 7 is the highest one used, hence the minimum of eight tokens.
    if (tokens.size() < 8)
        return false;
    info.buildNumber = tokens[1];
    std::string package = tokens[2];
    package.erase(std::remove(package.begin(), package.end(), '\n'), package.end());
    info.packageNumber = package;
    info.date = tokens[4];
    info.time = tokens[7];
    return true;
}

// On entry rp188->DBB selects which registers are acceptable; on success it is overwritten with
// the value read. A caller that reuses the record must set DBB again before the next call. The
// channel is ignored.
bool CKVX3DriverInterface::ReadRP188Registers(KVX3Channel, RP188_STRUCT* rp188)
{
    if (!rp188)
        return false;
    uint32_t deviceID = 0xFFFFFFFF;
    if (!ReadRegister(kRegBoardID, deviceID))
        deviceID = 0xFFFFFFFF;

    // Reads the registers until two passes in a row agree; gives up after a bounded number.
    auto readAgreed = [this](const uint32_t* numbers, size_t count, uint32_t* out) {
        uint32_t previous[3] = {};
        for (int pass = 0; pass < kMaxAgreementPasses; ++pass)
        {
            uint32_t current[3] = {};
            for (size_t i = 0; i < count; ++i)
                if (!ReadRegister(numbers[i], current[i]))
                    return false;
            // The first pass is excluded because previous starts as zeros and would match
            // registers that read zero. Comparing all three entries also works for two registers,
            // as the unused one stays zero in both.
            if (pass > 0 && std::memcmp(previous, current, sizeof(current)) == 0)
            {
                std::memcpy(out, current, count * sizeof(uint32_t));
                return true;
            }
            std::memcpy(previous, current, sizeof(current));
        }
        return false;
    };

    uint32_t source = 0;
    if (ReadRegister(kVRegRP188SourceSelect, source) && source == 0xFE)
    {
        uint32_t field = 0;
        ReadRegister(kRegStatus, field, 0x20000, 17);
        const uint32_t numbers[2] = {112, 113};
        uint32_t values[2] = {};
        if (!readAgreed(numbers, 2, values))
            return false;
        // Status bit 17 goes back to bit 17 of DBB, beneath a top byte of 0xFE.
        rp188->DBB = field ? 0xFE020000 : 0xFE000000;
        rp188->Low = values[0];
        rp188->High = values[1];
        return true;
    }

    uint32_t inputSelect = 0;
    const bool input2 = KVX3DeviceGetNumVideoInputs(KVX3DeviceID(deviceID)) > 1 &&
                        ReadRegister(kVRegInputSelect, inputSelect) && inputSelect == 1;
    const uint32_t dbbRegister = input2 ? kRegRP188InOut2DBB : kRegRP188InOut1DBB;
    uint32_t present = 0;
    if (!ReadRegister(dbbRegister, present, 0x10000, 16) || !present)
        return false;
    uint32_t dbbSource = 0;
    if (!ReadRegister(dbbRegister, dbbSource, 0xFF, 0))
        return false;
    uint32_t lowRegister = input2 ? 65 : 30;
    uint32_t highRegister = input2 ? 66 : 31;
    // With a source byte of 0 the read goes on only if the caller asked for DBB 0. Otherwise a
    // request of 1 or 2 keeps the default pair, while other values need bit 18 set and switch to
    // 110/111 or 252/253.
    if (dbbSource == 0)
    {
        if (rp188->DBB != 0)
            return false;
    }
    else if (rp188->DBB != 1 && rp188->DBB != 2)
    {
        uint32_t ltc = 0;
        if (!ReadRegister(dbbRegister, ltc, 0x40000, 18) || ltc != 1)
            return false;
        lowRegister = input2 ? 252 : 110;
        highRegister = input2 ? 253 : 111;
    }
    // DBB is read again together with the two data words, so all three come from agreeing passes.
    const uint32_t numbers[3] = {dbbRegister, lowRegister, highRegister};
    uint32_t values[3] = {};
    if (!readAgreed(numbers, 3, values))
        return false;
    rp188->DBB = values[0];
    rp188->Low = values[1];
    rp188->High = values[2];
    return true;
}
