// The AXI SPI flash against the simulated board's core and chip: identification, sections,
// reads, page programs, the sector map of both architectures, progress registers, verify,
// bounded busy waits, and the register-level sequence of one transfer and of a write enable.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "driver_fixture.h"
#include "kvx3sim/spiflash.h"
#include "kvx3spiinterface.h"
#include "kvx3virtualregisters.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Board 0 of every test is this model, one of the IDs that `DeviceSupported` accepts.
constexpr uint32_t kSpiModel = 0x10710850;
// Registers are addressed as 32-bit word indexes, hence the division of the byte offset by 4:
// 0x300060 / 4 = 0xC0018.
constexpr uint32_t kControl = (0x300000 + 0x60) / 4;
constexpr uint32_t kTransmit = (0x300000 + 0x68) / 4;
constexpr uint32_t kReceive = (0x300000 + 0x6C) / 4;
constexpr uint32_t kSlaveSelect = (0x300000 + 0x70) / 4;
// The register that the driver reads ahead of each core access in the sequences checked by the
// last test.
constexpr uint32_t kBoardID = 50;

const kvx3sim::SpiFlashID kUniformChip = {{0x01, 0x02, 0x18, 0x4D, 0x00, 0x80}};  // 16 MiB, 256 KiB

// Byte i is seed + 13 * i + i / 256, modulo 256. As 13 is odd, no value repeats within 256 bytes,
// and the last term moves each further block on by one: with seed 3, byte 0 is 3 and byte 256 is
// 4. Data that lands in the wrong place or page therefore compares unequal.
Bytes pattern(size_t count, uint8_t seed)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(seed + i * 13 + (i >> 8));
    return out;
}

class AxiSpiFlashTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        // The handle from the base set-up is dropped before board 0 is added with the SPI model,
        // so that `mBoard` is opened on the board the driver will see.
        mBoard.reset();
        addBoard(0, kSpiModel);
        mBoard = kvx3sim::Board::Open(mFolder, 0, nullptr);
        ASSERT_TRUE(mBoard);
    }

    // Reads the chip's backing file without the driver, so that an error in `Read` cannot hide one
    // in `Write` or `Erase`. A count of 0 is valid and gives an empty vector; the page test relies
    // on that for aligned addresses. The checks are `EXPECT_` because gtest's `ASSERT_` macros
    // cannot be used in a function that returns a value.
    Bytes chipBytes(uint32_t offset, size_t count)
    {
        Bytes out(count);
        const int f = ::open((mBoard->Folder() + "/spiflash").c_str(), O_RDONLY);
        EXPECT_GE(f, 0);
        EXPECT_EQ(::pread(f, out.data(), count, off_t(offset)), ssize_t(count));
        ::close(f);
        return out;
    }
    uint32_t vreg(uint32_t reg)
    {
        uint32_t value = 0;
        EXPECT_TRUE(mBoard->Peek(reg, value));
        return value;
    }
    // Puts a value in the progress registers that no expected result uses, so a value left by an
    // earlier operation cannot pass for a new one. It also shows when an operation leaves the
    // registers alone.
    void markProgress()
    {
        for (uint32_t reg : {kVRegFlashState, kVRegFlashSize, kVRegFlashStatus})
            mBoard->Poke(reg, 0xEEEE);
    }
    // Fills `count` bytes from `address` with zeros straight into the chip.
    void zero(uint32_t address, size_t count)
    {
        // Erased flash reads 0xFF, so an erase shows only on bytes that held something else. Zeros
        // make both the erased range and its untouched neighbours visible.
        ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(mFolder, 0, address, Bytes(count, 0)));
    }
};

}  // namespace

