// The board's LUT units: load strobes from card memory, banks and the register windows.
#include <vector>

#include "simfixture.h"

namespace simtest {
namespace {

constexpr uint32_t k1DBytes = 24576;
constexpr uint32_t k3DBytes = 215622;
constexpr uint32_t kCardTable = 0x00C20000 * 4;  // slot 2 of frame 6, 8 MiB frames

class LutUnitTest : public OpenBoardTest {
protected:
    // A 1D table whose entry i is (i + r, i + g, i + b) mod 4096.
    static std::vector<uint8_t> Table1D(int r, int g, int b) {
        std::vector<uint8_t> t(k1DBytes);
        auto* e = reinterpret_cast<int16_t*>(t.data());
        for (int i = 0; i < 4096; ++i) {
            e[3 * i] = int16_t((i + r) & 0xFFF);
            e[3 * i + 1] = int16_t((i + g) & 0xFFF);
            e[3 * i + 2] = int16_t((i + b) & 0xFFF);
        }
        return t;
    }

    static int16_t Entry(const std::vector<uint8_t>& t, int i, int comp) {
        return reinterpret_cast<const int16_t*>(t.data())[3 * i + comp];
    }

    void Put(uint64_t address, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(board_->WriteMemory(address, bytes.data(), bytes.size()));
    }

