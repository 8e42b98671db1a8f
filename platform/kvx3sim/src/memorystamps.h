// Write stamps of card memory, kept in the board's shared state: every write the board's code
// makes to card memory notes the blocks it touched, so a reader can tell that a range holds
// what it held at an earlier moment without comparing its bytes (a steady picture then costs
// no whole-frame pass a tick).
#pragma once

#include <cstdint>

namespace kvx3sim {

class BoardFiles;

// The sequence of writes so far: read it before looking at memory, and a later
// MemoryUnchangedSince with it tells whether the range was written meanwhile.
uint64_t MemorySequence(const BoardFiles& board);

// Notes a write of card memory [start, end), after its bytes are in place.
void NoteMemoryWritten(BoardFiles& board, uint64_t start, uint64_t end);

// True when no write noted since `sequence` (from MemorySequence) touched [start, end).
bool MemoryUnchangedSince(const BoardFiles& board, uint64_t start, uint64_t end, uint64_t sequence);

}  // namespace kvx3sim
