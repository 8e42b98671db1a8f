// Bitfile header parser and bitfile reader against bitfiles written by the Python generator.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "bitfilegen.h"
#include "kvx3bitfile.h"
#include "kvx3bitfileheaderparser.h"

using bitfilegen::spec;

namespace {

// Program offset of the generator's default header: preamble, five keyed fields.
constexpr uint32_t kDefaultP = 110;

// Swaps the first "{L}" for the decimal length and returns text without the marker unchanged, so
// an empty message, which stands for a valid header, stays empty. The text is taken by value, so
// the table row is not altered, and NUL characters inside it survive.
std::string withLength(std::string text, size_t length)
{
    const std::string marker = "{L}";
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), std::to_string(length));
    return text;
}

// One row of the table. The messages are std::string rather than const char* because some hold a
// NUL character in the middle, which a C string comparison would cut off.
struct HeaderCase
{
    // Becomes the suffix of the test name, so GoogleTest requires it to be unique and made of
    // letters, digits and underscores.
    const char* name;
    // Pasted after the path in the JSON object, so quotes must already be escaped; empty keeps the
    // generator's defaults.
    const char* extra;     // generator spec members
    // Shortens just the memory handed to ParseHeader; the file on disk keeps its full size.
    uint32_t cut;          // buffer length for ParseHeader, 0 for the whole file
    int flipOffset;        // a byte to invert, -1 for none
    std::string message;      // ParseHeader message, "{L}" the buffer length; empty when valid
    std::string openMessage;  // message of Open of the whole file; "-" when not run
};

// The offsets follow from the layout: preamble in bytes 0 to 12, first key at 13, its two-byte
// length at 14 and 15, design text from 16. A cut of 15 therefore leaves half a length. Messages
// with an embedded NUL need the explicit character count, or the literal would end at the NUL. The
// sync rows add the pad to 110: 999 gives 1109, which ParseHeader accepts, and 1000 gives 1110,
// which it refuses. Open reports a missing signature at 512 for both. With pad 396 the eight sync
// bytes cover 506 to 513, so they too run past 512.
const HeaderCase kHeaderCases[] = {
    {"valid", "", 0, -1, "", ""},
    {"short12", "", 12, -1, "Failed, byte mismatch in first 13 bytes", "-"},
    {"preambleByte", "", 0, 5, "Failed, byte mismatch in first 13 bytes", "Failed, byte mismatch in first 13 bytes"},
    {"onlyPreamble", "", 13, -1, "Failed, offset 13 is past end, length=13", "-"},
    {"keyOnly", "", 14, -1, "Failed, offset 14 is past end, length=14", "-"},
    {"halfLength", "", 15, -1, "Failed fetching 2-byte segment starting at offset 14 from 15-byte header", "-"},
    {"noDesign", "", 16, -1, "Failed, offset 16 is past end, length=16", "-"},
    {"wrongFirstKey", "\"keys\": \"bbcde\"", 0, -1, "Failed at byte offset 13, expected 0x61, instead got 0x62",
     "Failed at byte offset 13, expected 0x61, instead got 0x62"},
    {"zeroDesignLength", "\"lengths\": {\"a\": 0}", 0, -1,
     "Failed fetching 0-byte segment starting at offset 16 from {L}-byte header",
     "Failed fetching 0-byte segment starting at offset 16 from 512-byte header"},
    {"sevenCharsAndNul", "\"design\": \"abcdefg\"", 0, -1, "", ""},
    {"sixCharsAndNul", "\"design\": \"abcdef\"", 0, -1, std::string("Raw design 'abcdef\0' < 8 chars", 30), "-"},
    {"noUserID", "\"design\": \"tavo_3dlut;Version=1\"", 0, -1, "", ""},
    {"userIDTooShort", "\"design\": \"tavo_3dlut;UserID=7\"", 0, -1, "UserID '7' length=1 is too small", "-"},
    {"badHexDigit", "\"design\": \"tavo_3dlut;UserID=0x12g4\"", 0, -1,
     "Bad hex digit 'g' (0x0067) in UserID '12g4'", "-"},
    {"twoEquals", "\"design\": \"tavo_3dlut;UserID=12=34\"", 0, -1, "UserID 'userid=12=34' has 2 '=' chars", "-"},
    {"twoUserIDs", "\"design\": \"tavo_3dlut;UserID=0x01;USERID=0x02\"", 0, -1,
     "Raw design 'tavo_3dlut;UserID=0x01;USERID=0x02' has multiple 'UserID' params: 'userid=0x01', "
     "'userid=0x02', ...",
     "-"},
    {"blankBeforeKey", "\"design\": \"tavo_3dlut; UserID=0x03001801\"", 0, -1, "", ""},
    {"designStartsWithSemicolon", "\"design\": \";tavo_3dlut\"", 0, -1,
     std::string("Bad design name in ';tavo_3dlut\0', offset=16, headerLength={L}", 62), "-"},
    {"dashDate", "\"date\": \"2026-03-14\"", 0, -1, "Expected '/' at 4 in '2026-03-14'", "-"},
    {"shortDate", "\"date\": \"2026\"", 0, -1, std::string("10-byte date expected, instead got 5-char '2026\0'", 49), "-"},
    {"timeWithNul", "\"time\": \"10:20:3\"", 0, -1, std::string("Expected digit at 7 in '10:20:3\0'", 33), "-"},
    {"wrongLastKey", "\"keys\": \"abcdf\"", 0, -1, "Failed at byte offset 105, expected 0x65, instead got 0x66", "-"},
    {"zeroSize", "\"size\": 0", 0, -1, "Non-zero program size expected", "Non-zero program size expected"},
    {"syncAt999", "\"pad\": 999", 0, -1, "", "Failed at byte offset 512, missing signature"},
    {"syncAt1000", "\"pad\": 1000", 0, -1, "Failed at byte offset 1110, missing signature",
     "Failed at byte offset 512, missing signature"},
    {"syncPastBuffer", "\"pad\": 100", 200, -1, "Failed at byte offset 200, missing signature", "-"},
    {"syncEndsAt513", "\"pad\": 396", 0, -1, "", "Failed at byte offset 512, missing signature"},
};

}  // namespace

