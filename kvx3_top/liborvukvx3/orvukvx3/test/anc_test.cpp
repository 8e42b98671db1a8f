// Anc inserters and extractors on the simulated board: the registers each operation leaves,
// where a frame's anc regions lie, the DID filter, and anc put on an SDI input reaching the
// host through an extractor and the anc DMA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "../../orvuanc/test/anc_fixtures.h"
#include "ancillarylist.h"
#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "pythonpeer.h"

namespace anctest {

// Drives the card's anc calls against a simulated board and checks the registers, card memory and
// host buffers they leave. The init tests are rows of a table; the others build a situation
// through the driver, or poke the board directly for states the driver would not produce. Region
// addresses are derived from two offset registers counted back from the end of a frame, so the
// tests set those offsets before any address setter or anc DMA. The extractor tests then inject
// input packets, step the board and read the result back.
constexpr uint32_t kRegAncF1 = 10392, kRegAncF2 = 10393;
// Register blocks: extractor k at 4096 + 64 k, inserter k at 4608 + 64 k.
constexpr uint32_t ext(uint32_t index, uint32_t offset) { return 4096 + 64 * index + offset; }
// Index 1, offset 8 is register 4608 + 64 + 8 = 4680. The extractor blocks end where these begin:
// an extractor index of 8 would give 4096 + 512 = 4608, which is inserter 0.
constexpr uint32_t ins(uint32_t index, uint32_t offset) { return 4608 + 64 * index + offset; }

// Gives each test an open card on device 0 with 8 MiB frames; the literal addresses in the tests
// depend on that frame size.
class AncTest : public drivertest::CardRegisterTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so the card is opened and released
        // while the base fixture is in place. A failed assertion here keeps the test body from
        // running.
        CardRegisterTest::SetUp();
        mCard.reset(new CKVX3Card(0));
        ASSERT_TRUE(mCard->IsOpen());
        ASSERT_TRUE(mCard->SetFrameBufferSize(KVX3_FRAMESIZE_8MB));
    }

    void TearDown() override
    {
        mCard.reset();
        CardRegisterTest::TearDown();
    }

    uint32_t bits(uint32_t reg, uint32_t first, uint32_t width)
    {
        // Shifting a 32-bit value by 32 is undefined, hence the separate full-width case, which is
        // meant for first = 0. For first 16 and width 11 the mask is 0x7FF << 16 = 0x07FF0000.
        const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1) << first;
        return peek(reg, mask, first);
    }

    std::unique_ptr<CKVX3Card> mCard;
};

// ---- init tables

struct Field
{
    // The value is given as it reads after shifting down: 1124 at bit 16 is written here as 1124,
    // not as 1124 << 16.
    uint32_t reg, first, width, value;
};

// One init call and the register fields it must leave. Registers not listed in a row are not
// checked.
struct InitCase
{
    const char* what;
    bool inserter;
    uint16_t index;
    KVX3Standard standard;
    bool extendedTiming;  // whether inserter control bit 29 sticks
    std::vector<Field> fields;
};

// GoogleTest prints a parameter through this operator, so a failing row shows its name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const InitCase& c)
{
    return os << c.what;
}

class AncInitTest : public AncTest, public ::testing::WithParamInterface<InitCase>
{
};

TEST_P(AncInitTest, WritesTheStandardsRow)
{
    const InitCase& c = GetParam();
    ASSERT_TRUE(kvx3sim::SetAncExtendedTiming(mFolder, 0, c.extendedTiming));
    // The inserter rows expect these region sizes as their starting byte counts, so they must be
    // set before the init.
    ASSERT_TRUE(mCard->AncSetFrameBufferSize(16384, 16384));
    ASSERT_TRUE(c.inserter ? mCard->AncInsertInit(c.index, KVX3_CHANNEL1, c.standard)
                           : mCard->AncExtractInit(c.index, KVX3_CHANNEL1, c.standard));
    // EXPECT rather than ASSERT, so one run reports all wrong fields of a row.
    for (const Field& f : c.fields)
        EXPECT_EQ(bits(f.reg, f.first, f.width), f.value) << "register " << f.reg << " bits " << f.first << "+" << f.width;
}

