// RP188 timecode record: frame counting against libavutil's timecode strings, the register
// form against libltc's LTC frame bit fields, and the record's edge cases.
#include "kvx3rp188.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

extern "C" {
#include <libavutil/timecode.h>
}
#ifdef ORVUKVX3_HAVE_LTC
#include <ltc.h>
#endif

namespace {

// One counting scheme in both libraries' terms: format goes to the record, rate and drop go to
// libavutil. The members must describe the same counting, or the day-long comparison fails on a
// correct record.
struct AvFormat
{
    TimecodeFormat format;
    AVRational rate;
    bool drop;
};

// Drop-frame goes only with the 1001 rates, because av_timecode_init rejects the flag for rates
// that are not multiples of 30000/1001.
const AvFormat kAvFormats[] = {
    {kTCFormat30fps, {30, 1}, false},
    {kTCFormat30fpsDF, {30000, 1001}, true},
    {kTCFormat60fps, {60, 1}, false},
    {kTCFormat60fpsDF, {60000, 1001}, true},
};

class TimecodeAgainstAvutil : public ::testing::TestWithParam<AvFormat>
{
};

TEST_P(TimecodeAgainstAvutil, EveryFrameOfADay)
{
    const AvFormat& f = GetParam();
    AVTimecode tc;
    ASSERT_EQ(0, av_timecode_init(&tc, f.rate, f.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr));
    CRP188 record;
    record.SetRP188(0u, f.format);
    // The record's own day length bounds the loop, so the last pass checks the label just before
    // the wrap at midnight.
    const uint32_t day = record.MaxFramesPerDay();
    char buf[AV_TIMECODE_STR_SIZE];
    char ours[32];
    for (uint32_t count = 0; count < day; ++count)
    {
        uint32_t h = 0, m = 0, s = 0, fr = 0;
        record.ConvertFrameCount(count, f.format, h, m, s, fr);
        // libavutil puts a semicolon before the frames in drop-frame text, so the expected
        // separator follows f.drop.
        std::snprintf(ours, sizeof ours, f.drop ? "%02u:%02u:%02u;%02u" : "%02u:%02u:%02u:%02u", h,
                      m, s, fr);
        av_timecode_make_string(&tc, buf, int(count));
        ASSERT_STREQ(ours, buf) << "frame " << count;
        // Converting the digits back must give the same count, which shows that no two counts in
        // the day share a label.
        uint32_t back = 0;
        record.ConvertTimecode(back, f.format, h, m, s, fr);
        ASSERT_EQ(back, count);
        // The whole record, on a sample of the day.
        if (count % 101 == 0)
        {
            // 101 shares no factor with 30 or 60, so the samples run through all the frame numbers
            // instead of hitting the same few.
            CRP188 full(count, f.format);
            ASSERT_STREQ(full.GetRP188CString(), buf);
            uint32_t fc = 0;
            ASSERT_TRUE(full.GetFrameCount(fc));
            ASSERT_EQ(fc, count);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TimecodeAgainstAvutil, ::testing::ValuesIn(kAvFormats),
                         [](const ::testing::TestParamInfo<AvFormat>& info) {
                             // The suffix must be unique and alphanumeric for googletest, so the
                             // format's number serves as the name.
                             return "Format" + std::to_string(info.param.format);
                         });

TEST(CRP188, DropFrameCounting)
{
    struct Row
    {
        uint32_t count;
        TimecodeFormat format;
        const char* text;
    };
    // At 30 fps the first minute holds 1800 labels, and ;00 and ;01 are skipped at its end, so
    // count 1800 reads ;02. Every tenth minute skips nothing: 10 * 1800 - 9 * 2 = 17982 lands on
    // ;00. At 60 fps four labels are skipped, hence ;04 at count 3600.
    const Row rows[] = {
        {1800, kTCFormat30fpsDF, "00:01:00;02"},
        {1799, kTCFormat30fpsDF, "00:00:59;29"},
        {17982, kTCFormat30fpsDF, "00:10:00;00"},
        {3600, kTCFormat60fpsDF, "00:01:00;04"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(CRP188(r.count, r.format).GetRP188CString(), r.text) << r.count;

    // The arguments run frames, seconds, minutes, hours. This asks for 00:01:00;00, a label
    // drop-frame skips, and the record moves it on to frame 2.
    CRP188 dropped(0, 0, 1, 0, kTCFormat30fpsDF);
    uint32_t frames = 0;
    ASSERT_TRUE(dropped.GetRP188Frms(frames));
    EXPECT_EQ(frames, 2u);
    // A day has 1440 minutes, of which 144 are tenth minutes, so 1296 skip two labels each:
    // 2592000 - 2592 = 2589408. The 60 fps form doubles every term.
    EXPECT_EQ(dropped.MaxFramesPerDay(), 2589408u);
    EXPECT_EQ(dropped.MaxFramesPerDay(kTCFormat30fps), 2592000u);
    EXPECT_EQ(dropped.MaxFramesPerDay(kTCFormat60fpsDF), 5178816u);

    // This is the last label of the day, count 2589407. Adding one wraps to 0 and subtracting one
    // wraps back; both calls change the record and return the new count.
    CRP188 late(29, 59, 59, 23, kTCFormat30fpsDF);
    EXPECT_EQ(late.AddFrames(1), 0u);
    EXPECT_STREQ(late.GetRP188CString(), "00:00:00;00");
    EXPECT_EQ(late.SubtractFrames(1), 2589407u);
    EXPECT_STREQ(late.GetRP188CString(), "23:59:59;29");

    // 90 frames are 3 seconds at 30 fps, so 59 + 3 gives 62 seconds. The carry runs through
    // minutes and hours, and the 24th hour wraps to 0.
    CRP188 carry(90, 59, 59, 23, kTCFormat30fps);
    EXPECT_STREQ(carry.GetRP188CString(), "00:00:02:00");
}

TEST(CRP188, FiftySixtyFamilyUsesFramePairsAndField)
{
    // The frame digits of the register form count pairs, with the odd frame in the field bit: 45
    // is pair 22, field 1. Low therefore has units 2 in bits 0-3, tens 2 in bits 8-9, and bit 27
    // set.
    CRP188 tc(45, 56, 34, 12, kTCFormat60fps);
    EXPECT_STREQ(tc.GetRP188CString(), "12:34:56:45");
    RP188_STRUCT reg;
    ASSERT_TRUE(tc.GetRP188Reg(reg));
    EXPECT_EQ(reg.Low & 0xF, 2u);
    EXPECT_EQ((reg.Low >> 8) & 0x3, 2u);
    EXPECT_TRUE(reg.Low & (1u << 27));
    // With true the text shows the pair number and marks the second field with ">"; with false it
    // shows the full frame number.
    EXPECT_EQ(tc.GetTimeCodeString(true), "12:34:56:22>");
    EXPECT_EQ(tc.GetTimeCodeString(false), "12:34:56:45");

    // Back from the register form.
    CRP188 back(reg, kTCFormat60fps);
    EXPECT_STREQ(back.GetRP188CString(), "12:34:56:45");
    EXPECT_TRUE(back == tc);

    // PAL 50: the field bit is High bit 27.
    CRP188 pal(7, 0, 0, 0, kTCFormat50fps);
    ASSERT_TRUE(pal.GetRP188Reg(reg));
    EXPECT_TRUE(reg.High & (1u << 27));
    EXPECT_FALSE(reg.Low & (1u << 27));
    EXPECT_EQ(pal.GetFieldID(), 1u);
}

TEST(CRP188, UserBitsVaricamAndRegisterForm)
{
    CRP188 tc(1, 2, 3, 4, kTCFormat30fps);
    // Each nibble equals its binary group's number, with group 1 lowest, so a swapped or shifted
    // group shows at once. The string prints the highest byte first.
    ASSERT_TRUE(tc.SetUserBits(0x87654321));
    std::string bits;
    ASSERT_TRUE(tc.GetRP188UserBitsStr(bits));
    EXPECT_EQ(bits, "87 65 43 21");
    EXPECT_EQ(tc.BinaryGroup(8), 8u);
    // Groups are numbered from 1 to 8: reading past the end gives 0, and writing group 0 is
    // refused.
    EXPECT_EQ(tc.BinaryGroup(9), 0u);
    EXPECT_FALSE(tc.SetBinaryGroup(0, 1));
    // UDW numbers the nibbles from 1, eight in Low and then eight in High, so 17 is past the end
    // and reads 0.
    EXPECT_EQ(tc.UDW(2), 1u);  // nibble 1 of Low: binary group 1
    EXPECT_EQ(tc.UDW(10), 5u); // nibble 1 of High: binary group 5
    EXPECT_EQ(tc.UDW(17), 0u);

    // The rate is stored as the rounded value 24 in decimal digits, units in group 3 and tens in
    // group 4, replacing the user bits set there above.
    tc.SetVaricamRate(KVX3_FRAMERATE_2398);
    EXPECT_EQ(tc.BinaryGroup(3), 4u);
    EXPECT_EQ(tc.BinaryGroup(4), 2u);
    EXPECT_EQ(tc.VaricamFrameRate(), 24u);

    // Both values are set before either is read, so a setter that overwrote the other's bits would
    // fail here.
    tc.SetSource(0xAB);
    tc.SetOutputFilter(0x12);
    EXPECT_EQ(tc.GetSource(), 0xAB);
    EXPECT_EQ(tc.GetOutputFilter(), 0x12);

    // An invalid triple only takes the format.
    CRP188 keep(5, 6, 7, 8, kTCFormat30fps);
    keep.SetRP188(KVX3_RP188(0xFFFFFFFF, 0, 0), kTCFormat50fps);
    EXPECT_STREQ(keep.GetRP188CString(), "08:07:06:05");
    EXPECT_EQ(keep.GetTimecodeFormat(), kTCFormat50fps);
}

TEST(CRP188, TextInputNeverThrows)
{
    struct Row
    {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"01:02:03:04", "01:02:03:04"},
        {"01:02", "01:02:00:00"},   // missing groups count as 0
        {"01:02:03:", "01:02:03:00"},
        {"", "00:00:00:00"},
        {"xx:02:03:04", "00:02:03:04"},
        {"00:00:00:95", "00:00:03:05"}, // carried
    };
    for (const Row& r : rows)
    {
        // A fresh record for each row keeps digits of the previous text from filling a missing
        // group.
        CRP188 tc;
        EXPECT_NO_THROW(tc.SetRP188(std::string(r.in), kTCFormat30fps));
        EXPECT_STREQ(tc.GetRP188CString(), r.out) << r.in;
        EXPECT_TRUE(tc.IsValid());
    }
    std::ostringstream os;
    os << CRP188(std::string("10:11:12;13"), kTCFormat30fpsDF);
    EXPECT_EQ(os.str(), "10:11:12;13");
}

TEST(CRP188, FormatFromRate)
{
    struct Row
    {
        KVX3FrameRate rate;
        bool drop, smpte372;
        TimecodeFormat format;
    };
    // The last flag selects the doubled count: 29.97 drop becomes 60 drop, 25 becomes 50 and 24
    // becomes 48. At 23.98 neither flag changes the result.
    const Row rows[] = {
        {KVX3_FRAMERATE_5994, false, false, kTCFormat60fps},
        {KVX3_FRAMERATE_2997, true, false, kTCFormat30fpsDF},
        {KVX3_FRAMERATE_2997, true, true, kTCFormat60fpsDF},
        {KVX3_FRAMERATE_2500, false, true, kTCFormat50fps},
        {KVX3_FRAMERATE_2400, false, true, kTCFormat48fps},
        {KVX3_FRAMERATE_2398, true, true, kTCFormat24fps},
        {KVX3_FRAMERATE_1500, false, false, kTCFormat30fpsDF},
    };
    for (const Row& r : rows)
    {
        CRP188 tc;
        tc.SetRP188(0, 0, 0, 0, r.rate, r.drop, r.smpte372);
        EXPECT_EQ(tc.GetTimecodeFormat(), r.format) << r.rate;
    }
}

#ifdef ORVUKVX3_HAVE_LTC
// The register form's Low and High words are bytes 0-3 and 4-7 of an LTC frame.
void ToLtcFrame(const CRP188& tc, LTCFrame& frame)
{
    RP188_STRUCT reg;
    tc.GetRP188Reg(reg);
    // The copy covers 8 of the frame's 10 bytes. The sync word stays zero, so callers compare
    // single fields and not whole frames. Matching the bit fields relies on a little-endian host.
    std::memset(&frame, 0, sizeof frame);
    std::memcpy(reinterpret_cast<uint8_t*>(&frame), &reg.Low, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&frame) + 4, &reg.High, 4);
}

TEST(CRP188Ltc, DigitsFlagsAndUserBitsMatchLtcFrame)
{
    for (uint32_t count : {0u, 1234u, 99999u, 2589407u})
    {
        CRP188 tc(count, kTCFormat30fpsDF);
        LTCFrame ours;
        ToLtcFrame(tc, ours);
        uint32_t h, m, s, f;
        tc.GetRP188Hrs(h);
        tc.GetRP188Mins(m);
        tc.GetRP188Secs(s);
        tc.GetRP188Frms(f);
        // The peer is built from the record's own digits, so the comparison tests where the bits
        // lie, not how frames are counted.
        SMPTETimecode stime = {};
        stime.hours = uint8_t(h);
        stime.mins = uint8_t(m);
        stime.secs = uint8_t(s);
        stime.frame = uint8_t(f);
        LTCFrame peer;
        ltc_frame_reset(&peer);
        // LTC_NO_PARITY keeps libltc from writing a parity bit.
        ltc_time_to_frame(&peer, &stime, LTC_TV_525_60, LTC_NO_PARITY);
        EXPECT_EQ(ours.frame_units, peer.frame_units);
        EXPECT_EQ(ours.frame_tens, peer.frame_tens);
        EXPECT_EQ(ours.secs_units, peer.secs_units);
        EXPECT_EQ(ours.secs_tens, peer.secs_tens);
        EXPECT_EQ(ours.mins_units, peer.mins_units);
        EXPECT_EQ(ours.mins_tens, peer.mins_tens);
        EXPECT_EQ(ours.hours_units, peer.hours_units);
        EXPECT_EQ(ours.hours_tens, peer.hours_tens);
        // SMPTETimecode has no drop-frame member, so this flag is checked against a constant and
        // not against the peer.
        EXPECT_EQ(ours.dfbit, 1u);
        EXPECT_EQ(ours.col_frame, 0u);
    }

    CRP188 tc(0u, kTCFormat30fps);
    tc.SetUserBits(0x87654321);
    tc.SetColorFrame(true);
    LTCFrame ours;
    ToLtcFrame(tc, ours);
    // Bit fields cannot be indexed, so they are copied to an array first; group g + 1 must hold g
    // + 1.
    const unsigned user[8] = {ours.user1, ours.user2, ours.user3, ours.user4,
                              ours.user5, ours.user6, ours.user7, ours.user8};
    for (unsigned g = 0; g < 8; ++g)
        EXPECT_EQ(user[g], g + 1);
    EXPECT_EQ(ours.col_frame, 1u);
    EXPECT_EQ(ours.dfbit, 0u);
}

TEST(CRP188Ltc, FieldAndBinaryGroupFlagPositions)
{
    // Non-PAL: field bit 27; BGF0, 1, 2 at bits 43, 58, 59 (libltc's names).
    CRP188 ntsc(1u, kTCFormat60fps);
    LTCFrame f;
    ToLtcFrame(ntsc, f);
    EXPECT_EQ(f.biphase_mark_phase_correction, 1u);
    ntsc.SetBFGBits(true, false, false);
    ToLtcFrame(ntsc, f);
    EXPECT_EQ(f.binary_group_flag_bit0, 1u);
    // Each call sets all three flags, so the BGF0 set before must be cleared again.
    ntsc.SetBFGBits(false, true, false);
    ToLtcFrame(ntsc, f);
    EXPECT_EQ(f.binary_group_flag_bit1, 1u);
    EXPECT_EQ(f.binary_group_flag_bit0, 0u);
    ntsc.SetBFGBits(false, false, true);
    ToLtcFrame(ntsc, f);
    EXPECT_EQ(f.binary_group_flag_bit2, 1u);

    // PAL (625): the field bit moves to bit 59, BGF0 to bit 27 and BGF2 to bit 43, where
    // libltc puts the 625-line parity.
    CRP188 pal(1u, kTCFormat50fps);
    ToLtcFrame(pal, f);
    EXPECT_EQ(f.binary_group_flag_bit2, 1u);
    EXPECT_EQ(f.biphase_mark_phase_correction, 0u);
    pal.SetBFGBits(true, false, false);
    ToLtcFrame(pal, f);
    EXPECT_EQ(f.biphase_mark_phase_correction, 1u);
    pal.SetBFGBits(false, false, true);
    ToLtcFrame(pal, f);
    EXPECT_EQ(f.binary_group_flag_bit0, 1u);
    EXPECT_EQ(f.biphase_mark_phase_correction, 0u);

    // libltc's own 625 parity lands on the same bit our PAL field bit uses.
    // Two frames one bit apart get different parities.
    LTCFrame even, odd;
    ltc_frame_reset(&even);
    ltc_frame_reset(&odd);
    // One extra set bit flips the parity, so exactly one of the two frames gets the parity bit.
    // The zero sum below shows that bit 27 is left alone in both.
    odd.frame_units = 1;
    ltc_frame_set_parity(&even, LTC_TV_625_50);
    ltc_frame_set_parity(&odd, LTC_TV_625_50);
    EXPECT_NE(even.binary_group_flag_bit2, odd.binary_group_flag_bit2);
    EXPECT_EQ(even.biphase_mark_phase_correction + odd.biphase_mark_phase_correction, 0u);
}
#endif

} // namespace
