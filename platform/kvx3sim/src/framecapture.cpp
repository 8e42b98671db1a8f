#include "framecapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "boardfiles.h"
#include "clock.h"
#include "dma.h"
#include "framestore.h"
#include "kvx3sim/kvx3sim.h"
#include "lutunits.h"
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

// A checksum of card memory for change detection: FNV-1a over 64-bit words (the tail
// byte-wise), eight bytes a step, since every tick hashes whole frames.
uint64_t Checksum(const uint8_t* p, uint64_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// A checksum of the frame each displaying frame store plays, 0 for the others.
void AddPlayedFrames(BoardFiles& board, const std::vector<uint32_t>& regs, std::vector<int64_t>& out) {
    uint32_t width = 0, height = 0;
    if (!FormatRaster(regs[kRegGlobalControl], regs[267], width, height))
        return;
    const uint64_t frameBytes = FrameBytesOfControl(regs[kRegCh1Control]);
    for (unsigned unit = 0; unit < 7; ++unit) {
        const uint32_t control = regs[kPlayControlRegs[unit]];
        const uint32_t format = PixelFormatOf(control);
        const uint64_t pixelBytes = format == kFormat48BitRGB ? 6 : format == kFormatARGB ? 4 : 0;
        const uint64_t address = uint64_t(regs[kPlayFrameRegs[unit]]) * frameBytes;
        const uint64_t bytes = pixelBytes * width * height;
        const bool plays = (control & 0x81) == 0 && bytes && address < kMemoryBytes && bytes <= kMemoryBytes - address;
        out.push_back(plays ? static_cast<int64_t>(Checksum(board.memory() + address, bytes)) : 0);
    }
}

// The tick of the last capture, shared by every process through the board's "fb1capture" file.
struct TickFile {
    explicit TickFile(const BoardFiles& board)
        : fd(::open((board.folder() + "/fb1capture").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {}
    ~TickFile() {
        if (fd >= 0)
            ::close(fd);
    }
    // True when `count` is not the tick last captured.
    bool IsNew(uint32_t count) const {
        uint32_t last = 0;
        return fd >= 0 && (::pread(fd, &last, sizeof last, 0) != static_cast<ssize_t>(sizeof last) || last != count);
    }
    // A failed store only makes the next request capture again.
    void Store(uint32_t count) const {
        if (fd < 0)
            return;
        const ssize_t written = ::pwrite(fd, &count, sizeof count, 0);
        (void)written;
    }
    int fd;
};

// What a picture at an input crosspoint depends on besides registers: the input pictures,
// the tables the LUT units latched and the frames the frame stores play. The registers are
// those the last rendering read (it reads a register per block, not per pixel): as long as
// they keep the values it saw, it would walk the same blocks and give the same picture. So a
// steady picture costs a copy a tick, however many other registers a set-up writes meanwhile.
struct RenderKey {
    std::vector<int64_t> files;  // each input picture's size, time and inode; each played frame's checksum
    std::vector<uint32_t> loads;
    bool operator==(const RenderKey& o) const { return files == o.files && loads == o.loads; }
};

RenderKey KeyOf(BoardFiles& board, std::vector<uint32_t>& regs) {
    RenderKey key;
    {
        BoardLock lock(board);
        regs.assign(board.regs(), board.regs() + kFirstVirtualRegister);
    }
    for (unsigned input = 0; input < kNumInputs; ++input) {
        struct stat st {};
        const bool present = ::stat((board.folder() + "/picture-in" + std::to_string(input)).c_str(), &st) == 0;
        key.files.push_back(present ? st.st_size : -1);
        key.files.push_back(present ? st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec : 0);
        key.files.push_back(present ? static_cast<int64_t>(st.st_ino) : 0);
    }
    AddPlayedFrames(board, regs, key.files);
    const LatchedLuts luts(board);
    for (int unit = 0; unit < kNumLutUnits; ++unit)
        key.loads.push_back(luts.loadCount(unit));
    return key;
}

// Where the capture goes is no part of the picture: the preview moves it every tick.
bool SameRegisters(const std::vector<uint32_t>& regs, const std::vector<std::pair<uint32_t, uint32_t>>& read) {
    for (const auto& [reg, value] : read)
        if (reg != kCh1InputFrame && (reg >= regs.size() || regs[reg] != value))
            return false;
    return true;
}

struct RenderCache {
    std::mutex lock;
    std::string board;
    RenderKey key;
    std::vector<std::pair<uint32_t, uint32_t>> registersRead;
    std::vector<uint8_t> bytes;  // the frame in 48-bit RGB
};

RenderCache& Cache() {
    static RenderCache* cache = new RenderCache();  // lives to the very end of the process
    return *cache;
}

// The picture at frame buffer 1's input in 48-bit RGB: 12-bit codes as the top of 16-bit
// components, R, G, B little-endian, rows packed; empty when nothing carries a picture. It is
// handed to `use` under the cache's lock, so a steady picture is not copied twice.
template <typename Use>
bool RenderFrame(BoardFiles& board, Use use) {
    std::vector<uint32_t> regs;
    RenderKey key = KeyOf(board, regs);
    RenderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.board == board.folder() && cache.key == key && SameRegisters(regs, cache.registersRead)) {
        use(cache.bytes);
        return true;
    }
    // The board's own folder sits in the simulation folder as "boardN".
    const std::string& own = board.folder();
    CrosspointPicture picture;
    if (!RenderCrosspoint(own.substr(0, own.rfind('/')), board.index(), kFrameBuffer1Input, picture))
        return false;
    std::vector<uint8_t>& bytes = cache.bytes;
    bytes.resize(2 * picture.samples.size());
    for (size_t i = 0; i < picture.samples.size(); ++i) {
        const uint16_t v = static_cast<uint16_t>(picture.samples[i] << 4);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    cache.board = board.folder();
    cache.key = std::move(key);
    cache.registersRead = std::move(picture.registersRead);
    use(bytes);
    return true;
}

}  // namespace

void CatchUpFrameCapture(const std::shared_ptr<BoardFiles>& board) {
    uint32_t frame = 0;
    uint32_t startTick = 0;
    uint64_t frameBytes = 0;
    const TickFile ticks(*board);
    {
        BoardLock lock(*board);
        startTick = InterruptCount(board->state(), kOutput1Kind, NowNs());
        if (!CapturesIn48BitRGB(board->regs()[kRegCh1Control]) || !ticks.IsNew(startTick))
            return;
        frame = board->regs()[kCh1InputFrame];
        frameBytes = FrameBytes(*board);
    }
    RenderFrame(*board, [&](const std::vector<uint8_t>& bytes) {
        // A picture larger than a frame is cut at the frame's end.
        const uint64_t start = uint64_t(frame) * frameBytes;
        uint64_t count = bytes.size() < frameBytes ? bytes.size() : frameBytes;
        if (!bytes.empty() && start < kMemoryBytes) {
            if (count > kMemoryBytes - start)
                count = kMemoryBytes - start;
            std::memcpy(board->memory() + start, bytes.data(), count);
        }
    });
    // The tick the capture ends in: requests that follow within it see this frame done (a slow
    // rendering does not make each of them capture again). When the input frame moved on
    // meanwhile, the new one has not been written: only the tick the capture began in is done,
    // so a ring frame set and left during a slow rendering still gets its picture.
    BoardLock lock(*board);
    const bool sameFrame = board->regs()[kCh1InputFrame] == frame;
    ticks.Store(sameFrame ? InterruptCount(board->state(), kOutput1Kind, NowNs()) : startTick);
}

}  // namespace kvx3sim
