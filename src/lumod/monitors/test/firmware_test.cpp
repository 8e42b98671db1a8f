// The FPGA image loader on the simulated board's FPGA manager: each case checks the result,
// the design the loader believes loaded, what reached "flags" and "firmware", the board's
// suspend and resume messages and how often the manager's state was read.
#include "monitorfixture.h"

#include "TavoFirmware.h"
#include "fpgaloadmark.h"

#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kUntouched = "untouched\n";
constexpr uint32_t kNotFound = 0xFFFFFFFF;

struct LoadCase {
    const char* name;
    uint32_t model;                  // the design the board powers up with
    kvx3sim::FpgaManagerMode mode;
    uint32_t delayMs;
    bool reload;                     // reloadBitfile instead of loadBitfile(id, force)
    uint32_t id;
    bool force;
    bool firmwareUnwritable;
    bool result;
    uint32_t loaded;                 // loadedDevice() afterwards
    uint32_t boardId;                // register 50 afterwards
    const char* flags;               // what "flags" holds afterwards
    const char* firmware;
    uint32_t driverMessages;         // suspend and resume messages the board had
    int statePolls;                  // "fpga state" lines: none for 0, else at least this many
                                     // (a loaded machine's manager may answer a poll late)
    const char* line;                // a line the load logs, or null
    const char* told;                // what the user is told (its beginning), or null
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

using M = kvx3sim::FpgaManagerMode;

const LoadCase kCases[] = {
    {"loaded design, no force", 0x10922400, M::Normal, 0, false, 0x10922400, false, false,
     true, 0x10922400, 0x10922400, kUntouched, kUntouched, 0, 0, nullptr, nullptr},
    {"card-native id of a Velia build", 0x10922400, M::Normal, 0, false, 0x10798405, false, false,
     true, 0x10922401, 0x10922401, "0\n", "tavo_ve_cfg1.sbt\n", 2, 1, "bitfile load complete",
     nullptr},
    {"loaded design, forced", 0x10922400, M::Normal, 0, false, 0x10922400, true, false,
     true, 0x10922400, 0x10922400, "0\n", "tavo_3dlut.sbt\n", 2, 1, "bitfile load complete",
     nullptr},
    {"reload of the loaded design", 0x10922405, M::Normal, 0, true, 0, false, false,
     true, 0x10922405, 0x10922405, "0\n", "tavo_ve_cfg5.sbt\n", 2, 1, "bitfile load complete",
     nullptr},
    {"id outside both ranges", 0x10922400, M::Normal, 0, false, 0x10922499, false, false,
     false, 0x10922400, 0x10922400, kUntouched, kUntouched, 0, 0, nullptr, nullptr},
    {"reload without a product form", 0x10922499, M::Normal, 0, true, 0, false, false,
     false, kNotFound, 0x10922499, kUntouched, kUntouched, 0, 0, nullptr, nullptr},
    {"card reports the card-native id", 0x10922400, M::NativeId, 0, false, 0x10922403, false,
     false, true, 0x10922403, 0x10798407, "0\n", "tavo_ve_cfg3.sbt\n", 2, 1,
     "bitfile load complete", nullptr},
    {"manager slow to finish", 0x10922400, M::Normal, 250, false, 0x10922407, false, false,
     true, 0x10922407, 0x10922407, "0\n", "tavo_ve_cfg7.sbt\n", 2, 3, "bitfile load complete",
     nullptr},
    {"never operating", 0x10922400, M::NeverOperating, 0, false, 0x10922402, false, false,
     false, kNotFound, 0x10922400, "0\n", "tavo_ve_cfg2.sbt\n", 2, 5,
     "timeout waiting for bitfile load complete",
     "The FPGA design load failed and is tried again, try 1: the FPGA manager ended the load of "
     "tavo_ve_cfg2.sbt with \"write error\". If it goes on failing, restart the unit."},
    {"another design after the load", 0x10922400, M::WrongId, 0, false, 0x10922401, false, false,
     false, 0x10922402, 0x10922402, "0\n", "tavo_ve_cfg1.sbt\n", 2, 1, "unexpected loaded device",
     "The FPGA design load failed and is tried again, try 1: the card shows design 0x10922402 "
     "after the load of tavo_ve_cfg1.sbt."},
    {"firmware file cannot be written", 0x10922400, M::Normal, 0, false, 0x10922404, false, true,
     false, 0x10922400, 0x10922400, "0\n", nullptr, 2, 0, "command failed",
     "The FPGA design load failed and is tried again, try 1: the write of the FPGA manager's "},
};

class Loader : public MonitorBoard, public ::testing::WithParamInterface<LoadCase>
{
};

} // namespace

