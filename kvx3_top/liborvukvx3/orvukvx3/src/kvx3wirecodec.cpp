// The field-list walker of the remote wire form.
#include "kvx3wirecodec.h"

#include <cstring>

#include "kvx3buffer.h"

namespace kvx3wire {

// Converts records between memory and a big-endian byte message by walking the field list of a
// RecordDesc. Encode appends to the output, Decode reads from a shared position that moves on with
// the fields, and Measure adds up the size Encode will produce. All three switch on the same kinds
// and recurse into nested records, so a change to one kind's wire layout has to be made in all
// three. A failed field is normally only remembered while the walk goes on; a custom field can ask
// Decode to stop instead.
void PutBE(uint64_t value, size_t bytes, Bytes& out)
{
    // Shifts out the highest requested byte first: 0x1234 in 2 bytes appends 0x12, then 0x34. Bits
    // above the requested width are dropped.
    for (size_t i = bytes; i-- > 0;)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Every byte is fetched with a bounds check; a short message raises std::out_of_range with
// the position one past the failing index.
uint64_t GetBE(size_t bytes, const Bytes& data, size_t& position)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = (value << 8) | data.at(position++);
    return value;
}

namespace {

// Copies through memcpy because a field's address need not be aligned. The value is widened
// without sign extension, so a negative 32-bit member sent as 8 bytes has zeros in its upper half.
// Any size other than 1, 2 or 4 is read as 8 bytes.
uint64_t loadHost(const uint8_t* p, size_t bytes)
{
    switch (bytes)
    {
    case 1: return *p;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

// The counterpart of loadHost: a wire value wider than the member loses its high bytes without a
// failure being reported.
void storeHost(uint8_t* p, size_t bytes, uint64_t value)
{
    switch (bytes)
    {
    case 1: *p = uint8_t(value); break;
    case 2: { const uint16_t v = uint16_t(value); std::memcpy(p, &v, 2); break; }
    case 4: { const uint32_t v = uint32_t(value); std::memcpy(p, &v, 4); break; }
    default: std::memcpy(p, &value, 8); break;
    }
}

// The buffer's bytes; whole units of a word list go out most significant byte first. The
// buffer itself is left as it is.
void putBufferBytes(const KVX3Buffer& buffer, size_t unit, Bytes& out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.GetHostPointer());
    const size_t count = buffer.GetByteCount();
    if (!bytes || !count)
        return;
    const uint16_t probe = 1;
    // The number 1 has a zero first byte only on a big-endian host, where memory order is already
    // wire order and the straight copy serves words too.
    const bool hostIsBigEndian = *reinterpret_cast<const uint8_t*>(&probe) == 0;
    if (!unit || hostIsBigEndian)
    {
        out.insert(out.end(), bytes, bytes + count);
        return;
    }
    // Whole units reversed in place of a straight copy: one resize, no per-byte appends.
    const size_t start = out.size();
    out.resize(start + count);
    uint8_t* target = out.data() + start;
    // A trailing partial unit is copied unreversed: 10 bytes in units of 4 give 8 reversed bytes
    // and 2 plain ones. decodeBuffer splits the count the same way.
    const size_t whole = count - count % unit;
    for (size_t i = 0; i < whole; i += unit)
        for (size_t b = 0; b < unit; ++b)
            target[i + b] = bytes[i + unit - 1 - b];
    std::memcpy(target + whole, bytes + whole, count - whole);
}

bool encodeBuffer(const KVX3Buffer& buffer, size_t unit, Bytes& out)
{
    // The count and flags form an 8-byte header that is written even for an empty buffer; Measure
    // counts the same 8 bytes.
    PutBE(buffer.GetByteCount(), 4, out);
    PutBE(buffer.GetFlags(), 4, out);
    putBufferBytes(buffer, unit, out);
    return true;
}

// A count larger than what remains is refused before anything is allocated, so a forged count
// cannot exhaust memory.
bool decodeBuffer(KVX3Buffer& buffer, size_t unit, const Bytes& data, size_t& position)
{
    const uint32_t count = uint32_t(GetBE(4, data, position));
    const uint32_t flags = uint32_t(GetBE(4, data, position));
    // Both header reads succeeded, so position is at most data.size() and the subtraction cannot
    // wrap.
    if (data.size() - position < count)
        return false;
    if (!buffer.Allocate(count, (flags & 0x2) != 0))
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(buffer.GetHostPointer());
    const uint8_t* source = data.data() + position;
    position += count;
    // The test for unit 0 avoids a division by zero and sends the whole buffer to the plain copy
    // below.
    const size_t whole = unit ? count - count % unit : 0;
    for (size_t i = 0; i < whole; i += unit)
    {
        uint64_t value = 0;
        for (size_t b = 0; b < unit; ++b)
            value = (value << 8) | source[i + b];
        // The value is assembled arithmetically and stored in host order, so no byte-order probe
        // is needed here.
        storeHost(bytes + i, unit, value);
    }
    if (count > whole)
        std::memcpy(bytes + whole, source + whole, count - whole);
    return true;
}

}  // namespace

bool Encode(const RecordDesc& desc, const void* record, Bytes& out)
{
    const uint8_t* base = static_cast<const uint8_t*>(record);
    bool ok = true;
    for (size_t f = 0; f < desc.count; ++f)
    {
        const Field& field = desc.fields[f];
        const uint8_t* at = base + field.offset;
        switch (field.kind)
        {
        case Kind::Int:
            for (size_t i = 0; i < field.count; ++i)
                PutBE(loadHost(at + i * field.memBytes, field.memBytes), field.wireBytes, out);
            break;
        case Kind::Buffer:
            // The call stands before "&& ok" so that the field is still written after an earlier
            // failure.
            ok = encodeBuffer(*reinterpret_cast<const KVX3Buffer*>(at), field.unit, out) && ok;
            break;
        case Kind::Record:
            ok = Encode(*field.nested, at, out) && ok;
            break;
        case Kind::Custom:
            // A hook receives the start of the record, not the field's address, so it can reach
            // other members and must apply the offset itself.
            ok = field.custom->encode(field, base, out) && ok;
            break;
        }
    }
    return ok;
}

bool Decode(const RecordDesc& desc, void* record, const Bytes& data, size_t& position)
{
    uint8_t* base = static_cast<uint8_t*>(record);
    bool ok = true;
    for (size_t f = 0; f < desc.count; ++f)
    {
        const Field& field = desc.fields[f];
        uint8_t* at = base + field.offset;
        switch (field.kind)
        {
        case Kind::Int:
            for (size_t i = 0; i < field.count; ++i)
                storeHost(at + i * field.memBytes, field.memBytes, GetBE(field.wireBytes, data, position));
            break;
        case Kind::Buffer:
            ok = decodeBuffer(*reinterpret_cast<KVX3Buffer*>(at), field.unit, data, position) && ok;
            break;
        case Kind::Record:
            ok = Decode(*field.nested, at, data, position) && ok;
            break;
        case Kind::Custom:
            if (!field.custom->decode(field, base, data, position))
            {
                // The remaining fields keep their old contents and position stays where the hook
                // left it.
                if (field.stopOnFailure)
                    return false;
                ok = false;
            }
            break;
        }
    }
    return ok;
}

size_t Measure(const RecordDesc& desc, const void* record)
{
    const uint8_t* base = static_cast<const uint8_t*>(record);
    size_t bytes = 0;
    for (size_t f = 0; f < desc.count; ++f)
    {
        const Field& field = desc.fields[f];
        const uint8_t* at = base + field.offset;
        switch (field.kind)
        {
        case Kind::Int: bytes += size_t(field.wireBytes) * field.count; break;
        case Kind::Buffer: bytes += 8 + reinterpret_cast<const KVX3Buffer*>(at)->GetByteCount(); break;
        case Kind::Record: bytes += Measure(*field.nested, at); break;
        case Kind::Custom: bytes += field.custom->measure(field, base); break;
        }
    }
    return bytes;
}

bool EncodeMessage(const RecordDesc& desc, const void* record, Bytes& out)
{
    // Only capacity is reserved, so an estimate that is too low costs a reallocation, not
    // correctness.
    out.reserve(out.size() + Measure(desc, record));
    return Encode(desc, record, out);
}

}  // namespace kvx3wire
