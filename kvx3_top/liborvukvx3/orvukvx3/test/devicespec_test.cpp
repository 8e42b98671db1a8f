// Device specification parser and the text dictionary: results, query parameters, errors
// with their caret, the information string; the well-formed remote forms against Python's
// own URL reading.
#include <gtest/gtest.h>

#include <sstream>

#include "kvx3nubaccess.h"
#include "pythonpeer.h"

namespace {

// One row of the table test: a text to parse and what the parser must report for it. The pointers
// refer to string literals, so a row owns no memory. Null is allowed in results alone: the test
// dereferences error without a check and also hands spec over as it is.
struct SpecCase
{
    const char* spec;
    // Results as "Key=value" joined by spaces (the compact print; null: checked apart), the
    // error ("" for none) and the position.
    const char* results;
    const char* error;
    size_t position;
};

// The comparisons are on exact text, so the stored spelling matters as well as the meaning:
// "0x10922400" must come back upper-cased, and a port stays a string. A hexadecimal serial is read
// two digits per character, so 0x4142434445464748 gives 0x41 'A', 0x42 'B' and so on up to 'H'.
const SpecCase kSpecCases[] = {
    {"3", "DeviceIndex=3 Scheme=kvx3local", "", 1},
    {"kvx3local://3", "DeviceIndex=3 Scheme=kvx3local", "", 13},
    {"0012", "DeviceIndex=012 Scheme=kvx3local", "", 4},
    {"000", "DeviceIndex=0 Scheme=kvx3local", "", 3},
    {"123", "DeviceIndex=123 Scheme=kvx3local", "", 3},
    {"12345678", "DeviceSerial=12345678 Scheme=kvx3local", "", 8},
    {"kvx3local://12345678", "DeviceSerial=12345678 Scheme=kvx3local", "", 20},
    {"kvx3abcd://host", "DeviceSerial=kvx3abcd Scheme=kvx3local", "", 8},
    {"ABCD-123", "DeviceSerial=ABCD-123 Scheme=kvx3local", "", 8},
    {"ABCD 123", "DeviceSerial='ABCD 123' Scheme=kvx3local", "", 8},
    {"ABCD_123", "", "Invalid local device specification", 0},
    {"0x4142434445464748", "DeviceSerial=ABCDEFGH Scheme=kvx3local", "", 18},
    {"0x0041424344454647", nullptr, "Illegal serial number character '?' (0x00)", 3},
    {"0X10922400", "DeviceID=0X10922400 Scheme=kvx3local", "", 10},
    {"0x10922400", "DeviceID=0X10922400 Scheme=kvx3local", "", 10},
    {"0x12345678", "DeviceIndex=0 Scheme=kvx3local", "", 1},
    {"kvx3local://", "", "Invalid local device specification", 12},
    {"kvx3local:/3", "DeviceSerial=kvx3local Scheme=kvx3local", "", 9},
    {"abc://host", "", "Unsupported scheme 'abc'", 3},
    {"KVX3NUB://host", "Host=host Scheme=kvx3nub", "", 14},
    {"kvx3nub://host:", "", "Bad host address or port number", 15},
    {"kvx3nub://:7", "", "Bad host address or port number", 10},
    {"kvx3nub://host:0080", "Host=host Port=080 Scheme=kvx3nub", "", 19},
    {"kvx3nub://10.0.0.5:7000/a1/b2?gain=12&mode=fast",
     "Host=10.0.0.5 Port=7000 Query=?gain=12&mode=fast ResourcePath=/a1/b2 Scheme=kvx3nub", "", 47},
    {"kvx3nub://host/a1/", "Host=host ResourcePath=/a1/ Scheme=kvx3nub", "", 18},
    {"kvx3nub://host?k1=a&k1=b", "Host=host Query=?k1=a&k1=b Scheme=kvx3nub", "", 24},
    {"kvx3nub://host?k1=v&x", "Host=host Query=?k1=v Scheme=kvx3nub", "Extra character(s) at 19", 19},
    {"kvx3nub://10abc.lan", "Host=10 Scheme=kvx3nub", "Extra character(s) at 12", 12},
    // One-character labels belong to the host: the whole name is kept.
    {"kvx3nub://ab.c", "Host=ab.c Scheme=kvx3nub", "", 14},
    {"kvx3nub://a.example", "Host=a.example Scheme=kvx3nub", "", 19},
    {"kvx3loopback://localhost?index=0", "Host=localhost Query=?index=0 Scheme=kvx3loopback", "", 32},
    {"kvx3nub://300.1.2.3.4", "Host=300.1.2.3.4 Scheme=kvx3nub", "", 21},
};

// Turns a dictionary into one string that can be compared. Entries come out in key order whatever
// order they were inserted in, so the expected texts must list their keys sorted.
std::string compact(const KVX3Dictionary& d)
{
    std::ostringstream oss;
    d.Print(oss, true);
    return oss.str();
}

}  // namespace