TEST_F(AxiSpiFlashTest, IdentificationAndSections)
{
    EXPECT_TRUE(CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID(0x10710850)));
    EXPECT_TRUE(CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID(0x10710852)));
    EXPECT_FALSE(CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID(0x10710853)));
    EXPECT_FALSE(CKVX3AxiSpiFlash::DeviceSupported(KVX3DeviceID(0x10922400)));

    // Chip size and sector size are looked up independently: the third row has an unknown size but
    // a known sector size, the fourth the reverse. Whatever is unknown reads 0.
    const struct
    {
        kvx3sim::SpiFlashID id;
        uint32_t chip, sector;
    } chips[] = {
        {kvx3sim::kDefaultSpiFlashID, 0x2000000, 0x10000},
        {kUniformChip, 0x1000000, 0x40000},
        {{{0x01, 0x02, 0x17, 0x4D, 0x01, 0x80}}, 0, 0x10000},  // a density the table does not know
        {{{0x01, 0x02, 0x19, 0x4D, 0x07, 0x80}}, 0x2000000, 0},
    };
    for (const auto& c : chips)
    {
        ASSERT_TRUE(kvx3sim::SetSpiFlashChip(mFolder, 0, c.id));
        // A new driver object for each row, built after the chip is exchanged, so that its sizes
        // come from that chip.
        CKVX3AxiSpiFlash flash(0, false);
        EXPECT_EQ(flash.ChipSize(), c.chip);
        EXPECT_EQ(flash.SectorSize(), c.sector);
        EXPECT_EQ(flash.Size(SPI_SECTION_WHOLE), c.chip);
        kvx3sim::SpiFlashStatus status{};
        ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(mFolder, 0, status));
        EXPECT_EQ(status.bank & 0x80u, 0x80u) << "construction sets the bank register's bit 7";
    }

    CKVX3AxiSpiFlash flash(0, false);
    // Offset and size by section number. Rows 2 to 5 are four adjoining 256 KiB blocks that end at
    // the chip's end, 0x1FC0000 + 0x40000 = 0x2000000. Row 7 gives the answer for a number without
    // a section: offset 0xFFFFFFFF and size 0.
    const uint32_t sections[][2] = {{0, 0x80000},         {0x100000, 0xC00000}, {0x1F00000, 0x40000},
                                    {0x1F40000, 0x40000}, {0x1F80000, 0x40000}, {0x1FC0000, 0x40000},
                                    {0, 0x2000000},       {0xFFFFFFFF, 0}};
    for (uint32_t s = 0; s < 8; ++s)
    {
        EXPECT_EQ(flash.Offset(SpiFlashSection(s)), sections[s][0]) << s;
        EXPECT_EQ(flash.Size(SpiFlashSection(s)), sections[s][1]) << s;
    }
}

