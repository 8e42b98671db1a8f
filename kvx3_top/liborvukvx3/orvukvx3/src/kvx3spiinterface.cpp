// The SPI flash behind the AXI Quad SPI controller core: bus transfers through the core's
// registers (each access preceded by a pacing read of the board ID within a transfer), chip
// identification, the sector map, reads, page programming, erasure and verification.
#include "kvx3spiinterface.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "kvx3firmwaretext.h"
#include "kvx3virtualregisters.h"
#include "orvudebug.h"

namespace {

// Reads, programs, erases and verifies a serial flash chip through the registers of an SPI
// controller core. An operation builds a command byte with a 4-byte address, hands it to
// SpiTransfer, then polls the chip's status until it is ready before going on. Failed register
// accesses are collected in one shared flag, which the operations clear at their start and examine
// at their end. The constructor has to identify the chip first, because the sector arithmetic of
// erasure depends on the sector size found there. Programming does not erase, so the caller must
// have erased the range beforehand.
constexpr uint32_t kSpiCoreBase = 0x300000;

// Offsets of the core's registers from its base.
constexpr uint32_t kSpiControlOffset = 0x60;
constexpr uint32_t kSpiTransmitOffset = 0x68;
constexpr uint32_t kSpiReceiveOffset = 0x6C;
constexpr uint32_t kSpiSlaveSelectOffset = 0x70;

// Control values: 0xE6 resets both FIFOs (manual slave select, master, system enable); 0x186
// is the same with the master transaction inhibit and no FIFO reset.
constexpr uint32_t kControlResetFifos = 0xE6;
constexpr uint32_t kControlInhibited = 0x186;
// While this bit is set, bytes written to the transmit FIFO wait there; clearing it lets the core
// clock them out.
constexpr uint32_t kControlInhibitBit = 0x100;
// The select line is active low, hence 0 to select and 1 to release.
constexpr uint32_t kSelectFlash = 0;
constexpr uint32_t kDeselectFlash = 1;

// Flash command bytes; those that take an address are followed by it as 4 bytes.
enum SpiFlashCommand : uint8_t
{
    kCmdReadID = 0x9F,
    kCmdReadStatus = 0x05,
    kCmdReadConfig = 0x35,
    kCmdWriteEnable = 0x06,
    kCmdWriteDisable = 0x04,
    kCmdReadBank = 0x16,
    kCmdWriteBank = 0x17,
    kCmdRead4 = 0x0C,
    kCmdPageProgram4 = 0x12,
    kCmdParameterErase4 = 0x21,
    kCmdSectorErase4 = 0xDC,
};

constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kBankExtendedAddress = 0x80;
// FlashDeviceInfo reads up to index 5 of the answer.
constexpr uint32_t kIdentificationBytes = 6;
constexpr uint32_t kSpiPageBytes = 256;
// As the count of a transfer this leaves out the receive phase altogether, whereas a count of 0
// still clocks one byte.
constexpr uint32_t kNoData = 0xFFFFFFFF;

// The position in the table below is the section number used by Size and Offset, so entries must
// keep their order.
struct Section
{
    uint32_t offset;
    uint32_t size;
};

// Sections 0-5; section 6 is the whole chip.
constexpr Section kSections[] = {
    {0, 0x80000},         {0x100000, 0xC00000}, {0x1F00000, 0x40000},
    {0x1F40000, 0x40000}, {0x1F80000, 0x40000}, {0x1FC0000, 0x40000},
};

struct CodeBytes
{
    uint8_t code;
    uint32_t bytes;
};

// Chip size by the identification's density byte, sector size by its architecture byte.
constexpr CodeBytes kDensities[] = {{0x18, 0x1000000}, {0x19, 0x2000000}};
constexpr CodeBytes kSectorArchitectures[] = {{0, 0x40000}, {1, 0x10000}};

// Zero stands for an unknown code; Erase tests the sector size for it before doing sector
// arithmetic.
uint32_t bytesOfCode(const CodeBytes* table, size_t count, uint8_t code)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].code == code)
            return table[i].bytes;
    return 0;
}

