// Frame addresses and lengths, the frame an address falls in, and the anc regions at the end of
// each frame, on the simulated board whose driver-held registers hold the region offsets.
#include <gtest/gtest.h>

#include <regex>

#include "driver_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"

namespace framegeometrytest {

// Pokes region offsets and a driver version straight into the simulated board's registers, then
// asks a CKVX3Card opened on that board for offsets, sizes and frame addresses. Region offsets are
// stored as distances back from the end of the frame, so the expected positions are the frame
// length minus the register value. The fixture fixes the frame at 8 MiB before each test, and the
// expected numbers build on that unless a test sets another size or enables quad frames. Both
// directions of the address conversion are checked, from frame number to address and back.
constexpr uint32_t kRegAncF1 = 10392, kRegAncF2 = 10393, kRegMonAncF1 = 10389, kRegMonAncF2 = 10390;
constexpr uint32_t kRegDriverVersion = 10000;

constexpr uint32_t versionWord(uint32_t major, uint32_t minor, uint32_t point = 0, uint32_t build = 0)
{
    return (major << 22) | (minor << 16) | (point << 10) | build;
}

// Adds an opened card to the simulated board. Tests write registers through mBoard and read
// results through mCard, so both must refer to the same live board.
class FrameGeometryTest : public drivertest::SimBoardFixture
{
protected:
    // The base set-up has to run first, because the card is opened on the board it provides. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        // Gives this debug unit a destination, so that the equal-offsets test can read its warning
        // through reports().
        ORVUDebug::SetDestination(ORVU_DebugUnit_AncGeneric, 1);
        mCard.reset(new CKVX3Card(0));
        ASSERT_TRUE(mCard->IsOpen());
        ASSERT_TRUE(KVX3DeviceCanDoCustomAnc(mCard->GetDeviceID()));
        // The expected region positions depend on this size: 0x800000 - 0x4000 = 0x7FC000.
        ASSERT_TRUE(mCard->SetFrameBufferSize(KVX3_FRAMESIZE_8MB));
    }

    void TearDown() override
    {
        // The card goes before the base class takes down the board it was opened on.
        mCard.reset();
        SimBoardFixture::TearDown();
    }

    // Writes all four offsets on each call, so monitor values from an earlier call are cleared
    // unless they are passed again. It returns void because ASSERT_TRUE can only be used in such a
    // function.
    void setOffsets(uint32_t f1, uint32_t f2, uint32_t mon1 = 0, uint32_t mon2 = 0)
    {
        ASSERT_TRUE(mBoard->Poke(kRegAncF1, f1));
        ASSERT_TRUE(mBoard->Poke(kRegAncF2, f2));
        ASSERT_TRUE(mBoard->Poke(kRegMonAncF1, mon1));
        ASSERT_TRUE(mBoard->Poke(kRegMonAncF2, mon2));
    }

    // The answer for one region: the call's result, the start within the frame and the size in
    // bytes.
    struct Region
    {
        bool ok;
        uint32_t offset, count;
    };
    Region region(KVX3AncillaryDataRegion r)
    {
        // Neither filler is a valid answer, so a refused region shows {false, 0, 0} only if the
        // card really cleared both outputs.
        Region out{false, 0xDEAD, 0xBEEF};
        out.ok = mCard->GetAncRegionOffsetAndSize(out.offset, out.count, r);
        return out;
    }

    std::unique_ptr<CKVX3Card> mCard;
};

