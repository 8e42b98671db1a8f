// The board handle's side of the auto-circulate rings.
#include "autocirculate.h"
#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

// Copies a single RingNow result field by field, so the caller holds a snapshot that stays as it
// was when the ring moves on.
Board::AutoCirculateRing Board::GetAutoCirculateRing(uint32_t crosspoint) {
    const Ring r = RingNow(*files_, crosspoint);
    AutoCirculateRing out;
    out.state = r.state;
    out.startFrame = r.startFrame;
    out.endFrame = r.endFrame;
    out.activeFrame = r.activeFrame;
    out.level = r.level;
    out.framesProcessed = r.framesProcessed;
    out.framesDropped = r.framesDropped;
    out.audioSystem = r.audioSystem;
    return out;
}

bool Board::SetAutoCirculateStopIgnored(bool ignored) { return SetStopIgnored(*files_, ignored) == 0; }

uint64_t Board::AutoCirculateFrameBytes(uint32_t crosspoint) {
    // Held until the return value is computed, so RingFrameBytes works entirely under the board's
    // lock.
    BoardLock lock(*files_);
    return RingFrameBytes(*files_, crosspoint);
}

}  // namespace kvx3sim
