// Mixer and keyer control on the simulated board: fields of register 9, the flat matte and the
// log lines of the setters.
#include <gtest/gtest.h>

#include <functional>

#include "cardregister_fixture.h"
#include "kvx3card.h"


namespace {

// Checks mixer and keyer setters against the words they leave in the simulated board's registers,
// then reads the values back through the getters. Control fields share register 9 and go through a
// table of masks, while the matte colour, the coefficient and the sync flag are handled
// separately. Log lines are counted over a whole test, so a repeated or missing report also fails.
constexpr uint32_t kMixWriteReq = 48;

class MixerTest : public drivertest::CardRegisterTest
{
};

TEST_F(MixerTest, ControlFieldsChangeOnlyTheirBits)
{
    CKVX3Card card(0);
    struct Case
    {
        const char* name;
        // The lambdas below capture the card by reference, so the table must not outlive it.
        std::function<bool(uint32_t)> set;
        std::function<bool(uint32_t&)> get;
        uint32_t mask, shift, value;
    };
    const Case cases[] = {
        {"mode", [&](uint32_t v) { return card.SetMixerMode(0, KVX3MixerKeyerMode(v)); },
         [&](uint32_t& v) { KVX3MixerKeyerMode m; bool ok = card.GetMixerMode(0, m); v = m; return ok; }, 0x3000000,
         24, 3},
        {"fg input", [&](uint32_t v) { return card.SetMixerFGInputControl(0, KVX3MixerKeyerInputControl(v)); },
         [&](uint32_t& v) { KVX3MixerKeyerInputControl m; bool ok = card.GetMixerFGInputControl(0, m); v = m; return ok; },
         0x300000, 20, 1},
        {"bg input", [&](uint32_t v) { return card.SetMixerBGInputControl(0, KVX3MixerKeyerInputControl(v)); },
         [&](uint32_t& v) { KVX3MixerKeyerInputControl m; bool ok = card.GetMixerBGInputControl(0, m); v = m; return ok; },
         0xC00000, 22, 2},
        {"fg matte", [&](uint32_t v) { return card.SetMixerFGMatteEnabled(0, v != 0); },
         [&](uint32_t& v) { bool b; bool ok = card.GetMixerFGMatteEnabled(0, b); v = b; return ok; }, 0x40000, 18, 1},
        {"bg matte", [&](uint32_t v) { return card.SetMixerBGMatteEnabled(0, v != 0); },
         [&](uint32_t& v) { bool b; bool ok = card.GetMixerBGMatteEnabled(0, b); v = b; return ok; }, 0x80000, 19, 1},
        {"vanc", [&](uint32_t v) { return card.SetMixerVancOutputFromForeground(0, v != 0); },
         [&](uint32_t& v) { bool b; bool ok = card.GetMixerVancOutputFromForeground(0, b); v = b; return ok; }, 0x2000,
         13, 1},
        {"rgb range", [&](uint32_t v) { return card.SetMixerRGBRange(0, KVX3MixerRGBRange(v)); },
         [&](uint32_t& v) { KVX3MixerRGBRange r; bool ok = card.GetMixerRGBRange(0, r); v = r; return ok; }, 0x4000, 14,
         1},
    };
    for (const Case& c : cases)
    {
        // The field starts cleared, so its value has to come from the setter, while the bits
        // around it hold a mixed pattern. For mode 3, 0x585A5A5A must become 0x5B5A5A5A.
        ASSERT_TRUE(mBoard->Poke(9, 0x5A5A5A5A & ~c.mask));
        ASSERT_TRUE(c.set(c.value)) << c.name;
        EXPECT_EQ(peek(9), (0x5A5A5A5Au & ~c.mask) | (c.value << c.shift)) << c.name;
        uint32_t got = 99;
        ASSERT_TRUE(c.get(got));
        EXPECT_EQ(got, c.value) << c.name;
    }
    // Counted after the loop, so each message must have appeared exactly once over all cases. The
    // log counts mixers from 1: index 0 appears as Mixer1.
    EXPECT_EQ(countReports(": mode=KVX3MIXERMODE_FOREGROUND_OFF", ORVU_DebugSeverity_Info), 1u) << allReports();
    EXPECT_EQ(countReports("::SetMixerFGInputControl: 'TAVO-3DLUT - 0' Mixer1: FG input ctrl="
                           "KVX3MIXERINPUTCONTROL_SHAPED"),
              1u)
        << allReports();
}

TEST_F(MixerTest, OutOfRangeValuesAndMixersAreRefused)
{
    CKVX3Card card(0);
    mBoard->ResetCounters();
    EXPECT_FALSE(card.SetMixerMode(0, KVX3MIXERMODE_INVALID));  // a masked write would make it FOREGROUND_ON
    EXPECT_FALSE(card.SetMixerFGInputControl(0, KVX3MIXERINPUTCONTROL_INVALID));
    // The field is one bit wide at bit 14; 2 << 14 would fall outside its mask and leave 0.
    EXPECT_FALSE(card.SetMixerRGBRange(0, KVX3MixerRGBRange(2)));
    // Mixer indexes start at 0, and index 1 is already out of range on this board.
    EXPECT_FALSE(card.SetMixerMode(1, KVX3MIXERMODE_MIX));
    EXPECT_FALSE(card.SetMixerCoefficient(1, 1));
    // Starts as a valid mode to show that a failed read overwrites it with the invalid marker.
    KVX3MixerKeyerMode mode = KVX3MIXERMODE_MIX;
    EXPECT_FALSE(card.GetMixerMode(1, mode));
    EXPECT_EQ(mode, KVX3MIXERMODE_INVALID);
    EXPECT_EQ(mBoard->RequestCount(kMixWriteReq), 0u);
}

TEST_F(MixerTest, FlatMatteEncodingAndLogLines)
{
    CKVX3Card card(0);
    struct Case
    {
        uint16_t y, cb, cr;
        uint32_t raw;
        uint16_t yBack;
        const char* logTail;
    };
    // The raw word is cb | (y - 64) << 10 | cr << 20. For the first row, 940 - 64 is 876 or 0x36C,
    // giving 0x200 | 0xDB000 | 0x20000000 = 0x200DB200. Luma below 64 is clamped to an offset of
    // 0, so 30 reads back as 64, whereas cb and cr are stored without an offset.
    const Case cases[] = {
        {940, 512, 512, 0x200DB200, 940, "Mixer1: set to YCbCr=876|512|512:36C|200|200, write 0x200DB200 into reg 13"},
        {30, 100, 900, 0x38400064, 64, nullptr},
        {64, 512, 512, 0x20000200, 64, "set to YCbCr=0|512|512:000|200|200, write 0x20000200 into reg 13"},
    };
    for (const Case& c : cases)
    {
        YCbCr10BitPixel colour;
        colour.y = c.y;
        colour.cb = c.cb;
        colour.cr = c.cr;
        ASSERT_TRUE(card.SetMixerMatteColor(0, colour));
        EXPECT_EQ(peek(13), c.raw);
        YCbCr10BitPixel back;
        ASSERT_TRUE(card.GetMixerMatteColor(0, back));
        EXPECT_EQ(back.y, c.yBack);
        EXPECT_EQ(back.cb, c.cb);
        EXPECT_EQ(back.cr, c.cr);
        if (c.logTail)
        {
            EXPECT_EQ(countReports(c.logTail), 1u) << allReports();
        }
    }
    ASSERT_TRUE(card.SetMixerCoefficient(0, 0x10000));
    EXPECT_EQ(peek(11), 0x10000u);
    EXPECT_EQ(countReports("mixCoeff=0x00010000"), 1u);
    // A set bit 27 means out of sync, the reverse of the getter's result. Starting inSync as true
    // proves that the getter stores false.
    ASSERT_TRUE(mBoard->Poke(9, 1u << 27));
    bool inSync = true;
    ASSERT_TRUE(card.GetMixerSyncStatus(0, inSync));
    EXPECT_FALSE(inSync);
}

}  // namespace