TEST_P(Loader, LoadsOrFailsCleanly)
{
    const LoadCase& c = GetParam();
    makeBoard(c.model);
    kvx3sim::FpgaManagerBehaviour behaviour;
    behaviour.mode = c.mode;
    behaviour.delayMs = c.delayMs;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, behaviour));
    setManagerFile("flags", kUntouched);
    setManagerFile("firmware", kUntouched);
    // The manager answers that write too ("firmware request error"): before the load, which
    // would otherwise wait for it.
    for (int i = 0; i < 2000 && managerFile("state") == "write\n"; ++i)
        QThread::msleep(5);
    const std::string firmwarePath = kvx3sim::FpgaManagerFolder(_root) + "/firmware";
    if (c.firmwareUnwritable) {
        // A folder in its place: no write reaches it, not even as root.
        ASSERT_EQ(std::remove(firmwarePath.c_str()), 0);
        ASSERT_EQ(::mkdir(firmwarePath.c_str(), 0755), 0);
    }

    // A load that ends may be answered late on a loaded machine: up to 30 s. The one that
    // never ends gives up after the fixture's half second.
    const int pollLimit = c.mode == M::NeverOperating ? 5 : 300;
    ::setenv("LUMOD_FPGA_STATE_POLLS", std::to_string(pollLimit).c_str(), 1);
    TavoFirmware loader({{"device", 0}});
    ASSERT_TRUE(loader.initialize());
    QStringList told;
    loader.setLoadTroubleReport([&told](const QString& text, bool) { told << text; });
    _board->ResetCounters();
    clearLines();
    const bool result = c.reload ? loader.reloadBitfile() : loader.loadBitfile(KVX3DeviceID(c.id), c.force);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(static_cast<uint32_t>(loader.loadedDevice()), c.loaded);
    EXPECT_EQ(peek(50), c.boardId);
    EXPECT_EQ(managerFile("flags"), c.flags);
    if (c.firmware) {
        EXPECT_EQ(managerFile("firmware"), c.firmware);
    }
    const kvx3sim::BitstreamState bitstream = _board->Bitstream();
    EXPECT_EQ(bitstream.loads, c.driverMessages);
    EXPECT_EQ(bitstream.suspended, 0u) << "the driver must end resumed";
    EXPECT_EQ(_manager->LoadsWithDriverActive(), 0u) << "the FPGA is loaded only while suspended";
    if (c.driverMessages) {
        EXPECT_EQ(bitstream.lastFlags, 128u) << "the last driver message resumes";
    }
    if (c.statePolls == 0) {
        EXPECT_EQ(logged("fpga state"), 0);
    } else {
        EXPECT_GE(logged("fpga state"), c.statePolls);
        // Readings of "write", a load still running, are waited through and not counted.
        const int writing = logged("fpga state write") - logged("fpga state write error");
        EXPECT_LE(logged("fpga state") - writing, pollLimit);
    }
    if (c.line) {
        EXPECT_EQ(logged(c.line), 1) << c.line;
    }
    if (c.told) {
        ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
        EXPECT_TRUE(told[0].startsWith(c.told)) << told[0].toStdString();
    } else {
        EXPECT_EQ(told, QStringList());
    }
    // Nothing is logged when the id has no product form or the design is there already.
    if (c.driverMessages == 0) {
        EXPECT_EQ(logged("bitfile load start"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Loader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(LoaderIds, ProductAndCardNativeForms)
{
    struct Row {
        uint32_t id, product, native;
    } const rows[] = {
        {0x10922400, 0x10922400, 0x10798404}, {0x10922407, 0x10922407, 0x1079840B},
        {0x10798404, 0x10922400, 0x10798404}, {0x1079840B, 0x10922407, 0x1079840B},
        {0x10798403, kNotFound, kNotFound},   {0x1079840C, kNotFound, kNotFound},
        {0x10922408, kNotFound, kNotFound},   {0x10922499, kNotFound, kNotFound},
        {kNotFound, kNotFound, kNotFound},    {0, kNotFound, kNotFound},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<uint32_t>(TavoFirmware::tavoDeviceID(KVX3DeviceID(r.id))), r.product)
            << std::hex << r.id;
        EXPECT_EQ(static_cast<uint32_t>(TavoFirmware::pexaDeviceID(KVX3DeviceID(r.id))), r.native)
            << std::hex << r.id;
    }
}

TEST_F(MonitorBoard, LoaderWithoutACardFailsToInitialize)
{
    std::system(("rm -rf '" + _sim + "/board0'").c_str());
    TavoFirmware loader({{"device", 0}});
    EXPECT_FALSE(loader.initialize());
    EXPECT_EQ(logged("open failed"), 1);
    EXPECT_EQ(static_cast<uint32_t>(loader.loadedDevice()), kNotFound);
    EXPECT_FALSE(loader.loadBitfile(DEVICE_ID_TAVO_VE1, false));
}

// A load that takes longer than the state polls is waited for while the manager reads
// "write", and so is one that outlasts the load wait: it is logged as overdue, never given up
// nor written again, and judged by what the manager and the card say at its end. A request
// that comes while the manager still writes an earlier load waits for that one first.
TEST_F(MonitorBoard, LoaderWaitsOutALongLoadAndGoesByTheDesignTheCardShows)
{
    // The fixture's 5 polls of 100 ms: half a second.
    kvx3sim::FpgaManagerBehaviour slow;
    slow.delayMs = 1500;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, slow));
    {
        TavoFirmware loader({{"device", 0}});
        ASSERT_TRUE(loader.initialize());
        EXPECT_TRUE(loader.loadBitfile(DEVICE_ID_TAVO_VE3, false));
        EXPECT_EQ(static_cast<uint32_t>(loader.loadedDevice()), 0x10922403u);
        EXPECT_EQ(peek(50), 0x10922403u);
        EXPECT_EQ(logged("timeout waiting for bitfile load complete"), 0);
        EXPECT_GT(logged("fpga state"), 5);
    }

    ::setenv("LUMOD_FPGA_LOAD_WAIT_MS", "200", 1);
    TavoFirmware impatient({{"device", 0}});
    ::unsetenv("LUMOD_FPGA_LOAD_WAIT_MS");
    ASSERT_TRUE(impatient.initialize());
    // Told after each load wait, each telling the same trouble as the one before but the first.
    QStringList told;
    QList<bool> same;
    impatient.setLoadTroubleReport([&](const QString& text, bool sameTrouble) {
        told << text;
        same << sameTrouble;
    });
    clearLines();
    const uint32_t before = _manager->Loads();
    EXPECT_TRUE(impatient.loadBitfile(DEVICE_ID_TAVO_3DLUT, false));
    EXPECT_EQ(logged("timeout waiting for bitfile load complete"), 0);
    EXPECT_GE(logged("fpga load still going in after"), 2);
    // Then, once, that it is over.
    ASSERT_EQ(told.size(), logged("fpga load still going in after") + 1);
    EXPECT_EQ(told.last(), "The FPGA design load is over: tavo_3dlut.sbt loaded.");
    EXPECT_FALSE(same.last());
    // The time told is the load's own when it was looked at: on a loaded machine a while past
    // the wait.
    const QRegularExpressionMatch after =
        QRegularExpression("^The FPGA design load has not ended after (\\d+) (ms|seconds?):").match(told[0]);
    ASSERT_TRUE(after.hasMatch()) << told[0].toStdString();
    EXPECT_GE(after.captured(1).toInt() * (after.captured(2) == "ms" ? 1 : 1000), 200) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(": the FPGA manager is still writing tavo_3dlut.sbt. It is waited for"))
        << told[0].toStdString();
    EXPECT_EQ(same.mid(0, 2), (QList<bool>{false, true}));
    EXPECT_EQ(logged("bitfile load complete"), 1);
    EXPECT_EQ(_manager->Loads() - before, 1u) << "one image for one request";
    EXPECT_EQ(peek(50), 0x10922400u);
    EXPECT_EQ(_board->Bitstream().suspended, 0u) << "the driver must end resumed";

    // A load going in when the request comes (another writer's) is waited for, not written
    // over; the design it leaves is the one asked for, so nothing more is written.
    std::ofstream(kvx3sim::FpgaManagerFolder(_root) + "/firmware", std::ios::trunc) << "tavo_ve_cfg3.sbt\n";
    clearLines();
    EXPECT_TRUE(impatient.loadBitfile(DEVICE_ID_TAVO_VE3, false));
    EXPECT_EQ(logged("a design load is still going in"), 1);
    EXPECT_EQ(logged("bitfile load start"), 1) << "the design remembered was another";
    EXPECT_EQ(_manager->Loads() - before, 3u) << "the other writer's load, then this one's";
    EXPECT_EQ(peek(50), 0x10922403u);
    EXPECT_EQ(static_cast<uint32_t>(impatient.loadedDevice()), 0x10922403u);
}

