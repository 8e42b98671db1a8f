// The simulated NOR flash behind registers 58-61: commands, NOR rules, protection, banks,
// busy timing and faults; the chip's contents are read from the board's `flash` file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "kvx3sim/flashchip.h"
#include "simfixture.h"

namespace {

// Drives the simulated flash through a board descriptor and checks what the registers answer, what
// the backing file holds and how injected faults show. The helpers turn register writes into whole
// flash operations: an address goes to 59, data words queue in 60, a command code in 58 starts the
// work, and answers come back through 61. Operations that change the chip first send command 6,
// the write enable, and the helpers then poll 58 until the busy bit clears. The tests build on
// chip state left by their own earlier steps, so the order of steps matters.
class FlashChipTest : public simtest::SimBoardTest {
protected:
    void SetUp() override {
        SimBoardTest::SetUp();
        fd_ = OpenBoard();
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        port().close(fd_);
        SimBoardTest::TearDown();
    }

    void Command(uint32_t code) { ASSERT_EQ(Write(fd_, 58, code), 0); }
    // Reads 58 until the busy bit clears; answers the number of busy reads.
    int WaitReady(int limit = 100) {
        for (int i = 0; i < limit; ++i) {
            uint32_t v = 0;
            EXPECT_EQ(Read(fd_, 58, v), 0);
            if (!(v & 0x100))
                return i;
        }
        // A chip that never gets ready yields the limit itself, which is how the busy-forever
        // check recognises it.
        return limit;
    }
    uint32_t ReadWord(uint32_t address) {
        Write(fd_, 59, address);
        Command(11);
        WaitReady();
        uint32_t v = 0;
        Read(fd_, 61, v);
        return v;
    }
    // Queues the words before the address and command 2, so one command programs them all at
    // consecutive addresses from `address`.
    void Program(uint32_t address, const std::vector<uint32_t>& words) {
        Command(6);
        for (uint32_t w : words)
            Write(fd_, 60, w);
        Write(fd_, 59, address);
        Command(2);
        WaitReady();
    }
    void WriteStatus(uint32_t status) {
        Command(6);
        Write(fd_, 60, status);
        Command(1);
        WaitReady();
    }
    // Reads the backing file directly, past registers and bank selection, so `offset` is the
    // absolute position in the chip.
    std::vector<uint8_t> FileBytes(uint32_t offset, uint32_t count) {
        std::vector<uint8_t> out(count);
        const int f = ::open((board_->Folder() + "/flash").c_str(), O_RDONLY);
        EXPECT_GE(f, 0);
        EXPECT_EQ(::pread(f, out.data(), count, offset), ssize_t(count));
        ::close(f);
        return out;
    }

    int fd_ = -1;
};

}  // namespace

TEST_F(FlashChipTest, IdentityProgramReadAndNorRules) {
    Command(159);
    uint32_t id = 0;
    ASSERT_EQ(Read(fd_, 61, id), 0);
    EXPECT_EQ(id, kvx3sim::kDefaultFlashJedecID);
    EXPECT_EQ(ReadWord(0x100), 0xFFFFFFFFu);

    Program(0x100, {0x11223344, 0xF0F0F0F0});
    EXPECT_EQ(ReadWord(0x100), 0x11223344u);
    // Words are stored low byte first: 0x11223344 becomes 44 33 22 11.
    EXPECT_EQ(FileBytes(0x100, 8), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0xF0, 0xF0, 0xF0, 0xF0}));
    // Programming only clears bits; without the write-enable latch nothing happens.
    Program(0x104, {0x0F0F0FFF});
    // The result is the AND of old and new: 0xF0F0F0F0 & 0x0F0F0FFF = 0x000000F0.
    EXPECT_EQ(ReadWord(0x104), 0x000000F0u);
    Write(fd_, 60, 0);
    Write(fd_, 59, 0x200);
    Command(2);
    EXPECT_EQ(ReadWord(0x200), 0xFFFFFFFFu);

    // A sector erase sets the whole sector (64 KiB on this chip) to 0xFF.
    Program(0xFFFC, {0});
    // Any address inside the sector selects it: erasing at 0x104 also restores 0x100 and the
    // sector's last word at 0xFFFC.
    Write(fd_, 59, 0x104);
    Command(6);
    Command(216);
    EXPECT_GT(WaitReady(), 0);
    EXPECT_EQ(ReadWord(0x100), 0xFFFFFFFFu);
    EXPECT_EQ(ReadWord(0xFFFC), 0xFFFFFFFFu);
}