// The index in a row must match the index in its register helpers. Products with 65536 place a
// number in the upper half of a word, as 1920 does for the 1080 rows. In the filter words the
// smallest DID sits in the lowest byte, so A0 to A3 read as 0xA3A2A1A0.
const InitCase kInitCases[] = {
    {"extractor 1080i extended", false, 1, KVX3_STANDARD_1080, true,
     {{ext(1, 9), 0, 11, 561}, {ext(1, 9), 16, 11, 1124}, {ext(1, 5), 0, 11, 7}, {ext(1, 5), 16, 11, 569},
      {ext(1, 10), 0, 11, 1125}, {ext(1, 11), 16, 11, 1125}, {ext(1, 11), 0, 11, 563},
      {ext(1, 17), 0, 32, 0}, {ext(1, 27), 0, 32, 1920u * 65536},
      // control: interlaced, HD, all four components, synchronise per frame
      {ext(1, 0), 16, 1, 0}, {ext(1, 0), 30, 1, 0}, {ext(1, 0), 0, 1, 1}, {ext(1, 0), 4, 1, 1},
      {ext(1, 0), 8, 1, 1}, {ext(1, 0), 12, 1, 1}, {ext(1, 0), 24, 2, 1},
      // the HD default filter, ascending, four a register
      {ext(1, 12), 0, 32, 0xA3A2A1A0}, {ext(1, 13), 0, 32, 0xA7A6A5A4}, {ext(1, 14), 0, 32, 0xE3E2E1E0},
      {ext(1, 15), 0, 32, 0xE7E6E5E4}, {ext(1, 16), 0, 32, 0},
      {ext(1, 1), 0, 32, 0}, {ext(1, 4), 0, 32, 0}}},
    {"extractor 1080i plain", false, 0, KVX3_STANDARD_1080, false,
     {{ext(0, 5), 0, 11, 26}, {ext(0, 5), 16, 11, 588}}},
    {"extractor 525", false, 0, KVX3_STANDARD_525, false,
     {{ext(0, 9), 0, 11, 264}, {ext(0, 9), 16, 11, 1}, {ext(0, 5), 0, 11, 30}, {ext(0, 5), 16, 11, 293},
      {ext(0, 10), 0, 11, 525}, {ext(0, 11), 16, 11, 3}, {ext(0, 11), 0, 11, 265},
      {ext(0, 17), 0, 11, 4}, {ext(0, 17), 16, 11, 266}, {ext(0, 18), 0, 32, 131072},
      {ext(0, 19), 0, 32, 262144}, {ext(0, 20), 0, 32, 0}, {ext(0, 27), 0, 32, 720u * 65536},
      {ext(0, 0), 30, 1, 1}, {ext(0, 0), 16, 1, 0}}},
    {"extractor 625 extended", false, 0, KVX3_STANDARD_625, true,
     {{ext(0, 5), 0, 11, 6}, {ext(0, 5), 16, 11, 319}, {ext(0, 18), 0, 32, 65536}, {ext(0, 19), 0, 32, 65536},
      {ext(0, 17), 0, 11, 5}, {ext(0, 17), 16, 11, 318}}},
    {"extractor 720p", false, 0, KVX3_STANDARD_720, false,
     {{ext(0, 9), 0, 11, 746}, {ext(0, 5), 0, 11, 745}, {ext(0, 10), 0, 11, 750}, {ext(0, 0), 16, 1, 1},
      {ext(0, 27), 0, 32, 1280u * 65536}}},
    {"extractor 4096x2160p", false, 0, KVX3_STANDARD_4096x2160p, false,
     {{ext(0, 9), 0, 11, 1122}, {ext(0, 5), 0, 11, 1125}, {ext(0, 0), 16, 1, 1}}},
    {"inserter 1080i extended", true, 0, KVX3_STANDARD_1080, true,
     {{ins(0, 5), 0, 11, 21}, {ins(0, 5), 16, 11, 564}, {ins(0, 6), 0, 11, 1920}, {ins(0, 6), 16, 12, 2200},
      {ins(0, 7), 0, 11, 1125}, {ins(0, 8), 16, 11, 7}, {ins(0, 8), 0, 11, 569}, {ins(0, 4), 0, 32, 8},
      // control: interlaced, HD, VANC Y and C only, bit 29 as written
      {ins(0, 1), 24, 1, 0}, {ins(0, 1), 31, 1, 0}, {ins(0, 1), 4, 1, 1}, {ins(0, 1), 12, 1, 1},
      {ins(0, 1), 0, 1, 0}, {ins(0, 1), 8, 1, 0}, {ins(0, 1), 29, 1, 1},
      // byte counts start as the region sizes (16384 each)
      {ins(0, 0), 0, 16, 16384}, {ins(0, 0), 16, 16, 16384}, {ins(0, 14), 0, 32, 0},
      {ins(0, 11), 0, 32, 0}, {ins(0, 12), 0, 32, 0}, {ins(0, 13), 0, 32, 0}}},
    {"inserter 1080i plain", true, 1, KVX3_STANDARD_1080, false,
     {{ins(1, 8), 16, 11, 1125}, {ins(1, 8), 0, 11, 563}, {ins(1, 4), 0, 32, 0}, {ins(1, 1), 29, 1, 0}}},
    {"inserter 625", true, 0, KVX3_STANDARD_625, true,
     {{ins(0, 5), 0, 11, 23}, {ins(0, 5), 16, 11, 336}, {ins(0, 6), 16, 12, 864}, {ins(0, 1), 31, 1, 1},
      {ins(0, 8), 16, 11, 6}, {ins(0, 8), 0, 11, 319}}},
    {"inserter 1080p", true, 0, KVX3_STANDARD_1080p, false,
     {{ins(0, 5), 0, 11, 42}, {ins(0, 6), 16, 12, 2640}, {ins(0, 1), 24, 1, 1}, {ins(0, 8), 0, 32, 0}}},
    {"inserter 2Kx1080i", true, 0, KVX3_STANDARD_2Kx1080i, false,
     {{ins(0, 5), 16, 11, 564}, {ins(0, 6), 16, 12, 2200}, {ins(0, 1), 24, 1, 0}}},
};

// Turns each row into a test of its own, so one failing standard does not hide the others.
INSTANTIATE_TEST_SUITE_P(Rows, AncInitTest, ::testing::ValuesIn(kInitCases));

TEST_F(AncTest, InitTakesTheChannelsStandardWhenNoneIsGiven)
{
    // Puts 1 into bits 7 to 9 of register 0, which the init reads when it is handed an invalid
    // standard.
    ASSERT_TRUE(mBoard->Poke(0, 1, 0x380, 7));  // channel 1 runs 720
    ASSERT_TRUE(mCard->AncInsertInit(0, KVX3_CHANNEL1, KVX3_STANDARD_INVALID));
    // 1280 can only come from the 720 standard just poked, since the call named none.
    EXPECT_EQ(bits(ins(0, 6), 0, 11), 1280u);
    // the index stands for the channel when no channel is given
    ASSERT_TRUE(mCard->AncExtractInit(0));
    EXPECT_EQ(bits(ext(0, 10), 0, 11), 750u);
    // an unreadable standard fails the init
    ASSERT_TRUE(mBoard->FailRegister(0, 1, EIO));
    // The single injected failure hits the read of the standard. Inserter 1 has not been set up
    // before, so its zero register afterwards shows that the init stopped before writing.
    EXPECT_FALSE(mCard->AncInsertInit(1, KVX3_CHANNEL1, KVX3_STANDARD_INVALID));
    EXPECT_EQ(bits(ins(1, 6), 0, 32), 0u);
}

