// The files of one simulated board, mapped into this process: `state` (SharedState),
// `regs` (hardware registers, also the register window), `vregs` (virtual registers) and
// `memory` (sparse card memory). Every process that opens the board maps the same files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kvx3sim/boardlayout.h"

namespace kvx3sim {

class BoardFiles {
public:
    ~BoardFiles();
    BoardFiles(const BoardFiles&) = delete;
    BoardFiles& operator=(const BoardFiles&) = delete;

    // Maps board `index` of `folder`. Fails with ENOENT when the folder has no such board
    // and EPROTO when its files do not have this layout; `*error` holds the errno.
    static std::shared_ptr<BoardFiles> Attach(const std::string& folder, unsigned index, int* error);

    // The folder of board `index` inside a simulation folder.
    static std::string BoardFolder(const std::string& folder, unsigned index);

    SharedState& state() const { return *state_; }
    uint32_t* regs() const { return regs_; }
    uint32_t* vregs() const { return vregs_; }
    uint8_t* memory() const { return memory_; }
    const std::string& folder() const { return folder_; }
    unsigned index() const { return index_; }
    uint64_t stateInode() const { return stateInode_; }

    // Opens (read-write) one of the board's files for mapping; -1 with errno on failure.
    int OpenFile(const char* name) const;
    // One of the board's files (made when missing), opened on first use and kept open while
    // the board is attached, for files read on every request; -1 when it cannot be opened
    // (tried again on the next call).
    int KeptFile(const char* name) const;

    // What a unit keeps of this board (the mappings of its own files), one object for all of
    // this process's attaches of the board: made by `make` (a std::unique_ptr<T>, null on
    // failure) on first use and kept until the last of them is let go, so that the cards still
    // on a board that was made afresh go on with theirs while those on the new board get new
    // ones. Null when `make` fails (tried again on the next call) or when the board on disk is
    // no longer this one, whose files are gone with it.
    template <typename T, typename Make>
    T* Keep(const char* key, Make make) const {
        return static_cast<T*>(KeepShared(key, [&make]() -> std::shared_ptr<void> { return make(); }));
    }

    // Whether the board's folder still holds this board (and not one made afresh since).
    bool OnDisk() const;

private:
    BoardFiles() = default;
    void* KeepShared(const char* key, const std::function<std::shared_ptr<void>()>& make) const;

    std::string folder_;  // the board's own folder
    unsigned index_ = 0;
    uint64_t stateInode_ = 0;
    SharedState* state_ = nullptr;
    uint32_t* regs_ = nullptr;
    uint32_t* vregs_ = nullptr;
    uint8_t* memory_ = nullptr;
    mutable std::mutex keptLock_;
    mutable std::vector<std::pair<std::string, int>> kept_;
    mutable std::mutex unitsLock_;
    mutable std::vector<std::pair<std::string, std::shared_ptr<void>>> units_;
};

// Holds the board's robust mutex; a holder that died leaves it consistent again.
class BoardLock {
public:
    explicit BoardLock(BoardFiles& board);
    ~BoardLock();
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

private:
    SharedState& state_;
};

// Waits for a change of the board (BroadcastChanged) until `deadlineNs` (CLOCK_MONOTONIC);
// the caller holds a BoardLock, which is released meanwhile. Returns false on time-out.
bool WaitChanged(SharedState& state, int64_t deadlineNs);
void BroadcastChanged(SharedState& state);

// CLOCK_MONOTONIC in nanoseconds.
int64_t NowNs();

}  // namespace kvx3sim
