// Engine paths the real senders on an 8-bit clean line do not take: 8th-bit prefixing,
// malformed prefixing, and the retry limit.
#include "kermit/kermit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds hand-built packets to the engine and checks its return codes, its replies and the bytes it
// writes. The callbacks record sent packets, file data and the close code in variables shared by
// the tests, which SetUp clears before it initialises a new engine. A test then calls feed with
// packets in sequence order, or kermit with length 0 for a time-out, and compares what was
// recorded.
std::vector<std::string> gSent;
std::string gWritten;
// -1 means closef has not been called; the engine itself passes 0 or 'D'.
int gCloseCode = -1;

int txd(k_data *, unsigned char *p, int n)
{
    gSent.emplace_back(reinterpret_cast<char *>(p), static_cast<size_t>(n));
    return 0;
}
int openf(k_data *, unsigned char *, int) { return 0; }
int writef(k_data *, unsigned char *p, int n)
{
    gWritten.append(reinterpret_cast<char *>(p), static_cast<size_t>(n));
    return 0;
}
int closef(k_data *, unsigned char c, int) { gCloseCode = c; return 0; }

unsigned char tochar(int x) { return static_cast<unsigned char>(x + 32); }

// The bytes between start and end character of a short packet with block check 1.
std::string shortPacket(int seq, char type, const std::string &data)
{
    std::string p;
    // The 3 stands for sequence, type and the single check character.
    p += static_cast<char>(tochar(static_cast<int>(data.size()) + 3));
    p += static_cast<char>(tochar(seq));
    p += type;
    p += data;
    unsigned char c;
    kermitCheck1(reinterpret_cast<const unsigned char *>(p.data()), static_cast<int>(p.size()), &c);
    p += static_cast<char>(c);
    return p;
}

struct Engine : ::testing::Test {
    k_data k;
    k_response r;
    unsigned char obuf[64];

    void SetUp() override
    {
        gSent.clear();
        gWritten.clear();
        gCloseCode = -1;
        // Leaves dbf null, which the engine tests for before it logs.
        memset(&k, 0, sizeof k);
        k.bct = 1;
        k.binary = 1;
        k.obuf = obuf;
        k.obuflen = sizeof obuf;  // small, so decoding has to flush on the way
        k.txd = txd;
        k.openf = openf;
        k.writef = writef;
        k.closef = closef;
        ASSERT_EQ(kermit(K_INIT, &k, 0, 0, nullptr, &r), KX_OK);
    }

    // Each call takes a fresh slot, which the engine frees after handling the packet, so a test
    // can feed more packets than there are slots.
    int feed(const std::string &pkt)
    {
        short slot;
        unsigned char *buf = getrslot(&k, &slot);
        memcpy(buf, pkt.data(), pkt.size());
        return kermit(K_RUN, &k, slot, static_cast<int>(pkt.size()), nullptr, &r);
    }

    // Type is the fourth byte, after start, length and sequence. This holds because the send-inits
    // here ask for no padding.
    char lastType() const { return gSent.empty() ? 0 : gSent.back()[3]; }
};

TEST_F(Engine, EighthBitAndRepeatPrefixesDecode)
{
    // MAXL TIME NPAD PADC EOL QCTL QBIN CHKT REPT: 8th-bit prefix '&', repeat prefix '~'.
    ASSERT_EQ(feed(shortPacket(0, 'S', "~* @-#&1~")), KX_OK);
    ASSERT_EQ(lastType(), 'Y');
    ASSERT_EQ(feed(shortPacket(1, 'F', "X")), KX_OK);
    // "&A" is 0xC1, "#@" is NUL, "~(&#A" is 8 times 0x81, "#~" a literal tilde.
    ASSERT_EQ(feed(shortPacket(2, 'D', "&A#@~(&#A#~")), KX_OK);
    std::string big(80, 'z');
    // 80 bytes do not fit the 64-byte obuf, so one repeat run reaches writef in two pieces, 64 and
    // 16.
    ASSERT_EQ(feed(shortPacket(3, 'D', "~" + std::string(1, static_cast<char>(tochar(80))) + "z")), KX_OK);
    ASSERT_EQ(feed(shortPacket(4, 'Z', "")), KX_OK);
    ASSERT_EQ(feed(shortPacket(5, 'B', "")), KX_DONE);
    std::string expect = "\xC1" + std::string(1, '\0') + std::string(8, '\x81') + "~" + big;
    EXPECT_EQ(gWritten, expect);
    // 1 + 1 + 8 + 1 + 80 = 91 bytes over both data packets.
    EXPECT_EQ(r.sofar, static_cast<long>(expect.size()));
    EXPECT_EQ(gCloseCode, 0);
}

