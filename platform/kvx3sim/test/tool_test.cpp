// The control program from another process while the board is open through the port.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "kvx3sim/flashchip.h"
#include "simfixture.h"

namespace simtest {
namespace {

// Runs the control program as a separate process on the folder of a board the fixture holds open,
// and checks that each side sees what the other did. Tool builds the command line; the tests
// compare its output with Read, Count and other answers through fd_ and board_. The board's folder
// is the only state the two processes share, so a value must travel through it in both directions.
// Commands that change something are expected to print nothing on success, hence the comparisons
// with an empty string.
class ToolTest : public OpenBoardTest {
protected:
    // The arguments are pasted in unquoted, so a test can append shell text such as "2>&1; echo
    // exit=$?" to capture messages and the exit status.
    std::string Tool(const std::string& args) {
        return Run(std::string(KVX3SIM_TOOL) + " -d " + folder_ + " " + args);
    }
};

TEST_F(ToolTest, PokeAndPeekMeetTheDriverSide) {
    EXPECT_EQ(Tool("poke 0 9000 0xCAFEF00D"), "");
    uint32_t value = 0;
    ASSERT_EQ(Read(fd_, 9000, value), 0);
    EXPECT_EQ(value, 0xCAFEF00Du);
    ASSERT_EQ(Write(fd_, 9001, 0x00AB0000), 0);
    EXPECT_EQ(Tool("peek 0 9001"), "0x00AB0000\n");
    // Mask first, then shift: 0x00AB0000 & 0x00FF0000 stays 0x00AB0000, and moved down 16 bits
    // gives 0xAB.
    EXPECT_EQ(Tool("peek 0 9001 0x00FF0000 16"), "0x000000AB\n");
    // With mask 0xF only the low four bits are replaced, so the 0xAB written through the port must
    // survive as 0x00AB0005.
    EXPECT_EQ(Tool("poke 0 9001 0x5 0xF 0"), "");
    EXPECT_EQ(Tool("peek 0 9001"), "0x00AB0005\n");
    EXPECT_EQ(Tool("peek 0 50"), "0x10922400\n");
    EXPECT_NE(Tool("peek 0 20000").find("no register 20000"), std::string::npos);
}

TEST_F(ToolTest, StepEndsAWaitAndIrqShowsTheCounts) {
    // Atomic because the waiter thread writes it while the loop below polls it; -1 means the wait
    // has not answered yet.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = Wait(fd_, 0, 60000); });
    // The wait may not have started when the first step lands; step until it answers.
    for (int i = 0; i < 600 && result < 0; ++i) {
        EXPECT_EQ(Tool("step 0"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    waiter.join();
    EXPECT_EQ(result, 1);
    // Read after the join, when no further step is running, so the count stands still while the
    // irq command prints it.
    const int64_t count = Count(fd_, 0);
    const std::string irq = Tool("irq 0");
    EXPECT_NE(irq.find("clock stepped, 60000/1001 ticks a second"), std::string::npos) << irq;
    EXPECT_NE(irq.find("\n 0 count=" + std::to_string(count) + "\n"), std::string::npos) << irq;
    EXPECT_NE(irq.find("\n34 count=" + std::to_string(count) + "\n"), std::string::npos) << irq;
    EXPECT_EQ(Tool("step 0 5"), "");
    EXPECT_EQ(Count(fd_, 0), count + 5);
}

TEST_F(ToolTest, DumpShowsWhatDmaWroteAsXxdDoes) {
    std::vector<uint8_t> pattern(100);
    // 37 is odd, so the 100 byte values all differ and a misplaced byte cannot go unnoticed.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 37 + 1);
    // The DMA names frame 3 and an offset of 0x80000 apart, while dump takes one absolute address:
    // 3 x 0x800000 + 0x80000 = 0x1880000.
    const uint64_t address = 3ull * 0x800000 + 2 * 256 * 1024;
    auto write = Dma(3, pattern.data(), 0, 2 * 256 * 1024, static_cast<uint32_t>(pattern.size()));
    ASSERT_EQ(Request(fd_, kDmaWrite, &write), 0);
    // 100 bytes make six full lines and one of four bytes, so the padding of a short last line is
    // compared with xxd as well.
    const std::string xxd = Run("xxd -u -g 4 -c 16 -s " + std::to_string(address) + " -l 100 " +
                                board_->Folder() + "/memory");
    EXPECT_EQ(Tool("dump 0 " + std::to_string(address) + " 100"), xxd);

    const std::string file = folder_ + "/dumped";
    EXPECT_EQ(Tool("dump 0 " + std::to_string(address) + " 100 " + file), "");
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, pattern);

    const std::string frame = folder_ + "/frame3";
    EXPECT_EQ(Tool("frame 0 3 " + frame), "");
    std::ifstream f(frame, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<uint64_t>(f.tellg()), 0x800000u);
    EXPECT_NE(Tool("dump 0 0xF7FFFFF0 32").find("outside card memory"), std::string::npos);
}

TEST_F(ToolTest, InitClockInputFailAndLog) {
    EXPECT_EQ(Tool("init 1 0x10922403 virtual"), "");
    auto second = kvx3sim::Board::Open(folder_, 1);
    ASSERT_TRUE(second);
    uint32_t id = 0;
    ASSERT_TRUE(second->Peek(50, id));
    EXPECT_EQ(id, 0x10922403u);
    EXPECT_EQ(second->GetClockMode(), kvx3sim::ClockMode::Virtual);

    EXPECT_EQ(Tool("clock 0 clocked 50"), "");
    uint32_t num = 0, den = 0;
    board_->GetRate(num, den);
    EXPECT_EQ(num, 50u);
    EXPECT_EQ(board_->GetClockMode(), kvx3sim::ClockMode::Clocked);
    // ParseRate finds 60 as the nearest whole rate and 60 x 1000 / 1001 = 59.94006, close enough
    // to store 60000/1001.
    EXPECT_EQ(Tool("clock 0 stepped 59.94"), "");
    board_->GetRate(num, den);
    EXPECT_EQ(num, 60000u);
    EXPECT_EQ(den, 1001u);
    EXPECT_EQ(Tool("clock 0 stepped format"), "");

    EXPECT_EQ(Tool("input 0 2 format=2 vpida=0x85060000 locked=1"), "");
    const kvx3sim::InputSignal in = board_->GetInput(2);
    EXPECT_EQ(in.present, 1u);
    EXPECT_EQ(in.format, 2u);
    EXPECT_EQ(in.vpidA, 0x85060000u);
    // Format, payload identifier and lock are not raw status fields, so raw must still be 0; rate
    // or geometry would set it.
    EXPECT_EQ(in.raw, 0u);
    EXPECT_EQ(Tool("input 0 ref rate=8 geometry=4 progressive=1"), "");
    EXPECT_EQ(Tool("input 0 1 rate=10 geometry=9 12g=1 tsifail=1 valida=1"), "");
    uint32_t status = 0;
    ASSERT_EQ(Read(fd_, 22, status), 0);
    EXPECT_EQ(status & 0xFFFFFF00, 0xA0C81200u);  // reference 0xC8 at 16-23; input 2 rate 10, geometry 9
    ASSERT_EQ(Read(fd_, 232, status), 0);
    EXPECT_EQ(status & 0xFFFFFF00, 0x00029000u);
    // A rate must fit in eight bits, so 256 is the first refused value; the next line tries a key
    // that does not exist.
    EXPECT_NE(Tool("input 0 1 rate=256"), "");
    EXPECT_NE(Tool("input 0 1 hdr=1"), "");

    // Zeroed so that the log below counts just the two reads that follow: count=2, of which the
    // first fails.
    board_->ResetCounters();
    EXPECT_EQ(Tool("fail 0 code 49 1 5"), "");
    uint32_t value = 0;
    EXPECT_EQ(Read(fd_, 50, value), EIO);
    EXPECT_EQ(Read(fd_, 50, value), 0);
    const std::string log = Tool("log 0");
    EXPECT_NE(log.find("request  49 READ_REGISTER"), std::string::npos) << log;
    EXPECT_NE(log.find("count=2 failed=1"), std::string::npos) << log;
    // The low byte 0x31 of the code is request 49, and 32000000 is register 50 as little-endian
    // bytes.
    EXPECT_NE(log.find("code=0xC010BB31 READ_REGISTER result=5 32000000 EFBEADDE"), std::string::npos)
        << log;
    EXPECT_NE(Tool("frobnicate 0").find("usage:"), std::string::npos);
}

// A format no input carries is refused and leaves the input as it was; a carried one can bring
// the payload identifiers its source sends.
TEST_F(ToolTest, InputRefusesAFormatNoInputCarries) {
    EXPECT_EQ(Tool("input 0 0 format=210 sourcevpid=1; echo exit=$?"), "exit=0\n");
    kvx3sim::InputSignal in = board_->GetInput(0);
    EXPECT_EQ(in.format, 210u);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(kvx3sim::SourceVPID(210, a, b));
    EXPECT_EQ(in.vpidA, a);
    EXPECT_NE(a, 0u);
    uint32_t status = 0;
    ASSERT_EQ(Read(fd_, 232, status), 0);
    EXPECT_EQ(status & 0xF3, 0x90u);  // input 1: 12G, VPID A valid
    // 0x10000 would turn into the accepted format 0 if the number were cut to 16 bits.
    for (const char* format : {"31", "213", "300", "355", "415", "0x10000"}) {
        const std::string out = Tool(std::string("input 0 0 format=") + format + " 2>&1; echo exit=$?");
        EXPECT_NE(out.find("is not one an SDI input carries"), std::string::npos) << format << ": " << out;
        EXPECT_NE(out.find("exit=1"), std::string::npos) << format << ": " << out;
        in = board_->GetInput(0);
        EXPECT_EQ(in.format, 210u) << format;
        EXPECT_EQ(in.vpidA, a) << format;
    }
    EXPECT_NE(Tool("input 0 1 sourcevpid=1 2>&1; echo exit=$?").find("exit=1"), std::string::npos);
    EXPECT_EQ(Tool("input 0 ref format=0; echo exit=$?"), "exit=0\n");
}

TEST_F(ToolTest, FlashSetsTheChipAndShowsItsState) {
    EXPECT_EQ(Tool("flash 0 chip 0xEF4018 1"), "");
    EXPECT_EQ(kvx3sim::FlashChipSize(0xEF4018), 0x1000000u);
    // This write and the read of register 61 are the two accesses that the flash command reports
    // below.
    ASSERT_EQ(Write(fd_, 58, 159), 0);
    uint32_t id = 0;
    ASSERT_EQ(Read(fd_, 61, id), 0);
    EXPECT_EQ(id, 0xEF4018u);
    EXPECT_EQ(Tool("flash 0"), "status 0x00 bank 0 accesses 2\n");
    EXPECT_EQ(Tool("flash 0 fault busy"), "");
    uint32_t status = 0;
    ASSERT_EQ(Read(fd_, 58, status), 0);
    EXPECT_TRUE(status & 0x100);
    EXPECT_EQ(Tool("flash 0 fault none"), "");
    EXPECT_NE(Tool("flash 0 fault sometimes").find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace simtest
