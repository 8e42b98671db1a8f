// Frame buffer 1 in capture mode: on each tick of the output clock the picture at input
// crosspoint 1 (the frame buffer's input) is written in 48-bit RGB into channel 1's input
// frame, the way the hardware's frame store records its input.
#pragma once

#include <memory>

namespace kvx3sim {

class BoardFiles;

// Writes the captures that the ticks since the last one call for (one picture, as the
// board stands now). Runs before a request is answered, without the board lock held; the
// tick last captured is kept in the board's "fb1capture" file, so every process shares it.
void CatchUpFrameCapture(const std::shared_ptr<BoardFiles>& board);

}  // namespace kvx3sim