TEST_F(AncTest, GuardsRefuseWithoutWriting)
{
    // The outputs start non-zero so that the checks after the loop can tell a refusal that clears
    // them from one that leaves them alone.
    bool flag = true;
    uint32_t bytes = 1;
    uint64_t a = 1, b = 1;
    KVX3DIDSet dids{0x41};
    // Each call is wrapped in a lambda so that it runs inside the loop, where a failure is
    // reported with its row name. Index 2 is the first one beyond this board's two inputs and two
    // outputs; the component setters are tried with 8, the first index past the register blocks.
    const std::pair<const char*, std::function<bool()>> rows[] = {
        {"extractor beyond the inputs", [&] { return mCard->AncExtractInit(2, KVX3_CHANNEL1, KVX3_STANDARD_1080); }},
        {"inserter beyond the outputs", [&] { return mCard->AncInsertInit(2, KVX3_CHANNEL1, KVX3_STANDARD_1080); }},
        {"inserter components index 8", [&] { return mCard->AncInsertSetComponents(8, true, true, true, true); }},
        {"extractor components index 8", [&] { return mCard->AncExtractSetComponents(8, true, true, true, true); }},
        {"IP parameters without IP", [&] { return mCard->AncInsertSetIPParams(0, 1, 2, 3); }},
        {"overrun of which 3", [&] { return mCard->AncExtractGetBufferOverrun(0, flag, 3); }},
        {"filter beyond the inputs", [&] { return mCard->AncExtractSetFilterDIDs(2, dids); }},
        {"enabled beyond the outputs", [&] { return mCard->AncInsertIsEnabled(2, flag); }},
        {"size beyond the inputs", [&] { return mCard->AncExtractGetField1Size(2, bytes); }},
        {"read info beyond the outputs", [&] { return mCard->AncInsertGetReadInfo(2, a, b); }},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(row.second()) << row.first;
    EXPECT_FALSE(flag);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(a, 0u);
    // Covers 16 blocks of 64 registers: eight extractors from 4096 and eight inserters from 4608.
    for (uint32_t reg = 4096; reg < 5120; ++reg)
    {
        // The control word is at offset 0 of an extractor and at offset 1 of an inserter; both
        // offsets are skipped in all blocks.
        if (reg % 64 != 1 && reg % 64 != 0)  // control words start disabled
        {
            ASSERT_EQ(peek(reg), 0u) << reg;
        }
    }
}

TEST_F(AncTest, ComponentsAndEnables)
{
    // The control bits are 4 for VANC Y, 12 for VANC C, 0 for HANC Y and 8 for HANC C, as the four
    // checks below and the init table use them.
    ASSERT_TRUE(mCard->AncExtractSetComponents(1, true, false, false, true));
    EXPECT_EQ(bits(ext(1, 0), 4, 1), 1u);
    EXPECT_EQ(bits(ext(1, 0), 12, 1), 0u);
    EXPECT_EQ(bits(ext(1, 0), 0, 1), 0u);
    EXPECT_EQ(bits(ext(1, 0), 8, 1), 1u);

    // HANC needs firmware on which bit 29 sticks
    ASSERT_TRUE(kvx3sim::SetAncExtendedTiming(mFolder, 0, false));
    ASSERT_TRUE(mCard->AncInsertSetComponents(0, true, true, true, true));
    // Only bits 4 and 12 are set: the HANC request is left out, yet the call still succeeds.
    EXPECT_EQ(bits(ins(0, 1), 0, 13), 0x1010u);
    ASSERT_TRUE(kvx3sim::SetAncExtendedTiming(mFolder, 0, true));
    ASSERT_TRUE(mCard->AncInsertSetComponents(0, true, true, true, true));
    EXPECT_EQ(bits(ins(0, 1), 0, 13), 0x1111u);

    bool enabled = true;
    ASSERT_TRUE(mCard->AncInsertIsEnabled(0, enabled));
    EXPECT_FALSE(enabled);
    // Leaves a stale value that enabling must clear; without it the zero check below would prove
    // nothing.
    ASSERT_TRUE(mBoard->Poke(ins(0, 11), 5));
    ASSERT_TRUE(mCard->AncInsertSetEnable(0, true));
    ASSERT_TRUE(mCard->AncInsertIsEnabled(0, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(peek(ins(0, 11)), 0u);
    EXPECT_EQ(bits(ins(0, 1), 0, 13), 0x1111u);
    ASSERT_TRUE(mCard->AncInsertSetEnable(0, false));
    // Disabling clears the component bits themselves and sets bit 28.
    EXPECT_EQ(bits(ins(0, 1), 0, 13), 0u);
    EXPECT_EQ(bits(ins(0, 1), 28, 1), 1u);

    ASSERT_TRUE(mCard->AncExtractSetEnable(1, true));
    ASSERT_TRUE(mCard->AncExtractIsEnabled(1, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(bits(ext(1, 0), 8, 1), 1u);  // enabling leaves the components
    ASSERT_TRUE(mCard->AncExtractSetEnable(1, false));
    ASSERT_TRUE(mCard->AncExtractIsEnabled(1, enabled));
    EXPECT_FALSE(enabled);
    // Disabling an extractor drops its components as well, although enabling it left them
    // untouched.
    EXPECT_EQ(bits(ext(1, 0), 0, 13), 0u);
}

// ---- where the extractor writes and the inserter reads

TEST_F(AncTest, RegionAddressesOfAFrame)
{
    ASSERT_TRUE(mCard->AncSetFrameBufferSize(16384, 16384));
    // Offsets count back from the frame end: field 1 starts 16384 + 16384 = 32768 bytes before it
    // and field 2 starts 16384 bytes before it, so field 2 lies last.
    EXPECT_EQ(peek(kRegAncF1), 32768u);
    EXPECT_EQ(peek(kRegAncF2), 16384u);

    // the end of frame 3 of 8 MiB frames is 33554432
    ASSERT_TRUE(mCard->AncExtractSetWriteParams(1, 3, KVX3_CHANNEL1, KVX3_FRAMESIZE_8MB));
    ASSERT_TRUE(mCard->AncExtractSetField2WriteParams(1, 3, KVX3_CHANNEL1, KVX3_FRAMESIZE_8MB));
    uint64_t f1Start = 0, f1End = 0, f2Start = 0, f2End = 0;
    ASSERT_TRUE(mCard->AncExtractGetWriteInfo(1, f1Start, f1End, f2Start, f2End));
    // 33554432 - 32768 = 33521664. The end addresses are inclusive, so field 1 ends at 33521664 +
    // 16383 = 33538047 and field 2 begins on the next byte.
    EXPECT_EQ(f1Start, 33521664u);
    EXPECT_EQ(f1End, 33538047u);
    EXPECT_EQ(f2Start, 33538048u);
    EXPECT_EQ(f2End, 33554431u);

    // 70000 does not fit in 16 bits, which exercises the split of a byte count over two registers.
    ASSERT_TRUE(mCard->AncInsertSetReadParams(0, 3, 70000, KVX3_CHANNEL1, KVX3_FRAMESIZE_8MB));
    ASSERT_TRUE(mCard->AncInsertSetField2ReadParams(0, 3, 2000, KVX3_CHANNEL1, KVX3_FRAMESIZE_8MB));
    uint64_t r1 = 0, r2 = 0;
    ASSERT_TRUE(mCard->AncInsertGetReadInfo(0, r1, r2));
    EXPECT_EQ(r1, 33521664u);
    EXPECT_EQ(r2, 33538048u);
    // The low halves of both counts share this word: 70000 - 65536 = 4464 for field 1 below, 2000
    // for field 2 above. The carried-out 1 is checked in register 14.
    EXPECT_EQ(peek(ins(0, 0)), (2000u << 16) | (70000u & 0xFFFF));
    EXPECT_EQ(peek(ins(0, 14)), 1u);  // 70000 >> 16

    // without a usable size given, the channel's frame-buffer size (16 MiB) is used
    ASSERT_TRUE(mCard->SetFrameBufferSize(KVX3_FRAMESIZE_16MB));
    ASSERT_TRUE(mCard->AncExtractSetWriteParams(1, 3, KVX3_CHANNEL1, KVX3_FRAMESIZE_INVALID));
    EXPECT_EQ(peek(ext(1, 1)), 4u * 16777216 - 32768);
    ASSERT_TRUE(mCard->AncExtractSetWriteParams(1, 3, KVX3_CHANNEL1, KVX3_FRAMESIZE_32MB));
    // A usable size in the call wins over the channel's 16 MiB setting: 134217728 - 32768 =
    // 134184960.
    EXPECT_EQ(peek(ext(1, 1)), 4u * 33554432 - 32768);
}

TEST_F(AncTest, AddressSettersRefuseRegionsOutsideTheFrame)
{
    // One pair of poked offsets with a frame number and size. The flag field2 selects which
    // setters are called, and ok is the result expected of the extractor.
    struct Row
    {
        const char* what;
        uint32_t f1Offset, f2Offset;
        uint32_t frame;
        KVX3Framesize size;
        bool field2;
        bool ok;
    };
    // With 8 MiB frames, frame 511 ends at 512 * 8 MiB = 4 GiB, so its last byte still has a
    // 32-bit address; frame 512 does not fit. An offset of 0x800000 starts field 1 on the first
    // byte of the frame, and one more would reach into the frame before.
    const Row rows[] = {
        {"regular", 32768, 16384, 3, KVX3_FRAMESIZE_8MB, false, true},
        {"field-1 offset 0", 0, 0, 3, KVX3_FRAMESIZE_8MB, false, false},
        {"field-2 offset 0", 32768, 0, 3, KVX3_FRAMESIZE_8MB, true, false},
        {"field 1 the whole frame", 0x800000, 16384, 3, KVX3_FRAMESIZE_8MB, false, true},
        {"field 1 one beyond the frame", 0x800001, 16384, 3, KVX3_FRAMESIZE_8MB, false, false},
        {"field 2 not below field 1", 16384, 16384, 3, KVX3_FRAMESIZE_8MB, false, false},
        {"field 2 above field 1", 16384, 32768, 3, KVX3_FRAMESIZE_8MB, true, false},
        {"last frame below 4 GiB", 32768, 16384, 511, KVX3_FRAMESIZE_8MB, true, true},
        {"end beyond 32 bits", 32768, 16384, 512, KVX3_FRAMESIZE_8MB, true, false},
        {"4 MiB frame buffers", 32768, 16384, 3, KVX3_FRAMESIZE_INVALID, false, false},
    };
    // Only the last row passes an invalid size and so falls back to this 4 MiB setting; the others
    // name 8 MiB themselves.
    ASSERT_TRUE(mCard->SetFrameBufferSize(KVX3_FRAMESIZE_4MB));
    for (const Row& row : rows)
    {
        ASSERT_TRUE(mBoard->Poke(kRegAncF1, row.f1Offset));
        ASSERT_TRUE(mBoard->Poke(kRegAncF2, row.f2Offset));
        // Refilling the address registers with a marker for each row separates "not written" from
        // "written by an earlier row".
        for (uint32_t reg : {ext(0, 1), ext(0, 2), ext(0, 3), ext(0, 4), ins(0, 2), ins(0, 3)})
            ASSERT_TRUE(mBoard->Poke(reg, 0xAAAA));
        const bool extract = row.field2 ? mCard->AncExtractSetField2WriteParams(0, row.frame, KVX3_CHANNEL1, row.size)
                                        : mCard->AncExtractSetWriteParams(0, row.frame, KVX3_CHANNEL1, row.size);
        const bool insert = row.field2 ? mCard->AncInsertSetField2ReadParams(0, row.frame, 100, KVX3_CHANNEL1, row.size)
                                       : mCard->AncInsertSetReadParams(0, row.frame, 100, KVX3_CHANNEL1, row.size);
        EXPECT_EQ(extract, row.ok) << row.what;
        // With equal offsets the extractor's field-1 region, which ends where field 2 starts,
        // would be empty. The inserter takes a start and a byte count instead, so it accepts that
        // row.
        EXPECT_EQ(insert, row.ok || std::string(row.what) == "field 2 not below field 1") << row.what;
        if (!row.ok)
        {
            // Offset 1 holds the field-1 start address and offset 3 the field-2 start; the marker
            // must survive a refusal.
            EXPECT_EQ(peek(row.field2 ? ext(0, 3) : ext(0, 1)), 0xAAAAu) << row.what;
        }
    }
}

// ---- DID filter

TEST_F(AncTest, FilterPacksTheTwentySmallestDIDsAsPythonStructDoes)
{
    // Two DIDs more than the filter has slots, so the largest two, 0xE0 and 0xFE, must be dropped.
    const KVX3DIDSet dids{0x02, 0x05, 0x10, 0x11, 0x20, 0x21, 0x22, 0x41, 0x43, 0x45, 0x50,
                          0x51, 0x60, 0x61, 0x62, 0x7F, 0x80, 0x90, 0xA0, 0xC5, 0xE0, 0xFE};
    ASSERT_EQ(dids.size(), 22u);
    ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(1, dids));
    std::ostringstream words;
    // Written in decimal, one word a line, to match what the script prints. The first word packs
    // 02, 05, 10 and 11 as 0x11100502.
    for (uint32_t i = 0; i < 5; ++i)
        words << peek(ext(1, 12 + i)) << "\n";

    // The layout: DIDs ascending, four a little-endian 32-bit word, empty slots 0, twenty slots.
    const char* script = R"(
import struct, sys
dids = sorted(int(x, 16) for x in sys.stdin.read().split())[:20]
dids += [0] * (20 - len(dids))
for w in struct.unpack('<5I', struct.pack('20B', *dids)):
    print(w)
)";
    std::ostringstream input;
    // The cast is needed because a uint8_t would be streamed as a character.
    for (uint8_t did : dids)
        input << std::hex << unsigned(did) << " ";
    bool ok = false;
    EXPECT_EQ(pythonpeer::run(script, input.str(), ok), words.str());
    EXPECT_TRUE(ok);

    KVX3DIDSet back;
    ASSERT_TRUE(mCard->AncExtractGetFilterDIDs(1, back));
    EXPECT_EQ(back, KVX3DIDSet(dids.begin(), std::next(dids.begin(), 20)));

    // A shorter list must also zero the slots the previous twenty DIDs filled, otherwise old
    // entries would go on filtering.
    ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(1, {0x41}));
    EXPECT_EQ(peek(ext(1, 12)), 0x41u);
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(peek(ext(1, 12 + i)), 0u);
    ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(1, {0x41, 0x60}));
    ASSERT_TRUE(mCard->AncExtractGetFilterDIDs(1, back));
    // Empty slots read as 0 and must not come back as a DID. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(back, (KVX3DIDSet{0x41, 0x60}));
}

TEST_F(AncTest, FilterFailsOnAFailedAccess)
{
    // Fails one access to the third of the five filter registers, so the setter meets the error
    // partway. The same call then succeeds because the injected failure is used up.
    ASSERT_TRUE(mBoard->FailRegister(ext(0, 14), 1, EIO));
    EXPECT_FALSE(mCard->AncExtractSetFilterDIDs(0, {0x41}));
    ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(0, {0x41}));
    ASSERT_TRUE(mBoard->FailRegister(ext(0, 16), 1, EIO));
    // The set starts non-empty, and the failure comes on the last register, so an empty result
    // shows that neither old nor partly read DIDs are handed out.
    KVX3DIDSet back{0x99};
    EXPECT_FALSE(mCard->AncExtractGetFilterDIDs(0, back));
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(CKVX3Card::AncExtractGetMaxNumFilterDIDs(), 20u);
    EXPECT_EQ(CKVX3Card::AncExtractGetDefaultDIDs(false),
              (KVX3DIDSet{0xFF, 0xFD, 0xFB, 0xF9, 0xFE, 0xFC, 0xFA, 0xF8, 0xEF, 0xEE, 0xED, 0xEC}));
}

