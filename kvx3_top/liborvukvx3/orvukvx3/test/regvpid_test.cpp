// The SDI payload identifier registers on the simulated board: input words and their valid
// bits in the receivers' byte order, output words and insertion bits, and the HDR values the
// driver keeps per channel.
#include <gtest/gtest.h>

#include "cardregister_fixture.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3vpid.h"

namespace {

// Compared with the low byte of a log entry's code; the higher bits are masked off first.
constexpr uint32_t kWriteReq = 48;

// One register write as the driver sent it, taken from the first three 32-bit words of the logged
// record.
struct LoggedWrite
{
    uint32_t reg, value, mask;
};

class RegVpidTest : public drivertest::CardRegisterTest
{
protected:
    // Keeps the board's order and drops every other kind of entry, so a test can check which write
    // came first. Call ResetCounters just before the operation under test, or earlier writes are
    // returned as well.
    std::vector<LoggedWrite> writesLogged()
    {
        std::vector<LoggedWrite> out;
        for (const kvx3sim::LogEntry& e : mBoard->Log())
            if ((e.code & 0xFF) == kWriteReq)
                out.push_back({drivertest::u32At(e.record, 0), drivertest::u32At(e.record, 4),
                               drivertest::u32At(e.record, 8)});
        return out;
    }

    // The one device that keeps the input words in their own order is none of the models a
    // board is made as: a card opened on a product board then finds that ID in the ID register.
    void showDeviceId(uint32_t id) { ASSERT_TRUE(mBoard->Poke(50, id)); }

