// Text renderings of a host buffer's bytes: the one-line summary and the hex-dump form.
#include "kvx3buffer.h"

#include "orvuhextext.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

namespace {

// The address column: sixteen zero-filled digits in the radix asked for, then ": ".
std::string print_address_offset(uint64_t radix, uint64_t offset)
{
    std::ostringstream oss;
    // The width applies only to the next value inserted, here the offset. It is a minimum, so a
    // longer octal number prints in full. Radix 16 and offset 32 give "0000000000000020: ".
    oss << std::setfill('0') << std::setw(16);
    if (radix == 8)
        oss << std::oct << offset;
    else if (radix == 10)
        oss << std::dec << offset;
    else
        oss << std::hex << std::uppercase << offset;
    oss << ": ";
    return oss.str();
}

uint64_t charactersPerByte(uint64_t radix)
{
    switch (radix)
    {
    case 16: return 2;
    case 10: return 3;
    case 8: return 4;
    default: return 8;
    }
}

// Leaves the stream in decimal with a space fill, whatever it held before. The cast to unsigned
// matters because a uint8_t would print as a character.
void writeByte(std::ostream& stream, uint8_t byte, uint64_t radix)
{
    switch (radix)
    {
    case 16:
        stream << std::hex << std::uppercase << std::setfill('0') << std::setw(2) << unsigned(byte);
        break;
    case 10:
        stream << std::dec << std::setfill('0') << std::setw(3) << unsigned(byte);
        break;
    case 8:
        stream << "o" << std::oct << unsigned(byte);
        break;
    default:
        for (int bit = 7; bit >= 0; --bit)
            stream << (((byte >> bit) & 1) ? '1' : '0');
        break;
    }
    stream << std::dec << std::nouppercase << std::setfill(' ');
}

}  // namespace

// Digits from the table (orvuhextext.h): debug reports form this per received packet.
std::string KVX3Buffer::AsString(uint16_t maxBytes) const
{
    char address[orvuhex::kMaxDigits];
    std::string text = "0x";
    text.append(address, size_t(orvuhex::upper(address, mHostAddress, 16)));
    text += ':';
    text += std::to_string(mByteCount);
    text += " bytes";
    if (maxBytes && mHostAddress)
    {
        // A zero maxBytes has already skipped this part. Otherwise at most 256 bytes are shown,
        // and the text grows once, by two characters per byte, before the digits are written in
        // place.
        const uint32_t n = std::min<uint32_t>(std::min<uint32_t>(maxBytes, 256), mByteCount);
        text += ':';
        size_t at = text.size();
        text.resize(at + 2 * size_t(n));
        for (uint32_t i = 0; i < n; ++i, at += 2)
            orvuhex::upper(&text[at], bytes()[i], 2);
    }
    return text;
}

// Writes bytes in groups and lines. A null buffer, an unsupported radix, a zero group size or a
// start past the end returns the stream untouched. With groupsPerLine 0 everything goes on one
// line, without address or character columns.
std::ostream& KVX3Buffer::Dump(std::ostream& stream, uint64_t startOffset, uint64_t byteCount,
                               uint64_t radix, uint64_t bytesPerGroup, uint64_t groupsPerLine,
                               uint64_t addressRadix, bool showCharacters, uint64_t addressOffset) const
{
    if (IsNULL())
        return stream;
    if (radix != 2 && radix != 8 && radix != 10 && radix != 16)
        return stream;
    if (addressRadix != 0 && addressRadix != 8 && addressRadix != 10 && addressRadix != 16)
        return stream;
    if (!bytesPerGroup)
        return stream;
    if (startOffset >= mByteCount)
        return stream;
    // The check above keeps startOffset below a 32-bit count, so the narrowing loses nothing.
    const uint8_t* start = static_cast<const uint8_t*>(GetHostAddress(uint32_t(startOffset)));
    if (!start)
        return stream;
    // A count reaching past the end of the buffer stops at the end.
    const uint64_t available = mByteCount - startOffset;
    const uint64_t count = (byteCount && byteCount < available) ? byteCount : available;
    const uint64_t cpb = charactersPerByte(radix);

    std::vector<char> charLine;
    // The extra element stays zero and ends the text when the line is streamed as a C string. The
    // defaults, 4 bytes by 32 groups, give 129 elements.
    if (groupsPerLine && showCharacters)
        charLine.assign(size_t(bytesPerGroup * groupsPerLine + 1), '\0');
    const std::locale classic = std::locale::classic();

    // The address column counts from the first byte dumped, not from the start of the buffer. To
    // show buffer offsets, pass startOffset as addressOffset too.
    if (addressRadix && groupsPerLine)
        stream << print_address_offset(addressRadix, addressOffset);

    uint64_t inGroup = 0;
    uint64_t groupsOnLine = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint8_t byte = start[i];
        writeByte(stream, byte, radix);
        if (!charLine.empty())
            charLine[size_t(groupsOnLine * bytesPerGroup + inGroup)] =
                std::isprint(char(byte), classic) ? char(byte) : '.';
        if (++inGroup < bytesPerGroup)
            continue;
        inGroup = 0;
        ++groupsOnLine;
        if (!groupsPerLine || groupsOnLine < groupsPerLine)
        {
            stream << " ";
            continue;
        }
        stream << " ";
        if (!charLine.empty())
        {
            stream << charLine.data();
            std::fill(charLine.begin(), charLine.end(), '\0');
        }
        stream << "\n";
        groupsOnLine = 0;
        // The next address is written only when bytes remain, so a dump that ends on a full line
        // leaves no bare address behind it.
        if (i + 1 < count && addressRadix)
            stream << print_address_offset(addressRadix, i + 1 + addressOffset);
    }

    // Both counters are zero only when the last byte completed a line, which already has its
    // newline.
    const bool lineEnded = inGroup == 0 && groupsOnLine == 0;
    if (!lineEnded)
    {
        if (!charLine.empty())
        {
            if (inGroup)
            {
                // Pads so that the characters line up with those of full lines. In hex with the
                // default layout, a last line of 6 bytes gets 2 * 2 + 1 = 5 spaces here and 9 * 30
                // = 270 below, which puts the characters at column 288, as on a full line.
                stream << std::string(size_t((bytesPerGroup - inGroup) * cpb + 1), ' ');
                ++groupsOnLine;
            }
            if (groupsOnLine < groupsPerLine)
                stream << std::string(size_t((bytesPerGroup * cpb + 1) * (groupsPerLine - groupsOnLine)), ' ');
            stream << charLine.data();
        }
        stream << "\n";
    }
    return stream;
}

std::string& KVX3Buffer::Dump(std::string& out, uint64_t startOffset, uint64_t byteCount,
                              uint64_t radix, uint64_t bytesPerGroup, uint64_t groupsPerLine,
                              uint64_t addressRadix, bool showCharacters, uint64_t addressOffset) const
{
    std::ostringstream oss;
    Dump(oss, startOffset, byteCount, radix, bytesPerGroup, groupsPerLine, addressRadix,
         showCharacters, addressOffset);
    // Replaces the old content of out, which becomes empty when the stream form rejects the
    // arguments.
    out = oss.str();
    return out;
}
