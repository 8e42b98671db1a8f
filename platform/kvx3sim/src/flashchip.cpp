// Simulated serial NOR flash behind the flash registers: state in the board folder's `flashchip`
// file, contents in its `flash` file (norchip.h). Programming and erasing need the write-enable
// latch and an unprotected chip.
#include "flashchip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "boardfiles.h"
#include "kvx3sim/flashchip.h"
#include "norchip.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kChipMagic = 0x464C5348;  // "FLSH"
constexpr uint32_t kQueueWords = 128;
constexpr uint32_t kBankBytes = 0x1000000;
constexpr uint32_t kBusyBit = 0x100;
// Any one of bits 2-4 blocks programming and erasing of the whole chip, not of a part.
constexpr uint32_t kProtectBits = 0x1C;

// Commands written to register 58.
enum : uint32_t {
    kCmdWriteStatus = 1,
    kCmdWriteStatusExtended = 0x10001,
    kCmdPageProgram = 2,
    kCmdWriteEnable = 6,
    kCmdFastRead = 11,
    kCmdBankRead = 22,
    kCmdBankWrite = 23,
    kCmdReadID = 159,
    kCmdExtAddrWrite = 197,
    kCmdChipErase = 199,
    kCmdExtAddrRead = 200,
    kCmdSectorErase = 216,
};

struct ChipGeometry {
    uint32_t jedecID;
    uint32_t size;
    uint32_t sectorSize;
};

constexpr ChipGeometry kChips[] = {
    {0x010219, 0x2000000, 0x10000}, {0x010220, 0x4000000, 0x40000}, {0x012018, 0x1000000, 0x10000},
    {0x202018, 0x1000000, 0x40000}, {0x20BA20, 0x4000000, 0x10000}, {0x9D6019, 0x4000000, 0x10000},
    {0xC22018, 0x1000000, 0x40000}, {0xC84018, 0x1000000, 0x10000}, {0xEF4018, 0x1000000, 0x10000},
};

const ChipGeometry* geometryOf(uint32_t jedecID) {
    for (const ChipGeometry& chip : kChips)
        if (chip.jedecID == jedecID)
            return &chip;
    return nullptr;
}

// This struct is the content of the state file, so the order and width of its fields are a file
// format. It must stay plain data because resetChip clears it with memset.
struct ChipState {
    uint32_t magic;
    uint32_t jedecID;
    uint32_t size;
    uint32_t busyReadsSetting;
    uint32_t busyReadsLeft;
    uint32_t status;
    // Good for one operation: a status write, program, erase or bank write clears it, even when
    // the operation was refused.
    uint32_t writeEnabled;
    uint32_t bank;
    NorFault fault;
    uint32_t queueCount;
    uint32_t queue[kQueueWords];
    uint64_t accesses;
};

// Also clears the fault, protection bits, bank and access count. An ID missing from kChips gets
// size 0, which makes programs and erases do nothing and fast reads return all ones.
void resetChip(ChipState& s, uint32_t jedecID, uint32_t busyReads) {
    std::memset(&s, 0, sizeof(s));
    s.magic = kChipMagic;
    s.jedecID = jedecID;
    const ChipGeometry* chip = geometryOf(jedecID);
    s.size = chip ? chip->size : 0;
    s.busyReadsSetting = busyReads;
}

const NorChipKind kChipKind = {
    "flashchip",
    sizeof(ChipState),
    "flash",
    [](const void* s) { return static_cast<const ChipState*>(s)->magic == kChipMagic; },
    [](void* s) { resetChip(*static_cast<ChipState*>(s), kDefaultFlashJedecID, 2); },
    [](const void* s) { return static_cast<const ChipState*>(s)->size; },
};

ChipState& stateOf(NorChipFiles& m) { return *static_cast<ChipState*>(m.state); }
NorCells cellsOf(NorChipFiles& m) { return NorCells{m.contents, m.contentsSize, stateOf(m).fault}; }

