#include "framecapture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "boardfiles.h"
#include "clock.h"
#include "dma.h"
#include "framestore.h"
#include "hostmemory.h"
#include "kvx3sim/kvx3sim.h"
#include "lutunits.h"
#include "memorystamps.h"
#include "pixelgraph.h"
#include "pixelrows.h"
#include "registers.h"

namespace kvx3sim {

namespace {

// Channel 1's frame store: control register 1 (bit 0 capture mode, bit 7 disabled, pixel
// format in bits 1-4 with its fifth bit in bit 6) and its input frame in register 4.
constexpr uint32_t kCh1InputFrame = 4;
constexpr uint32_t kFormat48BitRGB = 16;
constexpr uint32_t kFrameBuffer1Input = 1;
constexpr uint32_t kOutput1Kind = 0;

bool CapturesIn48BitRGB(uint32_t control) {
    return (control & 1) != 0 && (control & 0x80) == 0 && PixelFormatOf(control) == kFormat48BitRGB;
}

// Frame stores 2-8 (their control and output-frame registers) play card memory into the
// picture: what they play is part of what a rendering depends on.
constexpr uint32_t kPlayControlRegs[7] = {5, 257, 260, 384, 388, 392, 396};
constexpr uint32_t kPlayFrameRegs[7] = {7, 258, 261, 385, 389, 393, 397};
constexpr uint32_t kFormatARGB = 2;

// A checksum of card memory for change detection: FNV-1a over 64-bit words in four
// interleaved lanes (the tail byte-wise), so that the multiplications of a whole frame, hashed
// every tick, do not wait on one another.
uint64_t Checksum(const uint8_t* p, uint64_t n) {
    constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t lane[4] = {0xCBF29CE484222325ull, 0xCBF29CE484222325ull ^ 1, 0xCBF29CE484222325ull ^ 2,
                        0xCBF29CE484222325ull ^ 3};
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (unsigned k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ word) * kPrime;
        }
    }
    uint64_t h = lane[0];
    for (unsigned k = 1; k < 4; ++k)
        h = (h ^ lane[k]) * kPrime;
    for (; i < n; ++i)
        h = (h ^ p[i]) * kPrime;
    return h;
}

// Frame stores 2-8 as bits 0-6: those whose control register a rendering read. A rendering
// reads a store's control register before the frame it plays, so the frames of the others
// are no part of its picture.
uint32_t StoresRead(const std::vector<std::pair<uint32_t, uint32_t>>& read) {
    uint32_t stores = 0;
    for (const auto& entry : read)
        for (unsigned unit = 0; unit < 7; ++unit)
            if (entry.first == kPlayControlRegs[unit])
                stores |= 1u << unit;
    return stores;
}

// Checksums of card memory ranges taken earlier, each with the write sequence before it was
// taken: while no write touched its range since, a checksum holds without a pass over memory.
struct KnownSums {
    struct Entry {
        uint64_t address;
        uint64_t bytes;
        uint64_t sequence;
        uint64_t sum;
    };
    static constexpr size_t kMaxEntries = 16;
    std::vector<Entry> entries;

    uint64_t Of(const BoardFiles& board, uint64_t address, uint64_t bytes) {
        for (Entry& e : entries)
            if (e.address == address && e.bytes == bytes) {
                if (!MemoryUnchangedSince(board, address, address + bytes, e.sequence)) {
                    e.sequence = MemorySequence(board);
                    e.sum = Checksum(board.memory() + address, bytes);
                }
                return e.sum;
            }
        if (entries.size() == kMaxEntries)
            entries.erase(entries.begin());
        const uint64_t sequence = MemorySequence(board);
        entries.push_back(Entry{address, bytes, sequence, Checksum(board.memory() + address, bytes)});
        return entries.back().sum;
    }
};

// A checksum of the frame each displaying frame store of `stores` plays, 0 for the others.
std::vector<int64_t> PlayedFrames(BoardFiles& board, const std::vector<uint32_t>& regs, uint32_t stores,
                                  KnownSums& sums) {
    std::vector<int64_t> out;
    uint32_t width = 0, height = 0;
    if (!FormatRaster(regs[kRegGlobalControl], regs[267], width, height))
        return out;
    const uint64_t frameBytes = FrameBytesOfControl(regs[kRegCh1Control]);
    for (unsigned unit = 0; unit < 7; ++unit) {
        if ((stores >> unit & 1) == 0) {
            out.push_back(0);
            continue;
        }
        const uint32_t control = regs[kPlayControlRegs[unit]];
        const uint32_t format = PixelFormatOf(control);
        const uint64_t pixelBytes = format == kFormat48BitRGB ? 6 : format == kFormatARGB ? 4 : 0;
        const uint64_t address = uint64_t(regs[kPlayFrameRegs[unit]]) * frameBytes;
        const uint64_t bytes = pixelBytes * width * height;
        const bool plays = (control & 0x81) == 0 && bytes && address < kMemoryBytes && bytes <= kMemoryBytes - address;
        out.push_back(plays ? static_cast<int64_t>(sums.Of(board, address, bytes)) : 0);
    }
    return out;
}

