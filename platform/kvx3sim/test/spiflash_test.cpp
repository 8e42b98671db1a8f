// The AXI Quad SPI core and the SPI NOR chip behind it on the models that carry them, driven
// through the core's registers as the register map gives them: FIFOs, master transaction
// inhibit, manual slave select, and the chip's commands, NOR rules, busy timing and faults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "kvx3sim/spiflash.h"
#include "simfixture.h"

namespace {

using kvx3sim::kRegSpiControl;
using kvx3sim::kRegSpiReceive;
using kvx3sim::kRegSpiSlaveSelect;
using kvx3sim::kRegSpiStatus;
using kvx3sim::kRegSpiTransmit;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kResetFifos = 0xE6;  // manual select, both FIFO resets, master, enabled
constexpr uint32_t kInhibited = 0x186;  // the same with the master transaction inhibit

class SpiFlashTest : public simtest::SimBoardTest {
protected:
    void SetUp() override {
        SimBoardTest::SetUp();
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, 0x10710850, Mode(), &error)) << error;
        fd_ = OpenBoard();
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        port().close(fd_);
        SimBoardTest::TearDown();
    }

    // One command with the chip selected: each byte sent and its answer read at once.
    Bytes Transaction(const Bytes& out) {
        Bytes in;
        EXPECT_EQ(Write(fd_, kRegSpiControl, kResetFifos), 0);
        EXPECT_EQ(Write(fd_, kRegSpiSlaveSelect, 0), 0);
        for (uint8_t b : out) {
            EXPECT_EQ(Write(fd_, kRegSpiTransmit, b), 0);
            uint32_t v = 0;
            EXPECT_EQ(Read(fd_, kRegSpiReceive, v), 0);
            in.push_back(uint8_t(v));
        }
        EXPECT_EQ(Write(fd_, kRegSpiSlaveSelect, 1), 0);
        return in;
    }
    static Bytes Addressed(uint8_t command, uint32_t address, Bytes data = {}) {
        Bytes out{command, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
    // Status reads until the busy bit clears; answers how many showed busy.
    int WaitReady(int limit = 100) {
        const Bytes in = Transaction(Bytes(size_t(limit) + 1, 0x05) /* opcode, then status bytes */);
        for (int i = 1; i <= limit; ++i)
            if (!(in[size_t(i)] & 1))
                return i - 1;
        return limit;
    }
    void WriteEnable() { Transaction({0x06}); }
    Bytes ReadBytes(uint32_t address, size_t count) {
        const Bytes in = Transaction(Addressed(0x0C, address, Bytes(count + 1, 0)));
        return Bytes(in.begin() + 6, in.end());  // after the address and the dummy byte
    }
    void Program(uint32_t address, const Bytes& data) {
        WriteEnable();
        Transaction(Addressed(0x12, address, data));
        WaitReady();
    }
    void Erase(uint8_t command, uint32_t address) {
        WriteEnable();
        Transaction(Addressed(command, address));
        WaitReady();
    }
    Bytes FileBytes(uint32_t offset, uint32_t count) {
        Bytes out(count);
        const int f = ::open((board_->Folder() + "/spiflash").c_str(), O_RDONLY);
        EXPECT_GE(f, 0);
        EXPECT_EQ(::pread(f, out.data(), count, offset), ssize_t(count));
        ::close(f);
        return out;
    }

    int fd_ = -1;
};

}  // namespace

