// Host buffer: allocation, borrowing, typed access, copies, comparisons and byte swapping.
#include "kvx3buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <new>
#include <ostream>

#include "kvx3statusrecords.h"
#include "system/orvumemory.h"

// Manages a block of host memory that the object either owns or borrows from a caller, told apart
// by the owned flag in mFlags. Allocate creates owned memory, while Set and Segment make borrowed
// views; taking a new address first releases the old block through Deallocate, which frees only
// what is owned. The typed put and get methods treat the block as an array of units counted from
// its first byte. The default page size is shared by the whole process and sets the alignment of
// page-aligned allocations.
uint64_t gDefaultPageSize = 4096;

namespace {

// Moves the lowest byte of `value` to the end of `out` once per byte: 0x1234 gives 0x34, then
// 0x3412. The casts to T cut off the bits that integer promotion would keep for small types.
template <typename T> T swapBytes(T value)
{
    T out = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
    {
        out = T(out << 8) | T(value & 0xFF);
        value = T(value >> 8);
    }
    return out;
}

}  // namespace

// Borrows the memory, so the caller must keep it alive. The members are zeroed first because Set
// calls Deallocate, which reads the flags.
KVX3Buffer::KVX3Buffer(const void* address, uint32_t byteCount)
    : mHostAddress(0), mByteCount(0), mFlags(0), mReserved(0)
{
    Set(address, byteCount);
}

KVX3Buffer::KVX3Buffer(uint32_t byteCount) : mHostAddress(0), mByteCount(0), mFlags(0), mReserved(0)
{
    if (byteCount && Allocate(byteCount, false))
        std::memset(bytes(), 0, mByteCount);
}

// Copies the bytes into a block of its own, even when `other` is a borrowed view. If the
// allocation fails the new object stays null, and the caller can only learn that by testing it.
KVX3Buffer::KVX3Buffer(const KVX3Buffer& other) : mHostAddress(0), mByteCount(0), mFlags(0), mReserved(0)
{
    if (!other.IsNULL() && Allocate(other.GetByteCount(), false))
        SetFrom(other);
}

// A null source releases the target. With equal sizes the bytes are written into the memory the
// target already has, which for a borrowed view is the caller's memory. With different sizes the
// target gets a new owned block, or ends up null if that fails.
KVX3Buffer& KVX3Buffer::operator=(const KVX3Buffer& other)
{
    if (this == &other)
        return *this;
    if (other.IsNULL())
    {
        Set(nullptr, 0);
        return *this;
    }
    if (GetByteCount() != other.GetByteCount())
    {
        if (!Allocate(other.GetByteCount(), false))
            return *this;
    }
    SetFrom(other);
    return *this;
}

KVX3Buffer::~KVX3Buffer()
{
    Set(nullptr, 0);
}

bool KVX3Buffer::Allocate(uint32_t byteCount, bool pageAligned)
{
    // An owned block of the same size is cleared and kept, so its address does not change.
    if (IsAllocatedBySDK() && byteCount && byteCount == mByteCount && mHostAddress)
    {
        std::memset(bytes(), 0, mByteCount);
        return true;
    }
    Set(nullptr, 0);
    if (!byteCount)
        return true;
    void* block = nullptr;
    if (pageAligned)
        block = ORVUMemory::AllocateAligned(byteCount, size_t(DefaultPageSize()));
    else
        block = new (std::nothrow) uint8_t[byteCount];
    if (!block)
        return false;
    Set(block, byteCount);
    // The flags must follow Set. If they were set earlier, the Deallocate inside Set would clear
    // them again and the block would never be freed.
    mFlags |= kFlagOwned;
    if (pageAligned)
        mFlags |= kFlagPageAligned;
    // Every byte is cleared: nothing uninitialised may reach the driver.
    std::memset(block, 0, byteCount);
    return true;
}

