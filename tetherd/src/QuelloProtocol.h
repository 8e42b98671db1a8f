// The framed packet protocol on the USB port: packet layout, the table of packet types with
// their payload lengths, the CRC, the packet builders and the protocol-version negotiation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t pktType(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

class QuelloProtocol {
public:
    struct pkt {
        uint32_t type = pktType("NVLD");
        uint32_t length = 0;          // big-endian while built and sent, host order once read
        std::vector<uint8_t> payload; // empty when there is none
        uint32_t crc = 0;             // big-endian
    };

    struct pktDesc_t {
        uint32_t binary;
        uint32_t min;
        uint32_t max;
    };

    static constexpr unsigned _myMaxProtocolVersion = 2;
    static constexpr uint32_t kFailValue = 0xDEADBEEF;

    QuelloProtocol();
    virtual ~QuelloProtocol();

    virtual unsigned negotiateProtocolVersion(unsigned hostVersion);
    virtual unsigned currProtoVer() const;

    virtual void buildPkt(pkt &p, uint32_t type);
    virtual void buildPkt(pkt &p, uint32_t type, uint32_t value);
    virtual void buildPkt(pkt &p, uint32_t type, size_t count, const uint32_t *values);
    virtual void buildPkt(pkt &p, uint32_t type, size_t length, const uint8_t *bytes);
    virtual void buildPkt(pkt &p, uint32_t type, size_t length, const uint8_t *bytes,
                          uint32_t value);
    virtual void buildPkt(pkt &p, uint32_t type, uint32_t value, size_t length,
                          const uint8_t *bytes);
    virtual void buildPkt(pkt &p, uint32_t type, size_t count, const uint32_t *values,
                          size_t length, const uint8_t *bytes);
    virtual void disposePkt(pkt &p);
    virtual bool handlePkt(const pkt &request, pkt &reply);
    virtual void appendCrc32(pkt &p, uint32_t payloadLength);

    static bool isValidPktType(uint32_t type);
    static uint32_t minPayloadLen(uint32_t type);
    static uint32_t maxPayloadLen(uint32_t type);
    static uint32_t binaryPayloadLen(uint32_t type);
    static uint32_t maxVariablePayloadLen(uint32_t type);
    static void validatePktDescriptors();

    // CRC of the eight header bytes (type, length field as sent) and the payload.
    static uint32_t packetCrc(uint32_t type, uint32_t lengthField, const uint8_t *payload,
                              size_t payloadLength);
    static uint32_t readBE32(const uint8_t *p);
    static void writeBE32(uint8_t *p, uint32_t v);
    // The four letters of a type code, for messages.
    static const char *typeText(uint32_t type, char (&buf)[5]);

protected:
    unsigned _protoVer;

private:
    void fill(pkt &p, uint32_t type, size_t count, const uint32_t *values, size_t length,
              const uint8_t *bytes, bool valueLast, uint32_t lastValue);
};
