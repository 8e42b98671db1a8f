// Making boards and the Board handle of tests and the control program.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ancunits.h"
#include "boardfiles.h"
#include "clock.h"
#include "dma.h"
#include "extraclocks.h"
#include "framecapture.h"
#include "journal.h"
#include "kvx3sim/kvx3sim.h"
#include "lutunits.h"
#include "memorystamps.h"
#include "registers.h"

namespace kvx3sim {

namespace {

// CreateBoard refuses a model that is not in this list, before it touches the file system.
constexpr uint32_t kKnownModels[] = {
    0x10922400, 0x10922401, 0x10922402, 0x10922403, 0x10922404, 0x10922405,
    0x10922406, 0x10922407, 0x10922499, 0x10798404, 0x10798405, 0x10798406,
    0x10798407, 0x10798408, 0x10798409, 0x1079840A, 0x1079840B,
    // the card family's models with the AXI Quad SPI core and its SPI flash
    0x10710850, 0x10710851, 0x10710852,
};

// Takes the reason from errno, so it must run before any call that could change errno. It returns
// false in every case, which lets a caller report and fail in one statement.
bool Refuse(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

// Makes each parent in turn, then the folder itself: "/a/b/c" tries "/a", "/a/b" and last
// "/a/b/c". The search starts at position 1, so the leading slash of an absolute path never yields
// an empty name. Folders that already exist are accepted.
bool MakeFolders(const std::string& path) {
    for (size_t pos = 0; (pos = path.find('/', pos + 1)) != std::string::npos;)
        if (::mkdir(path.substr(0, pos).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Clears one level only, which is enough for the flat board folders made below. A missing folder
// is no error, and failures are not reported. It can change errno, so callers report their own
// error first.
void RemoveFolder(const std::string& path) {
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((path + "/" + e->d_name).c_str());
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

// Creates `name` in `dir` with `bytes` (sparse) and maps it when `map` is given.
bool MakeFile(const std::string& dir, const char* name, uint64_t bytes, void** map) {
    // O_EXCL makes an existing file of that name a failure, so the files always start out new and
    // the caller must begin with an empty folder.
    const int fd = ::open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Growing an empty file this way makes it read as zeros without writing them, so even the
    // large card memory takes disk space only where it is written later.
    bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    if (ok && map) {
        *map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // After a failed mmap the caller's pointer holds MAP_FAILED, not null, which is why
        // CreateBoard tests for both before unmapping.
        ok = *map != MAP_FAILED;
    }
    ::close(fd);
    // The mapping stays valid after its descriptor is closed.
    return ok;
}

// Everything not set below starts at zero through the memset, so that must come first. The clock
// rate is derived from the format register, whose reset value must therefore already be in place.
void InitState(SharedState& s, unsigned index, ClockMode mode, uint32_t formatRegister) {
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.magic, kStateMagic, sizeof kStateMagic);
    s.layoutVersion = kLayoutVersion;
    s.stateBytes = sizeof(SharedState);
    s.index = index;
    // The mutex lies in a file that several processes map, hence process-shared. Robust means that
    // when a process dies holding it, the next one to lock gets EOWNERDEAD instead of waiting
    // forever.
    pthread_mutexattr_t ma;
    ::pthread_mutexattr_init(&ma);
    ::pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&s.mutex, &ma);
    ::pthread_mutexattr_destroy(&ma);
    s.clockMode = static_cast<uint32_t>(mode);
    const ClockRate rate = RateFromFormatRegister(formatRegister);
    s.rateNumerator = rate.numerator;
    s.rateDenominator = rate.denominator;
    s.clockT0 = NowNs();
}

}  // namespace

// An unset variable gives an empty string, which CreateBoard refuses as a folder.
std::string SimulationFolder() {
    const char* folder = std::getenv(kSimulationSetting);
    return folder ? folder : "";
}

bool IsKnownModel(uint32_t model) {
    for (uint32_t m : kKnownModels)
        if (m == model)
            return true;
    return false;
}

// Builds the board in a temporary folder beside the target and renames it into place once
// complete, so the target path never shows half-made files. An existing board of the same index is
// replaced.
bool CreateBoard(const std::string& folder, unsigned index, uint32_t model, ClockMode mode,
                 std::string* error) {
    if (!IsKnownModel(model)) {
        // Refuse appends the text of errno, and no system call has failed here to set it.
        errno = EINVAL;
        return Refuse(error, "unknown board ID");
    }
    if (folder.empty() || !MakeFolders(folder))
        return Refuse(error, "cannot make the simulation folder '" + folder + "'");
    const std::string target = BoardFiles::BoardFolder(folder, index);
    const std::string temp = target + ".new" + std::to_string(::getpid());
    // A leftover folder from an earlier process with the same pid would make the mkdir below fail.
    RemoveFolder(temp);
    if (::mkdir(temp.c_str(), 0755) != 0)
        return Refuse(error, "cannot make '" + temp + "'");
    void* state = nullptr;
    void* regs = nullptr;
    void* vregs = nullptr;
    // The chain stops at the first failure, leaving the later pointers null. The memory file is
    // only created at its size; nothing here needs it mapped.
    bool ok = MakeFile(temp, "state", sizeof(SharedState), &state) &&
              MakeFile(temp, "regs", kNumHardwareRegisters * 4u, &regs) &&
              MakeFile(temp, "vregs", kNumVirtualRegisters * 4u, &vregs) &&
              MakeFile(temp, "memory", kMemoryBytes, nullptr);
    if (ok) {
        // The registers come first, because InitState reads the global control register for the
        // clock rate.
        ApplyResetValues(static_cast<uint32_t*>(regs), static_cast<uint32_t*>(vregs), model);
        InitState(*static_cast<SharedState*>(state), index, mode,
                  static_cast<uint32_t*>(regs)[kRegGlobalControl]);
    }
    // The munmap calls may change errno, and Refuse still needs the value from the failed step.
    const int saved = errno;
    if (state && state != MAP_FAILED)
        ::munmap(state, sizeof(SharedState));
    if (regs && regs != MAP_FAILED)
        ::munmap(regs, kNumHardwareRegisters * 4u);
    if (vregs && vregs != MAP_FAILED)
        ::munmap(vregs, kNumVirtualRegisters * 4u);
    errno = saved;
    if (!ok) {
        Refuse(error, "cannot make the board files in '" + temp + "'");
        RemoveFolder(temp);
        return false;
    }
    // A folder cannot be renamed onto one that is not empty, so the old board moves aside first.
    // On a first creation this rename fails, and replacing stays false.
    const std::string old = target + ".old" + std::to_string(::getpid());
    const bool replacing = ::rename(target.c_str(), old.c_str()) == 0;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        Refuse(error, "cannot put the board in place at '" + target + "'");
        RemoveFolder(temp);
        return false;
    }
    // Processes that still have the old board mapped keep their pages, since unlinking removes
    // only the names.
    if (replacing)
        RemoveFolder(old);
    return true;
}

Board::Board(std::shared_ptr<BoardFiles> files) : files_(std::move(files)) {}
Board::~Board() = default;

std::unique_ptr<Board> Board::Open(const std::string& folder, unsigned index, std::string* error) {
    int rc = 0;
    auto files = BoardFiles::Attach(folder, index, &rc);
    if (!files) {
        if (error)
            *error = "board " + std::to_string(index) + " of '" + folder + "': " +
                     (rc == EPROTO ? std::string("files of another layout") : std::strerror(rc));
        return nullptr;
    }
    return std::unique_ptr<Board>(new Board(std::move(files)));
}

// Fails for a register with neither a slot nor a hook, and for shifts above 31, which are
// undefined on a 32-bit value.
bool Board::Peek(uint32_t reg, uint32_t& value, uint32_t mask, uint32_t shift) {
    BoardLock lock(*files_);
    HookContext ctx{*files_, static_cast<int32_t>(::getpid()), true};
    const RegisterHook* hook = FindRegisterHook(reg);
    uint32_t* slot = RegisterSlot(*files_, reg);
    if ((!slot && !hook) || shift > 31)
        return false;
    // A register that exists only through its hook starts from 0. The hook works on the whole
    // word, before mask and shift apply, and a nonzero result from it makes the read fail.
    uint32_t raw = slot ? *slot : 0;
    if (hook && hook->onRead && hook->onRead(ctx, reg, raw) != 0)
        return false;
    value = MaskedRead(raw, mask, shift);
    return true;
}

bool Board::Poke(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) {
    BoardLock lock(*files_);
    HookContext ctx{*files_, static_cast<int32_t>(::getpid())};
    const bool ok = StoreRegister(ctx, reg, value, mask, shift) == 0;
    // Sent even when the store was refused.
    BroadcastChanged(files_->state());
    return ok;
}

void Board::Step(uint32_t ticks) {
    BoardLock lock(*files_);
    // The qualifier is needed: inside the class, the plain name would find this member instead of
    // the free function.
    kvx3sim::Step(files_->state(), ticks, NowNs());
    // anc extractors: the stepped fields land in memory now
    AncCatchUp(*files_);
}

void Board::SetClockMode(ClockMode mode) {
    BoardLock lock(*files_);
    kvx3sim::SetClockMode(files_->state(), mode, NowNs());
}

ClockMode Board::GetClockMode() {
    BoardLock lock(*files_);
    return static_cast<ClockMode>(files_->state().clockMode);
}

void Board::SetRate(uint32_t numerator, uint32_t denominator) {
    BoardLock lock(*files_);
    // Marks the rate as set by hand until FollowFormat clears the mark.
    files_->state().rateOverride = 1;
    kvx3sim::SetRate(files_->state(), numerator, denominator, NowNs());
}

// Besides clearing the override, recomputes the rate at once from the current register value, as
// InitState does for a new board.
void Board::FollowFormat() {
    BoardLock lock(*files_);
    files_->state().rateOverride = 0;
    const ClockRate rate = RateFromFormatRegister(files_->regs()[kRegGlobalControl]);
    kvx3sim::SetRate(files_->state(), rate.numerator, rate.denominator, NowNs());
}

void Board::GetRate(uint32_t& numerator, uint32_t& denominator) {
    BoardLock lock(*files_);
    numerator = files_->state().rateNumerator;
    denominator = files_->state().rateDenominator;
}

uint32_t Board::InterruptCount(uint32_t kind) {
    BoardLock lock(*files_);
    return kvx3sim::InterruptCount(files_->state(), kind, NowNs());
}

int64_t Board::LastBoundaryNs() {
    BoardLock lock(*files_);
    return kvx3sim::LastBoundaryNs(files_->state(), NowNs());
}

bool Board::InterruptEnabled(uint32_t kind) {
    BoardLock lock(*files_);
    // The range test comes first, so an unknown kind answers false without indexing past the
    // table.
    return kind < kNumInterruptKinds && files_->state().enables[kind] != 0;
}

bool Board::SetInput(unsigned input, const InputSignal& signal) {
    if (input >= kNumInputs)
        return false;
    BoardLock lock(*files_);
    files_->state().inputs[input] = signal;
    // Must follow the assignment, so that it works from the new signal.
    UpdateInputClocks(files_->state(), NowNs());
    BroadcastChanged(files_->state());
    return true;
}

// An input out of range gives a zeroed signal rather than an error.
InputSignal Board::GetInput(unsigned input) {
    InputSignal out{};
    if (input < kNumInputs) {
        BoardLock lock(*files_);
        out = files_->state().inputs[input];
    }
    return out;
}

bool Board::FailRequests(uint32_t number, uint32_t n, int error) {
    BoardLock lock(*files_);
    // The request number is checked before anything is armed; the tables of RequestCount and
    // RequestFailures have the same limit of 256.
    return number < 256 &&
           ArmInjection(files_->state(), {static_cast<uint32_t>(InjectionTarget::RequestCode),
                                          number, n, error});
}

bool Board::FailRegister(uint32_t reg, uint32_t n, int error) {
    BoardLock lock(*files_);
    return ArmInjection(files_->state(),
                        {static_cast<uint32_t>(InjectionTarget::Register), reg, n, error});
}

bool Board::FailOpens(uint32_t n, int error) {
    BoardLock lock(*files_);
    // Opens have no number to select by, so that field is 0.
    return ArmInjection(files_->state(),
                        {static_cast<uint32_t>(InjectionTarget::Open), 0, n, error});
}

void Board::ClearInjections() {
    BoardLock lock(*files_);
    kvx3sim::ClearInjections(files_->state());
}

uint64_t Board::RequestCount(uint32_t number) {
    BoardLock lock(*files_);
    return number < 256 ? files_->state().requestCounts[number] : 0;
}

uint64_t Board::RequestFailures(uint32_t number) {
    BoardLock lock(*files_);
    return number < 256 ? files_->state().requestFailures[number] : 0;
}

uint64_t Board::Opens() {
    BoardLock lock(*files_);
    return files_->state().opens;
}

uint64_t Board::Closes() {
    BoardLock lock(*files_);
    return files_->state().closes;
}

std::vector<LogEntry> Board::Log() {
    BoardLock lock(*files_);
    const SharedState& s = files_->state();
    // The log is a ring in which entry seq sits at seq % kNumLogEntries. Once three more entries
    // than it holds have been logged, first is 3: entries 0 to 2 are overwritten, and the rest
    // come out oldest first.
    const uint64_t first = s.logSequence > kNumLogEntries ? s.logSequence - kNumLogEntries : 0;
    std::vector<LogEntry> out;
    for (uint64_t seq = first; seq < s.logSequence; ++seq)
        out.push_back(s.log[seq % kNumLogEntries]);
    return out;
}

void Board::ResetCounters() {
    BoardLock lock(*files_);
    SharedState& s = files_->state();
    std::memset(s.requestCounts, 0, sizeof s.requestCounts);
    std::memset(s.requestFailures, 0, sizeof s.requestFailures);
    s.opens = s.openFailures = s.closes = s.maps = 0;
    // Log derives its range from this sequence, so it returns nothing until new entries arrive.
    s.logSequence = 0;
    std::memset(s.log, 0, sizeof s.log);
}

BitstreamState Board::Bitstream() {
    BoardLock lock(*files_);
    return files_->state().bitstream;
}

bool Board::ReadMemory(uint64_t address, void* out, uint64_t bytes) {
    // Subtracting avoids the wrap that address + bytes could have with huge values. Zero bytes at
    // the very end of memory are accepted.
    if (address > kMemoryBytes || bytes > kMemoryBytes - address)
        return false;
    {  // anc extractors: what the ticks so far wrote
        BoardLock lock(*files_);
        AncCatchUp(*files_);
    }
    // Runs before the copy, with the range about to be read, and after the lock above has been
    // released.
    CompleteFrameCaptures(*files_, address, address + bytes);
    std::memcpy(out, files_->memory() + address, bytes);
    return true;
}

bool Board::WriteMemory(uint64_t address, const void* data, uint64_t bytes) {
    if (address > kMemoryBytes || bytes > kMemoryBytes - address)
        return false;
    // Captures in this range are completed before the copy; completed afterwards, they could
    // overwrite the new data.
    CompleteFrameCaptures(*files_, address, address + bytes);
    std::memcpy(files_->memory() + address, data, bytes);
    NoteMemoryWritten(*files_, address, address + bytes);
    return true;
}

uint64_t Board::FrameBytes() {
    BoardLock lock(*files_);
    return kvx3sim::FrameBytes(*files_);
}

std::vector<uint8_t> Board::LatchedLut(unsigned unit) {
    BoardLock lock(*files_);
    return LatchedLuts(*files_).latchedLut(int(unit));
}

uint32_t Board::LutLoads(unsigned unit) {
    BoardLock lock(*files_);
    return LatchedLuts(*files_).loadCount(int(unit));
}

const std::string& Board::Folder() const { return files_->folder(); }

}  // namespace kvx3sim
