#include "framecapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "boardfiles.h"
#include "clock.h"
#include "dma.h"
#include "kvx3sim/kvx3sim.h"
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
    const uint32_t format = ((control >> 1) & 0xF) | (((control >> 6) & 1) << 4);
    return (control & 1) != 0 && (control & 0x80) == 0 && format == kFormat48BitRGB;
}

// The tick count of the last capture; true when `count` differs, which it then replaces.
bool TakeNewTick(const BoardFiles& board, uint32_t count) {
    const std::string path = board.folder() + "/fb1capture";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    uint32_t last = 0;
    const bool known = ::pread(fd, &last, sizeof last, 0) == static_cast<ssize_t>(sizeof last);
    const bool fresh = !known || last != count;
    // A failed store only makes the next request capture again.
    if (fresh && ::pwrite(fd, &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count))
        last = count;
    ::close(fd);
    return fresh;
}

}  // namespace

void CatchUpFrameCapture(const std::shared_ptr<BoardFiles>& board) {
    uint32_t frame = 0;
    uint64_t frameBytes = 0;
    {
        BoardLock lock(*board);
        if (!CapturesIn48BitRGB(board->regs()[kRegCh1Control]))
            return;
        if (!TakeNewTick(*board, InterruptCount(board->state(), kOutput1Kind, NowNs())))
            return;
        frame = board->regs()[kCh1InputFrame];
        frameBytes = FrameBytes(*board);
    }
    // The board's own folder sits in the simulation folder as "boardN".
    const std::string& own = board->folder();
    const std::string folder = own.substr(0, own.rfind('/'));
    CrosspointPicture picture;
    if (!RenderCrosspoint(folder, board->index(), kFrameBuffer1Input, picture) || picture.samples.empty())
        return;
    // 12-bit codes as the top of 16-bit components, R, G, B little-endian, rows packed; a
    // picture larger than a frame is cut at the frame's end.
    const uint64_t start = uint64_t(frame) * frameBytes;
    if (start >= kMemoryBytes)
        return;
    uint64_t bytes = 2 * uint64_t(picture.samples.size());
    if (bytes > frameBytes)
        bytes = frameBytes;
    if (bytes > kMemoryBytes - start)
        bytes = kMemoryBytes - start;
    uint8_t* out = board->memory() + start;
    for (uint64_t i = 0; i < bytes / 2; ++i) {
        const uint16_t v = static_cast<uint16_t>(picture.samples[i] << 4);
        out[2 * i] = static_cast<uint8_t>(v & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

}  // namespace kvx3sim
