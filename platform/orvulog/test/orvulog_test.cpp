/*
 * Exercises the logger end to end: channel numbers, level filter, text length, record pool and
 * file rollover. Results are read back from the log file, from captured stderr or from the level
 * table. Logger settings outlive a single test, so the fixture sets them again before each one and
 * gives it a directory of its own.
 */
#include "orvulog/orvulog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Registered at load time, before any init, as the daemons do.
ORVU_LOG_CHANNEL(sEarly, "early");

namespace {

// A missing file yields an empty string rather than an error, so a log that was not written shows
// up as a failed check in the test.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct LogDir : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/orvulogXXXXXX";
        dir = mkdtemp(tmpl);
        setenv("ORVU_LOG_DIR", dir.c_str(), 1);
        orvuLogEnableConsoleOutput(0);
        orvuLogEnableRollover(0);
        // The level, console and rollover settings are changed by single tests; setting them here
        // keeps the tests independent of their order.
        orvuLogLevelSet(ORVU_LOG_WARNING);
    }
    void TearDown() override
    {
        // Close comes first so that the directory is not removed under an open log.
        orvuLogClose();
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(LogDir, ChannelsRegisteredEarlyKeepTheirNumberAndFollowTheLevel)
{
    // Registering a known name again must give back the number it already has.
    EXPECT_EQ(__orvuLogChanReg("early", __FILE__, __LINE__), sEarly);
    int other = __orvuLogChanReg("other", __FILE__, __LINE__);
    EXPECT_NE(other, sEarly);
    EXPECT_STREQ(orvuLogChanName(other), "other");
    orvuLogLevelSet(ORVU_LOG_DEBUG);
    EXPECT_EQ(orvuLogLevel[sEarly], ORVU_LOG_DEBUG);
    EXPECT_EQ(orvuLogLevel[other], ORVU_LOG_DEBUG);
}

TEST_F(LogDir, MessagesAtOrBelowTheLevelReachTheFileOthersAreDropped)
{
    orvuLogInit("prog");
    ORVU_LOG(sEarly, ORVU_LOG_WARNING, "kept %d\n", 1);
    ORVU_LOG(sEarly, ORVU_LOG_INFO, "dropped %d\n", 2);
    // Channel numbers run below ORVU_LOG_MAX_CHANNELS, so this one is just out of range and even a
    // fatal message is dropped.
    ORVU_LOG(ORVU_LOG_MAX_CHANNELS, ORVU_LOG_FATAL, "bad channel\n");
    // The log is still open here, so the test relies on the text being in the file once ORVU_LOG
    // has returned.
    std::string text = readFile(dir + "/prog.log");
    EXPECT_NE(text.find("early"), std::string::npos);
    EXPECT_NE(text.find("kept 1\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_EQ(text.find("bad channel"), std::string::npos);
}

TEST_F(LogDir, TextIsCutAt256BytesAndConsoleGetsTheLine)
{
    orvuLogEnableConsoleOutput(1);
    std::string big(1000, 'x');
    testing::internal::CaptureStderr();
    ORVU_LOG(sEarly, ORVU_LOG_ERROR, "%s", big.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // Of 1000 characters a run of 255 survives and no run of 256, which leaves one byte of the 256
    // for the terminating null.
    EXPECT_NE(err.find(std::string(255, 'x')), std::string::npos);
    EXPECT_EQ(err.find(std::string(256, 'x')), std::string::npos);
}

TEST_F(LogDir, NoFreeRecordGivesLogDropLineButDroppedLevelsTakeNoRecord)
{
    std::vector<orvuLogMsg *> held;
    // Drains the pool until the allocator returns null, so the calls below find no free record.
    while (orvuLogMsg *m = orvuLogMsgAlloc())
        held.push_back(m);
    EXPECT_EQ(held.size(), static_cast<size_t>(ORVU_LOG_POOL_SIZE));

    testing::internal::CaptureStderr();
    // Debug lies beyond the warning level set by the fixture; the exact comparison below proves
    // that it leaves no drop line either.
    orvuLogPrintf(sEarly, ORVU_LOG_DEBUG, "/src/a.cpp", 7, "quiet\n");
    orvuLogPrintf(sEarly, ORVU_LOG_ERROR, "/src/a.cpp", 9, "loud %s\n", "text");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "LOG DROP: /src/a.cpp:9: loud text\n");

    for (orvuLogMsg *m : held) {
        // The held records carry no message, so they get an out-of-range channel before being
        // pushed back.
        m->chan = ORVU_LOG_MAX_CHANNELS;
        orvuLogMsgPush(m);
    }
    EXPECT_NE(orvuLogMsgAlloc(), nullptr) << "records come back to the pool";
}

TEST_F(LogDir, RolloverKeepsOneOldGeneration)
{
    orvuLogEnableRollover(300);
    orvuLogInit("roll");
    // Each text is 40 bytes with its newline, so ten make 400 bytes before any prefix and cannot
    // fit in the 300-byte limit: at least one rollover must happen.
    for (int i = 0; i < 10; ++i)
        ORVU_LOG(sEarly, ORVU_LOG_ERROR, "message number %d with some padding text\n", i);
    std::string cur = readFile(dir + "/roll.log");
    std::string old = readFile(dir + "/roll.log.1");
    EXPECT_LE(cur.size(), 300u);
    EXPECT_FALSE(old.empty());
    EXPECT_NE(cur.find("message number 9"), std::string::npos);
}

} // namespace
