// Tagged driver messages: the common header and trailer, register lists, bank-selected
// registers, virtual data, the debug-log share, buffer locks, bitstreams and SDI statistics.
// Layouts are shared with the kernel driver (host byte order, natural alignment); every
// record is checked against its documented size and offsets below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "kvx3buffer.h"
#include "kvx3statusrecords.h"

// Four-character code, first character in the most significant byte.
constexpr uint32_t KVX3_FOURCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

constexpr uint32_t KVX3_HEADER_TAG = KVX3_FOURCC('K', 'V', 'X', '3');
constexpr uint32_t KVX3_TRAILER_TAG = KVX3_FOURCC('k', 'v', 'x', '3');
constexpr uint32_t KVX3_TYPE_ACSTATUS = KVX3_FOURCC('s', 't', 'a', 't');
constexpr uint32_t KVX3_TYPE_ACXFER = KVX3_FOURCC('x', 'f', 'e', 'r');
constexpr uint32_t KVX3_TYPE_ACXFERSTATUS = KVX3_FOURCC('x', 'f', 's', 't');
constexpr uint32_t KVX3_TYPE_ACTASK = KVX3_FOURCC('t', 'a', 's', 'k');
constexpr uint32_t KVX3_TYPE_ACFRAMESTAMP = KVX3_FOURCC('s', 't', 'm', 'p');
constexpr uint32_t KVX3_TYPE_SDISTATS = KVX3_FOURCC('s', 'd', 'i', 'S');
constexpr uint32_t KVX3_TYPE_GETREGS = KVX3_FOURCC('r', 'e', 'g', 'R');
constexpr uint32_t KVX3_TYPE_SETREGS = KVX3_FOURCC('r', 'e', 'g', 'W');
constexpr uint32_t KVX3_TYPE_BANKGETSET = KVX3_FOURCC('b', 'n', 'k', 'S');
constexpr uint32_t KVX3_TYPE_VIRTUALDATA = KVX3_FOURCC('v', 'd', 'a', 't');
constexpr uint32_t KVX3_TYPE_DEBUGLOGGING = KVX3_FOURCC('d', 'b', 'l', 'g');
constexpr uint32_t KVX3_TYPE_BUFFERLOCK = KVX3_FOURCC('b', 'f', 'l', 'k');
constexpr uint32_t KVX3_TYPE_BITSTREAM = KVX3_FOURCC('b', 't', 's', 't');

// The library's own version, 17.0.0.0, packed as the driver packs its versions: major in
// bits 22-28, minor 16-21, point 10-15, build 0-9.
constexpr uint32_t KVX3_PACK_VERSION(uint32_t major, uint32_t minor, uint32_t point, uint32_t build)
{
    return ((major & 0x7F) << 22) | ((minor & 0x3F) << 16) | ((point & 0x3F) << 10) | (build & 0x3FF);
}
constexpr uint32_t KVX3_SDK_VERSION_MAJOR = 17;
constexpr uint32_t KVX3_SDK_VERSION_RAW = KVX3_PACK_VERSION(17, 0, 0, 0);

struct KVX3_HEADER
{
    KVX3_WIRE_CODEC
    uint32_t fHeaderTag;
    uint32_t fType;
    uint32_t fHeaderVersion;
    uint32_t fVersion;
    uint32_t fSizeInBytes;
    uint32_t fPointerSize;
    uint32_t fReserved1;
    uint32_t fReserved2;

    KVX3_HEADER(uint32_t type, uint32_t sizeInBytes);
    bool IsValid() const { return fHeaderTag == KVX3_HEADER_TAG; }
    std::ostream& Print(std::ostream& stream) const;
    static std::string FourCCToString(uint32_t code);
};
static_assert(sizeof(KVX3_HEADER) == 32, "header is 32 bytes");

struct KVX3_TRAILER
{
    KVX3_WIRE_CODEC
    uint32_t fTrailerVersion;
    uint32_t fTrailerTag;

    KVX3_TRAILER();
};
static_assert(sizeof(KVX3_TRAILER) == 8, "trailer is 8 bytes");

std::ostream& operator<<(std::ostream& stream, const KVX3_HEADER& header);
std::ostream& operator<<(std::ostream& stream, const KVX3_TRAILER& trailer);