// Leaves a borrowed address and length in place and still answers true; it is Set that replaces
// them.
bool KVX3Buffer::Deallocate()
{
    if (!IsAllocatedBySDK())
        return true;
    if (mHostAddress && mByteCount)
    {
        // The block must be released by the counterpart of the call that made it, and the
        // page-aligned flag records which one that was.
        if (IsPageAligned())
            ORVUMemory::FreeAligned(GetHostPointer());
        else
            delete[] bytes();
    }
    mFlags &= ~(kFlagOwned | kFlagPageAligned);
    mHostAddress = 0;
    mByteCount = 0;
    return true;
}

// Address and length must both be given or both be absent. A pointer with length 0, or null with
// length 5, is stored as a null buffer and answers false. The old block is freed first, so the new
// address must not point into a block this object owns.
bool KVX3Buffer::Set(const void* address, uint32_t byteCount)
{
    Deallocate();
    mHostAddress = byteCount ? reinterpret_cast<uint64_t>(address) : 0;
    mByteCount = address ? byteCount : 0;
    return (address && byteCount) || (!address && !byteCount);
}

// Borrows the memory and then overwrites it, so the caller's own bytes change although the pointer
// is const.
bool KVX3Buffer::SetAndFill(const void* address, uint32_t byteCount, uint8_t value)
{
    if (!Set(address, byteCount) || IsNULL())
        return false;
    std::memset(bytes(), value, mByteCount);
    return true;
}

uint64_t KVX3Buffer::DefaultPageSize()
{
    return gDefaultPageSize;
}

bool KVX3Buffer::SetDefaultPageSize(uint64_t size)
{
    // Accepts only powers of two, which have a single bit set: 4096 & 4095 is 0, while 6144 & 6143
    // is 4096 and is refused.
    if (!size || (size & (size - 1)))
        return false;
    gDefaultPageSize = size;
    return true;
}

// Asks the operating system, so the answer is independent of the value held by SetDefaultPageSize.
int64_t KVX3Buffer::HostPageSize()
{
    return int64_t(getpagesize());
}

// Counting from the end, offset 1 is the last byte: in a 16-byte buffer it gives the address of
// byte 15.
void* KVX3Buffer::GetHostAddress(uint32_t offset, bool fromEnd) const
{
    if (!mHostAddress || offset >= mByteCount)
        return nullptr;
    return bytes() + (fromEnd ? mByteCount - offset : offset);
}

// The target becomes a view into this buffer and must not be used after this memory is freed. It
// is null when the range does not fit or the count is 0. The target must be another object, since
// it is reset before the range is read.
KVX3Buffer& KVX3Buffer::Segment(KVX3Buffer& target, uint32_t offset, uint32_t byteCount) const
{
    target.Set(nullptr, 0);
    // The sum is made in 64 bits. In 32 bits, offset 16 plus count 0xFFFFFFF8 would wrap round to
    // 8 and pass.
    if (offset < mByteCount && uint64_t(offset) + byteCount <= mByteCount)
        target.Set(GetHostAddress(offset), byteCount);
    return target;
}

template <typename T>
bool KVX3Buffer::putUnits(const std::vector<T>& values, size_t unitOffset, bool swap)
{
    if (IsNULL())
        return false;
    if (values.empty())
        return true;
    // Bytes after the last whole unit cannot be reached: 20 bytes hold two 64-bit units and the
    // last 4 stay untouched.
    const size_t units = mByteCount / sizeof(T);
    // Subtracting after the first test avoids an overflow that `unitOffset + values.size()` could
    // have. Nothing is written unless all values fit.
    if (unitOffset >= units || values.size() > units - unitOffset)
        return false;
    T* out = reinterpret_cast<T*>(bytes()) + unitOffset;
    for (const T& v : values)
        *out++ = swap ? swapBytes(v) : v;
    return true;
}

bool KVX3Buffer::PutU64s(const std::vector<uint64_t>& values, size_t unitOffset, bool byteSwap)
{
    return putUnits(values, unitOffset, byteSwap);
}

bool KVX3Buffer::PutU32s(const std::vector<uint32_t>& values, size_t unitOffset, bool byteSwap)
{
    return putUnits(values, unitOffset, byteSwap);
}

bool KVX3Buffer::PutU16s(const std::vector<uint16_t>& values, size_t unitOffset, bool byteSwap)
{
    return putUnits(values, unitOffset, byteSwap);
}

