// Text forms of auto-circulate frame ranges and SMPTE line numbers.
#include "kvx3acframerange.h"
#include "kvx3formatdescriptor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks how frame ranges are read from text and printed, and how SMPTE line numbers are shown. A
// range is either a bare count or a first and last frame, and the two forms use different fields,
// with the unused ones left at zero. Parsing returns an empty string on success and a message
// otherwise. Malformed text leaves an empty count-only range, whereas well-formed text in the
// wrong order keeps the numbers it parsed. Printing turns invalid ranges into a marker, or into
// nothing in the short form.
TEST(ACFrameRange, ParsesTheThreeShapes)
{
    struct Row
    {
        const char* text;
        const char* message;
        bool countOnly;
        uint16_t count, first, last;
    };
    // In count@first the last frame is first + count - 1, so 10@5 ends at 14. 0@5 therefore ends
    // at 4, before its start, and 2@65535 wraps past 16 bits to 0; both are caught by the same
    // order check. Values are limited to 65535, and the row with leading zeros shows that too many
    // digits are refused even when the number is small.
    const Row rows[] = {
        {"12", "", true, 12, 0, 0},
        {" 12 ", "", true, 12, 0, 0},
        {"5-10", "", false, 0, 5, 10},
        {"10@5", "", false, 0, 5, 14},
        {"0@5", "First frame past last frame", false, 0, 5, 4},
        {"10-5", "First frame past last frame", false, 0, 10, 5},
        {"0", "First frame past last frame", true, 0, 0, 0},
        {"", "Frame count/range not specified", true, 0, 0, 0},
        {"5-", "Expected unsigned decimal integer value", true, 0, 0, 0},
        {"-5", "Expected unsigned decimal integer value", true, 0, 0, 0},
        {"5-6-7", "More than 2 frame count/range values parsed", true, 0, 0, 0},
        {"5@6-7", "'@' and '-' cannot both be specified", true, 0, 0, 0},
        {"x", "Non-digit character encountered in 'x'", true, 0, 0, 0},
        {"\t1 2", "Non-digit character encountered in '1 2'", true, 0, 0, 0},
        {"70000", "Value out of range in '70000'", true, 0, 0, 0},
        {"000000000012", "Value out of range in '000000000012'", true, 0, 0, 0},
        {"65535", "", true, 65535, 0, 0},
        {"2@65535", "First frame past last frame", false, 0, 65535, 0},
    };
    for (const Row& r : rows)
    {
        // Starting from 3 to 9 shows that each parse replaces the old contents, including when it
        // fails.
        KVX3ACFrameRange range(3, 9);
        EXPECT_EQ(range.setFromString(r.text), r.message) << r.text;
        EXPECT_EQ(range.isCountOnly, r.countOnly) << r.text;
        EXPECT_EQ(range.frameCount, r.count) << r.text;
        EXPECT_EQ(range.firstFrame, r.first) << r.text;
        EXPECT_EQ(range.lastFrame, r.last) << r.text;
    }
}

TEST(ACFrameRange, Text)
{
    EXPECT_EQ(KVX3ACFrameRange(12).toString(), "12 frames (auto-allocated)");
    EXPECT_EQ(KVX3ACFrameRange(12).toString(true), "12");
    EXPECT_EQ(KVX3ACFrameRange(0).toString(), "<invalid>");
    EXPECT_EQ(KVX3ACFrameRange(0).toString(true), "");
    // The part in brackets is the same range as count@first, counting both ends: 10 - 5 + 1 = 6.
    EXPECT_EQ(KVX3ACFrameRange(5, 10).toString(), "Frames 5-10 (6@5)");
    EXPECT_EQ(KVX3ACFrameRange(5, 10).toString(true), "5-10");
    EXPECT_EQ(KVX3ACFrameRange(10, 5).toString(), "<invalid>");
    EXPECT_EQ(KVX3ACFrameRange(10, 5).toString(true), "");
}

TEST(SmpteLineNumber, PrintAndLineNames)
{
    struct Row
    {
        uint32_t first, second;
        bool top;
        KVX3Standard standard;
        const char* text;
    };
    // The (top) mark goes to whichever line belongs to the top field. An invalid standard or a
    // first line of zero makes the whole object invalid, and none of its numbers are printed.
    const Row rows[] = {
        {21, 584, true, KVX3_STANDARD_1080, "SMPTELineNumber(1st=21(top), 2nd=584, std=KVX3_STANDARD_1080)"},
        {21, 283, false, KVX3_STANDARD_525, "SMPTELineNumber(1st=21, 2nd=283(top), std=KVX3_STANDARD_525)"},
        {21, 584, true, KVX3_STANDARD_INVALID, "INVALID SMPTELineNumber(INVALID)"},
        {0, 584, true, KVX3_STANDARD_1080, "INVALID SMPTELineNumber(INVALID)"},
    };
    for (const Row& r : rows)
    {
        KVX3SmpteLineNumber n(r.standard);
        // The members are overwritten after construction, so the text is checked against chosen
        // values instead of the standard's defaults.
        n.mFirstActiveLine = r.first;
        n.mSecondActiveLine = r.second;
        n.mFirstFieldTop = r.top;
        std::ostringstream out;
        out << n;
        EXPECT_EQ(out.str(), r.text);
    }

    const KVX3SmpteLineNumber hd(KVX3_STANDARD_1080);
    // The offset is added to the first active line of the chosen field: field 1 starts at 21, and
    // 3 lines into field 2 gives 584 + 3 = 587. Without a valid field the offset is printed as it
    // stands.
    EXPECT_EQ(hd.PrintLineNumber(0, KVX3_FIELD0), "F1 L21");
    EXPECT_EQ(hd.PrintLineNumber(3, KVX3_FIELD1), "F2 L587");
    EXPECT_EQ(hd.PrintLineNumber(3, KVX3_FIELD_INVALID), "L3");
    // A progressive standard has only one field, so the F prefix is dropped.
    const KVX3SmpteLineNumber p720(KVX3_STANDARD_720);
    EXPECT_EQ(p720.PrintLineNumber(0, KVX3_FIELD0), "L26");
}

} // namespace
