// The packet: cleared state, location setters, payload operations, checksums, comparison.
#include <gtest/gtest.h>

#include "ancillarydata.h"

namespace {

// An empty payload skips SetPayloadData, because an empty vector may hand out a null pointer. The
// location stays at the fresh packet's default.
ORVUAncillaryData packetWith(uint8_t did, uint8_t sid, std::vector<uint8_t> payload)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    if (!payload.empty())
        p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

} // namespace

TEST(AncPacket, FreshPacketIsDigitalEmptyAndAnywhereInVanc)
{
    ORVUAncillaryData p;
    EXPECT_TRUE(p.IsDigital());
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_TRUE(p.IsVanc());
    EXPECT_EQ(p.GetLocationVideoSpace(), ORVUAncDataSpace_VANC);
    // The line number starts at 0, which is printed as UNKN.
    EXPECT_EQ(ORVUAncDataLocToString(p.GetDataLocation()), "A|DS1|Y|UNKN|VANC");
    EXPECT_EQ(p.GetPayloadData(), nullptr);
    EXPECT_EQ(p.GetAncillaryDataType(), ORVUAncDataType_Unknown);
    // A bare location starts with unknown link and channel, unlike the one inside a fresh packet,
    // which is already A and Y.
    ORVUAncDataLoc loc;
    EXPECT_EQ(loc.link, ORVUAncDataLink_Unknown);
    EXPECT_EQ(loc.channel, ORVUAncDataChannel_Unknown);
}

