/*
 * Turns frame-store registers into pictures read from card memory, blends a keyed picture over
 * another, and counts transfers that run past their frame. FrameStorePicture decodes a store's
 * control word, finds the frame's address and unpacks the bytes; whatever stops it on the way, the
 * caller gets the black frame it started from. Frame size comes from register 1 for every store
 * and for the transfer count. The count lives in a three-word file in the board folder, written by
 * NoteFrameTransfer under the board lock and read back by FrameTransferOverruns.
 */
#include "framestore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "kvx3sim/kvx3sim.h"
#include "pixelgraph.h"

namespace kvx3sim {

namespace {

// Indexed by frame store, in step with the output-frame table below; entry 0, register 1, also
// holds the size code used for all eight.
constexpr uint32_t kStoreControlRegs[8] = {1, 5, 257, 260, 384, 388, 392, 396};
constexpr uint32_t kStoreOutputFrameRegs[8] = {3, 7, 258, 261, 385, 389, 393, 397};
constexpr uint32_t kMixerControlRegs[4] = {9, 247, 485, 488};

constexpr uint32_t kModeCapture = 0x1;
constexpr uint32_t kStoreDisabled = 0x80;
constexpr uint32_t kPixelFormatARGB = 2;
constexpr uint32_t kPixelFormat48BitRGB = 16;

constexpr uint32_t kFormatQuadTsi = 1u << 24;
constexpr uint32_t kQuadSquares = 1u << 3;
constexpr uint32_t kQuadTsiPair1 = 1u << 20;

const char kOverrunFile[] = "/frameoverruns";


struct Raster {
    uint8_t geometry;
    uint16_t width;
    uint16_t height;
};
// Active rasters of the frame geometries (the geometries with VANC lines show their
// active picture).
constexpr Raster kRasters[] = {
    {0, 1920, 1080}, {1, 1280, 720},  {2, 720, 486},   {3, 720, 576},  {4, 1920, 1080},
    {5, 2048, 1080}, {6, 720, 486},   {7, 720, 576},   {8, 1920, 1080}, {9, 1280, 720},
    {10, 2048, 1080}, {13, 2048, 1080}, {14, 720, 486}, {15, 720, 576},
};

// The top four bits are repeated at the bottom so that full scale stays full scale: 0xFF becomes
// 0xFFF, 0x80 becomes 0x808.
uint16_t Widen8(uint8_t v) { return static_cast<uint16_t>((v << 4) | (v >> 4)); }

}  // namespace

uint32_t PixelFormatOf(uint32_t control) {
    return ((control >> 1) & 0xF) | (((control >> 6) & 1) << 4);
}

uint64_t FrameBytesOfControl(uint32_t channel1Control) {
    return (2ull << 20) << ((channel1Control >> 20) & 3);  // 2, 4, 8 or 16 MiB
}

bool FormatRaster(uint32_t formatRegister, uint32_t quadControl, uint32_t& width, uint32_t& height) {
    const uint32_t geometry = (formatRegister >> 3) & 0xF;
    for (const Raster& r : kRasters) {
        if (r.geometry != geometry)
            continue;
        // One bit or several, the raster doubles once: geometry 0 gives 3840x2160. For a geometry
        // missing from the table, width and height stay untouched.
        const bool quad = (formatRegister & kFormatQuadTsi) || (quadControl & (kQuadSquares | kQuadTsiPair1));
        width = quad ? 2u * r.width : r.width;
        height = quad ? 2u * r.height : r.height;
        return true;
    }
    return false;
}

uint32_t MixerControlRegister(unsigned unit) { return kMixerControlRegs[unit & 3]; }

Frame FrameStorePicture(PixelSources& sources, unsigned unit, uint32_t width, uint32_t height) {
    Frame out = BlackFrame(width, height);
    if (unit >= 8 || width == 0 || height == 0)
        return out;
    const uint32_t control = sources.Register(kStoreControlRegs[unit]);
    if (control & (kModeCapture | kStoreDisabled))
        return out;
    const uint32_t format = PixelFormatOf(control);
    const uint32_t bytesPerPixel = format == kPixelFormat48BitRGB ? 6 : format == kPixelFormatARGB ? 4 : 0;
    if (bytesPerPixel == 0)
        return out;
    const uint64_t frame = sources.Register(kStoreOutputFrameRegs[unit]);
    // Both factors are 64 bits wide: frame 512 of 8 MiB starts at 4 GiB, which 32 bits would wrap
    // to 0.
    const uint64_t address = frame * FrameBytesOfControl(sources.Register(kStoreControlRegs[0]));
    std::vector<uint8_t> bytes(size_t(width) * height * bytesPerPixel);
    if (!sources.ReadCardMemory(address, bytes.data(), bytes.size()))
        return out;
    if (bytesPerPixel == 6) {
        ForEachPixelRange(out, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const uint8_t* p = &bytes[6 * i];
                // Components are little-endian: bytes 0x34 0x12 make 0x1234, and the shift leaves
                // 0x123.
                out.pixels[i] = Pixel{uint16_t((p[0] | (p[1] << 8)) >> 4), uint16_t((p[2] | (p[3] << 8)) >> 4),
                                      uint16_t((p[4] | (p[5] << 8)) >> 4)};
            }
        });
        return out;
    }
    // ARGB: one little-endian word 0xAARRGGBB a pixel, so blue, green, red, key in memory.
    out.alpha.resize(out.pixels.size());
    ForEachPixelRange(out, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* p = &bytes[4 * i];
            out.pixels[i] = Pixel{Widen8(p[2]), Widen8(p[1]), Widen8(p[0])};
            out.alpha[i] = p[3];
        }
    });
    return out;
}