TEST_F(AncTest, SizesAndOverrunsFromTheUsageWords)
{
    // the board's usage words: the driver cannot write them, the board (injection) can
    ASSERT_TRUE(mCard->WriteRegister(ext(0, 7), 77));
    // The driver's write reported success but changed nothing, so the usage values below have to
    // be poked.
    EXPECT_EQ(peek(ext(0, 7)), 0u);
    // Bit 28 flags an overrun and the low 24 bits hold the byte count. With the flag set, the size
    // getter fails and returns 0 instead of the 100 stored here.
    ASSERT_TRUE(mBoard->Poke(ext(0, 7), (1u << 28) | 100));
    ASSERT_TRUE(mBoard->Poke(ext(0, 8), 0x00ABCDEF));
    ASSERT_TRUE(mBoard->Poke(ext(0, 6), 1u << 28));
    uint32_t bytes = 1;
    EXPECT_FALSE(mCard->AncExtractGetField1Size(0, bytes));
    EXPECT_EQ(bytes, 0u);
    ASSERT_TRUE(mCard->AncExtractGetField2Size(0, bytes));
    EXPECT_EQ(bytes, 0x00ABCDEFu);
    // Selector 0 reads the flag in register 6, 1 the field-1 word in register 7, and 2 the field-2
    // word in register 8, which has no flag.
    const bool expected[] = {true, true, false};
    for (uint16_t which = 0; which < 3; ++which)
    {
        // Starting from the opposite value catches a getter that returns true without setting its
        // output.
        bool overrun = !expected[which];
        ASSERT_TRUE(mCard->AncExtractGetBufferOverrun(0, overrun, which));
        EXPECT_EQ(overrun, expected[which]) << which;
    }
}

