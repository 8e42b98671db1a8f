// The simulated FPGA manager: a watcher thread answers each image name written to "firmware"
// by changing the board's design (register 50, the programmed bit and the build stamps) and the
// manager's "state".
#include "kvx3sim/fpgamanager.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

struct FpgaManager::Impl {
    std::string root;    // the platform root
    std::string folder;  // the manager's files
    std::string simFolder;
    unsigned index = 0;
    int inotify = -1;
    int stopPipe[2] = {-1, -1};
    std::atomic<uint32_t> loads{0};
    std::atomic<uint32_t> loadsWithDriverActive{0};
    std::thread thread;

    ~Impl() {
        if (stopPipe[1] >= 0 && ::write(stopPipe[1], "x", 1) < 0) {
            // the thread also ends when the pipe closes
        }
        if (thread.joinable())
            thread.join();
        for (int fd : {inotify, stopPipe[0], stopPipe[1]})
            if (fd >= 0)
                ::close(fd);
    }

    // Sleeps up to `ms`; false when asked to stop meanwhile.
    bool Pause(uint32_t ms) {
        pollfd p{stopPipe[0], POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(ms)) == 0;
    }

    void SetState(const char* state) { WriteWhole(folder + "/state", std::string(state) + "\n"); }

    // Answers one write of "firmware"; counted once answered.
    void Load() {
        Answer();
        loads.fetch_add(1);
    }

    void Answer() {
        // "write" first, before anything slow: a loader reading the state right after its
        // write must not see the previous design's "operating".
        SetState("write");
        std::ifstream in(folder + "/firmware");
        std::stringstream text;
        text << in.rdbuf();
        const std::string image = Trimmed(text.str());
        const int design = FpgaDesignOfImage(image);
        if (design < 0) {
            // The kernel finds no such image: the FPGA keeps the design it has.
            SetState("firmware request error");
            return;
        }
        auto board = Board::Open(simFolder, index);
        if (board && !board->Bitstream().suspended)
            loadsWithDriverActive.fetch_add(1);
        // Configuring: the FPGA holds no design until the load has succeeded.
        if (board)
            board->Poke(kRegFlashProgram, 0, kFpgaProgrammedBit, 0);
        const FpgaManagerBehaviour behaviour = GetFpgaManagerBehaviour(simFolder, index);
        if (behaviour.delayMs && !Pause(behaviour.delayMs))
            return;
        if (behaviour.mode == FpgaManagerMode::NeverOperating) {
            SetState("write error");
            return;
        }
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
        SetState("operating");
    }

    void Run() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p[2] = {{inotify, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (p[1].revents)
                return;
            const ssize_t got = ::read(inotify, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            bool firmwareWritten = false;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len && std::strcmp(e->name, "firmware") == 0)
                    firmwareWritten = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (firmwareWritten)
                Load();
        }
    }
};

std::unique_ptr<FpgaManager> FpgaManager::Start(const std::string& platformRoot,
                                                const std::string& simFolder, unsigned index,
                                                std::string* error) {
    auto impl = std::make_unique<Impl>();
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
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->Run(); });
    return std::unique_ptr<FpgaManager>(new FpgaManager(std::move(impl)));
}

FpgaManager::FpgaManager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FpgaManager::~FpgaManager() = default;

uint32_t FpgaManager::Loads() const { return impl_->loads.load(); }

uint32_t FpgaManager::LoadsWithDriverActive() const { return impl_->loadsWithDriverActive.load(); }

}  // namespace kvx3sim