    // A load strobe: bit 31 to 0, then 1.
    void Strobe(uint32_t reg) {
        ASSERT_EQ(Write(fd_, reg, 0, 0x80000000, 31), 0);
        ASSERT_EQ(Write(fd_, reg, 1, 0x80000000, 31), 0);
    }
};

TEST_F(LutUnitTest, PowerUpTablesAreIdentities) {
    const std::vector<uint8_t> lut = board_->LatchedLut(3);
    ASSERT_EQ(lut.size(), k1DBytes);
    EXPECT_EQ(Entry(lut, 0, 0), 0);
    EXPECT_EQ(Entry(lut, 1234, 1), 1234);
    EXPECT_EQ(Entry(lut, 4095, 2), 4095);
    const std::vector<uint8_t> cube = board_->LatchedLut(8);
    ASSERT_EQ(cube.size(), k3DBytes);
    const auto* c = reinterpret_cast<const uint16_t*>(cube.data());
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[3], 2047);  // lattice point (1, 0, 0)
    EXPECT_EQ(c[3 * 35936 + 2], 65535);
    EXPECT_TRUE(board_->LatchedLut(9).empty());
    EXPECT_EQ(board_->LutLoads(2), 0u);
}

TEST_F(LutUnitTest, RisingEdgeLatchesTheSlotIntoTheOutputBankAndCounts) {
    Put(kCardTable, Table1D(5, 6, 7));
    ASSERT_EQ(Write(fd_, 2202, 0x00C20000, 0x3FFFFFFF, 0), 0);
    EXPECT_EQ(Entry(board_->LatchedLut(2), 10, 0), 10) << "a location alone loads nothing";
    Strobe(2202);
    std::vector<uint8_t> lut = board_->LatchedLut(2);
    EXPECT_EQ(Entry(lut, 10, 0), 15);
    EXPECT_EQ(Entry(lut, 10, 2), 17);
    EXPECT_EQ(board_->LutLoads(2), 1u);
    EXPECT_EQ(board_->LutLoads(1), 0u);

    // Card memory changed: nothing until the next strobe, which re-latches the slot.
    Put(kCardTable, Table1D(100, 0, 0));
    EXPECT_EQ(Entry(board_->LatchedLut(2), 10, 0), 15);
    ASSERT_EQ(Write(fd_, 2202, 1, 0x80000000, 31), 0);  // bit already 1: no edge
    EXPECT_EQ(board_->LutLoads(2), 1u);
    Strobe(2202);
    EXPECT_EQ(Entry(board_->LatchedLut(2), 10, 0), 110);
    EXPECT_EQ(board_->LutLoads(2), 2u);

    // Output bank 1 of LUT 3 (bit 18): the strobe fills bank 1; bank 0 keeps its table.
    ASSERT_EQ(Write(fd_, 376, 1, 1u << 18, 18), 0);
    Put(kCardTable, Table1D(0, 0, 9));
    Strobe(2202);
    EXPECT_EQ(Entry(board_->LatchedLut(2), 10, 2), 19);
    ASSERT_EQ(Write(fd_, 376, 0, 1u << 18, 18), 0);
    EXPECT_EQ(Entry(board_->LatchedLut(2), 10, 0), 110);
}

TEST_F(LutUnitTest, ThreeDStrobeCopiesTheWholeTableAndRefusesOneBeyondMemory) {
    std::vector<uint8_t> cube(k3DBytes + 2);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = uint8_t(i * 13 + 1);
    Put(0x0A000000, cube);
    ASSERT_EQ(Write(fd_, 343, 0x02800000, 0x3FFFFFFF, 0), 0);
    Strobe(343);
    const std::vector<uint8_t> latched = board_->LatchedLut(8);
    EXPECT_EQ(latched, std::vector<uint8_t>(cube.begin(), cube.begin() + k3DBytes));
    EXPECT_EQ(board_->LutLoads(8), 1u);

    // 0x3E000000 x 4 = the end of card memory: nothing to copy, nothing counted.
    ASSERT_EQ(Write(fd_, 343, 0x3E000000 - 1, 0x3FFFFFFF, 0), 0);
    Strobe(343);
    EXPECT_EQ(board_->LutLoads(8), 1u);
    EXPECT_EQ(board_->LatchedLut(8), latched);
}

TEST_F(LutUnitTest, TwelveBitModeBitIsPerModelAndReadOnly) {
    uint32_t v = 0;
    ASSERT_EQ(Read(fd_, 376, v), 0);
    EXPECT_EQ(v, 0x10000000u);
    ASSERT_EQ(Write(fd_, 376, 0), 0);
    ASSERT_EQ(Read(fd_, 376, v), 0);
    EXPECT_EQ(v, 0x10000000u);
    struct Row {
        uint32_t model;
        uint32_t bit;
    };
    for (const Row& row : {Row{0x10922499, 1}, Row{0x10798404, 1}, Row{0x10922401, 0}, Row{0x10798405, 0}}) {
        port().close(fd_);
        ASSERT_TRUE(kvx3sim::CreateBoard(folder_, 0, row.model, kvx3sim::ClockMode::Stepped));
        fd_ = OpenBoard();
        ASSERT_EQ(Read(fd_, 376, v, 0x10000000, 28), 0);
        EXPECT_EQ(v, row.bit) << std::hex << row.model;
    }
}

TEST_F(LutUnitTest, WindowsAddressTheHostBankOfTheEnabledLut) {
    // LUT 2 enabled, host-access bank 1: the 10-bit red pair of register 512 + 3.
    ASSERT_EQ(Write(fd_, 376, (1u << 1) | (1u << 9)), 0);
    ASSERT_EQ(Write(fd_, 512 + 3, (0x3FFu << 6) | (0x155u << 22)), 0);
    uint32_t v = 0;
    ASSERT_EQ(Read(fd_, 512 + 3, v), 0);
    EXPECT_EQ(v, (0x3FFu << 6) | (0x155u << 22));
    // 12-bit window, green plane: entries 2k and 2k + 1 of LUT 2 bank 1.
    ASSERT_EQ(Write(fd_, 376, 2, 0x03000000, 24), 0);
    ASSERT_EQ(Write(fd_, 0x3800 + 7, 0x0ABC0123), 0);
    ASSERT_EQ(Read(fd_, 0x3800 + 7, v), 0);
    EXPECT_EQ(v, 0x0ABC0123u);
    // The red 10-bit entries 6 and 7 are the 12-bit entries 24-31 (x 4) in the red plane.
    ASSERT_EQ(Write(fd_, 376, 3, 0x03000000, 24), 0);
    ASSERT_EQ(Read(fd_, 0x3800 + 12, v), 0);
    EXPECT_EQ(v, 0x0FFC0FFCu);
    ASSERT_EQ(Read(fd_, 0x3800 + 14, v), 0);
    EXPECT_EQ(v, 0x05540554u);

    // Bank 0 of LUT 2 and bank 1 of LUT 1 still read the power-up identity.
    ASSERT_EQ(Write(fd_, 376, 0, 1u << 9, 9), 0);
    ASSERT_EQ(Read(fd_, 0x3800 + 7, v), 0);
    EXPECT_EQ(v, 0x000F000Eu);
    ASSERT_EQ(Write(fd_, 376, 0x3000101), 0);
    ASSERT_EQ(Read(fd_, 0x3800 + 12, v), 0);
    EXPECT_EQ(v, 0x00190018u);

    // Video applies the output bank: LUT 2's output bank 1 carries the window's writes.
    EXPECT_EQ(Entry(board_->LatchedLut(1), 24, 0), 24);
    ASSERT_EQ(Write(fd_, 376, 1, 1u << 17, 17), 0);
    const std::vector<uint8_t> lut = board_->LatchedLut(1);
    EXPECT_EQ(Entry(lut, 24, 0), 0xFFC);
    EXPECT_EQ(Entry(lut, 31, 0), 0x554);
    EXPECT_EQ(Entry(lut, 14, 1), 0x123);
    EXPECT_EQ(Entry(lut, 15, 1), 0xABC);
}

}  // namespace
}  // namespace simtest