// The board folder's "fb1capture" file, shared by every process: the tick last captured and
// the captures not yet written, one a frame (the tick that asked for it and the frame's size).
// Read and written under the board lock.
struct PendingCapture {
    uint32_t frame;
    uint32_t tick;
    uint64_t frameBytes;  // 0: a free slot
};
constexpr unsigned kMaxPendingCaptures = 16;

struct CaptureFile {
    explicit CaptureFile(const BoardFiles& board) : fd(board.KeptFile("fb1capture")) {
        const ssize_t n = fd >= 0 ? ::pread(fd, &record, sizeof record, 0) : -1;
        known = n >= static_cast<ssize_t>(sizeof record.lastTick);
        if (n < static_cast<ssize_t>(sizeof record))  // none waits in a new file
            std::memset(record.pending, 0, sizeof record.pending);
    }
    // True when `count` is not the tick last captured.
    bool IsNew(uint32_t count) const { return fd >= 0 && (!known || record.lastTick != count); }
    // A failed store only makes the next request capture again.
    void Store() const {
        if (fd < 0)
            return;
        const ssize_t written = ::pwrite(fd, &record, sizeof record, 0);
        (void)written;
    }
    // The capture of tick `tick` into `frame`, replacing one the frame still waits for.
    void Add(uint32_t frame, uint32_t tick, uint64_t frameBytes) {
        PendingCapture* slot = nullptr;
        for (PendingCapture& p : record.pending)
            if (p.frameBytes && p.frame == frame)
                slot = &p;
        for (PendingCapture& p : record.pending)
            if (!slot && !p.frameBytes)
                slot = &p;
        if (!slot) {  // all taken: the oldest gives way
            slot = &record.pending[0];
            for (PendingCapture& p : record.pending)
                if (int32_t(p.tick - slot->tick) < 0)
                    slot = &p;
        }
        *slot = PendingCapture{frame, tick, frameBytes};
    }

    struct Record {
        uint32_t lastTick = 0;
        uint32_t reserved = 0;
        PendingCapture pending[kMaxPendingCaptures] = {};
    } record;
    int fd;
    bool known = false;
};

// What a picture at an input crosspoint depends on besides registers: the input pictures,
// the tables the LUT units latched and the frames the frame stores play. The registers are
// those the last rendering read (it reads a register per block, not per pixel): as long as
// they keep the values it saw, it would walk the same blocks and give the same picture. So a
// steady picture costs a copy a tick, however many other registers a set-up writes meanwhile.
struct RenderKey {
    std::vector<int64_t> files;   // each input picture's size, time and inode
    std::vector<int64_t> played;  // the checksum of the frame each store the rendering read plays
    std::vector<uint32_t> loads;
    bool operator==(const RenderKey& o) const {
        return files == o.files && played == o.played && loads == o.loads;
    }
};

// The key but for the played frames, which depend on the stores a rendering reads.
RenderKey KeyOf(BoardFiles& board, const BoardSnapshot& snapshot) {
    RenderKey key;
    for (unsigned input = 0; input < kNumInputs; ++input) {
        struct stat st {};
        const bool present = ::stat((board.folder() + "/picture-in" + std::to_string(input)).c_str(), &st) == 0;
        key.files.push_back(present ? st.st_size : -1);
        key.files.push_back(present ? st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec : 0);
        key.files.push_back(present ? static_cast<int64_t>(st.st_ino) : 0);
    }
    for (int unit = 0; unit < kNumLutUnits; ++unit)
        key.loads.push_back(snapshot.luts->loadCount(unit));
    return key;
}

// Where the capture goes is no part of the picture: the preview moves it every tick. Nor is
// which frame a frame store plays: the key holds the played frame's checksum (the preview
// plays its overlay from a ring of frames).
bool KeyedElsewhere(uint32_t reg) {
    if (reg == kCh1InputFrame)
        return true;
    for (uint32_t played : kPlayFrameRegs)
        if (reg == played)
            return true;
    return false;
}

