// MCS packages built by srecord from binaries: information line, partitions, corruption,
// and InsertBitFile output checked by srec_cmp and Python's intelhex.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bitfilegen.h"
#include "kvx3mcsfile.h"

namespace {

// Returns the raw status of std::system, which is 0 when the tool succeeds, and the tests compare
// it with nothing else. Both output streams are discarded, so a failing tool shows up as a status
// and not as text in the test log.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The i >> 8 term keeps the sequence from repeating after 256 bytes. With seed 1, byte 0 is 1 and
// byte 256 is 1792 + 1 + 1, which wraps to 2. A block read from the wrong place therefore differs
// from the expected bytes.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(i * 7 + seed + (i >> 8));
    return out;
}

// Line ends are stripped, and a file that cannot be opened gives an empty list. Index i of the
// result is line i + 1 of the file, which matters where error texts quote a line number.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
}

// Collects the records that InsertBitFile writes.
class CapturingMCSfile : public CKVX3MCSfile
{
public:
    // The newline is added here, so mOut can be written to a file as it stands and read back with
    // one record per line.
    int IRecordOutput(const char* line) override
    {
        mOut << line << "\n";
        return 1;
    }
    std::ostringstream mOut;
};

class MCSFileTest : public ::testing::Test
{
protected:
    // The upper 16 bits of the three offsets are the partition addresses that the tests ask for:
    // 0x0000 for the bitfile, 0x01F4 for the information and 0x0200 for the last part. A body of
    // 70000 bytes exceeds the 65536 that one extended linear address covers, so the first
    // partition needs two of those records.
    void SetUp() override
    {
        mBitfile = mDir.file("main.bit");
        ASSERT_TRUE(bitfilegen::generate({bitfilegen::spec(mBitfile, "\"body\": 70000")}));
        mBitBytes = bitfilegen::readFile(mBitfile);
        // Neither size is a multiple of 16, so both partitions end in a short record: 300 bytes
        // are 18 full records and one of 12.
        mInfo = pattern(300, 1);
        mSoc = pattern(5000, 2);
        writeBytes(mDir.file("info.bin"), mInfo);
        writeBytes(mDir.file("soc.bin"), mSoc);
        mPackage = makePackage("pkg.mcs", "PACKAGE_NUMBER 12 DATE 2023/05/17",
                               mBitfile + " -binary " + mDir.file("info.bin") + " -binary -offset 0x01F40000 " +
                                   mDir.file("soc.bin") + " -binary -offset 0x02000000");
    }

    // The information line, then srec_cat's records of `inputs` in 16-byte data records.
    std::string makePackage(const std::string& name, const std::string& infoLine, const std::string& inputs)
    {
        const std::string records = mDir.file(name + ".records");
        // A fatal assertion cannot be used in a function that returns a value, so a failing
        // srec_cat is recorded here and the path is still returned.
        EXPECT_EQ(run("srec_cat " + inputs + " -o " + records + " -Intel -Output_Block_Size=16"), 0);
        std::vector<std::string> lines = readLines(records);
        // Putting the information line first moves each record down by one, so the first extended
        // linear address record is lines[1].
        lines.insert(lines.begin(), infoLine);
        writeLines(mDir.file(name), lines);
        return mDir.file(name);
    }

    bitfilegen::TempDir mDir;
    std::string mBitfile;
    std::string mPackage;
    std::vector<uint8_t> mBitBytes, mInfo, mSoc;
};

}  // namespace

