// A list from and to the VANC rows of a frame buffer.
#include <gtest/gtest.h>

#include "anc_fixtures.h"
#include "ancillarylist.h"
#include "kvx3buffer.h"
#include "kvx3formatdescriptor.h"
#include "kvx3utilspixels.h"

namespace {

// Builds a digital packet for a given line and channel. No horizontal offset is set, so it keeps a
// fresh packet's default, which counts as VANC; a test that wants a HANC packet has to change the
// offset itself.
ORVUAncillaryData vancDigital(uint8_t did, uint8_t sid, uint16_t line, ORVUAncDataChannel channel,
                          std::vector<uint8_t> payload)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationLineNumber(line);
    p.SetLocationDataChannel(channel);
    p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

// A descriptor together with the memory it describes. The buffer is built over the storage of
// bytes, so bytes must not be resized while the buffer is in use.
struct Frame
{
    // The 0x10 fill works as a marker: tests read it back to show that a byte was not written.
    explicit Frame(const KVX3FormatDescriptor& fd) : fd(fd), bytes(fd.GetTotalBytes(), 0x10), buffer(bytes.data(), uint32_t(bytes.size())) {}
    // Takes a row index in the raster, not a SMPTE line number, and does no range check.
    uint8_t* row(uint32_t r) { return bytes.data() + size_t(r) * fd.GetBytesPerRow(0); }
    KVX3FormatDescriptor fd;
    std::vector<uint8_t> bytes;
    // Has to stay declared after bytes: members are initialised in declaration order, and this one
    // takes its pointer and size from bytes.
    KVX3Buffer buffer;
};

} // namespace

TEST(AncListVanc, RoundTripHD10And8Bit)
{
    for (KVX3FrameBufferFormat format : {KVX3_FBF_10BIT_YCBCR, KVX3_FBF_8BIT_YCBCR})
    {
        Frame frame(KVX3FormatDescriptor(KVX3_STANDARD_1080, format, KVX3_VANCMODE_TALL));
        ORVUAncillaryList list;
        list.AddAncillaryData(vancDigital(0x60, 0x60, 9, ORVUAncDataChannel_Y, std::vector<uint8_t>(16, 0x11)));
        list.AddAncillaryData(vancDigital(0x41, 0x05, 9, ORVUAncDataChannel_Y, {1, 2, 3}));
        list.AddAncillaryData(vancDigital(0x61, 0x02, 9, ORVUAncDataChannel_C, {0x89, 0x94, 0x2C}));
        list.AddAncillaryData(vancDigital(0x41, 0x07, 572, ORVUAncDataChannel_C, {9}));
        ASSERT_EQ(list.GetVANCTransmitData(frame.buffer, frame.fd), ORVU_STATUS_SUCCESS);
        ORVUAncillaryList back;
        // The trailing 5 is the frame ID given to the packets read; it is checked on the first one
        // below.
        ASSERT_EQ(ORVUAncillaryList::SetFromVANCData(frame.buffer, frame.fd, back, 5), ORVU_STATUS_SUCCESS);
        // An ASSERT, because the lines below dereference indexes 0 to 3.
        ASSERT_EQ(back.CountAncillaryData(), 4u) << format;
        // Luma of the row first, then chroma; both packets of one channel read back in order.
        EXPECT_EQ(back.GetAncillaryDataAtIndex(0)->GetDID(), 0x60);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(1)->GetDID(), 0x41);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(2)->GetAncillaryDataType(), ORVUAncDataType_Cea608_Vanc);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(2)->GetLocationDataChannel(), ORVUAncDataChannel_C);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(3)->GetLocationLineNumber(), 572);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(0)->GetFrameID(), 5u);
        EXPECT_EQ(back.GetAncillaryDataAtIndex(0)->GetBufferFormat(), ORVUAncBufferFormat_FBVANC);
        list.SortListByLocation();
        back.SortListByLocation();
        EXPECT_EQ(back.Compare(list, true, true), ORVU_STATUS_SUCCESS) << back.CompareWithInfo(list);
    }
}

