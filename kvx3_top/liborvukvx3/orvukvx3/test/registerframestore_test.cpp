// Frame stores on the simulated board: the one-field accessors as one table, pixel formats,
// frame-buffer size and its cache, frame numbers, enable state and VANC geometries.
#include <gtest/gtest.h>

#include <functional>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3linuxrecords.h"


namespace {

// Drives a card object against a simulated board and checks the register words that come out of
// it. The usual path is to poke a starting word, call a setter, peek at the register, then read
// the value back through the matching getter. Plain fields share one table of setter, getter,
// register, mask and shift, while settings that span several bits, registers or cached values have
// tests of their own. Refused calls are judged by the board's count of write requests, so the
// counters must be reset after the setup and before the call under test.
constexpr uint32_t kWriteReq = 48;
constexpr uint32_t kPattern = 0xA5A5A5A5;

class FrameStoreTest : public drivertest::CardRegisterTest
{
protected:
    // Matches on the low byte of the logged code and ignores the upper bits. The entries keep
    // their log order, so a caller can index them as first write, second write and so on.
    std::vector<kvx3sim::LogEntry> writesLogged()
    {
        std::vector<kvx3sim::LogEntry> out;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if ((e.code & 0xFF) == kWriteReq)
                out.push_back(e);
        return out;
    }
};

// One accessor pair of one field: set(channel, value) and get(channel, out).
struct FieldAccessor
{
    const char* name;
    std::function<bool(CKVX3Card&, KVX3Channel, uint32_t)> set;
    std::function<bool(CKVX3Card&, KVX3Channel, uint32_t&)> get;
    std::vector<uint32_t> regs;  // per channel 1..8, or one register for every channel
    // Given in register position, that is, already shifted. The expected word is built as (value
    // << shift) & mask, so a mask given relative to bit 0 would compare the wrong bits.
    uint32_t mask;
    uint32_t shift;
    // Unshifted field values that must fit the mask, since each is expected to read back
    // unchanged. The list must not be empty: the first entry is reused for the refused-channel
    // call.
    std::vector<uint32_t> values;
};

// Adapts a getter with an enum or bool out-parameter to the table's uint32_t form. T has to be
// spelled out by the caller because it cannot be deduced from the lambda. The local starts
// value-initialised, so a getter that fails without storing anything yields 0 rather than an
// indeterminate value.
template <typename T, typename Fn>
std::function<bool(CKVX3Card&, KVX3Channel, uint32_t&)> getterOf(Fn fn)
{
    return [fn](CKVX3Card& card, KVX3Channel ch, uint32_t& out) {
        T value{};
        const bool ok = fn(card, ch, value);
        out = uint32_t(value);
        return ok;
    };
}

std::vector<FieldAccessor> channelFieldAccessors()
{
    // The register of channels 1 to 8 that holds the five per-channel control fields below. The
    // numbers are not evenly spaced, so they are listed rather than computed.
    const std::vector<uint32_t> control = {1, 5, 257, 260, 384, 388, 392, 396};
    // Rows with mask 0xFFFFFFFF own a whole register; the others share theirs with other fields.
    // Pulldown lists 165 for all channels but the second, which has 166. FrameSizeCode gives one
    // register, so a call for any of the eight channels must land in register 1.
    return {
        {"Mode", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetMode(ch, KVX3Mode(v)); },
         getterOf<KVX3Mode>([](CKVX3Card& c, KVX3Channel ch, KVX3Mode& v) { return c.GetMode(ch, v); }), control, 0x1,
         0, {1, 0}},
        {"QuarterSize",
         [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetFrameBufferQuarterSizeMode(ch, v != 0); },
         getterOf<bool>([](CKVX3Card& c, KVX3Channel ch, bool& v) { return c.GetFrameBufferQuarterSizeMode(ch, v); }),
         control, 0x800, 11, {1, 0}},
        {"EncodeAsPSF", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetEncodeAsPSF(ch, v); },
         [](CKVX3Card& c, KVX3Channel ch, uint32_t& v) { return c.GetEncodeAsPSF(ch, v); }, control, 0x40000, 18,
         {1, 0}},
        {"Orientation", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetFrameBufferOrientation(ch, v); },
         [](CKVX3Card& c, KVX3Channel ch, uint32_t& v) { return c.GetFrameBufferOrientation(ch, v); }, control,
         0x400, 10, {1, 0}},
        {"VANCShift",
         [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetVANCShiftMode(ch, KVX3VANCDataShiftMode(v)); },
         getterOf<KVX3VANCDataShiftMode>(
             [](CKVX3Card& c, KVX3Channel ch, KVX3VANCDataShiftMode& v) { return c.GetVANCShiftMode(ch, v); }),
         control, 0x80000000, 31, {1, 0}},
        {"OutputFrame", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetOutputFrame(ch, v); },
         [](CKVX3Card& c, KVX3Channel ch, uint32_t& v) { return c.GetOutputFrame(ch, v); },
         {3, 7, 258, 261, 385, 389, 393, 397}, 0xFFFFFFFF, 0, {17, 0}},
        {"InputFrame", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetInputFrame(ch, v); },
         [](CKVX3Card& c, KVX3Channel ch, uint32_t& v) { return c.GetInputFrame(ch, v); },
         {4, 8, 259, 262, 386, 390, 394, 398}, 0xFFFFFFFF, 0, {491, 3}},
        {"PCIAccessFrame", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetPCIAccessFrame(ch, v, false); },
         [](CKVX3Card& c, KVX3Channel ch, uint32_t& v) { return c.GetPCIAccessFrame(ch, v); },
         {2, 6, 289, 290, 387, 391, 395, 399}, 0xFFFFFFFF, 0, {5, 0}},
        {"Pulldown", [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetPulldownMode(ch, v != 0); },
         getterOf<bool>([](CKVX3Card& c, KVX3Channel ch, bool& v) { return c.GetPulldownMode(ch, v); }),
         {165, 166, 165, 165, 165, 165, 165, 165}, 0x4, 2, {1, 0}},
        {"FrameSizeCode",
         [](CKVX3Card& c, KVX3Channel ch, uint32_t v) { return c.SetFrameBufferSize(ch, KVX3Framesize(v)); },
         getterOf<KVX3Framesize>(
             [](CKVX3Card& c, KVX3Channel ch, KVX3Framesize& v) { return c.GetFrameBufferSize(ch, v); }),
         {1}, 0x300000, 20, {3, 1}},
    };
}

