// DMA transfers of the card on the simulated board: the addresses each form hands the driver,
// LUT table slots, refusals, and the buffer-lock messages.
#include <gtest/gtest.h>

#include <numeric>

#include "driver_fixture.h"
#include "kvx3card.h"

namespace carddmatest {

// Request numbers as they appear in the low byte of a logged code. The first two belong to the
// whole-frame forms, the other two to the forms that carry a card offset.
constexpr uint32_t kReqDmaReadFrame = 146, kReqDmaWriteFrame = 147, kReqDmaRead = 175, kReqDmaWrite = 176;
constexpr uint32_t kReqMessage = 255;

class CardDmaTest : public drivertest::SimBoardFixture
{
protected:
    // The DMA requests logged since the counters were reset, as (number, frame, card offset, count).
    struct Transfer
    {
        uint32_t number, frame, offset, count;
    };
    // Filters the board's log down to the four DMA requests, in the order they were issued.
    // Register accesses made by the card on the way are skipped, so tests can count transfers
    // exactly.
    std::vector<Transfer> transfers()
    {
        std::vector<Transfer> out;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
        {
            const uint32_t n = e.code & 0xFF;
            if (n != kReqDmaReadFrame && n != kReqDmaWriteFrame && n != kReqDmaRead && n != kReqDmaWrite)
                continue;
            // Read and write requests keep the card offset at different places in the record, byte
            // 24 or byte 28; frame and count are at the same place in both.
            const bool read = n == kReqDmaReadFrame || n == kReqDmaRead;
            out.push_back({n, drivertest::u32At(e.record, 8), drivertest::u32At(e.record, read ? 24 : 28),
                           drivertest::u32At(e.record, 32)});
        }
        return out;
    }

    // Consecutive words counting up from the seed, so pattern(4, 9) is 9, 10, 11, 12 and a shifted
    // or partial copy shows.
    static std::vector<uint32_t> pattern(size_t words, uint32_t seed)
    {
        std::vector<uint32_t> v(words);
        std::iota(v.begin(), v.end(), seed);
        return v;
    }

    // Reads board memory without going through the card. The address is in bytes, the length in
    // 32-bit words.
    std::vector<uint32_t> memoryAt(uint64_t address, size_t words)
    {
        std::vector<uint32_t> v(words);
        EXPECT_TRUE(mBoard->ReadMemory(address, v.data(), words * 4));
        return v;
    }
};

// The slot address is frame x frame size + index x 0x40000. Frame 6, index 3 gives 6 x 0x800000 +
// 0xC0000 = 0x30C0000; with quad on, the frame size is four times larger, so frame 5 starts at
// 0xA000000.
TEST_F(CardDmaTest, LUTTableGoesToItsSlotOfTheFrameWithChannelOneQuadFactor)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    const std::vector<uint32_t> table = pattern(64, 0x100);
    struct Row
    {
        bool quad;
        uint32_t frame, index;
        uint64_t address;
    };
    const Row rows[] = {
        {false, 3, 2, 0x1880000},          // 3 x 8 MiB + 2 x 256 KiB
        {false, 6, 3, 0x30C0000},
        {true, 3, 2, 3 * 0x2000000ull + 0x80000},
        {true, 5, 0, 0xA000000},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(card.SetQuadFrameEnable(row.quad, KVX3_CHANNEL1));
        // Has to come after the quad setting and right before the transfer, so that the log holds
        // this row's transfer only.
        mBoard->ResetCounters();
        ASSERT_TRUE(card.DMAWriteLUTTable(row.frame, table.data(), row.index, 256)) << row.address;
        const std::vector<Transfer> t = transfers();
        ASSERT_EQ(t.size(), 1u);
        // The offset is already an absolute card address, so the frame number must be 0 or the
        // driver would add a frame's distance again.
        EXPECT_EQ(t[0].frame, 0u);
        EXPECT_EQ(t[0].offset, row.address);
        EXPECT_EQ(t[0].count, 256u);
        EXPECT_EQ(memoryAt(row.address, 64), table);
    }
}

// No model the board knows has 8K video, so quad-quad mode is reported through the card's own
// query: it counts as sixteen frame buffers (four quads), with or without quad mode.
class QuadQuadCard : public CKVX3Card
{
public:
    QuadQuadCard() : CKVX3Card(0) {}
    // Answers for any channel without touching a register, so the size calculation sees the mode
    // although the board lacks it.
    bool GetQuadQuadFrameEnable(bool& enabled, KVX3Channel) override
    {
        enabled = true;
        return true;
    }
};