TEST_F(SpiFlashTest, IdentificationRegistersAndOnlyTheSpiModelsHaveTheCore) {
    const Bytes id = Transaction(Bytes(7, 0x9F));
    EXPECT_EQ(Bytes(id.begin() + 1, id.end()),
              Bytes(kvx3sim::kDefaultSpiFlashID.bytes, kvx3sim::kDefaultSpiFlashID.bytes + 6));
    EXPECT_EQ(Transaction({0x35, 0})[1], 0u);
    EXPECT_EQ(Transaction({0x16, 0})[1], 0u);
    Transaction({0x17, 0x80});
    EXPECT_EQ(Transaction({0x16, 0})[1], 0x80u);
    kvx3sim::SpiFlashStatus status{};
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(folder_, 0, status));
    EXPECT_EQ(status.size, 0x2000000u);
    EXPECT_EQ(status.sectorSize, 0x10000u);
    EXPECT_EQ(status.bank, 0x80u);
    EXPECT_GT(status.accesses, 20u);

    // Other densities and architectures; an unknown density answers its identity only.
    const struct {
        kvx3sim::SpiFlashID id;
        uint32_t size, sector;
    } chips[] = {{{{0x01, 0x02, 0x18, 0x4D, 0x00, 0x80}}, 0x1000000, 0x40000},
                 {{{0x01, 0x02, 0x17, 0x4D, 0x01, 0x80}}, 0x800000, 0x10000},
                 {{{0x01, 0x02, 0x42, 0x4D, 0x01, 0x80}}, 0, 0x10000}};
    for (const auto& c : chips) {
        ASSERT_TRUE(kvx3sim::SetSpiFlashChip(folder_, 0, c.id));
        const Bytes in = Transaction(Bytes(7, 0x9F));
        EXPECT_EQ(Bytes(in.begin() + 1, in.end()), Bytes(c.id.bytes, c.id.bytes + 6));
        EXPECT_EQ(kvx3sim::SpiFlashChipSize(c.id), c.size);
        EXPECT_EQ(kvx3sim::SpiFlashSectorSize(c.id), c.sector);
    }
    EXPECT_EQ(ReadBytes(0, 4), Bytes(4, 0xFF));

    // The 3D-LUT model has no core: its register numbers do not exist there.
    std::string error;
    ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 1, 0x10922400, Mode(), &error)) << error;
    const int other = OpenBoard(1);
    uint32_t v = 0;
    EXPECT_EQ(Read(other, kRegSpiControl, v), EINVAL);
    EXPECT_EQ(Write(other, kRegSpiTransmit, 0x9F), EINVAL);
    port().close(other);
}

TEST_F(SpiFlashTest, ReadProgramAndNorRules) {
    // Without the write-enable latch a page program does nothing.
    Transaction(Addressed(0x12, 0x100, {0x00}));
    EXPECT_EQ(ReadBytes(0x100, 1), Bytes{0xFF});

    WriteEnable();
    EXPECT_EQ(Transaction({0x05, 0})[1], 0x02u) << "write enable latch in status bit 1";
    Transaction(Addressed(0x12, 0x1FE, {0x11, 0x22, 0x33, 0x44}));
    EXPECT_GT(WaitReady(), 0);
    EXPECT_EQ(Transaction({0x05, 0})[1], 0x00u) << "the latch clears when the program ends";
    // A page wraps at its 256-byte boundary: the last two bytes land at the page's start.
    EXPECT_EQ(FileBytes(0x1FE, 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(FileBytes(0x100, 2), (Bytes{0x33, 0x44}));
    EXPECT_EQ(ReadBytes(0x1FE, 4), (Bytes{0x11, 0x22, 0xFF, 0xFF}));
    // Programming only clears bits.
    Program(0x1FE, {0xF0});
    EXPECT_EQ(ReadBytes(0x1FE, 1), Bytes{0x10});

    // Parameter sectors (4 KiB) below 0x20000, uniform 64 KiB sectors above.
    for (uint32_t at : {0x0FFFu, 0x1000u, 0x1FFFFu, 0x20000u, 0x2FFFFu, 0x30000u})
        Program(at, {0x00});
    Erase(0x21, 0x1800);
    EXPECT_EQ(FileBytes(0x0FFF, 2), (Bytes{0x00, 0xFF}));
    Erase(0x21, 0x21000);
    EXPECT_EQ(FileBytes(0x20000, 1), Bytes{0x00}) << "no parameter sector above 0x20000";
    Erase(0xDC, 0x2ABCD);
    EXPECT_EQ(FileBytes(0x1FFFF, 2), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(FileBytes(0x2FFFF, 2), (Bytes{0xFF, 0x00}));

    // Outside programmers see the same file.
    ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(folder_, 0, 0x1FFFFFE, {0xAB, 0xCD}));
    EXPECT_EQ(ReadBytes(0x1FFFFFE, 2), (Bytes{0xAB, 0xCD}));
    EXPECT_FALSE(kvx3sim::WriteSpiFlashContents(folder_, 0, 0x1FFFFFF, {0, 0}));
}

TEST_F(SpiFlashTest, FifosInhibitAndManualSelect) {
    // Inhibited, the transmit FIFO holds its bytes; clearing the inhibit sends them.
    ASSERT_EQ(Write(fd_, kRegSpiControl, kInhibited), 0);
    ASSERT_EQ(Write(fd_, kRegSpiTransmit, 0x06), 0);
    uint32_t status = 0;
    ASSERT_EQ(Read(fd_, kRegSpiStatus, status), 0);
    EXPECT_EQ(status & 0x5u, 0x1u) << "receive empty, transmit not empty";
    ASSERT_EQ(Write(fd_, kRegSpiSlaveSelect, 0), 0);
    uint32_t control = 0;
    ASSERT_EQ(Read(fd_, kRegSpiControl, control), 0);
    EXPECT_EQ(control, kInhibited);
    ASSERT_EQ(Write(fd_, kRegSpiControl, control & ~0x100u), 0);
    ASSERT_EQ(Read(fd_, kRegSpiStatus, status), 0);
    EXPECT_EQ(status & 0x5u, 0x4u) << "sent: transmit empty, one byte received";
    ASSERT_EQ(Write(fd_, kRegSpiSlaveSelect, 1), 0);
    EXPECT_EQ(Transaction({0x05, 0})[1], 0x02u) << "the write enable took effect at the deselect";

    // A byte sent while the chip is not selected reaches nothing.
    ASSERT_EQ(Write(fd_, kRegSpiTransmit, 0x04), 0);
    EXPECT_EQ(Transaction({0x05, 0})[1], 0x02u);

    // Bytes sent without reading the receive FIFO overflow it; the reset empties it.
    ASSERT_EQ(Write(fd_, kRegSpiSlaveSelect, 0), 0);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Write(fd_, kRegSpiTransmit, 0), 0);
    ASSERT_EQ(Write(fd_, kRegSpiSlaveSelect, 1), 0);
    kvx3sim::SpiFlashStatus chip{};
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(folder_, 0, chip));
    EXPECT_EQ(chip.receiveOverruns, 300u - kvx3sim::kAxiQuadSpiFifoBytes);
    ASSERT_EQ(Read(fd_, kRegSpiStatus, status), 0);
    EXPECT_EQ(status & 0x3u, 0x2u) << "receive full";
    ASSERT_EQ(Write(fd_, kRegSpiControl, kResetFifos), 0);
    ASSERT_EQ(Read(fd_, kRegSpiStatus, status), 0);
    EXPECT_EQ(status & 0x3u, 0x1u);
}

