// The card's identity and status on the simulated board as a programmed card shows them: the
// programmed bit around a design load through the FPGA manager, the active raster of the
// output, the build stamps of the loaded design, the PCI device ID and the mailbox lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "bitfilegen.h"
#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3sim/fpgamanager.h"

namespace {

class CardIdentityTest : public drivertest::CardRegisterTest
{
protected:
    void SetUp() override
    {
        CardRegisterTest::SetUp();
        mRoot = mDir.path() + "/root";
    }

    std::string managerFile(const char* name) const
    {
        return kvx3sim::FpgaManagerFolder(mRoot) + "/" + name;
    }

    std::string state() const
    {
        std::ifstream in(managerFile("state"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void load(const std::string& image) const
    {
        std::ofstream(managerFile("firmware"), std::ios::trunc) << image << "\n";
    }

    // Waits (up to 20 s: the watcher may be scheduled late on a loaded machine) for the
    // condition.
    template <typename Condition>
    static bool becomes(Condition condition)
    {
        for (int i = 0; i < 4000; ++i)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Loads the image through a fresh watcher and waits for its outcome. The manager counts a
    // load once answered and shows its outcome in "state" a moment later (once the writer has
    // let the file go), so the test waits for "state" to leave "write" as well.
    void loadAndWait(const std::string& image, const char* outcome)
    {
        auto manager = kvx3sim::FpgaManager::Start(mRoot, mFolder, 0);
        ASSERT_TRUE(manager);
        const uint32_t before = manager->Loads();
        load(image);
        ASSERT_TRUE(becomes([&] { return manager->Loads() > before && state() != "write\n"; })) << image;
        EXPECT_EQ(state(), std::string(outcome) + "\n") << image;
    }

    bitfilegen::TempDir mDir;
    std::string mRoot;
};

TEST_F(CardIdentityTest, ProgrammedAfterADesignLoadAndNotWhileItLoads)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    // Powered up with a design.
    EXPECT_TRUE(card.IsXilinxProgrammed());

    // A load in progress: held in its delay, the FPGA holds no design.
    kvx3sim::FpgaManagerBehaviour slow;
    slow.delayMs = 600000;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(mFolder, 0, slow));
    {
        auto manager = kvx3sim::FpgaManager::Start(mRoot, mFolder, 0);
        ASSERT_TRUE(manager);
        load("tavo_ve_cfg2.sbt");
        ASSERT_TRUE(becomes([&] { return !card.IsXilinxProgrammed(); }));
        EXPECT_EQ(state(), "write\n");
        EXPECT_FALSE(card.GetActiveFrameDimensions().IsValid());
    }  // the watcher ends, the load with it

    // A load that fails leaves no design; one that succeeds leaves its own.
    kvx3sim::FpgaManagerBehaviour failing;
    failing.mode = kvx3sim::FpgaManagerMode::NeverOperating;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(mFolder, 0, failing));
    loadAndWait("tavo_ve_cfg2.sbt", "write error");
    EXPECT_FALSE(card.IsXilinxProgrammed());
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(mFolder, 0, kvx3sim::FpgaManagerBehaviour()));
    loadAndWait("tavo_ve_cfg2.sbt", "operating");
    EXPECT_TRUE(card.IsXilinxProgrammed());
    EXPECT_EQ(card.GetDeviceID(), KVX3DeviceID(0x10922402));
    // An image the kernel does not find changes nothing.
    loadAndWait("missing.sbt", "firmware request error");
    EXPECT_TRUE(card.IsXilinxProgrammed());
}

TEST_F(CardIdentityTest, ActiveFrameDimensionsAreTheOutputRaster)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3VideoFormat format;
        uint32_t width, height;
    };
    for (const Case& c : {Case{KVX3_FORMAT_1080p_5000_A, 1920, 1080}, Case{KVX3_FORMAT_720p_5994, 1280, 720},
                          Case{KVX3_FORMAT_1080i_5000, 1920, 1080}, Case{KVX3_FORMAT_3840x2160p_2500, 3840, 2160}})
    {
        ASSERT_TRUE(card.SetVideoFormat(c.format, false, false, KVX3_CHANNEL1)) << c.format;
        KVX3FrameDimensions d;
        EXPECT_TRUE(card.GetActiveFrameDimensions(d, KVX3_CHANNEL1)) << c.format;
        EXPECT_EQ(d, KVX3FrameDimensions(c.width, c.height)) << c.format;
    }
}