TEST_F(FrameGeometryTest, AncRegionsLieAtTheEndOfTheFrame)
{
    struct Row
    {
        const char* what;
        uint32_t f1, f2;
        KVX3AncillaryDataRegion region;
        Region expected;
    };
    // A region starts at frame size minus its offset and runs to the next region nearer the end,
    // or to the end itself. With 0x4000 and 0x2000, field 1 starts at 0x7FC000 and is 0x2000 long;
    // with field 2 unset it grows to 0x4000. KVX3_AncRgn_All takes the larger offset and runs to
    // the end. An offset equal to the frame size is already refused, as the 0x800000 row shows.
    const Row rows[] = {
        {"field 1", 0x4000, 0x2000, KVX3_AncRgn_Field1, {true, 0x7FC000, 0x2000}},
        {"field 2", 0x4000, 0x2000, KVX3_AncRgn_Field2, {true, 0x7FE000, 0x2000}},
        {"all", 0x4000, 0x2000, KVX3_AncRgn_All, {true, 0x7FC000, 0x4000}},
        {"field 2 unset", 0x4000, 0, KVX3_AncRgn_Field2, {false, 0, 0}},
        {"field 1 alone", 0x4000, 0, KVX3_AncRgn_Field1, {true, 0x7FC000, 0x4000}},
        {"field 2 below field 1", 0x2000, 0x4000, KVX3_AncRgn_Field2, {true, 0x7FC000, 0x2000}},
        {"nothing set", 0, 0, KVX3_AncRgn_All, {false, 0, 0}},
        {"nothing set, field 1", 0, 0, KVX3_AncRgn_Field1, {false, 0, 0}},
        {"no such region", 0x4000, 0x2000, KVX3AncillaryDataRegion(4), {false, 0, 0}},
        {"offset past the frame", 0x900000, 0x2000, KVX3_AncRgn_Field1, {false, 0, 0}},
        {"offset of the whole frame", 0x800000, 0x2000, KVX3_AncRgn_Field1, {false, 0, 0}},
        {"all past the frame", 0x900000, 0x2000, KVX3_AncRgn_All, {false, 0, 0}},
    };
    for (const Row& row : rows)
    {
        setOffsets(row.f1, row.f2);
        const Region got = region(row.region);
        EXPECT_EQ(got.ok, row.expected.ok) << row.what;
        EXPECT_EQ(got.offset, row.expected.offset) << row.what;
        EXPECT_EQ(got.count, row.expected.count) << row.what;
    }
}

TEST_F(FrameGeometryTest, EqualOffsetsLeaveTheLaterRegionWithoutSizeAndWarn)
{
    setOffsets(0x4000, 0x4000);
    // Drops whatever set-up has reported, so the count of exactly one below belongs to the next
    // query.
    clearReports();
    const Region f2 = region(KVX3_AncRgn_Field2);
    EXPECT_FALSE(f2.ok);
    EXPECT_EQ(f2.offset, 0u);
    EXPECT_EQ(f2.count, 0u);
    // Copied before field 1 is queried, so that a report from the later call cannot change the
    // count.
    const std::vector<drivertest::Report> warnings = reports();
    ASSERT_EQ(warnings.size(), 1u) << allReports();
    EXPECT_EQ(warnings[0].unit, ORVU_DebugUnit_AncGeneric);
    EXPECT_EQ(warnings[0].severity, ORVU_DebugSeverity_Warning);
    // The text starts with a 16-digit hex value that is not fixed, so a pattern is matched instead
    // of the whole string.
    EXPECT_TRUE(std::regex_match(warnings[0].text,
                                 std::regex("0x[0-9a-f]{16}::GetAncRegionOffsetAndSize: "
                                            "KVX3_AncRgn_Field2 and KVX3_AncRgn_Field1 using same "
                                            "offset 0x00004000")))
        << warnings[0].text;

    // Field 1 keeps the full 0x4000 up to the end of the frame; only field 2 loses its size.
    const Region f1 = region(KVX3_AncRgn_Field1);
    EXPECT_TRUE(f1.ok);
    EXPECT_EQ(f1.offset, 0x7FC000u);
    EXPECT_EQ(f1.count, 0x4000u);
}

