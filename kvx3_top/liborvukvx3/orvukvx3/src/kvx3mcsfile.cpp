// MCS package reader and writer over a list of Intel HEX lines.
#include "kvx3mcsfile.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "kvx3bitfile.h"
#include "kvx3buffer.h"
#include "kvx3firmwaretext.h"
#include "orvudebug.h"

namespace {

constexpr uint16_t kInformationPartition = 0x01F4;
constexpr uint16_t kFirstCopiedPartition = 0x0200;
// Must divide 0x10000 evenly: InsertBitFile recognises a new 64 KiB segment by its 16-bit offset
// coming back to exactly 0.
constexpr size_t kRecordDataBytes = 16;
constexpr size_t kDefaultLineCapacity = 4096;
const char* const kEndOfFileRecord = ":00000001FF";

// The text ends with the newline that asctime_r writes, so a stamp built from it has line breaks
// after both times.
std::string asciiTime(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[64] = {};
    asctime_r(&local, text);
    return text;
}

// Takes both letter cases, and answers -1 for a character that is no hex digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Checks a record line completely: hex digits, length against the byte count, checksum.
// Answers the fault, empty for a sound record; `data` receives the data bytes.
std::string checkRecord(const std::string& line, std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes;
    // A colon and whole digit pairs make an odd number of characters, so an even length means that
    // half a byte is missing or extra.
    if (line.empty() || line[0] != ':' || line.size() % 2 == 0)
        return "malformed record";
    for (size_t i = 1; i + 1 < line.size(); i += 2)
    {
        const int high = hexDigit(line[i]);
        const int low = hexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return "malformed record";
        bytes.push_back(uint8_t(high * 16 + low));
    }
    // Five bytes surround the data: count, two for the address, type and checksum. The line
    // ":00000001FF" has five bytes and a count of 0, so it fits.
    if (bytes.size() < 5 || bytes.size() != size_t(5) + bytes[0])
        return "record length does not match its byte count";
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    // The checksum byte is the two's complement of the sum of the others, so all bytes together
    // add up to 0 modulo 256. In ":00000001FF" that is 01 + FF = 0x100, which leaves 0 in eight
    // bits.
    if (sum != 0)
        return "bad checksum";
    // Drops the four leading bytes and the checksum. `data` is assigned after all the checks, so a
    // refused record leaves it unchanged.
    data.assign(bytes.begin() + 4, bytes.end() - 1);
    return std::string();
}

}  // namespace

// Close is virtual, but a call from a constructor or destructor runs this class's own version, not
// that of a derived class.
CKVX3MCSfile::CKVX3MCSfile() : mFileSize(0), mPartitionCursor(0), mRecordCursor(0) { Close(); }

CKVX3MCSfile::~CKVX3MCSfile() { Close(); }

// True means that the file could be opened and read in. A package without a readable partition 0
// still answers true, with the bitfile strings empty.
bool CKVX3MCSfile::Open(const std::string& path)
{
    // Has to come before the size and the stamp are set, since Close clears both.
    Close();
    struct stat info = {};
    time_t modified = 0;
    if (::stat(path.c_str(), &info) == 0)
    {
        mFileSize = uint64_t(info.st_size);
        modified = info.st_mtime;
    }
    // If stat failed, `modified` is still 0 and the second time shown is the start of the epoch.
    // InsertBitFile later writes this stamp into the new package.
    mStamp = "Generation Time: " + asciiTime(std::time(nullptr)) + "\tOriginal MCS Time: " +
             asciiTime(modified) + "\n";
    mFile.open(path, std::ios::in);
    if (!mFile.is_open())
        return false;
    GetFileByteStream(0);
    GetMCSInfo();
    // The lines are in memory by now, and the partition methods work on mLines alone.
    mFile.close();
    return true;
}

bool CKVX3MCSfile::GetMCSHeaderInfo(const std::string& path)
{
    Close();
    mFile.open(path, std::ios::in);
    if (!mFile.is_open())
        return false;
    // Fifty lines serve for the package line and the start of partition 0 without reading the
    // whole package. No stat is made here, so the size stays 0 and the stamp empty.
    GetFileByteStream(50);
    GetMCSInfo();
    return true;
}

// Brings the object back to its empty state before each opening. mLastError is left out, so the
// text of an earlier failure survives until SetLastError replaces it.
void CKVX3MCSfile::Close()
{
    if (mFile.is_open())
        mFile.close();
    mFileSize = 0;
    mLines.clear();
    mPartitionCursor = mRecordCursor = 0;
    mStamp.clear();
    mPackageInfo.clear();
    mBitfileDate.clear();
    mBitfileTime.clear();
    mBitfileDesign.clear();
    mBitfilePartName.clear();
}