// Sector map: 4 KiB parameter sectors below 0x20000 unless the sectors are larger than that.
constexpr uint32_t kParameterSectorShift = 12;
constexpr uint32_t kParameterRegionBytes = 0x20000;
// 0x20000 >> 12 = 32, so parameter sectors are numbers 0 to 31 and the larger sectors start at 32.
constexpr uint32_t kParameterSectors = kParameterRegionBytes >> kParameterSectorShift;

// Flash states: below 0x100000 the first processor-software phases, above it the second.
constexpr uint32_t kSecondStatesFrom = 0x100000;
constexpr uint32_t kSpiStateErase = 6;
constexpr uint32_t kSpiStateProgram = 7;
constexpr uint32_t kSpiStateRead = 8;
constexpr uint32_t kSecondStateOffset = 3;

// The start address alone decides, even if the operation runs across the limit: programming from
// 0x0FFF00 reports 7, from 0x100000 it reports 7 + 3 = 10.
uint32_t stateFor(uint32_t base, uint32_t address)
{
    return address < kSecondStatesFrom ? base : base + kSecondStateOffset;
}

std::string twoHex(uint8_t value)
{
    // Two digits and the terminator; a uint8_t cannot need more.
    char text[3];
    std::snprintf(text, sizeof(text), "%02x", value);
    return text;
}

bool verify_vectors(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, bool verbose)
{
    const size_t common = std::min(expected.size(), actual.size());
    // The size of the expected data serves as "no difference found", being one past its last
    // index.
    size_t first = expected.size();
    for (size_t i = 0; i < common && first == expected.size(); ++i)
        if (expected[i] != actual[i])
            first = i;
    // Surplus bytes in the read data are ignored, but a short read fails even if its bytes match.
    if (first == expected.size() && actual.size() >= expected.size())
        return true;
    if (!verbose)
        return false;
    // With 10 bytes expected and 7 matching ones read, the failure is placed at index 7. That
    // index is valid in the expected data and is shown as "(none)" for the device.
    if (first == expected.size())
        first = common;  // the read came back short
    size_t others = 0;
    for (size_t i = first + 1; i < common; ++i)
        others += expected[i] != actual[i];
    std::cout << "Verifying write of: " << expected.size() << " bytes, failed at byte index: " << first
              << ", byte written to device should be: 0x" << twoHex(expected[first])
              << ", byte read back from device is: "
              << (first < actual.size() ? "0x" + twoHex(actual[first]) : std::string("(none)")) << ".\n"
              << "There are " << others << " other mismatches after this." << std::endl;
    return false;
}

}  // namespace

// Counts the register accesses of one status read in SpiTransfer: 4 to reset the FIFOs and select,
// 2 for the command byte, 4 for each of two exchanges and 2 to deselect, 16 in total. It feeds the
// poll limit in waitReady, so it must follow a change to that sequence.
const uint32_t CKVX3AxiSpiFlash::kAccessesPerStatusPoll = 16;

