/*
 * Builds and answers the packets of the USB protocol and knows the payload limits of each type. A
 * packet is a four-character type, a length, a payload and a CRC-32; type and payload words are
 * handled as big-endian numbers, while length and crc are stored in network byte order. The
 * buildPkt overloads all go through fill, which lays out the payload and then has appendCrc32
 * compute the checksum. handlePkt uses them to answer greetings, version negotiation and mode
 * requests, and the negotiated version is kept in the object.
 */
#include "QuelloProtocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <iostream>
#include <zlib.h>

#include "orvulog/orvulog.h"

ORVU_LOG_CHANNEL(sProtocolLogChan, "quproto");

namespace {

struct DescRow {
    const char *type;
    QuelloProtocol::pktDesc_t desc;
};

// Packet types and their payload lengths: fixed binary part, minimum, maximum.
constexpr DescRow kPktDesc[] = {
    {"NACK", {0, 8, 8}},       {"HWDY", {4, 4, 4}},     {"HIYA", {4, 4, 4}},
    {"YUHU", {0, 0, 0}},       {"2U2!", {0, 0, 0}},     {"PG32", {4, 4, 4}},
    {"P32C", {12, 12, 12}},    {"PS32", {8, 8, 8}},     {"PGST", {4, 4, 4}},
    {"PSTC", {8, 8, 16392}},   {"PSST", {4, 4, 16388}}, {"PGID", {4, 4, 4}},
    {"PIDC", {12, 12, 16396}}, {"PSID", {4, 4, 16388}}, {"PGNM", {0, 1, 16384}},
    {"PSNM", {0, 1, 16384}},   {"EDTM", {4, 4, 4}},     {"DTMI", {4, 4, 4}},
    {"HURU", {0, 0, 0}},       {"IAMA", {0, 1, 16384}},
};

// Packs four characters into a number with the first one on top: "NACK" becomes 0x4E41434B. The
// uint8_t casts keep characters above 127 from being sign-extended into the other bytes.
uint32_t codeOf(const char *s)
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Null for an unknown type. The public length functions turn that into 0, which is also a valid
// answer for types without payload such as YUHU, so isValidPktType has to tell the two apart.
const QuelloProtocol::pktDesc_t *find(uint32_t type)
{
    for (const DescRow &r : kPktDesc)
        if (codeOf(r.type) == type)
            return &r.desc;
    return nullptr;
}

bool gDescriptorsChecked = false;

} // namespace

QuelloProtocol::QuelloProtocol() : _protoVer(_myMaxProtocolVersion)
{
    // The table is constant, so one check per process is enough.
    if (!gDescriptorsChecked) {
        gDescriptorsChecked = true;
        validatePktDescriptors();
    }
}

QuelloProtocol::~QuelloProtocol() = default;

// Settles on the lower of both sides' versions, so neither is asked for more than it knows. A host
// version of 0 therefore gives 0.
unsigned QuelloProtocol::negotiateProtocolVersion(unsigned hostVersion)
{
    _protoVer = hostVersion < _myMaxProtocolVersion ? hostVersion : _myMaxProtocolVersion;
    return _protoVer;
}

unsigned QuelloProtocol::currProtoVer() const
{
    return _protoVer;
}

uint32_t QuelloProtocol::readBE32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Works byte by byte, so neither the machine's byte order nor the alignment of p matters.
// 0x01020304 is stored as 01 02 03 04.
void QuelloProtocol::writeBE32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The result points into the caller's buffer and is valid only as long as that is. The fifth byte
// holds the null.
const char *QuelloProtocol::typeText(uint32_t type, char (&buf)[5])
{
    writeBE32(reinterpret_cast<uint8_t *>(buf), type);
    buf[4] = 0;
    return buf;
}

// Covers type, length field and payload in that order. The type comes in as a plain number and is
// converted here, but lengthField must already be in network order; a plain length would give a
// different checksum on a little-endian machine.
uint32_t QuelloProtocol::packetCrc(uint32_t type, uint32_t lengthField, const uint8_t *payload,
                                   size_t payloadLength)
{
    uint8_t header[8];
    writeBE32(header, type);
    memcpy(header + 4, &lengthField, 4);  // the length field exactly as it goes on the wire
    uLong crc = crc32(0L, header, 8);
    // Passing the previous value continues the same checksum, as if header and payload were one
    // block.
    if (payloadLength > 0 && payload)
        crc = crc32(crc, payload, static_cast<uInt>(payloadLength));
    return static_cast<uint32_t>(crc);
}

// Lays out count big-endian words, then the raw bytes, then an optional last word, without
// padding. One word, 5 bytes and a last word make 4 + 5 + 4 = 13 bytes, with the last word at
// offset 9. values and bytes must not point into p.payload, which is overwritten before they are
// read.
void QuelloProtocol::fill(pkt &p, uint32_t type, size_t count, const uint32_t *values,
                          size_t length, const uint8_t *bytes, bool valueLast, uint32_t lastValue)
{
    p.type = type;
    size_t total = count * 4 + length + (valueLast ? 4 : 0);
    p.payload.assign(total, 0);
    uint8_t *out = p.payload.data();
    for (size_t i = 0; i < count; ++i, out += 4)
        writeBE32(out, values[i]);
    // bytes may be null when length is 0, and memcpy must not be given a null pointer even then.
    if (length > 0) {
        memcpy(out, bytes, length);
        out += length;
    }
    if (valueLast)
        writeBE32(out, lastValue);
    // Must precede appendCrc32, which reads type and length from the packet.
    p.length = htonl(static_cast<uint32_t>(total));
    appendCrc32(p, static_cast<uint32_t>(total));
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type)
{
    fill(p, type, 0, nullptr, 0, nullptr, false, 0);
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type, uint32_t value)
{
    fill(p, type, 1, &value, 0, nullptr, false, 0);
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type, size_t count, const uint32_t *values)
{
    fill(p, type, count, values, 0, nullptr, false, 0);
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type, size_t length, const uint8_t *bytes)
{
    fill(p, type, 0, nullptr, length, bytes, false, 0);
}