TEST_F(FrameStoreTest, OneFieldAccessorsChangeOnlyTheirBits)
{
    ASSERT_TRUE(mBoard->Poke(5959, 0));  // no multi-raster widget: channel 3 is a frame store
    CKVX3Card card(0);
    ASSERT_TRUE(card.IsOpen());
    for (const FieldAccessor& a : channelFieldAccessors())
    {
        for (uint32_t ch = 0; ch < 8; ++ch)
        {
            // A one-entry list stands for all channels; indexing it with ch would run past its end
            // from the second channel on.
            const uint32_t reg = a.regs.size() == 1 ? a.regs[0] : a.regs[ch];
            for (uint32_t value : a.values)
            {
                // Shared registers start from a mixed bit pattern so that a disturbed neighbour
                // shows up. With FrameSizeCode 3, 0xA5A5A5A5 must become 0xA5B5A5A5, and with 1 it
                // must become 0xA595A5A5. Registers that are one whole field have no neighbours
                // and start at 0.
                const uint32_t before = (a.mask == 0xFFFFFFFF) ? 0 : kPattern;
                ASSERT_TRUE(mBoard->Poke(reg, before));
                EXPECT_TRUE(a.set(card, KVX3Channel(ch), value)) << a.name << " ch" << ch + 1;
                EXPECT_EQ(peek(reg), (before & ~a.mask) | ((value << a.shift) & a.mask)) << a.name << " ch" << ch + 1;
                // No row uses 0xFFFF as a value, so a direct getter that reports success without
                // storing a result fails the comparison below.
                uint32_t got = 0xFFFF;
                EXPECT_TRUE(a.get(card, KVX3Channel(ch), got)) << a.name;
                EXPECT_EQ(got, value) << a.name << " ch" << ch + 1;
            }
        }
        // Channels count from 0, so KVX3Channel(8) is the first one past the end. Clearing the
        // counters here keeps the successful writes above out of the zero-write check.
        mBoard->ResetCounters();
        uint32_t out = 0;
        EXPECT_FALSE(a.set(card, KVX3Channel(8), a.values[0])) << a.name;
        EXPECT_FALSE(a.get(card, KVX3Channel(8), out)) << a.name;
        EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u) << a.name;
    }
}