    // The old handle is released before board 0 is added again and opened. Call this before making
    // a card, since a card made earlier would belong to the previous board.
    void freshBoard()
    {
        mBoard.reset();
        addBoard(0);
        mBoard = kvx3sim::Board::Open(mFolder, 0, nullptr);
        ASSERT_TRUE(mBoard);
    }
};

TEST_F(RegVpidTest, InjectedInputWordsAndValidBits)
{
    CKVX3Card card(0);
    kvx3sim::InputSignal signal{};
    signal.present = 1;
    signal.format = KVX3_FORMAT_1080p_2997;
    signal.vpidA = 0x85C62001;
    // Inputs are counted from 0, so input 1 is the one KVX3_CHANNEL2 reads.
    ASSERT_TRUE(mBoard->SetInput(1, signal));

    // The bytes 85 C6 20 01 are stored as 01 20 C6 85. ReadSDIInVPID turns them back, so its
    // callers see the word as it was injected.
    EXPECT_EQ(peek(238), 0x0120C685u);  // the receiver's byte order
    EXPECT_TRUE(card.GetVPIDValidA(KVX3_CHANNEL2));
    EXPECT_FALSE(card.GetVPIDValidB(KVX3_CHANNEL2));
    EXPECT_FALSE(card.GetVPIDValidA(KVX3_CHANNEL1));
    // Both start at 1, so the 0 expected in b has to be written by the call.
    uint32_t a = 1, b = 1;
    ASSERT_TRUE(card.ReadSDIInVPID(KVX3_CHANNEL2, a, b));
    EXPECT_EQ(a, 0x85C62001u);
    EXPECT_EQ(b, 0u);

    signal.vpidB = 0x85C62041;
    ASSERT_TRUE(mBoard->SetInput(1, signal));
    EXPECT_TRUE(card.GetVPIDValidB(KVX3_CHANNEL2));
    ASSERT_TRUE(card.ReadSDIInVPID(KVX3_CHANNEL2, a, b));
    EXPECT_EQ(a, 0x85C62001u);
    EXPECT_EQ(b, 0x85C62041u);

    // No valid A: both words 0 and false, even with B valid.
    ASSERT_TRUE(mBoard->SetInput(1, kvx3sim::InputSignal{}));
    // 0x2000 is the B valid bit of channel 2 in status register 232. The empty signal set just
    // before has cleared the A bit, which leaves B valid alone.
    ASSERT_TRUE(mBoard->Poke(232, 0x00002000));
    a = b = 7;
    EXPECT_FALSE(card.ReadSDIInVPID(KVX3_CHANNEL2, a, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);

    // A channel past the eighth: false at once, words untouched, nothing read.
    mBoard->ResetCounters();
    a = b = 7;
    EXPECT_FALSE(card.ReadSDIInVPID(KVX3Channel(8), a, b));
    EXPECT_FALSE(card.GetVPIDValidA(KVX3Channel(8)));
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 7u);
    EXPECT_TRUE(mBoard->Log().empty());
}

TEST_F(RegVpidTest, OneModelKeepsTheWordOrder)
{
    CKVX3Card card(0);
    // The ID changes after the card was made, and both sides must follow it: the board stores the
    // injected word unreversed, and the card must not reverse it when reading.
    showDeviceId(0x10266400);
    kvx3sim::InputSignal signal{};
    signal.present = 1;
    signal.format = KVX3_FORMAT_1080p_2997;
    signal.vpidA = 0x85C62001;
    signal.vpidB = 0x85C62041;
    ASSERT_TRUE(mBoard->SetInput(0, signal));
    EXPECT_EQ(peek(188), 0x85C62001u);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(card.ReadSDIInVPID(KVX3_CHANNEL1, a, b));
    EXPECT_EQ(a, 0x85C62001u);
    EXPECT_EQ(b, 0x85C62041u);
}

// Written words come back equal on every model, each stored in that model's order.
TEST_F(RegVpidTest, WrittenInputWordsReadBackOnEveryChannel)
{
    // Where one channel keeps its input state: the status register with its two valid bits, then
    // the registers of words A and B. Channels 1 and 2 share a status register, as do 3 and 4,
    // while 5 to 8 share one. Within a shared register the bits move up by 8 per channel, for
    // example 0x10, 0x1000, 0x100000 and 0x10000000 for the A bits of channels 5 to 8.
    struct Channel
    {
        KVX3Channel channel;
        uint32_t status, validA, validB, regA, regB;
    };
    const Channel channels[] = {
        {KVX3_CHANNEL1, 232, 0x10, 0x20, 188, 189},
        {KVX3_CHANNEL2, 232, 0x1000, 0x2000, 238, 239},
        {KVX3_CHANNEL3, 287, 0x10, 0x20, 306, 307},
        {KVX3_CHANNEL4, 287, 0x1000, 0x2000, 308, 309},
        {KVX3_CHANNEL5, 457, 0x10, 0x20, 410, 411},
        {KVX3_CHANNEL6, 457, 0x1000, 0x2000, 412, 413},
        {KVX3_CHANNEL7, 457, 0x100000, 0x200000, 421, 422},
        {KVX3_CHANNEL8, 457, 0x10000000, 0x20000000, 430, 431},
    };
    // The first model stores the words byte-reversed, the second as they are. Each gets a fresh
    // board, so words left by the first cannot satisfy the checks of the second.
    for (uint32_t model : {0x10922400u, 0x10266400u})
    {
        freshBoard();
        CKVX3Card card(0);
        showDeviceId(model);
        for (const Channel& c : channels)
        {
            ASSERT_TRUE(card.WriteSDIInVPID(c.channel, 0x89C98001, 0x89C98041));
            // Checks the stored form directly. A write and a read that both forgot to reverse
            // would still agree with each other and pass the read-back below.
            EXPECT_EQ(peek(c.regA), model == 0x10266400 ? 0x89C98001u : 0x0180C989u) << c.channel;
            // Writing the words does not mark them valid, and ReadSDIInVPID answers only for a
            // valid A. The test therefore sets the bits itself.
            ASSERT_TRUE(mBoard->Poke(c.status, c.validA | c.validB));
            EXPECT_TRUE(card.GetVPIDValidA(c.channel));
            EXPECT_TRUE(card.GetVPIDValidB(c.channel));
            uint32_t a = 0, b = 0;
            ASSERT_TRUE(card.ReadSDIInVPID(c.channel, a, b)) << c.channel;
            EXPECT_EQ(a, 0x89C98001u) << c.channel;
            EXPECT_EQ(b, 0x89C98041u) << c.channel;
            // Only A valid: B reads as 0 without its register being asked.
            ASSERT_TRUE(mBoard->Poke(c.status, c.validA));
            ASSERT_TRUE(card.ReadSDIInVPID(c.channel, a, b));
            EXPECT_EQ(b, 0u);
            // Clears the bits again, so that the next channel in the same status register starts
            // with none set.
            ASSERT_TRUE(mBoard->Poke(c.status, 0));
        }
    }
}

TEST_F(RegVpidTest, OutputWordsBeforeTheirEnableBits)
{
    CKVX3Card card(0);
    // The 5 stands for unrelated bits of the control register. They must survive both setting and
    // clearing the enable bits: 0x0C000005 after the first call and 5 after the second.
    ASSERT_TRUE(mBoard->Poke(130, 0x00000005));
    mBoard->ResetCounters();
    // Both words are stored before insertion is switched on, so no output carries a stale word.
    // The log shows this order; the final register values alone could not.
    ASSERT_TRUE(card.SetSDIOutVPID(0x85C62001, 0x85C62041, 1));
    std::vector<LoggedWrite> log = writesLogged();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].reg, 236u);
    EXPECT_EQ(log[0].value, 0x85C62001u);
    EXPECT_EQ(log[1].reg, 237u);
    EXPECT_EQ(log[2].reg, 130u);
    EXPECT_EQ(log[2].mask, 0x08000000u);  // overwrite before insert
    EXPECT_EQ(log[3].reg, 130u);
    EXPECT_EQ(log[3].mask, 0x04000000u);
    EXPECT_EQ(peek(130), 0x0C000005u);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(card.GetSDIOutVPID(a, b, 1));
    EXPECT_EQ(a, 0x85C62001u);  // never byte-reversed
    EXPECT_EQ(b, 0x85C62041u);

    // Stopping: enable bits first, then both words, whatever B says.
    mBoard->ResetCounters();
    // An A word of 0 is the request to stop. B is given a value on purpose, to show that it is
    // ignored and 0 is written in its place.
    ASSERT_TRUE(card.SetSDIOutVPID(0, 0x12345678, 1));
    log = writesLogged();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].mask, 0x08000000u);
    EXPECT_EQ(log[1].mask, 0x04000000u);
    EXPECT_EQ(log[2].reg, 236u);
    EXPECT_EQ(log[3].reg, 237u);
    EXPECT_EQ(log[3].value, 0u);
    EXPECT_EQ(peek(130), 0x00000005u);
    EXPECT_EQ(peek(236), 0u);
    EXPECT_EQ(peek(237), 0u);
}

