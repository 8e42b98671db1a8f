// Upper-case, zero-filled hex text from a digit table, for the printers that debug reports run
// per word: the same text as std::hex, std::uppercase, std::setfill('0') and std::setw on a
// stream, without the stream-state changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace orvuhex {

constexpr int kMaxDigits = 16;

// Writes the digits of `value`, at least `digits` of them, to `out` (room for kMaxDigits, and
// `digits` must not exceed it); returns the number written.
inline int upper(char* out, uint64_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int count = 1;
    for (uint64_t rest = value >> 4; rest; rest >>= 4)
        ++count;
    count = std::max(count, digits);
    for (int i = count; i-- > 0; value >>= 4)
        out[i] = kDigits[value & 0xF];
    return count;
}

// True when a stream formats as a fresh one does: no width, blank fill, decimal, and no case,
// base or adjustment flags. Only then is the table's text what the stream would write, with
// the stream left as the stream-state changes leave it.
inline bool plainStream(const std::ostream& stream)
{
    constexpr std::ios_base::fmtflags kFormatting = std::ios_base::basefield | std::ios_base::uppercase |
                                                    std::ios_base::showbase | std::ios_base::adjustfield;
    return stream.width() == 0 && stream.fill() == ' ' && (stream.flags() & kFormatting) == std::ios_base::dec;
}

} // namespace orvuhex
