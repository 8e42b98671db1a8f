// The packet list: ownership, search, sort, comparison, text forms, analog line type map.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "ancillarylist.h"

namespace {

// Builds a packet with one payload byte unless told otherwise. No checksum is set, which is why
// the text forms below print CS00.
ORVUAncillaryData packet(uint8_t did, uint8_t sid, uint16_t line, uint16_t offset = ORVU_ANCHOFF_ANYVANC,
                         std::vector<uint8_t> payload = {1})
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationLineNumber(line);
    p.SetLocationHorizOffset(offset);
    p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

// The list has to hold its own copies, because the packets passed in are temporaries that are gone
// by the time the callers use the result.
ORVUAncillaryList listOf(const std::vector<ORVUAncillaryData>& packets)
{
    ORVUAncillaryList list;
    for (const ORVUAncillaryData& p : packets)
        list.AddAncillaryData(p);
    return list;
}

} // namespace

TEST(AncList, OwnershipAndSearch)
{
    ORVUAncillaryList list = listOf({packet(0x41, 0x05, 9), packet(0x61, 0x01, 10), packet(0x41, 0x07, 11),
                                     packet(0x61, 0x02, 12)});
    EXPECT_EQ(list.GetAncillaryDataAtIndex(4), nullptr);
    EXPECT_EQ(ORVUAncillaryList().GetAncillaryDataAtIndex(0), nullptr);
    // 255 matches any DID or SID, so 255 for both counts the whole list, and the index then equals
    // the list position.
    EXPECT_EQ(list.CountAncillaryDataWithID(255, 255), list.CountAncillaryData());
    EXPECT_EQ(list.GetAncillaryDataWithID(255, 255, 2), list.GetAncillaryDataAtIndex(2));
    EXPECT_EQ(list.CountAncillaryDataWithID(0x41, 255), 2u);
    EXPECT_EQ(list.CountAncillaryDataWithID(255, 0x01), 1u);
    EXPECT_EQ(list.GetAncillaryDataWithID(0x61, 255, 1)->GetSID(), 0x02);
    EXPECT_EQ(list.GetAncillaryDataWithID(0x61, 255, 2), nullptr);
    EXPECT_EQ(list.CountAncillaryDataWithType(ORVUAncDataType_Unknown), 4u);
    EXPECT_EQ(list.GetAncillaryDataWithType(ORVUAncDataType_Unknown, 1)->GetLocationLineNumber(), 10);
    std::ostringstream ids;
    ids << list.GetAncillaryPacketIDs();
    // The IDs come out in ascending order, not list order: 0x4107 stands third in the list but is
    // printed second.
    EXPECT_EQ(ids.str(), "0x4105 0x4107 0x6101 0x6102");

    EXPECT_EQ(list.AddAncillaryData(list), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(list.CountAncillaryData(), 4u);
    // Self-assignment must keep the packets; clearing the target before copying would lose them.
    list = list;
    EXPECT_EQ(list.CountAncillaryData(), 4u);
    // The cast picks the pointer overload.
    EXPECT_EQ(list.AddAncillaryData(static_cast<const ORVUAncillaryData*>(nullptr)), ORVU_STATUS_NULL);

    // Removing detaches the packet without destroying it, so the caller then owns it and must
    // delete it. DeleteAncillaryData below does both steps. Deleting a packet that is still in the
    // list would leave a dangling pointer there.
    ORVUAncillaryData* taken = list.GetAncillaryDataAtIndex(1);
    ASSERT_EQ(list.RemoveAncillaryData(taken), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.CountAncillaryData(), 3u);
    EXPECT_EQ(taken->GetDID(), 0x61); // still the caller's to use
    EXPECT_EQ(list.RemoveAncillaryData(taken), ORVU_STATUS_NOT_FOUND);
    delete taken;
    EXPECT_EQ(list.DeleteAncillaryData(list.GetAncillaryDataAtIndex(0)), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.CountAncillaryData(), 2u);

    ORVUAncillaryList copy(list);
    EXPECT_EQ(copy.Compare(list), ORVU_STATUS_SUCCESS);
    // The copy is deep: equal content in separate objects. With shared pointers both lists would
    // own the same packets.
    EXPECT_NE(copy.GetAncillaryDataAtIndex(0), list.GetAncillaryDataAtIndex(0));
}

TEST(AncList, SortByLocationAcrossLinesAbove31)
{
    // The DIDs 1 to 8 serve as tags, so the resulting order can be read straight from them.
    ORVUAncillaryList list = listOf({packet(1, 1, 32), packet(2, 2, 10, 100), packet(3, 3, 10),
                                     packet(4, 4, 9, ORVU_ANCHOFF_ANYHANC), packet(5, 5, 9, 0),
                                     packet(6, 6, 9), packet(7, 7, 1100), packet(8, 8, 9, ORVU_ANCHOFF_UNSPECIFIED)});
    list.SortListByLocation();
    std::vector<int> order;
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i)
        order.push_back(list.GetAncillaryDataAtIndex(i)->GetDID());
    EXPECT_EQ(order, (std::vector<int>{6, 4, 5, 8, 3, 2, 1, 7}));
    list.SortListByDID();
    EXPECT_EQ(list.GetAncillaryDataAtIndex(0)->GetDID(), 1);
    ORVUAncillaryList empty;
    EXPECT_EQ(empty.SortListBySID(), ORVU_STATUS_SUCCESS);
}