TEST_F(RegVpidTest, OutputRegistersPerSpigotAndRefusals)
{
    CKVX3Card card(0);
    struct Spigot
    {
        uint16_t spigot;
        uint32_t regA, regB, control;
    };
    const uint16_t outputs = KVX3DeviceGetNumVideoOutputs(KVX3DeviceID(0x10922400));
    // The loop below uses spigots 0 and 1, so the model must have at least two outputs.
    ASSERT_GE(outputs, 2u);
    for (const Spigot& s : {Spigot{0, 234, 235, 129}, Spigot{1, 236, 237, 130}})
    {
        ASSERT_TRUE(card.SetSDIOutVPID(0x89C98001, 0x89C98041, s.spigot));
        EXPECT_EQ(peek(s.regA), 0x89C98001u);
        EXPECT_EQ(peek(s.regB), 0x89C98041u);
        // Mask 0x0C000000 shifted down by 26 leaves the two enable bits; 3 means both are on.
        EXPECT_EQ(peek(s.control, 0x0C000000, 26), 3u);
    }
    mBoard->ResetCounters();
    uint32_t a = 0, b = 0;
    // A spigot past the last output is refused before any register is written.
    EXPECT_FALSE(card.SetSDIOutVPID(0x89C98001, 0, outputs + 3));
    EXPECT_FALSE(card.GetSDIOutVPID(a, b, outputs + 3));
    EXPECT_TRUE(writesLogged().empty());

    // A failed step ends the call; what was written before stays.
    ASSERT_TRUE(mBoard->FailRegister(235, 1, EIO));
    // Register 235 holds word B of spigot 0. Word A was written before the failure, so 234 has the
    // new word, while the enable bits are still on from the loop above.
    EXPECT_FALSE(card.SetSDIOutVPID(0x85C62001, 0x85C62041, 0));
    EXPECT_EQ(peek(234), 0x85C62001u);
    EXPECT_EQ(peek(129, 0x0C000000, 26), 3u);
    ASSERT_TRUE(mBoard->FailRegister(129, 1, EIO));
    // Stopping touches the control register first. When that fails, the words are not cleared, and
    // 234 keeps the value of the previous call.
    EXPECT_FALSE(card.SetSDIOutVPID(0, 0, 0));
    EXPECT_EQ(peek(234), 0x85C62001u);
}

