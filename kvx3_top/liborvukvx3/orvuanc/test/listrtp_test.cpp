// A list to and from ST 2110-40 RTP payloads.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "anc_fixtures.h"
#include "ancillarylist.h"
#include "kvx3buffer.h"
#include "rtpancheaders.h"

namespace {

// With the default two payload bytes there are six 10-bit words (DID, SID, count, two data,
// checksum). These 60 bits fit in two 32-bit words, so with its header word the packet takes
// three.
ORVUAncillaryData rtpListDigital(uint8_t did, uint16_t line, uint32_t dc = 2)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(0x01);
    p.SetLocationLineNumber(line);
    std::vector<uint8_t> payload(dc, 0x55);
    if (dc)
        p.SetPayloadData(payload.data(), dc);
    return p;
}

ORVUAncillaryList listOfLines(std::initializer_list<uint16_t> lines)
{
    ORVUAncillaryList list;
    for (uint16_t line : lines)
        list.AddAncillaryData(rtpListDigital(uint8_t(line), line));
    return list;
}

} // namespace

TEST(AncListRtp, GroupingPerField)
{
    ORVUAncillaryList list = listOfLines({9, 10, 572});
    // The raw packet lies on a field 1 line, so the count of 2 below shows that it was left out
    // and not moved elsewhere.
    ORVUAncillaryData raw = rtpListDigital(0x99, 11);
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    list.AddAncillaryData(raw);
    ORVUAncRTPPackets f1, f2;
    ORVUAncRTPCounts c1, c2;
    ASSERT_EQ(list.GetRTPPackets(f1, f2, c1, c2, false, 564), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(c1, ORVUAncRTPCounts{2});
    EXPECT_EQ(c2, ORVUAncRTPCounts{1});
    EXPECT_EQ(f1[0].size(), 6u); // two packets of 1 + 2 words, the raw one left out
    // With multiple RTP packets allowed, each ancillary packet gets one of its own, so the counts
    // for field 1 change from {2} to {1, 1}.
    list.SetAllowMultiRTPTransmit(true);
    ASSERT_EQ(list.GetRTPPackets(f1, f2, c1, c2, false, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(c1, (ORVUAncRTPCounts{1, 1}));
    EXPECT_EQ(c2, ORVUAncRTPCounts{1});
    // Progressive: one field; the field-2 packet is still produced, empty.
    list.SetAllowMultiRTPTransmit(false);
    ASSERT_EQ(list.GetRTPPackets(f1, f2, c1, c2, true, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(c1, ORVUAncRTPCounts{3});
    EXPECT_EQ(c2, ORVUAncRTPCounts{0});
}

TEST(AncListRtp, At255PacketsAFieldIsFull)
{
    ORVUAncillaryList list;
    // The packet count in the RTP payload header is 8 bits wide, so the last 45 of these 300 do
    // not fit. They are left out and the call still succeeds.
    for (int i = 0; i < 300; ++i)
        list.AddAncillaryData(rtpListDigital(0x41, 9, 0 + 1));
    ORVUAncRTPPackets f1, f2;
    ORVUAncRTPCounts c1, c2;
    ASSERT_EQ(list.GetRTPPackets(f1, f2, c1, c2, true, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(c1, ORVUAncRTPCounts{255});
    // Large packets: the content stops below 65,532 bytes.
    ORVUAncillaryList big;
    // Each packet has 259 ten-bit words, or 2590 bits, which take 81 words plus the header word:
    // 82 words, or 328 bytes. At most 199 of them fit below the limit, so size ends the field
    // before the count of 255 does.
    for (int i = 0; i < 250; ++i)
        big.AddAncillaryData(rtpListDigital(0x41, 9, 255));
    ASSERT_EQ(big.GetRTPPackets(f1, f2, c1, c2, true, 564), ORVU_STATUS_SUCCESS);
    EXPECT_LE(f1[0].size() * 4, 65532u);
    // Holds only if the content is made of whole packets, with none cut at the limit.
    EXPECT_EQ(c1[0], f1[0].size() / 82);
}

TEST(AncListRtp, WriteLayoutAndLimits)
{
    ORVUAncRTPPackets packets{{}};
    uint32_t bytes = 1;
    KVX3Buffer none;
    // With no buffer the call just works out the size. Five header words are 20 bytes, rounded up
    // to a multiple of 8, which gives 24.
    ASSERT_EQ(ORVUAncillaryList::WriteRTPPackets(none, bytes, packets, {0}, false, true), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(bytes, 24u);
    // Two packets but one count: the lists must have equal length. The byte count is reset on
    // failure.
    EXPECT_EQ(ORVUAncillaryList::WriteRTPPackets(none, bytes, {{}, {}}, {0}, false, true), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(bytes, 0u);
    // Content above 65,532 bytes cannot be described by the 16-bit length.
    EXPECT_EQ(ORVUAncillaryList::WriteRTPPackets(none, bytes, {std::vector<uint32_t>(16384)}, {1}, false, true),
              ORVU_STATUS_BAD_PARAM);

    std::vector<uint32_t> memory(64, 0xFFFFFFFF);
    KVX3Buffer buffer(memory.data(), 256);
    ASSERT_EQ(ORVUAncillaryList::WriteRTPPackets(buffer, bytes, {{1, 2}, {3, 4, 5}}, {1, 1}, true, false),
              ORVU_STATUS_SUCCESS);
    EXPECT_EQ(bytes, 64u); // 5+2 -> 8, then 5+3 = 8
    ORVURTPAncPayloadHeader first, second;
    first.ReadFromBuffer(KVX3Buffer(memory.data(), 20));
    // The second header starts at word 8, not 7, because the first packet is padded. A reader that
    // steps by header and content alone would land on the padding word.
    second.ReadFromBuffer(KVX3Buffer(memory.data() + 8, 20));
    // Just the last packet carries the end mark, so a receiver knows that more follows the first.
    EXPECT_FALSE(first.IsEndOfFieldOrFrame());
    EXPECT_TRUE(second.IsEndOfFieldOrFrame());
    EXPECT_TRUE(first.IsField2());
    // The length covers the two content words alone, without header or padding.
    EXPECT_EQ(first.GetPayloadLength(), 8);
    // 28 equals the 20 header bytes plus the 8 content bytes, with the padding left out.
    EXPECT_EQ(first.GetSequenceNumber(), 28u);
    // Content follows the five header words, at word 5 and at 8 + 5 = 13, and is stored as given,
    // without a byte swap.
    EXPECT_EQ(memory[5], 1u);
    EXPECT_EQ(memory[13], 3u);
}

TEST(AncListRtp, TransmitAndReceiveRoundTrip)
{
    ORVUAncillaryList list = listOfLines({572, 9, 10});
    uint32_t len1 = 0, len2 = 0;
    // The buffers are read back field 1 first, so the list must be in location order for the
    // order-sensitive Compare below.
    list.SortListByLocation();
    ASSERT_EQ(list.GetIPTransmitDataLength(len1, len2, false, 564), ORVU_STATUS_SUCCESS);
    std::vector<uint32_t> f1(64, 0xEEEEEEEE), f2(64, 0xEEEEEEEE);
    KVX3Buffer b1(f1.data(), 256), b2(f2.data(), 256);
    ASSERT_EQ(list.GetIPTransmitData(b1, b2, false, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(len1, 48u); // 5 + 6 words, padded to 12
    // 5 + 3 words are already even, so this field needs no padding.
    EXPECT_EQ(len2, 32u);
    ORVUAncillaryList back;
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(b1, b2, back), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(back.Compare(list, false, true), ORVU_STATUS_SUCCESS) << back.CompareWithInfo(list, false, true);
}

TEST(AncListRtp, ReceiveErrors)
{
    const std::vector<uint32_t> p1 = ancfixture::rtpAncPacket(false, 9, 0xFFD, true, 0, ancfixture::st291Words(0x41, 5, {1}));
    const std::vector<uint32_t> p2 = ancfixture::rtpAncPacket(false, 10, 0xFFD, true, 0, ancfixture::st291Words(0x41, 6, {2}));
    ORVUAncillaryList list;
    EXPECT_EQ(list.AddReceivedAncillaryData(std::vector<uint32_t>{}), ORVU_STATUS_SUCCESS);
    // Length says 10 words, 8 follow.
    std::vector<uint32_t> content(8, 0);
    // The 40 is the length in bytes written to the header. The mismatch is found before any packet
    // is added.
    EXPECT_EQ(list.AddReceivedAncillaryData(ancfixture::rtpPayload(content, 1, 0, 0, true, 40)), ORVU_STATUS_BADBUFFERCOUNT);
    EXPECT_TRUE(list.IsEmpty());
    // A header of all zeros counts as no data, not as an error.
    std::vector<uint32_t> nullHeader(5, 0);
    EXPECT_EQ(list.AddReceivedAncillaryData(nullHeader), ORVU_STATUS_SUCCESS);
    // Second of three fails: the first stays.
    std::vector<uint32_t> three = p1;
    std::vector<uint32_t> broken = p2;
    // Word 0 is the packet's location header and word 1 starts its data. The flip turns SID 6 into
    // 2, so the checksum no longer matches. The words are in network order, hence the swap there
    // and back.
    broken[1] = htonl(ntohl(broken[1]) ^ 0x00004000);
    three.insert(three.end(), broken.begin(), broken.end());
    three.insert(three.end(), p2.begin(), p2.end());
    // Reading stops at the broken packet, so the good one after it is not reached.
    EXPECT_EQ(list.AddReceivedAncillaryData(ancfixture::rtpPayload(three, 3, 0, 1234)), ORVU_STATUS_FAIL);
    ASSERT_EQ(list.CountAncillaryData(), 1u);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetFrameID(), 1234u);
    // With checksum errors ignored all three are read.
    list.Clear();
    list.SetIgnoreChecksumErrors(true);
    EXPECT_EQ(list.AddReceivedAncillaryData(ancfixture::rtpPayload(three, 3, 0, 1234)), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.CountAncillaryData(), 3u);
    // Only the declared content is read: a count beyond it does not reach the words after.
    list.Clear();
    std::vector<uint32_t> extra = p1;
    extra.insert(extra.end(), p2.begin(), p2.end());
    // The header claims two packets but gives a length for p1 alone. The second packet is present
    // in memory, yet reading it must fail, and the first one stays in the list.
    std::vector<uint32_t> payload = ancfixture::rtpPayload(extra, 2, 0, 0, true, uint16_t(p1.size() * 4));
    EXPECT_LT(list.AddReceivedAncillaryData(payload), 0);
    EXPECT_EQ(list.CountAncillaryData(), 1u);
}
