/*
 * Builds text piece by piece in a fixed member array. The integer and pointer formatters fill a
 * small local array from its end backwards and pass the result through the aligning helper to the
 * one append that copies bytes. That append alone enforces the capacity, so the others add text
 * without checking for room, and whatever exceeds the limit is dropped silently.
 */
#include "signalsafetext.h"

#include <cstring>

namespace orvu {

void SignalSafeText::clear()
{
    m_size = 0;
    m_text[0] = '\0';
}

SignalSafeText& SignalSafeText::append(const char* text)
{
    return text ? append(text, std::strlen(text)) : append("(null)");
}

SignalSafeText& SignalSafeText::append(const char* text, size_t length)
{
    // m_size never exceeds kCapacity, so the subtraction cannot wrap, and the array has one more
    // byte for the terminator. With 1020 bytes used, a 10-byte text is cut to 4.
    const size_t room = kCapacity - m_size;
    if (length > room)
        length = room;
    std::memcpy(m_text + m_size, text, length);
    m_size += length;
    m_text[m_size] = '\0';
    return *this;
}

SignalSafeText& SignalSafeText::appendChar(char c)
{
    return append(&c, 1);
}

SignalSafeText& SignalSafeText::appendAligned(const char* text, size_t length, int width,
                                              bool leftAlign)
{
    const size_t padding = width > 0 && size_t(width) > length ? size_t(width) - length : 0;
    if (!leftAlign)
        for (size_t i = 0; i < padding; ++i)
            appendChar(' ');
    append(text, length);
    if (leftAlign)
        for (size_t i = 0; i < padding; ++i)
            appendChar(' ');
    return *this;
}

SignalSafeText& SignalSafeText::appendInt(int64_t value, int width, bool leftAlign)
{
    char digits[24];
    size_t n = sizeof digits;
    // Negated as unsigned because the smallest int64_t has no positive counterpart.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        digits[--n] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--n] = '-';
    return appendAligned(digits + n, sizeof digits - n, width, leftAlign);
}

SignalSafeText& SignalSafeText::appendPointer(const void* pointer, int width)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    if (value == 0)
        return appendAligned("(nil)", 5, width, false);
    // Two hex digits per byte plus "0x" fill this array exactly for the largest addresses.
    char digits[2 + 2 * sizeof(uintptr_t)];
    size_t n = sizeof digits;
    while (value != 0) {
        digits[--n] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
    digits[--n] = 'x';
    digits[--n] = '0';
    return appendAligned(digits + n, sizeof digits - n, width, false);
}

SignalSafeText& SignalSafeText::appendPadded(int64_t value, int digits)
{
    char text[24];
    int n = 0;
    for (int i = digits - 1; i >= 0; --i) {
        // Digits are picked from the highest place down: 7 with two digits gives "07", and 2024
        // with two gives "24".
        int64_t divisor = 1;
        for (int j = 0; j < i; ++j)
            divisor *= 10;
        text[n++] = char('0' + (value / divisor) % 10);
    }
    return append(text, size_t(n));
}

} // namespace orvu
