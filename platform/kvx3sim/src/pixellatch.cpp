// Until the LUT units latch tables of their own, video reads each unit's table straight from
// card memory at the unit's location (bits 0-29 of its location register, times 4).
#include "pixellatch.h"

#include <cstring>

#include "pixelblocks.h"

namespace kvx3sim {

namespace {

constexpr uint32_t k3DLocationRegister = 343;
constexpr uint32_t kFirst1DLocationRegister = 2200;

bool TableAt(BoardFiles& board, uint32_t locationRegister, uint32_t bytes, std::vector<uint8_t>& table) {
    const uint64_t address = uint64_t(board.regs()[locationRegister] & 0x3FFFFFFFu) * 4;
    if (address + bytes > kMemoryBytes)
        return false;
    table.resize(bytes);
    std::memcpy(table.data(), board.memory() + address, bytes);
    return true;
}

}  // namespace

bool Latched1DTableBytes(BoardFiles& board, unsigned unit, std::vector<uint8_t>& table) {
    return unit < 8 && TableAt(board, kFirst1DLocationRegister + unit, k1DTableBytes, table);
}

bool Latched3DTableBytes(BoardFiles& board, std::vector<uint8_t>& table) {
    return TableAt(board, k3DLocationRegister, k3DTableBytes, table);
}

}  // namespace kvx3sim
