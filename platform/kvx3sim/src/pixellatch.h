// The tables the LUT units apply to video, as the picture model reads them.
#pragma once

#include <cstdint>
#include <vector>

#include "boardfiles.h"

namespace kvx3sim {

// The latched table of 1D LUT `unit` (0-7) or of the 3D LUT; false when there is none.
// The caller holds the BoardLock.
bool Latched1DTableBytes(BoardFiles& board, unsigned unit, std::vector<uint8_t>& table);
bool Latched3DTableBytes(BoardFiles& board, std::vector<uint8_t>& table);

}  // namespace kvx3sim
