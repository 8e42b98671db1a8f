// The card's raster-size queries, over a card whose format readers answer from the test.
#include "kvx3card.h"

#include <gtest/gtest.h>

namespace {

// Checks how the card turns its standard and VANC mode into an active line count and a frame size.
// The fake overrides the three virtual readers those queries depend on, so a test sets plain
// members instead of registers. A reader told to fail leaves its output argument alone, so a zero
// seen by the test was stored by the query itself.
class FakeFormatCard : public CKVX3Card
{
public:
    bool programmed = true;
    bool standardOk = true;
    bool vancOk = true;
    KVX3Standard standard = KVX3_STANDARD_1080;
    KVX3VANCMode vanc = KVX3_VANCMODE_OFF;
    // Starts invalid, so finding channel 2 here shows that the query passed its own channel
    // argument down to the standard reader.
    KVX3Channel askedChannel = KVX3_CHANNEL_INVALID;

    bool IsXilinxProgrammed() override { return programmed; }
    bool GetStandard(KVX3Standard& s, KVX3Channel channel) override
    {
        askedChannel = channel;
        if (standardOk)
            s = standard;
        return standardOk;
    }
    bool GetVANCMode(KVX3VANCMode& v, KVX3Channel) override
    {
        if (vancOk)
            v = vanc;
        return vancOk;
    }
};

} // namespace

TEST(CardRaster, ActiveLinesAndDimensions)
{
    struct Row
    {
        KVX3Standard standard;
        KVX3VANCMode vanc;
        uint32_t lines, width;
    };
    // VANC lines are added per standard: 1080 in tall mode gives 1112, while 4096HFR in tall mode
    // stays at 2160. The invalid standard must give 0 by 0 and a false return.
    const Row rows[] = {{KVX3_STANDARD_1080, KVX3_VANCMODE_OFF, 1080, 1920},
                        {KVX3_STANDARD_1080, KVX3_VANCMODE_TALL, 1112, 1920},
                        {KVX3_STANDARD_525, KVX3_VANCMODE_TALLER, 514, 720},
                        {KVX3_STANDARD_4096HFR, KVX3_VANCMODE_TALL, 2160, 4096},
                        {KVX3_STANDARD_INVALID, KVX3_VANCMODE_OFF, 0, 0}};
    for (const Row& r : rows)
    {
        FakeFormatCard card;
        card.standard = r.standard;
        card.vanc = r.vanc;
        // A value that no row expects, so the invalid row passes only if 0 is really stored.
        uint32_t lines = 99;
        EXPECT_EQ(card.GetNumberActiveLines(lines), r.lines != 0);
        EXPECT_EQ(lines, r.lines);
        KVX3FrameDimensions d(5, 5);
        EXPECT_EQ(card.GetActiveFrameDimensions(d, KVX3_CHANNEL2), r.lines != 0);
        EXPECT_EQ(card.askedChannel, KVX3_CHANNEL2);
        EXPECT_EQ(d, KVX3FrameDimensions(r.width, r.lines));
        EXPECT_EQ(card.GetActiveFrameDimensions(KVX3_CHANNEL2), KVX3FrameDimensions(r.width, r.lines));
    }
}

TEST(CardRaster, FailuresGiveZero)
{
    FakeFormatCard unprogrammed;
    unprogrammed.programmed = false;
    KVX3FrameDimensions d(5, 5);
    EXPECT_FALSE(unprogrammed.GetActiveFrameDimensions(d));
    // The 5 by 5 preset must be cleared even though the query failed.
    EXPECT_EQ(d, KVX3FrameDimensions());
    uint32_t lines = 7;
    EXPECT_TRUE(unprogrammed.GetNumberActiveLines(lines)); // needs no programmed FPGA
    FakeFormatCard noStandard;
    noStandard.standardOk = false;
    EXPECT_FALSE(noStandard.GetNumberActiveLines(lines));
    EXPECT_EQ(lines, 0u);
    FakeFormatCard noVanc;
    noVanc.vancOk = false;
    EXPECT_FALSE(noVanc.GetActiveFrameDimensions(d));
    EXPECT_EQ(noVanc.GetActiveFrameDimensions(), KVX3FrameDimensions());
}
