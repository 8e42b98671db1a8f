// Fault injection, request counters and the request log.
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

using JournalTest = OpenBoardTest;

// An injection is a budget of failures: each matching request spends one, and then requests work
// again. Here two armed failures and three reads give EIO, EIO, 0.
TEST_F(JournalTest, InjectedFailuresCountDown) {
    uint32_t value = 0;
    ASSERT_TRUE(board_->FailRequests(49, 2, EIO));
    EXPECT_EQ(Read(fd_, 50, value), EIO);
    EXPECT_EQ(Read(fd_, 50, value), EIO);
    EXPECT_EQ(Read(fd_, 50, value), 0);
    // Failed requests are counted as requests too, so the total is 3 with 2 failures.
    EXPECT_EQ(board_->RequestCount(49), 3u);
    EXPECT_EQ(board_->RequestFailures(49), 2u);

    // This injection goes by register number, not by direction: the write spends the only failure,
    // so the read of the same register passes.
    ASSERT_TRUE(board_->FailRegister(54, 1, ENXIO));
    EXPECT_EQ(Write(fd_, 54, 1), ENXIO);
    EXPECT_EQ(Read(fd_, 54, value), 0);
    EXPECT_EQ(Read(fd_, 50, value), 0);

    ASSERT_TRUE(board_->FailOpens(1, EACCES));
    errno = 0;
    EXPECT_EQ(OpenBoard(), -1);
    EXPECT_EQ(errno, EACCES);
    const int again = OpenBoard();
    EXPECT_GE(again, 0);
    port().close(again);

    // Five failures are pending here; without the clear the next read would return EIO.
    ASSERT_TRUE(board_->FailRequests(49, 5, EIO));
    board_->ClearInjections();
    EXPECT_EQ(Read(fd_, 50, value), 0);
}

TEST_F(JournalTest, LogHoldsPidCodeRecordAndResult) {
    // The reset also empties the log, which is why exactly the three requests below are in it.
    board_->ResetCounters();
    uint32_t value = 0;
    ASSERT_EQ(Write(fd_, 300, 0x1234, 0xFF00, 8), 0);
    EXPECT_EQ(Read(fd_, 20000, value), EINVAL);
    RegisterRecord wrong{1, 2, 3, 4};
    EXPECT_EQ(Request(fd_, _IO(0xBB, 1), &wrong), ENOTTY);
    const std::vector<kvx3sim::LogEntry> log = board_->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].pid, ::getpid());
    EXPECT_EQ(log[0].code, kWriteRegister);
    EXPECT_EQ(log[0].result, 0);
    ASSERT_EQ(log[0].recordBytes, 16u);
    EXPECT_EQ(U32At(log[0].record, 0), 300u);
    EXPECT_EQ(U32At(log[0].record, 4), 0x1234u);
    EXPECT_EQ(U32At(log[0].record, 8), 0xFF00u);
    EXPECT_EQ(U32At(log[0].record, 12), 8u);
    EXPECT_EQ(log[1].code, kReadRegister);
    EXPECT_EQ(log[1].result, EINVAL);
    EXPECT_EQ(U32At(log[1].record, 4), 0xDEADBEEFu);  // the record as it came in
    EXPECT_EQ(log[2].result, ENOTTY);
    // A request with an unknown code is logged with its result but without record bytes.
    EXPECT_EQ(log[2].recordBytes, 0u);
    EXPECT_LT(log[0].sequence, log[1].sequence);
}

TEST_F(JournalTest, RingKeepsTheLatestRequests) {
    // Sequence numbers restart at 0 with the reset. Ten requests more than the ring holds push out
    // 0 to 9, so the oldest entry left is 10, while the request counter still counts them all.
    board_->ResetCounters();
    uint32_t value = 0;
    for (uint32_t i = 0; i < kvx3sim::kNumLogEntries + 10; ++i)
        ASSERT_EQ(Read(fd_, i % 100, value), 0);
    const std::vector<kvx3sim::LogEntry> log = board_->Log();
    ASSERT_EQ(log.size(), kvx3sim::kNumLogEntries);
    EXPECT_EQ(log.front().sequence, 10u);
    EXPECT_EQ(U32At(log.back().record, 0), (kvx3sim::kNumLogEntries + 9) % 100);
    EXPECT_EQ(board_->RequestCount(49), kvx3sim::kNumLogEntries + 10);
}

}  // namespace
}  // namespace simtest
