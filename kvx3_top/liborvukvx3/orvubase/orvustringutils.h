// Text helpers of the device library: prefix and suffix tests, replacement, case mapping,
// trimming, number parsing and formatting, UTF-8 and wide conversions, joining and splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orvu {

// The character set callers pass to the trimming functions. Internal linkage: one copy per
// translation unit.
static const std::string WHITESPACE = " \t\n\r";

bool starts_with(const std::string& text, const std::string& prefix);
bool starts_with(const std::wstring& text, const std::wstring& prefix);
bool starts_with(const std::string& text, char c);
bool starts_with(const std::wstring& text, wchar_t c);
// A text does not end with itself; an empty suffix ends every non-empty text.
bool ends_with(const std::string& text, const std::string& suffix);
bool ends_with(const std::wstring& text, const std::wstring& suffix);
// True for an empty text.
bool ends_with(const std::string& text, char c);
bool ends_with(const std::wstring& text, wchar_t c);

// Replaces every occurrence, resuming behind each inserted replacement.
std::string& replace(std::string& text, const std::string& search, const std::string& replacement);
std::string& lower(std::string& text);
std::string& upper(std::string& text);
std::string& lstrip(std::string& text, const std::string& chars);
std::string& rstrip(std::string& text, const std::string& chars);
std::string& strip(std::string& text, const std::string& chars);

// Parse like the C library's strto* functions; index receives the characters consumed.
int64_t stol(const std::string& text, std::size_t* index = nullptr, int base = 10);
int stoi(const std::string& text, std::size_t* index = nullptr, int base = 10);
uint64_t stoul(const std::string& text, std::size_t* index = nullptr, int base = 10);
uint64_t stoull(const std::string& text, std::size_t* index = nullptr, int base = 10);
double stod(const std::string& text, std::size_t* index = nullptr);
float stof(const std::string& text, std::size_t* index = nullptr);
long double stold(const std::string& text, std::size_t* index = nullptr);

// Plain decimal for integers; fixed notation with six decimals for floating point.
std::string to_string(bool value);
std::string to_string(int value);
std::string to_string(long value);
std::string to_string(long long value);
std::string to_string(unsigned int value);
std::string to_string(unsigned long value);
std::string to_string(unsigned long long value);
std::string to_string(float value);
std::string to_string(double value);
std::string to_string(long double value);

// UTF-8 <-> code points. Invalid input throws std::range_error and leaves out unchanged.
bool string_to_wstring(const std::string& in, std::wstring& out);
bool wstring_to_string(const std::wstring& in, std::string& out);
// Copies at most bufferSize - 1 bytes and terminates; false for a null or empty buffer.
bool string_to_cstring(const std::string& in, char* buffer, std::size_t bufferSize);
// Bounded copy that always terminates and never writes past targetSize bytes.
char* safer_strncpy(char* target, const char* source, std::size_t sourceLength, std::size_t targetSize);

std::string join(const std::vector<std::string>& parts, const std::string& separator);
std::string join(const std::set<std::string>& parts, const std::string& separator);

// Fields between delimiters; a trailing delimiter adds one empty field; an empty text none.
void split(const std::string& text, char delimiter, std::vector<std::string>& parts);
std::vector<std::string> split(const std::string& text, char delimiter);
void split(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& parts);
std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter);
// Every occurrence of delimiter ends a field; the rest is the last field (possibly empty).
// An empty delimiter gives the whole text as the only field.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);
std::vector<std::wstring> split(const std::wstring& text, const std::wstring& delimiter);

}  // namespace orvu