TEST_F(RegVpidTest, HdrVirtualRegistersPerChannel)
{
    CKVX3Card card(0);
    // Each channel has three registers in a row from 10530 for transfer, colorimetry and
    // luminance, and one from 10593 for the RGB range. Channel index 7 therefore uses 10551,
    // 10552, 10553 and 10600.
    for (uint32_t c = 0; c < 8; ++c)
    {
        const KVX3Channel ch = KVX3Channel(c);
        ASSERT_TRUE(card.SetVPIDTransferCharacteristics(KVX3_VPID_TC_PQ, ch));
        ASSERT_TRUE(card.SetVPIDColorimetry(KVX3_VPID_Color_UHDTV, ch));
        ASSERT_TRUE(card.SetVPIDLuminance(KVX3_VPID_Luminance_ICtCp, ch));
        ASSERT_TRUE(card.SetVPIDRGBRange(KVX3_VPID_Range_Full, ch));
        EXPECT_EQ(peek(10530 + 3 * c), 2u) << c;
        EXPECT_EQ(peek(10531 + 3 * c), 2u) << c;
        EXPECT_EQ(peek(10532 + 3 * c), 1u) << c;
        EXPECT_EQ(peek(10593 + c), 1u) << c;
        // The start values differ from what was stored, so a getter that returned true without
        // filling its result would be caught.
        KVX3VPIDTransferCharacteristics t = KVX3_VPID_TC_SDR_TV;
        KVX3VPIDColorimetry col = KVX3_VPID_Color_Rec709;
        KVX3VPIDLuminance lum = KVX3_VPID_Luminance_YCbCr;
        KVX3VPIDRGBRange range = KVX3_VPID_Range_Narrow;
        ASSERT_TRUE(card.GetVPIDTransferCharacteristics(t, ch));
        ASSERT_TRUE(card.GetVPIDColorimetry(col, ch));
        ASSERT_TRUE(card.GetVPIDLuminance(lum, ch));
        ASSERT_TRUE(card.GetVPIDRGBRange(range, ch));
        EXPECT_EQ(t, KVX3_VPID_TC_PQ);
        EXPECT_EQ(col, KVX3_VPID_Color_UHDTV);
        EXPECT_EQ(lum, KVX3_VPID_Luminance_ICtCp);
        EXPECT_EQ(range, KVX3_VPID_Range_Full);
    }
    // 9 is none of the stored values. It must still be there after the failed read: a getter that
    // fails leaves the caller's variable alone.
    KVX3VPIDRGBRange range = KVX3VPIDRGBRange(9);
    ASSERT_TRUE(mBoard->FailRegister(10593, 1, EIO));
    EXPECT_FALSE(card.GetVPIDRGBRange(range, KVX3_CHANNEL1));
    EXPECT_EQ(uint32_t(range), 9u);
    mBoard->ResetCounters();
    // A ninth channel would land beyond the per-channel registers, so both calls must refuse it
    // without any access to the board.
    EXPECT_FALSE(card.SetVPIDLuminance(KVX3_VPID_Luminance_ICtCp, KVX3Channel(8)));
    EXPECT_FALSE(card.GetVPIDRGBRange(range, KVX3Channel(8)));
    EXPECT_TRUE(mBoard->Log().empty());
}

// The frame-store set-up tags a channel's output with its HDR values.
TEST_F(RegVpidTest, FrameBufferFormatWritesTheHdrValues)
{
    CKVX3Card card(0);
    ASSERT_TRUE(card.SetFrameBufferFormat(KVX3_CHANNEL2, KVX3_FBF_10BIT_YCBCR, false, KVX3_VPID_TC_HLG,
                                          KVX3_VPID_Color_UHDTV, KVX3_VPID_Luminance_ICtCp));
    KVX3VPIDTransferCharacteristics t = KVX3_VPID_TC_SDR_TV;
    ASSERT_TRUE(card.GetVPIDTransferCharacteristics(t, KVX3_CHANNEL2));
    EXPECT_EQ(t, KVX3_VPID_TC_HLG);
    // Channel index 1: colorimetry is at 10531 + 3 and luminance at 10532 + 3.
    EXPECT_EQ(peek(10534), 2u);
    EXPECT_EQ(peek(10535), 1u);
}

