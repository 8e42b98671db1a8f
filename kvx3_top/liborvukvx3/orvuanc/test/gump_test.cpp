// One packet in the device's GUMP byte form.
#include <gtest/gtest.h>

#include "anc_fixtures.h"
#include "ancillarydata.h"

namespace {

// Values that the packets below do not carry themselves, so a field that reads back as link B,
// stream 2 or offset 200 must have come from this default.
const ORVUAncDataLoc kDefault(ORVUAncDataLink_B, ORVUAncDataStream_2, ORVUAncDataChannel_C, 33, 200);

// Builds a raw packet with a repeating byte pattern (i * 7, cut to 8 bits). Size 0 sets no payload
// at all, which gives the empty packet that the size test needs.
ORVUAncillaryData rawPacket(uint32_t size, uint16_t line = 1100)
{
    ORVUAncillaryData p;
    p.SetDataCoding(ORVUAncDataCoding_Raw);
    p.SetLocationLineNumber(line);
    std::vector<uint8_t> payload(size);
    for (uint32_t i = 0; i < size; ++i)
        payload[i] = uint8_t(i * 7);
    if (size)
        p.SetPayloadData(payload.data(), size);
    return p;
}

} // namespace

// With no payload the packet is six header bytes and a checksum, 7 in all. The checksum covers
// DID, SID and count but not the location bytes: 0x41 + 0x01 + 0x00 = 0x42.
TEST(AncGump, WritesTheDocumentedBytes)
{
    ORVUAncillaryData p;
    p.SetDID(0x41);
    p.SetSID(0x01);
    p.SetLocationLineNumber(9);
    std::vector<uint8_t> out(16, 0xEE);
    uint32_t written = 0;
    ASSERT_EQ(p.GenerateTransmitData(out.data(), uint32_t(out.size()), written), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(written, 7u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7),
              (std::vector<uint8_t>{0xFF, 0xA0, 0x09, 0x41, 0x01, 0x00, 0x42}));
    // The 0xEE fill shows that the writer stops at the byte count it reports.
    EXPECT_EQ(out[7], 0xEE);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), ancfixture::gumpPacket(0x41, 0x01, {}, 9));
}