TEST_F(FlashChipTest, ProtectionBanksAndQueueLimit) {
    WriteStatus(0x9C);
    uint32_t status = 0, bank = 0;
    ASSERT_TRUE(kvx3sim::FlashChipStatus(folder_, 0, status, bank));
    EXPECT_EQ(status, 0x9Cu);
    Program(0, {0});
    EXPECT_EQ(ReadWord(0), 0xFFFFFFFFu);
    // Lifts the protection again, or the bank 1 program below could be refused too.
    WriteStatus(0);

    // Bank 1 (extended-address write) addresses the second 16 MiB; register 59 keeps its low
    // 24 bits inside the bank.
    Command(6);
    // For command 197 register 59 carries the bank number, not an address.
    Write(fd_, 59, 1);
    Command(197);
    Command(200);
    Read(fd_, 61, bank);
    EXPECT_EQ(bank, 1u);
    // The low 24 bits give 0x10, and bank 1 adds 0x1000000, so the data lands at 0x1000010 while
    // offset 0x10 stays erased.
    Program(0x01000010, {0xA5A5A5A5});
    EXPECT_EQ(FileBytes(0x1000010, 4), std::vector<uint8_t>(4, 0xA5));
    EXPECT_EQ(FileBytes(0x10, 4), std::vector<uint8_t>(4, 0xFF));

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(Write(fd_, 60, 0), 0);
    // The queue holds 128 words; one more fails with EIO.
    EXPECT_EQ(Write(fd_, 60, 0), EIO);
    EXPECT_GT(kvx3sim::FlashAccessCount(folder_, 0), 128u);
}

TEST_F(FlashChipTest, OtherChipsAndFaults) {
    ASSERT_TRUE(kvx3sim::SetFlashChip(folder_, 0, 0xEF4018, 5));
    Command(159);
    uint32_t id = 0;
    Read(fd_, 61, id);
    EXPECT_EQ(id, 0xEF4018u);
    EXPECT_EQ(kvx3sim::FlashChipSize(0xEF4018), 0x1000000u);
    Program(0, {0});
    EXPECT_EQ(WaitReady(), 0);

    ASSERT_TRUE(kvx3sim::SetFlashFault(folder_, 0, kvx3sim::FlashFault::StuckBit, 2, 0x04));
    Program(0, {0x00000000});
    // Mask 0x04 in byte 2 is bit 18 of the little-endian word, so it reads 1 although zeros were
    // programmed.
    EXPECT_EQ(ReadWord(0), 0x00040000u);

    ASSERT_TRUE(kvx3sim::SetFlashFault(folder_, 0, kvx3sim::FlashFault::EraseIgnored));
    Write(fd_, 59, 0);
    Command(6);
    Command(216);
    WaitReady();
    // The erase runs its normal sequence, yet the word keeps its value instead of turning to all
    // ones.
    EXPECT_EQ(ReadWord(0), 0x00040000u);

    ASSERT_TRUE(kvx3sim::SetFlashFault(folder_, 0, kvx3sim::FlashFault::BusyForever));
    EXPECT_EQ(WaitReady(50), 50);
    ASSERT_TRUE(kvx3sim::SetFlashFault(folder_, 0, kvx3sim::FlashFault::None));
    EXPECT_EQ(WaitReady(), 0);

    // An unknown chip answers its ID and nothing else.
    ASSERT_TRUE(kvx3sim::SetFlashChip(folder_, 0, 0x123456));
    EXPECT_EQ(ReadWord(0), 0xFFFFFFFFu);
}