TEST(DeviceSpecParser, TableOfSpecifications)
{
    for (const SpecCase& c : kSpecCases)
    {
        // The rows share the same assertions, so the trace is what tells which specification
        // failed.
        SCOPED_TRACE(c.spec);
        const KVX3DeviceSpecParser parser(c.spec);
        if (*c.error)
        {
            // A fatal check, because front() on an empty error list would be undefined.
            ASSERT_EQ(parser.Errors().size(), 1u);
            EXPECT_EQ(parser.Errors().front(), c.error);
        }
        else
        {
            // The streamed front() is evaluated when the expectation fails, and then the list has
            // at least one entry.
            EXPECT_TRUE(parser.Errors().empty()) << parser.Errors().front();
        }
        // The row with null results yields a serial that begins with a zero byte. A C string would
        // end right there, so that value is compared in the next test with an explicit length.
        if (c.results)
        {
            EXPECT_EQ(compact(parser.Results()), c.results);
        }
        EXPECT_EQ(parser.Position(), c.position);
    }
}

TEST(DeviceSpecParser, SerialErrorKeepsItsResultsAndQueryParamsAreKept)
{
    const KVX3DeviceSpecParser bad("0x0041424344454647");
    // The length 8 is needed: without it the string constructor would stop at the leading zero
    // byte and give an empty string.
    EXPECT_EQ(bad.Results().valueForKey("DeviceSerial"), std::string("\0ABCDEFG", 8));
    EXPECT_EQ(bad.Results().valueForKey("Scheme"), "kvx3local");
    // The rejected serial stays readable as text, but its numeric form is 0.
    EXPECT_EQ(bad.DeviceSerial(), 0u);

    const KVX3DeviceSpecParser remote("kvx3nub://10.0.0.5:7000/a1/b2?gain=12&mode=fast");
    EXPECT_EQ(compact(remote.QueryParams()), "gain=12 mode=fast");
    // The argument chooses whether the leading slash is dropped.
    EXPECT_EQ(remote.Resource(true), "a1/b2");
    EXPECT_EQ(remote.Resource(false), "/a1/b2");
    // A repeated key keeps its last value here, while the Query entry of the results still holds
    // the text with both.
    EXPECT_EQ(compact(KVX3DeviceSpecParser("kvx3nub://host?k1=a&k1=b").QueryParams()), "k1=b");

    // An empty text is not an error: it gives no results and no message.
    const KVX3DeviceSpecParser empty("");
    EXPECT_TRUE(empty.Results().empty());
    EXPECT_TRUE(empty.Errors().empty());
    std::ostringstream none;
    empty.PrintErrors(none);
    EXPECT_EQ(none.str(), "0 errors");
}

TEST(DeviceSpecParser, AccessorsAndInformationString)
{
    EXPECT_EQ(KVX3DeviceSpecParser("3").InfoString(), "local device 3");
    EXPECT_EQ(KVX3DeviceSpecParser("kvx3local://3").DeviceIndex(), 3);
    EXPECT_EQ(KVX3DeviceSpecParser("0X10922400").DeviceID(), KVX3DeviceID(0x10922400));
    // The ID is printed in decimal: 0x10922400 is 278012928.
    EXPECT_EQ(KVX3DeviceSpecParser("0X10922400").InfoString(), "local device ID '278012928'");
    // "12345678" read as the serial number's eight bytes, first character lowest.
    EXPECT_EQ(KVX3DeviceSpecParser("12345678").DeviceSerial(), 0x3837363534333231ull);
    EXPECT_EQ(KVX3DeviceSpecParser("12345678").InfoString(),
              "local device serial '" + std::to_string(0x3837363534333231ull) + "'");
    EXPECT_EQ(KVX3DeviceSpecParser("kvx3nub://h1:7000/a1?x1=2").InfoString(),
              "device host 'h1' port 7000 resource '/a1' query '?x1=2'");

    std::ostringstream dumped;
    // The information string comes first, then the table. Its rules are as wide as the longest key
    // ("Scheme", 6) and the longest value ("kvx3nub", 7), and shorter keys are padded on the left.
    KVX3DeviceSpecParser("kvx3nub://h1:7000").Print(dumped, true);
    EXPECT_EQ(dumped.str(),
              "device host 'h1' port 7000\n------   -------\n  Host : h1\n  Port : 7000\nScheme : kvx3nub");
}

TEST(DeviceSpecParser, PrintErrorsPutsTheCaretUnderTheFault)
{
    std::ostringstream text;
    // The caret is indented by the parser's position: 12 spaces here, one past the last character,
    // because the fault is what is absent after the slashes.
    KVX3DeviceSpecParser("kvx3local://").PrintErrors(text);
    EXPECT_EQ(text.str(), "1 error:\nkvx3local://\n            ^\nInvalid local device specification");
    std::ostringstream scheme;
    // Position 3 puts the caret under the colon that ends the unknown scheme.
    KVX3DeviceSpecParser("abc://host").PrintErrors(scheme);
    EXPECT_EQ(scheme.str(), "1 error:\nabc://host\n   ^\nUnsupported scheme 'abc'");
}

