/*
 * Emulates the ancillary-data extractors and inserters of a simulated video board, whose
 * registers, card memory and small files are shared state guarded by the board lock. AncCatchUp
 * drives extraction: it compares the current tick with the one stored per unit, loads the input's
 * packets, and has WriteField filter them into card memory and update the usage registers.
 * Register hooks call it before an extractor register is read or changed, so each tick sees the
 * settings it ran with. The functions at the end attach to a board by folder, take the lock
 * themselves, and set inputs or read results.
 */
#include "ancunits.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boardfiles.h"
#include "clock.h"
#include "dma.h"
#include "memorystamps.h"
#include "fullio.h"
#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

namespace {

// Offsets in an extractor block.
enum : uint32_t {
    kExtControl = 0,
    kExtF1Start = 1,
    kExtF1End = 2,
    kExtF2Start = 3,
    kExtF2End = 4,
    kExtMemoryTotal = 6,
    kExtF1Usage = 7,
    kExtF2Usage = 8,
    kExtIgnoreFirst = 12,
    // A count, not an offset: the ignore list fills offsets 12 to 16, four DIDs in each word.
    kExtIgnoreWords = 5,
};

// Offsets in an inserter block.
enum : uint32_t {
    kInsFieldBytes = 0,
    kInsControl = 1,
    kInsF1Start = 2,
    kInsF2Start = 3,
    kInsFieldBytesHigh = 14,
};

// Tested in both extractor and inserter control words. The usage words use the same bit position
// for overrun, so the two constants must not be swapped by meaning.
constexpr uint32_t kMemoryDisabled = 1u << 28;
constexpr uint32_t kExtProgressive = 1u << 16;
constexpr uint32_t kInsExtendedTiming = 1u << 29;
constexpr uint32_t kUsageOverrun = 1u << 28;
constexpr uint32_t kUsageBytes = 0x00FFFFFF;

constexpr uint8_t kLocationValid = 0x80, kLocationLuma = 0x20, kLocationHanc = 0x10;

// The board folder's `ancunits` file.
struct AncFile {
    // The struct is the file's byte image, so changing a field changes the stored format. All
    // zeros is the starting state: bit 29 sticks, no refusals, no tick processed.
    uint32_t extendedTimingDrops;  // 1: inserter control bit 29 does not keep a written 1
    uint32_t refusals;
    uint64_t processedTick[kAncUnits];
    char lastRefusal[192];
};

std::string InputPath(const BoardFiles& board, unsigned input) {
    return board.folder() + "/anc-in" + std::to_string(input);
}

// Read and written in place, under the board lock, through the descriptor the board keeps
// open: every tick of every request's catch-up passes through here.
AncFile LoadAnc(const BoardFiles& board) {
    AncFile file{};
    const int fd = board.KeptFile("ancunits");
    // A short read may have filled part of the struct, so it is zeroed again rather than used half
    // loaded.
    if (fd < 0 || ::pread(fd, &file, sizeof file, 0) != static_cast<ssize_t>(sizeof file))
        file = AncFile{};
    return file;
}

bool SaveAnc(const BoardFiles& board, const AncFile& file) {
    const int fd = board.KeptFile("ancunits");
    return fd >= 0 && ::pwrite(fd, &file, sizeof file, 0) == static_cast<ssize_t>(sizeof file);
}

// An input's packets: field-1 length, field-2 length (32-bit each), then the bytes.
bool LoadInput(const BoardFiles& board, unsigned input, std::vector<uint8_t>& f1, std::vector<uint8_t>& f2) {
    // Cleared first and filled only after the last check, so a false return leaves both fields
    // empty; InputAncFields relies on this and ignores the result.
    f1.clear();
    f2.clear();
    std::vector<uint8_t> raw;
    if (ReadWholeFile(InputPath(board, input), raw, 8 + 2 * size_t(kMaxInputAncBytes)) != 0 || raw.size() < 8)
        return false;
    uint32_t n1 = 0, n2 = 0;
    std::memcpy(&n1, raw.data(), 4);
    std::memcpy(&n2, raw.data() + 4, 4);
    // The stored lengths must account for the whole file exactly. The sum is made in size_t so
    // that two large 32-bit lengths do not wrap before the comparison.
    if (raw.size() != 8 + size_t(n1) + n2)
        return false;
    f1.assign(raw.begin() + 8, raw.begin() + 8 + n1);
    f2.assign(raw.begin() + 8 + n1, raw.end());
    return true;
}

uint32_t* Reg(BoardFiles& board, uint32_t reg) { return RegisterSlot(board, reg); }

// Units count from 0: unit 2, offset 7 is register 4096 + 64 * 2 + 7 = 4231.
uint32_t ExtReg(BoardFiles& board, unsigned unit, uint32_t offset) {
    return *Reg(board, kAncExtractorFirst + kAncBlockRegisters * unit + offset);
}

void SetExtReg(BoardFiles& board, unsigned unit, uint32_t offset, uint32_t value) {
    *Reg(board, kAncExtractorFirst + kAncBlockRegisters * unit + offset) = value;
}

uint32_t InsReg(BoardFiles& board, unsigned unit, uint32_t offset) {
    return *Reg(board, kAncInserterFirst + kAncBlockRegisters * unit + offset);
}

// The packets the extractor lets through: components enabled by its control word, DIDs not on
// its ignore list. Bytes that do not begin a packet end the field's anc.
std::vector<uint8_t> Filtered(BoardFiles& board, unsigned unit, const std::vector<uint8_t>& in) {
    const uint32_t control = ExtReg(board, unit, kExtControl);
    // Indexed by DID. A zero byte in the list is an empty slot, so DID 0 cannot be ignored; the
    // word 0x00006160 ignores 0x60 and 0x61.
    bool ignored[256] = {};
    for (uint32_t w = 0; w < kExtIgnoreWords; ++w) {
        const uint32_t word = ExtReg(board, unit, kExtIgnoreFirst + w);
        for (uint32_t b = 0; b < 4; ++b)
            if (const uint8_t did = uint8_t(word >> (8 * b)))
                ignored[did] = true;
    }
    std::vector<uint8_t> out;
    ForEachAncPacket(in, [&](const uint8_t* packet, size_t size) {
        const uint8_t location = packet[1];
        bool component = true;
        // Without the valid bit the packet belongs to no component and only the ignore list can
        // stop it. With it, location 0xB0 (luma, HANC) tests control bit 0, 0xA0 bit 4, 0x90 bit 8
        // and 0x80 bit 12.
        if (location & kLocationValid) {
            const bool luma = location & kLocationLuma, hanc = location & kLocationHanc;
            const uint32_t bit = luma ? (hanc ? 0 : 4) : (hanc ? 8 : 12);
            component = (control >> bit) & 1;
        }
        if (component && !ignored[packet[3]])
            out.insert(out.end(), packet, packet + size);
    });
    return out;
}

// Changes only the caller's copy of the file; the count and text last once AncCatchUp saves it.
// Each refusal replaces the previous text, which numbers extractors from 1.
void Refuse(AncFile& file, unsigned unit, unsigned field, uint64_t start, uint64_t end) {
    ++file.refusals;
    std::snprintf(file.lastRefusal, sizeof file.lastRefusal,
                  "extractor %u field %u: range 0x%llX-0x%llX is not inside one frame of card memory",
                  unit + 1, field, static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
}

// One field of one extractor: write, clip, account.
void WriteField(BoardFiles& board, AncFile& file, unsigned unit, unsigned field, const std::vector<uint8_t>& in) {
    const uint64_t start = ExtReg(board, unit, field == 1 ? kExtF1Start : kExtF2Start);
    const uint64_t end = ExtReg(board, unit, field == 1 ? kExtF1End : kExtF2End);
    const uint64_t frameBytes = FrameBytes(board);
    uint32_t usage = 0;
    // The end address is inclusive, so start and end may be equal and end must stay below the
    // memory size. Passing these tests makes room at least 1 and keeps the copy inside card
    // memory. A refused range still reports a usage of 0 below.
    if (end < start || end >= kMemoryBytes || start / frameBytes != end / frameBytes) {
        Refuse(file, unit, field, start, end);
    } else {
        const std::vector<uint8_t> packets = Filtered(board, unit, in);
        const uint64_t room = end - start + 1;
        const uint64_t n = std::min<uint64_t>(packets.size(), room);
        // Memory that already holds the same bytes is neither rewritten nor noted as written, so a
        // steady input does not mark the range on every tick.
        if (n && std::memcmp(board.memory() + start, packets.data(), n) != 0) {
            std::memcpy(board.memory() + start, packets.data(), n);
            NoteMemoryWritten(board, start, start + n);
        }
        // Clipping is by bytes and may cut a packet in two. With room for 100 bytes and 130 to
        // write, usage is 100 with bit 28 set, 0x10000064.
        usage = uint32_t(n & kUsageBytes) | (packets.size() > room ? kUsageOverrun : 0);
    }
    SetExtReg(board, unit, field == 1 ? kExtF1Usage : kExtF2Usage, usage);
    // The total is rebuilt from both usage registers, so it includes the other field's latest
    // count. Usages 0x10000064 and 0x20 give 0x10000084: the counts add and either overrun carries
    // over.
    const uint32_t u1 = ExtReg(board, unit, kExtF1Usage), u2 = ExtReg(board, unit, kExtF2Usage);
    SetExtReg(board, unit, kExtMemoryTotal,
              (((u1 & kUsageBytes) + (u2 & kUsageBytes)) & kUsageBytes) | ((u1 | u2) & kUsageOverrun));
}

uint32_t OffsetOf(uint32_t reg, uint32_t first) { return (reg - first) % kAncBlockRegisters; }

}  // namespace

// Runs at most the two latest ticks per unit: with last 3 and now 10, only ticks 9 and 10 are
// carried out, and the skipped ones add no refusals either.
void AncCatchUp(BoardFiles& board) {
    AncFile file = LoadAnc(board);
    const uint64_t now = TotalTicks(board.state(), NowNs());
    bool changed = false;
    for (unsigned unit = 0; unit < kAncUnits; ++unit) {
        const uint64_t last = file.processedTick[unit];
        if (last == now)
            continue;
        changed = true;
        // Stamped before the tests below, so ticks passed while the unit was disabled or had no
        // input are used up and not made up later. A stored tick ahead of the clock is likewise
        // pulled back to now, with nothing written.
        file.processedTick[unit] = now;
        const uint32_t control = ExtReg(board, unit, kExtControl);
        std::vector<uint8_t> f1, f2;
        if (last > now || (control & kMemoryDisabled) || !LoadInput(board, unit, f1, f2))
            continue;
        // Only the last frame's two fields can still be seen.
        for (uint64_t tick = std::max(last + 1, now > 0 ? now - 1 : 0); tick <= now; ++tick) {
            if (tick == 0)
                continue;
            const unsigned field = (control & kExtProgressive) || (tick & 1) ? 1 : 2;
            WriteField(board, file, unit, field, field == 1 ? f1 : f2);
        }
    }
    if (changed)
        SaveAnc(board, file);
}

void InputAncFields(const BoardFiles& board, unsigned input, std::vector<uint8_t>& field1,
                    std::vector<uint8_t>& field2) {
    LoadInput(board, input, field1, field2);
}

int AncExtractorRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    AncCatchUp(ctx.board);
    value = *RegisterSlot(ctx.board, reg);
    return 0;
}

