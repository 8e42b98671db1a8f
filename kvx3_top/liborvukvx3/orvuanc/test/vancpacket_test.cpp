// Packets as 10-bit words: unpacking 8-bit lines, finding packets in a line, writing one packet,
// reading one given as ST 334 words.
#include <gtest/gtest.h>

#include "anc_fixtures.h"
#include "ancillarydata.h"

namespace {

// Lays the packet into a line of 10-bit black (16 * 4 = 0x040), one word every stride positions.
// Nothing is checked here, so the last word must fall inside the line: 10 words from 1 with stride
// 2 end at 1 + 9 * 2 = 19.
std::vector<uint16_t> lineWith(const std::vector<uint16_t>& packet, size_t start, size_t stride, size_t length)
{
    std::vector<uint16_t> line(length, 0x040);
    for (size_t k = 0; k < packet.size(); ++k)
        line[start + k * stride] = packet[k];
    return line;
}

} // namespace

TEST(AncVancPacket, Unpacks8BitLumaPacket)
{
    std::vector<uint8_t> line(1920 * 2, 0x10);
    const uint8_t luma[] = {0x00, 0xFF, 0xFF, 0x41, 0x01, 0x02, 0xAA, 0xBB, 0x77, 0x20};
    // Luma is the second byte of each pair, so sample i is byte 2i + 1 and the chroma bytes keep
    // 0x10.
    for (size_t i = 0; i < sizeof luma; ++i)
        line[2 * i + 1] = luma[i];
    std::vector<uint16_t> words;
    ASSERT_TRUE(ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(line.data(), words, 1920));
    ASSERT_EQ(words.size(), 3840u);
    // Packet words gain parity: 0x41 has two bits set and becomes 0x241, 0x01 has one and becomes
    // 0x101. The checksum is computed anew and the incoming 0x77 dropped: the low nine bits of the
    // words after the header add up to 0x3A9, which cut to nine bits is 0x1A9. Samples outside the
    // packet are shifted left by two.
    const std::pair<size_t, uint16_t> expected[] = {{1, 0x000}, {3, 0x3FF}, {5, 0x3FF}, {7, 0x241}, {9, 0x101},
                                                    {11, 0x102}, {13, 0x2AA}, {15, 0x2BB}, {17, 0x1A9},
                                                    {19, 0x20 << 2}, {0, 0x10 << 2}};
    for (const auto& e : expected)
        EXPECT_EQ(words[e.first], e.second) << e.first;

    // Not at the first sample of the pass: the whole pass is copied.
    std::vector<uint8_t> shifted(1920 * 2, 0x10);
    for (size_t i = 0; i < sizeof luma; ++i)
        shifted[2 * (i + 1) + 1] = luma[i];
    ASSERT_TRUE(ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(shifted.data(), words, 1920));
    // Plain shifting gives 0x3FC here, not the header word 0x3FF, and the DID gets no parity bits.
    EXPECT_EQ(words[5], 0xFF << 2);
    EXPECT_EQ(words[9], 0x41 << 2);

    // A refused call leaves the words of the previous one in the vector, so callers must look at
    // the result and not at the size.
    EXPECT_FALSE(ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(nullptr, words, 1920));
    EXPECT_EQ(words.size(), 3840u);
    // The same buffer is accepted with a width of 1920, so these refusals rest on the width alone.
    EXPECT_FALSE(ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(line.data(), words, 8));
    EXPECT_FALSE(ORVUAncillaryData::Unpack8BitYCbCrToU16sVANCLine(line.data(), words, 14));
}

TEST(AncVancPacket, FindsPacketsBySelection)
{
    const std::vector<uint16_t> packet = ancfixture::st291Packet(0x61, 0x02, {0x94, 0x2C, 0x80});
    std::vector<std::vector<uint16_t>> found;
    std::vector<uint16_t> offsets;
    // HD luma: odd words, stride 2.
    const std::vector<uint16_t> hd = lineWith(packet, 1, 2, 200);
    ASSERT_TRUE(ORVUAncillaryData::GetAncPacketsFromVANCLine(hd, AncChannelSearch_Y, found, offsets));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], packet);
    EXPECT_EQ(offsets[0], 1);
    // Finding nothing still counts as success, and the packets of the previous search are cleared.
    ASSERT_TRUE(ORVUAncillaryData::GetAncPacketsFromVANCLine(hd, AncChannelSearch_C, found, offsets));
    EXPECT_TRUE(found.empty());
    // SD: consecutive words, found by "both", not by luma.
    const std::vector<uint16_t> sd = lineWith(packet, 4, 1, 100);
    ASSERT_TRUE(ORVUAncillaryData::GetAncPacketsFromVANCLine(sd, AncChannelSearch_Both, found, offsets));
    ASSERT_EQ(found.size(), 1u);
    // Offsets are word positions in the line, not sample numbers within a channel.
    EXPECT_EQ(offsets[0], 4);
    // A luma search looks at every second word, so it never sees the three header words of this
    // packet in a row.
    ASSERT_TRUE(ORVUAncillaryData::GetAncPacketsFromVANCLine(sd, AncChannelSearch_Y, found, offsets));
    EXPECT_TRUE(found.empty());

    // Eleven words are too few for a scan, which is an error, unlike a line without packets. The
    // same goes for a selection of 3.
    EXPECT_FALSE(ORVUAncillaryData::GetAncPacketsFromVANCLine(std::vector<uint16_t>(11), AncChannelSearch_Both,
                                                              found, offsets));
    EXPECT_FALSE(ORVUAncillaryData::GetAncPacketsFromVANCLine(sd, AncChannelSearchSelect(3), found, offsets));

    // One wrong parity bit with a matching checksum: logged, not returned, scan fails.
    std::vector<uint16_t> bad = packet;
    // Word 6 is the first payload word, after three header words, DID, SID and count. 0x94 has
    // three bits set and is sent as 0x194; swapping both top bits makes it 0x294, which claims
    // even parity.
    bad[6] ^= 0x300;
    EXPECT_FALSE(ORVUAncillaryData::GetAncPacketsFromVANCLine(lineWith(bad, 0, 1, 100), AncChannelSearch_Both,
                                                              found, offsets));
    EXPECT_TRUE(found.empty());
    // A packet running past the end of the line.
    const std::vector<uint16_t> six = ancfixture::st291Packet(0x41, 0x05, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(ORVUAncillaryData::GetAncPacketsFromVANCLine(lineWith(six, 0, 1, 13), AncChannelSearch_Both,
                                                              found, offsets));
    // 13 words: only w = 0 is looked at.
    EXPECT_TRUE(ORVUAncillaryData::GetAncPacketsFromVANCLine(lineWith(ancfixture::st291Packet(0x41, 0x05, {}), 1, 1, 13),
                                                             AncChannelSearch_Both, found, offsets));
    EXPECT_TRUE(found.empty());
}