TEST_F(Engine, PrefixAtTheEndOfTheDataFailsTheTransferAndDiscardsTheFile)
{
    ASSERT_EQ(feed(shortPacket(0, 'S', "~* @-#Y1~")), KX_OK);
    ASSERT_EQ(feed(shortPacket(1, 'F', "X")), KX_OK);
    // The control prefix has no character behind it, so decoding stops with -2 and the engine
    // sends an error packet and closes the file with 'D'.
    EXPECT_EQ(feed(shortPacket(2, 'D', "ab#")), KX_ERROR);
    EXPECT_EQ(lastType(), 'E');
    EXPECT_EQ(gCloseCode, 'D');
}

TEST_F(Engine, TimeOutsAreNakedUntilTheRetryLimit)
{
    for (int i = 0; i < K_RETRY; ++i) {
        ASSERT_EQ(kermit(K_RUN, &k, -1, 0, nullptr, &r), KX_OK);
        ASSERT_EQ(lastType(), 'N');
    }
    // The sixth time-out in a row is the first to exceed K_RETRY.
    EXPECT_EQ(kermit(K_RUN, &k, -1, 0, nullptr, &r), KX_ERROR);
    EXPECT_EQ(lastType(), 'E');
}

TEST_F(Engine, DuplicatePacketIsAcknowledgedAgainWithoutWritingTwice)
{
    ASSERT_EQ(feed(shortPacket(0, 'S', "~* @-#Y1")), KX_OK);
    ASSERT_EQ(feed(shortPacket(1, 'F', "X")), KX_OK);
    ASSERT_EQ(feed(shortPacket(2, 'D', "abc")), KX_OK);
    std::string ack = gSent.back();
    // The engine now expects number 3, so 2 is the previous packet: the stored reply goes out
    // again and the data is not decoded.
    ASSERT_EQ(feed(shortPacket(2, 'D', "abc")), KX_OK);
    EXPECT_EQ(gSent.back(), ack);
    EXPECT_EQ(gWritten, "abc");
}

TEST_F(Engine, AnnouncedSizesOutsideWhatALongHoldsStayUnknown)
{
    struct Case {
        const char *what;
        std::string attributes;
        long size;
    };
    // With a 64-bit long, 17 ones are about 1.1e16, which fits as a byte count but is above
    // LONG_MAX / 1024, about 9.0e15, so as a size in K it is dropped.
    const std::string ones17(17, '1');
    const Case cases[] = {
        {"size in bytes", "1" + std::string(1, static_cast<char>(tochar(4))) + "1234", 1234},
        {"size in K", "!" + std::string(1, static_cast<char>(tochar(1))) + "2", 2048},
        {"size in K beyond a long", "!" + std::string(1, static_cast<char>(tochar(17))) + ones17, -1},
        {"size field longer than 18 digits", "1" + std::string(1, static_cast<char>(tochar(19))) + ones17 + "11", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts a new engine for each case, as the packets begin again at number 0 and the size
        // must be unknown.
        SetUp();
        ASSERT_EQ(feed(shortPacket(0, 'S', "~* @-#Y1~")), KX_OK);
        ASSERT_EQ(feed(shortPacket(1, 'F', "X")), KX_OK);
        ASSERT_EQ(feed(shortPacket(2, 'A', c.attributes)), KX_OK);
        EXPECT_EQ(k.size, c.size);
    }
}

} // namespace