// The core's byte addresses are divided by 4 to get register numbers, for example 0x300060 / 4 =
// 0xC0018. If identification fails, both sizes stay 0.
CKVX3AxiSpiFlash::CKVX3AxiSpiFlash(int deviceIndex, bool verbose)
    : mBaseAddress(kSpiCoreBase),
      mChipSize(0),
      mSectorSize(0),
      mControlRegister((kSpiCoreBase + kSpiControlOffset) / 4),
      mTransmitRegister((kSpiCoreBase + kSpiTransmitOffset) / 4),
      mReceiveRegister((kSpiCoreBase + kSpiReceiveOffset) / 4),
      mSlaveSelectRegister((kSpiCoreBase + kSpiSlaveSelectOffset) / 4)
{
    mVerbose = verbose;
    mDevice.Open(uint16_t(deviceIndex));
    // Taken once: asking the device for it reads the board ID, which would add an access to
    // every transfer's register sequence.
    mDeviceID = mDevice.GetDeviceID();
    // A device that did not open (or carries no core) is left unidentified, with nothing sent.
    if (!KVX3DeviceOk())
        return;
    SpiReset();
    uint8_t manufacturer = 0, interfaceType = 0, density = 0, architecture = 0, family = 0;
    if (FlashDeviceInfo(manufacturer, interfaceType, density, architecture, family))
    {
        mChipSize = bytesOfCode(kDensities, sizeof(kDensities) / sizeof(kDensities[0]), density);
        mSectorSize = bytesOfCode(kSectorArchitectures, sizeof(kSectorArchitectures) / sizeof(kSectorArchitectures[0]),
                                  architecture);
    }
    uint8_t value = 0;
    FlashReadConfig(value);
    FlashReadStatus(value);
}

CKVX3AxiSpiFlash::~CKVX3AxiSpiFlash() {}

bool CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID deviceID)
{
    return uint32_t(deviceID) >= 0x10710850 && uint32_t(deviceID) <= 0x10710852;
}

// Combines the current open state with the ID cached by the constructor, so the check itself does
// not read the board ID.
bool CKVX3AxiSpiFlash::KVX3DeviceOk() { return mDevice.IsOpen() && DeviceSupported(mDeviceID); }

void CKVX3AxiSpiFlash::fail(const std::string& operation, const std::string& text)
{
    mError = text;
    kvx3fw::report(ORVU_DebugSeverity_Error, __FILE__, __LINE__, "CKVX3AxiSpiFlash::" + operation, text);
}

// A failure is remembered in the shared flag, so a sequence can run to its end and be judged once
// instead of after each access.
bool CKVX3AxiSpiFlash::readCore(uint32_t reg, uint32_t& value)
{
    if (mDevice.ReadRegister(reg, value))
        return true;
    mAccessFailed = true;
    return false;
}

bool CKVX3AxiSpiFlash::writeCore(uint32_t reg, uint32_t value)
{
    if (mDevice.WriteRegister(reg, value))
        return true;
    mAccessFailed = true;
    return false;
}

// The value is thrown away but the outcome is not: a failed pacing read marks the transfer as
// failed too.
void CKVX3AxiSpiFlash::pacingRead()
{
    uint32_t discarded = 0;
    readCore(kRegBoardID, discarded);
}

// The value written has the inhibit bit clear, so this also releases the core after
// SpiEnableWrite, which ends with the inhibit set.
void CKVX3AxiSpiFlash::SpiResetFifos()
{
    if (KVX3DeviceOk())
        writeCore(mControlRegister, kControlResetFifos);
}

void CKVX3AxiSpiFlash::SpiReset()
{
    if (!KVX3DeviceOk())
        return;
    writeCore(mSlaveSelectRegister, kSelectFlash);
    SpiResetFifos();
    uint8_t bank = 0;
    if (!FlashReadBankAddress(bank))
        bank = 0;
    // The other bank bits are kept: 0x01 becomes 0x81. If the bank could not be read, 0x80 is
    // written.
    FlashWriteBankAddress(uint8_t(bank | kBankExtendedAddress));
}