int AncExtractorWrite(HookContext& ctx, uint32_t, uint32_t&, uint32_t) {
    // The ticks so far ran with the settings before this write.
    AncCatchUp(ctx.board);
    return 0;
}

int AncInserterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t) {
    // Reduces the register to its offset within a block, so one test serves every inserter: 4673
    // is 65 past the first and 65 % 64 = 1, the control word of unit 1. The bit is cleared through
    // the reference.
    if (OffsetOf(reg, kAncInserterFirst) == kInsControl && LoadAnc(ctx.board).extendedTimingDrops)
        value &= ~kInsExtendedTiming;
    return 0;
}

// ---- test and control-program side

namespace {

std::shared_ptr<BoardFiles> AttachBoard(const std::string& folder, unsigned index, std::string* error) {
    int rc = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &rc);
    if (!board && error)
        *error = std::string("no board: ") + std::strerror(rc);
    return board;
}

}  // namespace

bool SetInputAnc(const std::string& folder, unsigned index, unsigned input, const std::vector<uint8_t>& field1,
                 const std::vector<uint8_t>& field2, std::string* error) {
    // These limits match the size cap LoadInput passes when reading, and keep both lengths within
    // their 32-bit header words.
    if (input >= kAncUnits || field1.size() > kMaxInputAncBytes || field2.size() > kMaxInputAncBytes) {
        if (error)
            *error = "input 0-7 and at most " + std::to_string(kMaxInputAncBytes) + " bytes a field";
        return false;
    }
    std::shared_ptr<BoardFiles> board = AttachBoard(folder, index, error);
    if (!board)
        return false;
    BoardLock lock(*board);
    AncCatchUp(*board);  // ticks before now carried the previous packets
    // No packets is stored as no file, so clearing an input that is already empty succeeds too.
    if (field1.empty() && field2.empty())
        return ::unlink(InputPath(*board, input).c_str()) == 0 || errno == ENOENT;
    std::vector<uint8_t> raw(8);
    const uint32_t n1 = uint32_t(field1.size()), n2 = uint32_t(field2.size());
    std::memcpy(raw.data(), &n1, 4);
    std::memcpy(raw.data() + 4, &n2, 4);
    raw.insert(raw.end(), field1.begin(), field1.end());
    raw.insert(raw.end(), field2.begin(), field2.end());
    const int rc = WriteFileAtomically(InputPath(*board, input), raw.data(), raw.size());
    if (rc && error)
        *error = std::strerror(rc);
    return rc == 0;
}

