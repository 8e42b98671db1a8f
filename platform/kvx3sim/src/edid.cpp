/*
 * Answers register-driven EDID reads one byte at a time from a file in the board folder, which
 * SetEdid replaces as a whole.
 */
#include "edid.h"

#include <fcntl.h>
#include <unistd.h>

#include "boardfiles.h"
#include "kvx3sim/edid.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kEdidDeviceAddress = 0x50;
constexpr uint32_t kEdidReadBit = 0x02000000;
constexpr size_t kEdidSize = 256;

std::string edidPath(const BoardFiles& board) { return board.folder() + "/edid"; }

}  // namespace

// Example: 0x02001250 has device 0x50 and the read bit, so byte 0x12 of the file lands in bits
// 8-15 of the data register. Other commands leave that register alone.
int EdidAddressWrite(HookContext& ctx, uint32_t, uint32_t& value, uint32_t) {
    if ((value & 0xFF) != kEdidDeviceAddress || !(value & kEdidReadBit))
        return 0;
    const uint32_t offset = (value >> 8) & 0xFF;
    uint8_t byte = 0;
    const int fd = ::open(edidPath(ctx.board).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // An offset past the end of a short file reads as 0, like a missing file.
        if (::pread(fd, &byte, 1, offset) != 1)
            byte = 0;
        ::close(fd);
    }
    uint32_t* data = RegisterSlot(ctx.board, kRegI2C1Data);
    *data = (*data & ~0xFF00u) | (uint32_t(byte) << 8);
    return 0;
}

bool SetEdid(const std::string& folder, unsigned index, const std::vector<uint8_t>& edid) {
    int error = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &error);
    if (!board || edid.size() > kEdidSize)
        return false;
    BoardLock lock(*board);
    std::vector<uint8_t> bytes(edid);
    // Zero padding gives each 8-bit offset a byte.
    bytes.resize(kEdidSize, 0);
    const int fd = ::open(edidPath(*board).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    ::close(fd);
    return ok;
}

}  // namespace kvx3sim
