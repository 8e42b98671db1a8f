// Representative reports of the anc units in the shared debug log.
#include <gtest/gtest.h>

#include "ancillarylist.h"
#include "debug_area.h"

using AncDebugLog = DebugAreaTest;

TEST_F(AncDebugLog, PacketAndListTexts)
{
    openWithActiveUnit(ORVU_DebugUnit_ORVUAncData);
    ASSERT_EQ(ORVUDebug::SetDestination(ORVU_DebugUnit_ORVUAncList, 1), ORVU_STATUS_SUCCESS);
    ORVUAncillaryData p;
    const uint8_t zeros[8] = {};
    uint32_t consumed = 0;
    p.InitWithReceivedData(zeros, 8, ORVUAncDataLoc(), consumed);
    EXPECT_EQ(lastText(), "InitWithReceivedData:  No data:  First GUMP byte is 0x00, expected 0xFF");
    const uint8_t overrun[10] = {0xFF, 0x80, 0x01, 0x60, 0x60, 0x10, 0, 0, 0, 0};
    p.InitWithReceivedData(overrun, 10, ORVUAncDataLoc(), consumed);
    EXPECT_EQ(lastText(), "InitWithReceivedData:  ORVU_STATUS_RANGE: Reported packet size 23 [bytes] extends past "
                          "end of buffer 10 by 13 byte(s)");
    ORVUAncillaryList list;
    list.AddAncillaryData(p);
    EXPECT_EQ(lastText(), "AddAncillaryData: 1 packet(s) stored from packet [Dig|A|DS1|Y|UNKN|VANC|x00x00|CS00|DC=0|"
                          "SMPTE-291 Control Packet]");
    list.Clear();
    EXPECT_EQ(lastText(), "Clear: 1 packet(s) deleted -- list emptied");
    std::string file;
    ORVUDebug::GetMessageFileName(sequence(), file);
    EXPECT_EQ(file, "kvx3_top/liborvukvx3/orvuanc/src/ancillarylist");
}

TEST_F(AncDebugLog, InactiveUnitsCountTheSameMessagesAsIgnored)
{
    ASSERT_EQ(ORVUDebug::Open(true), ORVU_STATUS_SUCCESS);
    ORVUDebug::SetDestination(ORVU_DebugUnit_ORVUAncData, 0);
    uint64_t before = 0, after = 0;
    ORVUDebug::GetMessagesIgnored(before);
    ORVUAncillaryData p;
    const uint8_t zeros[8] = {};
    uint32_t consumed = 0;
    p.InitWithReceivedData(zeros, 8, ORVUAncDataLoc(), consumed);
    ORVUDebug::GetMessagesIgnored(after);
    EXPECT_EQ(after, before + 1);
}
