// Device memory auditor, pure part: a test subclass lays out a memory and tags blocks itself.
#include "kvx3sdramauditor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class TestAuditor : public SDRAMAuditor
{
public:
    // The defaults give 0xF8000000 / 0x800000 = 496 whole blocks. The frame size is assigned after
    // the reset, so the value passed in is the one that stands.
    explicit TestAuditor(uint32_t memoryBytes = 0xF8000000, uint32_t frameSize = 0x800000)
    {
        ResetForMemorySize(memoryBytes);
        mFrameSize = frameSize;
    }
    using SDRAMAuditor::TagMemoryBlock;
    uint16_t BlockCount() const { return mBlockCount; }
};

constexpr uint32_t kBlock = 0x800000;

TEST(SDRAMAuditor, DefaultsAndBlockCount)
{
    SDRAMAuditor plain;
    // The lists start with an entry so that the test can tell cleared outputs from untouched ones.
    SDRAMAuditor::Regions f{1}, u{2}, c{3};
    EXPECT_TRUE(plain.GetRegions(f, u, c));
    EXPECT_TRUE(f.empty() && u.empty() && c.empty());
    EXPECT_EQ(plain.GetTagCount(0), 0u);

    testing::internal::CaptureStderr();
    TestAuditor exact;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(exact.BlockCount(), 496);

    testing::internal::CaptureStderr();
    // One MiB beyond 496 blocks: the partial block is reported on stderr and still counted, giving
    // 497.
    TestAuditor partial(0xF8100000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "1048576 leftover/spare bytes -- last frame is partial frame\n");
    EXPECT_EQ(partial.BlockCount(), 497);
}

TEST(SDRAMAuditor, TaggingAndRegions)
{
    TestAuditor a;
    EXPECT_TRUE(a.TagMemoryBlock(kBlock, 2 * kBlock, "Ch1 Read"));
    // A start address off a block boundary and an empty tag are both refused, while a size of zero
    // succeeds and tags nothing.
    EXPECT_FALSE(a.TagMemoryBlock(kBlock + 1, kBlock, "Ch2 Read"));
    EXPECT_FALSE(a.TagMemoryBlock(kBlock, kBlock, ""));
    EXPECT_TRUE(a.TagMemoryBlock(0, 0, "Ch2 Read"));
    EXPECT_EQ(a.GetTagCount(0), 0u);
    EXPECT_EQ(a.GetTagCount(1), 1u);
    EXPECT_EQ(a.GetTagCount(2), 1u);
    EXPECT_EQ(a.GetTagCount(3), 0u);

    // Block 496 is outside a 496-block memory.
    EXPECT_TRUE(a.TagMemoryBlock(496u * kBlock, kBlock, "Aud1 Read"));
    SDRAMAuditor::Tags tags;
    ASSERT_TRUE(a.GetTagsForFrameIndex(496, tags));
    EXPECT_EQ(tags, (SDRAMAuditor::Tags{"Aud1 Read", "Invalid"}));
    EXPECT_FALSE(a.GetTagsForFrameIndex(497, tags));
    EXPECT_TRUE(tags.empty());

    SDRAMAuditor::Regions f, u, c;
    ASSERT_TRUE(a.GetRegions(f, u, c));
    // A region packs its first block in the high 16 bits and its length in the low 16. With blocks
    // 1 and 2 used, block 0 and blocks 3-495 are free, the latter 493 long. Block 496 has two tags
    // and so counts as a conflict.
    EXPECT_EQ(f, (SDRAMAuditor::Regions{0u << 16 | 1, 3u << 16 | 493}));
    EXPECT_EQ(u, (SDRAMAuditor::Regions{1u << 16 | 2}));
    EXPECT_EQ(c, (SDRAMAuditor::Regions{496u << 16 | 1}));
    EXPECT_EQ(SDRAMAuditor::CoalesceRegions(f, u, c),
              (std::set<uint32_t>{0u << 16 | 1, 1u << 16 | 2, 3u << 16 | 493, 496u << 16 | 1}));
}

TEST(SDRAMAuditor, DumpsLineUpAtTheColon)
{
    // Neighbouring blocks with the same tags share one line. Tags print in sorted order, so AC1
    // comes before Ch2 although it was added later.
    TestAuditor a;
    a.TagMemoryBlock(0, 12 * kBlock, "Ch1 Read");
    a.TagMemoryBlock(12 * kBlock, kBlock, "Aud1 Read");
    a.TagMemoryBlock(13 * kBlock, kBlock, "Ch2 Write");
    a.TagMemoryBlock(13 * kBlock, kBlock, "AC1 Read");
    std::ostringstream out;
    a.DumpBlocks(out);
    EXPECT_EQ(out.str(),
              "Frms 000-011 : Ch1 Read\n"
              "Frm  012     : Aud1 Read\n"
              "Frm  013     : AC1 Read, Ch2 Write\n"
              "Frms 014-495 : {free}\n");

    TestAuditor small(3 * kBlock);
    small.TagMemoryBlock(kBlock, kBlock, "Ch1 Read");
    small.TagMemoryBlock(kBlock, kBlock, "Ch2 Read");
    std::ostringstream raw;
    // RawDump returns the stream, so output can be chained, and it prints a line even for untagged
    // blocks.
    small.RawDump(raw) << 7;
    EXPECT_EQ(raw.str(), "000: \n001: Ch1 Read, Ch2 Read\n002: \n7");
}

TEST(SDRAMAuditor, TranslateRegionsRoundsInwards)
{
    TestAuditor quarter(0xF8000000, 4 * kBlock);
    SDRAMAuditor::Regions out;
    // Blocks 5-13: only frame 2 (blocks 8-11) lies wholly inside; frame 3 needs blocks 12-15.
    ASSERT_TRUE(quarter.TranslateRegions(out, {5u << 16 | 9}, false, false));
    EXPECT_EQ(out, (SDRAMAuditor::Regions{2u << 16 | 1}));
    // Blocks 0-7 make frames 0 and 1. Blocks 1-2 hold no whole frame, yet the region stays in the
    // list with length 0, its start rounded up to frame 1.
    ASSERT_TRUE(quarter.TranslateRegions(out, {0u << 16 | 8, 1u << 16 | 2}, false, false));
    EXPECT_EQ(out, (SDRAMAuditor::Regions{0u << 16 | 2, 1u << 16 | 0}));
    // The first flag makes each frame four times larger, 16 blocks here, so 32 blocks give 2
    // frames. Both flags together are refused.
    ASSERT_TRUE(quarter.TranslateRegions(out, {0u << 16 | 32}, true, false));
    EXPECT_EQ(out, (SDRAMAuditor::Regions{0u << 16 | 2}));
    EXPECT_FALSE(quarter.TranslateRegions(out, {0u << 16 | 32}, true, true));
    EXPECT_TRUE(quarter.TranslateRegions(out, {}, false, false));
    EXPECT_TRUE(out.empty());

    // With a frame of exactly one block the regions pass through unchanged; with a frame size of
    // zero the call fails.
    TestAuditor same;
    ASSERT_TRUE(same.TranslateRegions(out, {5u << 16 | 9}, false, false));
    EXPECT_EQ(out, (SDRAMAuditor::Regions{5u << 16 | 9}));
    TestAuditor unknown(0xF8000000, 0);
    EXPECT_FALSE(unknown.TranslateRegions(out, {5u << 16 | 9}, false, false));
}

} // namespace
