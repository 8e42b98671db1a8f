// Vertical interrupts: counts, waits and the three clock modes, across threads and processes.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "simfixture.h"

namespace simtest {
namespace {

constexpr uint32_t kOutput1 = 0, kOutput2 = 34, kInput1 = 2, kAudio = 4, kUart1Rx = 15;

class ClockTest : public OpenBoardTest {
protected:
    // A wait may start after a step; steps every 20 ms until `done` (at most a minute).
    template <typename Done>
    uint32_t StepUntil(Done done) {
        uint32_t steps = 0;
        while (!done() && steps < 3000) {
            board_->Step();
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return steps;
    }

    // A waiter in this thread's board, stepped until it answers: the wait's result.
    int SteppedWait() {
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = Wait(fd_, kOutput1, 60000); });
        steps_ = StepUntil([&] { return result >= 0; });
        waiter.join();
        return result;
    }

    // A child process that opens the board, says so on the pipe and waits on eOutput1;
    // it exits 0 when the interrupt came.
    pid_t ForkWaiter(int ready[2], uint32_t timeoutMs) {
        if (::pipe(ready) != 0)
            return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = OpenBoard();
            if (fd < 0 || ::write(ready[1], "r", 1) != 1)
                ::_exit(3);
            ::_exit(Wait(fd, kOutput1, timeoutMs) == 1 ? 0 : 1);
        }
        char byte = 0;
        if (child < 0 || ::read(ready[0], &byte, 1) != 1)
            return -1;
        return child;
    }

    // Whether process `pid` is asleep (state S in /proc) within `ms`.
    static bool SleepsWithin(pid_t pid, int ms) {
        const std::string path = "/proc/" + std::to_string(pid) + "/stat";
        for (int waited = 0; waited <= ms; waited += 2) {
            std::ifstream in(path);
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t end = stat.rfind(')');
            if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    uint32_t steps_ = 0;
};

TEST_F(ClockTest, SteppedWaitAnswersWhenAnotherThreadSteps) {
    EXPECT_EQ(SteppedWait(), 1);
    EXPECT_EQ(Count(fd_, kOutput1), int64_t{steps_});
}

TEST_F(ClockTest, SteppedWaitTimesOutWithoutAStep) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(fd_, kOutput1, 68), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(68));
}

TEST_F(ClockTest, CountsFollowTheStepsOfTheClockKindsOnly) {
    board_->Step(5);
    EXPECT_EQ(Count(fd_, kOutput1), 5);
    EXPECT_EQ(Count(fd_, kOutput2), 5);
    EXPECT_EQ(Count(fd_, kInput1), 0);  // inputs fire only with an input signal
    EXPECT_EQ(board_->InterruptCount(kOutput1), 5u);
    // Only the vertical interrupts are counted; kinds above 40 do not exist.
    for (uint32_t kind : {kAudio, kUart1Rx, 12u, 41u, 0xFFFFFFFFu})
        EXPECT_EQ(Count(fd_, kind), -EINVAL) << kind;
    for (uint32_t kind : {0u, 2u, 3u, 16u, 24u, 25u, 29u, 32u, 34u, 40u})
        EXPECT_GE(Count(fd_, kind), 0) << kind;
    EXPECT_EQ(Wait(fd_, 41, 10), -EINVAL);
    EXPECT_EQ(Wait(fd_, kUart1Rx, 10), 0);  // never comes
}

TEST_F(ClockTest, EnablesAreShown) {
    InterruptRecord r;
    PutU32(r.b, 0, kInput1);
    PutU32(r.b, 4, 1);
    ASSERT_EQ(Request(fd_, kInterruptControl, &r), 0);
    EXPECT_TRUE(board_->InterruptEnabled(kInput1));
    PutU32(r.b, 4, 0);
    ASSERT_EQ(Request(fd_, kInterruptControl, &r), 0);
    EXPECT_FALSE(board_->InterruptEnabled(kInput1));
    PutU32(r.b, 0, 41);
    EXPECT_EQ(Request(fd_, kInterruptControl, &r), EINVAL);
}

TEST_F(ClockTest, FieldBitsToggleOnInterlacedFormatsOnly) {
    uint32_t status = 0;
    auto field = [&] {
        EXPECT_EQ(Read(fd_, 21, status), 0);
        return (status >> 23) & 1;
    };
    const uint32_t first = field();
    board_->Step();
    EXPECT_NE(field(), first);
    EXPECT_EQ((status >> 5) & 1, (status >> 23) & 1);  // output 2 scans the same field
    board_->Step();
    EXPECT_EQ(field(), first);
    // 720p 59.94 (standard 1, rate 2): progressive, the bit stays 0.
    ASSERT_EQ(Write(fd_, 0, (1u << 7) | 2), 0);
    for (int i = 0; i < 3; ++i) {
        board_->Step();
        EXPECT_EQ(field(), 0u);
    }
}

