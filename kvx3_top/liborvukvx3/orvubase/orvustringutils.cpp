/*
 * Implements the text helpers as thin public overloads over a few file-local templates, so narrow
 * and wide strings share one algorithm for prefix tests, suffix tests and splitting. The in-place
 * editors change the caller's string and return a reference to it, which lets calls be chained.
 * Number parsing goes through the C library and reports its stopping point instead of throwing,
 * whereas the UTF-8 conversions throw on bad input and build their result aside before handing it
 * over. No function keeps state between calls.
 */
#include "orvustringutils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace orvu {

namespace {

template <typename S>
bool startsWith(const S& text, const S& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The strict size test also keeps the subtraction below from wrapping around when the suffix is
// longer than the text.
template <typename S>
bool endsWith(const S& text, const S& suffix)
{
    return suffix.size() < text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Clears parts before reading text, so text must not be an element of parts. "a,,b" gives "a", ""
// and "b".
template <typename S, typename C>
void splitChar(const S& text, C delimiter, std::vector<S>& parts)
{
    parts.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t pos = text.find(delimiter, start);
        if (pos == S::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    // The loop stops once start reaches the end, so the empty field behind a final delimiter is
    // added here: "a," gives "a" and "", and "," gives two empty fields.
    if (!text.empty() && text.back() == delimiter)
        parts.emplace_back();
}

// Unlike splitChar, an empty text gives one empty field, because the remainder is pushed
// unconditionally. "a::b::" split at "::" gives "a", "b" and "".
template <typename S>
std::vector<S> splitText(const S& text, const S& delimiter)
{
    std::vector<S> parts;
    // An empty delimiter is found at start itself, so the loop below would never advance.
    if (delimiter.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    std::size_t pos = text.find(delimiter);
    while (pos != S::npos) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
        pos = text.find(delimiter, start);
    }
    parts.push_back(text.substr(start));
    return parts;
}

template <typename Container>
std::string joinParts(const Container& parts, const std::string& separator)
{
    std::string out;
    // A flag is used instead of testing whether out is empty, so a leading empty part keeps its
    // separator: "" and "a" joined with "," give ",a".
    bool first = true;
    for (const std::string& part : parts) {
        if (!first)
            out += separator;
        out += part;
        first = false;
    }
    return out;
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats twice: the first pass only measures, the second writes into a string of exactly that
// length. A formatting error, reported as a negative length, gives an empty string.
std::string formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its argument list, so it works on a copy and leaves args fresh
    // for the writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(length > 0 ? std::size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&out[0], out.size() + 1, format, args);
    va_end(args);
    return out;
}

// Stores how many characters the parser consumed; a null index means the caller does not want it.
// If no number was found, end equals begin and the index is 0.
void setIndex(std::size_t* index, const char* begin, const char* end)
{
    if (index)
        *index = std::size_t(end - begin);
}

[[noreturn]] void badText(const char* what)
{
    throw std::range_error(what);
}

}  // namespace

bool starts_with(const std::string& text, const std::string& prefix) { return startsWith(text, prefix); }
bool starts_with(const std::wstring& text, const std::wstring& prefix) { return startsWith(text, prefix); }
bool starts_with(const std::string& text, char c) { return !text.empty() && text.front() == c; }
bool starts_with(const std::wstring& text, wchar_t c) { return !text.empty() && text.front() == c; }
bool ends_with(const std::string& text, const std::string& suffix) { return endsWith(text, suffix); }
bool ends_with(const std::wstring& text, const std::wstring& suffix) { return endsWith(text, suffix); }
bool ends_with(const std::string& text, char c) { return text.empty() || text.back() == c; }
bool ends_with(const std::wstring& text, wchar_t c) { return text.empty() || text.back() == c; }

// With "a" replaced by "aa", "aba" becomes "aabaa"; inserted text is not searched again, so a
// replacement containing the search text cannot loop forever.
std::string& replace(std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search text matches at every position, so the loop would never end.
    if (search.empty())
        return text;
    std::size_t pos = text.find(search);
    while (pos != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos = text.find(search, pos + replacement.size());
    }
    return text;
}

std::string& lower(std::string& text)
{
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char holding a non-ASCII byte would produce. Mapping is per byte and follows the
    // current C locale.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string& upper(std::string& text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string& lstrip(std::string& text, const std::string& chars)
{
    const std::size_t first = text.find_first_not_of(chars);
    // When every character belongs to chars, nothing is left to keep and the whole text is erased.
    text.erase(0, first == std::string::npos ? text.size() : first);
    return text;
}

std::string& rstrip(std::string& text, const std::string& chars)
{
    const std::size_t last = text.find_last_not_of(chars);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& strip(std::string& text, const std::string& chars)
{
    // lstrip returns the same string it was given, so both ends are trimmed in place.
    return rstrip(lstrip(text, chars), chars);
}

// Text without a leading number gives 0, and a value out of range is clamped to the limits of
// long; neither throws. An index of 0 tells a failed parse from a real "0".
int64_t stol(const std::string& text, std::size_t* index, int base)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    setIndex(index, text.c_str(), end);
    return value;
}

int stoi(const std::string& text, std::size_t* index, int base)
{
    // The orvu:: qualifier is needed: a std::string argument also brings std::stol into the
    // lookup, and the unqualified call would be ambiguous.
    return int(orvu::stol(text, index, base));
}

uint64_t stoul(const std::string& text, std::size_t* index, int base)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    setIndex(index, text.c_str(), end);
    return value;
}

uint64_t stoull(const std::string& text, std::size_t* index, int base)
{
    return orvu::stoul(text, index, base);
}

double stod(const std::string& text, std::size_t* index)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    setIndex(index, text.c_str(), end);
    return value;
}

float stof(const std::string& text, std::size_t* index)
{
    return float(orvu::stod(text, index));
}

long double stold(const std::string& text, std::size_t* index)
{
    return orvu::stod(text, index);
}

std::string to_string(bool value) { return value ? "true" : "false"; }
std::string to_string(int value) { return std::to_string(value); }
std::string to_string(long value) { return std::to_string(value); }
std::string to_string(long long value) { return std::to_string(value); }
std::string to_string(unsigned int value) { return std::to_string(value); }
std::string to_string(unsigned long value) { return std::to_string(value); }
std::string to_string(unsigned long long value) { return std::to_string(value); }
std::string to_string(float value) { return formatted("%f", double(value)); }
std::string to_string(double value) { return formatted("%f", value); }
std::string to_string(long double value) { return formatted("%Lf", value); }

// Decodes one sequence per round: the lead byte gives the length and the top bits, and each
// continuation byte adds six more. C3 A9 starts with 3 and becomes (3 << 6) | 0x29, which is 0xE9.
bool string_to_wstring(const std::string& in, std::wstring& out)
{
    std::wstring result;
    result.reserve(in.size());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        std::size_t extra = 0;
        // Smallest code point that needs this sequence length; anything below it is an overlong
        // form, such as C0 80 for 0.
        uint32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            badText("string_to_wstring: invalid UTF-8 lead byte");
        }
        // The last continuation byte sits at i + extra and must lie inside the text before the
        // loop reads it.
        if (i + extra >= n)
            badText("string_to_wstring: truncated UTF-8 sequence");
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cont = static_cast<unsigned char>(in[i + k]);
            if ((cont & 0xC0) != 0x80)
                badText("string_to_wstring: invalid UTF-8 continuation byte");
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Besides overlong forms this refuses values above the Unicode limit and the surrogate
        // range, which UTF-8 may not encode.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            badText("string_to_wstring: invalid code point");
        result.push_back(wchar_t(cp));
        i += extra + 1;
    }
    // Swapping only after the whole input has passed keeps out untouched when an exception is
    // thrown.
    out.swap(result);
    return true;
}

