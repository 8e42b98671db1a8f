// The card helpers on the simulated board's registers; video format programming through a card
// whose format calls are stood in for.
#include "tavosupportcard.h"

#include "kvx3sim/kvx3sim.h"
#include "kvx3syscallport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace TavoSupport;

namespace {

// The tests name formats by number, so that an expected value does not depend on the header's
// constants.
KVX3VideoFormat formatNo(uint32_t n)
{
    return static_cast<KVX3VideoFormat>(n);
}

// Gives each test a board in a temporary folder of its own, so register values do not carry over
// from one test to the next. Tests reach the registers through _board directly, beside the card
// object under test.
class SimulatedBoard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/lumodcore-card-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        _folder = pattern;
        ::setenv("ORVU_KVX3_SIM", _folder.c_str(), 1);
        KVX3InstallSyscallPort(nullptr);
        std::string error;
        ASSERT_TRUE(kvx3sim::CreateBoard(_folder, 0, 0x10922400, kvx3sim::ClockMode::Stepped, &error))
            << error;
        _board = kvx3sim::Board::Open(_folder, 0, nullptr);
        ASSERT_TRUE(_board);
    }
    void TearDown() override
    {
        // The board is let go before its folder is deleted.
        _board.reset();
        ::unsetenv("ORVU_KVX3_SIM");
        std::system(("rm -rf '" + _folder + "'").c_str());
    }
    uint32_t peek(uint32_t reg)
    {
        uint32_t v = 0;
        // A failed read marks the test as failed but does not stop it; the caller then gets 0.
        EXPECT_TRUE(_board->Peek(reg, v));
        return v;
    }

    std::string _folder;
    std::unique_ptr<kvx3sim::Board> _board;
};

// The card's own format calls, stood in for: they keep the last format programmed.
class FormatCard : public CKVX3Card
{
public:
    bool SetVideoFormat(KVX3VideoFormat format, bool, bool, KVX3Channel) override
    {
        // The channel and the two flags are ignored: there is one format for the whole card.
        programmed = format;
        return true;
    }
    bool GetVideoFormat(KVX3VideoFormat& format, KVX3Channel) override
    {
        // The format is filled in even when the call reports failure, so a caller that ignored the
        // result would pick up a plausible value.
        format = programmed;
        return readable;
    }
    KVX3VideoFormat programmed = KVX3_FORMAT_UNKNOWN;
    bool readable = true;
};

} // namespace

