/*
 * Keeps the board's lookup tables in a file mapped as shared memory, so processes attached to the
 * same board folder see the same contents. A location write copies a whole table from card memory
 * into the bank selected for output, while window writes edit entries in the bank selected for the
 * host. Both then bump one write counter. LatchedLutsOf hands out snapshots of the output side and
 * reuses the last one while that counter, the control register and the state file's inode are
 * unchanged.
 */
#include "lutunits.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "boardfiles.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kLutFileMagic = 0x4C555455;  // "LUTU"
constexpr uint32_t kLutEntries = 4096;
constexpr uint32_t kLatticePoints = 33;
constexpr uint32_t kEnableMask = 0xFF;
constexpr uint32_t kHostBankShift = 8;
constexpr uint32_t kOutputBankShift = 16;
constexpr uint32_t kPlaneShift = 24;
constexpr uint32_t kLoadBit = 1u << 31;
constexpr uint32_t kLocationMask = 0x3FFFFFFF;

// The `lutunits` file: this header, then the 1D banks [LUT][bank], then the 3D table.
struct LutFileHeader {
    uint32_t magic;
    // Counts latches per unit; window writes leave these alone and bump only the common counter
    // below.
    uint32_t loads[kNumLutUnits];
    uint32_t writes;  // table writes and latches so far: a change of any unit's tables bumps it
    uint32_t reserved[5];
};
static_assert(sizeof(LutFileHeader) == 64, "LUT file header");

constexpr size_t k1DOffset = sizeof(LutFileHeader);
// The last unit is the 3D table, which has no banks, so the 1D area holds one LUT fewer than there
// are units.
constexpr size_t k3DOffset = k1DOffset + size_t(kNumLutUnits - 1) * kNumLutBanks * kLut1DTableBytes;
constexpr size_t kLutFileBytes = k3DOffset + kLut3DTableBytes + 2;

struct RGB16 {
    int16_t c[3];
};
static_assert(sizeof(RGB16) * kLutEntries == kLut1DTableBytes, "1D table");

struct LutMapping {
    uint8_t* base = nullptr;
    ~LutMapping() {
        if (base)
            ::munmap(base, kLutFileBytes);
    }
    LutFileHeader& header() const { return *reinterpret_cast<LutFileHeader*>(base); }
    RGB16* bank(uint32_t lut, uint32_t bank) const {
        return reinterpret_cast<RGB16*>(base + k1DOffset +
                                        (size_t(lut) * kNumLutBanks + bank) * kLut1DTableBytes);
    }
    uint8_t* table3D() const { return base + k3DOffset; }
};

// Power-up contents: identity tables (the 3D lattice point k at the integer part of
// k x 65535.9 / 32, so 0 and 65535 at the ends).
void initialise(LutMapping& m) {
    // This also zeroes the load and write counters in the header.
    std::memset(m.base, 0, kLutFileBytes);
    for (uint32_t lut = 0; lut + 1 < kNumLutUnits; ++lut)
        for (uint32_t b = 0; b < kNumLutBanks; ++b) {
            RGB16* t = m.bank(lut, b);
            for (uint32_t i = 0; i < kLutEntries; ++i)
                t[i] = RGB16{{int16_t(i), int16_t(i), int16_t(i)}};
        }
    uint8_t* p = m.table3D();
    // Red varies fastest and blue slowest, with three 16-bit values per point. Point 16, for
    // example, gets 32767, the integer part of 32767.95.
    for (uint32_t b = 0; b < kLatticePoints; ++b)
        for (uint32_t g = 0; g < kLatticePoints; ++g)
            for (uint32_t r = 0; r < kLatticePoints; ++r)
                for (uint32_t k : {r, g, b}) {
                    const uint16_t v = uint16_t(k * 65535.9 / 32);
                    std::memcpy(p, &v, 2);
                    p += 2;
                }
    // Set last: a file whose filling was cut short still lacks the magic and is filled again when
    // next mapped.
    m.header().magic = kLutFileMagic;
}