// One register access: number, value, mask (0xFFFFFFFF = whole register), shift.
struct KVX3RegInfo
{
    uint32_t registerNumber;
    uint32_t registerValue;
    uint32_t registerMask;
    uint32_t registerShift;

    KVX3RegInfo(uint32_t number = 0, uint32_t value = 0, uint32_t mask = 0xFFFFFFFF,
                uint32_t shift = 0)
        : registerNumber(number), registerValue(value), registerMask(mask), registerShift(shift)
    {
    }
    bool operator<(const KVX3RegInfo& other) const;
    bool operator==(const KVX3RegInfo& other) const;
    std::ostream& Print(std::ostream& stream, bool asCode = false) const;
    std::ostream& PrintCode(std::ostream& stream, int radix = 16,
                            uint32_t deviceID = 0xFFFFFFFF) const;
};
static_assert(sizeof(KVX3RegInfo) == 16, "register record is 16 bytes");

typedef std::vector<KVX3RegInfo> KVX3RegisterWrites;
typedef std::vector<KVX3RegInfo> KVX3RegisterReads;
typedef std::set<uint32_t> KVX3RegNumSet;
typedef std::map<uint32_t, uint32_t> KVX3RegisterValueMap;

std::ostream& operator<<(std::ostream& stream, const KVX3RegInfo& info);
std::ostream& operator<<(std::ostream& stream, const KVX3RegisterWrites& infos);

// The set of register numbers of a register list.
KVX3RegNumSet GetRegisterNumbers(const KVX3RegisterReads& infos);
// The first record for that register number, or the list's end.
KVX3RegisterWrites::const_iterator FindFirstMatchingRegisterNumber(uint32_t registerNumber,
                                                                  const KVX3RegisterWrites& infos);

// "regR": read a list of registers; the driver fills the good numbers and their values.
struct KVX3GetRegisters
{
    KVX3_WIRE_CODEC
    KVX3_HEADER mHeader;
    uint32_t mInNumRegisters;
    KVX3Buffer mInRegisters;
    uint32_t mOutNumRegisters;
    KVX3Buffer mOutGoodRegisters;
    KVX3Buffer mOutValues;
    KVX3_TRAILER mTrailer;

    explicit KVX3GetRegisters(const KVX3RegNumSet& registerNumbers = KVX3RegNumSet());
    explicit KVX3GetRegisters(const KVX3RegisterReads& registerInfos);
    bool ResetUsing(const KVX3RegNumSet& registerNumbers);

    bool GetRequestedRegisterNumbers(KVX3RegNumSet& out) const;
    bool GetGoodRegisters(KVX3RegNumSet& out) const;
    bool GetBadRegisters(KVX3RegNumSet& out) const;
    bool GetRegisterValues(KVX3RegisterValueMap& out) const;
    bool GetRegisterValues(KVX3RegisterReads& inOut) const;
    std::ostream& Print(std::ostream& stream) const;
};

// "regW": write a list of registers in order; the driver lists the failed ones by index.
struct KVX3SetRegisters
{
    KVX3_WIRE_CODEC
    KVX3_HEADER mHeader;
    uint32_t mInNumRegisters;
    KVX3Buffer mInRegInfos;
    uint32_t mOutNumFailures;
    KVX3Buffer mOutBadRegIndexes;
    KVX3_TRAILER mTrailer;

    explicit KVX3SetRegisters(const KVX3RegisterWrites& regInfos = KVX3RegisterWrites());
    bool ResetUsing(const KVX3RegisterWrites& regInfos);
    bool GetRequestedRegisterWrites(KVX3RegisterWrites& out) const;
    // The requested writes that the driver reported as failed, in index order.
    bool GetFailedRegisterWrites(KVX3RegisterWrites& out) const;
    std::ostream& Print(std::ostream& stream) const;
};

// "bnkS": read or write one register behind a bank select.
struct KVX3BankSelGetSetRegs
{
    KVX3_WIRE_CODEC
    KVX3_HEADER mHeader;
    uint32_t mIsWriting;
    KVX3Buffer mInBankInfos;
    KVX3Buffer mInRegInfos;
    KVX3_TRAILER mTrailer;

