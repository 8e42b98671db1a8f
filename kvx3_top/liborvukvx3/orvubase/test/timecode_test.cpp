/*
 * Checks ORVUTimeCode, a frame count that is turned into hours, minutes, seconds and frames, or
 * built from them, for a given time base. The count itself carries no rate: the time base and the
 * drop-frame choice are passed to the conversions, while a standard-format flag in the object
 * decides whether high rates are counted at half rate. The tests go from count to text, from
 * fields to count and round again, then through text parsing, packed BCD and RP188 words, and
 * finally arithmetic.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvutimecode.h"

namespace {

// The constructor is used for its last argument, the standard-format flag; Set then supplies the
// count. Drop-frame is chosen by the query, so one count can be printed both ways.
std::string text(uint32_t frame, const ORVUTimeBase& tb, bool drop, bool standard = true)
{
    ORVUTimeCode tc(std::string(), tb, false, standard);
    tc.Set(frame);
    std::string out;
    tc.QueryString(out, tb, drop);
    return out;
}

// The inverse of text(): stores the fields as a count using the same flag and rate, and returns
// the raw count.
uint32_t frameOf(uint32_t h, uint32_t m, uint32_t s, uint32_t f, const ORVUTimeBase& tb, bool drop,
                 bool standard = true)
{
    ORVUTimeCode tc(std::string(), tb, false, standard);
    tc.SetHmsf(h, m, s, f, tb, drop);
    return tc.QueryFrame();
}

// Texts at every rate of the table, without and with drop-frame counting. The drop-frame
// texts were computed with the published SMPTE frame-to-timecode formula (frames added back
// per ten-minute block and per dropping minute), independently of the code under test.
TEST(ORVUTimeCode, TextsAtEveryRate)
{
    struct Case
    {
        ORVU_FrameRate rate;
        uint32_t frame;
        const char* nonDrop;
        const char* drop;
    };
    // R is the nominal number of frames per second and k the count of frame numbers skipped at the
    // start of each minute not divisible by ten. At 29.97, ten minutes hold 10 x 1800 - 9 x 2 =
    // 17982 frames, so count 17982 reads 00:10:00;00, and six such blocks make the hour at 107892.
    // Texts wrap after 24 hours: at 25 fps, count 2160000 is a full non-drop day, but a drop day
    // has only 144 x 14982 = 2157408 frames, and the remaining 2592 read 00:01:43;19.
    const Case cases[] = {
        // R = 15, k = 1 (14.985) and 15
        {ORVU_FrameRate_1498, 900, "00:01:00:00", "00:01:00;01"},
        {ORVU_FrameRate_1500, 54000, "01:00:00:00", "01:00:03;09"},
        // R = 18 and 19, k = 1
        {ORVU_FrameRate_1798, 1080, "00:01:00:00", "00:01:00;01"},
        {ORVU_FrameRate_1800, 1081, "00:01:00:01", "00:01:00;02"},
        {ORVU_FrameRate_1898, 1140, "00:01:00:00", "00:01:00;01"},
        {ORVU_FrameRate_1900, 68400, "01:00:00:00", "01:00:02;16"},
        // R = 24, k = 2
        {ORVU_FrameRate_2398, 1440, "00:01:00:00", "00:01:00;02"},
        {ORVU_FrameRate_2400, 86400, "01:00:00:00", "01:00:04;12"},
        // R = 25, k = 2
        {ORVU_FrameRate_2500, 90000, "01:00:00:00", "01:00:04;08"},
        {ORVU_FrameRate_2500, 2160000, "00:00:00:00", "00:01:43;19"},
        // R = 30, k = 2: the classic 29.97 drop-frame
        {ORVU_FrameRate_2997, 1800, "00:01:00:00", "00:01:00;02"},
        {ORVU_FrameRate_2997, 1799, "00:00:59:29", "00:00:59;29"},
        {ORVU_FrameRate_2997, 17982, "00:09:59:12", "00:10:00;00"},
        {ORVU_FrameRate_2997, 107892, "00:59:56:12", "01:00:00;00"},
        {ORVU_FrameRate_3000, 108000, "01:00:00:00", "01:00:03;18"},
        // High rates with the standard format: counted at half rate (count halved).
        {ORVU_FrameRate_4795, 2880, "00:01:00:00", "00:01:00;02"},
        {ORVU_FrameRate_4800, 172800, "01:00:00:00", "01:00:04;12"},
        {ORVU_FrameRate_5000, 180000, "01:00:00:00", "01:00:04;08"},
        {ORVU_FrameRate_5994, 3600, "00:01:00:00", "00:01:00;02"},
        {ORVU_FrameRate_5994, 3601, "00:01:00:00", "00:01:00;02"},
        {ORVU_FrameRate_5994, 215784, "00:59:56:12", "01:00:00;00"},
        {ORVU_FrameRate_6000, 216000, "01:00:00:00", "01:00:03;18"},
        // 100 fps halves to 50: R = 50, k = 3; 119.88 and 120 halve to 60: R = 60, k = 4.
        {ORVU_FrameRate_10000, 6000, "00:01:00:00", "00:01:00;03"},
        {ORVU_FrameRate_11988, 7200, "00:01:00:00", "00:01:00;04"},
        {ORVU_FrameRate_12000, 432000, "01:00:00:00", "01:00:03;36"},
    };
    for (const Case& c : cases) {
        const ORVUTimeBase tb(c.rate);
        EXPECT_EQ(text(c.frame, tb, false), c.nonDrop) << "rate " << c.rate << " frame " << c.frame;
        EXPECT_EQ(text(c.frame, tb, true), c.drop) << "rate " << c.rate << " frame " << c.frame << " drop";
    }
}

TEST(ORVUTimeCode, HighRatesWithoutStandardFormatCountEveryFrame)
{
    struct Case
    {
        ORVU_FrameRate rate;
        uint32_t frame;
        const char* nonDrop;
        const char* drop;
    };
    // Without halving, the skip grows with the full rate: 4 numbers at 59.94, 3 at 50 and 8 at
    // 119.88/120 fps. At 50 fps, count 3001 is one frame past the minute, so it reads ;04 with
    // drop-frame. An hour at 59.94 is 6 x (36000 - 36) = 215784 frames.
    const Case cases[] = {
        {ORVU_FrameRate_5994, 3600, "00:01:00:00", "00:01:00;04"},
        {ORVU_FrameRate_5994, 3599, "00:00:59:59", "00:00:59;59"},
        {ORVU_FrameRate_5994, 215784, "00:59:56:24", "01:00:00;00"},
        {ORVU_FrameRate_5000, 3001, "00:01:00:01", "00:01:00;04"},
        {ORVU_FrameRate_12000, 7200, "00:01:00:00", "00:01:00;08"},
        {ORVU_FrameRate_4800, 2879, "00:00:59:47", "00:00:59;47"},
    };
    for (const Case& c : cases) {
        const ORVUTimeBase tb(c.rate);
        EXPECT_EQ(text(c.frame, tb, false, false), c.nonDrop) << c.rate << " " << c.frame;
        EXPECT_EQ(text(c.frame, tb, true, false), c.drop) << c.rate << " " << c.frame;
    }
}

TEST(ORVUTimeCode, FieldsToCount)
{
    const ORVUTimeBase ntsc(ORVU_FrameRate_2997);
    EXPECT_EQ(frameOf(0, 1, 0, 2, ntsc, true), 1800u);
    EXPECT_EQ(frameOf(0, 1, 0, 0, ntsc, true), 1800u);  // frames 0 and 1 of such a second read as 2
    EXPECT_EQ(frameOf(0, 1, 0, 1, ntsc, true), 1800u);
    EXPECT_EQ(frameOf(0, 10, 0, 0, ntsc, true), 17982u);
    EXPECT_EQ(frameOf(1, 0, 0, 0, ntsc, true), 107892u);
    EXPECT_EQ(frameOf(0, 1, 0, 0, ntsc, false), 1800u);
    EXPECT_EQ(frameOf(0, 75, 0, 0, ntsc, false), 75u * 60 * 30);  // no range check

    const ORVUTimeBase hd(ORVU_FrameRate_5994);
    // With the standard format the fields are counted at 30 per second, giving 1800, and the
    // result is doubled. The full-rate object below reaches the same count from ;04, because it
    // skips four numbers.
    EXPECT_EQ(frameOf(0, 1, 0, 2, hd, true), 3600u);
    EXPECT_EQ(frameOf(0, 1, 0, 4, hd, true, false), 3600u);
    EXPECT_EQ(frameOf(0, 1, 0, 0, hd, false, false), 3600u);

    // Half a frame per second leaves no whole frame in a second to divide by. The fields must come
    // back as zeros, and they start at 9 to prove that they are written.
    const ORVUTimeBase half(1, 2);
    uint32_t h = 9, m = 9, s = 9, f = 9;
    ORVUTimeCode(12345).QueryHmsf(h, m, s, f, half, false);
    EXPECT_EQ(h + m + s + f, 0u);
    ORVUTimeCode zeroRate;
    // A non-zero count beforehand shows that SetHmsf with a zero rate stores 0 and does not leave
    // the old value.
    zeroRate.Set(77);
    zeroRate.SetHmsf(1, 2, 3, 4, ORVUTimeBase(0, 1001), false);
    EXPECT_EQ(zeroRate.QueryFrame(), 0u);
    ORVUTimeCode(77).QueryHmsf(h, m, s, f, ORVUTimeBase(30000, 0), true);
    EXPECT_EQ(h + m + s + f, 0u);
}

// Every frame of a day round-trips through the fields, at rates whose drop count is 2 or more.
TEST(ORVUTimeCode, FieldsRoundTripAcrossADay)
{
    struct Rate
    {
        ORVU_FrameRate rate;
        bool standard;
    };
    // The high rates are tested without the standard format, because halving loses the odd frame:
    // at 59.94, counts 3600 and 3601 share one text and could not both round-trip.
    const Rate rates[] = {
        {ORVU_FrameRate_2398, true}, {ORVU_FrameRate_2500, true}, {ORVU_FrameRate_2997, true},
        {ORVU_FrameRate_3000, true}, {ORVU_FrameRate_5994, false}, {ORVU_FrameRate_5000, false},
        {ORVU_FrameRate_12000, false},
    };
    for (const Rate& r : rates) {
        const ORVUTimeBase tb(r.rate);
        for (bool drop : {false, true}) {
            ORVUTimeCode probe(std::string(), tb, false, r.standard);
            uint32_t period = 0;
            {
                uint32_t h, m, s, f;
                // First count that wraps back to 00:00:00:00.
                probe.SetHmsf(24, 0, 0, 0, tb, drop);
                period = probe.QueryFrame();
                probe.QueryHmsf(h, m, s, f, tb, drop);
                EXPECT_EQ(h + m + s + f, 0u) << r.rate << (drop ? " drop" : "");
            }
            // Steps of 7 keep the run short. Since 7 shares no factor with the nominal rates used
            // here, the samples still drift through the different frame numbers of a second.
            for (uint32_t n = 0; n < period; n += 7) {
                ORVUTimeCode tc(std::string(), tb, false, r.standard);
                tc.Set(n);
                uint32_t h, m, s, f;
                tc.QueryHmsf(h, m, s, f, tb, drop);
                tc.SetHmsf(h, m, s, f, tb, drop);
                // ASSERT stops at the first mismatch, which avoids a failure message for every
                // later count.
                ASSERT_EQ(tc.QueryFrame(), n) << r.rate << (drop ? " drop " : " ") << h << ":" << m << ":" << s << ":" << f;
            }
        }
    }
}

TEST(ORVUTimeCode, ParsingTexts)
{
    const ORVUTimeBase ntsc(ORVU_FrameRate_2997);
    struct Case
    {
        const char* text;
        uint32_t frame;
        bool isDrop;
    };
    // Fields are taken from the right, so "123:45" is 123 seconds and 45 frames, and neither is
    // range-checked. The drop-frame text for ten hours is 60 x 17982 = 1078920; the same digits
    // without drop-frame give 36000 x 30 = 1080000.
    const Case cases[] = {
        {"10:00:00;00", 1078920, true},
        {"10:00:00.00", 1078920, false},  // '.' also means drop-frame to Set, not to QueryIsDropFrame
        {"10:00:00:00", 1080000, false},
        {"1:2:3:4", (3600 + 120 + 3) * 30 + 4, false},
        {"01:02:03:04", (3600 + 120 + 3) * 30 + 4, false},
        {"123:45", 123 * 30 + 45, false},
        {"9:9:1:2:3:4", (3600 + 120 + 3) * 30 + 4, false},  // everything before the fourth separator ignored
        {"", 0, false},
    };
    for (const Case& c : cases) {
        ORVUTimeCode tc(c.text, ntsc);
        EXPECT_EQ(tc.QueryFrame(), c.frame) << c.text;
        EXPECT_EQ(ORVUTimeCode::QueryIsDropFrame(c.text), c.isDrop) << c.text;
    }
    ORVUTimeCode explicitDrop;
    // The explicit argument turns on drop-frame although the text has only colons; otherwise the
    // count would be 1802.
    explicitDrop.Set("00:01:00:02", ntsc, true);
    EXPECT_EQ(explicitDrop.QueryFrame(), 1800u);
    // The length 17 keeps the embedded NUL and the text behind it in the string, so the test shows
    // that parsing ends at the NUL.
    ORVUTimeCode nul(std::string("00:00:01:00\0;junk", 17), ntsc);
    EXPECT_EQ(nul.QueryFrame(), 30u);
}

TEST(ORVUTimeCode, ParsingWithCleanup)
{
    const ORVUTimeBase ntsc(ORVU_FrameRate_2997);
    ORVUTimeCode reference("01:02:03:04", ntsc);
    ORVUTimeCode padded;
    // Surrounding blanks must not shift the fields, so the result equals the clean text's.
    padded.SetWithCleanup("  01:02:03:04  ", ntsc, false);
    EXPECT_EQ(padded, reference);

    ORVUTimeCode unchanged(555);
    unchanged.SetWithCleanup("", ntsc, true);
    EXPECT_EQ(unchanged.QueryFrame(), 555u);

    struct Case
    {
        const char* text;
        bool drop;
        const char* equivalent;
    };
    // Text without separators is reduced to its digits, the last eight are kept, and they fill the
    // fields from the right with zeros in front. So "123" is 1 second 23 frames, and "9912345678"
    // loses its leading 99. Text with separators only loses leading blanks and is then cut.
    const Case cases[] = {
        {"123", false, "00:00:01:23"},
        {"1234567", false, "01:23:45:67"},
        {"a1b2c3", false, "00:00:01:23"},
        {"9912345678", false, "12:34:56:78"},
        {"100", true, "00:00:01;00"},
        {"\t01:02:03;04 and more", false, "01:02:03;04"},  // cut to 11 characters
    };
    for (const Case& c : cases) {
        ORVUTimeCode cleaned;
        cleaned.SetWithCleanup(c.text, ntsc, c.drop);
        EXPECT_EQ(cleaned.QueryFrame(), ORVUTimeCode(c.equivalent, ntsc).QueryFrame()) << c.text;
    }
}

TEST(ORVUTimeCode, StringBufferForm)
{
    const ORVUTimeBase pal(ORVU_FrameRate_2500);
    char buffer[16];
    // The filler shows how far QueryString writes: 11 characters and the terminator occupy bytes 0
    // to 11, so byte 12 must still be 'x'.
    std::memset(buffer, 'x', sizeof(buffer));
    ORVUTimeCode((3600 + 120 + 3) * 25 + 4).QueryString(buffer, pal, false);
    EXPECT_STREQ(buffer, "01:02:03:04");
    EXPECT_EQ(buffer[12], 'x');
    EXPECT_EQ(ORVUTimeCode::QueryStringSize(), 12);

    // A frame number of 100 or more prints three digits; the buffer form cuts at 11.
    const ORVUTimeBase fast(ORVU_FrameRate_12000);
    ORVUTimeCode big(std::string(), fast, false, false);
    big.Set(119);
    std::string full;
    big.QueryString(full, fast, false);
    EXPECT_EQ(full, "00:00:00:119");
    big.QueryString(buffer, fast, false);
    EXPECT_STREQ(buffer, "00:00:00:11");
}

TEST(ORVUTimeCode, BcdAndRp188)
{
    const ORVUTimeBase ntsc(ORVU_FrameRate_2997);
    ORVUTimeCode tc("12:34:56;28", ntsc);
    char bytes[4];
    tc.QuerySMPTEString(bytes, ntsc, true);
    // The bytes are BCD in the order frames, seconds, minutes, hours. The first is 0x28 for the
    // frames plus 0x40 as the drop-frame mark, giving 0x68.
    EXPECT_EQ(std::memcmp(bytes, "\x68\x56\x34\x12", 4), 0);
    ORVUTimeCode back;
    // No drop argument is passed: the mark in the frames byte decides, and the count would differ
    // if it were lost.
    back.SetSMPTEString(bytes, ntsc);
    EXPECT_EQ(back, tc);
    EXPECT_EQ(ORVUTimeCode::QuerySMPTEStringSize(), 4);

    // 01:02:03:04 non-drop in RP188 words.
    const uint32_t low = (0u << 24) | (3u << 16) | (0u << 8) | 4u;
    // Each word holds BCD digits in separate bytes, units below tens: frames then seconds in the
    // low word, minutes then hours in the high word.
    const uint32_t high = (0u << 24) | (1u << 16) | (0u << 8) | 2u;
    ORVUTimeCode fromRp188;
    fromRp188.SetRP188(0, low, high, ntsc);
    EXPECT_EQ(fromRp188.QueryFrame(), uint32_t((3600 + 120 + 3) * 30 + 4));
    EXPECT_FALSE(ORVUTimeCode::QueryIsRP188DropFrame(0, low, high));
    // Bit 10 of the low word, just above the frame tens, is the drop-frame flag.
    EXPECT_TRUE(ORVUTimeCode::QueryIsRP188DropFrame(0, low | (1u << 10), high));

    // 50 fps, full-rate count: frame tens 1, units 2, high-word field bit set -> 12 x 2 + 1.
    const ORVUTimeBase fifty(ORVU_FrameRate_5000);
    ORVUTimeCode fullRate(std::string(), fifty, false, false);
    // Bit 27 marks the second frame of a pair. At 50 fps it is read from the high word, while the
    // 59.94 case below finds it in the low word: 5 x 2 + 1 = 11.
    fullRate.SetRP188(0, (1u << 8) | 2u, 1u << 27, fifty);
    EXPECT_EQ(fullRate.QueryFrame(), 25u);
    // Standard format at 50: the frame number is used unchanged and the count doubled.
    ORVUTimeCode standard;
    standard.SetRP188(0, (1u << 8) | 2u, 1u << 27, fifty);
    EXPECT_EQ(standard.QueryFrame(), 24u);
    // 59.94 full rate takes the field bit from the low word.
    const ORVUTimeBase hd(ORVU_FrameRate_5994);
    ORVUTimeCode hdFull(std::string(), hd, false, false);
    hdFull.SetRP188(0, (1u << 27) | 5u, 0, hd);
    EXPECT_EQ(hdFull.QueryFrame(), 11u);

    uint32_t dbb = 1, l = 1, h = 1;
    tc.QueryRP188(dbb, l, h, ntsc, false);
    EXPECT_EQ(dbb + l + h, 0u);
    uint32_t only = 5;
    // The pointer form accepts null for words the caller does not want.
    tc.QueryRP188(nullptr, &only, nullptr, ntsc, false);
    EXPECT_EQ(only, 0u);
}

TEST(ORVUTimeCode, ArithmeticAndComparison)
{
    ORVUTimeCode a(10), b(25);
    // Subtraction stops at 0 instead of wrapping, with a time code or an int on the right.
    // Addition does wrap at 32 bits: 4294967295 + 2 gives 1.
    EXPECT_EQ((a - b).QueryFrame(), 0u);
    EXPECT_EQ((b - a).QueryFrame(), 15u);
    EXPECT_EQ((ORVUTimeCode(4294967295u) + ORVUTimeCode(2)).QueryFrame(), 1u);
    EXPECT_EQ((a + 5).QueryFrame(), 15u);
    EXPECT_EQ((a - 20).QueryFrame(), 0u);
    ORVUTimeCode c = a;
    c += b;
    c -= 5;
    EXPECT_EQ(c.QueryFrame(), 30u);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a == 10);
    EXPECT_TRUE(a != 11);
    EXPECT_TRUE(a < -1);  // an int operand compares as unsigned
    EXPECT_FALSE(a > -1);

    // Equality ignores the standard-format flag; + keeps the left operand's flag.
    const ORVUTimeBase hd(ORVU_FrameRate_5994);
    ORVUTimeCode flagClear(std::string(), hd, false, false);
    flagClear.Set(10);
    // a was built with the default flag and flagClear without the standard format, yet equal
    // counts make them equal.
    EXPECT_EQ(flagClear, a);
    const ORVUTimeCode sum = flagClear + 3590;
    std::string out;
    sum.QueryString(out, hd, false);
    EXPECT_EQ(out, "00:01:00:00");
}

}  // namespace