TEST_F(MCSFileTest, ReadsInformationAndWalksPartitions)
{
    CKVX3MCSfile mcs;
    ASSERT_TRUE(mcs.Open(mPackage));
    EXPECT_EQ(mcs.GetMCSPackageVersionString(), "PACKAGE_NUMBER 12");
    EXPECT_EQ(mcs.GetMCSPackageDateString(), "2023/05/17");
    EXPECT_EQ(mcs.GetBitfileDesignString(), "tavo_3dlut");
    EXPECT_EQ(mcs.GetBitfileDateString(), "2026/03/14");
    EXPECT_EQ(mcs.GetBitfileTimeString(), "10:20:30");

    // Partition 0 runs across the records 0x0000 and 0x0001.
    std::vector<uint8_t> bytes;
    // Starts at a value other than 0, so the check below proves that GetPartition wrote the
    // address.
    uint16_t address = 0xFFFF;
    EXPECT_EQ(mcs.GetPartition(bytes, 0x0000, address, false), mBitBytes.size());
    EXPECT_EQ(bytes, mBitBytes);
    EXPECT_EQ(address, 0);
    IntelRecordInfo record;
    // The cursor stops on the record that ended the partition, here the extended linear address
    // record of the next one. The following calls rely on this to walk on from there.
    ASSERT_TRUE(mcs.GetCurrentParsedRecord(record));
    EXPECT_EQ(record.recordType, IRT_ELAR);
    EXPECT_EQ(record.address, 0x01F4);

    // GetPartition appends to the vector, so it must be emptied before the next comparison.
    bytes.clear();
    // With true as the last argument the partition starts at the current record and the address
    // passed is not used for the search: 0 is passed, yet the information partition comes back.
    EXPECT_EQ(mcs.GetPartition(bytes, 0, address, true), mInfo.size());
    EXPECT_EQ(bytes, mInfo);
    bytes.clear();
    EXPECT_EQ(mcs.GetPartition(bytes, 0, address, true), mSoc.size());
    EXPECT_EQ(bytes, mSoc);
    ASSERT_TRUE(mcs.GetCurrentParsedRecord(record));
    EXPECT_EQ(record.recordType, IRT_EOF);

    // An address without a partition gives 0 and leaves the bytes already in the vector alone.
    bytes.assign(3, 0xAB);
    EXPECT_EQ(mcs.GetPartition(bytes, 0x0003, address, false), 0u);
    EXPECT_EQ(bytes.size(), 3u);
}

TEST_F(MCSFileTest, InformationLineVariants)
{
    // The cases cover a normal line, a record where the information line should be, the two
    // keywords in reverse order, and a DATE with nothing after it. In the reversed line the date
    // takes all the text that follows DATE, and the version stays empty.
    struct Case
    {
        const char* line;
        const char* version;
        const char* date;
    } cases[] = {
        {"PACKAGE_NUMBER 12 DATE 2023/05/17", "PACKAGE_NUMBER 12", "2023/05/17"},
        {":020000040000FA", "", ""},
        {"DATE 2020/01/01 PACKAGE_NUMBER 3", "", "2020/01/01 PACKAGE_NUMBER 3"},
        {"PACKAGE_NUMBER 4 DATE", "PACKAGE_NUMBER 4", ""},
    };
    for (const Case& c : cases)
    {
        // The file has an end-of-file record and no bitfile. Open still succeeds, and the design
        // string is empty.
        writeLines(mDir.file("info.mcs"), {c.line, ":00000001FF"});
        CKVX3MCSfile mcs;
        ASSERT_TRUE(mcs.Open(mDir.file("info.mcs")));
        EXPECT_EQ(mcs.GetMCSPackageVersionString(), c.version) << c.line;
        EXPECT_EQ(mcs.GetMCSPackageDateString(), c.date) << c.line;
        EXPECT_EQ(mcs.GetBitfileDesignString(), "");
    }
    CKVX3MCSfile missing;
    EXPECT_FALSE(missing.Open(mDir.file("none.mcs")));
}

// The second input starts at 0x20000, so address 0x0002 follows 0x0000 with no 0x0001 between
// them. The partition must stop after the first 1000 bytes and not run on into the next input.
TEST_F(MCSFileTest, PartitionEndsAtANonConsecutiveSegmentAndLowerCaseIsNotFound)
{
    const std::vector<uint8_t> first = pattern(1000, 3);
    writeBytes(mDir.file("first.bin"), first);
    const std::string gap = makePackage("gap.mcs", "x", mDir.file("first.bin") + " -binary " + mDir.file("soc.bin") +
                                                            " -binary -offset 0x20000");
    CKVX3MCSfile mcs;
    ASSERT_TRUE(mcs.Open(gap));
    std::vector<uint8_t> bytes;
    uint16_t address = 0;
    EXPECT_EQ(mcs.GetPartition(bytes, 0, address, false), first.size());
    IntelRecordInfo record;
    ASSERT_TRUE(mcs.GetCurrentParsedRecord(record));
    EXPECT_EQ(record.address, 0x0002);

    // The checksum is right, since 02 + 04 + 0A is 0x10 and its complement is F0. The lower-case
    // digit alone keeps the search for 0A00 from matching.
    writeLines(mDir.file("lower.mcs"), {"x", ":020000040a00f0", ":0100000041BE", ":00000001FF"});
    ASSERT_TRUE(mcs.Open(mDir.file("lower.mcs")));
    EXPECT_EQ(mcs.GetPartition(bytes, 0x0A00, address, false), 0u);
    EXPECT_FALSE(mcs.FindExtendedLinearAddressRecord(0x0A00));
}