// Each failed try of a design is counted and told, as the same trouble until a load succeeds;
// the count starts again for another design and after a success. Once the card carries the
// design asked for, by a load or as it stands, the trouble is said to be over, once.
TEST_F(MonitorBoard, LoaderTellsEachFailedTryAndTheEndOfTheTrouble)
{
    TavoFirmware loader({{"device", 0}});
    ASSERT_TRUE(loader.initialize());
    QStringList told;
    loader.setLoadTroubleReport([&](const QString& text, bool sameTrouble) {
        // A trouble by its short form; its end whole.
        const QString over = TavoFirmware::kTroubleOverPrefix;
        told << QString("%1 %2").arg(sameTrouble ? "same" : "new",
                                     text.startsWith(over) ? text : text.section(':', 0, 0));
    });
    const struct {
        M mode;
        KVX3DeviceID design;
        bool loads;
    } steps[] = {
        {M::NeverOperating, DEVICE_ID_TAVO_VE1, false},
        {M::NeverOperating, DEVICE_ID_TAVO_VE1, false},
        {M::NeverOperating, DEVICE_ID_TAVO_VE1, false},
        {M::NeverOperating, DEVICE_ID_TAVO_VE2, false},
        {M::Normal, DEVICE_ID_TAVO_VE2, true},
        {M::Normal, DEVICE_ID_TAVO_VE3, true}, // no trouble before it: nothing told
        {M::NeverOperating, DEVICE_ID_TAVO_3DLUT, false},
        {M::Normal, DEVICE_ID_TAVO_3DLUT, true},
        // The card shows the next design after the load: the one asked next, held already.
        {M::WrongId, DEVICE_ID_TAVO_VE4, false},
        {M::WrongId, DEVICE_ID_TAVO_VE5, true},
    };
    for (const auto& step : steps) {
        kvx3sim::FpgaManagerBehaviour b;
        b.mode = step.mode;
        ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, b));
        EXPECT_EQ(loader.loadBitfile(step.design, false), step.loads) << std::hex << step.design;
    }
    const QString failed = "The FPGA design load failed and is tried again, try ";
    const QString over = "The FPGA design load is over: ";
    EXPECT_EQ(told, (QStringList{"new " + failed + "1", "same " + failed + "2", "same " + failed + "3",
                                 "same " + failed + "1", "new " + over + "tavo_ve_cfg2.sbt loaded after 2 tries.",
                                 "new " + failed + "1", "new " + over + "tavo_3dlut.sbt loaded after 2 tries.",
                                 "new " + failed + "1",
                                 "new " + over + "the card holds tavo_ve_cfg5.sbt, the design needed."}));
}