bool CKVX3AxiSpiFlash::SpiEnableWrite(bool enable)
{
    // The flag is set aside and merged back at the end, so the result speaks for this sequence
    // alone while an earlier failure stays on record for the calling operation.
    const bool failedBefore = mAccessFailed;
    mAccessFailed = false;
    pacingRead();
    writeCore(mControlRegister, kControlInhibited);
    pacingRead();
    // The byte is queued while the core is inhibited, so nothing is clocked before the chip is
    // selected.
    writeCore(mTransmitRegister, enable ? kCmdWriteEnable : kCmdWriteDisable);
    pacingRead();
    writeCore(mSlaveSelectRegister, kSelectFlash);
    // Clearing the inhibit sends the byte; setting it again after the deselect holds the core.
    for (bool inhibit : {false, true})
    {
        if (inhibit)
        {
            pacingRead();
            writeCore(mSlaveSelectRegister, kDeselectFlash);
        }
        pacingRead();
        uint32_t control = 0;
        readCore(mControlRegister, control);
        // If the control register reads back 0x186, the first pass writes 0x86 and the second
        // 0x186 again. The deselect between them completes the command in the chip. The byte
        // clocked in meanwhile stays in the receive FIFO until the next transfer resets it.
        control = inhibit ? control | kControlInhibitBit : control & ~kControlInhibitBit;
        pacingRead();
        writeCore(mControlRegister, control);
    }
    const bool ok = !mAccessFailed;
    mAccessFailed = mAccessFailed || failedBefore;
    return ok;
}

// Received bytes are appended, not assigned, which Read relies on to gather its pages in one
// vector. For sending, the count is an upper limit on the bytes taken.
bool CKVX3AxiSpiFlash::SpiTransfer(std::vector<uint8_t> command, std::vector<uint8_t> send,
                                   std::vector<uint8_t>& received, uint32_t count)
{
    if (command.empty())
        return false;
    const bool failedBefore = mAccessFailed;
    mAccessFailed = false;
    pacingRead();
    SpiResetFifos();
    pacingRead();
    writeCore(mSlaveSelectRegister, kSelectFlash);
    // Each byte sent clocks one into the receive FIFO; a longer command empties it as it goes.
    for (uint8_t byte : command)
    {
        pacingRead();
        writeCore(mTransmitRegister, byte);
        // A one-byte command leaves its clocked byte in the FIFO, so reading runs one byte behind:
        // for a status read the first exchange fetches that leftover, the second the status. After
        // a longer command the FIFO is empty and the first exchange fetches the dummy byte
        // instead.
        if (command.size() > 1)
        {
            uint32_t discarded = 0;
            pacingRead();
            readCore(mReceiveRegister, discarded);
        }
    }
    // The chip sends only while it is being clocked, so a zero is written for each byte wanted.
    auto exchange = [this](uint32_t& value) {
        pacingRead();
        writeCore(mTransmitRegister, 0);
        pacingRead();
        return readCore(mReceiveRegister, value);
    };
    // Erase commands have no data phase. The empty branch keeps the count of 0 passed by eraseOne
    // from reaching the receive branch, where one more byte would be clocked before the deselect.
    if (command[0] == kCmdParameterErase4 || command[0] == kCmdSectorErase4)
    {
    }
    else if (!send.empty())
    {
        const size_t n = std::min<size_t>(send.size(), count);
        // The bytes clocked in while sending are not read here; the FIFO reset of the next
        // transfer drops them.
        for (size_t i = 0; i < n; ++i)
        {
            pacingRead();
            writeCore(mTransmitRegister, send[i]);
        }
    }
    else if (count != kNoData)
    {
        // The first byte in is the one clocked during the command (or the dummy byte after a
        // read's address); the data follow it.
        uint32_t value = 0;
        exchange(value);
        // A failed exchange adds no byte, so the result can be shorter than the count.
        for (uint32_t i = 0; i < count; ++i)
            if (exchange(value))
                received.push_back(uint8_t(value & 0xFF));
    }
    // Releasing the select ends the command, and it is this edge that makes the chip start a
    // program or an erase.
    pacingRead();
    writeCore(mSlaveSelectRegister, kDeselectFlash);
    const bool ok = !mAccessFailed;
    mAccessFailed = mAccessFailed || failedBefore;
    return ok;
}

bool CKVX3AxiSpiFlash::FlashDeviceInfo(uint8_t& manufacturer, uint8_t& interfaceType, uint8_t& density,
                                       uint8_t& sectorArchitecture, uint8_t& family)
{
    std::vector<uint8_t> id;
    // The length is checked before indexing, and the output parameters stay untouched on failure.
    // Byte 3 of the answer is not passed on.
    if (!SpiTransfer({kCmdReadID}, {}, id, kIdentificationBytes) || id.size() != kIdentificationBytes)
        return false;
    manufacturer = id[0];
    interfaceType = id[1];
    density = id[2];
    sectorArchitecture = id[4];
    family = id[5];
    return true;
}

