// Tagged driver messages: construction, the register-list helpers and their result readers.
#include "kvx3messages.h"

#include <cstring>

#include "orvudebug.h"

// The offsets follow from a 32-byte header and 24-byte buffer descriptors: 40 + 24 = 64, 72 + 24 =
// 96, 96 + 24 = 120, and an 8-byte trailer makes 128. A field that is added, moved or resized
// stops the build here.
static_assert(offsetof(KVX3GetRegisters, mInNumRegisters) == 32, "regR numRegs at 32");
static_assert(offsetof(KVX3GetRegisters, mInRegisters) == 40, "regR inRegs at 40");
static_assert(offsetof(KVX3GetRegisters, mOutNumRegisters) == 64, "regR outNumGoodRegs at 64");
static_assert(offsetof(KVX3GetRegisters, mOutGoodRegisters) == 72, "regR outGoodRegs at 72");
static_assert(offsetof(KVX3GetRegisters, mOutValues) == 96, "regR outValues at 96");
static_assert(offsetof(KVX3GetRegisters, mTrailer) == 120, "regR trailer at 120");
static_assert(sizeof(KVX3GetRegisters) == 128, "regR is 128 bytes");
static_assert(offsetof(KVX3SetRegisters, mInRegInfos) == 40, "regW inRegInfos at 40");
static_assert(offsetof(KVX3SetRegisters, mOutNumFailures) == 64, "regW numFailures at 64");
static_assert(offsetof(KVX3SetRegisters, mOutBadRegIndexes) == 72, "regW bad indexes at 72");
static_assert(sizeof(KVX3SetRegisters) == 104, "regW is 104 bytes");
static_assert(offsetof(KVX3BankSelGetSetRegs, mInBankInfos) == 40, "bnkS bank at 40");
static_assert(offsetof(KVX3BankSelGetSetRegs, mInRegInfos) == 64, "bnkS regs at 64");
static_assert(sizeof(KVX3BankSelGetSetRegs) == 96, "bnkS is 96 bytes");
// Tag and direction fill the 8 bytes after the header, so the buffer descriptor starts at 40
// without padding.
static_assert(offsetof(KVX3VirtualData, mIsWriting) == 36, "vdat writing at 36");
static_assert(offsetof(KVX3VirtualData, mVirtualData) == 40, "vdat data at 40");
static_assert(sizeof(KVX3VirtualData) == 72, "vdat is 72 bytes");
static_assert(offsetof(KVX3DebugLogging, mTrailer) == 184, "dblg trailer at 184");
static_assert(sizeof(KVX3DebugLogging) == 192, "dblg is 192 bytes");
static_assert(offsetof(KVX3BufferLock, mFlags) == 56, "bflk flags at 56");
static_assert(offsetof(KVX3BufferLock, mMaxLockSize) == 64, "bflk size limit at 64");
static_assert(offsetof(KVX3BufferLock, mTrailer) == 192, "bflk trailer at 192");
static_assert(sizeof(KVX3BufferLock) == 200, "bflk is 200 bytes");
static_assert(offsetof(KVX3Bitstream, mFlags) == 56, "btst flags at 56");
static_assert(offsetof(KVX3Bitstream, mStatus) == 60, "btst status at 60");
static_assert(offsetof(KVX3Bitstream, mRegisters) == 64, "btst registers at 64");
static_assert(offsetof(KVX3Bitstream, mTrailer) == 256, "btst trailer at 256");
static_assert(sizeof(KVX3Bitstream) == 264, "btst is 264 bytes");
static_assert(offsetof(KVX3SDIInStatistics, mInStatistics) == 32, "sdiS buffer at 32");
static_assert(offsetof(KVX3SDIInStatistics, mTrailer) == 56, "sdiS trailer at 56");
// The driver sees 64 bytes; the scratch record follows in memory only.
constexpr uint32_t kSDIStatsWireBytes = offsetof(KVX3SDIInStatistics, mTrailer) + sizeof(KVX3_TRAILER);
static_assert(kSDIStatsWireBytes == 64, "sdiS is 64 bytes on the wire");

namespace {

constexpr uint32_t kNumSDIInputs = 8;

}  // namespace

// Most callers pass the sizeof of their own message; KVX3SDIInStatistics passes its shorter wire
// size. The pointer size is that of this build, 8 in a 64-bit process.
KVX3_HEADER::KVX3_HEADER(uint32_t type, uint32_t sizeInBytes)
    : fHeaderTag(KVX3_HEADER_TAG),
      fType(type),
      fHeaderVersion(0),
      fVersion(0),
      fSizeInBytes(sizeInBytes),
      fPointerSize(sizeof(void*)),
      fReserved1(0),
      fReserved2(0)
{
}