// ---- anc on an SDI input reaches the host

// Device-form packets, as the anc library's tests build them.
std::vector<uint8_t> packet(uint8_t did, uint8_t sid, std::vector<uint8_t> data, uint16_t line, bool luma = true,
                            bool hanc = false)
{
    return ancfixture::gumpPacket(did, sid, data, line, luma, false, hanc);
}

// Lays packets back to back, which is also how the extractor is expected to leave them in a
// region.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Adds an extractor set-up and ready-made packets. Their differing channels, spaces and lines let
// a test predict which ones pass the filter, the components and the field split.
class AncExtractorTest : public AncTest
{
protected:
    // The preview worker's set-up of extractor 1 for a 1080i input, capture frame `frame`.
    void setUpExtractor(uint32_t frame)
    {
        // The write addresses set further down are computed from these sizes, so this call has to
        // come first.
        ASSERT_TRUE(mCard->AncSetFrameBufferSize(16384, 16384));
        ASSERT_TRUE(mCard->AncExtractInit(0, KVX3_CHANNEL1, KVX3_STANDARD_1080));
        KVX3DIDSet current;
        ASSERT_TRUE(mCard->AncExtractGetFilterDIDs(0, current));
        // The list selected by true contains the audio packet's DID, 0xE0; tests that want audio
        // to pass must replace the filter.
        ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(0, CKVX3Card::AncExtractGetDefaultDIDs(true)));
        ASSERT_TRUE(mCard->AncExtractSetComponents(0, true, true, true, true));
        ASSERT_TRUE(mCard->AncExtractSetWriteParams(0, frame, KVX3_CHANNEL1));
        ASSERT_TRUE(mCard->AncExtractSetField2WriteParams(0, frame, KVX3_CHANNEL1));
        // Enabled last, once the filter, components and both address ranges are in place.
        ASSERT_TRUE(mCard->AncExtractSetEnable(0, true));
    }

    const std::vector<uint8_t> mVpid = packet(0x41, 0x01, {0x85, 0x4A, 0x20, 0x01}, 10);
    const std::vector<uint8_t> mCaption = packet(0x61, 0x01, {0x96, 0x69, 0x10, 0x4F, 0x43}, 12);
    const std::vector<uint8_t> mTimecode = packet(0x60, 0x60, std::vector<uint8_t>(16, 0x10), 9);
    // A chroma HANC packet, unlike the others, so it can be kept out by the DID filter or let in
    // by the HANC C component alone.
    const std::vector<uint8_t> mAudio = packet(0xE0, 0x00, std::vector<uint8_t>(24, 0x33), 9, false, true);
    const std::vector<uint8_t> mField2 = packet(0x41, 0x01, {0x85, 0x4A, 0x20, 0x01}, 572);
};