TEST(AncGump, RawLineAboveOneHundredAndTwentySeven)
{
    ORVUAncillaryData p = rawPacket(10);
    p.SetLocationDataChannel(ORVUAncDataChannel_C);
    p.SetLocationHorizOffset(ORVU_ANCHOFF_ANYHANC);
    // The line number is split over two bytes: 1100 = 8 * 128 + 76, so the low four bits here are
    // 8 and the next byte is 76, or 0x4C.
    EXPECT_EQ(p.GetGUMPHeaderByte2(), 0xD8);
    EXPECT_EQ(p.GetGUMPHeaderByte3(), 0x4C);
    std::vector<uint8_t> out(64);
    uint32_t written = 0;
    ASSERT_EQ(p.GenerateTransmitData(out.data(), 64, written), ORVU_STATUS_SUCCESS);
    ORVUAncillaryData back;
    uint32_t consumed = 0;
    ASSERT_EQ(back.InitWithReceivedData(out.data(), written, kDefault, consumed), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(consumed, written);
    EXPECT_EQ(back.GetLocationLineNumber(), 1100);
    EXPECT_TRUE(back.IsRaw());
    EXPECT_TRUE(back.IsHanc());
    EXPECT_EQ(back.GetLocationVideoLink(), ORVUAncDataLink_B); // always from the default
    // The packet has its location bit set, so the stream reads back as 1 and not as the default's
    // 2.
    EXPECT_EQ(back.GetLocationDataStream(), ORVUAncDataStream_1);
    EXPECT_EQ(back.GetBufferFormat(), ORVUAncBufferFormat_SDI);
}

TEST(AncGump, SizesAndRawPieces)
{
    struct Case
    {
        uint32_t payload, size;
    };
    // A raw payload is cut into pieces of at most 255 bytes, and each piece costs 7 more. So 300
    // becomes (255 + 7) + (45 + 7) = 314, and 510 becomes 2 * 262 = 524. An empty one takes no
    // room.
    for (const Case& c : {Case{300, 314}, Case{255, 262}, Case{510, 524}, Case{0, 0}})
    {
        uint32_t size = 99;
        EXPECT_EQ(rawPacket(c.payload).GetRawPacketSize(size), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(size, c.size) << c.payload;
    }
    ORVUAncillaryData empty = rawPacket(0);
    std::vector<uint8_t> out(16);
    // Starts nonzero to show that a failing call resets the count.
    uint32_t written = 5;
    EXPECT_EQ(empty.GenerateTransmitData(out.data(), 16, written), ORVU_STATUS_FAIL);
    EXPECT_EQ(written, 0u);

    ORVUAncillaryData raw = rawPacket(300);
    raw.SetChecksum(0x5A);
    out.assign(314, 0);
    ASSERT_EQ(raw.GenerateTransmitData(out.data(), 314, written), ORVU_STATUS_SUCCESS);
    // The first piece has its count at 5 and its checksum at 6 + 255 = 261. The second starts at
    // 262, with its count at 267 and its checksum in the last byte, 313. Both pieces carry the
    // checksum that was set, not a computed sum.
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[261], 0x5A);
    EXPECT_EQ(out[262], 0xFF);
    EXPECT_EQ(out[267], 45);
    EXPECT_EQ(out[313], 0x5A);
    // 20 bytes cannot hold the 314 needed, and the call fails before it writes even the first
    // 0xFF.
    uint8_t small[20] = {};
    EXPECT_EQ(raw.GenerateTransmitData(small, 20, written), ORVU_STATUS_FAIL);
    EXPECT_EQ(small[0], 0);
}

// The count field is one byte, and a digital packet is not split into pieces as a raw one is, so
// 300 bytes cannot be expressed.
TEST(AncGump, DigitalPayloadAbove255IsRefusedWithNothingWritten)
{
    ORVUAncillaryData p;
    std::vector<uint8_t> payload(300, 1);
    p.SetPayloadData(payload.data(), 300);
    uint32_t size = 1;
    EXPECT_EQ(p.GetRawPacketSize(size), ORVU_STATUS_RANGE);
    EXPECT_EQ(size, 0u);
    std::vector<uint8_t> out(400, 0xEE);
    uint32_t written = 1;
    EXPECT_EQ(p.GenerateTransmitData(out.data(), 400, written), ORVU_STATUS_RANGE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(AncGump, ReadingEdgeCases)
{
    ORVUAncillaryData p;
    uint32_t consumed = 9;
    EXPECT_EQ(p.InitWithReceivedData(nullptr, 10, kDefault, consumed), ORVU_STATUS_NULL);
    EXPECT_EQ(consumed, 0u);
    // Zeros where a packet should start mean that there is no packet: success with nothing
    // consumed. A caller must therefore check consumed as well as the status, or it would never
    // advance.
    const uint8_t zeros[16] = {};
    EXPECT_EQ(p.InitWithReceivedData(zeros, 16, kDefault, consumed), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(p.GetDID(), 0);
    // Shorter than the 7-byte minimum. The whole buffer is reported as consumed, so a caller that
    // walks on stops here.
    const uint8_t shortBuffer[5] = {0xFF, 0x80, 1, 0x60, 0x60};
    EXPECT_EQ(p.InitWithReceivedData(shortBuffer, 5, kDefault, consumed), ORVU_STATUS_RANGE);
    EXPECT_EQ(consumed, 5u);
    // The count 0x10 asks for 6 + 16 + 1 = 23 bytes but 10 are given. The packet is left empty,
    // not partly filled.
    const uint8_t overrun[10] = {0xFF, 0x80, 0x01, 0x60, 0x60, 0x10, 0, 0, 0, 0};
    EXPECT_EQ(p.InitWithReceivedData(overrun, 10, kDefault, consumed), ORVU_STATUS_RANGE);
    EXPECT_EQ(consumed, 10u);
    EXPECT_TRUE(p.IsEmpty());

    // Without the location bit everything but the header's own fields comes from the default.
    std::vector<uint8_t> noLocation = ancfixture::gumpPacket(0x45, 0x01, {1, 2, 3}, 0);
    // Clears the 0x80 location bit. The checksum does not cover this byte, so ChecksumOK still
    // holds below.
    noLocation[1] = 0x20;
    ASSERT_EQ(p.InitWithReceivedData(noLocation, kDefault), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetDataLocation().Compare(kDefault), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetLocationHorizOffset(), 200);
    EXPECT_EQ(p.GetBufferFormat(), ORVUAncBufferFormat_Unknown);
    EXPECT_EQ(p.GetDC(), 3u);
    EXPECT_TRUE(p.ChecksumOK());
    EXPECT_EQ(p.InitWithReceivedData(std::vector<uint8_t>(), kDefault), ORVU_STATUS_NULL);
}