TEST_F(FrameStoreTest, OutOfRangeValuesAreRefusedWithoutAWrite)
{
    CKVX3Card card(0);
    // Reset after the card is constructed, so that requests made while opening it cannot affect
    // the count.
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetMode(KVX3_CHANNEL1, KVX3Mode(2)));
    EXPECT_FALSE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_INVALID));
    // Masking alone would not catch this: 4 << 20 is 0x400000, which lies outside the field mask
    // 0x300000, so a masked write would silently store size code 0.
    EXPECT_FALSE(card.SetFrameBufferSize(KVX3_CHANNEL1, KVX3Framesize(4)));
    EXPECT_FALSE(card.SetVideoLimiting(KVX3VideoLimiting(3)));
    EXPECT_FALSE(card.SetRegisterWriteMode(KVX3RegisterWriteMode(3)));
    EXPECT_FALSE(card.SetFrameBufferQuality(KVX3_CHANNEL1, 8));
    EXPECT_FALSE(card.SetVANCMode(KVX3_VANCMODE_INVALID));
    EXPECT_EQ(mBoard->RequestCount(kWriteReq), 0u);
}

TEST_F(FrameStoreTest, EveryPixelFormatCodeSplitsOverBitsOneToFourAndSix)
{
    CKVX3Card card(0);
    for (uint32_t code = 0; code < 32; ++code)
    {
        // All ones at the start proves both that the zero bits of a code get cleared and that bits
        // outside the field survive.
        ASSERT_TRUE(mBoard->Poke(5, 0xFFFFFFFF));
        ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL2, KVX3FrameBufferFormat(code))) << code;
        // The mask 0x5E is bits 1 to 4 (0x1E) plus bit 6 (0x40); bit 5 belongs to something else
        // and must stay set. Code 17, for example, gives 0x02 | 0x40 = 0x42, so the register reads
        // 0xFFFFFFE3.
        const uint32_t expected = (0xFFFFFFFF & ~0x5Eu) | ((code & 0xF) << 1) | (((code >> 4) & 1) << 6);
        EXPECT_EQ(peek(5), expected) << code;
        KVX3FrameBufferFormat got = KVX3_FBF_INVALID;
        ASSERT_TRUE(card.GetFrameBufferFormat(KVX3_CHANNEL2, got));
        EXPECT_EQ(uint32_t(got), code);
    }
}

TEST_F(FrameStoreTest, FrameBufferSizeIsOneMaskedWriteThatKeepsChannelOneBits)
{
    CKVX3Card card(0);
    ASSERT_TRUE(mBoard->Poke(1, 0x00200000 | 0x1E | 0x1));  // capture, pixel format 15
    mBoard->ResetCounters();
    ASSERT_TRUE(card.SetFrameBufferSize(KVX3_FRAMESIZE_16MB));
    // Size code 3 replaces code 2 in bits 20 and 21, and bit 29 is set along with it. The low bits
    // poked above must come through unchanged.
    EXPECT_EQ(peek(1), 0x20300000u | 0x1E | 0x1);
    std::vector<kvx3sim::LogEntry> writes = writesLogged();
    // A single request has to carry the size code and bit 29 together, so the register never holds
    // one without the other.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(drivertest::u32At(writes[0].record, 8), 0x20300000u);  // the mask
    // Neither getter takes a channel. Both must already reflect the new size: 16 MB per frame, and
    // half of the 492 frames that fit at 8 MB.
    EXPECT_EQ(card.GetFrameBufferSize(), 0x1000000u);
    EXPECT_EQ(card.GetNumFrameBuffers(), 492u / 2);
}