class BitfileHeaderTable : public ::testing::TestWithParam<HeaderCase>
{
};

// Each row gets its own folder and file. The same bytes are checked twice: through ParseHeader
// from memory, with an optional cut, and through Open from disk. A byte flip must reach both, so
// it is written back to the file before any cut is made.
TEST_P(BitfileHeaderTable, ParseHeaderAndOpenReportTheExpectedMessage)
{
    const HeaderCase& c = GetParam();
    bitfilegen::TempDir dir;
    const std::string path = dir.file("case.bit");
    ASSERT_TRUE(bitfilegen::generate({spec(path, c.extra)}));
    std::vector<uint8_t> bytes = bitfilegen::readFile(path);
    if (c.flipOffset >= 0)
    {
        // XOR with 0xFF changes every bit, so the byte is certain to differ from the original
        // value.
        bytes[size_t(c.flipOffset)] ^= 0xFF;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Open reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Must come after the write above, because the file has to stay whole for Open.
    if (c.cut)
        bytes.resize(c.cut);

    KVX3BitfileHeaderParser parser;
    std::ostringstream errors;
    const KVX3Buffer buffer(bytes.data(), uint32_t(bytes.size()));
    const bool valid = parser.ParseHeader(buffer, errors);
    // Uses the size after the cut, as the parser reports the length of the buffer it was given. An
    // empty result also serves as the expected verdict two lines down.
    const std::string expected = withLength(c.message, bytes.size());
    EXPECT_EQ(errors.str(), expected);
    EXPECT_EQ(valid, expected.empty());
    EXPECT_EQ(parser.mValid, valid);

    // Rows marked "-" end here. Where a cut was made, the file is still complete, so the
    // ParseHeader message would not apply to it.
    if (c.openMessage == "-")
        return;
    CKVX3Bitfile reader;
    EXPECT_EQ(reader.Open(path), c.openMessage.empty());
    EXPECT_EQ(reader.GetLastError(), c.openMessage);
}

// Makes one test per row and names it after the row, so a single mutation can be selected with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Mutations, BitfileHeaderTable, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(BitfileHeader, ValidHeaderFieldsAndIdentifiers)
{
    bitfilegen::TempDir dir;
    const std::string path = dir.file("a.bit");
    // 31 characters plus 200 make 231, well beyond the 128 that are kept. The UserID stands at the
    // front so that it survives the shortening.
    const std::string longDesign = "tavo_ve_cfg2;UserID=0x03A51207;" + std::string(200, 'x');
    ASSERT_TRUE(bitfilegen::generate({spec(path, "\"pad\": 7, \"body\": 1000"),
                                      spec(dir.file("long.bit"), "\"design\": " + bitfilegen::quoted(longDesign))}));
    CKVX3Bitfile reader;
    ASSERT_TRUE(reader.Open(path)) << reader.GetLastError();
    EXPECT_EQ(reader.GetDate(), "2026/03/14");
    EXPECT_EQ(reader.GetTime(), "10:20:30");
    // The part name keeps its terminating NUL: 20 visible characters plus one make 21. Date and
    // time above are compared without one.
    EXPECT_EQ(reader.GetPartName(), std::string("xczu7ev-ffvc1156-2-e\0", 21));
    EXPECT_EQ(reader.GetDesignName(), "tavo_3dlut");
    // The UserID holds one identifier per byte, highest first: 0x03001801 splits into design 3,
    // design version 0, bitfile 0x18 and bitfile version 1, as the next four checks confirm.
    EXPECT_EQ(reader.GetUserID(), 0x03001801u);
    EXPECT_EQ(reader.GetDesignID(), 3u);
    EXPECT_EQ(reader.GetDesignVersion(), 0u);
    EXPECT_EQ(reader.GetBitfileID(), 0x18u);
    EXPECT_EQ(reader.GetBitfileVersion(), 1u);
    EXPECT_EQ(reader.Header().mProgOffsetBytes, kDefaultP);
    // The program stream counts the padding, the eight sync bytes and the body, 1015 bytes here;
    // the file stream adds the 110 header bytes for 1125.
    EXPECT_EQ(reader.GetProgramStreamLength(), 7u + 8u + 1000u);
    EXPECT_EQ(reader.GetFileStreamLength(), kDefaultP + 1015u);
    EXPECT_EQ(reader.GetDeviceID(), DEVICE_ID_TAVO_3DLUT);

    // Only 128 bytes of a 200-byte design become the raw design; the next key follows the field.
    ASSERT_TRUE(reader.Open(dir.file("long.bit"))) << reader.GetLastError();
    EXPECT_EQ(reader.Header().mRawDesign, longDesign.substr(0, 128));
    EXPECT_EQ(reader.GetUserID(), 0x03A51207u);
    EXPECT_EQ(reader.GetDeviceID(), DEVICE_ID_TAVO_VE2);
}

// Calls the setters directly, without a header around them. All calls share one error stream, so
// the final comparison also proves that the two accepted designs wrote nothing to it.
TEST(BitfileHeader, FailureKeepsFieldsParsedBefore)
{
    KVX3BitfileHeaderParser parser;
    std::ostringstream errors;
    EXPECT_TRUE(parser.SetRawDesign("tavo_diags;x", errors));
    EXPECT_EQ(parser.DesignName(), "tavo_diags");
    // Eleven characters plus a NUL: the terminator is dropped from the raw design, and the design
    // name ends at the '-', giving "tavo".
    EXPECT_TRUE(parser.SetRawDesign(std::string("tavo-3dlut;", 11) + std::string(1, '\0'), errors));
    EXPECT_EQ(parser.mRawDesign, "tavo-3dlut;");
    EXPECT_EQ(parser.DesignName(), "tavo");
    EXPECT_FALSE(parser.SetProgramOffsetBytes(0, errors));
    EXPECT_EQ(errors.str(), "Non-zero program offset expected");
}

TEST(BitfileReader, FileRefusalsAndRecovery)
{
    bitfilegen::TempDir dir;
    // 511 bytes is one short of the 512 that Open needs, while the third file is intact except for
    // its claimed program size.
    ASSERT_TRUE(bitfilegen::generate({spec(dir.file("good.bit")),
                                      spec(dir.file("short.bit"), "\"body\": 600, \"truncate\": 511"),
                                      spec(dir.file("lies.bit"), "\"size\": 4000000000")}));
    CKVX3Bitfile reader;
    const std::string missing = dir.file("missing.bit");
    EXPECT_FALSE(reader.Open(missing));
    EXPECT_EQ(reader.GetLastError(), "Unable to open bitfile '" + missing + "'");
    KVX3Buffer out;
    // The failed Open leaves no usable header, so the stream request is refused and replaces the
    // earlier error text.
    EXPECT_EQ(reader.GetProgramByteStream(out), 0u);
    EXPECT_EQ(reader.GetLastError(), "No header info");

    EXPECT_FALSE(reader.Open(dir.file("short.bit")));
    EXPECT_EQ(reader.GetLastError(), "Read failure in bitfile '" + dir.file("short.bit") + "'");
    // The same reader must work again after two failures, and a successful Open clears the last
    // error.
    EXPECT_TRUE(reader.Open(dir.file("good.bit")));
    EXPECT_TRUE(reader.GetLastError().empty());

    // A program size running past the end of the file is refused before anything is allocated.
    ASSERT_TRUE(reader.Open(dir.file("lies.bit")));
    EXPECT_EQ(reader.GetProgramByteStream(out), 0u);
    EXPECT_EQ(reader.GetLastError(), "Unexpected EOF reading prog 0xEE6B2800 (4000000000) bytes");
    EXPECT_TRUE(out.IsNULL());
}

// The program is 4 + 8 + 700 = 712 bytes, and with the header the file is 822. The expected bytes
// are read straight from disk, independently of the reader.
TEST(BitfileReader, StreamsIntoEmptyBorrowedAndLargerBuffers)
{
    bitfilegen::TempDir dir;
    const std::string path = dir.file("s.bit");
    ASSERT_TRUE(bitfilegen::generate({spec(path, "\"pad\": 4, \"body\": 700")}));
    const std::vector<uint8_t> file = bitfilegen::readFile(path);
    const std::vector<uint8_t> program(file.begin() + kDefaultP, file.end());
    CKVX3Bitfile reader;
    ASSERT_TRUE(reader.Open(path));

    // A buffer without storage is allocated by the reader to exactly the program size.
    KVX3Buffer empty;
    ASSERT_EQ(reader.GetProgramByteStream(empty), program.size());
    EXPECT_EQ(empty.GetByteCount(), program.size());
    EXPECT_EQ(0, std::memcmp(empty.GetHostPointer(), program.data(), program.size()));

    // One byte too small, 711 against 712. Storage supplied by the caller is refused rather than
    // replaced.
    std::vector<uint8_t> storage(program.size() - 1);
    KVX3Buffer borrowed(storage.data(), uint32_t(storage.size()));
    EXPECT_EQ(reader.GetProgramByteStream(borrowed), 0u);
    EXPECT_EQ(reader.GetLastError(), "Provided buffer size " + std::to_string(storage.size()) + " < " +
                                         std::to_string(program.size()) + " prog bytes");

    // A larger buffer keeps its own size. The 0xA5 fill shows that the byte just after the
    // program, at index 712, is not overwritten.
    KVX3Buffer larger(uint32_t(program.size() + 100));
    std::memset(larger.GetHostPointer(), 0xA5, larger.GetByteCount());
    ASSERT_EQ(reader.GetProgramByteStream(larger), program.size());
    EXPECT_EQ(larger.GetByteCount(), program.size() + 100);
    EXPECT_EQ(static_cast<uint8_t*>(larger.GetHostPointer())[program.size()], 0xA5);

    KVX3Buffer whole;
    ASSERT_EQ(reader.GetFileByteStream(whole), file.size());
    EXPECT_EQ(reader.GetFileStreamLength(), file.size());
    EXPECT_EQ(0, std::memcmp(whole.GetHostPointer(), file.data(), file.size()));
    std::vector<uint8_t> small(10);
    KVX3Buffer smallBorrowed(small.data(), 10);
    EXPECT_EQ(reader.GetFileByteStream(smallBorrowed), 0u);
    EXPECT_EQ(reader.GetLastError(), "Provided buffer size 10 < " + std::to_string(file.size()));

    // From a buffer only: header values, no streams.
    CKVX3Bitfile fromBuffer;
    // The first 512 of the 822 bytes are enough for the header. The buffer used below already
    // holds 822 bytes, so the refusals come from the absent file and not from lack of room.
    EXPECT_EQ(fromBuffer.ParseHeaderFromBuffer(file.data(), 512), "");
    EXPECT_EQ(fromBuffer.GetDesignName(), "tavo_3dlut");
    EXPECT_EQ(fromBuffer.GetFileByteStream(whole), 0u);
    EXPECT_EQ(fromBuffer.GetLastError(), "fileStreamLength is zero");
    EXPECT_EQ(fromBuffer.GetProgramByteStream(whole), 0u);
    EXPECT_EQ(fromBuffer.GetLastError(), "Seek failed to offset 0x0000006E (110)");
}

TEST(BitfileReader, FlagsAndDeviceIDFallbacks)
{
    // Flag text counts in capitals: "tandem=true" sets nothing. For the device, the design and
    // bitfile pair in the UserID goes first: 0x03001101 gives 3/17, hence VE1 whatever the name
    // says, and the unknown pair 3/25 is not rescued by a known name. The name decides when the
    // UserID is missing or all ones, and its case matters.
    struct Case
    {
        const char* design;
        bool tandem, partial, clear, compress;
        KVX3DeviceID device;
    } cases[] = {
        {"tavo_ve_cfg5;TANDEM=TRUE;COMPRESS=TRUE", true, false, false, true, DEVICE_ID_TAVO_VE5},
        {"tavo_ve_cfg5;tandem=true;PARTIAL=TRUE", false, true, false, false, DEVICE_ID_TAVO_VE5},
        {"tavo_diags;CLEAR=TRUE", false, false, true, false, DEVICE_ID_TAVO_DIAGS},
        {"tavo_3dlut;UserID=0x03001901", false, false, false, false, DEVICE_ID_NOTFOUND},
        {"tavo_3dlut;UserID=0xFFFFFFFF", false, false, false, false, DEVICE_ID_TAVO_3DLUT},
        {"TAVO_3DLUT;Version=2", false, false, false, false, DEVICE_ID_NOTFOUND},
        {"x_tavo_3dlut;UserID=0x03001101", false, false, false, false, DEVICE_ID_TAVO_VE1},
    };
    bitfilegen::TempDir dir;
    std::vector<std::string> specs;
    // Files are named by row index, so the second loop finds them again and the generator runs
    // once for the whole table.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        specs.push_back(spec(dir.file(std::to_string(i) + ".bit"), "\"design\": " + bitfilegen::quoted(cases[i].design)));
    ASSERT_TRUE(bitfilegen::generate(specs));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(cases[i].design);
        CKVX3Bitfile reader;
        ASSERT_TRUE(reader.Open(dir.file(std::to_string(i) + ".bit"))) << reader.GetLastError();
        EXPECT_EQ(reader.IsTandem(), cases[i].tandem);
        EXPECT_EQ(reader.IsPartial(), cases[i].partial);
        EXPECT_EQ(reader.IsClear(), cases[i].clear);
        EXPECT_EQ(reader.IsCompress(), cases[i].compress);
        EXPECT_EQ(reader.GetDeviceID(), cases[i].device);
    }
}
