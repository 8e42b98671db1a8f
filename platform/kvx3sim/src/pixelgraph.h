// The routing walk of a picture request: from the asked input crosspoints back through the
// select registers to the SDI inputs, each block planned and computed once, a routing loop
// cut with black where it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixelblocks.h"

namespace kvx3sim {

// What a request reads of the board.
class PixelSources {
public:
    virtual ~PixelSources() = default;
    virtual uint32_t Register(uint32_t reg) = 0;
    // The picture on SDI input `input`, or null when it carries none.
    virtual const Picture* InputPicture(unsigned input) = 0;
    // The latched table of 1D LUT `unit` (24,576 bytes) and of the 3D LUT (215,622 bytes);
    // false when the unit has latched nothing.
    virtual bool Latched1DTable(unsigned unit, std::vector<uint8_t>& table) = 0;
    virtual bool Latched3DTable(std::vector<uint8_t>& table) = 0;
    // Frame stores: card memory as it stands; false for a range outside it.
    virtual bool ReadCardMemory(uint64_t address, void* out, uint64_t bytes) {
        (void)address, (void)out, (void)bytes;
        return false;
    }
};

// The output crosspoint that an input crosspoint's select names; 0 (black) for an input
// crosspoint without a select register.
uint32_t SelectedSource(PixelSources& sources, uint32_t inputCrosspoint);

struct PixelRequestResult {
    std::vector<Frame> frames;     // one per asked input crosspoint
    std::vector<uint32_t> loops;   // input crosspoints at which a loop was cut, in walk order
    uint32_t blocksComputed = 0;
};

// The pictures at `inputCrosspoints` (1-132). Black pictures take the size of the
// lowest-numbered SDI input that carries a picture (0 x 0 when none does).
PixelRequestResult RenderInputs(PixelSources& sources, const std::vector<uint32_t>& inputCrosspoints);

class BoardFiles;
class LatchedLuts;

// What a rendering reads of the board's state besides pictures and card memory: the
// registers and the latched tables, as they stood at one moment.
struct BoardSnapshot {
    std::vector<uint32_t> regs;  // 0 to the first virtual register
    std::shared_ptr<const LatchedLuts> luts;
};
// The caller holds the board lock.
BoardSnapshot TakeSnapshot(BoardFiles& files);
// RenderCrosspoint on a snapshot taken earlier; the crosspoint was checked.
void RenderCrosspointOf(BoardFiles& files, BoardSnapshot snapshot, uint32_t inputCrosspoint,
                        CrosspointPicture& out);

}  // namespace kvx3sim
