// KVX3Buffer: a block of host memory, borrowed from the caller or owned by the buffer. The
// unit of every DMA transfer and of every payload that a driver message carries; its layout
// is part of the driver interface (24 bytes: address, byte count, flags, reserved).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

class KVX3SegmentedXferInfo;

// The remote wire form of a driver record: RPCEncode appends it to a byte vector (big-endian,
// no padding) and answers whether every part was written; RPCDecode reads it back from a
// position, which it advances, and raises std::out_of_range on short data.
#define KVX3_WIRE_CODEC                                                                          \
    bool RPCEncode(std::vector<uint8_t>& out) const;                                             \
    bool RPCDecode(const std::vector<uint8_t>& data, size_t& position);

extern uint64_t gDefaultPageSize;

class KVX3Buffer
{
public:
    // Borrows the caller's block; nothing is copied.
    explicit KVX3Buffer(const void* address = nullptr, uint32_t byteCount = 0);
    // Owns a zero-filled block of that many bytes (empty when 0 or when allocation fails).
    explicit KVX3Buffer(uint32_t byteCount);
    KVX3Buffer(const KVX3Buffer& other);
    KVX3Buffer& operator=(const KVX3Buffer& other);
    ~KVX3Buffer();

    // Accessors.
    void* GetHostPointer() const { return reinterpret_cast<void*>(mHostAddress); }
    uint32_t GetByteCount() const { return mByteCount; }
    bool IsAllocatedBySDK() const { return (mFlags & kFlagOwned) != 0; }
    bool IsPageAligned() const { return (mFlags & kFlagPageAligned) != 0; }
    bool IsNULL() const { return mHostAddress == 0 || mByteCount == 0; }
    uint32_t GetFlags() const { return mFlags; }

    // Allocation and borrowing.
    bool Allocate(uint32_t byteCount, bool pageAligned = false);
    bool Deallocate();
    bool Set(const void* address, uint32_t byteCount);
    bool SetAndFill(const void* address, uint32_t byteCount, uint8_t value);
    static uint64_t DefaultPageSize();
    static bool SetDefaultPageSize(uint64_t size);
    static int64_t HostPageSize();

    // Addressing and views.
    void* GetHostAddress(uint32_t offset, bool fromEnd = false) const;
    KVX3Buffer& Segment(KVX3Buffer& target, uint32_t offset, uint32_t byteCount) const;

    // Typed writes.
    bool PutU64s(const std::vector<uint64_t>& values, size_t unitOffset = 0, bool byteSwap = false);
    bool PutU32s(const std::vector<uint32_t>& values, size_t unitOffset = 0, bool byteSwap = false);
    bool PutU16s(const std::vector<uint16_t>& values, size_t unitOffset = 0, bool byteSwap = false);
    bool PutU8s(const std::vector<uint8_t>& bytes, size_t byteOffset = 0);
    bool AppendU8s(std::vector<uint8_t>& out) const;
    bool GetString(std::string& out, size_t byteOffset = 0, size_t maxLength = 0) const;

    // Typed reads: values from an element offset to the end (at most maxCount when nonzero).
    bool GetU8s(std::vector<uint8_t>& out, size_t byteOffset = 0, size_t maxCount = 0) const;
    bool GetU16s(std::vector<uint16_t>& out, size_t unitOffset = 0, size_t maxCount = 0,
                 bool byteSwap = false) const;
    bool GetU32s(std::vector<uint32_t>& out, size_t unitOffset = 0, size_t maxCount = 0,
                 bool byteSwap = false) const;
    bool GetU64s(std::vector<uint64_t>& out, size_t unitOffset = 0, size_t maxCount = 0,
                 bool byteSwap = false) const;
    // Every byte offset at which the pattern occurs (matches may overlap).
    std::set<uint32_t>& FindAll(std::set<uint32_t>& out, const KVX3Buffer& pattern) const;

    // Copies.
    bool SetFrom(const KVX3Buffer& source);
    bool CopyFrom(const KVX3Buffer& source, uint32_t sourceOffset, uint32_t targetOffset,
                  uint32_t byteCount);
    bool CopyFrom(const void* address, uint32_t byteCount);
    bool CopyFrom(const KVX3Buffer& source, const KVX3SegmentedXferInfo& transferInfo);
    bool SwapWith(KVX3Buffer& other);

    // Comparisons.
    bool IsContentEqual(const KVX3Buffer& other, uint32_t byteOffset = 0,
                        uint32_t byteCount = 0xFFFFFFFF) const;
    bool NextDifference(const KVX3Buffer& other, uint32_t& offset) const;
    bool GetRingChangedByteRange(const KVX3Buffer& other, uint32_t& first, uint32_t& last) const;

    // Byte order of every whole unit, in place.
    bool ByteSwap16();
    bool ByteSwap32();
    bool ByteSwap64();

    KVX3_WIRE_CODEC

    // Text forms.
    std::ostream& Print(std::ostream& stream) const;
    std::string AsString(uint16_t maxBytes = 0) const;
    std::ostream& Dump(std::ostream& stream, uint64_t startOffset = 0, uint64_t byteCount = 0,
                       uint64_t radix = 16, uint64_t bytesPerGroup = 4, uint64_t groupsPerLine = 32,
                       uint64_t addressRadix = 0, bool showCharacters = false,
                       uint64_t addressOffset = 0) const;
    std::string& Dump(std::string& out, uint64_t startOffset = 0, uint64_t byteCount = 0,
                      uint64_t radix = 16, uint64_t bytesPerGroup = 4, uint64_t groupsPerLine = 32,
                      uint64_t addressRadix = 0, bool showCharacters = false,
                      uint64_t addressOffset = 0) const;

private:
    static constexpr uint32_t kFlagOwned = 0x1;
    static constexpr uint32_t kFlagPageAligned = 0x2;

    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(mHostAddress); }
    template <typename T> bool putUnits(const std::vector<T>& values, size_t unitOffset, bool swap);
    template <typename T>
    bool getUnits(std::vector<T>& out, size_t unitOffset, size_t maxCount, bool swap) const;
    template <typename T> bool swapUnits();

    uint64_t mHostAddress;
    uint32_t mByteCount;
    uint32_t mFlags;
    uint64_t mReserved;
};

std::ostream& operator<<(std::ostream& stream, const KVX3Buffer& buffer);

static_assert(sizeof(KVX3Buffer) == 24, "KVX3Buffer is 24 bytes in every driver record");
