// Test fixture builders written from the published formats (ST 291 words, the device's GUMP
// bytes, RFC 8331 payloads), independent of the library; the fuzz targets seed from them too.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <vector>

namespace ancfixture {

// ST 291: bit 8 is even parity of bits 0-7, bit 9 its inverse.
inline uint16_t parityWord(uint8_t value)
{
    const bool odd = __builtin_popcount(value) & 1;
    return uint16_t(value | (odd ? 0x100 : 0x200));
}

// DID, SID, DC, user words and checksum word, all 10-bit.
inline std::vector<uint16_t> st291Words(uint8_t did, uint8_t sid, const std::vector<uint8_t>& udw)
{
    std::vector<uint16_t> words{parityWord(did), parityWord(sid), parityWord(uint8_t(udw.size()))};
    for (uint8_t b : udw)
        words.push_back(parityWord(b));
    uint32_t sum = 0;
    for (uint16_t w : words)
        sum += w & 0x1FF;
    sum &= 0x1FF;
    words.push_back(uint16_t(sum | ((sum & 0x100) ? 0 : 0x200)));
    return words;
}

// The same with the ancillary data flag in front.
inline std::vector<uint16_t> st291Packet(uint8_t did, uint8_t sid, const std::vector<uint8_t>& udw)
{
    std::vector<uint16_t> words{0x000, 0x3FF, 0x3FF};
    const std::vector<uint16_t> rest = st291Words(did, sid, udw);
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

// One GUMP packet: FF, location bytes, DID, SID, DC, payload, 8-bit checksum.
inline std::vector<uint8_t> gumpPacket(uint8_t did, uint8_t sid, const std::vector<uint8_t>& udw,
                                       uint16_t line, bool luma = true, bool raw = false,
                                       bool hanc = false)
{
    std::vector<uint8_t> bytes{0xFF,
                               uint8_t(0x80 | (raw ? 0x40 : 0) | (luma ? 0x20 : 0) | (hanc ? 0x10 : 0) |
                                       ((line >> 7) & 0x0F)),
                               uint8_t(line & 0x7F), did, sid, uint8_t(udw.size())};
    uint32_t sum = did + sid + uint32_t(udw.size());
    for (uint8_t b : udw)
    {
        bytes.push_back(b);
        sum += b;
    }
    bytes.push_back(uint8_t(sum));
    return bytes;
}

// RFC 8331 anc packet: header word (C, line, offset, S, stream), then the 10-bit words packed
// MSB first and padded to a 32-bit boundary. Words in network byte order.
inline std::vector<uint32_t> rtpAncPacket(bool cBit, uint16_t line, uint16_t offset, bool sBit,
                                          uint8_t stream, const std::vector<uint16_t>& tenBitWords)
{
    std::vector<uint32_t> out{htonl(uint32_t(cBit) << 31 | uint32_t(line & 0x7FF) << 20 |
                                    uint32_t(offset & 0xFFF) << 8 | uint32_t(sBit) << 7 | (stream & 0x7F))};
    std::vector<bool> bits;
    for (uint16_t w : tenBitWords)
        for (int b = 9; b >= 0; --b)
            bits.push_back((w >> b) & 1);
    while (bits.size() % 32)
        bits.push_back(false);
    for (size_t i = 0; i < bits.size(); i += 32)
    {
        uint32_t v = 0;
        for (size_t b = 0; b < 32; ++b)
            v = v << 1 | uint32_t(bits[i + b]);
        out.push_back(htonl(v));
    }
    return out;
}

// RFC 8331 payload header (five words) followed by the content.
inline std::vector<uint32_t> rtpPayload(const std::vector<uint32_t>& content, uint8_t ancCount,
                                        uint8_t field = 0, uint32_t timestamp = 0,
                                        bool marker = true, uint16_t lengthOverride = 0xFFFF)
{
    const uint16_t length = lengthOverride != 0xFFFF ? lengthOverride : uint16_t(content.size() * 4);
    std::vector<uint32_t> out{htonl(2u << 30 | uint32_t(marker) << 23 | 100u << 16 | 1u), htonl(timestamp),
                              htonl(0x12345678), htonl(length), htonl(uint32_t(ancCount) << 24 | uint32_t(field & 3) << 22)};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

} // namespace ancfixture
