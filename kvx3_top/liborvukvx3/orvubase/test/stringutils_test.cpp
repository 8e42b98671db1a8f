/*
 * Checks the string helpers mostly by tables of inputs and expected results, with edge cases such
 * as empty text next to ordinary ones. Where narrow and wide versions exist, the prefix and split
 * tests convert the same rows with string_to_wstring and run them again. Some results differ from
 * what the standard library does: number parsing returns a value instead of throwing, and a text
 * does not count as ending with itself. Callers may depend on these results, so a changed row
 * means changed behaviour.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvustringutils.h"

namespace {

using Strings = std::vector<std::string>;

TEST(StringUtils, PrefixAndSuffixTests)
{
    struct Case
    {
        const char* text;
        const char* affix;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"abc", "abc", true, false},  // a text does not end with itself
        {"abc", "bc", false, true},
        {"abc", "ab", true, false},
        {"abc", "", true, true},
        {"", "", true, false},
        {"ab", "abc", false, false},
        {"", "a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orvu::starts_with(std::string(c.text), std::string(c.affix)), c.starts) << c.text << "|" << c.affix;
        EXPECT_EQ(orvu::ends_with(std::string(c.text), std::string(c.affix)), c.ends) << c.text << "|" << c.affix;
        // The same row is run again as wide text, so both versions must agree.
        std::wstring wt, wa;
        orvu::string_to_wstring(c.text, wt);
        orvu::string_to_wstring(c.affix, wa);
        EXPECT_EQ(orvu::starts_with(wt, wa), c.starts);
        EXPECT_EQ(orvu::ends_with(wt, wa), c.ends);
    }
    // The single-character forms differ on empty text: ends_with answers true and starts_with
    // false.
    EXPECT_TRUE(orvu::ends_with(std::string(), 'x'));
    EXPECT_FALSE(orvu::starts_with(std::string(), 'x'));
    EXPECT_TRUE(orvu::starts_with(std::string("xy"), 'x'));
    EXPECT_TRUE(orvu::ends_with(std::string("xy"), 'y'));
    EXPECT_FALSE(orvu::ends_with(std::string("xy"), 'x'));
    EXPECT_TRUE(orvu::ends_with(std::wstring(), L'x'));
}

TEST(StringUtils, ReplaceCaseAndStrip)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // Replaced text is not searched again, so "aaa" with a to aa ends at six letters instead of
    // growing for ever. An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a-b-c", "-", "", "abc"},
        {"abc", "", "x", "abc"},
        {"hello world", "o", "0", "hell0 w0rld"},
        {"\\\\a\\b", "\\", "/", "//a/b"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(orvu::replace(text, c.search, c.replacement), c.result);
    }

    std::string mixed = "MiXeD 09_z";
    EXPECT_EQ(orvu::lower(mixed), "mixed 09_z");
    EXPECT_EQ(orvu::upper(mixed), "MIXED 09_Z");

    struct StripCase
    {
        const char* text;
        const char* l;
        const char* r;
        const char* both;
    };
    // Blanks inside the text stay, and text made up of whitespace alone becomes empty from either
    // side.
    const StripCase strips[] = {
        {" \t a b \r\n", "a b \r\n", " \t a b", "a b"},
        {"\t \t  ", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const StripCase& c : strips) {
        // Three separate strings, so the result of one strip cannot feed into the next.
        std::string l = c.text, r = c.text, both = c.text;
        EXPECT_EQ(orvu::lstrip(l, orvu::WHITESPACE), c.l);
        EXPECT_EQ(orvu::rstrip(r, orvu::WHITESPACE), c.r);
        EXPECT_EQ(orvu::strip(both, orvu::WHITESPACE), c.both);
    }
}

TEST(StringUtils, NumberParsing)
{
    struct Case
    {
        const char* text;
        int base;
        int64_t value;
        size_t index;
    };
    // The index is the number of characters used, leading blanks included: "  42abc" gives 42 and
    // 4. Base 0 goes by the prefix, so 0x10 is 16 and 010 is 8. Without digits both value and
    // index are 0. A number too large is held at INT64_MAX with all 20 digits used.
    const Case cases[] = {
        {"0x1F", 16, 31, 4}, {"xyz", 10, 0, 0},     {"  42abc", 10, 42, 4}, {"-17", 10, -17, 3},
        {"0x10", 0, 16, 4},  {"010", 0, 8, 3},       {"", 10, 0, 0},
        {"99999999999999999999", 10, INT64_MAX, 20},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so an index that was never written is noticed.
        size_t index = 99;
        EXPECT_EQ(orvu::stol(c.text, &index, c.base), c.value) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
    size_t index = 0;
    EXPECT_EQ(orvu::stoi("123", &index), 123);
    EXPECT_EQ(orvu::stoul("ff", &index, 16), 255u);
    EXPECT_EQ(orvu::stoull("18446744073709551615", &index), UINT64_MAX);
    // One blank and the five characters of 2.5e3 make an index of 6; parsing stops at the x.
    EXPECT_DOUBLE_EQ(orvu::stod(" 2.5e3x", &index), 2500.0);
    EXPECT_EQ(index, 6u);
    // The index pointer may be null when the caller does not need it.
    EXPECT_FLOAT_EQ(orvu::stof("0.25", nullptr), 0.25f);
    EXPECT_EQ(orvu::stold("1.5", nullptr), 1.5L);
    EXPECT_EQ(orvu::stod("nope", &index), 0.0);
    EXPECT_EQ(index, 0u);
}

TEST(StringUtils, NumberFormatting)
{
    EXPECT_EQ(orvu::to_string(true), "true");
    EXPECT_EQ(orvu::to_string(false), "false");
    EXPECT_EQ(orvu::to_string(-7), "-7");
    EXPECT_EQ(orvu::to_string(1234567L), "1234567");
    EXPECT_EQ(orvu::to_string(-9000000000LL), "-9000000000");
    EXPECT_EQ(orvu::to_string(4000000000u), "4000000000");
    EXPECT_EQ(orvu::to_string(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(orvu::to_string(2.0), "2.000000");
    EXPECT_EQ(orvu::to_string(1.5f), "1.500000");
    EXPECT_EQ(orvu::to_string(-0.25), "-0.250000");
    // Floating-point values are written in fixed notation with six decimals, so large ones come
    // out in full and never with an exponent.
    EXPECT_EQ(orvu::to_string(1e20), "100000000000000000000.000000");
    EXPECT_EQ(orvu::to_string(3.25L), "3.250000");
}

TEST(StringUtils, Utf8RoundTripAndInvalidText)
{
    // Characters of 1, 2, 3 and 4 bytes, ten bytes in all, become four wide characters. The last,
    // 0x1F3A5, needs a wchar_t wider than 16 bits, as on Linux.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5";  // a, e-acute, euro, film camera
    std::wstring wide;
    ASSERT_TRUE(orvu::string_to_wstring(utf8, wide));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(uint32_t(wide[1]), 0xE9u);
    EXPECT_EQ(uint32_t(wide[2]), 0x20ACu);
    EXPECT_EQ(uint32_t(wide[3]), 0x1F3A5u);
    std::string back;
    ASSERT_TRUE(orvu::wstring_to_string(wide, back));
    EXPECT_EQ(back, utf8);

    const char* invalid[] = {
        "\xC3",              // truncated
        "\xE2\x82",          // truncated
        "\x80",              // lone continuation
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "ok\xFF",
    };
    for (const char* text : invalid) {
        // The preset text shows that a failed conversion throws without touching the output.
        std::wstring out = L"keep";
        EXPECT_THROW(orvu::string_to_wstring(text, out), std::range_error) << text;
        EXPECT_EQ(out, L"keep");
    }
    // The other direction refuses the first surrogate and the first value past U+10FFFF.
    for (uint32_t cp : {0xD800u, 0x110000u}) {
        std::string out = "keep";
        EXPECT_THROW(orvu::wstring_to_string(std::wstring(1, wchar_t(cp)), out), std::range_error);
        EXPECT_EQ(out, "keep");
    }
}

TEST(StringUtils, BoundedCopies)
{
    char buffer[8];
    EXPECT_FALSE(orvu::string_to_cstring("abc", nullptr, 8));
    EXPECT_FALSE(orvu::string_to_cstring("abc", buffer, 0));
    std::memset(buffer, 'x', sizeof(buffer));
    // With room for one byte just the terminator is written, and the byte after it stays as it
    // was.
    EXPECT_TRUE(orvu::string_to_cstring("abc", buffer, 1));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    // Ten characters into eight bytes are cut to seven plus the terminator, and the call still
    // returns true.
    EXPECT_TRUE(orvu::string_to_cstring("abcdefghij", buffer, 8));
    EXPECT_STREQ(buffer, "abcdefg");
    // The length comes from the string object, so a zero byte in the middle does not end the copy.
    EXPECT_TRUE(orvu::string_to_cstring(std::string("a\0b", 3), buffer, 8));
    EXPECT_EQ(std::memcmp(buffer, "a\0b\0", 4), 0);

    char target[6];
    std::memset(target, 'x', sizeof(target));
    // The third argument limits the characters taken and the fourth is the room in the target. Ten
    // characters into room for 4 give 012 and a terminator.
    EXPECT_EQ(orvu::safer_strncpy(target, "0123456789", 10, 4), target);
    EXPECT_EQ(std::memcmp(target, "012\0xx", 6), 0);

    std::memset(target, 'x', sizeof(target));
    // Here the character limit is the smaller one: two characters, then the terminator, and the
    // rest is untouched.
    orvu::safer_strncpy(target, "0123456789", 2, 4);
    EXPECT_EQ(std::memcmp(target, "01\0xxx", 6), 0);

    std::memset(target, 'x', sizeof(target));
    orvu::safer_strncpy(target, "ab", 5, 6);  // short source: zero fill up to n, then terminator
    EXPECT_EQ(std::memcmp(target, "ab\0\0\0\0", 6), 0);

    std::memset(target, 'x', sizeof(target));
    // No room means nothing is written, not even a terminator.
    orvu::safer_strncpy(target, "ab", 5, 0);
    EXPECT_EQ(target[0], 'x');
    EXPECT_EQ(orvu::safer_strncpy(nullptr, "ab", 2, 4), nullptr);
}

TEST(StringUtils, JoinAndSplit)
{
    EXPECT_EQ(orvu::join(Strings{"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(orvu::join(Strings{}, ", "), "");
    EXPECT_EQ(orvu::join(Strings{"solo"}, "-"), "solo");
    // Joining follows the container's own order, and a set is sorted, hence a/m/z.
    EXPECT_EQ(orvu::join(std::set<std::string>{"z", "a", "m"}, "/"), "a/m/z");

    struct CharCase
    {
        const char* text;
        Strings fields;
    };
    // Splitting at a character gives no fields for empty text. Otherwise there is one field more
    // than there are separators, so "a,b," ends with an empty one.
    const CharCase charCases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {",a", {"", "a"}},
    };
    for (const CharCase& c : charCases) {
        // An old entry in the output must be gone afterwards: split replaces the contents and does
        // not append.
        Strings parts = {"stale"};
        orvu::split(c.text, ',', parts);
        EXPECT_EQ(parts, c.fields) << c.text;
        EXPECT_EQ(orvu::split(c.text, ','), c.fields) << c.text;
        std::wstring wide;
        orvu::string_to_wstring(c.text, wide);
        EXPECT_EQ(orvu::split(wide, L',').size(), c.fields.size()) << c.text;
    }

    struct TextCase
    {
        const char* text;
        const char* delimiter;
        Strings fields;
    };
    // Splitting at a string differs for empty text, which gives one empty field rather than none.
    const TextCase textCases[] = {
        {"", "::", {""}},
        {"a::b", "::", {"a", "b"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"::", "::", {"", ""}},
        {"a:b", "::", {"a:b"}},
        {"whole text", "", {"whole text"}},  // empty delimiter: the whole text
        {"", "", {""}},
    };
    for (const TextCase& c : textCases) {
        EXPECT_EQ(orvu::split(std::string(c.text), std::string(c.delimiter)), c.fields) << c.text;
        std::wstring wt, wd;
        orvu::string_to_wstring(c.text, wt);
        orvu::string_to_wstring(c.delimiter, wd);
        // The wide version is compared by number of fields, not by their contents.
        EXPECT_EQ(orvu::split(wt, wd).size(), c.fields.size()) << c.text;
    }
}

}  // namespace