// Being the default constructor, it fills the trailer of each message here whose initializer list
// does not name one.
KVX3_TRAILER::KVX3_TRAILER() : fTrailerVersion(KVX3_SDK_VERSION_RAW), fTrailerTag(KVX3_TRAILER_TAG)
{
}

// Compares number, value, mask and shift in that order, the same four fields as operator==, so two
// infos are equivalent in a sorted container exactly when they are equal. Infos for one register
// with different masks stay separate entries.
bool KVX3RegInfo::operator<(const KVX3RegInfo& o) const
{
    if (registerNumber != o.registerNumber)
        return registerNumber < o.registerNumber;
    if (registerValue != o.registerValue)
        return registerValue < o.registerValue;
    if (registerMask != o.registerMask)
        return registerMask < o.registerMask;
    return registerShift < o.registerShift;
}

bool KVX3RegInfo::operator==(const KVX3RegInfo& o) const
{
    return registerNumber == o.registerNumber && registerValue == o.registerValue &&
           registerMask == o.registerMask && registerShift == o.registerShift;
}

// A register named by several infos appears once in the result.
KVX3RegNumSet GetRegisterNumbers(const KVX3RegisterReads& infos)
{
    KVX3RegNumSet numbers;
    for (const KVX3RegInfo& info : infos)
        numbers.insert(info.registerNumber);
    return numbers;
}

// Later entries for the same register are not reported. A miss answers the end of `infos` itself,
// so compare the result with that container's end.
KVX3RegisterWrites::const_iterator FindFirstMatchingRegisterNumber(uint32_t registerNumber,
                                                                  const KVX3RegisterWrites& infos)
{
    for (auto it = infos.begin(); it != infos.end(); ++it)
        if (it->registerNumber == registerNumber)
            return it;
    return infos.end();
}

// ---- regR

KVX3GetRegisters::KVX3GetRegisters(const KVX3RegNumSet& registerNumbers)
    : mHeader(KVX3_TYPE_GETREGS, sizeof(KVX3GetRegisters)),
      mInNumRegisters(uint32_t(registerNumbers.size())),
      mOutNumRegisters(0)
{
    ResetUsing(registerNumbers);
}

KVX3GetRegisters::KVX3GetRegisters(const KVX3RegisterReads& registerInfos)
    : mHeader(KVX3_TYPE_GETREGS, sizeof(KVX3GetRegisters)),
      mInNumRegisters(uint32_t(registerInfos.size())),
      mOutNumRegisters(0)
{
    // Replaces the count set above by the number of distinct registers: infos for 5, 5 and 7 give
    // a count of 2, matching the numbers stored.
    ResetUsing(GetRegisterNumbers(registerInfos));
}

bool KVX3GetRegisters::ResetUsing(const KVX3RegNumSet& registerNumbers)
{
    mInNumRegisters = uint32_t(registerNumbers.size());
    mOutNumRegisters = 0;
    // Four bytes for each register in all three buffers. GetRegisterValues relies on the
    // good-register and value buffers being the same size.
    const uint32_t bytes = mInNumRegisters * 4;
    if (!mInRegisters.Allocate(bytes) || !mOutGoodRegisters.Allocate(bytes) || !mOutValues.Allocate(bytes))
        return false;
    // An empty set answers false, although the counts have been reset and the buffers set to zero
    // bytes.
    if (!bytes)
        return false;
    uint32_t* out = static_cast<uint32_t*>(mInRegisters.GetHostPointer());
    uint32_t written = 0;
    for (uint32_t number : registerNumbers)
        out[written++] = number;
    // Confirms that the buffer has exactly the size of the numbers written.
    return written * 4 == mInRegisters.GetByteCount();
}

bool KVX3GetRegisters::GetRequestedRegisterNumbers(KVX3RegNumSet& out) const
{
    out.clear();
    // Nothing requested counts as success with an empty set, in contrast to GetGoodRegisters,
    // where a count of zero answers false.
    if (!mInNumRegisters)
        return true;
    // Dividing the byte count avoids the 32-bit overflow that multiplying the register count by 4
    // could bring.
    if (mInRegisters.IsNULL() || mInNumRegisters > mInRegisters.GetByteCount() / 4)
        return false;
    const uint32_t* in = static_cast<const uint32_t*>(mInRegisters.GetHostPointer());
    out.insert(in, in + mInNumRegisters);
    return true;
}

