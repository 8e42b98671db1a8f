// Frame stores in display mode: the picture a frame store plays from card memory (48-bit RGB
// or 8-bit ARGB with its key), the premultiplied composite of a mixer's frame-store
// foreground, the raster of the output format, and the count of frame-numbered transfers that
// run past the end of their frame.
#pragma once

#include <cstdint>

#include "boardfiles.h"
#include "pixelblocks.h"

namespace kvx3sim {

class PixelSources;

// The pixel format of a frame store: bits 1-4 of its control word, bit 6 the fifth bit.
uint32_t PixelFormatOf(uint32_t control);

// Bytes of one frame from the frame-buffer size code of register 1 (bits 20-21).
uint64_t FrameBytesOfControl(uint32_t channel1Control);

// The raster of the output format: the geometry of register 0 (bits 3-6), doubled in both
// directions in quad mode (register 267 bit 3 or 20, or register 0 bit 24). False for a
// geometry the board does not know.
bool FormatRaster(uint32_t formatRegister, uint32_t quadControl, uint32_t& width, uint32_t& height);

// What frame store `unit` (0-7) shows at its output crosspoint: in display mode and enabled,
// the frame its output-frame register names, read from card memory as a width x height
// picture; 48-bit RGB gives the top 12 bits of each 16-bit component, 8-bit ARGB each byte
// widened to 12 bits and the key in `alpha`. Black otherwise (capture mode, disabled, another
// pixel format, or a frame outside memory).
Frame FrameStorePicture(PixelSources& sources, unsigned unit, uint32_t width, uint32_t height);

// The mixer in MIX mode over a keyed foreground: foreground (premultiplied) + background x
// (1 - key). A foreground without a key leaves the background as it is.
void MixPremultiplied(Frame& background, const Frame& foreground);

// Mixer unit's mode (register bits 24-25): 1 is MIX.
constexpr uint32_t kMixerModeMix = 1;
uint32_t MixerControlRegister(unsigned unit);

// A DMA of `bytes` starting at `offset` inside frame `frame` that runs past the frame's end is
// counted in the board's "frameoverruns" file (count, last frame, last byte count).
void NoteFrameTransfer(BoardFiles& board, uint64_t frame, uint64_t offset, uint64_t bytes);

}  // namespace kvx3sim