TEST_F(SpiFlashTest, BusyTimingAndFaults) {
    ASSERT_TRUE(kvx3sim::SetSpiFlashChip(folder_, 0, kvx3sim::kDefaultSpiFlashID, 5));
    WriteEnable();
    Transaction(Addressed(0x12, 0, {0x00}));
    // While busy the chip takes nothing but status reads.
    Transaction({0x06});
    EXPECT_EQ(Transaction({0x05, 0})[1] & 0x3u, 0x1u);
    EXPECT_EQ(WaitReady(), 4);
    EXPECT_EQ(Transaction({0x05, 0})[1], 0x00u);

    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(folder_, 0, kvx3sim::FlashFault::StuckBit, 0x10, 0x04));
    Program(0x10, {0x00});
    EXPECT_EQ(ReadBytes(0x10, 1), Bytes{0x04});

    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(folder_, 0, kvx3sim::FlashFault::EraseIgnored));
    Erase(0xDC, 0);
    EXPECT_EQ(ReadBytes(0, 1), Bytes{0x00});

    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(folder_, 0, kvx3sim::FlashFault::BusyForever));
    EXPECT_EQ(WaitReady(50), 50);
    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(folder_, 0, kvx3sim::FlashFault::None));
    EXPECT_EQ(WaitReady(), 0);
}

TEST_F(SpiFlashTest, ControlProgramShowsAndSetsTheChip) {
    const std::string tool = std::string(KVX3SIM_TOOL) + " -d " + folder_ + " flash 0 spi";
    EXPECT_EQ(Run(tool), "id 01 02 19 4D 01 80 size 0x02000000 sector 0x00010000 status 0x00 bank 0x00 accesses 0\n");
    EXPECT_EQ(Run(tool + " chip 0102184D0080 7"), "");
    EXPECT_NE(Run(tool).find("id 01 02 18 4D 00 80 size 0x01000000 sector 0x00040000"), std::string::npos);
    EXPECT_EQ(Run(tool + " fault stuck 0x20 0x01"), "");
    Program(0x20, {0x00});
    EXPECT_EQ(ReadBytes(0x20, 1), Bytes{0x01});
    EXPECT_NE(Run(tool + " chip 0102"), "") << "six identification bytes";
}