TEST_F(CardDmaTest, QuadQuadFramesAreSixteenFrameBuffers)
{
    QuadQuadCard card;
    const std::vector<uint32_t> table = pattern(16, 3);
    for (bool quad : {false, true})
    {
        ASSERT_TRUE(card.SetQuadFrameEnable(quad, KVX3_CHANNEL1));
        mBoard->ResetCounters();
        ASSERT_TRUE(card.DMAWriteLUTTable(1, table.data(), 1, 64));
        ASSERT_TRUE(card.DMAWriteFrame(2, table.data(), 64, KVX3_CHANNEL1));
        const std::vector<Transfer> t = transfers();
        ASSERT_EQ(t.size(), 2u);
        // Sixteen buffers of 8 MiB make a frame of 0x8000000 bytes: frame 1, slot 1 is at
        // 0x8040000 and frame 2 at 0x10000000, the same in both passes of the loop.
        EXPECT_EQ(t[0].offset, 16 * 0x800000u + 0x40000);
        EXPECT_EQ(t[1].offset, 2 * 16 * 0x800000u);
    }
    ASSERT_TRUE(card.Set3DLUTTableLocation(2, 0));
    uint32_t word = 0;
    // The table location is stored as a word address in the low 30 bits, hence the division by 4:
    // 0x10000000 bytes become 0x4000000.
    ASSERT_TRUE(mBoard->Peek(343, word, 0x3FFFFFFF, 0));
    EXPECT_EQ(word, 2 * 16 * 0x800000u / 4);
}

TEST_F(CardDmaTest, LUTTableRefusals)
{
    CKVX3Card card(0);
    // One word longer than a 0x40000-byte slot, so the oversized request below is backed by real
    // memory and only its length can be the reason for the refusal.
    const std::vector<uint32_t> table(0x40004 / 4, 7);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.DMAWriteLUTTable(5, nullptr, 0, 256));
    EXPECT_FALSE(card.DMAWriteLUTTable(5, table.data(), 0, 0x40004)) << "longer than a slot";
    // 8 MiB frames: frame 495 ends 8 MiB before the active memory (0xF8000000) does.
    EXPECT_TRUE(card.DMAWriteLUTTable(495, table.data(), 31, 0x40000));
    // Slot 31 is the last that fits: 495 x 0x800000 + 32 x 0x40000 is exactly 0xF8000000, so even
    // 4 bytes at index 32 are too many.
    EXPECT_FALSE(card.DMAWriteLUTTable(495, table.data(), 32, 4)) << "past the active memory";
    // The product is 2^53, whose low 32 bits are zero; computed in 32 bits it would pass for frame
    // 0.
    EXPECT_FALSE(card.DMAWriteLUTTable(0x40000000, table.data(), 0, 4)) << "a frame product beyond 32 bits";
    // Likewise 0x4000 x 0x40000 is 2^32, which would wrap to offset 0.
    EXPECT_FALSE(card.DMAWriteLUTTable(0, table.data(), 0x4000, 4)) << "an index past the memory";
    // Only the one accepted call reached the driver; the refusals happen before any DMA request is
    // issued.
    EXPECT_EQ(transfers().size(), 1u);
    // A failed frame-size query would aim frame 5 at frame 0.
    ASSERT_TRUE(mBoard->FailRegister(1, 1, EIO));
    EXPECT_FALSE(card.DMAWriteLUTTable(5, table.data(), 0, 256));
    EXPECT_EQ(transfers().size(), 1u);
}

TEST_F(CardDmaTest, FrameFormsAddressFramesAsTheirFormSays)
{
    CKVX3Card card(0);
    std::vector<uint32_t> buffer = pattern(1024, 9);
    mBoard->ResetCounters();
    // Three-argument forms: frame number to the driver, offset 0.
    ASSERT_TRUE(card.DMAWriteFrame(4, buffer.data(), 4096));
    ASSERT_TRUE(card.DMAReadFrame(4, buffer.data(), 4096));
    // Channel forms: frame 0 and the frame's address as the offset.
    ASSERT_TRUE(card.DMAWriteFrame(4, buffer.data(), 4096, KVX3_CHANNEL2));
    ASSERT_TRUE(card.DMAReadFrame(4, buffer.data(), 4096, KVX3_CHANNEL2));
    ASSERT_TRUE(card.SetQuadFrameEnable(true, KVX3_CHANNEL2));
    // Quad mode on channel 2 quadruples the frame size for this channel form: frame 2 is now at
    // 0x4000000 instead of 0x1000000.
    ASSERT_TRUE(card.DMAReadFrame(2, buffer.data(), 4096, KVX3_CHANNEL2));
    // Byte ranges of a frame.
    ASSERT_TRUE(card.DMAWrite(1, buffer.data(), 0x100, 64));
    ASSERT_TRUE(card.DMARead(1, buffer.data(), 0x100, 64));
    const std::vector<Transfer> t = transfers();
    ASSERT_EQ(t.size(), 7u);
    const Transfer expected[] = {
        {kReqDmaWriteFrame, 4, 0, 4096},          {kReqDmaReadFrame, 4, 0, 4096},
        {kReqDmaWrite, 0, 4 * 0x800000u, 4096},   {kReqDmaRead, 0, 4 * 0x800000u, 4096},
        {kReqDmaRead, 0, 2 * 0x2000000u, 4096},   {kReqDmaWrite, 1, 0x100, 64},
        {kReqDmaRead, 1, 0x100, 64},
    };
    for (size_t i = 0; i < t.size(); ++i)
    {
        EXPECT_EQ(t[i].number, expected[i].number) << i;
        EXPECT_EQ(t[i].frame, expected[i].frame) << i;
        EXPECT_EQ(t[i].offset, expected[i].offset) << i;
        EXPECT_EQ(t[i].count, expected[i].count) << i;
    }
    // Compared with a fresh pattern because the reads above have overwritten the buffer, the last
    // whole-frame one with the contents of another frame.
    EXPECT_EQ(memoryAt(4 * 0x800000u, 1024), pattern(1024, 9));
}