// The number of bytes follows from the size of the code point. 0x20AC falls in the three-byte
// branch and becomes E2 82 AC.
bool wstring_to_string(const std::wstring& in, std::string& out)
{
    std::string result;
    result.reserve(in.size());
    for (wchar_t wc : in) {
        const uint32_t cp = uint32_t(wc);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            badText("wstring_to_string: invalid code point");
        if (cp < 0x80) {
            result.push_back(char(cp));
        } else if (cp < 0x800) {
            result.push_back(char(0xC0 | (cp >> 6)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            result.push_back(char(0xE0 | (cp >> 12)));
            result.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            result.push_back(char(0xF0 | (cp >> 18)));
            result.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    out.swap(result);
    return true;
}

bool string_to_cstring(const std::string& in, char* buffer, std::size_t bufferSize)
{
    if (!buffer || bufferSize == 0)
        return false;
    // One byte is held back for the terminator, so "hello" in a buffer of 4 becomes "hel".
    const std::size_t n = in.size() < bufferSize - 1 ? in.size() : bufferSize - 1;
    std::memcpy(buffer, in.data(), n);
    buffer[n] = '\0';
    return true;
}

char* safer_strncpy(char* target, const char* source, std::size_t sourceLength, std::size_t targetSize)
{
    // A targetSize of 0 wraps to the largest value and turns negative in the cast, so it is
    // refused along with a size such as 0x80000001. The target is then returned unwritten.
    if (!target || int32_t(targetSize - 1) < 0)
        return target;
    // A sourceLength of 10 with a targetSize of 4 gives n = 3, which leaves target[3] for the
    // terminator. strncpy stops reading at an earlier null and fills the rest with zeros.
    const std::size_t n = sourceLength < targetSize ? sourceLength : targetSize - 1;
    if (source)
        std::strncpy(target, source, n);
    else
        std::memset(target, 0, n);
    target[n] = '\0';
    return target;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator)
{
    return joinParts(parts, separator);
}

// A set iterates in sorted order without duplicates, so the joined text does too.
std::string join(const std::set<std::string>& parts, const std::string& separator)
{
    return joinParts(parts, separator);
}

void split(const std::string& text, char delimiter, std::vector<std::string>& parts)
{
    splitChar(text, delimiter, parts);
}

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    splitChar(text, delimiter, parts);
    return parts;
}

void split(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& parts)
{
    splitChar(text, delimiter, parts);
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter)
{
    std::vector<std::wstring> parts;
    splitChar(text, delimiter, parts);
    return parts;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter)
{
    return splitText(text, delimiter);
}

std::vector<std::wstring> split(const std::wstring& text, const std::wstring& delimiter)
{
    return splitText(text, delimiter);
}

}  // namespace orvu
