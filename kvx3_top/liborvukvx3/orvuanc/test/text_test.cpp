// Text forms of values, locations and packets.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "ancillarydata.h"

TEST(AncText, ValueTexts)
{
    struct Case
    {
        std::string actual, expected;
    };
    const Case cases[] = {
        {ORVUAncDataLinkToString(ORVUAncDataLink(2), false), "?"},
        {ORVUAncDataLinkToString(ORVUAncDataLink_B, false), "ORVUAncDataLink_B"},
        {ORVUAncDataStreamToString(ORVUAncDataStream(4), true), ""},
        {ORVUAncDataStreamToString(ORVUAncDataStream_3, true), "DS3"},
        {ORVUAncDataCodingToString(ORVUAncDataCoding(2), true), "???"},
        {ORVUAncDataCodingToString(ORVUAncDataCoding(3), true), ""},
        {ORVUAncBufferFormatToString(ORVUAncBufferFormat_FBVANC, true), "FBVANC"},
        {AncChannelSearchSelectToString(AncChannelSearch_Both, false), "AncChannelSearch_Both"},
        {AncChannelSearchSelectToString(AncChannelSearchSelect(9), true), ""},
        {ORVUAncDataTypeToString(ORVUAncDataType_Smpte2051, true), "SMPTE 2051 2 Frame Marker"},
        {ORVUAncDataTypeToString(ORVUAncDataType(14), true), ""},
        {ORVUAncLineNumberToString(0), "UNKN"},
        {ORVUAncLineNumberToString(2046), "VANC"},
        {ORVUAncLineNumberToString(9), "L9"},
        {ORVUAncHorizOffsetToString(0), "UNKN"},
        {ORVUAncHorizOffsetToString(4093), "VANC"},
        {ORVUAncHorizOffsetToString(12), "+12"},
        {ORVUAncillaryData::DIDSIDToString(0x61, 0x03), ""},
        {ORVUAncillaryData::DIDSIDToString(0x99, 0x00), ""},
        {ORVUAncillaryData::DIDSIDToString(0x00, 0x55), "SMPTE-291 Control Packet"},
        {ORVUAncillaryData::DIDSIDToString(0x5F, 0xD5), "ARIB STD-B37 ??? Captions"},
        {ORVUAncillaryData::DIDSIDToString(0x5F, 0xDC), "ARIB STD-B37 Mobile Captions"},
        {ORVUAncillaryData::DIDSIDToString(0x5F, 0x01), "ARIB STD-B37 ???"},
        {ORVUAncillaryData::DIDSIDToString(0x44, 0x14), "RP-214 KLV Encoded MetaD & Essence"},
        {ORVUAncillaryData::DIDSIDToString(0x45, 0x0A), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Compares addresses, not just contents. Values 7 and 8 must both yield a reference to one lasting
// empty string, because a reference to a local would be dead by the time it is read here.
TEST(AncText, UnknownValueTextLivesForTheRun)
{
    const std::string* first = &AncChannelSearchSelectToString(AncChannelSearchSelect(7));
    const std::string* second = &AncChannelSearchSelectToString(AncChannelSearchSelect(8));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->empty());
}

// Each thread writes its own string, and both are read after the joins, so anything the two calls
// share lies inside the converter.
TEST(AncText, FirstUseFromTwoThreads)
{
    std::string a, b;
    std::thread t1([&] { a = ORVUAncDataTypeToString(ORVUAncDataType_Cea708, false); });
    std::thread t2([&] { b = ORVUAncDataTypeToString(ORVUAncDataType_Cea708, false); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, "ORVUAncDataType_Cea708");
    EXPECT_EQ(a, b);
}

TEST(AncText, PacketAsString)
{
    ORVUAncillaryData p;
    // A limit of 0 leaves the payload out, and a packet whose frame ID was not set shows no FR
    // field.
    EXPECT_EQ(p.AsString(0), "[Dig|A|DS1|Y|UNKN|VANC|x00x00|CS00|DC=0|SMPTE-291 Control Packet]");
    p.SetDID(0x60);
    p.SetSID(0x60);
    p.SetLocationLineNumber(9);
    std::vector<uint8_t> payload(16, 0);
    payload[0] = 1;
    payload[1] = 2;
    p.SetPayloadData(payload.data(), 16);
    // The text shows the stored checksum and does not compute one: the byte sum here is 0x60 +
    // 0x60 + 0x10 + 1 + 2 = 0xD3, yet CSA2 is expected.
    p.SetChecksum(0xA2);
    p.SetBufferFormat(ORVUAncBufferFormat_SDI);
    EXPECT_EQ(p.AsString(2), "[Dig|A|DS1|Y|L9|VANC|x60x60|CSA2|DC=16|SDI|SMPTE-12M ATC Timecode]: 0102...");
    p.SetFrameID(0xAB);
    EXPECT_NE(p.AsString(0).find("|FRx000000AB|"), std::string::npos);
}

TEST(AncText, PrintDumpAndCompare)
{
    ORVUAncillaryData p;
    std::vector<uint8_t> payload(40);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i);
    p.SetPayloadData(payload.data(), 40);
    std::ostringstream dump;
    p.DumpPayload(dump);
    const std::string text = dump.str();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("Payload:\t 00 01 02 03  04", 0), 0u);
    // A row holds 32 bytes, so the second one starts at 0x20 and carries the remaining 40 - 32 =
    // 8.
    EXPECT_NE(text.find("\n\t\t    20 21 22 23  24 25 26 27 \n"), std::string::npos);

    std::ostringstream print;
    p.Print(print, false);
    const std::string printed = print.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 9);
    EXPECT_NE(printed.find("Frame:\t\t0x00000000\n"), std::string::npos);
    EXPECT_NE(printed.find("Valid:\t\tNo"), std::string::npos);

    ORVUAncillaryData a, b;
    std::vector<uint8_t> ten(10, 5), other = ten;
    // Two changed bytes out of ten give 20.00%, and the lower of offsets 3 and 7 is the one
    // reported.
    other[3] = 6;
    other[7] = 6;
    a.SetPayloadData(ten.data(), 10);
    b.SetPayloadData(other.data(), 10);
    EXPECT_EQ(a.CompareWithInfo(b), "2 of 10 (20.00%) mismatched payload bytes, starting at offset 3");
    b.SetDID(0x41);
    b.SetLocationLineNumber(9);
    // Mismatches come in a fixed order, DID, location, payload, one per line. The location part
    // names just the line number, the one location field that differs.
    EXPECT_EQ(a.CompareWithInfo(b, false, true),
              "DID mismatch: 0x00 != 0x41\nLocation mismatch: Line 0 != 9\n"
              "2 of 10 (20.00%) mismatched payload bytes, starting at offset 3");
    // Here all five fields differ, and a location lists them on one line separated by commas.
    ORVUAncDataLoc l1(ORVUAncDataLink_A, ORVUAncDataStream_1, ORVUAncDataChannel_Y, 9, 100);
    ORVUAncDataLoc l2(ORVUAncDataLink_B, ORVUAncDataStream_2, ORVUAncDataChannel_C, 10, 200);
    EXPECT_EQ(l1.CompareWithInfo(l2), "Link A != B, DS1 != DS2, Data Channel Y != C, Line 9 != 10, HOffset 100 != 200");
}