TEST_F(SimulatedBoard, RegisterBitsReachTheBoard)
{
    CKVX3Card card;
    ASSERT_TRUE(card.Open(0));
    // Alternating nibbles show that a write changes its own bit alone. Bit 0 is the passthrough,
    // turning F0 into F1. Bit 4 is the dual link: already set in this pattern, hence true before
    // any write, and clearing it turns F1 into E1.
    _board->Poke(5920, 0xF0F0F0F0);
    EXPECT_TRUE(setAncPassthrough(card, true));
    EXPECT_EQ(peek(5920), 0xF0F0F0F1u);
    EXPECT_TRUE(getAncPassthrough(card));
    EXPECT_TRUE(getHfrDualLink(card));
    EXPECT_TRUE(setHfrDualLink(card, false));
    EXPECT_EQ(peek(5920), 0xF0F0F0E1u);
    EXPECT_FALSE(getHfrDualLink(card));
    EXPECT_TRUE(setSdiRgbBlank(card, true));
    EXPECT_EQ(peek(130) & 0x80, 0x80u);
    EXPECT_TRUE(getSdiRgbBlank(card));

    struct Words {
        bool rgb, full;
        uint32_t w[4];
    };
    // The range matters for RGB only: the first two rows expect the same words, the last two
    // differ.
    const Words cases[] = {{false, true, {0x10000000, 0x80000001, 0, 0}},
                           {false, false, {0x10000000, 0x80000001, 0, 0}},
                           {true, true, {0, 0, 0, 0}},
                           {true, false, {0x10000000, 0x10000000, 0x10000000, 0}}};
    for (const Words& c : cases) {
        // The filler makes the expected zeros meaningful: a register the call skipped would still
        // read 0xDEADBEEF.
        for (uint32_t r = 8193; r <= 8196; ++r)
            _board->Poke(r, 0xDEADBEEF);
        setDownConverter(card, c.rgb, c.full);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(peek(8193 + i), c.w[i]) << c.rgb << c.full << i;
    }

    // The board reports the reference select of register 0 in bits 24-27 of register 48 and
    // sets bit 31 while the selected source is locked (always in free run).
    struct Genlock {
        uint32_t source;
        bool referencePresent, locked, freeRun;
    };
    // Source 3 is free run and locked with no reference. Source 0 follows the reference signal, so
    // it appears both with and without one.
    const Genlock locks[] = {{3, false, true, true}, {2, false, false, false},
                             {0, true, true, false}, {0, false, false, false}, {1, false, false, false}};
    for (const Genlock& g : locks) {
        // Replaces only the three bits 10-12 of register 0; source 3, for example, puts 0xC00
        // there.
        _board->Poke(0, (peek(0) & ~(7u << 10)) | (g.source << 10));
        kvx3sim::InputSignal reference{};
        reference.present = g.referencePresent ? 1 : 0;
        ASSERT_TRUE(_board->SetInput(kvx3sim::kReferenceSignal, reference));
        bool freeRun = false;
        EXPECT_EQ(isGenlocked(card, freeRun), g.locked) << g.source << g.referencePresent;
        EXPECT_EQ(freeRun, g.freeRun) << g.source << g.referencePresent;
    }
}

TEST_F(SimulatedBoard, ClosedCardTouchesNothing)
{
    CKVX3Card card;
    _board->Poke(5920, 0);
    EXPECT_FALSE(setAncPassthrough(card, true));
    EXPECT_FALSE(getAncPassthrough(card));
    EXPECT_EQ(peek(5920), 0u);
    // Starts as true so the last check can tell that a closed card leaves the output argument
    // alone, and does not set it to false.
    bool freeRun = true;
    EXPECT_FALSE(isGenlocked(card, freeRun));
    EXPECT_TRUE(freeRun);
}

TEST_F(SimulatedBoard, HfrDualLinkFormatsAreProgrammedHalfRateAndReadBackFullRate)
{
    FormatCard card;
    ASSERT_TRUE(card.Open(0));
    struct Case {
        uint32_t requested;
        bool dual;
        uint32_t programmed;
        bool bit;
        uint32_t readBack;
    };
    // Several full-rate formats share one half-rate form, so reading back need not give the number
    // requested: 19 is programmed as 2 with the bit set and reads as 24, and 117 goes through 15
    // to 115. Format 110 has no such form here and passes unchanged even with dual link asked for.
    const Case cases[] = {
        {19, true, 2, true, 24},    {114, true, 27, true, 114}, {117, true, 15, true, 115},
        {110, true, 110, false, 110}, {23, false, 23, false, 23},
    };
    for (const Case& c : cases) {
        _board->Poke(5920, 0x10); // left set by an earlier format
        EXPECT_TRUE(TavoSupport::SetVideoFormat(card, formatNo(c.requested), false, false, KVX3_CHANNEL1, c.dual));
        EXPECT_EQ(card.programmed, c.programmed) << c.requested;
        EXPECT_EQ((peek(5920) & 0x10) != 0, c.bit) << c.requested;
        KVX3VideoFormat read = KVX3_FORMAT_UNKNOWN;
        EXPECT_TRUE(TavoSupport::GetVideoFormat(card, read, KVX3_CHANNEL1));
        EXPECT_EQ(read, c.readBack) << c.requested;
    }
    // The card now reports failure but still hands over 23, the last format programmed. With 5 in
    // the variable beforehand, the expected 0 can be neither the card's leftover nor the caller's
    // own value.
    card.readable = false;
    KVX3VideoFormat read = formatNo(5);
    EXPECT_FALSE(TavoSupport::GetVideoFormat(card, read, KVX3_CHANNEL1));
    EXPECT_EQ(read, 0u);
}