// The LUT file of a board, made on first use and mapped for as long as the board is attached.
// The caller holds the board lock.
LutMapping* lutsOf(BoardFiles& board) {
    return board.Keep<LutMapping>("lutunits", [&board]() -> std::unique_ptr<LutMapping> {
        const int fd = ::open((board.folder() + "/lutunits").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        void* p = MAP_FAILED;
        // A new file has size 0 and is extended with zero bytes, so its magic cannot match and the
        // identity tables get written below. A file of the right size is not resized.
        if (::fstat(fd, &st) == 0 &&
            (static_cast<size_t>(st.st_size) == kLutFileBytes ||
             ::ftruncate(fd, static_cast<off_t>(kLutFileBytes)) == 0))
            p = ::mmap(nullptr, kLutFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        // The mapping stays valid after the descriptor is closed. On failure the null result makes
        // the register hooks leave the tables alone.
        if (p == MAP_FAILED)
            return nullptr;
        std::unique_ptr<LutMapping> m(new LutMapping());
        m->base = static_cast<uint8_t*>(p);
        if (m->header().magic != kLutFileMagic)
            initialise(*m);
        return m;
    });
}

uint32_t lutControl(BoardFiles& board) { return board.regs()[kRegLUTV2Control]; }

// Call this after the table bytes are stored: the release half pairs with the acquire load in
// LatchedLutsOf, so whoever sees the new count also sees those bytes.
void NoteTablesWritten(LutMapping& m) { __atomic_add_fetch(&m.header().writes, 1, __ATOMIC_ACQ_REL); }

// The LUT the windows address: the lowest set enable bit, LUT 1 when none is set.
uint32_t windowLut(uint32_t control) {
    const uint32_t enables = control & kEnableMask;
    for (uint32_t c = 0; c < 8; ++c)
        if (enables & (1u << c))
            return c;
    return 0;
}

// The bank bit sits at 8 + LUT. A control word of 0x0404 enables LUT index 2 and has bit 10 set,
// so the windows address its bank 1.
RGB16* hostBank(LutMapping& m, uint32_t control) {
    const uint32_t lut = windowLut(control);
    return m.bank(lut, (control >> (kHostBankShift + lut)) & 1);
}

// The colour component of a 12-bit plane select (3 red, 2 green, 1 blue), -1 for plane 0.
int planeComponent(uint32_t control) {
    const uint32_t plane = (control >> kPlaneShift) & 3;
    return plane == 0 ? -1 : int(3 - plane);
}

int16_t code12(uint32_t v) { return int16_t(v & 0xFFF); }

}  // namespace

uint32_t LutTableBytes(int unit) {
    if (unit == kLut3DUnit)
        return kLut3DTableBytes;
    return unit >= 0 && unit < kLut3DUnit ? kLut1DTableBytes : 0;
}

uint32_t LutControlResetValue(uint32_t model) {
    const bool hasLuts = model == 0x10922400 || model == 0x10922499 || model == 0x10798404;
    return hasLuts ? 0x10000000u : 0u;
}

// A rising edge of the load bit latches the table at the location; a table that does not
// lie wholly inside card memory latches nothing and is not counted.
int LutLocationWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous) {
    // A load bit that stays set does not load again; it has to be written as 0 before the next
    // latch.
    if ((previous & kLoadBit) || !(value & kLoadBit))
        return 0;
    LutMapping* m = lutsOf(ctx.board);
    if (!m)
        return 0;
    const int unit = reg == kRegLUT3DLocation ? kLut3DUnit : int(reg - kRegLUT1DLocation1);
    // The location counts 32-bit words. The sum needs 64 bits, because the largest location gives
    // 0xFFFFFFFC and adding the table size would wrap and pass the range check.
    const uint64_t address = uint64_t(value & kLocationMask) * 4;
    const uint32_t bytes = LutTableBytes(unit);
    if (address + bytes > kMemoryBytes)
        return 0;
    // Goes to the bank the output uses, chosen by control bit 16 + unit, which may differ from the
    // host's bank. The 3D table has only one copy.
    uint8_t* target = unit == kLut3DUnit
                          ? m->table3D()
                          : reinterpret_cast<uint8_t*>(m->bank(
                                uint32_t(unit), (lutControl(ctx.board) >> (kOutputBankShift + unit)) & 1));
    std::memcpy(target, ctx.board.memory() + address, bytes);
    ++m->header().loads[unit];
    NoteTablesWritten(*m);
    return 0;
}

int LutWindowRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    LutMapping* m = lutsOf(ctx.board);
    if (!m)
        return 0;
    const uint32_t control = lutControl(ctx.board);
    const RGB16* t = hostBank(*m, control);
    if (reg >= kRegLUT12BitWindowFirst) {
        const int comp = planeComponent(control);
        const uint32_t k = reg - kRegLUT12BitWindowFirst;
        // Register k packs entry 2k in the low half and entry 2k + 1 in the high half, for the
        // selected plane only; plane 0 reads as 0.
        value = comp < 0 ? 0
                         : (uint32_t(t[2 * k].c[comp] & 0xFFF) |
                            (uint32_t(t[2 * k + 1].c[comp] & 0xFFF) << 16));
        return 0;
    }
    // A 10-bit entry j covers the 12-bit entries 4j to 4j + 3.
    const uint32_t comp = (reg - kRegLUTWindowFirst) / 512;
    // Each component has 512 registers of two 10-bit entries. Offset 513 is component 1, k = 1,
    // and reads the 12-bit entries 8 and 12.
    const uint32_t k = (reg - kRegLUTWindowFirst) % 512;
    // Drops the two low bits of the 12-bit code: 4095 becomes 1023, which lands in bits 6 to 15 as
    // 0xFFC0.
    const uint32_t e0 = (uint32_t(t[8 * k].c[comp]) >> 2) & 0x3FF;
    const uint32_t e1 = (uint32_t(t[8 * k + 4].c[comp]) >> 2) & 0x3FF;
    value = (e0 << 6) | (e1 << 22);
    return 0;
}

int LutWindowWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t) {
    LutMapping* m = lutsOf(ctx.board);
    if (!m)
        return 0;
    const uint32_t control = lutControl(ctx.board);
    RGB16* t = hostBank(*m, control);
    if (reg >= kRegLUT12BitWindowFirst) {
        const int comp = planeComponent(control);
        const uint32_t k = reg - kRegLUT12BitWindowFirst;
        // With plane 0 selected the write changes no table, so the counter stays put and snapshots
        // remain current.
        if (comp >= 0) {
            t[2 * k].c[comp] = code12(value);
            t[2 * k + 1].c[comp] = code12(value >> 16);
            NoteTablesWritten(*m);
        }
        return 0;
    }
    const uint32_t comp = (reg - kRegLUTWindowFirst) / 512;
    const uint32_t k = (reg - kRegLUTWindowFirst) % 512;
    // Widening to 12 bits leaves the two low bits 0, so 1023 is stored as 4092. The loop gives all
    // four covered entries this value, overwriting any finer steps written through the 12-bit
    // window.
    const int16_t c0 = int16_t(((value >> 6) & 0x3FF) * 4);
    const int16_t c1 = int16_t(((value >> 22) & 0x3FF) * 4);
    for (uint32_t i = 0; i < 4; ++i) {
        t[8 * k + i].c[comp] = c0;
        t[8 * k + 4 + i].c[comp] = c1;
    }
    NoteTablesWritten(*m);
    return 0;
}

// Copies each unit's output bank and load count, so later table writes do not alter the snapshot.
// Without a mapping it returns before copying anything.
LatchedLuts::LatchedLuts(BoardFiles& board) {
    LutMapping* m = lutsOf(board);
    if (!m)
        return;
    const uint32_t control = lutControl(board);
    for (int unit = 0; unit < kNumLutUnits; ++unit) {
        const uint8_t* p = unit == kLut3DUnit
                               ? m->table3D()
                               : reinterpret_cast<const uint8_t*>(m->bank(
                                     uint32_t(unit), (control >> (kOutputBankShift + unit)) & 1));
        tables_[unit].assign(p, p + LutTableBytes(unit));
        loads_[unit] = m->header().loads[unit];
    }
}

// The reference points into this object, so the caller must keep the snapshot alive while using
// it.
const std::vector<uint8_t>& LatchedLuts::latchedLut(int unit) const {
    return unit >= 0 && unit < kNumLutUnits ? tables_[unit] : none_;
}

// Keeps one snapshot per board folder in this process. Callers share ownership, so replacing the
// kept entry does not invalidate a snapshot still in use.
std::shared_ptr<const LatchedLuts> LatchedLutsOf(BoardFiles& board) {
    LutMapping* m = lutsOf(board);
    if (!m)
        return std::make_shared<const LatchedLuts>(board);
    struct Kept {
        std::string folder;
        uint64_t stateInode;
        uint32_t writes;
        uint32_t control;
        std::shared_ptr<const LatchedLuts> luts;
    };
    static std::mutex* lock = new std::mutex();  // live to the very end of the process
    static std::vector<Kept>* kept = new std::vector<Kept>();
    // Read before the tables are copied: a write that slips in between leaves the older count in
    // the cache, and the next call copies again.
    const uint32_t writes = __atomic_load_n(&m->header().writes, __ATOMIC_ACQUIRE);
    const uint32_t control = lutControl(board);
    std::lock_guard<std::mutex> guard(*lock);
    auto it = std::find_if(kept->begin(), kept->end(), [&](const Kept& k) { return k.folder == board.folder(); });
    if (it != kept->end() && it->stateInode == board.stateInode() && it->writes == writes && it->control == control)
        return it->luts;
    auto luts = std::make_shared<const LatchedLuts>(board);
    if (it == kept->end())
        kept->push_back(Kept{board.folder(), board.stateInode(), writes, control, luts});
    else
        *it = Kept{board.folder(), board.stateInode(), writes, control, luts};
    return luts;
}

uint32_t LatchedLuts::loadCount(int unit) const {
    return unit >= 0 && unit < kNumLutUnits ? loads_[unit] : 0;
}

}  // namespace kvx3sim
