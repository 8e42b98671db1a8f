// The clocks besides output 1's: output 2 from channel 2's format register in multi-format
// mode, and inputs 1 and 2 at the rate of the signal they carry, with their field bits.
#include <chrono>
#include <thread>

#include "simfixture.h"

namespace simtest {
namespace extraclocks {
namespace {

constexpr uint32_t kOutput1 = 0, kOutput2 = 34, kInput1 = 2, kInput2 = 3;
constexpr uint32_t kStatus = 21, kGlobalControl2 = 267, kChannel2Format = 377;
constexpr uint32_t kMultiFormat = 1u << 16;
// Format register values: rate code bits 0-2, standard bits 7-9.
constexpr uint32_t k1080p25 = (4u << 7) | 5;
constexpr uint32_t k1080i2997 = (0u << 7) | 4;

class ExtraClockTest : public OpenBoardTest {
protected:
    uint32_t Status() {
        uint32_t status = 0;
        EXPECT_EQ(Read(fd_, kStatus, status), 0);
        return status;
    }
    static uint32_t Bit(uint32_t value, uint32_t bit) { return (value >> bit) & 1; }

    void Present(unsigned input, uint32_t format) {
        kvx3sim::InputSignal signal{};
        signal.present = 1;
        signal.format = format;
        ASSERT_TRUE(board_->SetInput(input, signal));
    }
};

TEST_F(ExtraClockTest, InputsTickOnlyWithASignalAndShowTheirFields) {
    board_->Step(2);
    EXPECT_EQ(Count(fd_, kInput1), 0);
    EXPECT_EQ(Count(fd_, kInput2), 0);

    Present(0, 2);   // 1080i 59.94: two fields a frame
    Present(1, 10);  // 1080p 25: one
    uint32_t previous = Status();
    for (int i = 1; i <= 4; ++i) {
        board_->Step();
        const uint32_t now = Status();
        EXPECT_EQ(Count(fd_, kInput1), i);
        EXPECT_EQ(Count(fd_, kInput2), i);
        EXPECT_NE(Bit(now, 21), Bit(previous, 21)) << i;  // input 1's field toggles
        EXPECT_EQ(Bit(now, 19), 0u) << i;                 // progressive input 2: always 0
        previous = now;
    }
    ASSERT_TRUE(board_->SetInput(0, kvx3sim::InputSignal{}));
    board_->Step();
    EXPECT_EQ(Count(fd_, kInput1), 4);
    EXPECT_EQ(Bit(Status(), 21), 0u);

    // A raw signal ticks at its rate code, interlaced unless flagged progressive.
    kvx3sim::InputSignal raw{};
    raw.present = 1;
    raw.raw = 1;
    raw.codes = 0x0405;
    ASSERT_TRUE(board_->SetInput(1, raw));
    const uint32_t before = Bit(Status(), 19);
    board_->Step();
    EXPECT_NE(Bit(Status(), 19), before);
}

TEST_F(ExtraClockTest, VirtualWaitsOnAnInputWithASignalCome) {
    board_->SetClockMode(kvx3sim::ClockMode::Virtual);
    EXPECT_EQ(Wait(fd_, kInput2, 60000), 0);
    Present(1, 10);
    EXPECT_EQ(Wait(fd_, kInput2, 60000), 1);
    EXPECT_EQ(Count(fd_, kInput2), 1);
}

TEST_F(ExtraClockTest, OutputTwoLeavesOutputOneInMultiFormatMode) {
    ASSERT_EQ(Write(fd_, 0, k1080i2997), 0);
    ASSERT_EQ(Write(fd_, kChannel2Format, k1080p25), 0);
    board_->Step(3);
    EXPECT_EQ(Count(fd_, kOutput2), Count(fd_, kOutput1));
    EXPECT_EQ(Bit(Status(), 5), Bit(Status(), 23));  // single format: output 2 is output 1

    ASSERT_EQ(Write(fd_, kGlobalControl2, kMultiFormat, kMultiFormat, 0), 0);
    const int64_t out1 = Count(fd_, kOutput1), out2 = Count(fd_, kOutput2);
    for (int i = 1; i <= 3; ++i) {
        board_->Step();
        EXPECT_EQ(Count(fd_, kOutput1), out1 + i);
        EXPECT_EQ(Count(fd_, kOutput2), out2 + i);
        EXPECT_EQ(Bit(Status(), 5), 0u);  // channel 2 progressive
    }
    // Back to single format: counts carry on from where each stood.
    ASSERT_EQ(Write(fd_, kGlobalControl2, 0, kMultiFormat, 0), 0);
    board_->Step();
    EXPECT_EQ(Count(fd_, kOutput1), out1 + 4);
    EXPECT_EQ(Count(fd_, kOutput2), out2 + 4);
    EXPECT_EQ(Bit(Status(), 5), Bit(Status(), 23));
}

// The control program sets a signal from another process; this one's waits see it tick.
TEST_F(ExtraClockTest, ASignalSetByTheControlProgramTicks) {
    const std::string tool = std::string(KVX3SIM_TOOL) + " -d " + folder_ + " ";
    EXPECT_EQ(Run(tool + "input 0 1 format=2"), "");
    EXPECT_EQ(Run(tool + "step 0 3"), "");
    EXPECT_EQ(Count(fd_, kInput2), 3);
    EXPECT_EQ(Count(fd_, kInput1), 0);
    EXPECT_EQ(Run(tool + "input 0 1 present=0"), "");
    EXPECT_EQ(Run(tool + "step 0"), "");
    EXPECT_EQ(Count(fd_, kInput2), 3);
}

class ExtraClockedTest : public ExtraClockTest {
protected:
    kvx3sim::ClockMode Mode() const override { return kvx3sim::ClockMode::Clocked; }

