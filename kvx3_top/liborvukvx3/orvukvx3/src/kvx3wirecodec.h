// The remote wire form written once: every record is a constant list of fields (an integer
// run of some width in memory and on the wire, a buffer, a nested record, or a part of its
// own with three hooks), and one walker encodes, one decodes and one measures any record
// from its list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvx3wire {

typedef std::vector<uint8_t> Bytes;

struct Field;

struct RecordDesc
{
    const Field* fields;
    size_t count;
};

// A part that the field kinds do not cover (sized blocks, nested records behind pointers).
struct CustomPart
{
    bool (*encode)(const Field& field, const uint8_t* record, Bytes& out);
    bool (*decode)(const Field& field, uint8_t* record, const Bytes& data, size_t& position);
    size_t (*measure)(const Field& field, const uint8_t* record);
};

enum class Kind : uint8_t
{
    Int,     // `count` consecutive integers of `memBytes`, each written as `wireBytes`
    Buffer,  // a KVX3Buffer; `unit` 2 or 4 converts its words to and from network order
    Record,  // a nested record in place
    Custom,
};

struct Field
{
    Kind kind;
    uint16_t offset;
    uint8_t memBytes;
    uint8_t wireBytes;
    uint8_t count;
    uint8_t unit;
    bool stopOnFailure;
    const RecordDesc* nested;
    const CustomPart* custom;
};

constexpr Field Int(size_t offset, size_t memBytes, size_t wireBytes, size_t count = 1)
{
    return Field{Kind::Int, uint16_t(offset), uint8_t(memBytes), uint8_t(wireBytes), uint8_t(count), 0, false,
                 nullptr, nullptr};
}
constexpr Field Buffer(size_t offset, size_t unit = 0)
{
    return Field{Kind::Buffer, uint16_t(offset), 0, 0, 1, uint8_t(unit), false, nullptr, nullptr};
}
constexpr Field Record(size_t offset, const RecordDesc& nested)
{
    return Field{Kind::Record, uint16_t(offset), 0, 0, 1, 0, false, &nested, nullptr};
}
constexpr Field Custom(size_t offset, const CustomPart& part, bool stopOnFailure = false)
{
    return Field{Kind::Custom, uint16_t(offset), 0, 0, 1, 0, stopOnFailure, nullptr, &part};
}

bool Encode(const RecordDesc& desc, const void* record, Bytes& out);
bool Decode(const RecordDesc& desc, void* record, const Bytes& data, size_t& position);
size_t Measure(const RecordDesc& desc, const void* record);
// Encode after reserving room for the whole record, so a message is appended at once.
bool EncodeMessage(const RecordDesc& desc, const void* record, Bytes& out);

// Big-endian integers of 1, 2, 4 or 8 bytes.
void PutBE(uint64_t value, size_t bytes, Bytes& out);
uint64_t GetBE(size_t bytes, const Bytes& data, size_t& position);

}  // namespace kvx3wire

// Field lists of one record type, by member name.
#define KVX3W_INT(T, member, wire) kvx3wire::Int(offsetof(T, member), sizeof(T::member), wire)
// `n` consecutive members of the same type starting at `member`.
#define KVX3W_RUN(T, member, wire, n) kvx3wire::Int(offsetof(T, member), sizeof(T::member), wire, n)
// The elements of an array member.
#define KVX3W_ARRAY(T, member, wire, n) kvx3wire::Int(offsetof(T, member), sizeof(T::member[0]), wire, n)
#define KVX3W_BUFFER(T, member, unit) kvx3wire::Buffer(offsetof(T, member), unit)
#define KVX3W_RECORD(T, member, desc) kvx3wire::Record(offsetof(T, member), desc)
#define KVX3W_DESC(name, fields) constexpr kvx3wire::RecordDesc name{fields, sizeof(fields) / sizeof(fields[0])}
