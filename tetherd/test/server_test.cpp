// Request logic of the protocol server called directly, below the framing that the Python
// harness exercises: payloads shorter than a request needs are refused, never over-read.
#include "QuelloProtocolServer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Keeps parameters in two maps, so an id's type is decided by which map holds it: 257 is an
// integer, 264 a string. The inherited handlePkt runs for real and reaches these overrides, which
// lets a test check both the reply and what was left in the store.
class FakeStore : public QuelloProtocolServer {
public:
    std::map<unsigned, int> ints{{257, 1}};
    std::map<unsigned, std::string> texts{{264, "unit"}};
    // Counts attempts, not successes: both setters increment it before deciding whether to refuse.
    int writes = 0;
    bool refuse = false;   // writes are refused (the value is not taken)
    bool writable = true;  // false: every parameter is read only

    bool paramExists(unsigned id) override { return ints.count(id) || texts.count(id); }
    bool paramExists(const std::string &name) override { return paramGetParamID(name) != 0; }
    std::string paramGetName(unsigned) override { return {}; }
    unsigned paramGetParamID(const std::string &name) override
    {
        // Requests in these tests carry the bare name, such as IPConfig, so a match depends on the
        // server supplying the eParamID_ prefix before the lookup. Zero means unknown, and the
        // name overload of paramExists relies on that.
        return name == "eParamID_IPConfig" ? 257 : name == "eParamID_SystemName" ? 264 : 0;
    }
    bool paramIsIntegerType(unsigned id) override { return ints.count(id) != 0; }
    // Indexing a missing id would insert it with value 0 and make paramExists report it from then
    // on, so callers must check the id first.
    int paramGet(unsigned id) override { return ints[id]; }
    bool paramSetIfWritable(unsigned id, unsigned v) override
    {
        ++writes;
        if (refuse || !writable)
            return false;
        ints[id] = int(v);
        return true;
    }
    bool paramIsStringType(unsigned id) override { return texts.count(id) != 0; }
    bool paramGet(unsigned id, std::string &t) override { t = texts[id]; return true; }
    bool paramSetIfWritable(unsigned id, const std::string &t) override
    {
        ++writes;
        if (refuse || !writable)
            return false;
        texts[id] = t;
        return true;
    }
    // Both refuse and a false writable make the setters fail; this answer is what tells the two
    // cases apart.
    bool paramIsWritable(unsigned) override { return writable; }
};

// The array reference accepts exactly four characters plus the terminator. The length is taken
// from p.payload because the parameter has already been moved from.
QuelloProtocol::pkt request(const char (&type)[5], std::vector<uint8_t> payload)
{
    QuelloProtocol::pkt p;
    p.type = pktType(type);
    p.payload = std::move(payload);
    p.length = static_cast<uint32_t>(p.payload.size());
    return p;
}

