// Frame buffer 1 in capture mode: on each tick of the output clock the picture at input
// crosspoint 1 (the frame buffer's input) is written in 48-bit RGB into channel 1's input
// frame, the way the hardware's frame store records its input.
#pragma once

#include <cstdint>

namespace kvx3sim {

class BoardFiles;

// Notes the capture the ticks since the last one call for (into the input frame as it is
// now): cheap, it runs before every request is answered. The tick last captured and the
// captures not yet written are kept in the board's "fb1capture" file, so every process shares
// them.
void CaptureTick(BoardFiles& board);

// Writes the noted captures into the frames that overlap card memory [start, end), as the
// board stands now: called before that memory is read or written (a DMA, the test API's
// memory access), without the board lock held. Only there is a picture rendered, so register
// requests never wait for a rendering.
void CompleteFrameCaptures(BoardFiles& board, uint64_t start, uint64_t end);

}  // namespace kvx3sim