TEST_F(ClockTest, FormatRegisterSetsTheRate) {
    uint32_t num = 0, den = 0;
    board_->GetRate(num, den);
    EXPECT_EQ(num, 60000u);  // 1080i 29.97: 59.94 fields a second
    EXPECT_EQ(den, 1001u);
    struct Case {
        uint32_t value;
        uint32_t num, den;
    } cases[] = {
        {(1u << 7) | 1, 60, 1},              // 720p 60
        {(4u << 7) | 5, 25, 1},              // 1080p 25
        {(0u << 7) | 5, 50, 1},              // 1080i 25: 50 fields
        {(4u << 7) | 0 | (1u << 22), 50, 1}, // rate code 8 (50) from the high bit
        {(3u << 7) | 5, 50, 1},              // 625i 25
        {(5u << 7) | 7, 48000, 1001},        // 2K film sf 23.98: two fields a frame
        {0, 0, 1},                           // rate 0 stops the clock
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(fd_, 0, c.value), 0);
        board_->GetRate(num, den);
        EXPECT_EQ(num, c.num) << std::hex << c.value;
        if (c.num) {
            EXPECT_EQ(den, c.den) << std::hex << c.value;
        }
    }
}

TEST_F(ClockTest, VirtualWaitsAnswerAtOnce) {
    board_->SetClockMode(kvx3sim::ClockMode::Virtual);
    const int64_t before = Count(fd_, kOutput1);
    EXPECT_EQ(Wait(fd_, kOutput1, 60000), 1);
    EXPECT_EQ(Count(fd_, kOutput1), before + 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(fd_, kInput1, 60000), 0);  // no source: answered at once, not come
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(ClockTest, SecondProcessWaitsAndThisOneSteps) {
    int ready[2];
    const pid_t child = ForkWaiter(ready, 60000);
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t reaped = 0;
    StepUntil([&] { return (reaped = ::waitpid(child, &status, WNOHANG)) != 0; });
    if (reaped == 0) {
        ::kill(child, SIGKILL);
        reaped = ::waitpid(child, &status, 0);
    }
    ASSERT_EQ(reaped, child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ClockTest, AWaiterKilledWhileWaitingLeavesTheBoardWorking) {
    int ready[2];
    const pid_t child = ForkWaiter(ready, 600000);
    ASSERT_GT(child, 0);
    // Killed only once it sleeps in its wait (nothing else puts it to sleep after the pipe).
    ASSERT_TRUE(SleepsWithin(child, 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(SteppedWait(), 1);
    ::close(ready[0]);
    ::close(ready[1]);
}

class ClockedTest : public ClockTest {
protected:
    kvx3sim::ClockMode Mode() const override { return kvx3sim::ClockMode::Clocked; }
};

TEST_F(ClockedTest, ConsecutiveWaitsAreInterruptsApartAndTakeTheirPeriods) {
    board_->SetRate(100, 1);  // 10 ms a tick
    constexpr int kWaits = 10;
    ASSERT_EQ(Wait(fd_, kOutput1, 10000), 1);
    const auto start = std::chrono::steady_clock::now();
    int64_t last = Count(fd_, kOutput1);
    for (int i = 0; i < kWaits; ++i) {
        ASSERT_EQ(Wait(fd_, kOutput1, 10000), 1);
        const int64_t now = Count(fd_, kOutput1);
        EXPECT_GE(now, last + 1);
        last = now;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10 * (kWaits - 1)));
    // The latest boundary lies in the past, on the monotonic clock.
    ASSERT_EQ(Wait(fd_, kOutput1, 10000), 1);
    const int64_t boundary = board_->LastBoundaryNs();
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    EXPECT_GT(boundary, 0);
    EXPECT_LE(boundary, int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec);
    board_->SetClockMode(kvx3sim::ClockMode::Stepped);
    EXPECT_EQ(board_->LastBoundaryNs(), -1);
}

TEST_F(ClockedTest, CountsRunWithTheClockAndStopAtRateZero) {
    board_->SetRate(1000, 1);
    const int64_t before = Count(fd_, kOutput1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GT(Count(fd_, kOutput1), before);
    board_->SetRate(0, 1);
    const int64_t stopped = Count(fd_, kOutput1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Count(fd_, kOutput1), stopped);
    EXPECT_EQ(Wait(fd_, kOutput1, 30), 0);
    // Switching to stepped keeps the count where it was.
    board_->SetRate(1000, 1);
    board_->SetClockMode(kvx3sim::ClockMode::Stepped);
    const int64_t held = Count(fd_, kOutput1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Count(fd_, kOutput1), held);
}

}  // namespace
}  // namespace simtest