TEST_F(MCSFileTest, CorruptPartitionsAreRefused)
{
    const std::vector<std::string> lines = readLines(mPackage);
    // Line 5 is a data record of partition 0 (info line, ELA, three data records before it).
    const std::string good = lines[5];
    unsigned count = 0, offset = 0, type = 0;
    // A record is a colon, two digits of byte count, four of offset and two of type, so the data
    // starts at character 9 and byte i at 9 + 2 * i. This line has offset 0x30, after three
    // records of 16 bytes.
    ASSERT_EQ(std::sscanf(good.c_str(), ":%02X%04X%02X", &count, &offset, &type), 3);
    std::vector<uint8_t> data;
    for (unsigned i = 0; i < count; ++i)
        data.push_back(uint8_t(std::strtoul(good.substr(9 + 2 * i, 2).c_str(), nullptr, 16)));

    std::string badChecksum = good;
    // Replaces the last digit by one that is sure to differ, whatever the checksum was.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    // Cuts two data bytes and puts the old checksum back, so the count still says 16 while 14
    // bytes follow. The length fault has to be reported rather than the checksum.
    const std::string shortRecord = good.substr(0, good.size() - 6) + good.substr(good.size() - 2);
    // The same data at offset 0x130 instead of 0x30 forms a complete record that leaves a hole
    // after the one before it.
    const std::string jumped = CKVX3MCSfile::FormatRecord(0, uint16_t(offset + 0x100), data.data(), data.size());
    struct Case
    {
        std::string line;
        const char* fault;
    } cases[] = {
        {badChecksum, "bad checksum at line 6"},
        {shortRecord, "record length does not match its byte count at line 6"},
        {jumped, "does not continue the partition"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> mutated = lines;
        mutated[5] = c.line;
        writeLines(mDir.file("bad.mcs"), mutated);
        CKVX3MCSfile mcs;
        // Open accepts the damaged file; the fault comes to light when the partition is read.
        ASSERT_TRUE(mcs.Open(mDir.file("bad.mcs")));
        // Two bytes are already present, which shows that a refused partition adds nothing, not
        // even the records before the fault. The good partition read afterwards appends its 300
        // bytes to them.
        std::vector<uint8_t> bytes(2, 0);
        uint16_t address = 0;
        EXPECT_EQ(mcs.GetPartition(bytes, 0, address, false), 0u) << c.fault;
        EXPECT_EQ(bytes.size(), 2u);
        EXPECT_NE(mcs.GetLastError().find(c.fault), std::string::npos) << mcs.GetLastError();
        // The other partitions are still sound.
        EXPECT_EQ(mcs.GetPartition(bytes, 0x01F4, address, false), 2 + mInfo.size());
    }
}

TEST_F(MCSFileTest, ARefusedRecordIsNoPartitionStart)
{
    std::vector<std::string> lines = readLines(mPackage);
    // A data record of the information partition with a bad checksum.
    size_t at = 0;
    // Thirteen characters cover the colon, count, offset, type and the address 01F4, leaving out
    // the checksum. If nothing matches, at ends at lines.size() and the assertion below stops the
    // test.
    while (at < lines.size() && lines[at].compare(0, 13, ":0200000401F4") != 0)
        ++at;
    ASSERT_LT(at + 2, lines.size());
    // The record at at + 1 is still good, so reading fails at the second data record and the
    // cursor stays in the middle of the partition.
    lines[at + 2].back() = lines[at + 2].back() == '0' ? '1' : '0';
    writeLines(mDir.file("refused.mcs"), lines);
    CKVX3MCSfile mcs;
    ASSERT_TRUE(mcs.Open(mDir.file("refused.mcs")));
    std::vector<uint8_t> bytes;
    uint16_t address = 0;
    EXPECT_EQ(mcs.GetPartition(bytes, 0x01F4, address, false), 0u);
    // The cursor rests on the refused record; it starts no partition.
    EXPECT_EQ(mcs.GetPartition(bytes, 0, address, true), 0u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(mcs.GetLastError().find("no partition starts at line"), std::string::npos) << mcs.GetLastError();
    // The partitions around it are still found by their records.
    EXPECT_EQ(mcs.GetPartition(bytes, 0x0200, address, false), mSoc.size());
}

TEST_F(MCSFileTest, HeaderInfoReadsFiftyLinesAndEveryLineOtherwise)
{
    CKVX3MCSfile mcs;
    ASSERT_TRUE(mcs.GetMCSHeaderInfo(mPackage));
    std::vector<uint8_t> bytes;
    uint16_t address = 0;
    // Info line, extended linear address record, 48 data records, then the end-of-file record.
    EXPECT_EQ(mcs.GetPartition(bytes, 0, address, false), 48u * 16u);
    IntelRecordInfo record;
    ASSERT_TRUE(mcs.GetCurrentParsedRecord(record));
    EXPECT_EQ(record.recordType, IRT_EOF);
    EXPECT_EQ(mcs.GetMCSPackageVersionString(), "PACKAGE_NUMBER 12");
}

TEST_F(MCSFileTest, InsertBitFileOutputIsReadBySrecordAndIntelhex)
{
    CapturingMCSfile mcs;
    ASSERT_TRUE(mcs.InsertBitFile(mBitfile, mPackage, "new main image")) << mcs.GetLastError();
    const std::string out = mDir.file("out.mcs");
    std::ofstream(out) << mcs.mOut.str();
    const std::vector<std::string> lines = readLines(out);
    // A bitfile of more than 64 KiB: two segments, one data record per 16 bytes.
    size_t segments = 0, data = 0;
    // Counts up to the information partition. Each line that is not an extended linear address
    // record counts as data, so a stray line before that point would break the total.
    for (size_t i = 0; i < lines.size() && lines[i].rfind(":0200000401F4", 0) != 0; ++i)
        (lines[i].rfind(":02000004", 0) == 0 ? segments : data) += 1;
    EXPECT_EQ(segments, 2u);
    // Rounds up for a short last record: 33 bytes would take 3 records. The segment border at
    // 65536 is a multiple of 16, so it splits no record.
    EXPECT_EQ(data, (mBitBytes.size() + 15) / 16);

    // The upper bound of crop is exclusive, so exactly the bytes of the bitfile are compared and
    // the other partitions are left out.
    EXPECT_EQ(run("srec_cmp " + out + " -Intel -crop 0 " + std::to_string(mBitBytes.size()) + " " + mBitfile +
                  " -binary"),
              0);
    EXPECT_EQ(run("srec_cmp " + out + " -Intel -crop 0x02000000 0x03000000 " + mDir.file("soc.bin") +
                  " -binary -offset 0x02000000"),
              0);
    // The end address of tobinstr is inclusive, hence the len(bit) - 1. Addresses without data
    // read as 0xFF, so splitting at that byte cuts the information text off at its end. The script
    // prints ok after the last assertion has passed.
    const std::string script =
        "import intelhex, sys\n"
        "out, bitfile = sys.stdin.read().split('\\n')[:2]\n"
        "h = intelhex.IntelHex(out)\n"
        "bit = open(bitfile, 'rb').read()\n"
        "assert h.tobinstr(0, len(bit) - 1) == bit\n"
        "info = h.tobinstr(0x01F40000, 0x01F40000 + 199).split(b'\\xff')[0]\n"
        "assert info.startswith(b'Generation Time: '), info\n"
        "assert b'\\tOriginal MCS Time: ' in info and info.endswith(b'new main image'), info\n"
        "print('ok')\n";
    bool ok = false;
    const std::string result = pythonpeer::run(script, out + "\n" + mBitfile + "\n", ok);
    EXPECT_TRUE(ok) << result;
    EXPECT_NE(result.find("ok"), std::string::npos) << result;

    CapturingMCSfile missing;
    EXPECT_FALSE(missing.InsertBitFile(mBitfile, mDir.file("none.mcs"), ""));
    EXPECT_EQ(missing.GetLastError(), "CKVX3MCSfile::InsertBitFile: mcsFile '" + mDir.file("none.mcs") + "' not found");
    // The same object is used again, so its error text must be replaced by the one for the missing
    // bitfile.
    EXPECT_FALSE(missing.InsertBitFile(mDir.file("none.bit"), mPackage, ""));
    EXPECT_EQ(missing.GetLastError(), "CKVX3MCSfile::InsertBitFile: Bitfile '" + mDir.file("none.bit") + "' not found");
}