TEST_F(FrameGeometryTest, AncRegionsFollowChannelOneQuadFactors)
{
    setOffsets(0x4000, 0x2000);
    struct Row
    {
        bool quad, quadQuad;
        uint32_t f1Offset;
    };
    // The quad row comes first, so the second row also proves that switching quad off brings the 8
    // MiB position back.
    const Row rows[] = {
        {true, false, 0x1FFC000},  // 4 x 8 MiB - 0x4000
        {false, false, 0x7FC000},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(mCard->SetQuadFrameEnable(row.quad, KVX3_CHANNEL1));
        const Region f1 = region(KVX3_AncRgn_Field1);
        EXPECT_TRUE(f1.ok) << row.f1Offset;
        EXPECT_EQ(f1.offset, row.f1Offset);
        // Only the position scales with the frame; the size is the difference of two offsets and
        // stays 0x2000.
        EXPECT_EQ(f1.count, 0x2000u);
    }
}

TEST_F(FrameGeometryTest, MonitorRegionsNeedDriverFifteenThreeOrLater)
{
    // The monitor offsets are larger than the field offsets, which puts those regions earlier in
    // the frame: 0x8000, 0x6000, 0x4000, 0x2000 back from the end.
    setOffsets(0x4000, 0x2000, 0x8000, 0x6000);
    struct Row
    {
        uint32_t version;
        bool monitors;
    };
    // The first two rows sit on either side of the limit: a high point and build number does not
    // lift 15.2 to 15.3.
    const Row rows[] = {
        {versionWord(15, 2, 9, 99), false},
        {versionWord(15, 3), true},
        {versionWord(16, 0), true},
        {versionWord(14, 9), false},
        {0, true},  // an unreadable version counts as a new driver
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(mBoard->Poke(kRegDriverVersion, row.version));
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(mCard->GetAncRegionOffsetFromBottom(offset, KVX3_AncRgn_MonField1), row.monitors)
            << std::hex << row.version;
        // A refused monitor region must also reset the offset to zero, not leave the filler or the
        // previous answer in it.
        EXPECT_EQ(offset, row.monitors ? 0x8000u : 0u);
        EXPECT_EQ(mCard->GetAncRegionOffsetFromBottom(offset, KVX3_AncRgn_MonField2), row.monitors);
        EXPECT_EQ(offset, row.monitors ? 0x6000u : 0u);
        EXPECT_TRUE(mCard->GetAncRegionOffsetFromBottom(offset, KVX3_AncRgn_Field1));
        EXPECT_EQ(offset, 0x4000u);

        // Monitor regions lie below the field regions and leave their sizes alone.
        const Region mon1 = region(KVX3_AncRgn_MonField1);
        // 0x800000 - 0x8000 = 0x7F8000, and the size ends where the second monitor region starts:
        // 0x8000 - 0x6000 = 0x2000.
        EXPECT_EQ(mon1.ok, row.monitors);
        EXPECT_EQ(mon1.offset, row.monitors ? 0x7F8000u : 0u);
        EXPECT_EQ(mon1.count, row.monitors ? 0x2000u : 0u);
        const Region f1 = region(KVX3_AncRgn_Field1);
        EXPECT_EQ(f1.offset, 0x7FC000u);
        EXPECT_EQ(f1.count, 0x2000u);
        // Only the field regions count toward All on this model.
        uint32_t all = 0;
        // The monitor offset of 0x8000 would be the larger one, yet the answer stays at field 1's
        // 0x4000 even when the driver version allows monitor regions.
        EXPECT_TRUE(mCard->GetAncRegionOffsetFromBottom(all, KVX3_AncRgn_All));
        EXPECT_EQ(all, 0x4000u);
    }
}

