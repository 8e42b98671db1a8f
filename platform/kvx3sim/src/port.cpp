// The simulated side of the Linux binding's system-call port: "/dev/orvukvx3N" opens
// board N of the simulation folder, each open a real unique descriptor (a memfd), and
// ioctl, mmap and close on those descriptors are answered by the board.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "autocirculate.h"
#include "boardfiles.h"
#include "clock.h"
#include "dynamicdesign.h"
#include "dma.h"
#include "framecapture.h"
#include "hostmemory.h"
#include "journal.h"
#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"
#include "messages.h"
#include "records.h"
#include "registers.h"
#include "requests.h"

namespace kvx3sim {

namespace {

// The open descriptors own their boards, while the folder table merely observes them, so a mapping
// goes away once its last descriptor is closed and no call is still using it.
struct PortTables {
    std::mutex lock;
    std::unordered_map<int, std::shared_ptr<BoardFiles>> open;  // by descriptor
    std::map<std::string, std::weak_ptr<BoardFiles>> boards;    // shared mappings by folder
};

PortTables& Tables() {
    static PortTables* tables = new PortTables();  // lives to the very end of the process
    return *tables;
}

// Returns a reference of its own, so a board stays mapped for the length of a call even if another
// thread closes the descriptor meanwhile.
std::shared_ptr<BoardFiles> Lookup(int fd) {
    PortTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.open.find(fd);
    return it == t.open.end() ? nullptr : it->second;
}

// "orvukvx3" and a decimal index without leading zeros, after any folder prefix.
bool ParseNode(const char* path, unsigned& index) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    static const char kPrefix[] = "orvukvx3";
    if (std::strncmp(base, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    // sizeof counts the closing zero of the prefix, hence the - 1 here and in the compare.
    const char* digits = base + sizeof kPrefix - 1;
    const size_t n = std::strlen(digits);
    // At most four digits keeps the index at 9999 or below, so the sum below cannot overflow. "0"
    // and "12" pass, "01" does not, so a board has a single name.
    if (n == 0 || n > 4 || (n > 1 && digits[0] == '0'))
        return false;
    index = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // For "12" the index goes from 0 to 1 and then to 1 * 10 + 2 = 12.
        index = index * 10 + static_cast<unsigned>(*p - '0');
    }
    return true;
}

// Shares one mapping of a board among the opens of this process, as long as the board
// on disk is the same one (a board made again has a new state file).
std::shared_ptr<BoardFiles> AttachShared(const std::string& folder, unsigned index, int& error) {
    PortTables& t = Tables();
    const std::string key = BoardFiles::BoardFolder(folder, index);
    struct stat st {};
    if (::stat((key + "/state").c_str(), &st) != 0) {
        error = ENOENT;
        return nullptr;
    }
    // Held until the new board is entered, so two threads opening the same board at once end up
    // with one mapping.
    std::lock_guard<std::mutex> guard(t.lock);
    if (auto cached = t.boards[key].lock())
        if (cached->stateInode() == static_cast<uint64_t>(st.st_ino))
            return cached;
    // Reached when nobody has the board open or when its state file is a new one. In the second
    // case older descriptors keep the board they were opened on, and new opens get this one.
    auto board = BoardFiles::Attach(folder, index, &error);
    if (board)
        t.boards[key] = board;
    return board;
}

// Board code passes errors on as positive errno values; this turns one into the -1 and errno that
// a system call gives.
int FailWith(int error) {
    errno = error;
    return -1;
}

// The open flags are ignored. The board is found first, then an injected failure may be taken, and
// the descriptor is made last, so a refused open leaves no descriptor to clean up.
int SimOpen(const char* path, int) {
    unsigned index = 0;
    if (!path)
        return FailWith(EFAULT);
    const std::string folder = SimulationFolder();
    // Without a simulation folder the node simply seems not to exist.
    if (folder.empty() || !ParseNode(path, index))
        return FailWith(ENOENT);
    int error = 0;
    auto board = AttachShared(folder, index, error);
    if (!board)
        return FailWith(error);
    {
        BoardLock lock(*board);
        SharedState& s = board->state();
        // Decided under the BoardLock together with the counters, because the board's state is
        // shared with other processes.
        if (const int injected = TakeInjection(s, InjectionTarget::Open, 0)) {
            ++s.openFailures;
            return FailWith(injected);
        }
        ++s.opens;
    }
    const std::string name = "orvukvx3" + std::to_string(index);
    // Serves for its number: the kernel gives out one that nothing else in the process is using,
    // and ioctl and mmap find the board by it.
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    PortTables& t = Tables();
    std::lock_guard<std::mutex> guard(t.lock);
    t.open[fd] = std::move(board);
    return fd;
}

int SimClose(int fd) {
    std::shared_ptr<BoardFiles> board;
    {
        PortTables& t = Tables();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.open.find(fd);
        if (it == t.open.end())
            return FailWith(EBADF);
        board = std::move(it->second);
        // Erased before the descriptor is closed. The other way round, a concurrent open could be
        // given the same number and have its new entry erased here.
        t.open.erase(it);
    }
    {
        // Taken after the table lock has been released, so waiting for a busy board does not block
        // calls on other descriptors.
        BoardLock lock(*board);
        ++board->state().closes;
    }
    return ::close(fd);
}

// A part of the board that can be mapped. The mmap offset does not give a position in a file; it
// picks the window, and the file is mapped from its start.
struct Window {
    uint64_t offset;
    uint32_t sizeRegister;
    const char* file;
    bool timesFrameBytes;  // the register counts frames
    bool fixedFile;        // the file is made with the board; others are made on first map
};

// The size is read from the register at each map. For the window at 0x2000 it is a number of
// frames, so 4 frames of 8 MiB would make a window of 32 MiB.
constexpr Window kWindows[] = {
    {0x0000, kVRegBA1MemorySize, "memory", false, true},
    {0x1000, kVRegBA0MemorySize, "regs", false, true},
    {0x2000, kVRegNumDmaDriverBuffers, "driverbuffers", true, false},
    {0x4000, kVRegBA4MemorySize, "flash", false, false},
    {0x8000, kVRegBA2MemorySize, "bar2", false, false},
};

void* SimMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    auto board = Lookup(fd);
    if (!board) {
        errno = EBADF;
        return MAP_FAILED;
    }
    // An offset has to match a window exactly; one that lies inside a window is refused with
    // EINVAL.
    const Window* window = nullptr;
    for (const Window& w : kWindows)
        if (static_cast<uint64_t>(offset) == w.offset)
            window = &w;
    if (!window) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    uint64_t size = 0;
    {
        BoardLock lock(*board);
        size = *RegisterSlot(*board, window->sizeRegister);
        if (window->timesFrameBytes)
            size *= FrameBytes(*board);
        ++board->state().maps;
    }
    if (size == 0) {
        errno = ENODEV;  // window not offered
        return MAP_FAILED;
    }
    // A window is mapped whole or not at all.
    if (length != size) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const int file = window->fixedFile
        ? board->OpenFile(window->file)
        : ::open((board->folder() + "/" + window->file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return MAP_FAILED;
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(file, &st) == 0) {
        // A file made on first map starts empty and is extended to the window's size, the new part
        // reading as zeros. A larger file is not cut, and a fixed file is not resized: if it is
        // too short, the map fails with EINVAL.
        if (static_cast<uint64_t>(st.st_size) < size && !window->fixedFile &&
            ::ftruncate(file, static_cast<off_t>(size)) == 0)
            st.st_size = static_cast<off_t>(size);
        if (static_cast<uint64_t>(st.st_size) >= size)
            p = ::mmap(addr, length, prot, flags, file, 0);
        else
            errno = EINVAL;
    }
    // Saved because the close may change errno and the caller needs the reason the map failed. A
    // mapping stays valid after its descriptor is closed.
    const int saved = errno;
    ::close(file);
    errno = saved;
    return p;
}

// The windows are real mappings of files, so the kernel can undo them without the board.
int SimMunmap(void* addr, size_t length) { return ::munmap(addr, length); }

// The requests that, together with register messages, get EBUSY while the board's bitstream state
// is suspended.
bool IsRegisterOrDma(RequestKind kind) {
    return kind == RequestKind::ReadRegister || kind == RequestKind::WriteRegister ||
           kind == RequestKind::Dma || kind == RequestKind::DmaSegment;
}

// Returns 0 or a positive errno. Results are written into the record in place, and SimIoctl copies
// it back to the caller when the request type asks for that. The cases that touch the board's
// state directly take the BoardLock themselves, so it must not be held on entry.
int Dispatch(HookContext& ctx, const RequestInfo& request, uint8_t* record, uint32_t bytes) {
    BoardFiles& board = ctx.board;
    switch (request.kind) {
    case RequestKind::ReadRegister: {
        BoardLock lock(board);
        uint32_t value = 0;
        const int rc = ReadRegister(ctx, U32At(record, 0), U32At(record, 8), U32At(record, 12), value);
        if (rc == 0)
            PutU32(record, 4, value);
        return rc;
    }
    case RequestKind::WriteRegister: {
        BoardLock lock(board);
        return WriteRegister(ctx, U32At(record, 0), U32At(record, 4), U32At(record, 8),
                             U32At(record, 12));
    }
    case RequestKind::Dma:
    case RequestKind::DmaSegment:
        return DmaRequest(board, request, record);
    case RequestKind::InterruptControl: {
        // {kind, enable, count}; kind 12 asks for the count of the kind in word 2.
        BoardLock lock(board);
        SharedState& s = board.state();
        const uint32_t kind = U32At(record, 0);
        // Answered before the range check below, because here the kind to be checked is the one in
        // word 2, at byte 8.
        if (kind == 12) {
            const uint32_t counted = U32At(record, 8);
            if (!IsCountedInterrupt(counted))
                return EINVAL;
            PutU32(record, 8, InterruptCount(s, counted, NowNs()));
            return 0;
        }
        if (kind >= kNumInterruptKinds)
            return EINVAL;
        // Stored as 0 or 1, whatever non-zero value the caller used.
        s.enables[kind] = U32At(record, 4) ? 1 : 0;
        return 0;
    }
    case RequestKind::WaitForInterrupt: {
        BoardLock lock(board);
        bool came = false;
        const int rc = WaitForInterrupt(board, U32At(record, 0), U32At(record, 4), came);
        if (rc == 0)
            PutU32(record, 8, came ? 1 : 0);
        return rc;
    }
    case RequestKind::DebugMessages: {
        BoardLock lock(board);
        board.state().debugMessageSets = U32At(record, 0);
        // A single byte at offset 4, unlike the 32-bit words on either side of it.
        board.state().debugMessageEnable = record[4];
        PutU32(record, 8, 1);
        return 0;
    }
    case RequestKind::SetupBoard:
    case RequestKind::RestoreProcamp:
    case RequestKind::AutoCirculateCaptureTask:
        return 0;  // recorded in the log only
    case RequestKind::Message:
        return HandleMessage(ctx, record, bytes);
    // auto-circulate rings
    case RequestKind::AutoCirculateControl:
        return AutoCirculateControl(ctx, record);
    case RequestKind::AutoCirculateStatus:
        return AutoCirculateLegacyStatus(ctx, record);
    case RequestKind::AutoCirculateFrameStamp:
        return AutoCirculateLegacyFrameStamp(ctx, record);
    case RequestKind::PeerToPeer:
    case RequestKind::Hevc:
    case RequestKind::AutoCirculateTransfer:
        // Hevc is listed so that the switch names it, but SimIoctl sends that kind to HevcMessage
        // and does not bring it here.
        return EOPNOTSUPP;
    }
    return ENOTTY;
}

int SimIoctl(int fd, unsigned long code, void* arg) {
    auto board = Lookup(fd);
    if (!board)
        return FailWith(EBADF);
    const RequestInfo* request = FindRequest(code);
    const uint64_t address = reinterpret_cast<uintptr_t>(arg);
    // Large enough for a fixed record as well as a message, and zeroed, so a request without a
    // record is handled with defined bytes.
    uint8_t record[kMaxRecordBytes > kMaxMessageBytes ? kMaxRecordBytes : kMaxMessageBytes] = {};
    uint32_t bytes = 0;
    // An unknown code does not return at once: it skips the steps guarded by rc and still reaches
    // the counters and the log at the end.
    int rc = request ? 0 : ENOTTY;
    if (rc == 0 && request->kind == RequestKind::Message) {
        // A message states its own size, so the header is read first, the size is checked, and
        // then the whole message is read. A checked size of 0 means it was refused.
        rc = ReadHost(address, record, kMessageHeaderBytes);
        if (rc == 0 && (bytes = CheckedMessageSize(record)) == 0)
            rc = EINVAL;
        if (rc == 0)
            rc = ReadHost(address, record, bytes);
    } else if (rc == 0 && request->recordBytes) {
        bytes = request->recordBytes;
        rc = ReadHost(address, record, bytes);
    }
    // Copied before the request is carried out, because Dispatch writes its results into the same
    // record; the log thus shows what the caller sent, cut to kLogRecordBytes.
    uint8_t logged[kLogRecordBytes] = {};
    const uint32_t loggedBytes = bytes < kLogRecordBytes ? bytes : kLogRecordBytes;
    std::memcpy(logged, record, loggedBytes);
    HookContext ctx{*board, static_cast<int32_t>(::getpid())};
    if (rc == 0) {
        BoardLock lock(*board);
        SharedState& s = board->state();
        // An injected error comes before the suspended check and replaces the request's own work.
        // With rc still 0 here, request cannot be null.
        rc = TakeInjection(s, InjectionTarget::RequestCode, request->number);
        const bool registerWork = IsRegisterOrDma(request->kind) ||
                                  (request->kind == RequestKind::Message && IsRegisterMessage(record));
        if (rc == 0 && s.bitstream.suspended && registerWork)
            rc = EBUSY;
    }
    // Frame buffer 1 capture: the ticks that passed are noted before the request sees the board.
    if (rc == 0)
        CaptureTick(*board);
    // HevcMessage gets the caller's address and not the record, so it deals with the caller's
    // memory by itself.
    if (rc == 0)
        rc = request->kind == RequestKind::Hevc ? HevcMessage(ctx, address) : Dispatch(ctx, *request, record, bytes);
    // Done on success alone, so a failed request leaves the caller's record as it was.
    if (rc == 0 && request->writesBack && bytes)
        rc = WriteHost(address, record, bytes);
    {
        BoardLock lock(*board);
        SharedState& s = board->state();
        // The low byte of the code is the request number, 0 to 255, so unknown codes have a
        // counter as well: 0x1234 counts under 0x34.
        const uint32_t number = code & 0xFF;
        ++s.requestCounts[number];
        if (rc != 0)
            ++s.requestFailures[number];
        AppendLog(s, ctx.pid, static_cast<uint32_t>(code), rc, logged, loggedBytes);
    }
    // errno is set as the very last step, since the locking and copying before it may change it.
    return rc == 0 ? 0 : FailWith(rc);
}

}  // namespace

}  // namespace kvx3sim

// The functions behind the port are local to their source, so this table is the way to reach them.
// It is built on the first call, and each caller gets a reference to the same one.
const KVX3SyscallPort& KVX3SimulatedSyscallPort() {
    static const KVX3SyscallPort port{kvx3sim::SimOpen, kvx3sim::SimIoctl, kvx3sim::SimMmap,
                                      kvx3sim::SimMunmap, kvx3sim::SimClose};
    return port;
}
