/*
 * Gives each test its own folder under /tmp, holding a simulated board and a manager's files, and
 * records what is logged while the test runs. SetUp sets the environment and the platform root
 * before it makes the board and starts the manager on those paths. Messages then pass through one
 * handler into a list shared by the whole process, which the tests search by text. TearDown takes
 * the handler out first and deletes the folder last, after the manager and the board are released.
 */
#include "monitorfixture.h"

#include "kvx3syscallport.h"
#include "system/orvuplatformroot.h"

#include <QMutex>
#include <QThread>
#include <QtGlobal>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

QtMessageHandler gPrevious = nullptr;
QMutex gLinesLock;
QStringList gLines;

// Workers log from their own threads.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock covers the append alone, so it is free again before the message goes on to the
        // earlier handler.
        QMutexLocker lock(&gLinesLock);
        gLines.append(message);
    }
    if (gPrevious && std::getenv("MONITOR_TEST_VERBOSE"))
        gPrevious(type, context, message);
}

} // namespace

void MonitorBoard::clearLines()
{
    QMutexLocker lock(&gLinesLock);
    gLines.clear();
}

void MonitorBoard::SetUp()
{
    char pattern[] = "/tmp/lumod-monitors-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    _folder = pattern;
    _sim = _folder + "/sim";
    _root = _folder + "/root";
    ::setenv("ORVU_KVX3_SIM", _sim.c_str(), 1);
    ::setenv("LUMOD_FPGA_STATE_POLLS", "5", 1);
    ::setenv("LUMOD_FPGA_STATE_POLL_MS", "100", 1);
    KVX3InstallSyscallPort(nullptr);
    orvu::setPlatformRoot(_root);
    makeBoard(0x10922400);
    std::string error;
    ASSERT_TRUE(kvx3sim::CreateFpgaManager(_root, &error)) << error;
    _manager = kvx3sim::FpgaManager::Start(_root, _sim, 0, &error);
    ASSERT_TRUE(_manager) << error;
    clearLines();
    // Installed last, so that lines logged while the board and the manager are made do not enter a
    // test's counts.
    gPrevious = qInstallMessageHandler(collect);
}

void MonitorBoard::TearDown()
{
    qInstallMessageHandler(gPrevious);
    _manager.reset();
    _board.reset();
    orvu::setPlatformRoot("");
    ::unsetenv("ORVU_KVX3_SIM");
    std::system(("rm -rf '" + _folder + "'").c_str());
}

void MonitorBoard::makeBoard(uint32_t model)
{
    // Releases the old board before its files are made again.
    _board.reset();
    std::string error;
    ASSERT_TRUE(kvx3sim::CreateBoard(_sim, 0, model, kvx3sim::ClockMode::Stepped, &error)) << error;
    _board = kvx3sim::Board::Open(_sim, 0, &error);
    ASSERT_TRUE(_board) << error;
}

uint32_t MonitorBoard::peek(uint32_t reg)
{
    uint32_t v = 0;
    EXPECT_TRUE(_board->Peek(reg, v));
    return v;
}

std::string MonitorBoard::managerFile(const char* name) const
{
    std::ifstream in(kvx3sim::FpgaManagerFolder(_root) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MonitorBoard::setManagerFile(const char* name, const std::string& text)
{
    std::ofstream(kvx3sim::FpgaManagerFolder(_root) + "/" + name, std::ios::trunc) << text;
}

uint32_t MonitorBoard::managerLoadsAfterAnswer(uint32_t expected) const
{
    for (int i = 0; i < 200 && _manager->Loads() < expected; ++i)
        QThread::msleep(50);
    // Reads the counter afresh: after a timeout the caller gets the lower number, and its
    // comparison fails.
    return _manager->Loads();
}

// Counts lines, not occurrences, by case-sensitive substring, so a short text also counts longer
// messages that contain it.
int MonitorBoard::logged(const QString& text) const
{
    QMutexLocker lock(&gLinesLock);
    int n = 0;
    for (const QString& line : gLines)
        n += line.contains(text) ? 1 : 0;
    return n;
}
