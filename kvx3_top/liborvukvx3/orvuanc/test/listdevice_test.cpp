// A list from and to the card's anc regions (GUMP and RTP).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "anc_fixtures.h"
#include "ancillarydata_framestatus.h"
#include "ancillarylist.h"
#include "kvx3buffer.h"

namespace {

// Joins the parts and pads with zeros up to size; longer content is never cut. The zeros matter,
// because the reader takes them as the end of the packets.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts, size_t size = 256)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    out.resize(std::max(size, out.size()), 0);
    return out;
}

ORVUAncillaryData gumpDigital(uint8_t did, uint8_t sid, uint16_t line, std::vector<uint8_t> payload = {1, 2})
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationLineNumber(line);
    // An empty payload is skipped, which leaves a packet with a data count of 0.
    if (!payload.empty())
        p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

} // namespace

TEST(AncListDevice, GumpBufferInOrderWithTypesAndFrameIDs)
{
    std::vector<uint8_t> rm(11, 0);
    // This byte is what makes IsRecording return true further down.
    rm[10] = 2;
    std::vector<uint8_t> f1 = concat({ancfixture::gumpPacket(0x41, 0x05, {1, 2, 3}, 9),
                                      ancfixture::gumpPacket(0x52, 0x4D, rm, 10, false),
                                      ancfixture::gumpPacket(0x41, 0x01, {}, 11), // DC 0: dropped
                                      ancfixture::gumpPacket(0, 0, {5, 6}, 21, true, true),
                                      ancfixture::gumpPacket(0, 0, {7}, 21, true, true),
                                      ancfixture::gumpPacket(0, 0, {8}, 30, true, true)});
    ORVUAncillaryList list;
    // The counter is static and keeps running across calls, so the test compares it with its
    // earlier value and not with a fixed number.
    const uint32_t dropsBefore = ORVUAncillaryList::GetExcludedZeroLengthPacketCount();
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(f1.data(), uint32_t(f1.size())), KVX3Buffer(),
                                                         list, 7),
              ORVU_STATUS_SUCCESS);
    EXPECT_EQ(ORVUAncillaryList::GetExcludedZeroLengthPacketCount(), dropsBefore + 1);
    ASSERT_EQ(list.CountAncillaryData(), 4u);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetDID(), 0x41);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetBufferFormat(), ORVUAncBufferFormat_SDI);
    // The reader creates the subclass that fits the packet's IDs, so the cast succeeds for
    // 0x52/0x4D. The pointer still belongs to the list.
    auto* status = dynamic_cast<ORVUAncillaryData_FrameStatusInfo524D*>(list.GetAncillaryDataAtIndex(1));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->IsRecording());
    EXPECT_EQ(status->GetLocationDataChannel(), ORVUAncDataChannel_C);
    const ORVUAncillaryData* joined = list.GetAncillaryDataAtIndex(2);
    EXPECT_EQ(joined->GetDC(), 3u); // raw pieces of one line joined
    EXPECT_EQ(joined->GetPayloadByteAtIndex(2), 7);
    EXPECT_EQ(joined->GetAncillaryDataType(), ORVUAncDataType_Cea608_Line21);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(3)->GetAncillaryDataType(), ORVUAncDataType_Unknown);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetAncillaryDataAtIndex(i)->GetFrameID(), 7u);

    // Reading into the same list replaces its content. Had the packets been appended, index 0
    // would still show frame 7.
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(f1.data(), uint32_t(f1.size())), KVX3Buffer(),
                                                         list, 0),
              ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetFrameID(), 0u);
}

TEST(AncListDevice, WhichStatusWins)
{
    std::vector<uint8_t> good = concat({ancfixture::gumpPacket(0x41, 0x05, {1}, 9)});
    std::vector<uint8_t> bad{0xFF, 0x80, 0x01, 0x60, 0x60, 0x10, 0, 0, 0, 0}; // overruns by 13
    std::vector<uint8_t> bad2 = bad;
    ORVUAncillaryList list;
    // A failure in the second buffer becomes the result of the call, yet the packet already read
    // from the first stays in the list. A caller must not take a bad status to mean an empty list.
    EXPECT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(good.data(), uint32_t(good.size())),
                                                         KVX3Buffer(bad.data(), 10), list),
              ORVU_STATUS_RANGE);
    EXPECT_EQ(list.CountAncillaryData(), 1u);
    // Now asks for 6 + 32 + 1 = 39 bytes where 7 are given, so both buffers fail with the same
    // status.
    bad2[5] = 0x20;
    bad2.resize(12);
    bad2[6] = 0xFF;
    EXPECT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(bad.data(), 10), KVX3Buffer(bad2.data(), 7), list),
              ORVU_STATUS_RANGE);
    // A null pointer with a nonzero size is refused with its own status.
    EXPECT_EQ(ORVUAncillaryList().AddReceivedAncillaryData(nullptr, 4), ORVU_STATUS_NULL);
}