namespace {

// One byte read with a one-byte command.
bool readByteRegister(CKVX3AxiSpiFlash& flash, uint8_t command, uint8_t& value)
{
    std::vector<uint8_t> in;
    if (!flash.SpiTransfer({command}, {}, in, 1) || in.size() != 1)
        return false;
    value = in[0];
    return true;
}

}  // namespace

bool CKVX3AxiSpiFlash::FlashReadConfig(uint8_t& value) { return readByteRegister(*this, kCmdReadConfig, value); }
bool CKVX3AxiSpiFlash::FlashReadStatus(uint8_t& value) { return readByteRegister(*this, kCmdReadStatus, value); }
bool CKVX3AxiSpiFlash::FlashReadBankAddress(uint8_t& value) { return readByteRegister(*this, kCmdReadBank, value); }

bool CKVX3AxiSpiFlash::FlashWriteBankAddress(uint8_t value)
{
    std::vector<uint8_t> unused;
    return SpiTransfer({kCmdWriteBank}, {value}, unused, 1);
}

// Appends the address behind the command byte, highest byte first: 0x00123456 gives 00 12 34 56.
void CKVX3AxiSpiFlash::FlashFixAddress(uint32_t address, std::vector<uint8_t>& bytes)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(address >> shift));
}

// The whole chip reports the identified size, which is 0 for an unidentified chip; section numbers
// beyond it give 0 too.
uint32_t CKVX3AxiSpiFlash::Size(SpiFlashSection section)
{
    if (section == SPI_SECTION_WHOLE)
        return mChipSize;
    return section < SPI_SECTION_WHOLE ? kSections[section].size : 0;
}

// Zero is a real offset, so an unknown section gives 0xFFFFFFFF instead.
uint32_t CKVX3AxiSpiFlash::Offset(SpiFlashSection section)
{
    if (section == SPI_SECTION_WHOLE)
        return 0;
    return section < SPI_SECTION_WHOLE ? kSections[section].offset : 0xFFFFFFFF;
}

// With 0x10000-byte sectors, 0x1F000 is sector 31, 0x20000 is 32 and 0x100000 is 0xE0000 / 0x10000
// + 32 = 46. With 0x40000-byte sectors, 0x100000 is simply 4. The sector size must not be 0, since
// it is a divisor.
uint32_t CKVX3AxiSpiFlash::sectorOf(uint32_t address) const
{
    if (mSectorSize > kParameterRegionBytes)
        return address / mSectorSize;
    if (address < kParameterRegionBytes)
        return address >> kParameterSectorShift;
    return (address - kParameterRegionBytes) / mSectorSize + kParameterSectors;
}

// Inverse of sectorOf for sector starts; both must use the same map. Sector 46 gives 0x20000 + 14
// * 0x10000 = 0x100000.
uint32_t CKVX3AxiSpiFlash::sectorStart(uint32_t sector) const
{
    if (mSectorSize > kParameterRegionBytes)
        return sector * mSectorSize;
    if (sector < kParameterSectors)
        return sector << kParameterSectorShift;
    return kParameterRegionBytes + (sector - kParameterSectors) * mSectorSize;
}

uint8_t CKVX3AxiSpiFlash::eraseCommandOf(uint32_t sector) const
{
    return mSectorSize <= kParameterRegionBytes && sector < kParameterSectors ? kCmdParameterErase4 : kCmdSectorErase4;
}