uint32_t sectorSizeOf(const ChipState& s) {
    const ChipGeometry* chip = geometryOf(s.jedecID);
    return chip ? chip->sectorSize : 0;
}

// The linear chip address of register 59 inside the selected bank.
uint32_t linearAddress(const ChipState& s, uint32_t address) {
    // The bank replaces the address's top byte: bank 1 with address 0x02000010 gives 0x1000000 +
    // 0x10 = 0x1000010.
    const uint64_t linear = uint64_t(s.bank) * kBankBytes + (address & (kBankBytes - 1));
    return s.size ? uint32_t(linear % s.size) : 0;
}

bool mayModify(const ChipState& s) { return s.writeEnabled && !(s.status & kProtectBits) && s.size; }

void startBusy(ChipState& s) { s.busyReadsLeft = s.busyReadsSetting; }

// Acts on the address and data words written beforehand, so the command register has to be written
// last.
void runCommand(HookContext& ctx, NorChipFiles& m, uint32_t command) {
    ChipState& s = stateOf(m);
    const NorCells cells = cellsOf(m);
    uint32_t* address = RegisterSlot(ctx.board, kRegFlashAddress);
    uint32_t* dataOut = RegisterSlot(ctx.board, kRegFlashDataOut);
    switch (command) {
    case kCmdWriteEnable:
        s.writeEnabled = 1;
        break;
    case kCmdWriteStatus:
    case kCmdWriteStatusExtended:
        // Only the low byte of the last queued word counts, and an empty queue leaves the status
        // as it was. Protection is not checked, because this command is also the way to lift it.
        if (s.writeEnabled && s.queueCount)
            s.status = s.queue[s.queueCount - 1] & 0xFF;
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdPageProgram:
        if (mayModify(s)) {
            const uint32_t first = linearAddress(s, *address);
            // Words are stored low byte first: 0x44332211 programs 0x11, 0x22, 0x33, 0x44 at
            // rising addresses.
            for (uint32_t w = 0; w < s.queueCount; ++w)
                for (uint32_t b = 0; b < 4; ++b)
                    cells.Program(first + 4 * w + b, uint8_t(s.queue[w] >> (8 * b)));
        }
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdFastRead:
        *dataOut = 0xFFFFFFFF;
        if (s.size) {
            // Puts the bytes together in the order page program stores them, and wraps to address
            // 0 at the chip's end.
            const uint32_t first = linearAddress(s, *address);
            uint32_t word = 0;
            for (uint32_t b = 0; b < 4; ++b)
                word |= uint32_t(m.contents[(first + b) % s.size]) << (8 * b);
            *dataOut = word;
        }
        break;
    case kCmdBankRead:
    case kCmdExtAddrRead:
        *dataOut = s.bank;
        break;
    case kCmdBankWrite:
    case kCmdExtAddrWrite:
        // The bank comes from the low two address bits, limited to the banks the chip has: a 32
        // MiB chip has 2, so asking for 3 selects 1. The write-enable latch is not needed.
        if (s.size)
            s.bank = (*address & 0x3) % std::max<uint32_t>(1, s.size / kBankBytes);
        s.writeEnabled = 0;
        break;
    case kCmdReadID:
        *dataOut = s.jedecID;
        break;
    case kCmdChipErase:
        if (mayModify(s))
            cells.Erase(0, s.size);
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdSectorErase:
        if (mayModify(s)) {
            const uint32_t sector = sectorSizeOf(s);
            // Rounds down to the sector start: with 64 KiB sectors, 0x12345 erases from 0x10000.
            // mayModify has ruled out size 0, and with it an unlisted chip whose sector size of 0
            // would divide by zero.
            cells.Erase(linearAddress(s, *address) / sector * sector, sector);
        }
        s.writeEnabled = 0;
        startBusy(s);
        break;
    default:
        break;
    }
    // Every command empties the queue, write enable and unknown ones included. Data words must
    // therefore be queued after write enable and before the program command.
    s.queueCount = 0;
}


}  // namespace

int FlashRegisterRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    NorChipFiles* m = NorChipFilesOf(ctx.board, kChipKind);
    if (!m)
        return EIO;
    ChipState& s = stateOf(*m);
    ++s.accesses;
    if (reg == kRegFlashControlStatus) {
        // Being busy is measured in status reads, not in time, so only reads of this register
        // consult the counter.
        const bool busy = NorStatusBusy(s.busyReadsLeft, s.fault);
        value = (value & ~kBusyBit) | (busy ? kBusyBit : 0);
    }
    return 0;
}

int FlashRegisterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t) {
    NorChipFiles* m = NorChipFilesOf(ctx.board, kChipKind);
    if (!m)
        return EIO;
    ChipState& s = stateOf(*m);
    ++s.accesses;
    if (reg == kRegFlashDataIn) {
        // The queue holds 128 words (512 bytes); one more fails until a command empties it.
        if (s.queueCount >= kQueueWords)
            return EIO;
        s.queue[s.queueCount++] = value;
    } else if (reg == kRegFlashControlStatus) {
        runCommand(ctx, *m, value);
        // The busy bit is not kept from what was written; FlashRegisterRead works it out at each
        // read.
        value &= ~kBusyBit;
    }
    return 0;
}

uint32_t FlashChipSize(uint32_t jedecID) {
    const ChipGeometry* chip = geometryOf(jedecID);
    return chip ? chip->size : 0;
}

bool SetFlashChip(const std::string& folder, unsigned index, uint32_t jedecID, uint32_t busyReads) {
    return WithNorChip(folder, index, kChipKind, [&](BoardFiles& board, NorChipFiles& m) {
        resetChip(stateOf(m), jedecID, busyReads);
        // Must follow the reset, because kChipKind takes the size of the contents from the new
        // state.
        return NorRemapContents(board, kChipKind, m, true);
    });
}

// The fault stays in the chip state until it is replaced or SetFlashChip resets the chip, so set
// it after choosing the chip.
bool SetFlashFault(const std::string& folder, unsigned index, FlashFault fault, uint32_t address, uint8_t mask) {
    return WithNorChip(folder, index, kChipKind, [&](BoardFiles&, NorChipFiles& m) {
        stateOf(m).fault = NorFault{uint32_t(fault), address, mask};
        return true;
    });
}

// The count covers reads and writes that reach the two register hooks; it stays 0 here if the
// chip's files cannot be reached.
uint64_t FlashAccessCount(const std::string& folder, unsigned index, bool reset) {
    uint64_t count = 0;
    WithNorChip(folder, index, kChipKind, [&](BoardFiles&, NorChipFiles& m) {
        count = stateOf(m).accesses;
        if (reset)
            stateOf(m).accesses = 0;
        return true;
    });
    return count;
}

bool FlashChipStatus(const std::string& folder, unsigned index, uint32_t& status, uint32_t& bank) {
    return WithNorChip(folder, index, kChipKind, [&](BoardFiles&, NorChipFiles& m) {
        status = stateOf(m).status;
        bank = stateOf(m).bank;
        return true;
    });
}

bool WriteFlashContents(const std::string& folder, unsigned index, uint32_t address,
                        const std::vector<uint8_t>& bytes) {
    return WithNorChip(folder, index, kChipKind, [&](BoardFiles&, NorChipFiles& m) {
        // The sum is taken in 64 bits, so an address near the 32-bit limit cannot wrap: 0xFFFFFFF0
        // + 0x20 is 0x100000010 and is refused.
        if (uint64_t(address) + bytes.size() > stateOf(m).size)
            return false;
        // Copies straight into the contents, without the latch, the protection bits or the fault
        // that commands go through.
        std::memcpy(m.contents + address, bytes.data(), bytes.size());
        return true;
    });
}

}  // namespace kvx3sim
