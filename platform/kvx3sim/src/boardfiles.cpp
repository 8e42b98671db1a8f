/*
 * Maps the four files of a board that several processes share, and supplies the lock, wake-up and
 * time source used with them. Attach maps the state file first and checks its layout before it
 * maps the others; the destructor undoes whatever was mapped. Waiters hold a BoardLock and hand
 * the state to WaitChanged, which drops the mutex while asleep, and BroadcastChanged moves
 * changeSequence to wake them. Descriptors and units kept on first use are guarded by mutexes of
 * this process, apart from the board's shared one.
 */
#include "boardfiles.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <tuple>

namespace kvx3sim {

namespace {

void* MapWhole(int fd, size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Maps `name` of `dir` when it has exactly `bytes`; errno-style result.
int MapBoardFile(const std::string& dir, const char* name, size_t bytes, void** out,
                 uint64_t* inode = nullptr) {
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ENOENT : errno;
    struct stat st {};
    int result = 0;
    // Each errno is taken into result before the close below, which could overwrite it.
    if (::fstat(fd, &st) != 0)
        result = errno;
    else if (static_cast<uint64_t>(st.st_size) != bytes)
        result = EPROTO;
    else if ((*out = MapWhole(fd, bytes)) == nullptr)
        result = errno;
    // Filled in even when the size is wrong or the mapping failed; it is 0 when fstat failed.
    if (inode)
        *inode = st.st_ino;
    ::close(fd);
    // The mapping outlives the closed descriptor, so no descriptor has to be kept for it.
    return result;
}

}  // namespace

std::string BoardFiles::BoardFolder(const std::string& folder, unsigned index) {
    return folder + "/board" + std::to_string(index);
}

std::shared_ptr<BoardFiles> BoardFiles::Attach(const std::string& folder, unsigned index,
                                               int* error) {
    std::shared_ptr<BoardFiles> board(new BoardFiles());
    board->folder_ = BoardFolder(folder, index);
    board->index_ = index;
    void* state = nullptr;
    void* regs = nullptr;
    void* vregs = nullptr;
    void* memory = nullptr;
    int result = MapBoardFile(board->folder_, "state", sizeof(SharedState), &state,
                              &board->stateInode_);
    if (result == 0) {
        // Stored before the layout check, so that the destructor unmaps it when the check fails.
        board->state_ = static_cast<SharedState*>(state);
        const SharedState& s = *board->state_;
        if (std::memcmp(s.magic, kStateMagic, sizeof kStateMagic) != 0 ||
            s.layoutVersion != kLayoutVersion || s.stateBytes != sizeof(SharedState))
            result = EPROTO;
    }
    if (result == 0)
        result = MapBoardFile(board->folder_, "regs", kNumHardwareRegisters * 4u, &regs);
    if (result == 0)
        board->regs_ = static_cast<uint32_t*>(regs);
    if (result == 0)
        result = MapBoardFile(board->folder_, "vregs", kNumVirtualRegisters * 4u, &vregs);
    if (result == 0)
        board->vregs_ = static_cast<uint32_t*>(vregs);
    if (result == 0)
        result = MapBoardFile(board->folder_, "memory", kMemoryBytes, &memory);
    if (result == 0)
        board->memory_ = static_cast<uint8_t*>(memory);
    if (result != 0) {
        if (error)
            *error = result == ENOENT ? ENOENT : (result == EPROTO ? EPROTO : result);
        return nullptr;
    }
    return board;
}

// Each pointer is tested because a failed Attach destroys a half-mapped board. Members go after
// this body, so units_ lets its objects go when these mappings no longer exist.
BoardFiles::~BoardFiles() {
    if (state_)
        ::munmap(state_, sizeof(SharedState));
    if (regs_)
        ::munmap(regs_, kNumHardwareRegisters * 4u);
    if (vregs_)
        ::munmap(vregs_, kNumVirtualRegisters * 4u);
    if (memory_)
        ::munmap(memory_, kMemoryBytes);
    for (const auto& file : kept_)
        ::close(file.second);
}

// The caller owns the descriptor and closes it; a missing file is an error here, as O_CREAT is not
// given.
int BoardFiles::OpenFile(const char* name) const {
    return ::open((folder_ + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
}

// The descriptor stays owned by the board, which closes it in its destructor, so callers must not
// close it.
int BoardFiles::KeptFile(const char* name) const {
    std::lock_guard<std::mutex> guard(keptLock_);
    for (const auto& file : kept_)
        if (file.first == name)
            return file.second;
    const int fd = ::open((folder_ + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        kept_.emplace_back(name, fd);
    return fd;
}

// Looks in this attach's own list first, then in the process-wide map, and calls make when neither
// has a live object. Since make runs with both mutexes held, it must not call Keep itself.
void* BoardFiles::KeepShared(const char* key, const std::function<std::shared_ptr<void>()>& make) const {
    std::lock_guard<std::mutex> guard(unitsLock_);
    for (const auto& unit : units_)
        if (unit.first == key)
            return unit.second.get();
    // The objects of the boards this process has attached, by board folder, state file and key.
    using Id = std::tuple<std::string, uint64_t, std::string>;
    static std::mutex* sharedLock = new std::mutex();  // live to the very end of the process
    static auto* shared = new std::map<Id, std::weak_ptr<void>>();
    std::lock_guard<std::mutex> sharedGuard(*sharedLock);
    const Id id{folder_, stateInode_, key};
    // Indexing adds an empty entry for a new id; being expired, it is swept with the other dead
    // ones before the new unit is stored.
    std::shared_ptr<void> unit = (*shared)[id].lock();
    if (!unit) {
        // Without the disk check, an attach to a replaced board would build its unit from the new
        // board's files.
        if (!OnDisk() || !(unit = make()))
            return nullptr;
        for (auto it = shared->begin(); it != shared->end();)
            it = it->second.expired() ? shared->erase(it) : std::next(it);
        (*shared)[id] = unit;
    }
    // This strong reference keeps the unit alive; the map holds a weak one, so the last attach to
    // go frees it.
    units_.emplace_back(key, unit);
    return unit.get();
}

// The mapping keeps the old inode in use, so a state file made afresh gets a different number.
bool BoardFiles::OnDisk() const {
    struct stat st {};
    return ::stat((folder_ + "/state").c_str(), &st) == 0 && static_cast<uint64_t>(st.st_ino) == stateInode_;
}

namespace {

// EOWNERDEAD still means the lock was taken. Unlocking without marking it consistent would make
// the mutex unusable for every process.
void LockState(SharedState& state) {
    if (::pthread_mutex_lock(&state.mutex) == EOWNERDEAD)
        ::pthread_mutex_consistent(&state.mutex);
}

}  // namespace

BoardLock::BoardLock(BoardFiles& board) : state_(board.state()) { LockState(state_); }

BoardLock::~BoardLock() { ::pthread_mutex_unlock(&state_.mutex); }

// A futex rather than a process-shared condition variable: a waiter that dies leaves no
// trace in it, so the other processes never block on it.
bool WaitChanged(SharedState& state, int64_t deadlineNs) {
    // Read while the mutex is held: a broadcast between the unlock and the wait changes the value,
    // and the futex call returns at once instead of sleeping through it.
    const uint32_t seen = __atomic_load_n(&state.changeSequence, __ATOMIC_SEQ_CST);
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    ::pthread_mutex_unlock(&state.mutex);
    // Absolute CLOCK_MONOTONIC time-out; returns at once when the sequence moved meanwhile.
    const long rc = ::syscall(SYS_futex, &state.changeSequence, FUTEX_WAIT_BITSET, seen, &ts,
                              nullptr, FUTEX_BITSET_MATCH_ANY);
    // Signals and an already moved sequence count as a change, so a caller must check its
    // condition again after true.
    const bool timedOut = rc != 0 && errno == ETIMEDOUT;
    LockState(state);
    return !timedOut;
}

void BroadcastChanged(SharedState& state) {
    // Moved before the wake, so a waiter about to sleep sees a different value. It is compared for
    // equality alone, so wrapping does no harm.
    __atomic_add_fetch(&state.changeSequence, 1, __ATOMIC_SEQ_CST);
    ::syscall(SYS_futex, &state.changeSequence, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

int64_t NowNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace kvx3sim