TEST_F(AxiSpiFlashTest, ReadsAndPageProgramsWithTheirProgress)
{
    CKVX3AxiSpiFlash flash(0, false);
    // A read across a page boundary, in units of at most 256 bytes.
    const Bytes stored = pattern(0x140, 3);
    ASSERT_TRUE(kvx3sim::WriteSpiFlashContents(mFolder, 0, 0x1F0, stored));
    // One byte is already in the vector, to show that `Read` adds to its output and does not
    // replace it. Callers that reuse a vector must clear it first.
    Bytes read{0xAA};
    ASSERT_TRUE(flash.Read(0x1F0, read, uint32_t(stored.size())));
    ASSERT_EQ(read.size(), stored.size() + 1) << "appends";
    EXPECT_EQ(Bytes(read.begin() + 1, read.end()), stored);
    // The state tells operation and region: erase, write and read give 6, 7 and 8 at the low
    // addresses used here, and 9, 10 and 11 at 0x100000.
    EXPECT_EQ(vreg(kVRegFlashState), 8u);
    EXPECT_EQ(vreg(kVRegFlashSize), 0x140u);
    EXPECT_EQ(vreg(kVRegFlashStatus), 0x140u);

    // Less than a page; 300 bytes as pages of 256 and 44; a maximum below the data's size.
    const struct
    {
        uint32_t address;
        size_t bytes;
        // `written` is the smaller of `bytes` and `maximum`: 100 bytes with a maximum of 1000
        // write 100, and 300 bytes with a maximum of 100 also write 100.
        uint32_t maximum, written, state;
    } writes[] = {
        {0x400, 100, 1000, 100, 7},
        {0x1000, 300, 300, 300, 7},
        {0x2000, 300, 100, 100, 7},
        {0x100000, 10, 10, 10, 10},
    };
    for (const auto& w : writes)
    {
        const Bytes data = pattern(w.bytes, uint8_t(w.address >> 8));
        markProgress();
        ASSERT_TRUE(flash.Write(w.address, data, w.maximum));
        EXPECT_EQ(chipBytes(w.address, w.written), Bytes(data.begin(), data.begin() + w.written));
        // The byte after the written range must still be erased. In the third row a write that
        // ignored the maximum would leave 0x34 here, since 0x20 + 13 * 100 is 0x34 modulo 256.
        EXPECT_EQ(chipBytes(w.address + w.written, 1), Bytes{0xFF});
        EXPECT_EQ(vreg(kVRegFlashState), w.state);
        EXPECT_EQ(vreg(kVRegFlashSize), w.written);
        EXPECT_EQ(vreg(kVRegFlashStatus), w.written);
    }
    read.clear();
    ASSERT_TRUE(flash.Read(0x100000, read, 4));
    EXPECT_EQ(vreg(kVRegFlashState), 11u);

    // A read of nothing publishes its phase and transfers nothing; verbose, only the last line.
    markProgress();
    CKVX3AxiSpiFlash verbose(0, true);
    kvx3sim::SpiFlashStatus before{}, after{};
    // Taken after `verbose` is constructed, because construction itself talks to the chip and
    // would raise the access count.
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(mFolder, 0, before));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(verbose.Read(0, read, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Verify status: 100%\t  \n");
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(mFolder, 0, after));
    EXPECT_EQ(after.accesses, before.accesses);
    EXPECT_EQ(vreg(kVRegFlashState), 8u);
    // Zero instead of 0xEEEE proves that the empty read did write the registers.
    EXPECT_EQ(vreg(kVRegFlashSize), 0u);
    EXPECT_EQ(vreg(kVRegFlashStatus), 0u);
}

TEST_F(AxiSpiFlashTest, PageProgramsEndAtPageBoundariesFromAnyAddress)
{
    // The chip wraps a page program inside its 256-byte page: a program that started off a
    // boundary and ran past it would land on the page's start. Every write lands whole, and
    // the erased bytes on both sides stay erased.
    const struct
    {
        // The ranges lie in separate 64 KiB blocks, so each write finds erased bytes without an
        // erase in between.
        uint32_t address;
        uint32_t bytes;
    } writes[] = {
        {0x10000, 512},   // aligned, two whole pages
        {0x20010, 16},    // unaligned, inside one page
        {0x300F0, 16},    // unaligned, ending on a boundary
        {0x400F0, 32},    // crossing one boundary
        {0x60010, 300},   // crossing one boundary, longer than a page
        {0x700FF, 514},   // one byte, two whole pages, one byte
        {0x1FFFF00, 256}, // the chip's last page
    };
    CKVX3AxiSpiFlash flash(0, false);
    for (const auto& w : writes)
    {
        SCOPED_TRACE(w.address);
        const Bytes data = pattern(w.bytes, uint8_t(w.address >> 4));
        markProgress();
        ASSERT_TRUE(flash.Write(w.address, data, w.bytes));
        // Start of the page that holds the first byte. For 32 bytes at 0x400F0, a wrapped program
        // would put its last 16 bytes at 0x40000, which the check from here would catch.
        const uint32_t before = w.address & ~0xFFu;
        // Rounds the end up to a page boundary and adds one page, so that something is checked
        // even if the write ends on a boundary: 0x300F0 + 16 gives 0x30100, then 0x30200. At the
        // chip's last page the limit is the chip size, and the check behind the data covers zero
        // bytes.
        const uint32_t after = std::min(((w.address + w.bytes + 0xFF) & ~0xFFu) + 0x100, flash.ChipSize());
        EXPECT_EQ(chipBytes(before, w.address - before), Bytes(w.address - before, 0xFF));
        EXPECT_EQ(chipBytes(w.address, w.bytes), data);
        EXPECT_EQ(chipBytes(w.address + w.bytes, after - w.address - w.bytes),
                  Bytes(after - w.address - w.bytes, 0xFF));
        EXPECT_EQ(vreg(kVRegFlashSize), w.bytes);
        EXPECT_EQ(vreg(kVRegFlashStatus), w.bytes);
        EXPECT_TRUE(flash.Verify(w.address, data));
    }
}

