// A board made afresh (as "kvx3sim init" does) while other threads' cards still use the board
// that was there: the cards on the old board and those opened on the new one work side by side,
// each unit's files mapped for as long as a card uses them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

constexpr int kThreads = 5;
constexpr int kRemakes = 24;
constexpr int kRoundsPerOpen = 16;  // a card is kept this many rounds, so old and new ones overlap

class BoardRemakeTest : public SimBoardTest {
protected:
    // One thread's card: LUT window writes and reads, a load strobe, the flash chip's registers
    // and a copy of the latched tables through a board handle of its own.
    void Use(int t) {
        int fd = -1;
        std::unique_ptr<kvx3sim::Board> handle;
        int kept = 0;
        const uint32_t lutEnable = 1u << (t % 8);
        while (!stop_.load()) {
            if (fd < 0 || kept == kRoundsPerOpen) {
                if (fd >= 0)
                    port().close(fd);
                handle.reset();
                fd = OpenBoard();  // fails for a moment while the board is put in place
                handle = kvx3sim::Board::Open(folder_, 0);
                kept = 0;
            }
            if (fd >= 0) {
                ++kept;
                uint32_t v = 0;
                Write(fd, 376, lutEnable, 0xFF, 0);
                for (uint32_t k = 0; k < 8; ++k) {
                    Write(fd, 0x3800 + 64 * uint32_t(t) + k, 0x01230456);
                    Read(fd, 512 + 64 * uint32_t(t) + k, v);
                }
                Write(fd, 2200 + uint32_t(t % 8), 0, 0x80000000, 31);
                Write(fd, 2200 + uint32_t(t % 8), 1, 0x80000000, 31);
                Read(fd, 58, v);
                Write(fd, 59, uint32_t(t) * 256);
            }
            if (handle)
                handle->LatchedLut(unsigned(t % 8));
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++rounds_[t];
            }
            progress_.notify_all();
        }
        if (fd >= 0)
            port().close(fd);
    }

    // Waits until every thread has done `more` rounds beyond the counts in `since`.
    bool AllMoved(std::vector<long>& since, long more) {
        std::unique_lock<std::mutex> guard(lock_);
        const bool moved = progress_.wait_for(guard, std::chrono::seconds(20), [&] {
            for (int t = 0; t < kThreads; ++t)
                if (rounds_[t] < since[t] + more)
                    return false;
            return true;
        });
        since = rounds_;
        return moved;
    }

    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable progress_;
    std::vector<long> rounds_ = std::vector<long>(kThreads, 0);
};

TEST_F(BoardRemakeTest, CardsOnTheOldBoardKeepWorkingWhileTheBoardIsMadeAfresh) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] { Use(t); });
    std::vector<long> since(kThreads, 0);
    bool moved = AllMoved(since, kRoundsPerOpen / 2);
    for (int i = 0; moved && i < kRemakes; ++i) {
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10922400, kvx3sim::ClockMode::Stepped, &error))
            << error;
        // Each thread goes on a while with the card it had, then opens one on the new board.
        moved = AllMoved(since, kRoundsPerOpen / 2);
    }
    stop_ = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(moved) << "a thread stopped making progress";

    // The board made last answers as a fresh one: a window write reads back, the flash is there.
    const int fd = OpenBoard();
    ASSERT_GE(fd, 0);
    uint32_t v = 0;
    ASSERT_EQ(Write(fd, 376, (3u << 24) | (1u << 2)), 0);  // LUT 3, red plane
    ASSERT_EQ(Write(fd, 0x3800 + 5, 0x0ABC0123), 0);
    ASSERT_EQ(Read(fd, 0x3800 + 5, v), 0);
    EXPECT_EQ(v, 0x0ABC0123u);
    EXPECT_EQ(Read(fd, 58, v), 0);
    port().close(fd);
}

TEST_F(BoardRemakeTest, EachBoardKeepsItsOwnTables) {
    const uint32_t lut3Red = (3u << 24) | (1u << 2);
    const int old = OpenBoard();
    ASSERT_GE(old, 0);
    ASSERT_EQ(Write(old, 376, lut3Red), 0);
    ASSERT_EQ(Write(old, 0x3800 + 5, 0x0ABC0123), 0);
    ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10922400, kvx3sim::ClockMode::Stepped));
    const int fresh = OpenBoard();
    ASSERT_GE(fresh, 0);
    uint32_t v = 0;
    ASSERT_EQ(Write(fresh, 376, lut3Red), 0);
    ASSERT_EQ(Read(fresh, 0x3800 + 5, v), 0);
    EXPECT_EQ(v, 0x000B000Au) << "the new board starts with the identity";
    ASSERT_EQ(Write(fresh, 0x3800 + 5, 0x07770666), 0);
    ASSERT_EQ(Read(old, 0x3800 + 5, v), 0);
    EXPECT_EQ(v, 0x0ABC0123u) << "the card on the old board reads the old board's table";
    ASSERT_EQ(Read(fresh, 0x3800 + 5, v), 0);
    EXPECT_EQ(v, 0x07770666u);
    port().close(old);
    port().close(fresh);
}

}  // namespace
}  // namespace simtest