bool KVX3GetRegisters::GetGoodRegisters(KVX3RegNumSet& out) const
{
    out.clear();
    // The count comes from the driver or the wire: never read past the buffer.
    if (mOutGoodRegisters.IsNULL() || !mOutNumRegisters || mOutNumRegisters > mInNumRegisters ||
        mOutNumRegisters > mOutGoodRegisters.GetByteCount() / 4)
        return false;
    const uint32_t* good = static_cast<const uint32_t*>(mOutGoodRegisters.GetHostPointer());
    out.insert(good, good + mOutNumRegisters);
    return true;
}

bool KVX3GetRegisters::GetBadRegisters(KVX3RegNumSet& out) const
{
    out.clear();
    KVX3RegNumSet requested, good;
    // False with an empty `out` also covers the case that no register at all was read, because
    // GetGoodRegisters then answers false.
    if (!GetRequestedRegisterNumbers(requested) || !GetGoodRegisters(good))
        return false;
    // With 5, 7 and 9 requested and 5 and 9 good, `out` receives 7.
    for (uint32_t number : requested)
        if (!good.count(number))
            out.insert(number);
    return true;
}

bool KVX3GetRegisters::GetRegisterValues(KVX3RegisterValueMap& out) const
{
    out.clear();
    if (mOutGoodRegisters.IsNULL() || !mOutNumRegisters || mOutNumRegisters > mInNumRegisters)
        return false;
    // The two buffers are parallel arrays, so they must have equal sizes; the bound checked next
    // on the good registers then holds for the values as well.
    if (mOutValues.IsNULL() || mOutValues.GetByteCount() != mOutGoodRegisters.GetByteCount())
        return false;
    if (mOutNumRegisters > mOutGoodRegisters.GetByteCount() / 4)
        return false;
    const uint32_t* good = static_cast<const uint32_t*>(mOutGoodRegisters.GetHostPointer());
    const uint32_t* values = static_cast<const uint32_t*>(mOutValues.GetHostPointer());
    // Entry i of one buffer belongs to entry i of the other. The numbers come from the answer, not
    // from the request.
    for (uint32_t i = 0; i < mOutNumRegisters; ++i)
        out[good[i]] = values[i];
    return true;
}

// Works in two ways: an empty list receives an entry for each register read, while a filled list
// gets its values updated and keeps its masks and shifts.
bool KVX3GetRegisters::GetRegisterValues(KVX3RegisterReads& inOut) const
{
    KVX3RegisterValueMap values;
    if (!GetRegisterValues(values))
        return false;
    if (inOut.empty())
    {
        for (const auto& entry : values)
            inOut.push_back(KVX3RegInfo(entry.first, entry.second));
        return true;
    }
    bool complete = true;
    for (KVX3RegInfo& info : inOut)
    {
        // A register missing from the answer keeps its old value and makes the result false, but
        // the remaining entries are still filled in.
        const auto it = values.find(info.registerNumber);
        if (it == values.end())
            complete = false;
        else
            info.registerValue = it->second;
    }
    return complete;
}

// ---- regW

KVX3SetRegisters::KVX3SetRegisters(const KVX3RegisterWrites& regInfos)
    : mHeader(KVX3_TYPE_SETREGS, sizeof(KVX3SetRegisters)),
      mInNumRegisters(uint32_t(regInfos.size())),
      mOutNumFailures(0)
{
    ResetUsing(regInfos);
}

// Order and duplicates of the list are kept, since the driver's answer names failed writes by
// their position in it.
bool KVX3SetRegisters::ResetUsing(const KVX3RegisterWrites& regInfos)
{
    mOutNumFailures = 0;
    mInNumRegisters = uint32_t(regInfos.size());
    // Each possible failure gets a 16-bit index, so ten writes reserve 20 bytes for the answer.
    if (!mInRegInfos.Allocate(mInNumRegisters * uint32_t(sizeof(KVX3RegInfo))) ||
        !mOutBadRegIndexes.Allocate(mInNumRegisters * 2))
        return false;
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!regInfos.empty())
        std::memcpy(mInRegInfos.GetHostPointer(), regInfos.data(), regInfos.size() * sizeof(KVX3RegInfo));
    return true;
}

bool KVX3SetRegisters::GetRequestedRegisterWrites(KVX3RegisterWrites& out) const
{
    out.clear();
    // Unlike the request reader of regR, this one answers false when there are no writes.
    if (!mInNumRegisters || mInRegInfos.IsNULL())
        return false;
    if (mInNumRegisters > mInRegInfos.GetByteCount() / sizeof(KVX3RegInfo))
        return false;
    const KVX3RegInfo* in = static_cast<const KVX3RegInfo*>(mInRegInfos.GetHostPointer());
    out.assign(in, in + mInNumRegisters);
    return true;
}