// The kind of wait determines how many polls are allowed. A status read that fails ends the wait
// at once, and both ways of failing leave their text in mError.
bool CKVX3AxiSpiFlash::waitReady(FlashWait what)
{
    const uint32_t polls = FlashWaitPolls(what, kAccessesPerStatusPoll);
    for (uint32_t i = 0; i < polls; ++i)
    {
        uint8_t status = 0;
        if (!FlashReadStatus(status))
        {
            fail("waitReady", FlashStatusFailedText(what));
            return false;
        }
        if (!(status & kStatusBusy))
            return true;
    }
    fail("waitReady", FlashStillBusyText(what, polls));
    return false;
}

// These writes bypass writeCore, so a failure to publish progress does not make the flash
// operation fail.
void CKVX3AxiSpiFlash::publish(uint32_t state, uint32_t size, uint32_t status)
{
    mDevice.WriteRegister(kVRegFlashState, state);
    mDevice.WriteRegister(kVRegFlashSize, size);
    mDevice.WriteRegister(kVRegFlashStatus, status);
}

void CKVX3AxiSpiFlash::publishStatus(uint32_t state, uint32_t status)
{
    mDevice.WriteRegister(kVRegFlashState, state);
    mDevice.WriteRegister(kVRegFlashStatus, status);
}

// Printing happens when the whole percentage changes, with the last one kept by the caller: 256 of
// 1024 bytes gives 25. A total of 0 returns before the division.
void CKVX3AxiSpiFlash::progress(const char* label, uint64_t done, uint64_t total, uint32_t& lastPercent)
{
    if (!mVerbose || !total)
        return;
    const uint32_t percent = uint32_t(double(done) / double(total) * 100.0);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    std::cout << label << " status: " << percent << "%\t  \r" << std::flush;
}

void CKVX3AxiSpiFlash::progressDone(const char* label)
{
    if (mVerbose)
        std::cout << label << " status: 100%\t  " << std::endl;
}

bool CKVX3AxiSpiFlash::Read(uint32_t address, std::vector<uint8_t>& data, uint32_t count)
{
    mError.clear();
    mAccessFailed = false;
    if (!KVX3DeviceOk())
    {
        fail("Read", "SPI flash device not open or not supported");
        return false;
    }
    const uint32_t state = stateFor(kSpiStateRead, address);
    publish(state, count, 0);
    // Rounds up, in 64 bits so that a count near the 32-bit limit does not wrap: 600 bytes need 3
    // transfers of 256, 256 and 88.
    const uint32_t pages = uint32_t((uint64_t(count) + kSpiPageBytes - 1) / kSpiPageBytes);
    uint32_t done = 0;
    uint32_t lastPercent = 0;
    for (uint32_t i = 0; i < pages; ++i)
    {
        std::vector<uint8_t> command{kCmdRead4};
        FlashFixAddress(address + kSpiPageBytes * i, command);
        const uint32_t n = std::min(kSpiPageBytes, count - done);
        // The result is not tested here, because a failed access stays in the shared flag and
        // turns the final result false.
        SpiTransfer(command, {}, data, n);
        if (!waitReady(FlashWait::Command))
            return false;
        done += n;
        progress("Verify", done, count, lastPercent);
        publishStatus(state, done);
    }
    progressDone("Verify");
    if (mAccessFailed)
        fail("Read", "register access failed");
    return !mAccessFailed;
}