TEST(TavoSupportFormatMaps, DownConvertCropAndStandards)
{
    // Left unset because each call is expected to write it: on false the input comes back, as with
    // 213 and 117.
    KVX3VideoFormat out;
    EXPECT_TRUE(GetDownConvert(formatNo(263), out));
    EXPECT_EQ(out, 111u);
    EXPECT_FALSE(GetDownConvert(formatNo(213), out));
    EXPECT_EQ(out, 213u);
    // True does not mean that the format changed: 260 is accepted and stays 260, while 110 becomes
    // 25.
    EXPECT_TRUE(Get2k4kCrop(formatNo(260), out));
    EXPECT_EQ(out, 260u);
    EXPECT_FALSE(Get2k4kCrop(formatNo(117), out));
    EXPECT_EQ(out, 117u);
    EXPECT_TRUE(Get2k4kCrop(formatNo(110), out));
    EXPECT_EQ(out, 25u);
    EXPECT_EQ(getSDIVideoStandard(formatNo(24), true), KVX3_STANDARD_1080);
    EXPECT_EQ(getSDIVideoStandard(formatNo(119), true), KVX3_STANDARD_2Kx1080i);
    // With the flag false the answer is the device library's own standard for the format.
    EXPECT_EQ(getSDIVideoStandard(formatNo(24), false), GetKVX3StandardFromVideoFormat(formatNo(24)));
    EXPECT_EQ(getHDMIVideoStandard(formatNo(17)), KVX3_STANDARD_720);
    EXPECT_EQ(getHDMIVideoStandard(formatNo(27)), KVX3_STANDARD_2Kx1080i);
    EXPECT_EQ(getHDMIVideoStandard(formatNo(264)), KVX3_STANDARD_4096x2160p);
    EXPECT_EQ(getHDMIVideoStandard(formatNo(2)), KVX3_STANDARD_1080);
    EXPECT_EQ(getHDMIFrameRate(formatNo(1)), KVX3_FRAMERATE_2500);
    EXPECT_EQ(getOverlayLabelSize(), 18);
    EXPECT_EQ(getOverlayDataSize(), 40);
}

TEST_F(SimulatedBoard, RealCardFormatsThroughTheDualLinkForm)
{
    CKVX3Card card;
    ASSERT_TRUE(card.Open(0));
    ASSERT_TRUE(TavoSupport::SetVideoFormat(card, formatNo(19), false, false, KVX3_CHANNEL1, true));
    EXPECT_EQ(peek(5920) & 0x10, 0x10u);
    KVX3VideoFormat read = KVX3_FORMAT_UNKNOWN;
    // Asks the card itself and then the wrapper: the same board state reads as 2 without the dual
    // link bit taken into account and as 24 with it.
    ASSERT_TRUE(card.GetVideoFormat(read, KVX3_CHANNEL1));
    EXPECT_EQ(read, 2u); // the board carries 1080i 59.94
    ASSERT_TRUE(TavoSupport::GetVideoFormat(card, read, KVX3_CHANNEL1));
    EXPECT_EQ(read, 24u);
    // An ordinary format after a dual link one has to clear bit 4 again.
    ASSERT_TRUE(TavoSupport::SetVideoFormat(card, formatNo(10), false, false, KVX3_CHANNEL1, false));
    EXPECT_EQ(peek(5920) & 0x10, 0u);
    ASSERT_TRUE(TavoSupport::GetVideoFormat(card, read, KVX3_CHANNEL1));
    EXPECT_EQ(read, 10u);
}
