#include "hdmi.h"

#include <fcntl.h>
#include <unistd.h>

#include "boardfiles.h"
#include "clock.h"
#include "kvx3sim/hdmi.h"

namespace kvx3sim {

namespace {

// The board folder's `hdmi` file: whether a sink is attached, and the clock tick up to which
// the every-frame copies have been carried out.
struct HdmiFile {
    uint32_t sinkAttached;
    uint32_t reserved;
    uint64_t copiedTick;
};

std::string HdmiFilePath(const BoardFiles& board) { return board.folder() + "/hdmi"; }

HdmiFile LoadHdmi(const BoardFiles& board) {
    HdmiFile file{};
    const int fd = ::open(HdmiFilePath(board).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::pread(fd, &file, sizeof file, 0) != ssize_t(sizeof file))
            file = HdmiFile{};
        ::close(fd);
    }
    return file;
}

bool SaveHdmi(const BoardFiles& board, const HdmiFile& file) {
    const int fd = ::open(HdmiFilePath(board).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, &file, sizeof file, 0) == ssize_t(sizeof file);
    ::close(fd);
    return ok;
}

constexpr uint32_t HdmiBits(uint32_t word, uint32_t first, uint32_t width) {
    return (word >> first) & ((1u << width) - 1);
}

uint32_t HdmiVReg(BoardFiles& board, uint32_t reg) { return *RegisterSlot(board, reg); }

uint32_t HdmiHalves(BoardFiles& board, uint32_t lowReg, uint32_t highReg) {
    return (HdmiVReg(board, lowReg) & 0xFFFF) | (HdmiVReg(board, highReg) << 16);
}

// Bits of 336 the copy sets: constant luminance, transfer function and descriptor ID; the
// enable and Dolby Vision bits belong to the driver's direct writes.
constexpr uint32_t kHdmiCopiedControlBits = 0xFFFF0001;

// What 330 + i holds after a copy.
uint32_t HdmiCopiedWord(BoardFiles& board, uint32_t i, uint32_t current) {
    switch (i) {
    case 0: return HdmiHalves(board, 10560, 10561);  // green x / y
    case 1: return HdmiHalves(board, 10562, 10563);  // blue
    case 2: return HdmiHalves(board, 10564, 10565);  // red
    case 3: return HdmiHalves(board, 10566, 10567);  // white point
    case 4: return HdmiHalves(board, 10568, 10569);  // mastering luminance max / min
    case 5: return HdmiHalves(board, 10570, 10571);  // content / frame-average light level
    default:
        return (current & ~kHdmiCopiedControlBits) | (HdmiVReg(board, 10559) != 0 ? 1u : 0u) |
               ((HdmiVReg(board, 10558) & 0xFF) << 16) | ((HdmiVReg(board, 10557) & 0xFF) << 24);
    }
}

constexpr uint32_t kHdmiHdrRegisters = kHdmiRegHDRControl - kHdmiRegHDRFirst + 1;

// Carries out the copies of the ticks passed since the last access: they all copy the same
// values, since every write of those values comes here first.
void HdmiCatchUp(HookContext& ctx) {
    BoardFiles& board = ctx.board;
    HdmiFile file = LoadHdmi(board);
    const uint64_t now = TotalTicks(board.state(), NowNs());
    if (now <= file.copiedTick)
        return;
    const uint32_t mode = HdmiVReg(board, kHdmiVRegEveryFrameTasks);
    if (mode == 1 || mode == 2)
        for (uint32_t i = 0; i < kHdmiHdrRegisters; ++i) {
            uint32_t* slot = RegisterSlot(board, kHdmiRegHDRFirst + i);
            *slot = HdmiCopiedWord(board, i, *slot);
        }
    file.copiedTick = now;
    SaveHdmi(board, file);
}

}  // namespace

int HDMIStatusRead(HookContext& ctx, uint32_t, uint32_t& value) {
    if (!LoadHdmi(ctx.board).sinkAttached) {
        value = 0;
        return 0;
    }
    const uint32_t out = *RegisterSlot(ctx.board, kHdmiRegOutControl);
    const uint32_t in = *RegisterSlot(ctx.board, kHdmiRegInputControl);
    const uint32_t depth = HdmiBits(in, 26, 1) ? 2 : HdmiBits(out, 14, 1) ? 1 : 0;
    value = HdmiBits(out, 0, 4) | (HdmiBits(out, 9, 4) << 4) | (depth << 8) | (HdmiBits(out, 8, 1) << 12) |
            (HdmiBits(out, 28, 1) << 13) | (HdmiBits(in, 7, 1) << 14) | (HdmiBits(out, 30, 1) << 15) |
            (HdmiBits(out, 16, 2) << 16) | (HdmiBits(in, 16, 2) << 20) | (HdmiBits(out, 29, 1) << 24);
    return 0;
}

int HDMIStatusWrite(HookContext&, uint32_t, uint32_t& value, uint32_t previous) {
    value = previous;
    return 0;
}

int HDRMetadataRead(HookContext& ctx, uint32_t reg, uint32_t& value) {
    HdmiCatchUp(ctx);
    value = *RegisterSlot(ctx.board, reg);
    return 0;
}

int HDRMetadataWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous) {
    HdmiCatchUp(ctx);
    // A copy the catch-up just made replaces the bits this write left as they were.
    const uint32_t now = *RegisterSlot(ctx.board, reg);
    const uint32_t written = value ^ previous;
    value = (now & ~written) | (value & written);
    return 0;
}

bool SetHDMISink(const std::string& folder, unsigned index, bool attached) {
    int error = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &error);
    if (!board)
        return false;
    BoardLock lock(*board);
    HdmiFile file = LoadHdmi(*board);
    file.sinkAttached = attached ? 1 : 0;
    return SaveHdmi(*board, file);
}

bool HDMISinkAttached(const std::string& folder, unsigned index) {
    int error = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &error);
    if (!board)
        return false;
    BoardLock lock(*board);
    return LoadHdmi(*board).sinkAttached != 0;
}

}  // namespace kvx3sim
