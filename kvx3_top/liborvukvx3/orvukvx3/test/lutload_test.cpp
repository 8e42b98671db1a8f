// LUT table locations and loads on the simulated board: the location words, the load strobe,
// and whole table loads (location, DMA, load) as the LUT units latch them.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"

namespace lutloadtest {

constexpr uint32_t kReqWriteRegister = 48;
constexpr uint32_t k3DTableBytes = 215624;  // 33^3 points of three 16-bit components + 2 spare bytes
constexpr uint32_t k1DTableBytes = 24576;

class LutLoadTest : public drivertest::CardRegisterTest
{
protected:
    // Register writes logged since the counters were reset: (register, value, mask).
    struct Write
    {
        uint32_t reg, value, mask;
        bool operator==(const Write& o) const { return reg == o.reg && value == o.value && mask == o.mask; }
    };
    std::vector<Write> writes()
    {
        std::vector<Write> out;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if ((e.code & 0xFF) == kReqWriteRegister)
            {
                // The register record: number, value, mask, shift; the value goes in unshifted.
                const uint32_t shift = drivertest::u32At(e.record, 12);
                out.push_back({drivertest::u32At(e.record, 0), drivertest::u32At(e.record, 4) << shift,
                               drivertest::u32At(e.record, 8)});
            }
        return out;
    }

    // A 3D table whose bytes follow a pattern of the seed, and a 1D table of (i + r, i + g, i + b).
    static std::vector<uint16_t> cube(uint16_t seed)
    {
        std::vector<uint16_t> t(k3DTableBytes / 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = uint16_t(i * 7 + seed);
        return t;
    }
    static std::vector<int16_t> ramp(int r, int g, int b)
    {
        std::vector<int16_t> t(3 * 4096);
        for (int i = 0; i < 4096; ++i)
        {
            t[3 * i] = int16_t((i + r) & 0xFFF);
            t[3 * i + 1] = int16_t((i + g) & 0xFFF);
            t[3 * i + 2] = int16_t((i + b) & 0xFFF);
        }
        return t;
    }
    template <typename T>
    static std::vector<uint8_t> bytesOf(const std::vector<T>& t, size_t n)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(t.data());
        return std::vector<uint8_t>(p, p + n);
    }
    template <typename T>
    static const uint32_t* words(const std::vector<T>& t)
    {
        return reinterpret_cast<const uint32_t*>(t.data());
    }
};

TEST_F(LutLoadTest, LocationWordsOfSlotAndFrame)
{
    CKVX3Card card(0);
    struct Row
    {
        bool quad;
        int channel;  // -1: the 3D LUT
        uint32_t frame, index, reg, word;
    };
    const Row rows[] = {
        {false, -1, 5, 0, 343, 0x00A00000},
        {false, 2, 6, 2, 2202, 0x00C20000},
        {false, 3, 6, 3, 2203, 0x00C30000},
        {false, -1, 20, 0, 343, 0x02800000},  // byte address 0x0A000000
        {false, 0, 6, 0x4001, 2200, 0x00C10000},  // the index keeps its low 14 bits
        {true, -1, 5, 0, 343, 0x02800000},
        {true, 7, 1, 1, 2207, 0x00810000},  // frame and quad factor of channel 1 for every LUT
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(card.SetQuadFrameEnable(row.quad, KVX3_CHANNEL1));
        ASSERT_TRUE(mBoard->Poke(row.reg, 0xC0000000));
        const bool ok = row.channel < 0 ? card.Set3DLUTTableLocation(row.frame, row.index)
                                        : card.Set1DLUTTableLocation(KVX3Channel(row.channel), row.frame, row.index);
        EXPECT_TRUE(ok) << row.reg << " " << row.frame;
        EXPECT_EQ(peek(row.reg), 0xC0000000 | row.word) << "bits 30 and 31 stay; register " << row.reg;
    }
}

TEST_F(LutLoadTest, LocationRefusals)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(343, 0x00123456));
    mBoard->ResetCounters();
    // 8 MiB frames: frame 496 starts at the end of the active memory (0xF8000000).
    EXPECT_FALSE(card.Set3DLUTTableLocation(496, 0));
    EXPECT_FALSE(card.Set3DLUTTableLocation(495, 32));
    EXPECT_FALSE(card.Set3DLUTTableLocation(0x40000000, 0)) << "a product beyond 32 bits";
    EXPECT_FALSE(card.Set1DLUTTableLocation(KVX3Channel(8), 6, 0));
    EXPECT_FALSE(card.Load1DLUTTable(KVX3Channel(8)));
    ASSERT_TRUE(mBoard->FailRegister(1, 1, EIO));
    EXPECT_FALSE(card.Set3DLUTTableLocation(5, 0)) << "no frame size: frame 5 would land on frame 0";
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(peek(343), 0x00123456u);
    EXPECT_TRUE(card.Set3DLUTTableLocation(495, 31)) << "the last slot";
    EXPECT_EQ(peek(343, 0x3FFFFFFF, 0), 0xF7FC0000u / 4);
}

