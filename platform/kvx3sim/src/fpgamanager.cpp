// The simulated FPGA manager: a watcher thread answers each image name written to "firmware"
// by changing the board's design (register 50, the programmed bit and the build stamps) and the
// manager's "state".
//
// The kernel's manager takes the write synchronously: once a write of "firmware" has returned,
// "state" reads "write" until the load ends, never the previous load's outcome. The watcher
// holds a read lease on "firmware", so an open of it for writing waits until the watcher, told
// by the lease-break signal, has set "state" to "write" and let the lease go; the close of that
// write then starts the load. The lease is taken again before a load's outcome is shown, and an
// outcome is not shown while a later write is open or unanswered. A manager that starts shows
// the FPGA's own state, not what an earlier manager's process left.
#include "kvx3sim/fpgamanager.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "boardfiles.h"
#include "kvx3sim/kvx3sim.h"
#include "registers.h"

namespace kvx3sim {

namespace {

// The eight designs, product id 0x10922400 + n, card-native id 0x10798404 + n.
constexpr const char* kImages[] = {
    "tavo_3dlut.sbt",   "tavo_ve_cfg1.sbt", "tavo_ve_cfg2.sbt", "tavo_ve_cfg3.sbt",
    "tavo_ve_cfg4.sbt", "tavo_ve_cfg5.sbt", "tavo_ve_cfg6.sbt", "tavo_ve_cfg7.sbt",
};
constexpr uint32_t kProductBase = 0x10922400;
constexpr uint32_t kNativeBase = 0x10798404;

// Replaces a file whole, so a reader never sees half of it.
bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string Trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string BehaviourPath(const std::string& simFolder, unsigned index) {
    return BoardFiles::BoardFolder(simFolder, index) + "/fpgamanager";
}

std::string StampPath(const std::string& simFolder, unsigned index) {
    return BoardFiles::BoardFolder(simFolder, index) + "/fpgastamp";
}

std::string WithoutTrailingSlashes(std::string root) {
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root == "/" ? "" : root;
}

// The registers a loaded design reports its build in.
void ApplyStamp(Board& board, const FpgaDesignStamp& stamp) {
    board.Poke(kRegBitfileDate, stamp.date);
    board.Poke(kRegBitfileTime, stamp.time);
    board.Poke(kRegFirmwareUserID, stamp.userId);
    board.Poke(kRegDMAControl, stamp.revision, kFirmwareRevisionMask, 8);
}

}  // namespace

std::string FpgaManagerFolder(const std::string& platformRoot) {
    return WithoutTrailingSlashes(platformRoot) + "/sys/class/fpga_manager/fpga0";
}

std::string FpgaImageFolder(const std::string& platformRoot) {
    return WithoutTrailingSlashes(platformRoot) + "/lib/firmware";
}

bool CreateFpgaManager(const std::string& platformRoot, std::string* error) {
    const std::string folder = FpgaManagerFolder(platformRoot);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const bool ok = !made && WriteWhole(folder + "/flags", "0\n") &&
                    WriteWhole(folder + "/firmware", "") &&
                    WriteWhole(folder + "/state", "operating\n");
    if (!ok && error)
        *error = "cannot make the FPGA manager files in '" + folder + "': " + std::strerror(errno);
    return ok;
}

bool SetFpgaManagerBehaviour(const std::string& simFolder, unsigned index,
                             const FpgaManagerBehaviour& behaviour) {
    std::ostringstream text;
    text << static_cast<uint32_t>(behaviour.mode) << ' ' << behaviour.delayMs << '\n';
    return WriteWhole(BehaviourPath(simFolder, index), text.str());
}

FpgaManagerBehaviour GetFpgaManagerBehaviour(const std::string& simFolder, unsigned index) {
    FpgaManagerBehaviour behaviour;
    std::ifstream in(BehaviourPath(simFolder, index));
    uint32_t mode = 0, delay = 0;
    if (in >> mode >> delay && mode <= static_cast<uint32_t>(FpgaManagerMode::NativeId)) {
        behaviour.mode = static_cast<FpgaManagerMode>(mode);
        behaviour.delayMs = delay;
    }
    return behaviour;
}

bool SetFpgaDesignStamp(const std::string& simFolder, unsigned index, const FpgaDesignStamp& stamp) {
    std::ostringstream text;
    text << std::hex << stamp.date << ' ' << stamp.time << ' ' << stamp.userId << ' ' << stamp.revision
         << '\n';
    return WriteWhole(StampPath(simFolder, index), text.str());
}

FpgaDesignStamp GetFpgaDesignStamp(const std::string& simFolder, unsigned index) {
    FpgaDesignStamp stamp;
    std::ifstream in(StampPath(simFolder, index));
    FpgaDesignStamp stored;
    if (in >> std::hex >> stored.date >> stored.time >> stored.userId >> stored.revision)
        stamp = stored;
    return stamp;
}

int FpgaDesignOfImage(const std::string& name) {
    for (int n = 0; n < 8; ++n)
        if (name == kImages[n])
            return n;
    return -1;
}

// The signal the kernel sends the watcher thread when a writer breaks its lease.
constexpr int kLeaseBreakSignal = SIGIO;

// How long a lease broken without a write is left before the opener is looked at again.
constexpr int kQuietBreakMs = 1000;

struct FpgaManager::Impl {
    std::string root;    // the platform root
    std::string folder;  // the manager's files
    std::string simFolder;
    unsigned index = 0;
    int inotify = -1;
    int stopPipe[2] = {-1, -1};
    int leaseBreaks = -1;  // signalfd of the lease-break signal, read by the watcher thread
    int lease = -1;        // "firmware", opened for reading, while it carries the read lease
    pid_t thread_id = 0;
    std::atomic<uint32_t> loads{0};
    std::atomic<uint32_t> loadsWithDriverActive{0};
    FpgaManager::AnswerNote note;
    std::string image;  // the image name of the load answered last
    // The state shown before a writer's open broke the lease, while no write of that opener
    // has been seen; empty otherwise.
    std::string beforeBreak;
    std::thread thread;

