// RTP payload and packet headers, and one packet in its RFC 8331 form.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <sstream>

#include "anc_fixtures.h"
#include "ancillarydata.h"
#include "kvx3buffer.h"
#include "rtpancheaders.h"

namespace {

// Gives the bytes as they lie in memory, so a word in network order can be compared with its wire
// form on a host of either byte order.
std::vector<uint8_t> bytesOf(uint32_t word)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &word, 4);
    return bytes;
}

// Payload bytes count up from 0x30 and wrap at 256, so a lost or shifted byte changes the content.
// The horizontal offset stays at the packet's default.
ORVUAncillaryData rtpDigital(uint8_t did, uint8_t sid, uint32_t dc, uint16_t line = 9)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationLineNumber(line);
    std::vector<uint8_t> payload(dc);
    for (uint32_t i = 0; i < dc; ++i)
        payload[i] = uint8_t(0x30 + i);
    if (dc)
        p.SetPayloadData(payload.data(), dc);
    return p;
}

} // namespace

TEST(AncRtpHeader, PayloadHeaderFields)
{
    ORVURTPAncPayloadHeader h;
    EXPECT_FALSE(h.IsNULL());
    EXPECT_TRUE(h.IsValid());
    // RFC 8331 declares the field value 1 invalid, and that alone makes an otherwise good header
    // invalid.
    h.SetFieldSignal(1);
    EXPECT_FALSE(h.IsValid());
    uint8_t zeros[20] = {};
    ORVURTPAncPayloadHeader z;
    // Reading succeeds on length alone: 20 bytes are the five header words. Validity is a separate
    // question, and all zeros fail it.
    ASSERT_TRUE(z.ReadFromBuffer(KVX3Buffer(zeros, 20)));
    EXPECT_TRUE(z.IsNULL());
    EXPECT_FALSE(z.IsValid());
    EXPECT_FALSE(z.ReadFromBuffer(KVX3Buffer(zeros, 19)));

    ORVURTPAncPayloadHeader m;
    m.SetEndOfFieldOrFrame(true);
    m.SetPayloadType(100);
    // 65538 is 0x10002 and does not fit in 16 bits. The low half, 2, goes into the first header
    // word, and the high half, 1, into the top of the fourth.
    m.SetSequenceNumber(65538);
    // 0x80 is RTP version 2, and 0xE4 is the marker bit 0x80 with payload type 100, or 0x64.
    EXPECT_EQ(bytesOf(m.GetPacketHeaderULWordForIndex(0)), (std::vector<uint8_t>{0x80, 0xE4, 0x00, 0x02}));
    EXPECT_EQ(ntohl(m.GetPacketHeaderULWordForIndex(3)) >> 16, 1u);
    uint32_t word = 7;
    // Valid indexes are 0 to 4. Beyond them the call returns false and also overwrites the output
    // with 0.
    EXPECT_FALSE(m.GetPacketHeaderULWordForIndex(5, word));
    EXPECT_EQ(word, 0u);

    std::vector<uint32_t> words;
    m.SetField2();
    m.SetAncPacketCount(3);
    m.SetPayloadLength(40);
    ASSERT_TRUE(m.WriteToULWordVector(words));
    ORVURTPAncPayloadHeader back;
    ASSERT_TRUE(back.ReadFromULWordVector(words));
    EXPECT_TRUE(back == m);
    std::ostringstream text;
    text << back;
    EXPECT_EQ(text.str(), "0x80E40002: V=2 P=0 X=0 CC=0 M=EOF PT=0x64 Seq#=0x00010002 TS=0x00000000 "
                          "SSRC=0x00000000 PayLen=40 AncCnt=3 F=i/F2");
}

TEST(AncRtpHeader, PacketHeaderFromLocations)
{
    ORVURTPAncPacketHeader a(ORVUAncDataLoc(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_Y, 9,
                                            ORVU_ANCHOFF_ANYVANC));
    EXPECT_FALSE(a.IsCBitSet());
    EXPECT_TRUE(a.IsSBitSet());
    EXPECT_EQ(a.GetStreamNumber(), 0);
    EXPECT_EQ(bytesOf(a.GetULWord()), (std::vector<uint8_t>{0x00, 0x9F, 0xFD, 0x80}));

    // Stream numbers start at 0 while data streams start at 1, so stream 3 is sent as 2. An
    // unknown link has no form of its own in the word and reads back as A.
    ORVURTPAncPacketHeader b(ORVUAncDataLoc(ORVUAncDataLink_Unknown, ORVUAncDataStream_3, ORVUAncDataChannel_C, 21, 0));
    EXPECT_TRUE(b.IsCBitSet());
    EXPECT_TRUE(b.IsSBitSet());
    EXPECT_EQ(b.GetStreamNumber(), 2);
    const ORVUAncDataLoc back = b.AsDataLocation();
    EXPECT_EQ(back.link, ORVUAncDataLink_A);
    EXPECT_EQ(back.stream, ORVUAncDataStream_3);
    EXPECT_EQ(back.channel, ORVUAncDataChannel_C);
    EXPECT_EQ(back.lineNumber, 21);
    ORVURTPAncPacketHeader c;
    // 0x81 is the S bit with stream number 1, which reads back as link B, stream 2.
    c.SetFromULWord(htonl(0x81u));
    EXPECT_EQ(c.AsDataLocation().link, ORVUAncDataLink_B);
    EXPECT_EQ(c.AsDataLocation().stream, ORVUAncDataStream_2);
}