bool SameRegisters(const std::vector<uint32_t>& regs, const std::vector<std::pair<uint32_t, uint32_t>>& read) {
    for (const auto& [reg, value] : read)
        if (!KeyedElsewhere(reg) && (reg >= regs.size() || regs[reg] != value))
            return false;
    return true;
}

// A range of card memory the cached rendering was stored into, with the write sequence taken
// before: while nothing wrote the range since, it still holds the rendering.
struct StoredRange {
    uint64_t at;
    uint64_t bytes;
    uint64_t sequence;
};

struct RenderCache {
    std::mutex lock;
    std::string board;
    uint64_t stateInode = 0;  // a board made afresh starts its write sequence again
    KnownSums sums;
    std::vector<StoredRange> stored;
    RenderKey key;
    std::vector<std::pair<uint32_t, uint32_t>> registersRead;
    std::vector<uint8_t> bytes;  // the frame in 48-bit RGB
};

RenderCache& Cache() {
    static RenderCache* cache = new RenderCache();  // lives to the very end of the process
    return *cache;
}

// The picture at frame buffer 1's input in 48-bit RGB, from the board's state in `snapshot`:
// 12-bit codes as the top of 16-bit components, R, G, B little-endian, rows packed; empty when
// nothing carries a picture. It is handed to `use` under the cache's lock, so a steady
// picture is not copied twice; `use` also gets the cache's ranges known to hold it.
template <typename Use>
void RenderFrame(BoardFiles& board, BoardSnapshot snapshot, Use use) {
    RenderKey key = KeyOf(board, snapshot);
    RenderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.board != board.folder() || cache.stateInode != board.stateInode()) {
        cache.board.clear();
        cache.sums.entries.clear();
        cache.stored.clear();
    } else if (SameRegisters(snapshot.regs, cache.registersRead)) {
        key.played = PlayedFrames(board, snapshot.regs, StoresRead(cache.registersRead), cache.sums);
        if (cache.key == key) {
            use(cache.bytes, cache.stored);
            return;
        }
    }
    // The frames as the rendering finds them; kept for the stores it turns out to read.
    const std::vector<int64_t> played = PlayedFrames(board, snapshot.regs, 0x7F, cache.sums);
    CrosspointPicture picture;
    RenderCrosspointOf(board, std::move(snapshot), kFrameBuffer1Input, picture);
    const uint32_t read = StoresRead(picture.registersRead);
    key.played = played;
    for (unsigned unit = 0; unit < key.played.size(); ++unit)
        if ((read >> unit & 1) == 0)
            key.played[unit] = 0;
    std::vector<uint8_t>& bytes = cache.bytes;
    bytes.resize(2 * picture.samples.size());
    ForEachRowRange(picture.height, 3 * size_t(picture.width), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end && i < picture.samples.size(); ++i) {
            const uint16_t v = static_cast<uint16_t>(picture.samples[i] << 4);
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    });
    cache.board = board.folder();
    cache.stateInode = board.stateInode();
    cache.stored.clear();
    cache.key = std::move(key);
    cache.registersRead = std::move(picture.registersRead);
    use(bytes, cache.stored);
}

// The board's state at each capture this process noted and has not written yet, by board
// (its folder and state file) and frame: the capture shows the picture of the tick it was
// asked for, however the board changed until its frame is read. Captures noted by another
// process show the board as it stands when read.
struct CaptureSnapshots {
    struct Entry {
        std::string folder;
        uint64_t stateInode;
        PendingCapture capture;
        BoardSnapshot snapshot;
    };
    std::mutex lock;  // taken inside the board lock or alone
    std::vector<Entry> entries;
};

CaptureSnapshots& Snapshots() {
    static CaptureSnapshots* snapshots = new CaptureSnapshots();  // lives to the very end of the process
    return *snapshots;
}

bool SameCapture(const PendingCapture& a, const PendingCapture& b) {
    return a.frameBytes && a.frame == b.frame && a.tick == b.tick && a.frameBytes == b.frameBytes;
}

bool OfBoard(const CaptureSnapshots::Entry& e, const BoardFiles& board) {
    return e.stateInode == board.stateInode() && e.folder == board.folder();
}

// Keeps the snapshots of the board's captures still waiting in `file`, and `added`.
void KeepSnapshots(const BoardFiles& board, const CaptureFile& file, CaptureSnapshots::Entry* added) {
    CaptureSnapshots& snapshots = Snapshots();
    std::lock_guard<std::mutex> guard(snapshots.lock);
    auto& entries = snapshots.entries;
    const auto stale = [&](const CaptureSnapshots::Entry& e) {
        if (!OfBoard(e, board))
            return false;
        if (added && SameCapture(added->capture, e.capture))
            return true;  // replaced by the one added
        for (const PendingCapture& p : file.record.pending)
            if (SameCapture(p, e.capture))
                return false;
        return true;
    };
    entries.erase(std::remove_if(entries.begin(), entries.end(), stale), entries.end());
    if (added)
        entries.push_back(std::move(*added));
}