    KVX3BankSelGetSetRegs(const KVX3RegInfo& bankSelect, const KVX3RegInfo& regInfo,
                          bool isWrite = false);
    KVX3RegInfo GetRegInfo(uint16_t index = 0) const;
    std::ostream& Print(std::ostream& stream) const;
};

// "vdat": read or write a tagged block of driver-held data.
struct KVX3VirtualData
{
    KVX3_HEADER mHeader;
    uint32_t mTag;
    uint32_t mIsWriting;
    KVX3Buffer mVirtualData;
    KVX3_TRAILER mTrailer;

    KVX3VirtualData(uint32_t tag, const void* address, uint32_t byteCount, bool isWriting = false);
    std::ostream& Print(std::ostream& stream) const;
};

// "dblg": hands the shared-memory debug log to the driver (or withdraws it).
struct KVX3DebugLogging
{
    KVX3_HEADER mHeader;
    KVX3Buffer mSharedMemory;
    uint32_t mReserved[32];
    KVX3_TRAILER mTrailer;

    explicit KVX3DebugLogging(bool shareLog = false);
    std::ostream& Print(std::ostream& stream) const;
};

// "bflk": page-lock or unlock host memory for DMA.
struct KVX3BufferLock
{
    KVX3_HEADER mHeader;
    KVX3Buffer mBuffer;
    uint32_t mFlags;
    uint64_t mMaxLockSize;
    uint64_t mReserved[15];
    KVX3_TRAILER mTrailer;

    KVX3BufferLock();
    KVX3BufferLock(const KVX3Buffer& buffer, uint32_t flags);
    KVX3BufferLock(const void* address, uint32_t byteCount, uint32_t flags);
    KVX3BufferLock(uint64_t sizeLimit, uint32_t flags);
    bool SetBuffer(const KVX3Buffer& buffer);
    std::ostream& Print(std::ostream& stream) const;
};

// "btst": write, reset, load or query an FPGA bitstream.
struct KVX3Bitstream
{
    KVX3_WIRE_CODEC
    KVX3_HEADER mHeader;
    KVX3Buffer mBuffer;
    uint32_t mFlags;
    uint32_t mStatus;
    uint32_t mRegisters[32];
    uint32_t mReserved[16];
    KVX3_TRAILER mTrailer;

    KVX3Bitstream();
    KVX3Bitstream(const KVX3Buffer& buffer, uint32_t flags);
    KVX3Bitstream(const void* address, uint32_t byteCount, uint32_t flags);
    bool SetBuffer(const KVX3Buffer& buffer);
    std::ostream& Print(std::ostream& stream) const;
};

// "sdiS": statistics of eight SDI inputs. The driver sees the first 64 bytes (header, the
// buffer of the eight records, trailer; the header's size says 64). A 32-byte scratch record
// follows in memory only, so the object is 96 bytes: that difference is intended.
struct KVX3SDIInStatistics
{
    KVX3_HEADER mHeader;
    KVX3Buffer mInStatistics;
    KVX3_TRAILER mTrailer;

    KVX3SDIInStatistics();
    KVX3SDIInStatistics(const KVX3SDIInStatistics& other);
    KVX3SDIInStatistics& operator=(const KVX3SDIInStatistics& other);
    void Clear();
    bool GetSDIInputStatus(KVX3SDIInputStatus& out, uint16_t index = 0) const;
    // Record index; out of range, a scratch record of this message, cleared on every such call.
    KVX3SDIInputStatus& operator[](uint16_t index);
    std::ostream& Print(std::ostream& stream) const;

    // In memory only, after the 64 bytes the driver sees: what an out-of-range index gets.
    KVX3SDIInputStatus mScratch;
};

std::ostream& operator<<(std::ostream& stream, const KVX3GetRegisters& message);
std::ostream& operator<<(std::ostream& stream, const KVX3SetRegisters& message);
std::ostream& operator<<(std::ostream& stream, const KVX3BankSelGetSetRegs& message);
std::ostream& operator<<(std::ostream& stream, const KVX3VirtualData& message);
std::ostream& operator<<(std::ostream& stream, const KVX3DebugLogging& message);
std::ostream& operator<<(std::ostream& stream, const KVX3BufferLock& message);
std::ostream& operator<<(std::ostream& stream, const KVX3Bitstream& message);
std::ostream& operator<<(std::ostream& stream, const KVX3SDIInStatistics& message);