TEST(DeviceSpecParser, CharacterClasses)
{
    EXPECT_TRUE(KVX3DeviceSpecParser::IsSupportedScheme("kvx3nub"));
    EXPECT_FALSE(KVX3DeviceSpecParser::IsSupportedScheme("KVX3nub"));
    EXPECT_TRUE(KVX3DeviceSpecParser::IsLetter('_', true));
    EXPECT_FALSE(KVX3DeviceSpecParser::IsLetter('_'));
    EXPECT_FALSE(KVX3DeviceSpecParser::IsLegalSerialNumChar('-'));
    EXPECT_TRUE(KVX3DeviceSpecParser::IsHexDigit('f'));
    EXPECT_FALSE(KVX3DeviceSpecParser::IsHexDigit('g'));
}

// Python's urllib reads the well-formed remote texts as the parser does.
TEST(DeviceSpecParser, RemoteFormsAgreeWithPythonUrllib)
{
    // The script splits its input at white space, so a specification here must contain none. Host
    // names are in lower case because urllib's hostname is lower-cased.
    const char* specs[] = {
        "kvx3nub://10.0.0.5:7000/a1/b2?gain=12&mode=fast",
        "kvx3loopback://localhost?index=0",
        "kvx3nub://host.example.lan:80/dev1",
        "kvx3nub://ab.c?k1=a&k2=b",
        "kvx3abc://server",
    };
    std::string input, ours;
    for (const char* spec : specs)
    {
        input += std::string(spec) + "\n";
        const KVX3DeviceSpecParser parser(spec);
        ASSERT_TRUE(parser.Errors().empty()) << spec;
        const KVX3Dictionary& r = parser.Results();
        ours += r.valueForKey("Scheme") + "|" + r.valueForKey("Host") + "|" + r.valueForKey("Port") + "|" +
                r.valueForKey("ResourcePath") + "|" + compact(parser.QueryParams()) + "\n";
    }
    // Building a dict keeps the last value of a repeated key, and sorting gives the key order of
    // the compact print. "u.port or ''" turns Python's None into the empty field.
    const std::string script =
        "import sys, urllib.parse\n"
        "for line in sys.stdin.read().split():\n"
        "    u = urllib.parse.urlsplit(line)\n"
        "    q = ' '.join('%s=%s' % kv for kv in sorted(dict(urllib.parse.parse_qsl(u.query)).items()))\n"
        "    print('%s|%s|%s|%s|%s' % (u.scheme, u.hostname, u.port or '', u.path, q))\n";
    bool ok = false;
    const std::string theirs = pythonpeer::run(script, input, ok);
    ASSERT_TRUE(ok) << theirs;
    EXPECT_EQ(ours, theirs);
}

TEST(Dictionary, NumbersMergesAndPrints)
{
    struct NumberCase
    {
        const char* value;
        uint16_t expected;
    };
    // A base prefix without digits and an empty value both give the default, whereas "abc" gives
    // 0. The default of 99 is no row's real number, so the two outcomes cannot be confused.
    const NumberCase numbers[] = {
        {"0x1F", 31}, {"0X1F", 31}, {"x1F", 31}, {"o17", 15}, {"b101", 5}, {"31", 31},
        {"0x", 99},   {"b", 99},    {"", 99},    {"abc", 0},  {"65535", 65535},
        // Above 16 bits the default, not a cut-off number (70000 would read as 4464).
        {"70000", 99}, {"0x10000", 99},
    };
    for (const NumberCase& c : numbers)
    {
        KVX3Dictionary d;
        d["Port"] = c.value;
        EXPECT_EQ(d.u16ValueForKey("Port", 99), c.expected) << c.value;
    }
    EXPECT_EQ(KVX3Dictionary().u16ValueForKey("Port", 7), 7);

    KVX3Dictionary target{{"A", "0"}, {"C", "3"}};
    const KVX3Dictionary source{{"A", "1"}, {"B", "2"}};
    // UpdateFrom changes keys that the target already has: A goes from 0 to 1, B is not added, and
    // the count is 1.
    EXPECT_EQ(target.UpdateFrom(source), 1u);
    EXPECT_EQ(target.valueForKey("A"), "1");
    // AddFrom does the opposite: A is present and is not counted, B is added.
    EXPECT_EQ(target.AddFrom(source), 1u);
    EXPECT_EQ(compact(target), "A=1 B=2 C=3");
    EXPECT_EQ(target.keys(), (std::set<std::string>{"A", "B", "C"}));

    const KVX3Dictionary table{{"Host", "h1"}, {"Port", "7000"}};
    EXPECT_EQ(table.largestKeySize(), 4u);
    EXPECT_EQ(KVX3Dictionary().largestValueSize(), 0u);
    std::ostringstream printed;
    // The table form ends without a newline after its last row.
    table.Print(printed, false);
    EXPECT_EQ(printed.str(), "----   ----\nHost : h1\nPort : 7000");
    std::ostringstream empty;
    KVX3Dictionary().Print(empty, false);
    EXPECT_EQ(empty.str(), "0 entries");
    EXPECT_EQ(compact(KVX3Dictionary{{"Host", "h1"}, {"Name", "a b"}}), "Host=h1 Name='a b'");
}