TEST_F(CardIdentityTest, StampsAreTheLoadedDesignsOrTheBoardSetting)
{
    CKVX3Card card(0);
    // The power-up design's stamps are plausible ones.
    std::string date, time;
    EXPECT_TRUE(card.GetRunningFirmwareDate(date, time));

    // An image with a bitfile header: its date, time, user ID and bitfile version.
    const std::string images = kvx3sim::FpgaImageFolder(mRoot);
    ASSERT_EQ(std::system(("mkdir -p '" + images + "'").c_str()), 0);
    ASSERT_TRUE(bitfilegen::generate({bitfilegen::spec(images + "/tavo_ve_cfg4.sbt",
                                                       "\"design\": \"tavo_ve_cfg4;UserID=0x05041A07\", "
                                                       "\"date\": \"2026/03/14\", \"time\": \"10:20:30\"")}));
    loadAndWait("tavo_ve_cfg4.sbt", "operating");
    ASSERT_TRUE(card.GetRunningFirmwareDate(date, time));
    EXPECT_EQ(date, "2026/03/14");
    EXPECT_EQ(time, "10:20:30");
    uint32_t userID = 0;
    ASSERT_TRUE(card.GetRunningFirmwareUserID(userID));
    EXPECT_EQ(userID, 0x05041A07u);
    uint16_t revision = 0;
    ASSERT_TRUE(card.GetRunningFirmwareRevision(revision));
    EXPECT_EQ(revision, 0x07);
    EXPECT_EQ(card.GetPCIFPGAVersionString(), "7");

    // An image without a header takes the board's setting.
    kvx3sim::FpgaDesignStamp setting;
    setting.date = 0x20251102;
    setting.time = 0x00235958;
    setting.userId = 0;
    setting.revision = 0x3D;
    ASSERT_TRUE(kvx3sim::SetFpgaDesignStamp(mFolder, 0, setting));
    loadAndWait("tavo_ve_cfg5.sbt", "operating");
    ASSERT_TRUE(card.GetRunningFirmwareDate(date, time));
    EXPECT_EQ(date + " " + time, "2025/11/02 23:59:58");
    ASSERT_TRUE(card.GetRunningFirmwareUserID(userID));
    EXPECT_EQ(userID, 0u);
    EXPECT_EQ(card.GetPCIFPGAVersion(), 0x3D);
    // The stamps are the firmware's: driver writes leave them.
    ASSERT_TRUE(card.WriteRegister(88, 0x20300101));
    ASSERT_TRUE(card.GetRunningFirmwareDate(date, time));
    EXPECT_EQ(date, "2025/11/02");
}

TEST_F(CardIdentityTest, PciDeviceIdIsOneWithoutPeerToPeer)
{
    CKVX3Card card(0);
    uint32_t id = 0;
    ASSERT_TRUE(card.GetPCIDeviceID(id));
    EXPECT_NE(id, 0u);
    // The board refuses peer-to-peer transfers; the ID says so.
    EXPECT_FALSE(card.SupportsP2PTransfer());
    EXPECT_FALSE(card.SupportsP2PTarget());
}

TEST_F(CardIdentityTest, MailboxLockIsGrantedAndReleased)
{
    CKVX3Card card(0);
    EXPECT_TRUE(card.AcquireMailBoxLock());
    EXPECT_TRUE(card.AcquireMailBoxLock());  // already this process's
    EXPECT_EQ(peek(10459), uint32_t(getpid()));
    EXPECT_TRUE(card.ReleaseMailBoxLock());
    EXPECT_FALSE(card.ReleaseMailBoxLock());  // not held any more
    EXPECT_EQ(peek(10459), 0u);

    // Held by another running process: refused, and not ours to release; an abort breaks it.
    ASSERT_TRUE(mBoard->Poke(10459, uint32_t(getppid())));
    EXPECT_FALSE(card.AcquireMailBoxLock());
    EXPECT_FALSE(card.ReleaseMailBoxLock());
    EXPECT_EQ(peek(10459), uint32_t(getppid()));
    EXPECT_TRUE(card.AbortMailBoxLock());
    EXPECT_TRUE(card.AcquireMailBoxLock());

    // Held by a process that has ended: granted.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(mBoard->Poke(10459, uint32_t(child)));
    EXPECT_TRUE(card.AcquireMailBoxLock());
    EXPECT_TRUE(card.ReleaseMailBoxLock());
}

}  // namespace