// Most significant byte first: be(257) gives 0, 0, 1, 1.
std::vector<uint8_t> be(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

TEST(ProtocolServer, ShortPayloadsAreRefusedWithoutTouchingTheStore)
{
    // Each payload stops short in its own way: half an id, an id with no value (twice), a name
    // whose terminator is followed by two of the four value bytes, and nothing at all.
    FakeStore s;
    const std::vector<QuelloProtocol::pkt> cases = {
        request("PG32", {0, 0}),
        request("PS32", be(257)),
        request("PSID", be(257)),
        request("PSNM", {'I', 'P', 'C', 'o', 'n', 'f', 'i', 'g', 0, 0, 0}),
        request("PGNM", {}),
    };
    for (const auto &req : cases) {
        QuelloProtocol::pkt reply;
        // A refusal still returns true, because the NACK is itself a reply to send.
        EXPECT_TRUE(s.handlePkt(req, reply));
        EXPECT_EQ(reply.type, pktType("NACK"));
        EXPECT_EQ(std::string(reply.payload.begin(), reply.payload.end()), "PYLLSHRT");
    }
    EXPECT_EQ(s.writes, 0);
    EXPECT_EQ(s.ints[257], 1);
}

TEST(ProtocolServer, NameWithItsValueIsWrittenAndReadBack)
{
    FakeStore s;
    // The zero ends the name, and the four bytes of the new value follow directly.
    std::vector<uint8_t> payload = {'I', 'P', 'C', 'o', 'n', 'f', 'i', 'g', 0};
    for (uint8_t b : be(2))
        payload.push_back(b);
    QuelloProtocol::pkt reply;
    s.handlePkt(request("PSNM", payload), reply);
    ASSERT_EQ(reply.type, pktType("PIDC"));
    std::vector<uint8_t> expect;
    // The words are id, status 0 for done, 0 for an integer value (a string has 1 here), and the
    // value just written.
    for (uint32_t v : {257u, 0u, 0u, 2u})
        for (uint8_t b : be(v))
            expect.push_back(b);
    EXPECT_EQ(reply.payload, expect);
}

// The tail is appended as raw bytes with no terminator, so a case that expects one must include
// it.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values, const std::string &tail = {})
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (uint8_t b : be(v))
            out.push_back(b);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// The explicit length keeps embedded zeros, where building from the bare literal would stop at the
// first. "SystemName\0new" is 10 + 1 + 3 = 14 bytes.
std::string bytes(const char *text, size_t n)
{
    return std::string(text, n);
}

// A write the store refuses gets each request kind's failed answer (status 2, the fill
// values); a write of a read-only parameter does nothing and answers as done.
TEST(ProtocolServer, RefusedWritesAnswerAsFailedReadOnlyWritesAsDone)
{
    struct Case {
        char type[5];
        std::vector<uint8_t> payload;
        char replyType[5];
        std::vector<uint8_t> refused;
        std::vector<uint8_t> readOnly;
    };
    // For a read-only parameter, P32C and PSTC echo the requested value (2, "new") although the
    // store keeps the old one, while PIDC carries the stored value (1, "unit").
    const std::vector<Case> cases = {
        {"PS32", words({257, 2}), "P32C", words({257, 2, 0xDEADBEEF}), words({257, 0, 2})},
        {"PSST", words({264}, "new"), "PSTC", words({264, 2}, bytes("\0", 1)),
         words({264, 0}, bytes("new\0", 4))},
        {"PSID", words({257, 2}), "PIDC", words({257, 2, 0, 0xDEADBEEF}), words({257, 0, 0, 1})},
        {"PSID", words({264}, "new"), "PIDC", words({264, 2, 0, 0xDEADBEEF}),
         words({264, 0, 1}, bytes("unit\0", 5))},
        {"PSNM", words({}, bytes("SystemName\0new", 14)), "PIDC", words({264, 2, 0, 0xDEADBEEF}),
         words({264, 0, 1}, bytes("unit\0", 5))},
    };
    for (const Case &c : cases) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.type) + (readOnly ? " read only" : " refused"));
            // A fresh store each round keeps the write count and the stored values independent of
            // earlier cases.
            FakeStore s;
            s.refuse = !readOnly;
            s.writable = !readOnly;
            QuelloProtocol::pkt reply;
            EXPECT_TRUE(s.handlePkt(request(c.type, c.payload), reply));
            // The write is attempted even when the parameter is read only, so the count is 1 in
            // both rounds.
            EXPECT_EQ(s.writes, 1);
            EXPECT_EQ(reply.type, pktType(c.replyType));
            EXPECT_EQ(reply.payload, readOnly ? c.readOnly : c.refused);
            EXPECT_EQ(s.ints[257], 1);
            EXPECT_EQ(s.texts[264], "unit");
        }
    }
}

TEST(ProtocolDescriptors, UnknownTypesAreInvalidWithZeroLengths)
{
    EXPECT_FALSE(QuelloProtocol::isValidPktType(pktType("NVLD")));
    EXPECT_EQ(QuelloProtocol::maxPayloadLen(pktType("XXXX")), 0u);
    EXPECT_EQ(QuelloProtocol::maxVariablePayloadLen(pktType("PSST")), 16384u);
    EXPECT_EQ(QuelloProtocol::maxVariablePayloadLen(pktType("PIDC")), 16384u);
    // Twelve bytes are the three words of the P32C replies above: id, status and value.
    EXPECT_EQ(QuelloProtocol::binaryPayloadLen(pktType("P32C")), 12u);
}

} // namespace
