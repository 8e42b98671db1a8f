// The build stamps of an FPGA image from its ".bit" header: a 13-byte preamble, then the
// fields 'a' (design string), 'b' (part), 'c' (date "YYYY/MM/DD"), 'd' (time "HH:MM:SS"), each a
// key byte, a big-endian 16-bit length and the bytes, then 'e' with the 32-bit program size,
// and the configuration program, whose sync word lies within its first 1000 bytes.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "kvx3sim/fpgamanager.h"

namespace kvx3sim {

namespace {

constexpr uint8_t kPreamble[13] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                   0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
constexpr uint8_t kSyncWord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
constexpr size_t kSyncSearch = 1000;
constexpr size_t kDesignBytes = 128;       // of the design string, the part the FPGA keeps
constexpr size_t kHeaderReadBytes = 1u << 18;  // enough for any header and the sync search

class HeaderReader {
public:
    explicit HeaderReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // The bytes of the field with key `key` at the reading position; false when the key
    // differs, the length is 0 or the field runs past the end.
    bool Field(char key, std::string& out) {
        if (at_ + 3 > bytes_.size() || bytes_[at_] != static_cast<uint8_t>(key))
            return false;
        const size_t length = (size_t(bytes_[at_ + 1]) << 8) | bytes_[at_ + 2];
        if (length == 0 || at_ + 3 + length > bytes_.size())
            return false;
        out.assign(bytes_.begin() + long(at_ + 3), bytes_.begin() + long(at_ + 3 + length));
        at_ += 3 + length;
        return true;
    }

    // The 'e' field and the sync word after it.
    bool Program() {
        if (at_ + 5 > bytes_.size() || bytes_[at_] != 'e')
            return false;
        uint32_t size = 0;
        for (size_t i = 1; i <= 4; ++i)
            size = (size << 8) | bytes_[at_ + i];
        if (size == 0)
            return false;
        const auto first = bytes_.begin() + long(at_ + 5);
        const auto last = bytes_.begin() + long(std::min(bytes_.size(), at_ + 5 + kSyncSearch - 1 +
                                                                             sizeof kSyncWord));
        return first < last && std::search(first, last, std::begin(kSyncWord), std::end(kSyncWord)) != last;
    }

    bool Preamble() {
        if (bytes_.size() < sizeof kPreamble || !std::equal(std::begin(kPreamble), std::end(kPreamble), bytes_.begin()))
            return false;
        at_ = sizeof kPreamble;
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// "DDDD/DD/DD" or "DD:DD:DD" as BCD digits, the separators left out; false for another text.
bool BcdOf(const std::string& text, const char* pattern, uint32_t& out) {
    const size_t length = std::char_traits<char>::length(pattern);
    if (text.size() < length)
        return false;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (pattern[i] == 'D') {
            if (c < '0' || c > '9')
                return false;
            value = (value << 4) | uint32_t(c - '0');
        } else if (c != pattern[i]) {
            return false;
        }
    }
    out = value;
    return true;
}

// The UserID parameter of a design string ("name;key=value;..."; the key in any case, the value
// hexadecimal with or without "0x"): true with 0 when there is none, false when it is malformed
// or given twice.
bool UserIdOf(const std::string& design, uint32_t& out) {
    std::string lower = design;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::string key = "userid=";
    bool found = false;
    out = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(lower.find(';', start), lower.size());
        const std::string piece = lower.substr(start, end - start);
        if (piece.compare(0, key.size(), key) == 0) {
            std::string value = piece.substr(key.size());
            if (found || value.find('=') != std::string::npos)
                return false;
            if (value.compare(0, 2, "0x") == 0)
                value.erase(0, 2);
            if (value.empty() || value.size() > 8 ||
                !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c); }))
                return false;
            out = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
            found = true;
        }
        if (end >= lower.size())
            return true;
        start = end + 1;
    }
}

}  // namespace

bool ReadBitfileStamp(const std::string& path, FpgaDesignStamp& stamp) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes(kHeaderReadBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));

    HeaderReader header(bytes);
    std::string design, part, date, time;
    if (!header.Preamble() || !header.Field('a', design) || !header.Field('b', part) ||
        !header.Field('c', date) || !header.Field('d', time) || !header.Program())
        return false;
    design = design.substr(0, std::min(design.find('\0'), kDesignBytes));
    const bool named = !design.empty() && (std::isalnum(static_cast<unsigned char>(design[0])) || design[0] == '_');
    FpgaDesignStamp found = stamp;
    if (!named || !BcdOf(date, "DDDD/DD/DD", found.date) || !BcdOf(time, "DD:DD:DD", found.time) ||
        !UserIdOf(design, found.userId))
        return false;
    if (found.userId)
        found.revision = found.userId & 0xFF;
    stamp = found;
    return true;
}

}  // namespace kvx3sim