TEST_F(AncExtractorTest, InputAncReachesTheHostThroughDMAReadAnc)
{
    // The capture frame must be the one passed to DMAReadAnc below.
    setUpExtractor(2);
    const std::vector<uint8_t> field1 = join({mVpid, mAudio, mCaption, mTimecode});
    std::string error;
    ASSERT_TRUE(kvx3sim::SetInputAnc(mFolder, 0, 0, field1, mField2, &error)) << error;
    mBoard->Step(2);  // one frame: field 1, then field 2

    KVX3Buffer f1(16384), f2(16384);
    ASSERT_TRUE(mCard->DMAReadAnc(2, f1, f2, KVX3_CHANNEL1));
    // the audio packet is on the ignore list
    const std::vector<uint8_t> expected1 = join({mVpid, mCaption, mTimecode});
    std::vector<uint8_t> got;
    // One byte more than expected is fetched, so that the zero after the last packet proves
    // nothing was written behind it.
    ASSERT_TRUE(f1.GetU8s(got, 0, expected1.size() + 1));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + expected1.size()), expected1);
    EXPECT_EQ(got.back(), 0u);
    uint32_t bytes = 0;
    ASSERT_TRUE(mCard->AncExtractGetField1Size(0, bytes));
    // The count matches the kept packets exactly, so the filtered audio is not included in it.
    EXPECT_EQ(bytes, expected1.size());
    ASSERT_TRUE(mCard->AncExtractGetField2Size(0, bytes));
    EXPECT_EQ(bytes, mField2.size());

    ORVUAncillaryList list;
    ASSERT_GE(ORVUAncillaryList::SetFromDeviceAncBuffers(f1, f2, list, 0), 0);
    ASSERT_EQ(list.CountAncillaryData(), 4u);
    // Packets keep their input order and are not sorted by line: 10, 12 and 9 from field 1, then
    // 572 from field 2.
    const uint8_t dids[] = {0x41, 0x61, 0x60, 0x41};
    const uint16_t lines[] = {10, 12, 9, 572};
    for (uint32_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(list.GetAncillaryDataAtIndex(i), nullptr);
        EXPECT_EQ(list.GetAncillaryDataAtIndex(i)->GetDID(), dids[i]) << i;
        EXPECT_EQ(list.GetAncillaryDataAtIndex(i)->GetLocationLineNumber(), lines[i]) << i;
    }
    // One match comes from each field.
    EXPECT_EQ(list.CountAncillaryDataWithID(0x41, 0x01), 2u);
}