TEST(AncListDevice, GumpTransmitSplitsFields)
{
    ORVUAncillaryList list;
    // Added in reverse order, so the progressive case below can show that transmitting sorts by
    // location.
    list.AddAncillaryData(gumpDigital(0x61, 0x01, 572));
    list.AddAncillaryData(gumpDigital(0x41, 0x05, 9));
    // Filled with 0xEE so that bytes which the call zeroes can be told from bytes it leaves alone.
    std::vector<uint8_t> f1(64, 0xEE), f2(64, 0xEE);
    // The buffers refer to the vectors' memory, so the results are read straight from f1 and f2,
    // and the vectors must not be resized while these are in use.
    KVX3Buffer b1(f1.data(), 64), b2(f2.data(), 64);
    uint32_t s1 = 0, s2 = 0;
    ASSERT_EQ(list.GetAncillaryDataTransmitSize(false, 564, s1, s2), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(s1, 9u);
    EXPECT_EQ(s2, 9u);
    ASSERT_EQ(list.GetTransmitData(b1, b2, false, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(f1.begin(), f1.begin() + 9), ancfixture::gumpPacket(0x41, 0x05, {1, 2}, 9));
    EXPECT_EQ(std::vector<uint8_t>(f2.begin(), f2.begin() + 9), ancfixture::gumpPacket(0x61, 0x01, {1, 2}, 572));
    EXPECT_EQ(f1[9], 0);
    EXPECT_EQ(f2[63], 0);
    // Progressive: both in field 1, in location order; field 2 untouched but zeroed.
    ASSERT_EQ(list.GetTransmitData(b1, b2, true, 564), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(f1[3], 0x41);
    EXPECT_EQ(f1[12], 0x61);
    EXPECT_EQ(f2[0], 0);
    ASSERT_EQ(list.GetAncillaryDataTransmitSize(true, 564, s1, s2), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(s1, 18u);
    EXPECT_EQ(s2, 0u);
    // No field-2 buffer: its packets are dropped silently.
    KVX3Buffer none;
    EXPECT_EQ(list.GetTransmitData(b1, none, false, 564), ORVU_STATUS_SUCCESS);
    // Too small: the encoder's failure ends the call.
    KVX3Buffer tiny(f1.data(), 8);
    EXPECT_EQ(list.GetTransmitData(tiny, b2, true, 564), ORVU_STATUS_FAIL);
    ORVUAncillaryList empty;
    EXPECT_EQ(empty.GetAncillaryDataTransmitSize(false, 564, s1, s2), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(s1 + s2, 0u);
}

TEST(AncListDevice, GumpRoundTripThroughTheList)
{
    ORVUAncillaryList list;
    for (uint16_t line : {9, 10, 12, 40, 571, 600})
        list.AddAncillaryData(gumpDigital(uint8_t(0x40 + line % 7), 0x01, line, {uint8_t(line), 3, 4}));
    std::vector<uint8_t> f1(256), f2(256);
    KVX3Buffer b1(f1.data(), 256), b2(f2.data(), 256);
    ASSERT_EQ(list.GetTransmitData(b1, b2, false, 564), ORVU_STATUS_SUCCESS);
    ORVUAncillaryList back;
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(b1, b2, back), ORVU_STATUS_SUCCESS);
    // The flags must be the same in both calls, or the printed differences would not explain the
    // status.
    EXPECT_EQ(back.Compare(list, false, true), ORVU_STATUS_SUCCESS) << back.CompareWithInfo(list, false, true);
}

TEST(AncListDevice, RtpBuffers)
{
    // The 1234 is the RTP timestamp, which comes back as the frame ID below.
    std::vector<uint32_t> words = ancfixture::rtpPayload(
        ancfixture::rtpAncPacket(false, 9, 0xFFD, true, 0, ancfixture::st291Words(0x41, 0x05, {1, 2, 3})), 1, 0, 1234);
    const std::vector<uint32_t> second = ancfixture::rtpPayload(
        ancfixture::rtpAncPacket(true, 10, 0xFFD, true, 0, ancfixture::st291Words(0x61, 0x01, {4})), 1, 0, 99);
    std::vector<uint32_t> buffer = words;
    buffer.push_back(0); // stray words between RTP packets
    buffer.push_back(0);
    buffer.insert(buffer.end(), second.begin(), second.end());
    // The zeros after the second RTP packet end the walk without an error.
    buffer.resize(64, 0);
    KVX3Buffer b(buffer.data(), uint32_t(buffer.size() * 4));
    ORVUAncillaryList list;
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(b, KVX3Buffer(), list, 7), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(list.CountAncillaryData(), 2u);
    // For RTP the timestamp wins over the frame ID 7 passed in, unlike the GUMP case above.
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetFrameID(), 1234u);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(1)->GetFrameID(), 99u);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(1)->GetLocationDataChannel(), ORVUAncDataChannel_C);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetBufferFormat(), ORVUAncBufferFormat_RTP);

    // Now just the first RTP packet in the buffer is read. The call adds to the list instead of
    // replacing it, so the count goes from 2 to 3.
    list.SetAllowMultiRTPReceive(false);
    ASSERT_EQ(ORVUAncillaryList::AddFromDeviceAncBuffer(b, list), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.CountAncillaryData(), 3u);

    // Four stray words end the walk.
    std::vector<uint32_t> late(4, 0);
    late.insert(late.end(), second.begin(), second.end());
    ORVUAncillaryList none;
    ASSERT_EQ(ORVUAncillaryList::AddFromDeviceAncBuffer(KVX3Buffer(late.data(), uint32_t(late.size() * 4)), none),
              ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(none.IsEmpty());
    // Data that is neither format is no error either: success, and nothing added.
    std::vector<uint32_t> garbage{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ORVUAncillaryList::AddFromDeviceAncBuffer(KVX3Buffer(garbage.data(), 24), none), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(ORVUAncillaryList::AddFromDeviceAncBuffer(KVX3Buffer(), none), ORVU_STATUS_SUCCESS);

    // A header whose length runs past the end of the buffer.
    std::vector<uint32_t> cut(words.begin(), words.begin() + 7);
    EXPECT_EQ(ORVUAncillaryList::AddFromDeviceAncBuffer(KVX3Buffer(cut.data(), 28), none), ORVU_STATUS_BADBUFFERCOUNT);
}