void MixPremultiplied(Frame& background, const Frame& foreground) {
    if (foreground.width != background.width || foreground.height != background.height)
        return;
    if (foreground.alpha.size() != foreground.pixels.size())
        return;
    if (foreground.pixels.size() != background.pixels.size())
        return;
    ForEachPixelRange(background, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            // The foreground is already scaled by its key, so only the background is weighted: key
            // 51 keeps 0.8, and 400 over 1000 gives 1200.
            const double keep = (255.0 - foreground.alpha[i]) / 255.0;
            Pixel& b = background.pixels[i];
            const Pixel& f = foreground.pixels[i];
            b = Pixel{Code12(f.r + b.r * keep), Code12(f.g + b.g * keep), Code12(f.b + b.b * keep)};
        }
    });
}

void NoteFrameTransfer(BoardFiles& board, uint64_t frame, uint64_t offset, uint64_t bytes) {
    const uint64_t frameBytes = FrameBytesOfControl(board.regs()[kStoreControlRegs[0]]);
    // Only a transfer that starts inside the frame and crosses its end counts: in an 8 MiB frame,
    // 8192 bytes from 4096 before the end do, 4096 do not.
    if (offset >= frameBytes || offset + bytes <= frameBytes)
        return;
    // Held across read, increment and write back, so that two holders cannot both add to the same
    // old count.
    BoardLock lock(board);
    const std::string path = board.folder() + kOverrunFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    uint64_t record[3] = {};
    // A newly created file reads short, so counting starts from zero.
    if (::pread(fd, record, sizeof record, 0) != ssize_t(sizeof record))
        std::memset(record, 0, sizeof record);
    record[0] += 1;
    record[1] = frame;
    record[2] = bytes;
    (void)!::pwrite(fd, record, sizeof record, 0);
    ::close(fd);
}

FrameOverruns Board::FrameTransferOverruns() {
    FrameOverruns out;
    const std::string path = files_->folder() + kOverrunFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    uint64_t record[3] = {};
    if (::pread(fd, record, sizeof record, 0) == ssize_t(sizeof record)) {
        out.count = record[0];
        out.lastFrame = record[1];
        out.lastBytes = record[2];
    }
    ::close(fd);
    return out;
}

}  // namespace kvx3sim
