#include "dma.h"

#include <cerrno>

#include "framecapture.h"
#include "framestore.h"
#include "ancunits.h"
#include "hostmemory.h"
#include "memorystamps.h"
#include "records.h"
#include "registers.h"

namespace kvx3sim {

uint64_t FrameBytes(const BoardFiles& board) {
    return FrameBytesOfControl(board.regs()[kRegCh1Control]);
}

// Record: engine @0, frame @8, host @16, source offset @24, destination offset @28,
// count @32; segmented: segments @40, host pitch @44, card pitch @48. A read copies card
// memory at frame x frame bytes + source offset to the host; a write the other way.
int DmaRequest(BoardFiles& board, const RequestInfo& request, const uint8_t* record) {
    {  // anc the extractors wrote in the ticks so far
        BoardLock lock(board);
        AncCatchUp(board);
    }
    const uint64_t frame = U32At(record, 8);
    const uint64_t host = U64At(record, 16);
    const uint32_t source = U32At(record, 24);
    const uint32_t destination = U32At(record, 28);
    const uint32_t count = U32At(record, 32);
    const bool segmented = request.kind == RequestKind::DmaSegment;
    const uint32_t segments = segmented ? U32At(record, 40) : 1;
    if (count == 0 || segments == 0 || count % segments != 0)
        return EINVAL;
    const uint64_t segmentBytes = count / segments;
    const uint64_t hostPitch = segmented ? U32At(record, 44) : segmentBytes;
    const uint64_t cardPitch = segmented ? U32At(record, 48) : segmentBytes;
    const uint64_t cardOffset = request.dmaRead ? source : destination;
    const uint64_t hostOffset = request.dmaRead ? destination : source;
    const uint64_t start = frame * FrameBytes(board) + cardOffset;
    const uint64_t end = start + (segments - 1) * cardPitch + segmentBytes;
    if (start >= kMemoryBytes || end > kMemoryBytes)
        return EINVAL;
    NoteFrameTransfer(board, frame, cardOffset, end - start);
    CompleteFrameCaptures(board, start, end);
    const StridedCopy copy{board.memory() + start, host + hostOffset, cardPitch, hostPitch,
                           segments, segmentBytes};
    if (request.dmaRead)
        return WriteHostStrided(copy);
    bool changed = false;
    const int rc = ReadHostStrided(copy, &changed);
    if (changed)
        NoteMemoryWritten(board, start, end);
    return rc;
}

}  // namespace kvx3sim