// Unlike the wider versions, this one refuses an offset at or past the end even when there are no
// values to write.
bool KVX3Buffer::PutU8s(const std::vector<uint8_t>& values, size_t byteOffset)
{
    if (IsNULL() || byteOffset >= mByteCount)
        return false;
    if (values.size() > mByteCount - byteOffset)
        return false;
    std::copy(values.begin(), values.end(), bytes() + byteOffset);
    return true;
}

// Adds to what `out` already holds, whereas the Get methods clear it first.
bool KVX3Buffer::AppendU8s(std::vector<uint8_t>& out) const
{
    if (!mHostAddress)
        return false;
    try
    {
        out.insert(out.end(), bytes(), bytes() + mByteCount);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool KVX3Buffer::GetString(std::string& out, size_t byteOffset, size_t maxLength) const
{
    out.clear();
    if (IsNULL() || byteOffset >= mByteCount)
        return false;
    size_t count = mByteCount - byteOffset;
    // A maxLength of 0 means up to the end of the buffer. NUL bytes do not end the text; they are
    // copied like the rest.
    if (maxLength && maxLength < count)
        count = maxLength;
    try
    {
        out.assign(reinterpret_cast<const char*>(bytes()) + byteOffset, count);
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        return false;
    }
    return true;
}

template <typename T>
bool KVX3Buffer::getUnits(std::vector<T>& out, size_t unitOffset, size_t maxCount, bool swap) const
{
    out.clear();
    if (IsNULL())
        return false;
    const size_t capacity = mByteCount / sizeof(T);
    if (capacity < unitOffset)
        return false;
    // The byte offset is worked out in 64 bits because GetHostAddress takes 32, and narrowing a
    // larger one could land on a wrong but valid offset.
    const uint64_t byteOffset = uint64_t(unitOffset) * sizeof(T);
    if (byteOffset > 0xFFFFFFFFull || !GetHostAddress(uint32_t(byteOffset)))
        return false;
    size_t count = capacity - unitOffset;
    // A maxCount of 0 means every remaining unit; a larger count than remains is cut without an
    // error.
    if (maxCount && maxCount < count)
        count = maxCount;
    try
    {
        out.reserve(count);
        const uint8_t* in = bytes() + byteOffset;
        for (size_t i = 0; i < count; ++i)
        {
            T value;
            // Copied with memcpy because a borrowed address need not be aligned for T.
            std::memcpy(&value, in + i * sizeof(T), sizeof(T));
            out.push_back(swap ? swapBytes(value) : value);
        }
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        return false;
    }
    return true;
}

bool KVX3Buffer::GetU8s(std::vector<uint8_t>& out, size_t byteOffset, size_t maxCount) const
{
    return getUnits(out, byteOffset, maxCount, false);
}

bool KVX3Buffer::GetU16s(std::vector<uint16_t>& out, size_t unitOffset, size_t maxCount, bool byteSwap) const
{
    return getUnits(out, unitOffset, maxCount, byteSwap);
}

bool KVX3Buffer::GetU32s(std::vector<uint32_t>& out, size_t unitOffset, size_t maxCount, bool byteSwap) const
{
    return getUnits(out, unitOffset, maxCount, byteSwap);
}

bool KVX3Buffer::GetU64s(std::vector<uint64_t>& out, size_t unitOffset, size_t maxCount, bool byteSwap) const
{
    return getUnits(out, unitOffset, maxCount, byteSwap);
}

// Advances one byte at a time, so overlapping matches count: the pattern AA AA in AA AA AA is
// found at 0 and 1.
std::set<uint32_t>& KVX3Buffer::FindAll(std::set<uint32_t>& out, const KVX3Buffer& pattern) const
{
    out.clear();
    if (IsNULL() || pattern.IsNULL() || pattern.GetByteCount() > mByteCount)
        return out;
    const uint32_t n = pattern.GetByteCount();
    for (uint32_t offset = 0; offset <= mByteCount - n; ++offset)
        if (std::memcmp(bytes() + offset, pattern.bytes(), n) == 0)
            out.insert(offset);
    return out;
}

// Copies as many bytes as the shorter buffer has and does not resize the target, so a longer
// target keeps its tail. memmove allows the two to be overlapping views of one block.
bool KVX3Buffer::SetFrom(const KVX3Buffer& source)
{
    if (IsNULL() || source.IsNULL())
        return false;
    if (mHostAddress == source.mHostAddress && mByteCount == source.mByteCount)
        return true;
    std::memmove(bytes(), source.bytes(), std::min(mByteCount, source.mByteCount));
    return true;
}

bool KVX3Buffer::CopyFrom(const KVX3Buffer& source, uint32_t sourceOffset, uint32_t targetOffset,
                          uint32_t byteCount)
{
    if (IsNULL() || source.IsNULL())
        return false;
    // Both ends are summed in 64 bits so they cannot wrap. A count of 0 within range succeeds and
    // changes nothing.
    if (uint64_t(sourceOffset) + byteCount > source.mByteCount ||
        uint64_t(targetOffset) + byteCount > mByteCount)
        return false;
    std::memmove(bytes() + targetOffset, source.bytes() + sourceOffset, byteCount);
    return true;
}

// Ends with an owned copy of the bytes. The source must not lie in this object's own block,
// because Allocate clears or frees that before the copy.
bool KVX3Buffer::CopyFrom(const void* address, uint32_t byteCount)
{
    if (!byteCount)
        return Set(nullptr, 0);
    if (!address)
        return false;
    if (!Allocate(byteCount, false))
        return false;
    std::memcpy(bytes(), address, byteCount);
    return true;
}

// Offsets, pitches and segment length count elements, not bytes. With 4-byte elements, source
// offset 1, source pitch 10 and segment length 2, the segments are read from bytes 4 and 44, 8
// bytes each.
bool KVX3Buffer::CopyFrom(const KVX3Buffer& source, const KVX3SegmentedXferInfo& info)
{
    if (!info.isValid() || IsNULL() || source.IsNULL())
        return false;
    const uint64_t s = info.getElementLength();
    const uint64_t length = uint64_t(info.getSegmentLength()) * s;
    for (uint32_t i = 0; i < info.getSegmentCount(); ++i)
    {
        const uint64_t from = (uint64_t(info.getSourceOffset()) + uint64_t(i) * info.getSourcePitch()) * s;
        const uint64_t to = (uint64_t(info.getDestOffset()) + uint64_t(i) * info.getDestPitch()) * s;
        // Each segment is checked just before it is copied, so a failure at a later one leaves the
        // earlier ones already written.
        if (from + length > source.mByteCount || to + length > mByteCount)
            return false;
        std::memmove(bytes() + to, source.bytes() + from, size_t(length));
    }
    return true;
}

bool KVX3Buffer::SwapWith(KVX3Buffer& other)
{
    // Only the addresses are exchanged, so length and flags must agree; otherwise a block would
    // end up with the wrong size or be released the wrong way.
    if (IsNULL() || other.IsNULL() || mByteCount != other.mByteCount || mFlags != other.mFlags)
        return false;
    std::swap(mHostAddress, other.mHostAddress);
    return true;
}

// The total sizes must match even when only a part is compared, and a null buffer equals nothing.
// Two views of the same address are equal without a look at the range.
bool KVX3Buffer::IsContentEqual(const KVX3Buffer& other, uint32_t byteOffset, uint32_t byteCount) const
{
    if (IsNULL() || other.IsNULL() || mByteCount != other.mByteCount)
        return false;
    if (mHostAddress == other.mHostAddress)
        return true;
    if (byteOffset >= mByteCount)
        return false;
    // A count that reaches past the end is cut to the bytes that remain after the offset.
    const uint32_t n = std::min(byteCount, mByteCount - byteOffset);
    return std::memcmp(bytes() + byteOffset, other.bytes() + byteOffset, n) == 0;
}

// Searches from `offset` on and writes the place of the next difference back into it; 0xFFFFFFFF
// with a true answer means there is none. To go on, the caller must add 1, or the same place is
// found again.
bool KVX3Buffer::NextDifference(const KVX3Buffer& other, uint32_t& offset) const
{
    if (offset == 0xFFFFFFFF || IsNULL() || other.IsNULL() || mByteCount != other.mByteCount)
        return false;
    if (mHostAddress == other.mHostAddress)
    {
        offset = 0xFFFFFFFF;
        return true;
    }
    if (offset >= mByteCount)
        return false;
    for (uint32_t i = offset; i < mByteCount; ++i)
        if (bytes()[i] != other.bytes()[i])
        {
            offset = i;
            return true;
        }
    offset = 0xFFFFFFFF;
    return true;
}

// Reports the changed bytes as a range that may wrap from the end to the start, in which case
// `first` is greater than `last`. Both equal to the byte count with a true answer means no change.
bool KVX3Buffer::GetRingChangedByteRange(const KVX3Buffer& other, uint32_t& first, uint32_t& last) const
{
    const uint32_t n = mByteCount;
    first = last = n;
    if (IsNULL() || other.IsNULL() || n != other.mByteCount)
        return false;
    if (mHostAddress == other.mHostAddress)
        return true;
    if (n < 3)
        return false;
    const uint8_t* a = bytes();
    const uint8_t* b = other.bytes();
    uint32_t lo = n, hi = n;
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
        {
            if (lo == n)
                lo = i;
            hi = i;
        }
    if (lo == n)
        return true;  // nothing changed
    const bool firstDiffers = a[0] != b[0];
    const bool lastDiffers = a[n - 1] != b[n - 1];
    if (firstDiffers && lastDiffers)
    {
        // A stretch that wraps from the end to the start, unless every byte changed.
        uint32_t runEnd = 0;
        // Follows the changed run at the start forwards and the one at the end backwards. In 10
        // bytes with 0, 1, 8 and 9 changed, runEnd is 1 and runStart is 8, so the range is 8 to 1.
        while (runEnd + 1 < n && a[runEnd + 1] != b[runEnd + 1])
            ++runEnd;
        if (runEnd == n - 1)
        {
            first = 0;
            last = n - 1;
            return true;
        }
        uint32_t runStart = n - 1;
        while (runStart > 1 && a[runStart - 1] != b[runStart - 1])
            --runStart;
        first = runStart;
        last = runEnd;
        return true;
    }
    // No wrap: the plain range of the differing bytes (also when only byte 0 differs).
    first = lo;
    last = hi;
    return true;
}

template <typename T> bool KVX3Buffer::swapUnits()
{
    if (IsNULL())
        return false;
    // Bytes after the last whole unit stay as they are: of 10 bytes swapped in 32-bit units, bytes
    // 8 and 9 do not change.
    const uint32_t units = mByteCount / sizeof(T);
    for (uint32_t i = 0; i < units; ++i)
    {
        T value;
        std::memcpy(&value, bytes() + i * sizeof(T), sizeof(T));
        value = swapBytes(value);
        std::memcpy(bytes() + i * sizeof(T), &value, sizeof(T));
    }
    return true;
}

bool KVX3Buffer::ByteSwap16()
{
    return swapUnits<uint16_t>();
}

bool KVX3Buffer::ByteSwap32()
{
    return swapUnits<uint32_t>();
}

bool KVX3Buffer::ByteSwap64()
{
    return swapUnits<uint64_t>();
}

std::ostream& KVX3Buffer::Print(std::ostream& stream) const
{
    // The fill character stays set on a stream, unlike the width, so it is saved and put back
    // below.
    const char fill = stream.fill('0');
    // The prefix shows ownership: "0X" for an owned block, "0x" for a borrowed one. A borrowed
    // 16-byte buffer at address 4096 prints as 0x0000000000001000/16.
    stream << (IsAllocatedBySDK() ? "0X" : "0x") << std::hex << std::uppercase << std::setw(16)
           << mHostAddress << std::nouppercase << std::dec;
    stream.fill(fill);
    stream << "/" << mByteCount;
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KVX3Buffer& buffer)
{
    return buffer.Print(stream);
}