TEST_F(FrameStoreTest, HardwareSizeAndCountPerCodeAndQuad)
{
    CKVX3Card card(0);
    struct Case
    {
        uint32_t code;
        uint32_t size;
        uint32_t count;
    };
    // Each step of the code doubles the frame size and halves the count, so their product stays
    // the same: 2 MB times 1968 equals 16 MB times 246.
    for (const Case& c : {Case{0, 0x200000, 4 * 492}, Case{1, 0x400000, 2 * 492}, Case{2, 0x800000, 492},
                          Case{3, 0x1000000, 246}})
    {
        // Bit 29 must be set for the size code to be accepted; the end of the test shows the call
        // failing without it.
        ASSERT_TRUE(mBoard->Poke(1, 0x20000000 | (c.code << 20)));
        uint32_t size = 0, count = 0;
        ASSERT_TRUE(card.GetFBSizeAndCountFromHW(&size, &count));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(count, c.count);
    }
    // A 4x1920x1080 channel 1 multiplies the size (and divides the count) for either pointer alone.
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_3840x2160p_2500));
    // Poked after the format change so that register 1 holds exactly size code 2 with bit 29. The
    // 8 MB and 492 frames of that code then become 32 MB and 123 frames under the factor of four.
    ASSERT_TRUE(mBoard->Poke(1, 0x20200000));
    uint32_t size = 0, count = 0;
    ASSERT_TRUE(card.GetFBSizeAndCountFromHW(&size, nullptr));
    EXPECT_EQ(size, 0x2000000u);
    ASSERT_TRUE(card.GetFBSizeAndCountFromHW(nullptr, &count));
    EXPECT_EQ(count, 123u);
    ASSERT_TRUE(mBoard->Poke(1, 0x00200000));
    // A marker value: the failing call must leave the caller's variable alone.
    size = 7;
    EXPECT_FALSE(card.GetFBSizeAndCountFromHW(&size, &count));
    EXPECT_EQ(size, 7u);
}

TEST_F(FrameStoreTest, FailedFormatWriteLeavesTheFrameSizeCache)
{
    CKVX3Card card(0);
    const uint32_t size = card.GetFrameBufferSize(), count = card.GetNumFrameBuffers();
    ASSERT_TRUE(mBoard->FailRegister(1, 2, EIO));  // the format reads pass only after the fault is used up
    EXPECT_FALSE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_48BIT_RGB));
    mBoard->ClearInjections();
    EXPECT_EQ(card.GetFrameBufferSize(), size);
    EXPECT_EQ(card.GetNumFrameBuffers(), count);
    // Repeating the call without the fault must report a change from the old format, which shows
    // that the failed attempt did not alter it. The log is not cleared in between, so the count of
    // one also covers the failed call.
    ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL1, KVX3_FBF_48BIT_RGB));
    EXPECT_EQ(countReports("::SetFrameBufferFormat: 'TAVO-3DLUT - 0': Channel 1 FBF changed from "
                           "KVX3_FBF_10BIT_YCBCR to KVX3_FBF_48BIT_RGB (FBSize=0x"),
              1u)
        << allReports();
}