TEST(AncPacket, LocationSettersCheckTheirRanges)
{
    ORVUAncillaryData p;
    // The offset is cut to 12 bits instead of being refused: 0x1FFE becomes 0xFFE, which is a HANC
    // position.
    EXPECT_EQ(p.SetLocationHorizOffset(0x1FFE), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetLocationHorizOffset(), 0xFFE);
    EXPECT_TRUE(p.IsHanc());
    EXPECT_EQ(p.SetLocationVideoLink(ORVUAncDataLink(2)), ORVU_STATUS_RANGE);
    EXPECT_EQ(p.SetLocationDataChannel(ORVUAncDataChannel(2)), ORVU_STATUS_RANGE);

    // A failing field stops the rest: channel, offset and line keep their values.
    ORVUAncillaryData q;
    EXPECT_EQ(q.SetDataLocation(ORVUAncDataLoc(ORVUAncDataLink_B, ORVUAncDataStream(7),
                                               ORVUAncDataChannel_C, 40, 100)),
              ORVU_STATUS_RANGE);
    // The link is set before the stream is checked and is not rolled back, so a RANGE result can
    // leave the location partly changed.
    EXPECT_EQ(q.GetLocationVideoLink(), ORVUAncDataLink_B);
    EXPECT_EQ(q.GetLocationDataChannel(), ORVUAncDataChannel_Y);
    EXPECT_EQ(q.GetLocationHorizOffset(), ORVU_ANCHOFF_ANYVANC);
    EXPECT_EQ(q.GetLocationLineNumber(), 0);

    EXPECT_EQ(q.SetDataCoding(ORVUAncDataCoding(2)), ORVU_STATUS_RANGE);
    EXPECT_EQ(q.SetDataCoding(ORVUAncDataCoding_Raw), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(q.IsRaw());
}

TEST(AncPacket, ChecksumVectors)
{
    struct Case
    {
        uint8_t did, sid;
        std::vector<uint8_t> payload;
        uint8_t cs8;
        // The low nine bits of the sum of the parity-coded words, with bit 9 the inverse of bit 8.
        // For the first case 0x161 + 0x101 + 0x102 + 0x101 + 0x102 gives 0x167 in nine bits; bit 8
        // is set, so bit 9 stays clear. A sum of 0 gives 0x200.
        uint16_t cs9;
    };
    const Case cases[] = {
        {0x61, 0x01, {0x01, 0x02}, 0x67, 0x167},
        {0x00, 0x00, {}, 0x00, 0x200},
        {0x41, 0x01, {}, 0x42, 0x142},
    };
    for (const Case& c : cases)
    {
        const ORVUAncillaryData p = packetWith(c.did, c.sid, c.payload);
        EXPECT_EQ(p.Calculate8BitChecksum(), c.cs8);
        EXPECT_EQ(p.Calculate9BitChecksum(), c.cs9);
    }
    ORVUAncillaryData p = packetWith(0x61, 0x01, {0x01, 0x02});
    // The second argument asks for validation against the calculated value, here 0x67.
    EXPECT_EQ(p.SetChecksum(0x66, true), ORVU_STATUS_FAIL);
    EXPECT_EQ(p.GetChecksum(), 0x66); // stored before it is checked
    EXPECT_EQ(p.SetChecksum(0x67, true), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(p.ChecksumOK());
}

TEST(AncPacket, PayloadOperations)
{
    ORVUAncillaryData p;
    uint8_t buffer[4] = {};
    // Asking for zero bytes of an empty packet succeeds, but a null destination is refused even
    // when the size is zero.
    EXPECT_EQ(p.GetPayloadData(buffer, 0), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetPayloadData(nullptr, 0), ORVU_STATUS_NULL);
    EXPECT_EQ(p.SetPayloadData(nullptr, 3), ORVU_STATUS_NULL);
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(p.SetPayloadData(bytes, 3), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetPayloadData(buffer, 4), ORVU_STATUS_RANGE);
    // With three bytes stored, index 3 is the first one out of range. Writing there reports an
    // error, whereas reading past the end, as in the next line, just returns 0.
    EXPECT_EQ(p.SetPayloadByteAtIndex(9, 3), ORVU_STATUS_RANGE);
    EXPECT_EQ(p.GetPayloadByteAtIndex(7), 0);
    ASSERT_EQ(p.AppendPayload(p), ORVU_STATUS_SUCCESS); // itself: the bytes are copied first
    EXPECT_EQ(p.GetDC(), 6u);
    EXPECT_EQ(p.GetPayloadByteAtIndex(5), 3);
    EXPECT_EQ(p.AppendPayload(nullptr), ORVU_STATUS_NULL);

    // Starts with one word already in it, to show that GetPayloadData appends and does not clear.
    std::vector<uint16_t> words{0xABC};
    ASSERT_EQ(p.GetPayloadData(words, true), ORVU_STATUS_SUCCESS);
    // Parity sets bit 8 when the byte has an odd number of ones, and bit 9 to its inverse: 1
    // becomes 0x101, while 3 has two ones and becomes 0x203.
    EXPECT_EQ(words, (std::vector<uint16_t>{0xABC, 0x101, 0x102, 0x203, 0x101, 0x102, 0x203}));
    // Needed because of the appending; otherwise words[2] would still be the parity word 0x102.
    words.clear();
    p.GetPayloadData(words, false);
    EXPECT_EQ(words[2], 3);
}

TEST(AncPacket, ComparisonRules)
{
    ORVUAncillaryData a = packetWith(0x41, 0x05, {1, 2});
    ORVUAncillaryData b = a;
    EXPECT_TRUE(a == b);
    a.SetLocationHorizOffset(0);
    b.SetLocationHorizOffset(100);
    EXPECT_TRUE(a == b); // offset 0 matches any
    a.SetLocationHorizOffset(200);
    EXPECT_FALSE(a == b);
    // The first flag leaves the location out of the comparison, so offsets 200 and 100 no longer
    // matter.
    EXPECT_EQ(a.Compare(b, true, true), ORVU_STATUS_SUCCESS);

    // Two equal packets that differ only in their stored checksum; the second flag of Compare
    // decides whether that counts.
    ORVUAncillaryData c = packetWith(0x41, 0x05, {}), d = c;
    c.SetChecksum(1);
    d.SetChecksum(2);
    EXPECT_EQ(c.Compare(d, true, false), ORVU_STATUS_FAIL);
    EXPECT_EQ(c.Compare(d, true, true), ORVU_STATUS_SUCCESS);

    // Same DID, SID and length, so only the last payload byte can tell the two apart.
    ORVUAncillaryData e = packetWith(0x41, 0x05, {1, 3});
    EXPECT_NE(e, packetWith(0x41, 0x05, {1, 2}));
}

TEST(AncPacket, CopyAndClearKeepEveryField)
{
    ORVUAncillaryData a = packetWith(0x60, 0x60, {9});
    a.SetFrameID(7);
    // UserData() returns a reference, so it serves as both getter and setter.
    a.UserData() = 42;
    a.SetBufferFormat(ORVUAncBufferFormat_RTP);
    // Clone returns a raw pointer that the caller must delete; the unique_ptr takes that over.
    std::unique_ptr<ORVUAncillaryData> clone(a.Clone());
    EXPECT_EQ(clone->GetFrameID(), 7u);
    EXPECT_EQ(clone->UserData(), 42u);
    EXPECT_EQ(clone->GetBufferFormat(), ORVUAncBufferFormat_RTP);
    EXPECT_TRUE(*clone == a);
    // The cast selects the constructor that takes a pointer. A null source gives an empty packet.
    ORVUAncillaryData fromNull(static_cast<const ORVUAncillaryData*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    a.Clear();
    EXPECT_EQ(a.GetFrameID(), 0u);
    EXPECT_EQ(a.GetDID(), 0);
    EXPECT_TRUE(a.IsEmpty());
}