TEST(AncListVanc, HD8BitLeavesTheOtherChannel)
{
    Frame frame(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_TALL));
    ORVUAncillaryList list;
    list.AddAncillaryData(vancDigital(0x41, 0x05, 9, ORVUAncDataChannel_Y, {1, 2, 3}));
    ORVUAncillaryData hanc = vancDigital(0x41, 0x06, 9, ORVUAncDataChannel_Y, {4});
    // This offset turns the packet into a HANC one. Its line and channel still match the first
    // packet, so only the offset can keep it out of the row.
    hanc.SetLocationHorizOffset(ORVU_ANCHOFF_ANYHANC);
    list.AddAncillaryData(hanc);
    ASSERT_EQ(list.GetVANCTransmitData(frame.buffer, frame.fd), ORVU_STATUS_SUCCESS);
    uint32_t row = 0;
    ASSERT_TRUE(frame.fd.GetLineOffsetFromSMPTELine(9, row));
    const uint8_t* r = frame.row(row);
    // Ten words: three flag words, DID, SID, data count, three data words and the checksum.
    const std::vector<uint16_t> words = ancfixture::st291Packet(0x41, 0x05, {1, 2, 3});
    for (size_t k = 0; k < words.size(); ++k)
    {
        // In 8-bit YCbCr, chroma sits on even bytes and luma on odd ones, so word k of a Y packet
        // is at 2k + 1. The cast drops the two parity bits: DID 0x41 is the word 0x241 and is
        // stored as 0x41.
        EXPECT_EQ(r[2 * k + 1], uint8_t(words[k]));
        EXPECT_EQ(r[2 * k], 0x10);
    }
    // Byte 21, the first luma byte after the ten words, where a second Y packet would have begun.
    EXPECT_EQ(r[2 * words.size() + 1], 0x10); // the HANC packet is not written
}

TEST(AncListVanc, SD8BitInterleavedAndRawRules)
{
    Frame frame(KVX3FormatDescriptor(KVX3_STANDARD_525, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_TALL));
    uint32_t smpte = 0;
    bool f2 = false;
    // Asks for the line number of row 1, so that the packets land in the row whose bytes are
    // checked below. f2 is only there to receive the field flag.
    frame.fd.GetSMPTELineNumber(1, smpte, f2);
    ORVUAncillaryList list;
    list.AddAncillaryData(vancDigital(0x61, 0x02, uint16_t(smpte), ORVUAncDataChannel_C, {0x89, 0x94, 0x2C}));
    ORVUAncillaryData raw;
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    raw.SetLocationLineNumber(uint16_t(smpte));
    std::vector<uint8_t> samples(720, 0x80);
    // 720 bytes fit in a row of 720 two-byte pixels, so length is not what stops this packet.
    raw.SetPayloadData(samples.data(), 720);
    list.AddAncillaryData(raw); // its row already carries the digital packet: a failure
    // Success although the raw packet is not written: the digital one was.
    ASSERT_EQ(list.GetVANCTransmitData(frame.buffer, frame.fd), ORVU_STATUS_SUCCESS);
    // In SD the words take consecutive bytes, chroma and luma alike: flag words in bytes 0 to 2,
    // then the DID in byte 3. In HD the same packet would use every second byte.
    EXPECT_EQ(frame.row(1)[0], 0x00);
    EXPECT_EQ(frame.row(1)[1], 0xFF);
    EXPECT_EQ(frame.row(1)[3], 0x61);
    ORVUAncillaryList back;
    ASSERT_EQ(ORVUAncillaryList::SetFromVANCData(frame.buffer, frame.fd, back), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(back.CountAncillaryData(), 1u);
    EXPECT_EQ(back.GetAncillaryDataAtIndex(0)->GetLocationDataChannel(), ORVUAncDataChannel_C);

    // Raw alone in HD fails.
    Frame hd(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_TALL));
    ORVUAncillaryList rawOnly;
    raw.SetLocationLineNumber(9);
    rawOnly.AddAncillaryData(raw);
    // With no other packet written, the one failure becomes the result of the call.
    EXPECT_EQ(rawOnly.GetVANCTransmitData(hd.buffer, hd.fd), ORVU_STATUS_FAIL);
    // A raw payload longer than its row is a failure, nothing written.
    ORVUAncillaryList tooLong;
    std::vector<uint8_t> long1(2000, 0x77);
    raw.SetPayloadData(long1.data(), 2000);
    // Moves to row 2, which the earlier transmit left alone, so that the 0x10 checked at the end
    // can only mean that nothing was written there. 2000 bytes exceed the 1440 of an SD 8-bit row.
    frame.fd.GetSMPTELineNumber(2, smpte, f2);
    raw.SetLocationLineNumber(uint16_t(smpte));
    tooLong.AddAncillaryData(raw);
    EXPECT_EQ(tooLong.GetVANCTransmitData(frame.buffer, frame.fd), ORVU_STATUS_FAIL);
    EXPECT_EQ(frame.row(2)[0], 0x10);
}