    ~Impl() {
        if (stopPipe[1] >= 0 && ::write(stopPipe[1], "x", 1) < 0) {
            // the thread also ends when the pipe closes
        }
        if (thread.joinable())
            thread.join();
        for (int fd : {inotify, stopPipe[0], stopPipe[1], leaseBreaks, lease})
            if (fd >= 0)
                ::close(fd);
    }

    std::string FirmwarePath() const { return folder + "/firmware"; }

    // Lets writers of "firmware" in at once.
    void ReleaseLease() {
        if (lease >= 0)
            ::close(lease);
        lease = -1;
    }

    // Takes the read lease on "firmware" as it is now (the file may have been replaced). False
    // with errno EAGAIN while a writer has it open: that write's close brings a load, after
    // which the lease is taken again.
    bool TakeLease() {
        ReleaseLease();
        const int fd = ::open(FirmwarePath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        f_owner_ex owner{F_OWNER_TID, thread_id};
        if (::fcntl(fd, F_SETOWN_EX, &owner) != 0 || ::fcntl(fd, F_SETSIG, kLeaseBreakSignal) != 0 ||
            ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
            const int reason = errno;
            ::close(fd);
            errno = reason;
            return false;
        }
        lease = fd;
        return true;
    }

    // The watcher thread's part of the start: it leaves the process's signals to the process's
    // own threads and keeps the lease-break signal, sent to it alone, for its signalfd; then it
    // takes the lease. An empty text when done.
    std::string Arm() {
        thread_id = static_cast<pid_t>(::syscall(SYS_gettid));
        sigset_t all;
        sigfillset(&all);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
            sigdelset(&all, fault);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, kLeaseBreakSignal);
        if (::pthread_sigmask(SIG_BLOCK, &all, nullptr) != 0 ||
            (leaseBreaks = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK)) < 0)
            return std::string("cannot receive the lease-break signal: ") + std::strerror(errno);
        if (!TakeLease() && errno != EAGAIN)
            return "cannot take a lease on '" + FirmwarePath() + "': " + std::strerror(errno);
        return "";
    }