// True with both fields empty means the input carries nothing; false means a bad input number or
// no board.
bool GetInputAnc(const std::string& folder, unsigned index, unsigned input, std::vector<uint8_t>& field1,
                 std::vector<uint8_t>& field2) {
    field1.clear();
    field2.clear();
    std::shared_ptr<BoardFiles> board = input < kAncUnits ? AttachBoard(folder, index, nullptr) : nullptr;
    if (!board)
        return false;
    BoardLock lock(*board);
    LoadInput(*board, input, field1, field2);
    return true;
}

bool InserterAnc(const std::string& folder, unsigned index, unsigned output, unsigned field,
                 std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::shared_ptr<BoardFiles> board =
        output < kAncUnits && (field == 1 || field == 2) ? AttachBoard(folder, index, nullptr) : nullptr;
    if (!board)
        return false;
    BoardLock lock(*board);
    if (InsReg(*board, output, kInsControl) & kMemoryDisabled)
        return false;
    const unsigned shift = field == 1 ? 0 : 16;
    // Each count is split over two registers, field 1 in their low halves and field 2 in their
    // high halves. For field 2, 0x01000040 and 0x00010000 give 0x0100 + 0x10000 = 65792 bytes.
    const uint64_t count = ((InsReg(*board, output, kInsFieldBytes) >> shift) & 0xFFFF) |
                           (uint64_t((InsReg(*board, output, kInsFieldBytesHigh) >> shift) & 0xFFFF) << 16);
    const uint64_t start = InsReg(*board, output, field == 1 ? kInsF1Start : kInsF2Start);
    // Start is tested first so that the subtraction cannot wrap.
    if (start > kMemoryBytes || count > kMemoryBytes - start)
        return false;
    bytes.assign(board->memory() + start, board->memory() + start + count);
    return true;
}

bool SetAncExtendedTiming(const std::string& folder, unsigned index, bool sticks) {
    std::shared_ptr<BoardFiles> board = AttachBoard(folder, index, nullptr);
    if (!board)
        return false;
    BoardLock lock(*board);
    // The whole struct is loaded and saved back under the lock, which keeps the processed ticks
    // and refusals while the switch changes.
    AncFile file = LoadAnc(*board);
    file.extendedTimingDrops = sticks ? 0 : 1;
    return SaveAnc(*board, file);
}

uint32_t AncRefusals(const std::string& folder, unsigned index, std::string* last) {
    std::shared_ptr<BoardFiles> board = AttachBoard(folder, index, nullptr);
    if (!board)
        return 0;
    BoardLock lock(*board);
    // Pending ticks may still add refusals, so they run first; the file is loaded afterwards
    // because AncCatchUp works on its own copy.
    AncCatchUp(*board);
    const AncFile file = LoadAnc(*board);
    if (last)
        *last = std::string(file.lastRefusal, strnlen(file.lastRefusal, sizeof file.lastRefusal));
    return file.refusals;
}

}  // namespace kvx3sim
