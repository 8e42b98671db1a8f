// Byte units by their conventional order: text and size in bytes.
#pragma once

namespace orvu {

struct ByteUnit
{
    const char* text;
    double bytes;
};

// B, KB, MB, GB, TB: index 0 to 4.
inline constexpr ByteUnit kByteUnits[] = {
    {"B", 1.0},
    {"KB", 1024.0},
    {"MB", 1048576.0},
    {"GB", 1073741824.0},
    {"TB", 1099511627776.0},
};

}  // namespace orvu