TEST_F(AncExtractorTest, ExtractorFollowsItsFieldsComponentsAndRange)
{
    setUpExtractor(1);
    ASSERT_TRUE(kvx3sim::SetInputAnc(mFolder, 0, 0, join({mVpid, mAudio}), mField2));
    KVX3Buffer f1(64), f2(64);
    std::vector<uint8_t> got;

    // one tick is field 1 only
    mBoard->Step(1);
    ASSERT_TRUE(mCard->DMAReadAnc(1, f1, f2, KVX3_CHANNEL1));
    ASSERT_TRUE(f1.GetU8s(got, 0, mVpid.size()));
    EXPECT_EQ(got, mVpid);
    ASSERT_TRUE(f2.GetU8s(got, 0, 1));
    // Field 2 has not been reached yet, so its region still holds zeros.
    EXPECT_EQ(got[0], 0u);

    // without VANC Y the VPID packet stays out; the audio is C HANC, now let through
    ASSERT_TRUE(mCard->AncExtractSetComponents(0, false, false, false, true));
    ASSERT_TRUE(mCard->AncExtractSetFilterDIDs(0, {}));
    mBoard->Step(2);
    ASSERT_TRUE(mCard->DMAReadAnc(1, f1, f2, KVX3_CHANNEL1));
    ASSERT_TRUE(f1.GetU8s(got, 0, mAudio.size()));
    // The audio now stands at the very start of the region, over the packet written in the
    // previous round.
    EXPECT_EQ(got, mAudio);
    uint32_t bytes = 0;
    ASSERT_TRUE(mCard->AncExtractGetField1Size(0, bytes));
    EXPECT_EQ(bytes, mAudio.size());
    ASSERT_TRUE(mCard->AncExtractGetField2Size(0, bytes));
    EXPECT_EQ(bytes, 0u);  // the field-2 VPID packet is Y VANC

    // a region too small clips at its end address and flags the overrun
    ASSERT_TRUE(mBoard->Poke(ext(0, 2), peek(ext(0, 1)) + 9));
    mBoard->Step(2);
    EXPECT_FALSE(mCard->AncExtractGetField1Size(0, bytes));
    bool overrun = false;
    ASSERT_TRUE(mCard->AncExtractGetBufferOverrun(0, overrun, 1));
    EXPECT_TRUE(overrun);
    ASSERT_TRUE(mCard->AncExtractGetBufferOverrun(0, overrun, 0));
    // A field-1 overrun also raises the overall flag that selector 0 reads.
    EXPECT_TRUE(overrun);
    EXPECT_EQ(peek(ext(0, 7), 0xFFFFFF, 0), 10u);

    // a range across the end of the frame is refused and reported, nothing written
    const uint32_t frameEnd = 2 * 0x800000;
    ASSERT_TRUE(mBoard->Poke(ext(0, 1), frameEnd - 4));
    ASSERT_TRUE(mBoard->Poke(ext(0, 2), frameEnd + 100));
    mBoard->Step(2);
    std::string last;
    EXPECT_GE(kvx3sim::AncRefusals(mFolder, 0, &last), 1u);
    // The report counts extractors from 1, so index 0 appears as extractor 1.
    EXPECT_NE(last.find("extractor 1 field 1"), std::string::npos) << last;
    uint8_t after[8] = {};
    // Reads four bytes on each side of the frame boundary: the part that lies inside the frame
    // must not be written either.
    ASSERT_TRUE(mBoard->ReadMemory(frameEnd - 4, after, sizeof after));
    EXPECT_EQ(std::vector<uint8_t>(after, after + 8), std::vector<uint8_t>(8, 0));

    // a disabled extractor writes nothing
    ASSERT_TRUE(mCard->AncExtractSetEnable(0, false));
    // This range lies wholly inside frame 1, so only the disabled state can keep the packets out.
    ASSERT_TRUE(mBoard->Poke(ext(0, 1), 0x800000));
    ASSERT_TRUE(mBoard->Poke(ext(0, 2), 0x800100));
    mBoard->Step(2);
    ASSERT_TRUE(mBoard->ReadMemory(0x800000, after, sizeof after));
    EXPECT_EQ(after[0], 0u);
}

TEST_F(AncExtractorTest, InserterReadsWhatDMAWriteAncPutInTheFrame)
{
    // Both the DMA write and the read addresses are placed by these offsets, so they have to be
    // set before either.
    ASSERT_TRUE(mCard->AncSetFrameBufferSize(16384, 16384));
    KVX3Buffer f1(16384), f2(16384);
    ASSERT_TRUE(f1.PutU8s(mVpid));
    ASSERT_TRUE(f2.PutU8s(mField2));
    ASSERT_TRUE(mCard->DMAWriteAnc(5, f1, f2, KVX3_CHANNEL1));
    ASSERT_TRUE(mCard->AncInsertInit(0, KVX3_CHANNEL1, KVX3_STANDARD_1080));
    // The byte count is the packet's length, not the buffer's 16384, so the inserter must return
    // the packet without the padding after it.
    ASSERT_TRUE(mCard->AncInsertSetReadParams(0, 5, uint32_t(mVpid.size()), KVX3_CHANNEL1));
    ASSERT_TRUE(mCard->AncInsertSetField2ReadParams(0, 5, uint32_t(mField2.size()), KVX3_CHANNEL1));
    std::vector<uint8_t> bytes;
    // The frame already holds the packets and the addresses are set, so only the missing enable
    // makes this fail.
    EXPECT_FALSE(kvx3sim::InserterAnc(mFolder, 0, 0, 1, bytes));  // still disabled
    ASSERT_TRUE(mCard->AncInsertSetEnable(0, true));
    ASSERT_TRUE(kvx3sim::InserterAnc(mFolder, 0, 0, 1, bytes));
    EXPECT_EQ(bytes, mVpid);
    ASSERT_TRUE(kvx3sim::InserterAnc(mFolder, 0, 0, 2, bytes));
    EXPECT_EQ(bytes, mField2);
}

}  // namespace anctest

// ---- anc DMA

