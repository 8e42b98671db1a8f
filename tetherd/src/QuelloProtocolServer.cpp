/*
 * Answers a request packet with a reply packet, reading and writing parameters through the virtual
 * param calls that a derived store supplies. handlePkt checks the payload length, then picks a
 * handler by type; types it does not list go to the base class. Access by id and by name both end
 * in kindAccess, which chooses the integer or text form from the parameter itself. Failures here
 * are reported inside the reply, as a status word or a NACK.
 */
#include "QuelloProtocolServer.h"

#include "CProductID.h"
#include "orvulog/orvulog.h"

#include <cstring>

ORVU_LOG_CHANNEL(sServerLogChan, "server");

namespace {

// Status values, sent as the second word of the P32C, PSTC and PIDC answers.
constexpr uint32_t kDone = 0;
constexpr uint32_t kNoSuchParam = 1;
// Also the status of a write the store refused (portad did not take the value): of the
// protocol's statuses the one that tells the host its value was not taken, with the fill values
// of a failed request.
constexpr uint32_t kWrongKind = 2;
// Third word of a PIDC answer, telling the host whether an integer word or NUL-ended text follows.
constexpr uint32_t kKindInteger = 0;
constexpr uint32_t kKindText = 1;

// Text up to the first NUL of a byte run.
std::string cText(const uint8_t *p, size_t n)
{
    const void *nul = n > 0 ? memchr(p, 0, n) : nullptr;
    size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : n;
    return std::string(reinterpret_cast<const char *>(p), len);
}

// A text followed by one NUL, as the answers carry it.
std::vector<uint8_t> withNul(const uint8_t *p, size_t n)
{
    std::vector<uint8_t> v(p, p + n);
    v.push_back(0);
    return v;
}

std::vector<uint8_t> withNul(const std::string &s)
{
    return withNul(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

} // namespace

QuelloProtocolServer::QuelloProtocolServer() = default;
QuelloProtocolServer::~QuelloProtocolServer() = default;

void QuelloProtocolServer::disposePkt(pkt &p)
{
    QuelloProtocol::disposePkt(p);
}

void QuelloProtocolServer::registerUSBConfigManager(USBConfigManager *manager)
{
    _manager = manager;
}

void QuelloProtocolServer::refuseShort(pkt &reply)
{
    static const char kReason[] = "PYLLSHRT";
    buildPkt(reply, pktType("NACK"), 8, reinterpret_cast<const uint8_t *>(kReason));
}

bool QuelloProtocolServer::writeRefused(uint32_t id, uint32_t value)
{
    // The write is always attempted first; only a false result leads to the writable check.
    // Read-only parameters therefore count as not refused, and their answers carry kDone.
    return !paramSetIfWritable(id, value) && paramIsWritable(id);
}

bool QuelloProtocolServer::writeRefused(uint32_t id, const std::string &text)
{
    return !paramSetIfWritable(id, text) && paramIsWritable(id);
}

bool QuelloProtocolServer::handlePkt(const pkt &request, pkt &reply)
{
    const uint32_t t = request.type;
    // Every request below starts with at least the binary part its type declares; readPkt
    // has checked the length, this guards direct callers too.
    if (request.payload.size() < minPayloadLen(t)) {
        refuseShort(reply);
        return true;
    }
    if (t == pktType("PG32") || t == pktType("PS32")) {
        integerAccess(request, reply, t == pktType("PS32"));
    } else if (t == pktType("PGST") || t == pktType("PSST")) {
        textAccess(request, reply, t == pktType("PSST"));
    } else if (t == pktType("PGID") || t == pktType("PSID")) {
        idAccess(request, reply, t == pktType("PSID"));
    } else if (t == pktType("PGNM") || t == pktType("PSNM")) {
        nameAccess(request, reply, t == pktType("PSNM"));
    } else if (t == pktType("HURU")) {
        std::string id = CProductID::getProductID();
        // Clipping to 16383 characters leaves room for the NUL that withNul adds, 16384 bytes in
        // all.
        if (id.size() > kMaxReplyText)
            id.resize(kMaxReplyText);
        std::vector<uint8_t> text = withNul(id);
        buildPkt(reply, pktType("IAMA"), text.size(), text.data());
    } else {
        return QuelloProtocol::handlePkt(request, reply);
    }
    return true;
}

void QuelloProtocolServer::integerAccess(const pkt &request, pkt &reply, bool set)
{
    const uint8_t *p = request.payload.data();
    uint32_t id = readBE32(p);
    uint32_t answer[3] = {id, kDone, kFailValue};
    if (!paramExists(id)) {
        answer[1] = kNoSuchParam;
    } else if (!paramIsIntegerType(id)) {
        answer[1] = kWrongKind;
    } else if (set) {
        // The value from the request goes into the answer and is not read back, so a write to a
        // read-only integer answers kDone with the value the host sent. Reading at p + 4 rests on
        // the minimum length of PS32, checked in handlePkt.
        answer[2] = readBE32(p + 4);
        if (writeRefused(id, answer[2])) {
            answer[1] = kWrongKind;
            answer[2] = kFailValue;
        }
    } else {
        // A negative int keeps its bit pattern: -1 goes out as 0xFFFFFFFF.
        answer[2] = static_cast<uint32_t>(paramGet(id));
    }
    buildPkt(reply, pktType("P32C"), 3, answer);
}

void QuelloProtocolServer::textAccess(const pkt &request, pkt &reply, bool set)
{
    const uint8_t *p = request.payload.data();
    uint32_t id = readBE32(p);
    uint32_t head[2] = {id, kDone};
    // A failed request still carries a text part: one NUL, the empty text.
    std::vector<uint8_t> text{0};
    if (!paramExists(id)) {
        head[1] = kNoSuchParam;
    } else if (!paramIsStringType(id)) {
        head[1] = kWrongKind;
    } else if (set) {
        // The store gets the text up to its first NUL, while the echo repeats the request bytes
        // and adds a NUL: "ab" plus a NUL is stored as "ab" and echoed as four bytes.
        size_t n = std::min(request.payload.size() - 4, kMaxText);
        if (writeRefused(id, cText(p + 4, n)))
            head[1] = kWrongKind;
        else
            text = withNul(p + 4, std::min(n, kMaxReplyText));
    } else {
        std::string value;
        paramGet(id, value);
        if (value.size() > kMaxReplyText)
            value.resize(kMaxReplyText);
        text = withNul(value);
    }
    buildPkt(reply, pktType("PSTC"), 2, head, text.size(), text.data());
}

// Expects an id that exists. After a set that was not refused it reads the parameter again, so
// unlike integerAccess the reply shows what the store now reports, also for a read-only parameter.
void QuelloProtocolServer::kindAccess(uint32_t id, pkt &reply, bool set, const uint8_t *value,
                                      size_t valueLen)
{
    if (paramIsIntegerType(id)) {
        if (set) {
            if (valueLen < 4) {
                refuseShort(reply);
                return;
            }
            if (writeRefused(id, readBE32(value))) {
                failIdAccess(id, reply);
                return;
            }
        }
        uint32_t head[4] = {id, kDone, kKindInteger, static_cast<uint32_t>(paramGet(id))};
        buildPkt(reply, pktType("PIDC"), 4, head);
    } else if (paramIsStringType(id)) {
        if (set && writeRefused(id, cText(value, std::min(valueLen, kMaxText)))) {
            failIdAccess(id, reply);
            return;
        }
        std::string text;
        paramGet(id, text);
        if (text.size() > kMaxReplyText)
            text.resize(kMaxReplyText);
        std::vector<uint8_t> bytes = withNul(text);
        uint32_t head[3] = {id, kDone, kKindText};
        buildPkt(reply, pktType("PIDC"), 3, head, bytes.size(), bytes.data());
    } else {
        failIdAccess(id, reply);
    }
}

void QuelloProtocolServer::failIdAccess(uint32_t id, pkt &reply)
{
    uint32_t head[4] = {id, kWrongKind, kKindInteger, kFailValue};
    buildPkt(reply, pktType("PIDC"), 4, head);
}

void QuelloProtocolServer::idAccess(const pkt &request, pkt &reply, bool set)
{
    const uint8_t *p = request.payload.data();
    uint32_t id = readBE32(p);
    if (!paramExists(id)) {
        uint32_t head[4] = {id, kNoSuchParam, kKindInteger, kFailValue};
        buildPkt(reply, pktType("PIDC"), 4, head);
        return;
    }
    kindAccess(id, reply, set, p + 4, request.payload.size() - 4);
}

void QuelloProtocolServer::nameAccess(const pkt &request, pkt &reply, bool set)
{
    const uint8_t *p = request.payload.data();
    const size_t n = request.payload.size();
    // Example: "Foo", a NUL and four value bytes give n = 8, a name of 3 characters, valueStart 4
    // and a value of 4 bytes. The offset has to be taken before the prefix lengthens name. With no
    // NUL the value is empty, which kindAccess refuses for an integer set and writes as empty text
    // for a text set.
    std::string name = cText(p, n);
    // The new value starts right after the NUL that ends the name; without one there is none.
    size_t valueStart = name.size() < n ? name.size() + 1 : n;
    if (name.find(kNamePrefix) == std::string::npos)
        name = kNamePrefix + name;
    if (!paramExists(name)) {
        // With no id to echo, the id word holds the fill value too.
        uint32_t head[4] = {kFailValue, kNoSuchParam, kKindInteger, kFailValue};
        buildPkt(reply, pktType("PIDC"), 4, head);
        return;
    }
    uint32_t id = paramGetParamID(name);
    kindAccess(id, reply, set, p + valueStart, n - valueStart);
}