TEST_F(FrameGeometryTest, FrameInfoUsesTheQuadFactors)
{
    ASSERT_TRUE(KVX3DeviceCanReportFrameSize(mCard->GetDeviceID()));
    struct Row
    {
        bool quad, quadQuad;
        uint16_t frame;
        uint64_t length, address;
    };
    // The address is the frame number times the length. Quad makes the length 4 x 0x800000 =
    // 0x2000000, so frame 5 moves from 0x2800000 to 0xA000000.
    const Row rows[] = {
        {true, false, 5, 0x2000000, 0xA000000},
        {false, false, 5, 0x800000, 0x2800000},
        {false, false, 0, 0x800000, 0},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(mCard->SetQuadFrameEnable(row.quad, KVX3_CHANNEL1));
        uint32_t frameSize = 0;
        // Each output starts at a value the row does not expect, with the quad flags inverted, so
        // an output that is never written fails the test.
        bool multiFormat = true, quad = !row.quad, quadQuad = !row.quadQuad, squares = true, tsi = true;
        uint64_t address = 1, length = 1;
        EXPECT_TRUE(mCard->GetDeviceFrameInfo(row.frame, KVX3_CHANNEL1, frameSize, multiFormat, quad,
                                              quadQuad, squares, tsi, address, length));
        // This output stays the size of a single frame; only the length carries the quad factor.
        EXPECT_EQ(frameSize, 0x800000u);
        EXPECT_EQ(quad, row.quad);
        EXPECT_EQ(quadQuad, row.quadQuad);
        // Squares and TSI are read only for a multiplied length.
        bool squaresNow = false, tsiNow = false;
        if (row.quad)
        {
            ASSERT_TRUE(mCard->Get4kSquaresEnable(squaresNow, KVX3_CHANNEL1));
            ASSERT_TRUE(mCard->GetTsiFrameEnable(tsiNow, KVX3_CHANNEL1));
        }
        EXPECT_EQ(squares, squaresNow);
        EXPECT_EQ(tsi, tsiNow);
        EXPECT_EQ(length, row.length) << row.frame;
        EXPECT_EQ(address, row.address);

        // The short form leaves out the flags but has to agree with the long one.
        uint64_t shortAddress = 1, shortLength = 1;
        EXPECT_TRUE(mCard->GetDeviceFrameInfo(row.frame, KVX3_CHANNEL1, shortAddress, shortLength));
        EXPECT_EQ(shortAddress, row.address);
        EXPECT_EQ(shortLength, row.length);

        // The conversion back divides by the same length.
        struct Back
        {
            uint64_t address;
            uint16_t frame;
        };
        // The first and last byte of a frame give the same number, and one byte further gives the
        // next. The small address checks that the division rounds down to frame 0.
        const Back backs[] = {
            {row.address, row.frame},
            {row.address + row.length - 1, row.frame},
            {row.address + row.length, uint16_t(row.frame + 1)},
            {0x10, 0},
        };
        for (const Back& b : backs)
        {
            uint16_t frame = 0xFFFF;
            EXPECT_TRUE(mCard->DeviceAddressToFrameNumber(b.address, frame, KVX3_CHANNEL1));
            EXPECT_EQ(frame, b.frame) << std::hex << b.address;
        }
    }
}

TEST_F(FrameGeometryTest, FrameSizeFollowsTheFrameBufferSizeRegister)
{
    struct Row
    {
        KVX3Framesize size;
        uint32_t bytes;
    };
    // 8 MiB is left out because the fixture already uses it in the other tests.
    const Row rows[] = {
        {KVX3_FRAMESIZE_2MB, 0x200000},
        {KVX3_FRAMESIZE_4MB, 0x400000},
        {KVX3_FRAMESIZE_16MB, 0x1000000},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(mCard->SetFrameBufferSize(row.size));
        uint64_t address = 0, length = 0;
        EXPECT_TRUE(mCard->GetDeviceFrameInfo(2, KVX3_CHANNEL1, address, length));
        EXPECT_EQ(length, row.bytes);
        EXPECT_EQ(address, 2ull * row.bytes);
        uint16_t frame = 0;
        // The extra 5 bytes lie inside frame 7 and must be dropped by the division. No channel is
        // passed here, so the default one is used.
        EXPECT_TRUE(mCard->DeviceAddressToFrameNumber(7ull * row.bytes + 5, frame));
        EXPECT_EQ(frame, 7u);
    }
}

}  // namespace framegeometrytest
