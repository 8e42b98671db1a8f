// Value sets of the payload identifier code: membership of a small constant list, and of
// ranges of video-format values.
#pragma once

#include <cstddef>
#include <cstdint>

template <size_t N>
constexpr bool KVX3VPIDIsOneOf(uint32_t value, const uint8_t (&set)[N])
{
    for (uint8_t member : set)
        if (member == value)
            return true;
    return false;
}

struct KVX3FormatRange
{
    uint16_t first;
    uint16_t last;
};

template <size_t N>
constexpr bool KVX3InFormatRanges(uint32_t format, const KVX3FormatRange (&ranges)[N])
{
    for (const KVX3FormatRange& r : ranges)
        if (format >= r.first && format <= r.last)
            return true;
    return false;
}