bool CKVX3AxiSpiFlash::Write(uint32_t address, std::vector<uint8_t> data, uint32_t maximum)
{
    mError.clear();
    mAccessFailed = false;
    if (!KVX3DeviceOk())
    {
        fail("Write", "SPI flash device not open or not supported");
        return false;
    }
    // The smaller of the data size and the maximum is written, so the maximum may exceed the data.
    const uint32_t n = uint32_t(std::min<uint64_t>(data.size(), maximum));
    const uint32_t state = stateFor(kSpiStateProgram, address);
    publish(state, n, 0);
    uint32_t done = 0;
    uint32_t lastPercent = 0;
    while (done < n)
    {
        // A page program wraps inside the chip's 256-byte page: each one ends at a page
        // boundary, so that a write from any address lands where it belongs.
        const uint32_t at = address + done;
        std::vector<uint8_t> command{kCmdPageProgram4};
        FlashFixAddress(at, command);
        // Writing 300 bytes from 0x1F0 sends 16 bytes up to 0x200, then 256, then the last 28.
        const uint32_t length = std::min(kSpiPageBytes - at % kSpiPageBytes, n - done);
        const std::vector<uint8_t> page(data.begin() + done, data.begin() + done + length);
        std::vector<uint8_t> unused;
        // The chip drops its write enable after a program, so it has to be given again for the
        // next page.
        SpiEnableWrite(true);
        SpiTransfer(command, page, unused, length);
        if (!waitReady(FlashWait::Page))
            return false;
        // Sent after the wait, since a busy chip does not accept this command.
        SpiEnableWrite(false);
        done += length;
        progress("Program", done, n, lastPercent);
        publishStatus(state, done);
    }
    progressDone("Program");
    if (mAccessFailed)
        fail("Write", "register access failed");
    return !mAccessFailed;
}

// True means that the chip became ready again; register failures on the way are left to the check
// at the end of Erase.
bool CKVX3AxiSpiFlash::eraseOne(uint8_t command, uint32_t address)
{
    std::vector<uint8_t> bytes{command};
    FlashFixAddress(address, bytes);
    std::vector<uint8_t> unused;
    SpiEnableWrite(true);
    SpiTransfer(bytes, {}, unused, 0);
    if (!waitReady(FlashWait::Sector))
        return false;
    SpiEnableWrite(false);
    return true;
}

// Sectors are erased whole, so data outside the range that share its first or last sector are lost
// as well. A length of 0 still erases the sector holding the address. Without a known sector size,
// a single parameter-sector command is sent.
bool CKVX3AxiSpiFlash::Erase(uint32_t address, uint32_t length)
{
    mError.clear();
    mAccessFailed = false;
    if (!KVX3DeviceOk())
    {
        fail("Erase", "SPI flash device not open or not supported");
        return false;
    }
    const uint32_t state = stateFor(kSpiStateErase, address);
    uint32_t first = 0;
    uint32_t last = 0;
    uint8_t command = kCmdParameterErase4;
    if (mSectorSize)
    {
        // The end is inclusive and computed in 64 bits, then capped, so a range at the top of the
        // address space does not wrap. With 0x10000-byte sectors, 0x2000 bytes from 0x1F000 end at
        // 0x20FFF: sector 31 gets the parameter command and sector 32 the sector command.
        const uint64_t end = uint64_t(address) + (length ? length - 1 : 0);
        first = sectorOf(address);
        last = sectorOf(uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu)));
        command = eraseCommandOf(first);
    }
    // The first sector is erased at the address itself; the chip erases the sector it lies in.
    if (!eraseOne(command, address))
        return false;
    if (last > first)
    {
        // The first sector is already erased and not counted, so sectors 31 to 32 are published as
        // 1. An erase of one sector publishes no state.
        const uint32_t sectors = last - first;
        publish(state, sectors, 0);
        uint32_t lastPercent = 0;
        for (uint32_t h = 1; h <= sectors; ++h)
        {
            const uint32_t sector = first + h;
            // The command is chosen anew per sector, as a range may cross from parameter sectors
            // into larger ones.
            if (!eraseOne(eraseCommandOf(sector), sectorStart(sector)))
                return false;
            progress("Erase", h, sectors, lastPercent);
            publishStatus(state, h);
        }
        progressDone("Erase");
    }
    if (mAccessFailed)
        fail("Erase", "register access failed");
    return !mAccessFailed;
}

bool CKVX3AxiSpiFlash::Verify(uint32_t address, const std::vector<uint8_t>& expected)
{
    // Starts empty because Read appends; a failed read returns false without a comparison.
    std::vector<uint8_t> read;
    if (!Read(address, read, uint32_t(expected.size())))
        return false;
    return verify_vectors(expected, read, mVerbose);
}