bool CKVX3MCSfile::isReady() const { return true; }

uint32_t CKVX3MCSfile::GetFileByteStream(uint32_t maximum)
{
    if (!mFile.is_open())
        return 0;
    // An earlier read to the end of the file leaves the fail state set, and the seek and the reads
    // after it would then do nothing.
    mFile.clear();
    mFile.seekg(0, std::ios::beg);
    mLines.clear();
    // The maximum, when given, bounds the lines read; otherwise every line is read and the
    // default is only a starting capacity.
    mLines.reserve(maximum ? size_t(maximum) + 1 : kDefaultLineCapacity);
    std::string line;
    while ((!maximum || mLines.size() < maximum) && std::getline(mFile, line))
    {
        // Files with CR LF line ends would otherwise keep a CR on each line, and checkRecord would
        // refuse the records for their even length.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        mLines.push_back(line);
    }
    // A shortened list gets a closing record of its own, so a partition cut off by the limit ends
    // at a regular record. With a maximum of 50 the list holds up to 51 lines.
    if (maximum)
        mLines.push_back(kEndOfFileRecord);
    mPartitionCursor = mRecordCursor = 0;
    // The size is the one Open took from stat, not a count of what was read here.
    return uint32_t(mFileSize);
}

void CKVX3MCSfile::GetMCSInfo()
{
    std::vector<uint8_t> bytes;
    uint16_t address = 0;
    // Leaves the record cursor on the record that ended partition 0, so a following GetPartition
    // call with `nextPartition` set goes on from there.
    GetPartition(bytes, 0x0000, address, false);
    if (!bytes.empty())
    {
        CKVX3Bitfile bitfile;
        bitfile.ParseHeaderFromBuffer(bytes.data(), bytes.size());
        mBitfileDate = bitfile.GetDate();
        mBitfileDesign = bitfile.GetDesignName();
        mBitfilePartName = bitfile.GetPartName();
        mBitfileTime = bitfile.GetTime();
    }
    // The first line is taken as the package information whatever it contains; the version and
    // date getters look for their keywords in it.
    mPackageInfo = mLines.empty() ? std::string() : mLines.front();
}

std::string CKVX3MCSfile::GetBitfileDateString() const { return mBitfileDate; }
std::string CKVX3MCSfile::GetBitfileDesignString() const { return mBitfileDesign; }
std::string CKVX3MCSfile::GetBitfilePartNameString() const { return mBitfilePartName; }
std::string CKVX3MCSfile::GetBitfileTimeString() const { return mBitfileTime; }
std::string CKVX3MCSfile::GetLastError() const { return mLastError; }

// The result keeps the keyword and drops the one character before DATE: "PACKAGE_NUMBER 12 DATE x"
// has p = 0 and d = 18, so 17 characters remain, "PACKAGE_NUMBER 12". It is empty if a keyword is
// missing or DATE comes first.
std::string CKVX3MCSfile::GetMCSPackageVersionString() const
{
    const size_t p = mPackageInfo.find("PACKAGE_NUMBER");
    const size_t d = mPackageInfo.find("DATE");
    if (p == std::string::npos || d == std::string::npos || p >= d)
        return std::string();
    return mPackageInfo.substr(p, d - p - 1);
}

std::string CKVX3MCSfile::GetMCSPackageDateString() const
{
    // Skips the four letters of DATE and one separator, and answers the rest of the line.
    const size_t d = mPackageInfo.find("DATE");
    if (d == std::string::npos || d + 5 >= mPackageInfo.size())
        return std::string();
    return mPackageInfo.substr(d + 5);
}

bool CKVX3MCSfile::ParseCurrentRecord(IntelRecordInfo& record)
{
    // A cursor past the last line reads as an empty line, so callers can step past the end and get
    // IRT_UNKNOWN and false instead of an invalid access.
    const std::string line = mRecordCursor < mLines.size() ? mLines[mRecordCursor] : std::string();
    if (line.empty() || line == ":")
    {
        record.recordType = IRT_UNKNOWN;
        return false;
    }
    unsigned short count = 0;
    unsigned short address = 0;
    unsigned int type = 0;
    // A line that does not fit the pattern leaves the zeros in place and so comes out as a data
    // record. GetPartition then refuses it through checkRecord, which reads the whole line again.
    std::sscanf(line.c_str(), ":%02hX%04hX%02X", &count, &address, &type);
    record.byteCount = uint8_t(count);
    record.address = address;
    switch (type)
    {
    case 0: record.recordType = IRT_DATA; break;
    case 1: record.recordType = IRT_EOF; break;
    case 2: record.recordType = IRT_ESAR; break;
    case 4:
    {
        record.recordType = IRT_ELAR;
        unsigned short value = 0;
        // The address field of this record type is not its value, so the line is scanned again for
        // the first data word: ":020000040200F8" gives 0x0200.
        std::sscanf(line.c_str(), ":%02hX%04hX%02X%04hX", &count, &address, &type, &value);
        record.address = value;
        break;
    }
    // An unknown type still answers true; false is kept for an empty line, a lone colon or the end
    // of the list.
    default: record.recordType = IRT_UNKNOWN; break;
    }
    return true;
}