TEST_F(AxiSpiFlashTest, SectorMapOfBothArchitectures)
{
    // 64 KiB sectors with 4 KiB parameter sectors below 0x20000.
    {
        CKVX3AxiSpiFlash flash(0, false);
        zero(0, 0x50000);
        markProgress();
        ASSERT_TRUE(flash.Erase(0x10000, 0x2000));  // parameter sectors 16 and 17
        EXPECT_EQ(chipBytes(0xFFFF, 1), Bytes{0});
        EXPECT_EQ(chipBytes(0x10000, 0x2000), Bytes(0x2000, 0xFF));
        EXPECT_EQ(chipBytes(0x12000, 1), Bytes{0});
        EXPECT_EQ(vreg(kVRegFlashState), 6u);
        // Two sectors were erased, yet both registers hold 1: the difference of the sector
        // numbers, 17 - 16, and not their count.
        EXPECT_EQ(vreg(kVRegFlashSize), 1u);
        EXPECT_EQ(vreg(kVRegFlashStatus), 1u);

        // Numbers 0 to 31 are the 4 KiB sectors, so the 64 KiB sector at 0x20000 is number 32. The
        // last sector must come from the last byte, 0x2FFFF; taken from the end address 0x30000 it
        // would be 33, and a sector too many would be lost.
        ASSERT_TRUE(flash.Erase(0x20000, 0x10000));  // sector 32 alone: ends on a boundary
        EXPECT_EQ(chipBytes(0x1FFFF, 1), Bytes{0});
        EXPECT_EQ(chipBytes(0x20000, 0x10000), Bytes(0x10000, 0xFF));
        EXPECT_EQ(chipBytes(0x30000, 1), Bytes{0});

        // The range ends at 0x30001, one byte into sector 33, and that byte costs the whole
        // sector. The result is 0x1000 + 0x10000 + 0x10000 = 0x21000 erased bytes.
        ASSERT_TRUE(flash.Erase(0x1F000, 0x11001));  // parameter sector 31, sectors 32 and 33
        EXPECT_EQ(chipBytes(0x1EFFF, 1), Bytes{0});
        EXPECT_EQ(chipBytes(0x1F000, 0x21000), Bytes(0x21000, 0xFF));
        EXPECT_EQ(chipBytes(0x40000, 1), Bytes{0});

        zero(0x100000, 0x20000);
        markProgress();
        ASSERT_TRUE(flash.Erase(0x100000, 0x10001));
        EXPECT_EQ(chipBytes(0x100000, 0x20000), Bytes(0x20000, 0xFF));
        EXPECT_EQ(vreg(kVRegFlashState), 9u);
        EXPECT_EQ(vreg(kVRegFlashStatus), 1u);
    }
    // Uniform 256 KiB sectors: one sector and no progress registers.
    ASSERT_TRUE(kvx3sim::SetSpiFlashChip(mFolder, 0, kUniformChip));
    // Constructed after the chip is exchanged, so that it works with the new sector size.
    CKVX3AxiSpiFlash flash(0, false);
    ASSERT_EQ(flash.SectorSize(), 0x40000u);
    // Covers the sector 0xF80000 to 0xFBFFFF and one byte on either side, which must survive the
    // erase.
    zero(0xF80000 - 1, 0x40002);
    markProgress();
    // Sixteen bytes in the middle of a sector erase all 256 KiB of it, including the 0x100 bytes
    // before the given address.
    ASSERT_TRUE(flash.Erase(0xF80000 + 0x100, 16));
    EXPECT_EQ(chipBytes(0xF7FFFF, 1), Bytes{0});
    EXPECT_EQ(chipBytes(0xF80000, 0x40000), Bytes(0x40000, 0xFF));
    EXPECT_EQ(chipBytes(0xFC0000, 1), Bytes{0});
    EXPECT_EQ(vreg(kVRegFlashState), 0xEEEEu);
    EXPECT_EQ(vreg(kVRegFlashStatus), 0xEEEEu);
}