TEST_F(FrameStoreTest, FlipFlopSwapsAccessAndOutputFrames)
{
    CKVX3Card card(0);
    mBoard->SetClockMode(kvx3sim::ClockMode::Virtual);
    // Two different frame numbers make the swap visible: register 2 goes from 4 to 9 and register
    // 3 from 9 to 4.
    ASSERT_TRUE(card.SetPCIAccessFrame(KVX3_CHANNEL1, 4, false));
    ASSERT_TRUE(card.SetOutputFrame(KVX3_CHANNEL1, 9));
    EXPECT_TRUE(card.FlipFlopPage(KVX3_CHANNEL1));
    EXPECT_EQ(peek(2), 9u);
    EXPECT_EQ(peek(3), 4u);
}

TEST_F(FrameStoreTest, EnableChannelsWalksTheFrameStores)
{
    CKVX3Card card(0);
    // Channel 8 is requested as well, yet the call succeeds and neither set below contains it.
    ASSERT_TRUE(card.EnableChannels(KVX3ChannelSet{KVX3_CHANNEL2, KVX3_CHANNEL8}, true));
    // Bit 7 works as a disable flag: 1 on channel 1, which is off, and 0 on channel 2, which is
    // on.
    EXPECT_EQ(peek(1, 0x80, 7), 1u);
    EXPECT_EQ(peek(5, 0x80, 7), 0u);
    KVX3ChannelSet enabled, disabled;
    ASSERT_TRUE(card.GetEnabledChannels(enabled));
    ASSERT_TRUE(card.GetDisabledChannels(disabled));
    EXPECT_EQ(enabled, (KVX3ChannelSet{KVX3_CHANNEL2}));
    EXPECT_EQ(disabled, (KVX3ChannelSet{KVX3_CHANNEL1}));
}