TEST(AncListVanc, PacketsThatDoNotFitAreFailures)
{
    Frame frame(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_8BIT_YCBCR, KVX3_VANCMODE_TALL));
    ORVUAncillaryList list;
    // Eight 255-byte packets on one luma channel of 1920 samples: seven fit.
    for (int i = 0; i < 8; ++i)
        list.AddAncillaryData(vancDigital(uint8_t(0x41 + i), 0x01, 9, ORVUAncDataChannel_Y, std::vector<uint8_t>(255, uint8_t(i))));
    // Each packet takes 255 data words plus seven others, 262 in all. Seven use 1834 of the 1920
    // samples; an eighth would end at 2096. The call still succeeds, so only the count read back
    // shows the loss.
    ASSERT_EQ(list.GetVANCTransmitData(frame.buffer, frame.fd), ORVU_STATUS_SUCCESS);
    ORVUAncillaryList back;
    ASSERT_EQ(ORVUAncillaryList::SetFromVANCData(frame.buffer, frame.fd, back), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(back.CountAncillaryData(), 7u);
}

TEST(AncListVanc, Refusals)
{
    ORVUAncillaryList list;
    Frame frame(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR, KVX3_VANCMODE_TALL));
    // A default-constructed buffer has no memory behind it; the descriptor passed with it is
    // valid.
    KVX3Buffer none;
    EXPECT_EQ(ORVUAncillaryList::SetFromVANCData(none, frame.fd, list), ORVU_STATUS_NULL);
    // Without a VANC mode argument the frame has no VANC rows, which both directions refuse as a
    // bad parameter.
    Frame noVanc(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_10BIT_YCBCR));
    EXPECT_EQ(ORVUAncillaryList::SetFromVANCData(noVanc.buffer, noVanc.fd, list), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(list.GetVANCTransmitData(noVanc.buffer, noVanc.fd), ORVU_STATUS_BAD_PARAM);
    Frame rgb(KVX3FormatDescriptor(KVX3_STANDARD_1080, KVX3_FBF_48BIT_RGB, KVX3_VANCMODE_TALL));
    EXPECT_EQ(ORVUAncillaryList::SetFromVANCData(rgb.buffer, rgb.fd, list), ORVU_STATUS_UNSUPPORTED);
    EXPECT_EQ(list.GetVANCTransmitData(rgb.buffer, rgb.fd), ORVU_STATUS_UNSUPPORTED);
    // Same memory as the good frame, but declared as 1000 bytes, far less than the descriptor
    // calls for.
    KVX3Buffer small(frame.bytes.data(), 1000);
    EXPECT_EQ(ORVUAncillaryList::SetFromVANCData(small, frame.fd, list), ORVU_STATUS_FAIL);
    // Rows narrower than one row's unpacking reads.
    std::vector<uint8_t> rows(64 * 100);
    // 100 rows of 16 32-bit words make 64 bytes a row, which matches the vector above. The total
    // size is therefore right, and only the row width is at issue.
    KVX3FormatDescriptor narrow(100, 1920, 16, 8);
    EXPECT_EQ(ORVUAncillaryList::SetFromVANCData(KVX3Buffer(rows.data(), uint32_t(rows.size())), narrow, list),
              ORVU_STATUS_UNSUPPORTED);

    // The shortest packet has seven words: three flags, DID, SID, count and checksum. Six are out
    // of range; the next call has seven but a wrong third flag word.
    EXPECT_EQ(list.AddVANCData(std::vector<uint16_t>(6), ORVUAncDataLoc()), ORVU_STATUS_RANGE);
    EXPECT_EQ(list.AddVANCData({0x000, 0x3FF, 0x000, 0, 0, 0, 0}, ORVUAncDataLoc()), ORVU_STATUS_FAIL);
    // A DID of 0x00 is accepted. The packet is expected at index 0, so the refused calls above
    // must have left nothing in the list, and its frame ID stays 0 although 5 is passed.
    const std::vector<uint16_t> did0 = ancfixture::st291Packet(0x00, 0x01, {7});
    ASSERT_EQ(list.AddVANCData(did0, ORVUAncDataLoc(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_Y, 9, 4093), 5),
              ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetFrameID(), 0u);
}