bool CKVX3MCSfile::GetCurrentParsedRecord(IntelRecordInfo& record)
{
    // Parsed into a local record so that the caller's one stays unchanged on failure.
    IntelRecordInfo fresh;
    const bool parsed = ParseCurrentRecord(fresh);
    if (parsed)
        record = fresh;
    return parsed;
}

bool CKVX3MCSfile::FindExtendedLinearAddressRecord(uint16_t value)
{
    // The checksum is not compared; the value's digits must be upper-case.
    const std::string wanted = ":02000004" + kvx3fw::hex(value, 4).substr(2);
    // Searches from the first line each time, whatever the cursor was. When nothing matches, the
    // cursor ends at mLines.size().
    for (mPartitionCursor = 0; mPartitionCursor < mLines.size(); ++mPartitionCursor)
        if (mLines[mPartitionCursor].compare(0, wanted.size(), wanted) == 0)
            return true;
    return false;
}

uint32_t CKVX3MCSfile::GetPartition(std::vector<uint8_t>& bytes, uint16_t partition, uint16_t& address,
                                    bool nextPartition)
{
    if (!isReady())
        return 0;
    IntelRecordInfo record;
    if (nextPartition)
    {
        // Only an extended linear address record starts a partition: after a refused record
        // the cursor rests on that record, which is no partition's start.
        ParseCurrentRecord(record);
        if (record.recordType != IRT_ELAR)
        {
            SetLastError("GetPartition: no partition starts at line " + std::to_string(mRecordCursor + 1), false);
            return 0;
        }
        partition = record.address;
        mPartitionCursor = mRecordCursor;
    }
    else
    {
        if (!FindExtendedLinearAddressRecord(partition))
            return 0;
        mRecordCursor = mPartitionCursor;
    }
    ++mRecordCursor;
    ParseCurrentRecord(record);
    // A partition without data records adds nothing and leaves `address` unset; the answer is the
    // size the vector came with.
    if (record.recordType != IRT_DATA)
        return uint32_t(bytes.size());

    const size_t before = bytes.size();
    address = record.address;
    uint32_t segment = partition;
    // The partition value is the upper half of a 32-bit load address: partition 0x0200 with a
    // first record at 0x0000 starts at 0x02000000. Each record must then start where the previous
    // one ended.
    uint64_t expected = (uint64_t(segment) << 16) + record.address;
    auto refuse = [&](const std::string& fault) {
        // Takes back what this call appended, while bytes the caller already had in the vector
        // stay.
        bytes.resize(before);
        SetLastError("GetPartition: partition " + kvx3fw::hex(partition, 4) + ": " + fault + " at line " +
                         std::to_string(mRecordCursor + 1),
                     false);
        return 0u;
    };
    std::vector<uint8_t> data;
    while (record.recordType == IRT_DATA)
    {
        const std::string fault = checkRecord(mLines[mRecordCursor], data);
        if (!fault.empty())
            return refuse(fault);
        const uint64_t linear = (uint64_t(segment) << 16) + record.address;
        if (linear != expected)
            return refuse("load address " + kvx3fw::hex(linear, 8) + " does not continue the partition at " +
                          kvx3fw::hex(expected, 8));
        bytes.insert(bytes.end(), data.begin(), data.end());
        expected += data.size();
        ++mRecordCursor;
        ParseCurrentRecord(record);
        // A partition larger than 64 KiB runs on through the next address value. After a 16-byte
        // record at 0xFFF0 of segment 0 the expected address is 0x10000, which is offset 0 of
        // segment 1. Another value ends the loop with the cursor on that record, ready for
        // `nextPartition`.
        if (record.recordType == IRT_ELAR && record.address == uint16_t(segment + 1))
        {
            const std::string elaFault = checkRecord(mLines[mRecordCursor], data);
            if (!elaFault.empty())
                return refuse(elaFault);
            ++segment;
            ++mRecordCursor;
            ParseCurrentRecord(record);
        }
    }
    return uint32_t(bytes.size());
}

