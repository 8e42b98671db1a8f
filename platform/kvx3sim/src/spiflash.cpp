// The SPI NOR chip behind the AXI Quad SPI core: identification, status, configuration and bank
// registers, write-enable latch, 4-byte-address read, page program, parameter-sector and sector
// erase. Commands are clocked in byte by byte while the chip is selected and carried out when
// the select is released; while the chip is busy it answers only status reads.
#include "spiflash.h"

#include <cstring>
#include <memory>

namespace kvx3sim {

namespace {

// Models the flash chip as a small state machine kept in the board's chip files, so its state is
// reached through SpiStateOf rather than held here. SpiNorSelect starts and ends a command, and
// SpiNorExchange moves one byte each way in between, collecting opcode, address and page data.
// Program and erase touch the contents at the release, in finishCommand, while reads are answered
// byte by byte. The functions taking a folder and index set up or inspect the same state from the
// board's side.
constexpr uint32_t kSpiChipMagic = 0x53504E52;  // "SPNR"
constexpr uint32_t kParameterSectorBytes = 0x1000;
constexpr uint32_t kParameterRegionBytes = 0x20000;
constexpr uint32_t kAddressBytes = 4;

// Command bytes.
enum : uint8_t {
    kSpiReadID = 0x9F,
    kSpiReadStatus = 0x05,
    kSpiReadConfig = 0x35,
    kSpiWriteEnable = 0x06,
    kSpiWriteDisable = 0x04,
    kSpiReadBank = 0x16,
    kSpiWriteBank = 0x17,
    kSpiRead4 = 0x0C,
    kSpiPageProgram4 = 0x12,
    kSpiParameterErase4 = 0x21,
    kSpiSectorErase4 = 0xDC,
};

// Clears the fault, the write-enable latch and the counters too, but not the flash contents. An ID
// with an unknown density leaves size 0, and then reads give 0xFF and program and erase do
// nothing.
void resetSpiChip(SpiFlashState& s, const SpiFlashID& id, uint32_t busyReads) {
    std::memset(&s, 0, sizeof(s));
    s.chip.magic = kSpiChipMagic;
    s.chip.id = id;
    s.chip.size = SpiFlashChipSize(id);
    s.chip.busyReadsSetting = busyReads;
    // The core's reset values: master transaction inhibit and manual slave select set, no
    // slave selected.
    s.core.control = 0x180;
    s.core.slaveSelect = 0xFFFFFFFF;
}

const NorChipKind kSpiChipKind = {
    "spiflashchip",
    sizeof(SpiFlashState),
    "spiflash",
    [](const void* s) { return static_cast<const SpiFlashState*>(s)->chip.magic == kSpiChipMagic; },
    [](void* s) { resetSpiChip(*static_cast<SpiFlashState*>(s), kDefaultSpiFlashID, 2); },
    [](const void* s) { return static_cast<const SpiFlashState*>(s)->chip.size; },
};

// Looks at the busy count without using any of it up. The BusyForever fault keeps the chip busy
// even when the count is 0.
bool spiBusy(const SpiNorState& c) {
    return c.busyReadsLeft || c.fault.kind == uint32_t(FlashFault::BusyForever);
}

NorCells spiCells(NorChipFiles& m) { return NorCells{m.contents, m.contentsSize, SpiStateOf(m).chip.fault}; }

// Carries out the command clocked in, at the release of the chip select.
void finishCommand(NorChipFiles& m) {
    SpiNorState& c = SpiStateOf(m).chip;
    const NorCells cells = spiCells(m);
    // bytesIn counts the opcode as well, so five bytes are needed. A command released earlier
    // changes nothing and leaves the latch set.
    const bool addressed = c.bytesIn >= 1 + kAddressBytes;
    // Addresses past the end wrap around; the test for 0 avoids a division by zero.
    const uint32_t address = c.size ? c.address % c.size : 0;
    const uint32_t sector = SpiFlashSectorSize(c.id);
    switch (c.opcode) {
    case kSpiWriteEnable:
        c.writeEnabled = 1;
        return;
    case kSpiWriteDisable:
        c.writeEnabled = 0;
        return;
    case kSpiPageProgram4:
        if (!c.writeEnabled || !addressed || !c.size)
            return;
        // Page bytes that were not clocked in are still 0xFF from the select, a value that clears
        // no bits in NOR programming.
        for (uint32_t i = 0; i < sizeof(c.page); ++i)
            cells.Program((address & ~0xFFu) + i, c.page[i]);
        break;
    case kSpiParameterErase4:
        if (!c.writeEnabled || !addressed || !c.size)
            return;
        // Parameter sectors exist in the first 128 KiB only: 0x3456 erases from 0x3000, while
        // 0x20000 erases nothing but still uses up the write enable.
        if (SpiFlashHasParameterSectors(c.id) && address < kParameterRegionBytes)
            cells.Erase(address & ~(kParameterSectorBytes - 1), kParameterSectorBytes);
        break;
    case kSpiSectorErase4:
        if (!c.writeEnabled || !addressed || !c.size)
            return;
        // Rounds down to the sector start: 0x95678 gives 0x80000 with 256 KiB sectors and 0x90000
        // with 64 KiB ones.
        cells.Erase(address / sector * sector, sector);
        break;
    // Reads, bank writes and the opcode 0 given to a busy chip end here, keeping the write-enable
    // latch.
    default:
        return;
    }
    // Reached by accepted program and erase commands, so each of them needs a write enable of its
    // own, sent in an earlier select cycle.
    c.writeEnabled = 0;
    c.busyReadsLeft = c.busyReadsSetting;
}


}  // namespace

NorChipFiles* SpiFlashFilesOf(BoardFiles& board) { return NorChipFilesOf(board, kSpiChipKind); }

void SpiNorSelect(NorChipFiles& m, bool selected) {
    SpiNorState& c = SpiStateOf(m).chip;
    if (selected == bool(c.selected))
        return;
    // Must run before the fields below are cleared, since it works from the opcode, address and
    // page collected so far.
    if (!selected)
        finishCommand(m);
    c.selected = selected;
    c.opcode = 0;
    c.bytesIn = 0;
    c.address = 0;
    std::memset(c.page, 0xFF, sizeof(c.page));
}

uint8_t SpiNorExchange(NorChipFiles& m, uint8_t out) {
    SpiNorState& c = SpiStateOf(m).chip;
    if (!c.selected)
        return 0xFF;
    // Position within the command: 0 is the opcode, 1 to 4 the address where the command has one.
    const uint32_t n = c.bytesIn++;
    if (n == 0) {
        // A busy chip takes nothing but status reads.
        c.opcode = spiBusy(c) && out != kSpiReadStatus ? 0 : out;
        return 0xFF;
    }
    const bool addressByte = n <= kAddressBytes;
    switch (c.opcode) {
    case kSpiReadID:
        return n - 1 < sizeof(c.id.bytes) ? c.id.bytes[n - 1] : 0xFF;
    case kSpiReadStatus: {
        // Worked out again for each byte, so the host can keep polling within one status command.
        const bool busy = NorStatusBusy(c.busyReadsLeft, c.fault);
        return uint8_t((busy ? 1 : 0) | (c.writeEnabled ? 2 : 0));
    }
    case kSpiReadConfig:
        return uint8_t(c.config);
    case kSpiReadBank:
        return uint8_t(c.bank);
    case kSpiWriteBank:
        // Takes effect at once rather than at the release, and needs no write enable.
        if (n == 1)
            c.bank = out;
        return 0xFF;
    case kSpiRead4:
        if (addressByte) {
            // The most significant byte comes first: 00 01 23 45 makes 0x00012345.
            c.address = (c.address << 8) | out;
            return 0xFF;
        }
        // One dummy byte follows the address.
        if (n == kAddressBytes + 1 || !c.size)
            return 0xFF;
        // The first data byte is n = 6, which gives offset 0; a long read wraps at the end of the
        // chip.
        return m.contents[(c.address + (n - kAddressBytes - 2)) % c.size];
    // Data wraps inside the 256-byte page: with address 0x12F0, the 17th data byte lands at page
    // offset 0 and so at 0x1200.
    case kSpiPageProgram4:
        if (addressByte)
            c.address = (c.address << 8) | out;
        else
            c.page[((c.address & 0xFF) + (n - kAddressBytes - 1)) & 0xFF] = out;
        return 0xFF;
    case kSpiParameterErase4:
    case kSpiSectorErase4:
        if (addressByte)
            c.address = (c.address << 8) | out;
        return 0xFF;
    default:
        return 0xFF;
    }
}

bool HasAxiQuadSpi(uint32_t model) { return model >= 0x10710850 && model <= 0x10710852; }

// The third ID byte is the base-2 logarithm of the size: 0x19 gives 1 << 25, or 32 MiB. Values
// outside 0x10 to 0x1A give 0.
uint32_t SpiFlashChipSize(const SpiFlashID& id) {
    const uint8_t density = id.bytes[2];
    return density >= 0x10 && density <= 0x1A ? 1u << density : 0;
}

uint32_t SpiFlashSectorSize(const SpiFlashID& id) { return id.bytes[4] == 0 ? 0x40000 : 0x10000; }

bool SpiFlashHasParameterSectors(const SpiFlashID& id) { return id.bytes[4] == 1; }

bool SetSpiFlashChip(const std::string& folder, unsigned index, const SpiFlashID& id, uint32_t busyReads) {
    return WithNorChip(folder, index, kSpiChipKind, [&](BoardFiles& board, NorChipFiles& m) {
        // Comes before the remap because kSpiChipKind reports the contents size from this state.
        resetSpiChip(SpiStateOf(m), id, busyReads);
        return NorRemapContents(board, kSpiChipKind, m, true);
    });
}

bool SetSpiFlashFault(const std::string& folder, unsigned index, FlashFault fault, uint32_t address,
                      uint8_t mask) {
    return WithNorChip(folder, index, kSpiChipKind, [&](BoardFiles&, NorChipFiles& m) {
        SpiStateOf(m).chip.fault = NorFault{uint32_t(fault), address, mask};
        return true;
    });
}

bool GetSpiFlashStatus(const std::string& folder, unsigned index, SpiFlashStatus& out) {
    return WithNorChip(folder, index, kSpiChipKind, [&](BoardFiles&, NorChipFiles& m) {
        const SpiFlashState& s = SpiStateOf(m);
        out.id = s.chip.id;
        out.size = s.chip.size;
        out.sectorSize = SpiFlashSectorSize(s.chip.id);
        // Same bit layout as the status register, but asking here does not use up a busy read.
        out.status = (spiBusy(s.chip) ? 1u : 0u) | (s.chip.writeEnabled ? 2u : 0u);
        out.bank = s.chip.bank;
        out.accesses = s.core.accesses;
        out.receiveOverruns = s.core.receiveOverruns;
        return true;
    });
}

bool WriteSpiFlashContents(const std::string& folder, unsigned index, uint32_t address,
                           const std::vector<uint8_t>& bytes) {
    return WithNorChip(folder, index, kSpiChipKind, [&](BoardFiles&, NorChipFiles& m) {
        // The sum is taken in 64 bits: 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits
        // and pass. A range that does not fit is refused whole.
        if (uint64_t(address) + bytes.size() > m.contentsSize)
            return false;
        // Overwrites the contents directly, with no erase, write enable or busy time.
        std::memcpy(m.contents + address, bytes.data(), bytes.size());
        return true;
    });
}

}  // namespace kvx3sim