TEST(AncRtpPacket, WordCountsAndRoundTrip)
{
    struct Case
    {
        // Words needed for dc + 4 ten-bit values: DID, SID, count, data and checksum. For 12 bytes
        // that is 160 bits, exactly 5 words; for 13 it is 170 bits, rounded up to 6.
        uint32_t dc, dataWords;
    };
    for (const Case& c : {Case{0, 2}, Case{12, 5}, Case{13, 6}, Case{255, 81}})
    {
        ORVUAncillaryData p = rtpDigital(0x41, 0x07, c.dc);
        std::vector<uint32_t> words;
        ASSERT_EQ(p.GenerateTransmitData(words), ORVU_STATUS_SUCCESS);
        // The extra word is the packet header that precedes the data.
        ASSERT_EQ(words.size(), c.dataWords + 1) << c.dc;
        std::vector<uint8_t> udw(p.GetPayloadData(), p.GetPayloadData() + c.dc);
        EXPECT_EQ(words, ancfixture::rtpAncPacket(false, 9, ORVU_ANCHOFF_ANYVANC, true, 0,
                                                  ancfixture::st291Words(0x41, 0x07, udw)));
        ORVUAncillaryData back;
        // Both input and output: it names the header word to start from and is left just past the
        // packet.
        uint32_t index = 0;
        ASSERT_EQ(back.InitWithReceivedData(words, index), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(index, words.size());
        // The location is compared here, but not the checksum: rtpDigital stores none in p, while
        // back was filled from the stream.
        EXPECT_EQ(back.Compare(p, false, true), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(back.GetBufferFormat(), ORVUAncBufferFormat_RTP);
    }
}

TEST(AncRtpPacket, TwoPacketsInARow)
{
    std::vector<uint32_t> words;
    rtpDigital(0x41, 0x07, 12).GenerateTransmitData(words);
    // GenerateTransmitData appends, so this packet follows directly behind the first one.
    rtpDigital(0x61, 0x01, 3, 10).GenerateTransmitData(words);
    uint32_t index = 0;
    ORVUAncillaryData p;
    ASSERT_EQ(p.InitWithReceivedData(words, index), ORVU_STATUS_SUCCESS);
    // One header word and five data words; the second packet therefore starts at word 6.
    EXPECT_EQ(index, 6u);
    ASSERT_EQ(p.InitWithReceivedData(words, index), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetDID(), 0x61);
    EXPECT_EQ(p.GetLocationLineNumber(), 10);
    EXPECT_EQ(index, words.size());
    // The index now equals the size, so there is no header left to read.
    EXPECT_EQ(p.InitWithReceivedData(words, index), ORVU_STATUS_RANGE);
}

TEST(AncRtpPacket, ChecksumAndTruncation)
{
    std::vector<uint32_t> words;
    rtpDigital(0x41, 0x07, 12).GenerateTransmitData(words);
    // Flip a payload bit in the stream: checksum no longer matches.
    std::vector<uint32_t> corrupt = words;
    // Swapped to host order and back so that the mask hits the intended bit. This is bit 6 of the
    // second payload byte, turning 0x31 into 0x71.
    corrupt[2] = htonl(ntohl(corrupt[2]) ^ 0x00100000);
    ORVUAncillaryData p;
    uint32_t index = 0;
    EXPECT_EQ(p.InitWithReceivedData(corrupt, index, false), ORVU_STATUS_FAIL);
    // Reset before another attempt, because the call may have moved the index.
    index = 0;
    EXPECT_EQ(p.InitWithReceivedData(corrupt, index, true), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetBufferFormat(), ORVUAncBufferFormat_RTP);

    // The checksum word missing or only partly there fails, ignoreChecksum or not.
    for (size_t keep : {size_t(5), size_t(4), size_t(2)})
        for (bool ignore : {false, true})
        {
            // The full packet is six words, and its checksum ends exactly at the end of the last
            // one, so keeping five already cuts it off.
            std::vector<uint32_t> cut(words.begin(), words.begin() + long(keep));
            index = 0;
            EXPECT_EQ(p.InitWithReceivedData(cut, index, ignore), ORVU_STATUS_FAIL) << keep << ignore;
        }
    // A stream number above 3 cannot be a location.
    std::vector<uint32_t> stream5 = words;
    // The stream number was 0, so the OR makes it 5.
    stream5[0] = htonl(ntohl(stream5[0]) | 5);
    index = 0;
    EXPECT_EQ(p.InitWithReceivedData(stream5, index), ORVU_STATUS_RANGE);
}

TEST(AncRtpPacket, RawSkippedAndOversizeRefused)
{
    ORVUAncillaryData raw;
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    const uint8_t b[3] = {1, 2, 3};
    raw.SetPayloadData(b, 3);
    std::vector<uint32_t> words;
    // A raw packet has no RTP form here: the call succeeds and adds no words.
    EXPECT_EQ(raw.GenerateTransmitData(words), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(words.empty());
    // The data count field has eight bits, so 255 is the largest payload. Refusal must leave the
    // output untouched, with no stray header.
    EXPECT_EQ(rtpDigital(0x41, 0x07, 256).GenerateTransmitData(words), ORVU_STATUS_RANGE);
    EXPECT_TRUE(words.empty());
}

TEST(AncRtpPacket, IndexBeyondSixteenBits)
{
    std::vector<uint32_t> words(70000, 0);
    std::vector<uint32_t> packetWords;
    rtpDigital(0x41, 0x07, 12).GenerateTransmitData(packetWords);
    // 65600 would wrap to 64 in a 16-bit index, and the words there are zero, so the packet would
    // not be found.
    std::copy(packetWords.begin(), packetWords.end(), words.begin() + 65600);
    uint32_t index = 65600;
    ORVUAncillaryData p;
    ASSERT_EQ(p.InitWithReceivedData(words, index), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetDC(), 12u);
    EXPECT_EQ(index, 65606u);
}
