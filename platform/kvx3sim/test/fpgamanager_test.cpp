// The FPGA manager's files and their watcher, and the die temperature of the system monitor,
// through the test API and the control program.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "kvx3sim/fpgamanager.h"
#include "simfixture.h"

namespace simtest {
namespace {

class FpgaManagerTest : public SimBoardTest {
protected:
    void SetUp() override {
        SimBoardTest::SetUp();
        root_ = folder_ + "/root";
        manager_ = kvx3sim::FpgaManagerFolder(root_);
    }
    std::string Tool(const std::string& args) {
        return Run(std::string(KVX3SIM_TOOL) + " -d " + folder_ + " " + args);
    }
    std::string Read(const char* file) {
        std::ifstream in(manager_ + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Load(const std::string& name) {
        std::ofstream(manager_ + "/firmware", std::ios::trunc) << name << "\n";
    }
    // Waits until "state" reads `state` (with its new line); up to 10 s, since the watcher
    // thread may be scheduled late on a loaded machine.
    bool StateBecomes(const std::string& state) {
        for (int i = 0; i < 2000; ++i) {
            if (Read("state") == state + "\n")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Starts the control program's manager of board 0 and waits (up to 20 s) for its ready
    // line; its pid, or -1.
    pid_t StartManagerProcess() {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(KVX3SIM_TOOL, KVX3SIM_TOOL, "-d", folder_.c_str(), "fpga", "0", root_.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        pollfd p{out[0], POLLIN, 0};
        char buffer[256];
        while (pid > 0 && said.find("ready\n") == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            said.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
        if (pid > 0 && said.find("ready\n") == std::string::npos) {
            ADD_FAILURE() << "the manager did not start: " << said;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return pid;
    }
    // Stops it; true when it ended normally.
    static bool StopManagerProcess(pid_t pid) {
        int status = 0;
        return ::kill(pid, SIGTERM) == 0 && ::waitpid(pid, &status, 0) == pid &&
               WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    uint32_t BoardId() {
        uint32_t id = 0;
        EXPECT_TRUE(board_->Peek(50, id));
        return id;
    }

    std::string root_;
    std::string manager_;
};

TEST_F(FpgaManagerTest, LoadsSetTheDesignAndTheStateByMode) {
    auto manager = kvx3sim::FpgaManager::Start(root_, folder_, 0);
    ASSERT_TRUE(manager);
    EXPECT_EQ(Read("state"), "operating\n");
    EXPECT_EQ(Read("flags"), "0\n");

    // The programmed bit (register 17 bit 9): set by a load that ends with a design, clear
    // after one that fails, untouched by a name the kernel does not find.
    struct Case {
        kvx3sim::FpgaManagerMode mode;
        const char* image;
        const char* state;
        uint32_t id;
        bool programmed;
    } const cases[] = {
        {kvx3sim::FpgaManagerMode::Normal, "tavo_ve_cfg6.sbt", "operating", 0x10922406, true},
        {kvx3sim::FpgaManagerMode::NativeId, "tavo_3dlut.sbt", "operating", 0x10798404, true},
        {kvx3sim::FpgaManagerMode::WrongId, "tavo_ve_cfg7.sbt", "operating", 0x10922400, true},
        {kvx3sim::FpgaManagerMode::NeverOperating, "tavo_ve_cfg1.sbt", "write error", 0x10922400, false},
        {kvx3sim::FpgaManagerMode::Normal, "another.sbt", "firmware request error", 0x10922400, false},
        {kvx3sim::FpgaManagerMode::Normal, "tavo_ve_cfg1.sbt", "operating", 0x10922401, true},
        {kvx3sim::FpgaManagerMode::Normal, "another.sbt", "firmware request error", 0x10922401, true},
    };
    uint32_t loads = 0;
    for (const Case& c : cases) {
        kvx3sim::FpgaManagerBehaviour behaviour;
        behaviour.mode = c.mode;
        ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(folder_, 0, behaviour));
        Load(c.image);
        ++loads;
        for (int i = 0; i < 2000 && manager->Loads() < loads; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(StateBecomes(c.state)) << c.image << ": " << Read("state");
        EXPECT_EQ(BoardId(), c.id) << c.image;
        uint32_t programmed = 0;
        ASSERT_TRUE(board_->Peek(17, programmed, 0x200, 9));
        EXPECT_EQ(programmed, c.programmed ? 1u : 0u) << c.image;
    }
    // No driver was suspended around these loads of the five known designs.
    EXPECT_EQ(manager->LoadsWithDriverActive(), 5u);
}

TEST_F(FpgaManagerTest, ControlProgramAnswersLoadsUntilStopped) {
    EXPECT_EQ(Tool("fpgamode 0 never"), "");
    EXPECT_EQ(kvx3sim::GetFpgaManagerBehaviour(folder_, 0).mode,
              kvx3sim::FpgaManagerMode::NeverOperating);
    EXPECT_EQ(Tool("fpgamode 0 normal 30"), "");
    EXPECT_EQ(kvx3sim::GetFpgaManagerBehaviour(folder_, 0).delayMs, 30u);
    EXPECT_NE(Tool("fpgamode 0 sometimes"), "");

    const pid_t pid = StartManagerProcess();
    ASSERT_GT(pid, 0);
    Load("tavo_ve_cfg3.sbt");
    EXPECT_TRUE(StateBecomes("operating"));
    EXPECT_EQ(BoardId(), 0x10922403u);
    EXPECT_TRUE(StopManagerProcess(pid));
}

// The kernel's manager takes a write of "firmware" synchronously. While the watcher cannot run
// (its process stopped), a writer's open waits for it; once the write has returned, "state"
// reads "write" until the load ends, never the previous design's "operating".
// An opener that breaks the lease and never gets its file (here: an open that does not wait
// for the lease; likewise a writer killed while its open was held back) writes nothing: the
// state comes back to what it was, and the next write loads as usual.
TEST_F(FpgaManagerTest, AnOpenerThatNeverWritesLeavesTheStateAsItWas) {
    auto manager = kvx3sim::FpgaManager::Start(root_, folder_, 0);
    ASSERT_TRUE(manager);
    ASSERT_EQ(Read("state"), "operating\n");
    const std::string firmware = manager_ + "/firmware";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(firmware.c_str(), O_WRONLY | O_NONBLOCK);
        ::_exit(fd < 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the open did not meet the lease";
    EXPECT_TRUE(StateBecomes("write")) << Read("state");
    EXPECT_TRUE(StateBecomes("operating")) << Read("state");
    EXPECT_EQ(manager->Loads(), 0u);

    Load("tavo_ve_cfg2.sbt");
    for (int i = 0; i < 2000 && manager->Loads() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(manager->Loads(), 1u);
    EXPECT_TRUE(StateBecomes("operating")) << Read("state");
    EXPECT_EQ(BoardId(), 0x10922402u);
}

TEST_F(FpgaManagerTest, AWriteOfFirmwareReturnsOnlyOnceTheManagerHasTakenIt) {
    // A load that lasts until the manager is stopped.
    EXPECT_EQ(Tool("fpgamode 0 normal 600000"), "");
    const pid_t pid = StartManagerProcess();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));

    std::atomic<bool> written{false};
    std::thread writer([&] {
        Load("tavo_ve_cfg2.sbt");
        written = true;
    });
    // A third of a second in which the stopped manager cannot take the write.
    for (int i = 0; i < 60 && !written; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool returnedWhileStopped = written;
    const std::string stateWhileStopped = Read("state");
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    writer.join();
    EXPECT_FALSE(returnedWhileStopped) << "state then: " << stateWhileStopped;
    EXPECT_EQ(Read("state"), "write\n");
    EXPECT_EQ(BoardId(), 0x10922400u) << "the load has not ended";
    EXPECT_TRUE(StopManagerProcess(pid));
}

// A manager that starts shows what the card holds, never a "write" that an earlier manager's
// process left: killed inside a load, the FPGA holds no design ("unknown") until the next load;
// on a card that holds one (a board made afresh under the old files) it shows "operating".
TEST_F(FpgaManagerTest, AManagerThatStartsShowsWhatTheCardHolds) {
    // A load that lasts until its manager ends.
    EXPECT_EQ(Tool("fpgamode 0 normal 600000"), "");
    pid_t pid = StartManagerProcess();
    ASSERT_GT(pid, 0);
    Load("tavo_ve_cfg2.sbt");
    // Inside the load: the FPGA holds no design.
    uint32_t programmed = 1;
    for (int i = 0; i < 2000 && programmed; ++i) {
        ASSERT_TRUE(board_->Peek(17, programmed, 0x200, 9));
        if (programmed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(programmed, 0u);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);

    struct Case {
        const char* what;
        bool programmed;
        const char* state;
    } const cases[] = {
        {"killed inside a load", false, "unknown"},
        {"the card programmed behind the files", true, "operating"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Read("state"), "write\n") << c.what;
        ASSERT_TRUE(board_->Poke(17, c.programmed ? 0x200 : 0, 0x200, 0));
        pid = StartManagerProcess();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Read("state"), std::string(c.state) + "\n") << c.what;
        // The next load is answered as usual.
        EXPECT_EQ(Tool("fpgamode 0 normal 0"), "");
        Load("tavo_ve_cfg5.sbt");
        EXPECT_TRUE(StateBecomes("operating")) << c.what << ": " << Read("state");
        EXPECT_EQ(BoardId(), 0x10922405u) << c.what;
        EXPECT_TRUE(StopManagerProcess(pid));
        // "write" left behind again, as by a manager ended inside a load.
        std::ofstream(manager_ + "/state", std::ios::trunc) << "write\n";
    }
}

// Quick loads one after the other, the writer and the watcher on one processor: the watcher,
// woken by the close of a write, answers it before the writer's close has let the file go.
// Each load still ends with its outcome.
TEST_F(FpgaManagerTest, QuickLoadsEachEndWithTheirOutcome) {
    cpu_set_t previous;
    ASSERT_EQ(::sched_getaffinity(0, sizeof previous, &previous), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &previous)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    {
        std::string error;
        auto manager = kvx3sim::FpgaManager::Start(root_, folder_, 0, &error);
        ASSERT_TRUE(manager) << error;
        // Beside writes that the file system must put on disk: a close that lets its file go
        // only once the blocks of what it wrote are allocated is slow then.
        std::atomic<bool> done{false};
        std::thread disk([&] {
            const std::string path = folder_ + "/busy";
            std::string block(64 * 1024, 'x');
            while (!done) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0)
                    break;
                if (::write(fd, block.data(), block.size()) < 0 || ::fsync(fd) != 0) {
                    ::close(fd);
                    break;
                }
                ::close(fd);
            }
        });
        constexpr int kLoads = 200;
        int hung = 0;
        for (int n = 0; n < kLoads && hung == 0; ++n) {
            Load(n % 2 ? "tavo_3dlut.sbt" : "tavo_ve_cfg3.sbt");
            // "write" until the outcome, which a load of no delay shows within moments.
            bool ended = false;
            for (int i = 0; i < 400 && !ended; ++i) {
                ended = Read("state") == "operating\n";
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (!ended)
                ++hung;
            EXPECT_TRUE(ended) << "load " << n << " still reads " << Read("state");
        }
        done = true;
        disk.join();
        EXPECT_EQ(manager->Loads(), static_cast<uint32_t>(kLoads)) << "one load a write";
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof previous, &previous), 0);
}

// A ".bit" header: preamble, the 'a'-'d' fields (each a key, a big-endian length, the bytes),
// the 'e' program size and a program that starts with `pad` bytes before the sync word.
std::string BitfileHeader(const std::string& design, const std::string& date, const std::string& time,
                          size_t pad = 16) {
    std::string out("\x00\x09\x0F\xF0\x0F\xF0\x0F\xF0\x0F\xF0\x00\x00\x01", 13);
    auto field = [&](char key, const std::string& text) {
        const std::string bytes = text + '\0';
        out += key;
        out += char(bytes.size() >> 8);
        out += char(bytes.size() & 0xFF);
        out += bytes;
    };
    field('a', design);
    field('b', "xczu7ev-ffvc1156-2-e");
    field('c', date);
    field('d', time);
    const std::string program = std::string(pad, '\xFF') + "\xFF\xFF\xFF\xFF\xAA\x99\x55\x66" + std::string(64, '\x20');
    out += 'e';
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((program.size() >> shift) & 0xFF);
    return out + program;
}

TEST_F(FpgaManagerTest, BitfileHeadersGiveTheStampsOrLeaveThemToTheSetting) {
    const std::string good = BitfileHeader("tavo_ve_cfg4;UserID=0x05041A07;Version=1", "2026/03/14", "10:20:30");
    struct Case {
        const char* what;
        std::string bytes;
        bool parses;
        uint32_t date, time, userId, revision;
    } const cases[] = {
        {"good", good, true, 0x20260314, 0x00102030, 0x05041A07, 0x07},
        {"user ID in another case, no 0x", BitfileHeader("d_x;userid=1a2b", "2025/12/31", "23:59:59"), true,
         0x20251231, 0x00235959, 0x1A2B, 0x2B},
        {"no user ID", BitfileHeader("tavo_3dlut;Version=2", "2026/01/02", "03:04:05"), true, 0x20260102,
         0x00030405, 0, 0x44},
        {"sync word 999 bytes in", BitfileHeader("tavo_3dlut", "2026/01/02", "03:04:05", 999), true,
         0x20260102, 0x00030405, 0, 0x44},
        {"sync word 1000 bytes in", BitfileHeader("tavo_3dlut", "2026/01/02", "03:04:05", 1000), false, 0, 0, 0, 0},
        {"date with dashes", BitfileHeader("tavo_3dlut", "2026-01-02", "03:04:05"), false, 0, 0, 0, 0},
        {"time without colons", BitfileHeader("tavo_3dlut", "2026/01/02", "03.04.05"), false, 0, 0, 0, 0},
        {"two user IDs", BitfileHeader("a_b;UserID=1;USERID=2", "2026/01/02", "03:04:05"), false, 0, 0, 0, 0},
        {"bad hex", BitfileHeader("a_b;UserID=0x12g4", "2026/01/02", "03:04:05"), false, 0, 0, 0, 0},
        {"no design name", BitfileHeader(";UserID=0x1", "2026/01/02", "03:04:05"), false, 0, 0, 0, 0},
        {"preamble only", good.substr(0, 13), false, 0, 0, 0, 0},
        {"cut in the time", good.substr(0, good.find("10:20") + 3), false, 0, 0, 0, 0},
        {"not a bitfile", std::string(600, 'x'), false, 0, 0, 0, 0},
    };
    const std::string path = folder_ + "/image.bit";
    kvx3sim::FpgaDesignStamp before;
    before.date = 0x20200101;
    before.time = 0x00111111;
    before.userId = 0x99;
    before.revision = 0x44;
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        kvx3sim::FpgaDesignStamp stamp = before;
        EXPECT_EQ(kvx3sim::ReadBitfileStamp(path, stamp), c.parses) << c.what;
        const kvx3sim::FpgaDesignStamp expected =
            c.parses ? kvx3sim::FpgaDesignStamp{c.date, c.time, c.userId, c.revision} : before;
        EXPECT_EQ(stamp.date, expected.date) << c.what;
        EXPECT_EQ(stamp.time, expected.time) << c.what;
        EXPECT_EQ(stamp.userId, expected.userId) << c.what;
        EXPECT_EQ(stamp.revision, expected.revision) << c.what;
    }
    kvx3sim::FpgaDesignStamp untouched = before;
    EXPECT_FALSE(kvx3sim::ReadBitfileStamp(folder_ + "/none.bit", untouched));
    EXPECT_EQ(untouched.date, before.date);
}

TEST_F(FpgaManagerTest, LoadsStampTheRegistersFromTheImageOrTheSetting) {
    const std::string images = kvx3sim::FpgaImageFolder(root_ + "/");
    EXPECT_EQ(images, root_ + "/lib/firmware");
    ASSERT_EQ(std::system(("mkdir -p '" + images + "'").c_str()), 0);
    std::ofstream(images + "/tavo_ve_cfg2.sbt", std::ios::binary)
        << BitfileHeader("tavo_ve_cfg2;UserID=0x05021A03", "2026/03/14", "10:20:30");
    std::ofstream(images + "/tavo_ve_cfg3.sbt", std::ios::binary) << "no header here";
    // The setting through the control program.
    EXPECT_EQ(Tool("fpgastamp 0 0x20251102 0x235958 0 0x3d"), "");
    EXPECT_EQ(Tool("fpgastamp 0"), "date 0x20251102 time 0x00235958 userid 0x00000000 revision 0x3D\n");
    EXPECT_NE(Tool("fpgastamp 0 0x20251102"), "");
    EXPECT_NE(Tool("fpgastamp 0 1 2 3 0x100"), "");

    auto manager = kvx3sim::FpgaManager::Start(root_, folder_, 0);
    ASSERT_TRUE(manager);
    struct Case {
        const char* image;
        uint32_t date, time, userId, revision;
    } const cases[] = {
        {"tavo_ve_cfg2.sbt", 0x20260314, 0x00102030, 0x05021A03, 0x03},
        {"tavo_ve_cfg3.sbt", 0x20251102, 0x00235958, 0, 0x3D},  // no header: the setting
        {"tavo_ve_cfg5.sbt", 0x20251102, 0x00235958, 0, 0x3D},  // no file: the setting
    };
    uint32_t loads = 0;
    for (const Case& c : cases) {
        Load(c.image);
        ++loads;
        for (int i = 0; i < 2000 && manager->Loads() < loads; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(StateBecomes("operating")) << c.image;
        uint32_t date = 0, time = 0, userId = 0, revision = 0, dma = 0;
        ASSERT_TRUE(board_->Peek(88, date));
        ASSERT_TRUE(board_->Peek(89, time));
        ASSERT_TRUE(board_->Peek(195, userId));
        ASSERT_TRUE(board_->Peek(48, revision, 0xFF00, 8));
        EXPECT_EQ(date, c.date) << c.image;
        EXPECT_EQ(time, c.time) << c.image;
        EXPECT_EQ(userId, c.userId) << c.image;
        EXPECT_EQ(revision, c.revision) << c.image;
        // the reference status of register 48 stays the board's
        ASSERT_TRUE(board_->Peek(48, dma, 0x0F000000, 24));
        EXPECT_EQ(dma, 0u) << c.image;
    }
}

TEST_F(FpgaManagerTest, DieTemperatureIsTheNearestSystemMonitorCode) {
    struct Case {
        double celsius;
        uint32_t code;
    } const cases[] = {{-279.4265768, 0}, {42.775459, 650}, {67.560231, 700},
                       {227.669858, 1023}, {45.0, 654}};
    for (const Case& c : cases) {
        ASSERT_TRUE(board_->SetDieTemperature(c.celsius)) << c.celsius;
        uint32_t code = 0;
        ASSERT_TRUE(board_->Peek(119, code, 0xFFC0, 6));
        EXPECT_EQ(code, c.code) << c.celsius;
    }
    EXPECT_FALSE(board_->SetDieTemperature(-300.0));
    EXPECT_FALSE(board_->SetDieTemperature(228.0));
    EXPECT_EQ(Tool("temp 0 97"), "");
    EXPECT_NEAR(board_->DieTemperature(), 97.0, 0.25);
    EXPECT_NE(Tool("temp 0 500").find("outside"), std::string::npos);
    EXPECT_NE(Tool("temp 0 warm"), "");
}

}  // namespace
}  // namespace simtest