bool KVX3SetRegisters::GetFailedRegisterWrites(KVX3RegisterWrites& out) const
{
    out.clear();
    // No failures is a success with an empty list, and the request is not looked at.
    if (!mOutNumFailures)
        return true;
    KVX3RegisterWrites requested;
    if (!GetRequestedRegisterWrites(requested))
        return false;
    // The failure count comes with the answer, so it is held against the number of 16-bit slots
    // the buffer really has.
    const uint32_t slots = mOutBadRegIndexes.GetByteCount() / 2;
    if (mOutBadRegIndexes.IsNULL() || mOutNumFailures > slots)
        return false;
    const uint16_t* indexes = static_cast<const uint16_t*>(mOutBadRegIndexes.GetHostPointer());
    for (uint32_t i = 0; i < mOutNumFailures; ++i)
    {
        // An index must point into the list that was sent. With indexes 2 and 0, `out` receives
        // the third write and then the first. A bad index ends the call with false, and the
        // entries found before it stay in `out`.
        if (indexes[i] >= requested.size())
            return false;
        out.push_back(requested[indexes[i]]);
    }
    return true;
}

// ---- bnkS

KVX3BankSelGetSetRegs::KVX3BankSelGetSetRegs(const KVX3RegInfo& bankSelect, const KVX3RegInfo& regInfo,
                                             bool isWrite)
    : mHeader(KVX3_TYPE_BANKGETSET, sizeof(KVX3BankSelGetSetRegs)),
      mIsWriting(isWrite ? 1 : 0),
      mInBankInfos(uint32_t(sizeof(KVX3RegInfo))),
      mInRegInfos(uint32_t(sizeof(KVX3RegInfo)))
{
    // Both infos are copied into buffers of the message, so the caller's objects need not outlive
    // the constructor. A null buffer is skipped.
    if (!mInBankInfos.IsNULL())
        std::memcpy(mInBankInfos.GetHostPointer(), &bankSelect, sizeof(KVX3RegInfo));
    if (!mInRegInfos.IsNULL())
        std::memcpy(mInRegInfos.GetHostPointer(), &regInfo, sizeof(KVX3RegInfo));
}

KVX3RegInfo KVX3BankSelGetSetRegs::GetRegInfo(uint16_t index) const
{
    // The buffer is made for one info, so index 0 is the valid one and 1 already gets the
    // fallback: register 0, value 0 and a full mask.
    if (mInRegInfos.IsNULL() || mInRegInfos.GetByteCount() / sizeof(KVX3RegInfo) <= index)
        return KVX3RegInfo(0, 0, 0xFFFFFFFF, 0);
    KVX3RegInfo info;
    std::memcpy(&info, static_cast<const uint8_t*>(mInRegInfos.GetHostPointer()) + index * sizeof(KVX3RegInfo),
                sizeof(info));
    return info;
}

// ---- vdat, dblg, bflk, btst

KVX3VirtualData::KVX3VirtualData(uint32_t tag, const void* address, uint32_t byteCount, bool isWriting)
    : mHeader(KVX3_TYPE_VIRTUALDATA, sizeof(KVX3VirtualData)),
      mTag(tag),
      mIsWriting(isWriting ? 1 : 0),
      mVirtualData(address, byteCount)
{
}

KVX3DebugLogging::KVX3DebugLogging(bool shareLog) : mHeader(KVX3_TYPE_DEBUGLOGGING, sizeof(KVX3DebugLogging))
{
    // Without this the reserved area would carry whatever was in memory before.
    std::memset(mReserved, 0, sizeof(mReserved));
    // Without sharing, the buffer stays as its default constructor left it.
    if (shareLog)
        mSharedMemory.Set(ORVUDebug::GetPrivateDataLoc(), uint32_t(ORVUDebug::GetPrivateDataLen()));
}

// The other constructors delegate to this one, so the flags, the limit and the reserved area are
// set before their own bodies run.
KVX3BufferLock::KVX3BufferLock()
    : mHeader(KVX3_TYPE_BUFFERLOCK, sizeof(KVX3BufferLock)), mFlags(0), mMaxLockSize(0)
{
    std::memset(mReserved, 0, sizeof(mReserved));
}

KVX3BufferLock::KVX3BufferLock(const KVX3Buffer& buffer, uint32_t flags) : KVX3BufferLock()
{
    SetBuffer(buffer);
    mFlags = flags;
}