// The snapshot noted with a capture, or one of the board as it stands now.
BoardSnapshot SnapshotFor(BoardFiles& board, const PendingCapture& capture) {
    {
        CaptureSnapshots& snapshots = Snapshots();
        std::lock_guard<std::mutex> guard(snapshots.lock);
        for (const CaptureSnapshots::Entry& e : snapshots.entries)
            if (OfBoard(e, board) && SameCapture(e.capture, capture))
                return e.snapshot;
    }
    BoardLock lock(board);
    return TakeSnapshot(board);
}

// Stores `count` bytes of the cached rendering at card memory `at`, unless the range is known
// to hold them already.
void StoreRendering(BoardFiles& board, uint64_t at, const uint8_t* bytes, uint64_t count,
                    std::vector<StoredRange>& stored) {
    auto known = std::find_if(stored.begin(), stored.end(),
                              [&](const StoredRange& r) { return r.at == at && r.bytes == count; });
    if (known != stored.end() && MemoryUnchangedSince(board, at, at + count, known->sequence))
        return;
    const uint64_t sequence = MemorySequence(board);
    if (StoreChanged(board.memory() + at, bytes, count))
        NoteMemoryWritten(board, at, at + count);
    if (known != stored.end()) {
        known->sequence = sequence;
        return;
    }
    constexpr size_t kMaxStored = 16;
    if (stored.size() == kMaxStored)
        stored.erase(stored.begin());
    stored.push_back(StoredRange{at, count, sequence});
}

}  // namespace

void CaptureTick(BoardFiles& board) {
    BoardLock lock(board);
    if (!CapturesIn48BitRGB(board.regs()[kRegCh1Control]))
        return;
    const uint32_t tick = InterruptCount(board.state(), kOutput1Kind, NowNs());
    CaptureFile file(board);
    if (!file.IsNew(tick))
        return;
    file.record.lastTick = tick;
    CaptureSnapshots::Entry entry{board.folder(), board.stateInode(),
                                  PendingCapture{board.regs()[kCh1InputFrame], tick, FrameBytes(board)},
                                  TakeSnapshot(board)};
    file.Add(entry.capture.frame, entry.capture.tick, entry.capture.frameBytes);
    file.Store();
    KeepSnapshots(board, file, &entry);
}

void CompleteFrameCaptures(BoardFiles& board, uint64_t start, uint64_t end) {
    std::vector<PendingCapture> due;
    {
        BoardLock lock(board);
        const CaptureFile file(board);
        for (const PendingCapture& p : file.record.pending)
            if (p.frameBytes && uint64_t(p.frame) * p.frameBytes < end && uint64_t(p.frame + 1) * p.frameBytes > start)
                due.push_back(p);
    }
    if (due.empty())
        return;
    std::sort(due.begin(), due.end(),
              [](const PendingCapture& a, const PendingCapture& b) { return int32_t(a.tick - b.tick) < 0; });
    // Captures of one tick show one picture; those of different ticks each their own.
    for (size_t i = 0; i < due.size(); ++i) {
        if (i && due[i].tick == due[i - 1].tick)
            continue;
        RenderFrame(board, SnapshotFor(board, due[i]), [&](const std::vector<uint8_t>& bytes,
                                                           std::vector<StoredRange>& stored) {
            for (const PendingCapture& p : due) {
                if (p.tick != due[i].tick)
                    continue;
                // A picture larger than a frame is cut at the frame's end.
                const uint64_t at = uint64_t(p.frame) * p.frameBytes;
                uint64_t count = bytes.size() < p.frameBytes ? bytes.size() : p.frameBytes;
                if (bytes.empty() || at >= kMemoryBytes)
                    continue;
                if (count > kMemoryBytes - at)
                    count = kMemoryBytes - at;
                StoreRendering(board, at, bytes.data(), count, stored);
            }
        });
    }
    // Done, unless a later tick asked for the frame again meanwhile.
    BoardLock lock(board);
    CaptureFile file(board);
    for (const PendingCapture& done : due)
        for (PendingCapture& p : file.record.pending)
            if (SameCapture(p, done))
                p = PendingCapture{};
    file.Store();
    KeepSnapshots(board, file, nullptr);
}

}  // namespace kvx3sim