TEST(AncVancPacket, WritesWordsAndReadsThemBack)
{
    ORVUAncillaryData p;
    p.SetDID(0x61);
    p.SetSID(0x02);
    const uint8_t cc[] = {0x09, 0x94, 0x2C};
    p.SetPayloadData(cc, 3);
    std::vector<uint16_t> words;
    ASSERT_EQ(p.GenerateTransmitData(words), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(words, ancfixture::st291Packet(0x61, 0x02, {0x09, 0x94, 0x2C}));

    ORVUAncillaryData back;
    // The words themselves do not say where they came from, so the caller supplies link, stream,
    // channel and line.
    const ORVUAncDataLoc loc(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_C, 11, ORVU_ANCHOFF_ANYVANC);
    ASSERT_EQ(back.SetFromSMPTE334(words.data(), uint32_t(words.size()), loc), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(back == p || back.Compare(p, true, true) == ORVU_STATUS_SUCCESS);
    EXPECT_EQ(back.GetChecksum(), p.Calculate8BitChecksum());
    EXPECT_EQ(back.GetLocationLineNumber(), 11);

    // Raw packets append their samples only.
    ORVUAncillaryData raw;
    raw.SetDataCoding(ORVUAncDataCoding_Raw);
    raw.SetPayloadData(cc, 3);
    // The word already present must stay in front, which shows that the call appends. The bytes
    // follow unchanged, one per word, without header, parity or checksum.
    std::vector<uint16_t> samples{7};
    ASSERT_EQ(raw.GenerateTransmitData(samples), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(samples, (std::vector<uint16_t>{7, 0x09, 0x94, 0x2C}));
}

TEST(AncVancPacket, SetFromSMPTE334Limits)
{
    ORVUAncillaryData p;
    const ORVUAncDataLoc loc;
    const std::vector<uint16_t> seven = ancfixture::st291Packet(0x41, 0x05, {});
    EXPECT_EQ(p.SetFromSMPTE334(nullptr, 7, loc), ORVU_STATUS_NULL);
    // The shortest packet has seven words: three for the header, then DID, SID, count and
    // checksum.
    EXPECT_EQ(p.SetFromSMPTE334(seven.data(), 6, loc), ORVU_STATUS_RANGE);
    ASSERT_EQ(p.SetFromSMPTE334(seven.data(), 7, loc), ORVU_STATUS_SUCCESS);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.GetChecksum(), uint8_t(seven[6]));
    std::vector<uint16_t> eight = seven;
    // The checksum is found through the count and not at the end of the input, so a trailing word
    // is ignored.
    eight.push_back(0x3FF);
    ASSERT_EQ(p.SetFromSMPTE334(eight.data(), 8, loc), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(p.GetChecksum(), uint8_t(seven[6]));
    std::vector<uint16_t> claimsMore = seven;
    // A count of 4 calls for 7 + 4 = 11 words, more than the size passed along, hence the range
    // status.
    claimsMore[5] = ancfixture::parityWord(4);
    EXPECT_EQ(p.SetFromSMPTE334(claimsMore.data(), 8, loc), ORVU_STATUS_RANGE);
}

TEST(AncVancPacket, DigitalPayloadAbove255IsRefused)
{
    ORVUAncillaryData p;
    // The data count of a digital packet is an 8-bit value, so 255 bytes is the limit.
    // SetPayloadData stores 256 all the same; the refusal comes when writing, before anything is
    // appended.
    std::vector<uint8_t> payload(256, 3);
    p.SetPayloadData(payload.data(), 256);
    std::vector<uint16_t> words{1, 2};
    EXPECT_EQ(p.GenerateTransmitData(words), ORVU_STATUS_RANGE);
    EXPECT_EQ(words, (std::vector<uint16_t>{1, 2}));
}