// A design the product does not know (a fallback or factory image) is no design of its own:
// the design remembered is loaded again. A card whose FPGA holds no design is loaded too.
TEST_F(MonitorBoard, LoaderReplacesAForeignDesign)
{
    TavoFirmware loader({{"device", 0}});
    ASSERT_TRUE(loader.initialize());
    for (uint32_t programmed : {0x200u, 0u}) {
        _board->Poke(50, programmed ? 0x12345678u : 0x10922400u);
        _board->Poke(17, programmed);
        clearLines();
        EXPECT_TRUE(loader.loadBitfile(DEVICE_ID_TAVO_3DLUT, false)) << programmed;
        EXPECT_EQ(logged("bitfile load complete"), 1) << programmed;
        EXPECT_EQ(peek(50), 0x10922400u);
        EXPECT_EQ(peek(17) & 0x200u, 0x200u);
    }
}

// The design-load mark belongs to the card it guards: board 0 of another simulation folder has
// a mark of its own, and the same folder however it is named shares one.
TEST_F(MonitorBoard, DesignLoadMarkIsTheCardsOwn)
{
    const std::string other = _folder + "/other";
    ASSERT_TRUE(kvx3sim::CreateBoard(other, 0, 0x10922400, kvx3sim::ClockMode::Stepped));
    const std::string alias = _folder + "/alias";
    ASSERT_EQ(::symlink(_sim.c_str(), alias.c_str()), 0);
    auto markOf = [](const std::string& sim, uint32_t index) {
        ::setenv("ORVU_KVX3_SIM", sim.c_str(), 1);
        return lumodmonitors::FpgaLoadMark::path(index);
    };
    // (simulation folder, card, whether its mark is board 0's of the test's folder)
    const struct {
        std::string sim;
        uint32_t index;
        bool same;
    } rows[] = {{_sim, 0, true}, {alias, 0, true}, {_sim + "/", 0, true}, {other, 0, false},
                {_sim, 1, false}};
    const QString own = markOf(_sim, 0);
    ASSERT_FALSE(own.isEmpty());
    for (const auto& r : rows)
        EXPECT_EQ(markOf(r.sim, r.index) == own, r.same) << r.sim << " " << r.index;

    // A load left marked on the other board is not this board's to recover.
    ::setenv("ORVU_KVX3_SIM", other.c_str(), 1);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const lumodmonitors::FpgaLoadMark mark(0, "tavo_ve_cfg1.sbt");
        ::_exit(0); // ends inside the load: the mark stays, unlocked
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::setenv("ORVU_KVX3_SIM", _sim.c_str(), 1);
    EXPECT_EQ(lumodmonitors::FpgaLoadMark::find(0).left, lumodmonitors::FpgaLoadMark::Left::None);
    ::setenv("ORVU_KVX3_SIM", other.c_str(), 1);
    const auto found = lumodmonitors::FpgaLoadMark::find(0);
    EXPECT_EQ(found.left, lumodmonitors::FpgaLoadMark::Left::Abandoned);
    EXPECT_EQ(found.image, "tavo_ve_cfg1.sbt");
    lumodmonitors::FpgaLoadMark::clearAbandoned(0);
    ::setenv("ORVU_KVX3_SIM", _sim.c_str(), 1);
}