// Here the number follows the bytes; the overload that takes the value before the length puts it
// in front of them.
void QuelloProtocol::buildPkt(pkt &p, uint32_t type, size_t length, const uint8_t *bytes,
                              uint32_t value)
{
    fill(p, type, 0, nullptr, length, bytes, true, value);
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type, uint32_t value, size_t length,
                              const uint8_t *bytes)
{
    fill(p, type, 1, &value, length, bytes, false, 0);
}

void QuelloProtocol::buildPkt(pkt &p, uint32_t type, size_t count, const uint32_t *values,
                              size_t length, const uint8_t *bytes)
{
    fill(p, type, count, values, length, bytes, false, 0);
}

void QuelloProtocol::disposePkt(pkt &p)
{
    p.payload.clear();
    // clear alone keeps the vector's memory; this asks for it to be released.
    p.payload.shrink_to_fit();
    p.length = 0;
}

void QuelloProtocol::appendCrc32(pkt &p, uint32_t payloadLength)
{
    uint32_t crc = packetCrc(p.type, p.length, p.payload.data(),
                             payloadLength > 0 ? payloadLength : 0);
    p.crc = htonl(crc);
}

// Answers false only for an EDTM whose value is 0. Types not named here leave reply untouched and
// answer true, so the caller must handle them itself.
bool QuelloProtocol::handlePkt(const pkt &request, pkt &reply)
{
    if (request.type == pktType("YUHU")) {
        buildPkt(reply, pktType("2U2!"));
    } else if (request.type == pktType("HWDY")) {
        // A payload too short for a number counts as version 0, which negotiation then adopts.
        uint32_t host = request.payload.size() >= 4 ? readBE32(request.payload.data()) : 0;
        negotiateProtocolVersion(host);
        buildPkt(reply, pktType("HIYA"), static_cast<uint32_t>(currProtoVer()));
    } else if (request.type == pktType("EDTM")) {
        // A missing value counts as 1. The reply carries only 0 or 1: a request with 7 is answered
        // with 1 and true, one with 0 with 0 and false.
        uint32_t v = request.payload.size() >= 4 ? readBE32(request.payload.data()) : 1;
        buildPkt(reply, pktType("DTMI"), v == 0 ? 0u : 1u);
        return v == 0;
    }
    return true;
}

bool QuelloProtocol::isValidPktType(uint32_t type)
{
    return find(type) != nullptr;
}

uint32_t QuelloProtocol::minPayloadLen(uint32_t type)
{
    const pktDesc_t *d = find(type);
    return d ? d->min : 0;
}

uint32_t QuelloProtocol::maxPayloadLen(uint32_t type)
{
    const pktDesc_t *d = find(type);
    return d ? d->max : 0;
}

uint32_t QuelloProtocol::binaryPayloadLen(uint32_t type)
{
    const pktDesc_t *d = find(type);
    return d ? d->binary : 0;
}

uint32_t QuelloProtocol::maxVariablePayloadLen(uint32_t type)
{
    const pktDesc_t *d = find(type);
    // What remains after the fixed part: for PSTC 16392 - 8 = 16384 bytes.
    return d ? d->max - d->binary : 0;
}

// Only reports bad rows on stderr; construction carries on regardless.
void QuelloProtocol::validatePktDescriptors()
{
    // Checked in type order, as the table is a sorted map.
    std::vector<const DescRow *> rows;
    for (const DescRow &r : kPktDesc)
        rows.push_back(&r);
    std::sort(rows.begin(), rows.end(),
              [](const DescRow *a, const DescRow *b) { return codeOf(a->type) < codeOf(b->type); });
    for (const DescRow *r : rows) {
        const pktDesc_t &d = r->desc;
        // The fixed part consists of 32-bit words.
        if (d.binary % 4 != 0)
            std::cerr << "*** QuelloProtocol: The binary payload length in the pktDesc for "
                      << r->type << " is " << d.binary << ". Must be a multiple of 4." << std::endl;
        // Binary above max needs no test of its own here: it implies that one of these two holds.
        // A row of 8, 4, 2 would print all three messages below.
        if (d.binary > d.min || d.min > d.max) {
            std::cerr << "*** QuelloProtocol: Bad payload length(s) in the pktDesc for " << r->type
                      << std::endl;
            if (d.binary > d.min)
                std::cerr << "    binaryPayloadLen is greater than minPayloadLen" << std::endl;
            if (d.max < d.min)
                std::cerr << "    maxPayloadLen is less than minPayloadLen" << std::endl;
            if (d.binary > d.max)
                std::cerr << "    binaryPayloadLen is greater than maxPayloadLen" << std::endl;
            std::cerr << "    { binary = " << d.binary << ", min = " << d.min
                      << ", max = " << d.max << " }" << std::endl;
        }
    }
}