TEST_F(AxiSpiFlashTest, VerifyCatchesAStuckBitAndBusyWaitsAreBounded)
{
    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(mFolder, 0, kvx3sim::FlashFault::StuckBit, 0x1005, 0x10));
    CKVX3AxiSpiFlash flash(0, true);
    Bytes data(64, 0x00);
    testing::internal::CaptureStdout();
    // `Write` succeeds although the chip keeps a wrong bit, because it does not compare what was
    // stored. Only `Verify` finds it: address 0x1005 is index 5, where 0x00 reads back as 0x10.
    ASSERT_TRUE(flash.Write(0x1000, data, 64));
    EXPECT_FALSE(flash.Verify(0x1000, data));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Verifying write of: 64 bytes, failed at byte index: 5, byte written to device should be: "
                       "0x00, byte read back from device is: 0x10.\nThere are 0 other mismatches after this.\n"),
              std::string::npos)
        << out;
    flash.SetVerbosity(false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(flash.Verify(0x1000, data));
    // The expectation is changed to what the chip holds, without another write, so the same
    // contents now verify.
    data[5] = 0x10;
    EXPECT_TRUE(flash.Verify(0x1000, data));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A chip that never clears its busy bit: the wait gives up and says why.
    ASSERT_TRUE(kvx3sim::SetSpiFlashFault(mFolder, 0, kvx3sim::FlashFault::BusyForever));
    Bytes read;
    ORVUDebug::SetDestination(ORVU_DebugUnit_Firmware, 1);
    clearReports();
    EXPECT_FALSE(flash.Read(0, read, 1));
    EXPECT_NE(flash.LastError().find("Flash still busy after"), std::string::npos) << flash.LastError();
    EXPECT_NE(flash.LastError().find("status reads waiting for command"), std::string::npos);
    // The wait polls the status many times but must report its failure once.
    EXPECT_EQ(countReports("Flash still busy after"), 1u) << allReports();
}

TEST_F(AxiSpiFlashTest, OtherModelsAndClosedDevicesSendNothing)
{
    addBoard(1, 0x10922400);
    auto other = kvx3sim::Board::Open(mFolder, 1, nullptr);
    ASSERT_TRUE(other);
    // Cleared before the driver is constructed, so that the log checked below includes the
    // constructor's accesses.
    other->ResetCounters();
    CKVX3AxiSpiFlash flash(1, false);
    EXPECT_FALSE(flash.KVX3DeviceOk());
    EXPECT_EQ(flash.ChipSize(), 0u);
    Bytes read;
    EXPECT_FALSE(flash.Read(0, read, 16));
    EXPECT_FALSE(flash.Write(0, Bytes(4, 0), 4));
    EXPECT_FALSE(flash.Erase(0, 4));
    // Registers below the core's range may be read, for instance to identify the board; the core's
    // own range must stay untouched on a model without it.
    for (const kvx3sim::LogEntry& e : other->Log())
        EXPECT_LT(drivertest::u32At(e.record, 0), 0x300000u / 4) << "no access of the core's registers";

    // No board 7 was added, so this object has no device behind it, and its calls must fail in the
    // ordinary way.
    CKVX3AxiSpiFlash absent(7, false);
    EXPECT_FALSE(absent.KVX3DeviceOk());
    EXPECT_FALSE(absent.Read(0, read, 16));
}

