/*
 * Stamps blocks of card memory with the number of the last write noted there, so a range counts as
 * unchanged when none of its blocks has a stamp above a number read earlier.
 */
#include "memorystamps.h"

#include "boardfiles.h"

namespace kvx3sim {

namespace {

// The stamp blocks [first, last] that [start, end) touches; false for an empty range.
bool Blocks(uint64_t start, uint64_t end, uint64_t& first, uint64_t& last) {
    if (end > kMemoryBytes)
        end = kMemoryBytes;
    if (start >= end)
        return false;
    first = start / kMemoryStampBlock;
    // The end is exclusive, so a range that stops exactly on a block boundary does not touch the
    // next block.
    last = (end - 1) / kMemoryStampBlock;
    return true;
}

}  // namespace

uint64_t MemorySequence(const BoardFiles& board) {
    return __atomic_load_n(&board.state().memorySequence, __ATOMIC_ACQUIRE);
}

void NoteMemoryWritten(BoardFiles& board, uint64_t start, uint64_t end) {
    uint64_t first = 0, last = 0;
    if (!Blocks(start, end, first, last))
        return;
    SharedState& s = board.state();
    const uint64_t sequence = __atomic_add_fetch(&s.memorySequence, 1, __ATOMIC_ACQ_REL);
    for (uint64_t block = first; block <= last; ++block)
        __atomic_store_n(&s.memoryStamps[block], sequence, __ATOMIC_RELEASE);
}

bool MemoryUnchangedSince(const BoardFiles& board, uint64_t start, uint64_t end, uint64_t sequence) {
    uint64_t first = 0, last = 0;
    if (!Blocks(start, end, first, last))
        return true;
    const SharedState& s = board.state();
    // Stamps cover whole blocks, so a write beside the range but in one of its blocks also answers
    // false.
    for (uint64_t block = first; block <= last; ++block)
        if (__atomic_load_n(&s.memoryStamps[block], __ATOMIC_ACQUIRE) > sequence)
            return false;
    return true;
}

}  // namespace kvx3sim
