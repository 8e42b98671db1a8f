// Text assembly for code that runs in a signal handler: fixed buffers, no allocation, no
// locale, output with write(2) only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvu {

class SignalSafeText
{
public:
    static constexpr size_t kCapacity = 1024;

    SignalSafeText() { clear(); }

    void clear();
    const char* c_str() const { return m_text; }
    size_t size() const { return m_size; }

    // Each append cuts at the capacity; the text stays terminated.
    SignalSafeText& append(const char* text);
    SignalSafeText& append(const char* text, size_t length);
    SignalSafeText& appendChar(char c);
    // Decimal, padded with blanks to width (left-aligned when leftAlign).
    SignalSafeText& appendInt(int64_t value, int width = 0, bool leftAlign = false);
    // As printf's "%*p": "0x" and lower-case hex, "(nil)" for 0, right-aligned to width.
    SignalSafeText& appendPointer(const void* pointer, int width = 0);
    // Zero-padded two- or four-digit numbers for time stamps.
    SignalSafeText& appendPadded(int64_t value, int digits);

private:
    SignalSafeText& appendAligned(const char* text, size_t length, int width, bool leftAlign);

    char m_text[kCapacity + 1];
    size_t m_size;
};

} // namespace orvu