    // A writer is opening "firmware": from now until the load ends "state" reads "write".
    void OnLeaseBreak() {
        signalfd_siginfo info;
        while (::read(leaseBreaks, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        // A signal of a lease already let go (the kernel's break time passed) changes nothing.
        if (lease < 0 || ::fcntl(lease, F_GETLEASE) == F_RDLCK)
            return;
        beforeBreak = ReadState();
        SetState("write");
        ReleaseLease();
    }

    // An opener that broke the lease but never got its file (killed while its open was held
    // back, or opening without blocking) writes nothing, and no close comes. Once nothing holds
    // "firmware" open for writing, and no write came meanwhile, the state it showed comes back.
    void AfterQuietBreak() {
        if (!TakeLease()) {
            if (errno == EAGAIN)
                return;  // the writer has it open: its close brings the load
            beforeBreak.clear();
            return;
        }
        if (FirmwareWritten()) {
            beforeBreak.clear();
            Load();
            return;
        }
        SetState(beforeBreak.c_str());
        beforeBreak.clear();
    }

    // Whether the events waiting on the watch include a write of "firmware"; reads them all.
    bool FirmwareWritten() {
        alignas(inotify_event) char buffer[4096];
        bool written = false;
        for (;;) {
            const ssize_t got = ::read(inotify, buffer, sizeof buffer);
            if (got <= 0)
                return written;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len && std::strcmp(e->name, "firmware") == 0)
                    written = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // Sleeps up to `ms`; false when asked to stop meanwhile.
    bool Pause(uint32_t ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{stopPipe[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (ready == 0)
                return true;
            if (ready > 0 || errno != EINTR)
                return false;
        }
    }

    void SetState(const char* state) { WriteWhole(folder + "/state", std::string(state) + "\n"); }

    // What the kernel's manager shows when it starts: the FPGA's own state, "operating" while
    // it holds a design and "unknown" while it holds none (a load that failed, or one whose
    // manager ended before its end), whatever an earlier manager's process left in "state".
    const char* CardState() const {
        auto board = Board::Open(simFolder, index);
        uint32_t programmed = 0;
        return board && board->Peek(kRegFlashProgram, programmed, kFpgaProgrammedBit, 0) && programmed
                   ? "operating"
                   : "unknown";
    }

    std::string ReadState() const {
        std::ifstream in(folder + "/state");
        std::string state;
        std::getline(in, state);
        return state;
    }

    // What follows a load's answer: its outcome shown, the next write loaded, or a stop.
    enum class Next { Show, LoadAgain, Stop };

    // Takes the lease again before a load's outcome is shown. The close event of a write comes
    // before the kernel lets the writer's file go, so right after the close that brought this
    // load "firmware" may still count as open for writing, for a moment or, on a busy machine,
    // longer: the lease is tried again until it is taken, unless a write closed meanwhile (that
    // one is loaded next, "state" still reading "write"). A writer still open holds the
    // outcome back until its own close.
    Next AfterAnswer() {
        for (;;) {
            if (FirmwareWritten())
                return Next::LoadAgain;
            if (TakeLease())
                return FirmwareWritten() ? Next::LoadAgain : Next::Show;
            // Without a lease (the file gone) the outcome is shown at once.
            if (errno != EAGAIN)
                return Next::Show;
            if (!Pause(1))
                return Next::Stop;
        }
    }

    // Answers the writes of "firmware" up to the last one; each is counted once answered. The
    // outcome of a load is shown only when no later write is open or waiting: "state" reads
    // "write" for that one until its own load ends.
    void Load() {
        for (;;) {
            SetState("write");
            const char* outcome = Answer();
            if (!outcome)
                return;  // stopping
            loads.fetch_add(1);
            if (note)
                note(image, outcome);
            switch (AfterAnswer()) {
            case Next::Stop:
                return;
            case Next::LoadAgain:
                continue;
            case Next::Show:
                SetState(outcome);
                return;
            }
        }
    }

    // Loads the image named in "firmware"; the state the load ends in, or null when asked to
    // stop meanwhile.
    const char* Answer() {
        std::ifstream in(FirmwarePath());
        std::stringstream text;
        text << in.rdbuf();
        image = Trimmed(text.str());
        const int design = FpgaDesignOfImage(image);
        if (design < 0) {
            // The kernel finds no such image: the FPGA keeps the design it has.
            return "firmware request error";
        }
        auto board = Board::Open(simFolder, index);
        if (board && !board->Bitstream().suspended)
            loadsWithDriverActive.fetch_add(1);
        // Configuring: the FPGA holds no design until the load has succeeded.
        if (board)
            board->Poke(kRegFlashProgram, 0, kFpgaProgrammedBit, 0);
        const FpgaManagerBehaviour behaviour = GetFpgaManagerBehaviour(simFolder, index);
        if (behaviour.delayMs && !Pause(behaviour.delayMs))
            return nullptr;
        if (behaviour.mode == FpgaManagerMode::NeverOperating)
            return "write error";
        uint32_t id = kProductBase + static_cast<uint32_t>(design);
        if (behaviour.mode == FpgaManagerMode::NativeId)
            id = kNativeBase + static_cast<uint32_t>(design);
        else if (behaviour.mode == FpgaManagerMode::WrongId)
            id = kProductBase + static_cast<uint32_t>((design + 1) % 8);
        if (board) {
            FpgaDesignStamp stamp = GetFpgaDesignStamp(simFolder, index);
            ReadBitfileStamp(FpgaImageFolder(root) + "/" + image, stamp);
            ApplyStamp(*board, stamp);
            board->Poke(kRegBoardID, id);
            board->Poke(kRegFlashProgram, kFpgaProgrammedBit, kFpgaProgrammedBit, 0);
        }
        return "operating";
    }

    void Run(std::promise<std::string>& armed) {
        const std::string error = Arm();
        armed.set_value(error);
        if (!error.empty())
            return;
        for (;;) {
            pollfd p[3] = {{inotify, POLLIN, 0}, {stopPipe[0], POLLIN, 0}, {leaseBreaks, POLLIN, 0}};
            // After a break, a second without a write has the opener looked at again.
            const int ready = ::poll(p, 3, beforeBreak.empty() ? -1 : kQuietBreakMs);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (p[1].revents)
                return;
            if (p[2].revents)
                OnLeaseBreak();
            if (p[0].revents && FirmwareWritten()) {
                beforeBreak.clear();
                Load();
            } else if (ready == 0 && !beforeBreak.empty()) {
                AfterQuietBreak();
            }
        }
    }
};

std::unique_ptr<FpgaManager> FpgaManager::Start(const std::string& platformRoot,
                                                const std::string& simFolder, unsigned index,
                                                std::string* error, AnswerNote note) {
    auto impl = std::make_unique<Impl>();
    impl->note = std::move(note);
    impl->root = platformRoot;
    impl->folder = FpgaManagerFolder(platformRoot);
    impl->simFolder = simFolder;
    impl->index = index;
    struct stat st{};
    if (::stat((impl->folder + "/state").c_str(), &st) != 0 && !CreateFpgaManager(platformRoot, error))
        return nullptr;
    impl->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (impl->inotify < 0 || ::pipe2(impl->stopPipe, O_CLOEXEC) != 0 ||
        ::inotify_add_watch(impl->inotify, impl->folder.c_str(), IN_CLOSE_WRITE) < 0) {
        if (error)
            *error = "cannot watch '" + impl->folder + "': " + std::strerror(errno);
        return nullptr;
    }
    // Before the watcher runs: a write whose close comes from here on is answered after this.
    impl->SetState(impl->CardState());
    // Writes are taken synchronously from the moment Start returns.
    std::promise<std::string> armed;
    std::future<std::string> outcome = armed.get_future();
    Impl* raw = impl.get();
    impl->thread = std::thread([raw, armed = std::move(armed)]() mutable { raw->Run(armed); });
    const std::string armError = outcome.get();
    if (!armError.empty()) {
        if (error)
            *error = armError;
        return nullptr;
    }
    return std::unique_ptr<FpgaManager>(new FpgaManager(std::move(impl)));
}

FpgaManager::FpgaManager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FpgaManager::~FpgaManager() = default;

uint32_t FpgaManager::Loads() const { return impl_->loads.load(); }

uint32_t FpgaManager::LoadsWithDriverActive() const { return impl_->loadsWithDriverActive.load(); }

}  // namespace kvx3sim
