// Test fixtures of the device library: a debug ring of its own per test (reports are read
// back from it) and a fresh simulation folder with board 0.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"
#include "orvudebug.h"

namespace drivertest {

struct Report
{
    int32_t unit;
    int32_t severity;
    std::string text;
};

// A debug ring per test with the driver-interface unit active.
class DebugRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        mRingName = "orvukvx3-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        shm_unlink(("/" + mRingName).c_str());
        ASSERT_EQ(ORVUDebug::SetShareName(mRingName), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
        ORVUDebug::SetDestination(ORVU_DebugUnit_DriverInterface, 1);
        ORVUDebug::SetDestination(ORVU_DebugUnit_RPCClient, 1);
        mFirst = sequence() + 1;
    }

    void TearDown() override
    {
        ORVUDebug::Close(true);
        shm_unlink(("/" + mRingName).c_str());
        ORVUDebug::SetShareName(ORVUDebug::DefaultShareName());
    }

    static uint64_t sequence()
    {
        uint64_t n = 0;
        ORVUDebug::GetSequenceNumber(n);
        return n;
    }

    // Reports posted since the test began (or since the last call of clearReports).
    std::vector<Report> reports() const
    {
        std::vector<Report> out;
        const uint64_t last = sequence();
        for (uint64_t n = mFirst; n <= last; ++n)
        {
            Report r;
            ORVUDebug::GetMessageGroup(n, r.unit);
            ORVUDebug::GetMessageSeverity(n, r.severity);
            ORVUDebug::GetMessageText(n, r.text);
            out.push_back(r);
        }
        return out;
    }

    void clearReports() { mFirst = sequence() + 1; }

    // How many reports contain the text (at the severity, when one is given).
    size_t countReports(const std::string& text, int32_t severity = -1) const
    {
        size_t n = 0;
        for (const Report& r : reports())
            if (r.text.find(text) != std::string::npos && (severity < 0 || r.severity == severity))
                ++n;
        return n;
    }

    std::string allReports() const
    {
        std::string out;
        for (const Report& r : reports())
            out += std::to_string(r.severity) + " " + r.text + "\n";
        return out;
    }

    std::string mRingName;
    uint64_t mFirst = 0;
};

// A fresh simulation folder with board 0 (stepped clock unless a test asks otherwise); the
// process's port follows the setting.
class SimBoardFixture : public DebugRingTest
{
protected:
    virtual kvx3sim::ClockMode clockMode() const { return kvx3sim::ClockMode::Stepped; }

    void SetUp() override
    {
        DebugRingTest::SetUp();
        char pattern[] = "/tmp/orvukvx3-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mFolder = pattern;
        ::setenv("ORVU_KVX3_SIM", mFolder.c_str(), 1);
        KVX3InstallSyscallPort(nullptr);
        addBoard(0);
        mBoard = kvx3sim::Board::Open(mFolder, 0, nullptr);
        ASSERT_TRUE(mBoard);
        mBoard->ResetCounters();
    }

    void TearDown() override
    {
        mBoard.reset();
        ::unsetenv("ORVU_KVX3_SIM");
        std::system(("rm -rf '" + mFolder + "'").c_str());
        DebugRingTest::TearDown();
    }

    // Bytes of board 0's flash chip, read straight from its file.
    std::vector<uint8_t> flashBytes(uint64_t offset, size_t count)
    {
        std::vector<uint8_t> out(count);
        const int f = ::open((mBoard->Folder() + "/flash").c_str(), O_RDONLY);
        EXPECT_GE(f, 0);
        EXPECT_EQ(::pread(f, out.data(), count, off_t(offset)), ssize_t(count));
        ::close(f);
        return out;
    }

    void addBoard(unsigned index, uint32_t model = 0x10922400)
    {
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(mFolder, index, model, clockMode(), &error)) << error;
    }

    // Request-log entries of one request code since the counters were reset.
    std::vector<kvx3sim::LogEntry> logOf(unsigned long code)
    {
        std::vector<kvx3sim::LogEntry> out;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    std::string mFolder;
    std::unique_ptr<kvx3sim::Board> mBoard;
};

inline uint32_t u32At(const uint8_t* p, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// Output of a shell command (stdout), or empty on failure.
inline std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
        out.append(buf, n);
    ::pclose(pipe);
    return out;
}

}  // namespace drivertest