KVX3BufferLock::KVX3BufferLock(const void* address, uint32_t byteCount, uint32_t flags) : KVX3BufferLock()
{
    // The temporary just carries the address and length to SetBuffer, which passes on nothing
    // else.
    SetBuffer(KVX3Buffer(address, byteCount));
    mFlags = flags;
}

// Sets a size limit and names no buffer; mBuffer keeps its default state.
KVX3BufferLock::KVX3BufferLock(uint64_t sizeLimit, uint32_t flags) : KVX3BufferLock()
{
    mMaxLockSize = sizeLimit;
    mFlags = flags;
}

bool KVX3BufferLock::SetBuffer(const KVX3Buffer& buffer)
{
    // Hands over the host address and byte count and not the buffer object, and answers whether
    // Set accepted them.
    return mBuffer.Set(buffer.GetHostPointer(), buffer.GetByteCount());
}

KVX3Bitstream::KVX3Bitstream() : mHeader(KVX3_TYPE_BITSTREAM, sizeof(KVX3Bitstream)), mFlags(0), mStatus(0)
{
    // Registers and reserved area start at zero for both constructors below as well, since they
    // delegate to this one.
    std::memset(mRegisters, 0, sizeof(mRegisters));
    std::memset(mReserved, 0, sizeof(mReserved));
}

KVX3Bitstream::KVX3Bitstream(const KVX3Buffer& buffer, uint32_t flags) : KVX3Bitstream()
{
    SetBuffer(buffer);
    mFlags = flags;
}

KVX3Bitstream::KVX3Bitstream(const void* address, uint32_t byteCount, uint32_t flags) : KVX3Bitstream()
{
    SetBuffer(KVX3Buffer(address, byteCount));
    mFlags = flags;
}

bool KVX3Bitstream::SetBuffer(const KVX3Buffer& buffer)
{
    return mBuffer.Set(buffer.GetHostPointer(), buffer.GetByteCount());
}

// ---- sdiS

KVX3SDIInStatistics::KVX3SDIInStatistics()
    : mHeader(KVX3_TYPE_SDISTATS, kSDIStatsWireBytes),
      mInStatistics(uint32_t(kNumSDIInputs * sizeof(KVX3SDIInputStatus)))
{
    // Puts the eight records into their cleared state before the message is used.
    Clear();
}

KVX3SDIInStatistics::KVX3SDIInStatistics(const KVX3SDIInStatistics& other)
    : mHeader(other.mHeader), mInStatistics(other.mInStatistics), mTrailer(other.mTrailer)
{
}

KVX3SDIInStatistics& KVX3SDIInStatistics::operator=(const KVX3SDIInStatistics& other)
{
    if (this != &other)
    {
        mHeader = other.mHeader;
        mInStatistics = other.mInStatistics;
        mTrailer = other.mTrailer;
    }
    return *this;
}

void KVX3SDIInStatistics::Clear()
{
    if (mInStatistics.IsNULL())
        return;
    KVX3SDIInputStatus* records = static_cast<KVX3SDIInputStatus*>(mInStatistics.GetHostPointer());
    // Counts the records from the buffer's real size and not from the fixed eight, so the loop
    // stays inside a buffer of another size.
    const uint32_t count = mInStatistics.GetByteCount() / sizeof(KVX3SDIInputStatus);
    for (uint32_t i = 0; i < count; ++i)
        records[i].Clear();
}

bool KVX3SDIInStatistics::GetSDIInputStatus(KVX3SDIInputStatus& out, uint16_t index) const
{
    // Cleared first, so a refused index leaves a cleared record and not the caller's earlier one.
    out.Clear();
    // The buffer must hold exactly eight records; a longer one is refused as well as a shorter
    // one.
    if (mInStatistics.IsNULL() || index >= kNumSDIInputs ||
        mInStatistics.GetByteCount() / sizeof(KVX3SDIInputStatus) != kNumSDIInputs)
        return false;
    out = static_cast<const KVX3SDIInputStatus*>(mInStatistics.GetHostPointer())[index];
    return true;
}

KVX3SDIInputStatus& KVX3SDIInStatistics::operator[](uint16_t index)
{
    if (mInStatistics.IsNULL() || index >= kNumSDIInputs ||
        mInStatistics.GetByteCount() / sizeof(KVX3SDIInputStatus) != kNumSDIInputs)
    {
        // A reference has to refer to something, so a bad index or buffer gets the scratch record.
        // It is cleared on each such call, so what a caller writes there is lost at the next one
        // and does not reach the statistics buffer.
        mScratch.Clear();
        return mScratch;
    }
    return static_cast<KVX3SDIInputStatus*>(mInStatistics.GetHostPointer())[index];
}