void CKVX3MCSfile::SetLastError(const std::string& text, bool append)
{
    ORVUDebug::Report(ORVU_DebugUnit_Firmware, ORVU_DebugSeverity_Error, __FILE__, __LINE__, text);
    if (!append)
        mLastError = text;
    else
        mLastError += (mLastError.empty() ? "" : "\n") + text;
}

// InsertBitFile sends its lines through this virtual method, so a derived class can direct them
// elsewhere than standard output.
int CKVX3MCSfile::IRecordOutput(const char* line) { return std::printf("%s\n", line); }

std::string CKVX3MCSfile::FormatRecord(uint8_t type, uint16_t offset, const uint8_t* data, size_t count)
{
    std::string line = ":";
    char pair[3];
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        std::snprintf(pair, sizeof(pair), "%02X", b);
        line += pair;
        sum = uint8_t(sum + b);
    };
    put(uint8_t(count));
    put(uint8_t(offset >> 8));
    put(uint8_t(offset));
    put(type);
    for (size_t i = 0; i < count; ++i)
        put(data[i]);
    // A sum of 0 gives 0x100, which the cast turns into the correct 00. For type 4 with data 02 00
    // the sum is 02 + 04 + 02 = 08, so the line is ":020000040200F8".
    put(uint8_t(0x100 - sum));
    return line;
}

bool CKVX3MCSfile::InsertBitFile(const std::string& bitfilePath, const std::string& packagePath,
                                 const std::string& message)
{
    const std::string operation = "CKVX3MCSfile::InsertBitFile: ";
    // Reads the package into mLines and builds mStamp, both of which are used further down.
    if (!Open(packagePath))
    {
        SetLastError(operation + "mcsFile '" + packagePath + "' not found", false);
        return false;
    }
    CKVX3Bitfile bitfile;
    if (!bitfile.Open(bitfilePath))
    {
        SetLastError(operation + "Bitfile '" + bitfilePath + "' not found", false);
        return false;
    }
    const size_t length = bitfile.GetFileStreamLength();
    KVX3Buffer buffer;
    // The first test keeps the cast to 32 bits from cutting the length short.
    if (length + 512 > 0xFFFFFFFFu || !buffer.Allocate(uint32_t(length + 512)))
    {
        SetLastError(operation + "Unable to allocate " + std::to_string(length + 512) + "-byte bitfile buffer",
                     false);
        return false;
    }
    const size_t count = bitfile.GetFileByteStream(buffer);
    if (count != length)
    {
        SetLastError(operation + " Invalid bitfile length, read " + std::to_string(count) + " bytes, expected " +
                         std::to_string(length),
                     false);
        return false;
    }

    auto writeSegment = [this](uint16_t value) {
        const uint8_t upper[2] = {uint8_t(value >> 8), uint8_t(value)};
        IRecordOutput(FormatRecord(4, 0, upper, 2).c_str());
    };
    const uint8_t* file = static_cast<const uint8_t*>(buffer.GetHostPointer());
    uint16_t offset = 0;
    uint16_t segment = 0;
    for (size_t at = 0; at < length; at += kRecordDataBytes)
    {
        // The offset returns to 0 after 4096 records of 16 bytes. A bitfile of 65540 bytes thus
        // gets address records 0 and 1, with the last 4 bytes at offset 0 of segment 1.
        if (offset == 0)
            writeSegment(segment++);
        const size_t n = std::min(kRecordDataBytes, length - at);
        IRecordOutput(FormatRecord(0, offset, file + at, n).c_str());
        offset = uint16_t(offset + kRecordDataBytes);
    }

    const std::string stamp = mStamp + message;
    writeSegment(kInformationPartition);
    for (size_t at = 0; at < stamp.size(); at += kRecordDataBytes)
        IRecordOutput(FormatRecord(0, uint16_t(at), reinterpret_cast<const uint8_t*>(stamp.data()) + at,
                                   std::min(kRecordDataBytes, stamp.size() - at))
                          .c_str());

    if (!FindExtendedLinearAddressRecord(kFirstCopiedPartition))
    {
        SetLastError("FindExtendedLinearAddressRecord failed", false);
        return false;
    }
    // Lines are copied unchanged up to the last one, so the end-of-file record is the one in the
    // package; none is generated here.
    for (size_t i = mPartitionCursor; i < mLines.size(); ++i)
        IRecordOutput(mLines[i].c_str());
    return true;
}