TEST_F(CardDmaTest, ChannelFormsRefuseBadChannelsFailedSizesAndFramesPastMemory)
{
    CKVX3Card card(0);
    std::vector<uint32_t> buffer(1024);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.DMAReadFrame(1, buffer.data(), 4096, KVX3Channel(8)));
    EXPECT_FALSE(card.DMAWriteFrame(1, buffer.data(), 4096, KVX3Channel(8)));
    // 496 x 0x800000 is 0xF8000000, the end of the active memory, so 495 is the last frame that
    // can be addressed. The frame number in the next call overflows 32 bits to offset 0 and must
    // be refused as well.
    EXPECT_FALSE(card.DMAReadFrame(496, buffer.data(), 4096, KVX3_CHANNEL1));
    EXPECT_FALSE(card.DMAWriteFrame(0x20000000, buffer.data(), 4096, KVX3_CHANNEL1));
    ASSERT_TRUE(mBoard->FailRegister(1, 1, EIO));
    EXPECT_FALSE(card.DMAReadFrame(3, buffer.data(), 4096, KVX3_CHANNEL1));
    EXPECT_TRUE(transfers().empty());
    // The same channel form works again after the injected failure and accepts the last frame, so
    // the refusals above are not a lasting state.
    EXPECT_TRUE(card.DMAReadFrame(495, buffer.data(), 4096, KVX3_CHANNEL1));
}

TEST_F(CardDmaTest, SegmentedTransfersPassTheirGeometryUnchanged)
{
    CKVX3Card card(0);
    std::vector<uint32_t> host = pattern(256, 1);
    // Four 64-byte segments, host pitch 256, card pitch 128.
    ASSERT_TRUE(card.DMAWriteSegments(2, host.data(), 0x40, 256, 4, 256, 128));
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(memoryAt(2 * 0x800000u + 0x40 + s * 128, 16), std::vector<uint32_t>(host.begin() + s * 64,
                                                                                    host.begin() + s * 64 + 16));
    std::vector<uint32_t> back(256, 0);
    ASSERT_TRUE(card.DMAReadSegments(2, back.data(), 0x40, 256, 4, 256, 128));
    // The last word of each segment is enough to show both its length and its host pitch; for
    // segment 1 it is word 79, holding 80.
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(back[s * 64 + 15], host[s * 64 + 15]);
}

TEST_F(CardDmaTest, BufferLockMessagesCarryTheirFlags)
{
    CKVX3Card card(0);
    std::vector<uint32_t> buffer(256);
    const KVX3Buffer b(buffer.data(), 1024);
    mBoard->ResetCounters();
    EXPECT_TRUE(card.DMABufferLock(b, false, false));
    EXPECT_TRUE(card.DMABufferLock(b, true, false));
    EXPECT_TRUE(card.DMABufferLock(b, false, true));
    EXPECT_TRUE(card.DMABufferLock(buffer.data(), 1024, true, true));
    EXPECT_TRUE(card.DMABufferUnlock(b));
    EXPECT_TRUE(card.DMABufferUnlockAll());
    EXPECT_TRUE(card.DMABufferAutoLock(true, true, 1000));
    EXPECT_TRUE(card.DMABufferAutoLock(true, false, 1000));
    EXPECT_TRUE(card.DMABufferAutoLock(false, true, 1000));
    EXPECT_FALSE(card.DMABufferLock(KVX3Buffer(), false, false));
    EXPECT_FALSE(card.DMABufferUnlock(KVX3Buffer(buffer.data(), 0)));
    std::vector<uint32_t> flags;
    for (const kvx3sim::LogEntry& e : mBoard->Log())
        if ((e.code & 0xFF) == kReqMessage)
            flags.push_back(drivertest::u32At(e.record, 56));
    // Lock is 1, plus 4 for map and 128 for rdma, so both together give 133. Auto-lock uses 0x50,
    // or 0x54 with map, and switching it off gives 0x60 whatever the map argument says. The two
    // refused empty buffers add no entry.
    EXPECT_EQ(flags, (std::vector<uint32_t>{1, 5, 129, 133, 8, 2, 0x54, 0x50, 0x60}));

    // Without an open board the lock calls fail, although the buffer is the one accepted above.
    CKVX3Card closed;
    EXPECT_FALSE(closed.DMABufferLock(b, false, false));
    EXPECT_FALSE(closed.DMABufferUnlockAll());
    EXPECT_FALSE(closed.DMABufferAutoLock(false, false, 0));
}

}  // namespace carddmatest