// Detection reads the payload identifier of a version-1 word.
TEST_F(RegVpidTest, DetectionFromTheInputWord)
{
    CKVX3Card card(0);
    struct Case
    {
        const char* what;
        uint32_t format, vpidA;
        KVX3VideoFormat expected;
    };
    // The first and last words differ only in their top bit, 0x85 against 0x05, which separates
    // version 1 from version 0. With the same 1080i status, the first gives psf 25 and the last
    // falls back to the status.
    const Case cases[] = {
        // 1080psf 25 carries interlaced-looking status; the word names it.
        {"psf from the word", KVX3_FORMAT_1080i_5000, 0x85452001, KVX3_FORMAT_1080psf_2500_2},
        {"1080p50 level A", KVX3_FORMAT_1080p_5000_A, 0x89C98001, KVX3_FORMAT_1080p_5000_A},
        {"version-0 word is ignored", KVX3_FORMAT_1080i_5000, 0x05452001, KVX3_FORMAT_1080i_5000},
    };
    for (const Case& c : cases)
    {
        kvx3sim::InputSignal signal{};
        signal.present = 1;
        signal.format = c.format;
        signal.vpidA = c.vpidA;
        ASSERT_TRUE(mBoard->SetInput(0, signal));
        EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3_CHANNEL1, false), c.expected) << c.what;
    }
}

// Raw status fields of a 1080p50 link flagged 12G, with and without a payload identifier: a
// version-1 word whose format is known decides without quad sizing; otherwise the status
// fields do, quad-sized for 6G/12G.
TEST_F(RegVpidTest, DetectionRowsOfTwelveGLinks)
{
    CKVX3Card card(0);
    // The quad-sized result depends on the model: one 3840x2160 format where it can route 12G,
    // otherwise the format made of four 1920x1080 pictures.
    const KVX3VideoFormat uhd5000 =
        KVX3DeviceCanDo12gRouting(KVX3DeviceID(0x10922400)) ? KVX3_FORMAT_3840x2160p_5000 : KVX3_FORMAT_4x1920x1080p_5000;
    struct Case
    {
        const char* what;
        uint32_t vpidA;
        bool valid;
        KVX3VideoFormat expected;
    };
    // 0xD0C90000 and 0x50C90000 again differ only in the version bit. The last row repeats the
    // word of the second but without its valid bit, so the word must be ignored and the status
    // decides.
    const Case cases[] = {
        {"no word", 0, false, uhd5000},
        {"version-1 1080p50 A word", 0x89C98001, true, KVX3_FORMAT_1080p_5000_A},
        {"4320-line multi-link word", 0xD0C90000, true, KVX3_FORMAT_4x3840x2160p_5000},
        {"version-1 word naming no format: status fields, not quad-sized", 0xD0CC0000, true,
         KVX3_FORMAT_1080p_5000_A},
        {"version-0 word: status fields, quad-sized", 0x50C90000, true, uhd5000},
        {"word without its valid bit", 0x89C98001, false, uhd5000},
    };
    for (const Case& c : cases)
    {
        kvx3sim::InputSignal signal{};
        signal.present = 1;
        // With raw set, the signal is described by its codes and flags and not by a format, so a
        // row can combine a 12G flag with any word and any valid bit.
        signal.raw = 1;
        signal.codes = 0x0408;  // 50, 1125 lines
        signal.flags = kvx3sim::kInputProgressive | kvx3sim::kInput3G | kvx3sim::kInput12G |
                       (c.valid ? kvx3sim::kInputVPIDValidA : 0u);
        signal.vpidA = c.vpidA;
        ASSERT_TRUE(mBoard->SetInput(0, signal));
        EXPECT_EQ(card.GetSDIInputVideoFormat(KVX3_CHANNEL1, false), c.expected) << c.what;
    }
}

}  // namespace