namespace anctest {

// Must equal the 8 MiB frame size the fixture sets, since the memory addresses below are computed
// from it.
constexpr uint64_t kFrameBytes = 0x800000;
// DMA requests the board counts: 146-149 and 175-178.
uint64_t dmaRequests(kvx3sim::Board& board)
{
    // Sums over all these codes, so a transfer is noticed whichever of them it uses.
    uint64_t n = 0;
    for (uint32_t code : {146, 147, 148, 149, 175, 176, 177, 178})
        n += board.RequestCount(code);
    return n;
}

TEST_F(AncTest, DMAReadAncReadsEachFieldUpToItsOffset)
{
    // Field 1 starts 0x800 and field 2 starts 0x200 bytes before the frame end, so a field-1 read
    // of 0x800 bytes also covers field 2's area.
    ASSERT_TRUE(mBoard->Poke(kRegAncF1, 0x800));
    ASSERT_TRUE(mBoard->Poke(kRegAncF2, 0x200));
    std::vector<uint8_t> pattern(0x800);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 1);
    // Frame 1 ends at 2 * kFrameBytes, so the pattern fills exactly its anc area.
    ASSERT_TRUE(mBoard->WriteMemory(2 * kFrameBytes - 0x800, pattern.data(), pattern.size()));

    KVX3Buffer f1(0x1000), f2(0x1000);
    // The marker makes bytes the DMA did not touch recognisable beyond the offset.
    std::memset(f1.GetHostPointer(), 0xEE, 0x1000);
    ASSERT_TRUE(mCard->DMAReadAnc(1, f1, f2, KVX3_CHANNEL1));
    std::vector<uint8_t> got;
    ASSERT_TRUE(f1.GetU8s(got));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 0x800), pattern);
    EXPECT_EQ(got[0x800], 0xEE);  // only the offset's 0x800 bytes were read
    ASSERT_TRUE(f2.GetU8s(got, 0, 0x200));
    EXPECT_EQ(got, std::vector<uint8_t>(pattern.end() - 0x200, pattern.end()));

    // one usable buffer: only it is read
    KVX3Buffer none;
    // Smaller than the 0x200-byte region, so the buffer size is the limit here and only the
    // region's first 0x100 bytes arrive.
    KVX3Buffer f2only(0x100);
    ASSERT_TRUE(mCard->DMAReadAnc(1, none, f2only, KVX3_CHANNEL1));
    ASSERT_TRUE(f2only.GetU8s(got));
    EXPECT_EQ(got, std::vector<uint8_t>(pattern.end() - 0x200, pattern.end() - 0x100));

    // both empty, an unreadable offset, an offset past the frame: refused
    KVX3Buffer none2;
    EXPECT_FALSE(mCard->DMAReadAnc(1, none, none2, KVX3_CHANNEL1));
    ASSERT_TRUE(mBoard->FailRegister(kRegAncF2, 1, EIO));
    EXPECT_FALSE(mCard->DMAReadAnc(1, f1, f2, KVX3_CHANNEL1));
    // One byte more than an 8 MiB frame holds.
    ASSERT_TRUE(mBoard->Poke(kRegAncF1, 0x800001));
    EXPECT_FALSE(mCard->DMAReadAnc(1, f1, f2, KVX3_CHANNEL1));
}

TEST_F(AncTest, DMAWriteAncAndClearAncRegion)
{
    // Sets the offsets to 0x200 for field 1 and 0x100 for field 2.
    ASSERT_TRUE(mCard->AncSetFrameBufferSize(0x100, 0x100));
    KVX3Buffer f1(0x400), f2(0x80);
    std::memset(f1.GetHostPointer(), 0x11, 0x400);
    std::memset(f2.GetHostPointer(), 0x22, 0x80);
    for (uint32_t frame = 3; frame <= 5; ++frame)
        ASSERT_TRUE(mCard->DMAWriteAnc(frame, f1, f2, KVX3_CHANNEL1));
    // field 1 is clipped to its offset (0x200): it runs into field 2, which field 2's write then
    // overwrites for 0x80 bytes
    std::vector<uint8_t> tail(0x200);
    ASSERT_TRUE(mBoard->ReadMemory(4 * kFrameBytes - 0x200, tail.data(), tail.size()));
    // The tail must read 0x100 bytes of 0x11, 0x80 of 0x22, then 0x80 of 0x11 where the shorter
    // field-2 buffer ended.
    EXPECT_EQ(std::count(tail.begin(), tail.begin() + 0x100, 0x11), 0x100);
    EXPECT_EQ(std::count(tail.begin() + 0x100, tail.begin() + 0x180, 0x22), 0x80);
    EXPECT_EQ(std::count(tail.begin() + 0x180, tail.end(), 0x11), 0x80);

    // an empty range writes nothing
    mBoard->ResetCounters();
    // A last frame below the first counts as success with no work; resetting the counters
    // beforehand makes the zero request count meaningful.
    EXPECT_TRUE(mCard->DMAClearAncRegion(10, 9, KVX3_AncRgn_All, KVX3_CHANNEL1));
    EXPECT_EQ(dmaRequests(*mBoard), 0u);

    // frames 3 and 4 cleared, 5 kept
    ASSERT_TRUE(mCard->DMAClearAncRegion(3, 4, KVX3_AncRgn_All, KVX3_CHANNEL1));
    for (uint32_t frame = 3; frame <= 5; ++frame)
    {
        ASSERT_TRUE(mBoard->ReadMemory((frame + 1) * kFrameBytes - 0x200, tail.data(), tail.size()));
        // The tail was filled with 0x11 and 0x22 only, so frame 5 must contain no zero byte, while
        // all 0x200 bytes of frames 3 and 4 must be zero.
        EXPECT_EQ(std::count(tail.begin(), tail.end(), 0), frame == 5 ? 0 : 0x200) << frame;
    }

    // the last 16-bit frame number still ends the loop (the frame lies past card memory)
    EXPECT_FALSE(mCard->DMAClearAncRegion(65535, 65535, KVX3_AncRgn_All, KVX3_CHANNEL1));
    // a region without an offset clears nothing
    ASSERT_TRUE(mBoard->Poke(kRegAncF2, 0));
    EXPECT_FALSE(mCard->DMAClearAncRegion(3, 4, KVX3_AncRgn_Field2, KVX3_CHANNEL1));
}

}  // namespace anctest