TEST_F(LutLoadTest, LoadIsAStrobeZeroThenOne)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(343, 0x80A00000));
    mBoard->ResetCounters();
    ASSERT_TRUE(card.Load3DLUTTable());
    ASSERT_TRUE(card.Load1DLUTTable(KVX3_CHANNEL3));
    const std::vector<Write> expected = {
        {343, 0, 0x80000000}, {343, 0x80000000, 0x80000000}, {2202, 0, 0x80000000}, {2202, 0x80000000, 0x80000000}};
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(peek(343), 0x80A00000u);
    EXPECT_EQ(mBoard->LutLoads(8), 1u) << "bit 31 was 1 already: the strobe still gives an edge";
    EXPECT_EQ(mBoard->LutLoads(2), 1u);
    // A failed first write is ignored; a failed second one fails the load.
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 1, EIO));
    EXPECT_TRUE(card.Load3DLUTTable());
    ASSERT_TRUE(mBoard->FailRequests(kReqWriteRegister, 2, EIO));
    EXPECT_FALSE(card.Load3DLUTTable());
}

TEST_F(LutLoadTest, TablesLoadedAsThePipelineLoadsThemAreWhatTheUnitsApply)
{
    CKVX3Card card(0);
    // 3D: frame 5 slot 0.
    const std::vector<uint16_t> table3D = cube(3);
    ASSERT_TRUE(card.Set3DLUTTableLocation(5, 0));
    ASSERT_TRUE(card.DMAWriteLUTTable(5, words(table3D), 0, k3DTableBytes));
    ASSERT_TRUE(card.Load3DLUTTable());
    EXPECT_EQ(mBoard->LatchedLut(8), bytesOf(table3D, 215622));
    EXPECT_EQ(mBoard->LutLoads(8), 1u);
    // 1D LUTs of channels 0-3: frame 6, slot c.
    std::vector<std::vector<int16_t>> tables;
    for (int c = 0; c < 4; ++c)
    {
        tables.push_back(ramp(c + 1, 10 * c, 100 + c));
        const KVX3Channel ch = KVX3Channel(c);
        ASSERT_TRUE(card.Set1DLUTTableLocation(ch, 6, uint32_t(c)));
        ASSERT_TRUE(card.DMAWriteLUTTable(6, words(tables[c]), uint32_t(c), 0x6000));
        ASSERT_TRUE(card.Load1DLUTTable(ch));
    }
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(mBoard->LatchedLut(unsigned(c)), bytesOf(tables[c], k1DTableBytes)) << c;
        EXPECT_EQ(mBoard->LutLoads(unsigned(c)), 1u);
    }
    // Reloading without new locations fetches what the slots hold now.
    ASSERT_TRUE(card.DMAWriteLUTTable(6, words(tables[3]), 0, 0x6000));
    for (int c = 0; c < 4; ++c)
        ASSERT_TRUE(card.Load1DLUTTable(KVX3Channel(c)));
    EXPECT_EQ(mBoard->LatchedLut(0), bytesOf(tables[3], k1DTableBytes));
    EXPECT_EQ(mBoard->LatchedLut(3), bytesOf(tables[3], k1DTableBytes));
    EXPECT_EQ(mBoard->LutLoads(0), 2u);
}

// Each broken step of a load leaves its own table in the unit.
TEST_F(LutLoadTest, PlumbingRows)
{
    CKVX3Card card(0);
    const std::vector<int16_t> identity = ramp(0, 0, 0);
    const std::vector<int16_t> table = ramp(50, 60, 70);
    const std::vector<int16_t> older = ramp(1, 2, 3);

    // No strobe: location and DMA alone leave the power-up table.
    ASSERT_TRUE(card.Set1DLUTTableLocation(KVX3_CHANNEL1, 6, 0));
    ASSERT_TRUE(card.DMAWriteLUTTable(6, words(table), 0, k1DTableBytes));
    EXPECT_EQ(mBoard->LatchedLut(0), bytesOf(identity, k1DTableBytes));
    EXPECT_EQ(mBoard->LutLoads(0), 0u);

    // Wrong slot: the unit points at slot 1, which holds an older table.
    ASSERT_TRUE(card.DMAWriteLUTTable(6, words(older), 1, k1DTableBytes));
    ASSERT_TRUE(card.Set1DLUTTableLocation(KVX3_CHANNEL1, 6, 1));
    ASSERT_TRUE(card.Load1DLUTTable(KVX3_CHANNEL1));
    EXPECT_EQ(mBoard->LatchedLut(0), bytesOf(older, k1DTableBytes));

    // Strobe without DMA: slot 2 of frame 6 was never written and reads as zeros.
    ASSERT_TRUE(card.Set1DLUTTableLocation(KVX3_CHANNEL2, 6, 2));
    ASSERT_TRUE(card.Load1DLUTTable(KVX3_CHANNEL2));
    EXPECT_EQ(mBoard->LatchedLut(1), std::vector<uint8_t>(k1DTableBytes, 0));
    EXPECT_EQ(mBoard->LutLoads(1), 1u);
}

}  // namespace lutloadtest
