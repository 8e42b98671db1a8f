// The FPGA manager's files and their watcher, and the die temperature of the system monitor,
// through the test API and the control program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    struct Case {
        kvx3sim::FpgaManagerMode mode;
        const char* image;
        const char* state;
        uint32_t id;
    } const cases[] = {
        {kvx3sim::FpgaManagerMode::Normal, "tavo_ve_cfg6.sbt", "operating", 0x10922406},
        {kvx3sim::FpgaManagerMode::NativeId, "tavo_3dlut.sbt", "operating", 0x10798404},
        {kvx3sim::FpgaManagerMode::WrongId, "tavo_ve_cfg7.sbt", "operating", 0x10922400},
        {kvx3sim::FpgaManagerMode::NeverOperating, "tavo_ve_cfg1.sbt", "write error", 0x10922400},
        {kvx3sim::FpgaManagerMode::Normal, "another.sbt", "firmware request error", 0x10922400},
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
    }
    // No driver was suspended around these loads of the four known designs.
    EXPECT_EQ(manager->LoadsWithDriverActive(), 4u);
}

TEST_F(FpgaManagerTest, ControlProgramAnswersLoadsUntilStopped) {
    EXPECT_EQ(Tool("fpgamode 0 never"), "");
    EXPECT_EQ(kvx3sim::GetFpgaManagerBehaviour(folder_, 0).mode,
              kvx3sim::FpgaManagerMode::NeverOperating);
    EXPECT_EQ(Tool("fpgamode 0 normal 30"), "");
    EXPECT_EQ(kvx3sim::GetFpgaManagerBehaviour(folder_, 0).delayMs, 30u);
    EXPECT_NE(Tool("fpgamode 0 sometimes"), "");

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(KVX3SIM_TOOL, KVX3SIM_TOOL, "-d", folder_.c_str(), "fpga", "0", root_.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 400 && Read("state").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The watch may start a moment after the files exist: load until the board answers.
    bool answered = false;
    for (int i = 0; i < 20 && !answered; ++i) {
        Load("tavo_ve_cfg3.sbt");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answered = BoardId() == 0x10922403;
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(StateBecomes("operating"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