TEST_F(FrameStoreTest, VancGeometriesByStandardAndMode)
{
    CKVX3Card card(0);
    struct Case
    {
        KVX3Standard standard;
        KVX3FrameGeometry start;
        KVX3VANCMode mode;
        KVX3FrameGeometry geometry;
        // Differs from the requested mode when the geometry could not follow it. 'Taller' on 720p
        // ends at 1280x740 and reads back as 'tall'.
        KVX3VANCMode readBack;
        // Null means that no warning is checked for that row, not that its absence is verified.
        const char* warning;
    };
    // The start geometry may already be a VANC one: 1920x1112 moves straight to 1920x1114 for
    // 'taller', and 2048x1114 returns to 2048x1080 for 'off'. A geometry that does not suit the
    // standard, such as 720x486 under 1080p, stays as it is and reads back as 'off', while the
    // call still succeeds.
    const Case cases[] = {
        {KVX3_STANDARD_1080, KVX3_FG_1920x1080, KVX3_VANCMODE_TALL, KVX3_FG_1920x1112, KVX3_VANCMODE_TALL, nullptr},
        {KVX3_STANDARD_1080, KVX3_FG_1920x1112, KVX3_VANCMODE_TALLER, KVX3_FG_1920x1114, KVX3_VANCMODE_TALLER, nullptr},
        {KVX3_STANDARD_1080p, KVX3_FG_2048x1114, KVX3_VANCMODE_OFF, KVX3_FG_2048x1080, KVX3_VANCMODE_OFF, nullptr},
        {KVX3_STANDARD_1080p, KVX3_FG_720x486, KVX3_VANCMODE_TALL, KVX3_FG_720x486, KVX3_VANCMODE_OFF, nullptr},
        {KVX3_STANDARD_720, KVX3_FG_1280x720, KVX3_VANCMODE_TALLER, KVX3_FG_1280x740, KVX3_VANCMODE_TALL,
         "'taller' mode requested for 720p -- using 'tall' geometry instead"},
        {KVX3_STANDARD_525, KVX3_FG_720x486, KVX3_VANCMODE_TALLER, KVX3_FG_720x514, KVX3_VANCMODE_TALLER, nullptr},
        {KVX3_STANDARD_525, KVX3_FG_720x486, KVX3_VANCMODE_TALL, KVX3_FG_720x508, KVX3_VANCMODE_TALL, nullptr},
        {KVX3_STANDARD_625, KVX3_FG_720x576, KVX3_VANCMODE_TALL, KVX3_FG_720x598, KVX3_VANCMODE_TALL, nullptr},
        {KVX3_STANDARD_625, KVX3_FG_720x576, KVX3_VANCMODE_TALLER, KVX3_FG_720x612, KVX3_VANCMODE_TALLER, nullptr},
        {KVX3_STANDARD_2K, KVX3_FG_2048x1556, KVX3_VANCMODE_TALLER, KVX3_FG_2048x1588, KVX3_VANCMODE_TALL,
         "'taller' mode requested for 2K standard 'KVX3_STANDARD_2K' -- using 'tall' instead"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(card.SetStandard(c.standard));
        ASSERT_TRUE(card.SetFrameGeometry(c.start));
        // Drops whatever the setup calls logged, so the counts of one below belong to SetVANCMode
        // and to this row.
        clearReports();
        EXPECT_TRUE(card.SetVANCMode(c.mode)) << c.standard << " " << c.start;
        KVX3FrameGeometry geometry = KVX3_FG_INVALID;
        ASSERT_TRUE(card.GetFrameGeometry(geometry));
        EXPECT_EQ(geometry, c.geometry) << c.standard << " " << c.start;
        KVX3VANCMode mode = KVX3_VANCMODE_INVALID;
        ASSERT_TRUE(card.GetVANCMode(mode));
        EXPECT_EQ(mode, c.readBack) << c.standard << " " << c.start;
        if (c.warning)
        {
            EXPECT_EQ(countReports(c.warning, ORVU_DebugSeverity_Warning), 1u) << allReports();
        }
        // Expected for each row, including those where the mode was replaced or the geometry did
        // not change.
        EXPECT_EQ(countReports("::SetVANCMode: 'TAVO-3DLUT - 0' Ch1: set to ", ORVU_DebugSeverity_Info), 1u)
            << allReports();
    }
    // UHD keeps its geometry and warns.
    ASSERT_TRUE(card.SetVideoFormat(KVX3_FORMAT_3840x2160p_2500));
    clearReports();
    EXPECT_TRUE(card.SetVANCMode(KVX3_VANCMODE_TALL));
    KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
    ASSERT_TRUE(card.GetVideoFormat(format));
    EXPECT_EQ(format, KVX3_FORMAT_3840x2160p_2500);
    EXPECT_EQ(countReports("'tall' or 'taller' mode requested for 'KVX3_STANDARD_3840x2160p' -- using non-VANC "
                           "geometry instead",
                           ORVU_DebugSeverity_Warning),
              1u)
        << allReports();
}

}  // namespace

namespace {

TEST_F(FrameStoreTest, WriteModeGoesToEveryFrameStoreInSingleFormatMode)
{
    CKVX3Card card(0);
    const KVX3DeviceID id = KVX3DeviceID(0x10922400);
    ASSERT_TRUE(card.SetRegisterWriteMode(KVX3_REGWRITE_SYNCTOFRAME, KVX3_CHANNEL2));
    // Without multi-format support just the first register is expected to change.
    const uint32_t stores = KVX3DeviceCanDoMultiFormat(id) ? KVX3DeviceGetNumFrameStores(id) : 1;
    // One register per frame store, in channel order; the first is register 0 and the rest follow
    // from 377.
    const uint32_t regs[] = {0, 377, 378, 379, 380, 381, 382, 383};
    // The mode was requested for channel 2, yet the first store must carry it too. Registers past
    // the last frame store must still read 0 in this field.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(peek(regs[i], 0x300000, 20), i < stores ? 1u : 0u) << regs[i];
    KVX3RegisterWriteMode mode = KVX3_REGWRITE_IMMEDIATE;
    ASSERT_TRUE(card.GetRegisterWritemode(mode, KVX3_CHANNEL2));
    EXPECT_EQ(mode, KVX3_REGWRITE_SYNCTOFRAME);
}

}  // namespace
