// DMA between host memory and card memory: a bounds-checked copy.
#pragma once

#include "boardfiles.h"
#include "requests.h"

namespace kvx3sim {

// Bytes of one frame from the frame-buffer size code of register 1 (bits 20-21).
uint64_t FrameBytes(const BoardFiles& board);

// A plain (48-byte) or segmented (56-byte) DMA record; errno-style result.
int DmaRequest(BoardFiles& board, const RequestInfo& request, const uint8_t* record);

}  // namespace kvx3sim