    // A clock's count and the moment it was read. A reading that took long (the test was
    // preempted around it) is taken again, so that the moment stands for the count.
    struct Reading {
        int64_t count;
        double seconds;
    };
    Reading Read(uint32_t kind) {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            const auto before = Clock::now();
            const int64_t count = Count(fd_, kind);
            const auto after = Clock::now();
            if (after - before < std::chrono::milliseconds(2))
                return {count, std::chrono::duration<double>(before.time_since_epoch()
                                                             + (after - before) / 2).count()};
        }
    }
    static double Rate(const Reading& from, const Reading& to) {
        return double(to.count - from.count) / (to.seconds - from.seconds);
    }
};

// Each clock's rate from two readings of its own, however long the stretch between them took
// and whatever came between one clock's reading and the next's.
TEST_F(ExtraClockedTest, EachClockRunsAtItsOwnRate) {
    ASSERT_EQ(Write(fd_, 0, k1080i2997), 0);  // 59.94 fields a second
    ASSERT_EQ(Write(fd_, kChannel2Format, k1080p25), 0);
    ASSERT_EQ(Write(fd_, kGlobalControl2, kMultiFormat, kMultiFormat, 0), 0);
    Present(0, 23);  // 1080p 50
    Present(1, 10);  // 1080p 25
    const uint32_t kinds[] = {kOutput1, kOutput2, kInput1, kInput2};
    Reading first[4], last[4];
    for (int i = 0; i < 4; ++i)
        first[i] = Read(kinds[i]);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (int i = 0; i < 4; ++i)
        last[i] = Read(kinds[i]);
    ASSERT_GE(last[1].count - first[1].count, 9);
    ASSERT_GE(last[3].count - first[3].count, 9);
    // A count is whole ticks: each rate is within a tick over the stretch (and a little for
    // the moments read).
    const double expected[] = {59.94, 25, 50, 25};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Rate(first[i], last[i]), expected[i], 1.25 / (last[i].seconds - first[i].seconds))
            << "clock " << kinds[i];
    // A wait on an input returns on that input's tick.
    EXPECT_EQ(Wait(fd_, kInput2, 1000), 1);
}

}  // namespace
}  // namespace extraclocks
}  // namespace simtest