TEST_F(AxiSpiFlashTest, RegisterSequenceOfATransferAndOfAWriteEnable)
{
    CKVX3AxiSpiFlash flash(0, false);
    struct Access
    {
        bool write;
        uint32_t reg;
        uint32_t value;  // writes only
    };
    const Access P{false, kBoardID, 0};
    // Compares the logged register accesses with the expected ones in order. `ResetCounters` must
    // come just before the operation, or earlier accesses would be counted too.
    auto check = [&](const std::vector<Access>& expected, const char* what) {
        std::vector<Access> seen;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
        {
            // The low byte of the code is the request number: 48 is a register write, 49 a
            // register read. The record holds the register at byte 0 and the value at byte 4;
            // other requests are skipped.
            const uint32_t number = e.code & 0xFF;
            if (number == 48 || number == 49)
                seen.push_back({number == 48, drivertest::u32At(e.record, 0), drivertest::u32At(e.record, 4)});
        }
        // Stops here on a difference in length, since the loop below indexes both lists by the
        // same number.
        ASSERT_EQ(seen.size(), expected.size()) << what;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ(seen[i].write, expected[i].write) << what << " access " << i;
            EXPECT_EQ(seen[i].reg, expected[i].reg) << what << " access " << i;
            // For reads the expected value is only a filler, so it is not compared.
            if (expected[i].write)
            {
                EXPECT_EQ(seen[i].value, expected[i].value) << what << " access " << i;
            }
        }
    };

    // A read of two bytes at 0x00123456: five command bytes, each followed by a receive read,
    // one discarded exchange and two that bring the data.
    mBoard->ResetCounters();
    Bytes in;
    ASSERT_TRUE(flash.SpiTransfer({0x0C, 0x00, 0x12, 0x34, 0x56}, {}, in, 2));
    // Writing 0 to the slave select opens the transfer and writing 1 closes it. The chip must stay
    // selected across command and data, as deselecting it ends the command.
    std::vector<Access> transfer = {P, {true, kControl, 0xE6}, P, {true, kSlaveSelect, 0}};
    for (uint32_t b : {0x0Cu, 0x00u, 0x12u, 0x34u, 0x56u})
        transfer.insert(transfer.end(), {P, {true, kTransmit, b}, P, {false, kReceive, 0}});
    // Each exchange sends a zero byte just to clock one byte in. The first received byte is
    // dropped, so two data bytes take three exchanges and `in` ends with two.
    for (int i = 0; i < 3; ++i)
        transfer.insert(transfer.end(), {P, {true, kTransmit, 0}, P, {false, kReceive, 0}});
    transfer.insert(transfer.end(), {P, {true, kSlaveSelect, 1}});
    check(transfer, "transfer");
    EXPECT_EQ(in.size(), 2u);

    // A one-byte command reads no receive register in its command phase.
    mBoard->ResetCounters();
    ASSERT_TRUE(flash.SpiTransfer({0x06}, {}, in, 0xFFFFFFFF));
    check({P, {true, kControl, 0xE6}, P, {true, kSlaveSelect, 0}, P, {true, kTransmit, 6}, P, {true, kSlaveSelect, 1}},
          "one-byte command");

    mBoard->ResetCounters();
    ASSERT_TRUE(flash.SpiEnableWrite(true));
    // Unlike a transfer, this loads the byte before selecting the chip. Bit 0x100 of the control
    // register is set meanwhile, cleared once the chip is selected (0x186 becomes 0x86), and set
    // again after deselection. Both changes first read the register.
    check({P, {true, kControl, 0x186}, P, {true, kTransmit, 0x06}, P, {true, kSlaveSelect, 0}, P,
           {false, kControl, 0}, P, {true, kControl, 0x86}, P, {true, kSlaveSelect, 1}, P, {false, kControl, 0}, P,
           {true, kControl, 0x186}},
          "write enable");
    kvx3sim::SpiFlashStatus status{};
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(mFolder, 0, status));
    EXPECT_EQ(status.status, 0x02u) << "the latch is set";
    mBoard->ResetCounters();
    ASSERT_TRUE(flash.SpiEnableWrite(false));
    ASSERT_TRUE(kvx3sim::GetSpiFlashStatus(mFolder, 0, status));
    EXPECT_EQ(status.status, 0x00u);
    // Disabling takes as many accesses as the enabling sequence above: eight, each preceded by a
    // board ID read.
    EXPECT_EQ(mBoard->RequestCount(48) + mBoard->RequestCount(49), 16u);
}
