// Simulated serial NOR flash: state in the board folder's `flashchip` file, contents in its
// `flash` file, both mapped once per process. NOR rules: programming only clears bits, an erase
// sets a sector to 0xFF, both need the write-enable latch and an unprotected chip.
#include "flashchip.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "boardfiles.h"
#include "kvx3sim/flashchip.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kChipMagic = 0x464C5348;  // "FLSH"
constexpr uint32_t kQueueWords = 128;
constexpr uint32_t kBankBytes = 0x1000000;
constexpr uint32_t kBusyBit = 0x100;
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

struct ChipState {
    uint32_t magic;
    uint32_t jedecID;
    uint32_t size;
    uint32_t busyReadsSetting;
    uint32_t busyReadsLeft;
    uint32_t status;
    uint32_t writeEnabled;
    uint32_t bank;
    uint32_t fault;
    uint32_t faultAddress;
    uint32_t faultMask;
    uint32_t queueCount;
    uint32_t queue[kQueueWords];
    uint64_t accesses;
};

// One process's mappings of a board's chip files.
struct ChipMapping {
    uint64_t stateInode = 0;
    ChipState* state = nullptr;
    uint8_t* contents = nullptr;
    uint32_t contentsSize = 0;
    ~ChipMapping() {
        if (state)
            ::munmap(state, sizeof(ChipState));
        if (contents)
            ::munmap(contents, contentsSize);
    }
};

std::mutex& chipMappingsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::unique_ptr<ChipMapping>>& chipMappings() {
    static std::map<std::string, std::unique_ptr<ChipMapping>> all;
    return all;
}

void* mapFile(const std::string& path, size_t size, bool* created) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* p = nullptr;
    if (::fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= size ||
                                  ::ftruncate(fd, static_cast<off_t>(size)) == 0)) {
        if (created)
            *created = st.st_size == 0;
        p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED)
            p = nullptr;
    }
    ::close(fd);
    return p;
}

// (Re)maps the contents file at the chip's size; a fresh or resized chip reads erased.
bool mapContents(BoardFiles& board, ChipMapping& m, bool erase) {
    if (m.contents && m.contentsSize == m.state->size && !erase)
        return true;
    if (m.contents)
        ::munmap(m.contents, m.contentsSize);
    m.contents = nullptr;
    m.contentsSize = m.state->size;
    if (!m.contentsSize)
        return true;
    const std::string path = board.folder() + "/flash";
    if (erase) {
        ::unlink(path.c_str());
    }
    bool created = false;
    m.contents = static_cast<uint8_t*>(mapFile(path, m.contentsSize, &created));
    if (m.contents && (created || erase))
        std::memset(m.contents, 0xFF, m.contentsSize);
    return m.contents != nullptr;
}

void resetChip(ChipState& s, uint32_t jedecID, uint32_t busyReads) {
    std::memset(&s, 0, sizeof(s));
    s.magic = kChipMagic;
    s.jedecID = jedecID;
    const ChipGeometry* chip = geometryOf(jedecID);
    s.size = chip ? chip->size : 0;
    s.busyReadsSetting = busyReads;
}

// The chip of a board, made with the default chip on first use. The caller holds the lock.
ChipMapping* chipOf(BoardFiles& board) {
    std::lock_guard<std::mutex> guard(chipMappingsLock());
    std::unique_ptr<ChipMapping>& slot = chipMappings()[board.folder()];
    if (slot && slot->stateInode != board.stateInode())
        slot.reset();
    if (!slot) {
        std::unique_ptr<ChipMapping> m(new ChipMapping());
        m->stateInode = board.stateInode();
        bool created = false;
        m->state = static_cast<ChipState*>(mapFile(board.folder() + "/flashchip", sizeof(ChipState), &created));
        if (!m->state)
            return nullptr;
        const bool fresh = created || m->state->magic != kChipMagic;
        if (fresh)
            resetChip(*m->state, kDefaultFlashJedecID, 2);
        if (!mapContents(board, *m, fresh))
            return nullptr;
        slot = std::move(m);
    }
    if (!mapContents(board, *slot, false))
        return nullptr;
    return slot.get();
}

uint32_t sectorSizeOf(const ChipState& s) {
    const ChipGeometry* chip = geometryOf(s.jedecID);
    return chip ? chip->sectorSize : 0;
}

// The linear chip address of register 59 inside the selected bank.
uint32_t linearAddress(const ChipState& s, uint32_t address) {
    const uint64_t linear = uint64_t(s.bank) * kBankBytes + (address & (kBankBytes - 1));
    return s.size ? uint32_t(linear % s.size) : 0;
}

bool mayModify(const ChipState& s) { return s.writeEnabled && !(s.status & kProtectBits) && s.size; }

void startBusy(ChipState& s) { s.busyReadsLeft = s.busyReadsSetting; }

void applyFault(ChipMapping& m, uint32_t first, uint32_t count) {
    ChipState& s = *m.state;
    if (s.fault == uint32_t(FlashFault::StuckBit) && s.faultAddress >= first && s.faultAddress - first < count &&
        s.faultAddress < s.size)
        m.contents[s.faultAddress] |= uint8_t(s.faultMask);
}