TEST(AncList, CompareIsOrderSensitive)
{
    const ORVUAncillaryList a = listOf({packet(1, 1, 9), packet(2, 2, 10)});
    const ORVUAncillaryList b = listOf({packet(2, 2, 10), packet(1, 1, 9)});
    EXPECT_EQ(a.Compare(b), ORVU_STATUS_FAIL);
    std::vector<std::string> differences;
    EXPECT_FALSE(a.CompareWithInfo(differences, b));
    // Packets are compared position by position, so two swapped packets give two differences.
    ASSERT_EQ(differences.size(), 2u);
    // rfind with position 0 is a prefix test; the rest of the text is left open.
    EXPECT_EQ(differences[0].rfind("Pkt 1 of 2:\nLHS [", 0), 0u);
    EXPECT_EQ(a.CompareWithInfo(b).rfind("Pkt 1 of 2: [Dig|A|DS1|Y|L9|VANC|x01x01|CS00|DC=1] != ", 0), 0u);
    EXPECT_EQ(a.CompareWithInfo(listOf({})), "Packet count mismatch: 2 vs 0");
    EXPECT_TRUE(a.CompareWithInfo(a).empty());
}

TEST(AncList, TextForms)
{
    const ORVUAncillaryList list = listOf({packet(0x41, 0x05, 9, ORVU_ANCHOFF_ANYVANC, {0xAB}), packet(0x61, 0x01, 10)});
    std::ostringstream text;
    list.Print(text, true);
    // Packets are separated by line breaks with none after the last, whereas an empty list still
    // ends its count line with one.
    EXPECT_EQ(text.str(), "2 pkts:\nPkt001: [Dig|A|DS1|Y|L9|VANC|x41x05|CS00|DC=1|SMPTE-2016-3 ADF/Bar Data]: AB\n"
                          "Pkt002: [Dig|A|DS1|Y|L10|VANC|x61x01|CS00|DC=1|SMPTE-334 HD CEA-708 CC]: 01");
    std::ostringstream empty;
    ORVUAncillaryList().Print(empty);
    EXPECT_EQ(empty.str(), "0 pkts:\n");

    for (size_t count : {size_t(40), size_t(33)})
    {
        // The printer swaps the bytes, so 0x04030201 appears as 01020304.
        std::vector<uint32_t> words(count, 0x04030201);
        std::ostringstream w;
        PrintULWordsBE(w, words);
        const std::string s = w.str();
        EXPECT_EQ(s.rfind(" " + std::to_string(count) + " U32s: 01020304 ", 0), 0u);
        // The heading holds three spaces and the words account for 32, for either count. The dots
        // appear for 40 words but not yet for 33.
        EXPECT_EQ(size_t(std::count(s.begin(), s.end(), ' ')), 3 + 32u);
        EXPECT_EQ(s.find("...") != std::string::npos, count > 33);
    }
    std::ostringstream rtp;
    rtp << ORVUAncRTPPackets{{0x01000000}, {}};
    EXPECT_EQ(rtp.str(), "RTP PKT 001:  1 U32s: 00000001\nRTP PKT 002:  0 U32s: \n");
}

TEST(AncList, AnalogLineTypeMap)
{
    // The map is static and shared by all lists in the process, so it is emptied first; lists made
    // by earlier tests may have filled it.
    ORVUAncillaryList::ClearAnalogAncillaryDataTypeMap();
    EXPECT_EQ(ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(21), ORVUAncDataType_Unknown);
    // Constructing a list is what puts the six default lines into the map, so it must come before
    // the loop.
    ORVUAncillaryList list;
    for (uint16_t line : {20, 21, 22, 283, 284, 285})
        EXPECT_EQ(ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(line), ORVUAncDataType_Cea608_Line21);
    EXPECT_EQ(ORVUAncillaryList::SetAnalogAncillaryDataTypeForLine(21, ORVUAncDataType(14)), ORVU_STATUS_BAD_PARAM);
    EXPECT_EQ(ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(21), ORVUAncDataType_Unknown);
    EXPECT_EQ(ORVUAncillaryList::SetAnalogAncillaryDataTypeForLine(300, ORVUAncDataType_Timecode_VITC), ORVU_STATUS_SUCCESS);
    EXPECT_EQ(list.GetAnalogAncillaryDataType(packet(0, 0, 300)), ORVUAncDataType_Timecode_VITC);
    EXPECT_EQ(ORVUAncillaryList::SetAnalogAncillaryDataTypeForLine(300, ORVUAncDataType_Unknown), ORVU_STATUS_SUCCESS);
    ORVUAncDataTypeMap map;
    ORVUAncillaryList::GetAnalogAncillaryDataTypeMap(map);
    EXPECT_EQ(map.count(300), 0u);
    EXPECT_EQ(map.count(21), 0u);

    // Lists made on several threads at once while others read the map.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
            {
                if (t % 2)
                {
                    ORVUAncillaryList l;
                    (void)l;
                }
                else
                    ORVUAncillaryList::SetAnalogAncillaryDataTypeForLine(uint16_t(400 + t), ORVUAncDataType_Cea608_Line21);
            }
        });
    // All threads must be joined before the vector is destroyed, since destroying a joinable
    // thread ends the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(21), ORVUAncDataType_Cea608_Line21);
    EXPECT_EQ(ORVUAncillaryList::GetAnalogAncillaryDataTypeForLine(404), ORVUAncDataType_Cea608_Line21);
}
