// What the board's two serial NOR flash chips share: their files in the board folder (a state
// record and the contents, erased bytes 0xFF, both mapped once per board a process attaches) and the NOR rules
// (programming only clears bits, an erase sets bytes to 0xFF, the busy countdown of status
// reads) with the injected faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "boardfiles.h"

namespace kvx3sim {

// The fault a chip carries (a FlashFault, see kvx3sim/flashchip.h), as its state file holds it.
struct NorFault {
    uint32_t kind;
    uint32_t address;  // stuck bit: the byte
    uint32_t mask;     // stuck bit: the bits that never clear
};

// The contents of a chip with its fault: every change of a chip's bytes goes through here.
struct NorCells {
    uint8_t* bytes;
    uint32_t size;
    const NorFault& fault;

    // Programs one byte (at is taken modulo the size): only the bits that are 0 in value clear.
    void Program(uint32_t at, uint8_t value) const;
    // Erases count bytes from first to 0xFF, unless the chip ignores erases.
    void Erase(uint32_t first, uint32_t count) const;
};

// One status read: whether it shows busy, counting down the reads left.
bool NorStatusBusy(uint32_t& busyReadsLeft, const NorFault& fault);

// How one kind of chip keeps its files.
struct NorChipKind {
    const char* stateFile;
    size_t stateBytes;
    const char* contentsFile;
    bool (*valid)(const void* state);   // a state of this layout (its magic)
    void (*reset)(void* state);         // the default chip
    uint32_t (*size)(const void* state);  // contents bytes of the chip the state describes
};

// One attach's mappings of a chip's files (kept with the board, see BoardFiles::Keep).
struct NorChipFiles {
    void* state = nullptr;
    size_t stateBytes = 0;
    uint8_t* contents = nullptr;
    uint32_t contentsSize = 0;
    ~NorChipFiles();
};

// The chip files of a board, made with the default chip on first use and mapped for as long as
// the board is attached; null when they cannot be mapped. The caller holds the board lock.
NorChipFiles* NorChipFilesOf(BoardFiles& board, const NorChipKind& kind);
// Maps the contents again at the chip's (new) size; `erase` starts them afresh, all 0xFF.
bool NorRemapContents(BoardFiles& board, const NorChipKind& kind, NorChipFiles& files, bool erase);

// Runs action(board, files) on a chip of board `index` of `folder` under the board lock.
template <typename F>
bool WithNorChip(const std::string& folder, unsigned index, const NorChipKind& kind, F action) {
    int error = 0;
    std::shared_ptr<BoardFiles> board = BoardFiles::Attach(folder, index, &error);
    if (!board)
        return false;
    BoardLock lock(*board);
    NorChipFiles* files = NorChipFilesOf(*board, kind);
    return files && action(*board, *files);
}

}  // namespace kvx3sim
