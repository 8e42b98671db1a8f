// Little-endian field access at documented byte offsets of driver records.
#pragma once

#include <cstdint>
#include <cstring>

namespace kvx3sim {

inline uint32_t U32At(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
inline uint64_t U64At(const uint8_t* p, size_t offset) {
    uint64_t v;
    std::memcpy(&v, p + offset, 8);
    return v;
}
inline void PutU32(uint8_t* p, size_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }
inline void PutU64(uint8_t* p, size_t offset, uint64_t v) { std::memcpy(p + offset, &v, 8); }

// An embedded host buffer: address at 0, byte count at 8, flags at 12 (24 bytes).
struct HostBuffer {
    uint64_t address;
    uint32_t bytes;
};
inline HostBuffer BufferAt(const uint8_t* p, size_t offset) {
    return {U64At(p, offset), U32At(p, offset + 8)};
}

}  // namespace kvx3sim