void runCommand(HookContext& ctx, ChipMapping& m, uint32_t command) {
    ChipState& s = *m.state;
    uint32_t* address = RegisterSlot(ctx.board, kRegFlashAddress);
    uint32_t* dataOut = RegisterSlot(ctx.board, kRegFlashDataOut);
    switch (command) {
    case kCmdWriteEnable:
        s.writeEnabled = 1;
        break;
    case kCmdWriteStatus:
    case kCmdWriteStatusExtended:
        if (s.writeEnabled && s.queueCount)
            s.status = s.queue[s.queueCount - 1] & 0xFF;
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdPageProgram:
        if (mayModify(s)) {
            const uint32_t first = linearAddress(s, *address);
            for (uint32_t w = 0; w < s.queueCount; ++w)
                for (uint32_t b = 0; b < 4; ++b) {
                    const uint32_t at = (first + 4 * w + b) % s.size;
                    m.contents[at] &= uint8_t(s.queue[w] >> (8 * b));
                    applyFault(m, at, 1);
                }
        }
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdFastRead:
        *dataOut = 0xFFFFFFFF;
        if (s.size) {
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
        if (s.size)
            s.bank = (*address & 0x3) % std::max<uint32_t>(1, s.size / kBankBytes);
        s.writeEnabled = 0;
        break;
    case kCmdReadID:
        *dataOut = s.jedecID;
        break;
    case kCmdChipErase:
        if (mayModify(s) && s.fault != uint32_t(FlashFault::EraseIgnored)) {
            std::memset(m.contents, 0xFF, s.size);
            applyFault(m, 0, s.size);
        }
        s.writeEnabled = 0;
        startBusy(s);
        break;
    case kCmdSectorErase:
        if (mayModify(s) && s.fault != uint32_t(FlashFault::EraseIgnored)) {
            const uint32_t sector = sectorSizeOf(s);
            const uint32_t first = linearAddress(s, *address) / sector * sector;
            std::memset(m.contents + first, 0xFF, sector);
            applyFault(m, first, sector);
        }
        s.writeEnabled = 0;
        startBusy(s);
        break;
    default:
        break;
    }
    s.queueCount = 0;
}

template <typename F> bool withChip(const std::string& folder, unsigned index, F action) {
    int error = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &error);
    if (!board)
        return false;
    BoardLock lock(*board);
    ChipMapping* m = chipOf(*board);
    return m && action(*board, *m);
}

}  // namespace

int FlashRegisterRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    ChipMapping* m = chipOf(ctx.board);
    if (!m)
        return EIO;
    ChipState& s = *m->state;
    ++s.accesses;
    if (reg == kRegFlashControlStatus) {
        bool busy = s.fault == uint32_t(FlashFault::BusyForever);
        if (s.busyReadsLeft) {
            --s.busyReadsLeft;
            busy = true;
        }
        value = (value & ~kBusyBit) | (busy ? kBusyBit : 0);
    }
    return 0;
}

int FlashRegisterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t) {
    ChipMapping* m = chipOf(ctx.board);
    if (!m)
        return EIO;
    ChipState& s = *m->state;
    ++s.accesses;
    if (reg == kRegFlashDataIn) {
        if (s.queueCount >= kQueueWords)
            return EIO;
        s.queue[s.queueCount++] = value;
    } else if (reg == kRegFlashControlStatus) {
        runCommand(ctx, *m, value);
        value &= ~kBusyBit;
    }
    return 0;
}

uint32_t FlashChipSize(uint32_t jedecID) {
    const ChipGeometry* chip = geometryOf(jedecID);
    return chip ? chip->size : 0;
}

bool SetFlashChip(const std::string& folder, unsigned index, uint32_t jedecID, uint32_t busyReads) {
    return withChip(folder, index, [&](BoardFiles& board, ChipMapping& m) {
        resetChip(*m.state, jedecID, busyReads);
        return mapContents(board, m, true);
    });
}

bool SetFlashFault(const std::string& folder, unsigned index, FlashFault fault, uint32_t address, uint8_t mask) {
    return withChip(folder, index, [&](BoardFiles&, ChipMapping& m) {
        m.state->fault = uint32_t(fault);
        m.state->faultAddress = address;
        m.state->faultMask = mask;
        return true;
    });
}

uint64_t FlashAccessCount(const std::string& folder, unsigned index, bool reset) {
    uint64_t count = 0;
    withChip(folder, index, [&](BoardFiles&, ChipMapping& m) {
        count = m.state->accesses;
        if (reset)
            m.state->accesses = 0;
        return true;
    });
    return count;
}

bool FlashChipStatus(const std::string& folder, unsigned index, uint32_t& status, uint32_t& bank) {
    return withChip(folder, index, [&](BoardFiles&, ChipMapping& m) {
        status = m.state->status;
        bank = m.state->bank;
        return true;
    });
}

bool WriteFlashContents(const std::string& folder, unsigned index, uint32_t address,
                        const std::vector<uint8_t>& bytes) {
    return withChip(folder, index, [&](BoardFiles&, ChipMapping& m) {
        if (uint64_t(address) + bytes.size() > m.state->size)
            return false;
        std::memcpy(m.contents + address, bytes.data(), bytes.size());
        return true;
    });
}

}  // namespace kvx3sim