#ifdef KVX3SIM_TOOL
// A manager that is late to take the write (its process stopped for a third of a second as the
// loader writes "firmware"): the loader ends its load on this load's outcome, never on the
// previous design's "operating".
TEST_F(MonitorBoard, LoaderEndsOnTheOutcomeOfItsOwnLoadWhenTheManagerIsLate)
{
    _manager.reset();  // the control program's manager answers instead
    kvx3sim::FpgaManagerBehaviour behaviour;
    behaviour.delayMs = 150;
    ASSERT_TRUE(kvx3sim::SetFpgaManagerBehaviour(_sim, 0, behaviour));
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(KVX3SIM_TOOL, KVX3SIM_TOOL, "-d", _sim.c_str(), "fpga", "0", _root.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char ready[64] = {};
    pollfd p{out[0], POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 20000), 0) << "the manager did not start";
    ASSERT_GT(::read(out[0], ready, sizeof ready - 1), 0);
    ::close(out[0]);
    ASSERT_NE(std::string(ready).find("ready"), std::string::npos) << ready;

    TavoFirmware loader({{"device", 0}});
    ASSERT_TRUE(loader.initialize());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    std::thread late([&] {
        for (int i = 0; i < 2000 && logged("load bitfile") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGCONT);
    });
    const bool result = loader.loadBitfile(KVX3DeviceID(0x10922406), false);
    late.join();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);

    EXPECT_TRUE(result);
    EXPECT_EQ(static_cast<uint32_t>(loader.loadedDevice()), 0x10922406u);
    EXPECT_EQ(peek(50), 0x10922406u);
    EXPECT_EQ(logged("bitfile load complete"), 1);
    EXPECT_EQ(logged("unexpected loaded device"), 0);
}
#endif
