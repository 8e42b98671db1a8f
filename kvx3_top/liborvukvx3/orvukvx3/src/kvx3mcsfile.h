// Firmware packages in Intel HEX text form (MCS files): the package information line, the
// partitions found by their extended linear address records, the bitfile of partition 0, and a
// writer of a new package in which that bitfile is replaced.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

enum IntelRecordType : uint32_t
{
    IRT_UNKNOWN = 0,
    IRT_DATA = 1,   // type 00
    IRT_EOF = 2,    // type 01
    IRT_ESAR = 3,   // type 02, extended segment address
    IRT_ELAR = 4,   // type 04, extended linear address
};

struct IntelRecordInfo
{
    uint8_t byteCount = 0;
    uint16_t address = 0;  // the value itself for an extended linear address record
    IntelRecordType recordType = IRT_UNKNOWN;
};

class CKVX3MCSfile
{
public:
    CKVX3MCSfile();
    virtual ~CKVX3MCSfile();

    virtual bool Open(const std::string& path);
    virtual void Close();
    // Writes a new package (through IRecordOutput): the bitfile as partition 0, the stamp and
    // `message` as the information partition, then the package's partitions from 0x0200 on.
    virtual bool InsertBitFile(const std::string& bitfilePath, const std::string& packagePath,
                               const std::string& message);
    virtual int IRecordOutput(const char* line);
    // Reads the lines of the open stream, at most `maximum` (0: all); answers the file size.
    virtual uint32_t GetFileByteStream(uint32_t maximum = 0);
    virtual bool isReady() const;
    virtual bool FindExtendedLinearAddressRecord(uint16_t value);
    virtual bool GetCurrentParsedRecord(IntelRecordInfo& record);
    // Appends the partition's bytes; answers the vector's size, 0 when the partition is missing
    // or a record of it is corrupt (the vector is then left as it was).
    virtual uint32_t GetPartition(std::vector<uint8_t>& bytes, uint16_t partition, uint16_t& address,
                                  bool nextPartition);
    virtual std::string GetBitfileDateString() const;
    virtual std::string GetBitfileDesignString() const;
    virtual std::string GetBitfilePartNameString() const;
    virtual std::string GetBitfileTimeString() const;
    virtual std::string GetMCSPackageVersionString() const;
    virtual std::string GetMCSPackageDateString() const;
    virtual bool GetMCSHeaderInfo(const std::string& path);
    virtual std::string GetLastError() const;
    virtual void SetLastError(const std::string& text, bool append = false);
    virtual bool ParseCurrentRecord(IntelRecordInfo& record);
    virtual void GetMCSInfo();

    // Writes one record line of `type` with `data` at `offset`, upper-case hex.
    static std::string FormatRecord(uint8_t type, uint16_t offset, const uint8_t* data, size_t count);

private:
    std::ifstream mFile;
    uint64_t mFileSize;
    std::vector<std::string> mLines;
    size_t mPartitionCursor;
    size_t mRecordCursor;
    std::string mStamp;
    std::string mPackageInfo;
    std::string mBitfileDate;
    std::string mBitfileTime;
    std::string mBitfileDesign;
    std::string mBitfilePartName;
    std::string mLastError;
};
