// Caption packets: odd parity, the VANC byte form, the line-21 waveform, CEA-708 typing.
#include <gtest/gtest.h>

#include <memory>

#include "ancillarydata_cea608.h"
#include "ancillarydata_cea708.h"
#include "ancillarydatafactory.h"

// Checks that odd parity touches only bit 7, and that characters set without parity come back as
// bytes with it.
TEST(AncCaptions, OddParityForAllCharacters)
{
    for (int c = 0; c < 128; ++c)
    {
        const uint8_t b = ORVUAncillaryData_Cea608::AddOddParity(uint8_t(c));
        // The seven character bits must survive; only the top bit may be added.
        EXPECT_EQ(b & 0x7F, c);
        EXPECT_EQ(__builtin_popcount(b) % 2, 1) << c;
    }
    ORVUAncillaryData_Cea608 p;
    p.SetCEA608Characters('A', 'B');
    uint8_t b1 = 0, b2 = 0;
    // Starts as true so that the later false must come from the call. Setting characters does not
    // mark the packet as holding received data.
    bool valid = true;
    p.GetCEA608Bytes(b1, b2, valid);
    // 'A' is 0x41 with two one bits, so bit 7 is added and gives 0xC1.
    EXPECT_EQ(b1, 0xC1);
    EXPECT_EQ(b2, 0xC2);
    EXPECT_FALSE(valid);
    p.SetCEA608Characters(0x23, 0);
    p.GetCEA608Bytes(b1, b2, valid);
    // 0x23 already has three one bits and stays as it is, while 0 has none and becomes 0x80.
    EXPECT_EQ(b1, 0x23);
    EXPECT_EQ(b2, 0x80);
}

TEST(AncCaptions, VancBytes)
{
    struct Case
    {
        bool field2;
        uint8_t line, first;
    };
    for (const Case& c : {Case{true, 9, 0x09}, Case{false, 9, 0x89}, Case{true, 21, 0x15}})
    {
        ORVUAncillaryData_Cea608_Vanc p;
        p.SetLine(c.field2, c.line);
        p.SetCEA608Bytes(0x94, 0x2C);
        ASSERT_EQ(p.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
        ASSERT_EQ(p.GetDC(), 3u);
        EXPECT_EQ(p.GetPayloadByteAtIndex(0), c.first);
        EXPECT_EQ(p.GetPayloadByteAtIndex(2), 0x2C);
        EXPECT_TRUE(p.ChecksumOK());
        // The cast picks the constructor that takes a generic packet, so field and line must be
        // recovered from the payload bytes by the parse.
        ORVUAncillaryData_Cea608_Vanc back(static_cast<const ORVUAncillaryData*>(&p));
        ASSERT_EQ(back.ParsePayloadData(), ORVU_STATUS_SUCCESS);
        EXPECT_EQ(back.IsField2(), c.field2);
        EXPECT_EQ(back.GetLineNumber(), c.line);
    }
    ORVUAncillaryData generic;
    generic.SetDID(0x61);
    generic.SetSID(0x02);
    // Lengths on both sides of the required three bytes must not be typed as captions, although
    // DID and SID match.
    for (uint32_t dc : {2u, 4u})
    {
        std::vector<uint8_t> bytes(dc, 0x80);
        generic.SetPayloadData(bytes.data(), dc);
        EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(generic), ORVUAncDataType_Unknown);
    }
    std::vector<uint8_t> three{0x15, 0x80, 0x80};
    generic.SetPayloadData(three.data(), 3);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(generic), ORVUAncDataType_Cea608_Vanc);
    // The same three bytes are no longer typed once the coding is raw.
    generic.SetDataCoding(ORVUAncDataCoding_Raw);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(generic), ORVUAncDataType_Unknown);
}

// Encodes two caption bytes as one 720-sample line, then decodes them from a generic copy, as a
// receiver would.
TEST(AncCaptions, Line21EncodesAndDecodes)
{
    ORVUAncillaryData_Cea608_Line21 p;
    p.SetCEA608Bytes(0x94, 0x2C);
    ASSERT_EQ(p.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
    ASSERT_EQ(p.GetDC(), 720u);
    const uint8_t* s = p.GetPayloadData();
    EXPECT_EQ(s[13], 16);
    EXPECT_EQ(s[14], 16); // first clock sample
    EXPECT_EQ(s[27], 125);
    EXPECT_EQ(s[251], 126);
    EXPECT_EQ(s[279], 16);  // 0x94 bit 0
    // Each data bit lasts 27 samples from sample 279, lowest bit first. 0x94 is 10010100 in
    // binary, so bit 0 is low at 279 and bit 2 is high at 333.
    EXPECT_EQ(s[279 + 2 * 27], 126); // bit 2
    // Sixteen bits of 27 samples end at 279 + 432 = 711, where the level is back at 16.
    EXPECT_EQ(s[711], 16);
    ORVUAncillaryData received(static_cast<const ORVUAncillaryData*>(&p));
    received.SetLocationLineNumber(284);
    ASSERT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(received), ORVUAncDataType_Cea608_Line21);
    std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_Cea608_Line21, received));
    auto* line21 = dynamic_cast<ORVUAncillaryData_Cea608_Line21*>(typed.get());
    ASSERT_NE(line21, nullptr);
    uint8_t b1 = 0, b2 = 0;
    bool valid = false;
    line21->GetCEA608Bytes(b1, b2, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(b1, 0x94);
    EXPECT_EQ(b2, 0x2C);
    EXPECT_EQ(line21->GetLocationLineNumber(), 284); // a received field-2 line stays
    EXPECT_EQ(ORVUAncillaryData_Cea608_Line21().GetLocationLineNumber(), 21);

    // A flat line is not found: bytes unchanged, flag clear, success.
    std::vector<uint8_t> flat(720, 16);
    received.SetPayloadData(flat.data(), 720);
    ORVUAncillaryData_Cea608_Line21 none(static_cast<const ORVUAncillaryData*>(&received));
    EXPECT_EQ(none.ParsePayloadData(), ORVU_STATUS_SUCCESS);
    none.GetCEA608Bytes(b1, b2, valid);
    EXPECT_FALSE(valid);
    // The getter replaced the 0x94 left from the earlier decode with 0x80, a zero character with
    // odd parity.
    EXPECT_EQ(b1, 0x80);
    received.SetLocationLineNumber(22);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(received), ORVUAncDataType_Unknown);
}

// Typing accepts either channel but not a horizontal offset in HANC.
TEST(AncCaptions, Cea708Typing)
{
    ORVUAncillaryData p;
    p.SetDID(0x61);
    p.SetSID(0x01);
    const uint8_t cdp[] = {0x96, 0x69, 0x08, 0x4F, 0x00, 0x00, 0x74, 0x00};
    p.SetPayloadData(cdp, sizeof cdp);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_Cea708);
    p.SetLocationDataChannel(ORVUAncDataChannel_C);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_Cea708);
    p.SetLocationHorizOffset(ORVU_ANCHOFF_ANYHANC);
    EXPECT_EQ(ORVUAncillaryDataFactory::GuessAncillaryDataType(p), ORVUAncDataType_Unknown);
    // Create follows the type it is given, not the guess, so the packet just reported as unknown
    // still becomes a valid CEA-708 packet.
    std::unique_ptr<ORVUAncillaryData> typed(ORVUAncillaryDataFactory::Create(ORVUAncDataType_Cea708, p));
    EXPECT_TRUE(typed->GotValidReceiveData());
    EXPECT_EQ(typed->GetDC(), sizeof cdp);
}
