// Representative reports of the anc units in the shared debug log.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ancillarylist.h"
#include "kvx3buffer.h"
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

namespace {

// A field as the card's receiver leaves it: one RTP packet per anc packet, as the benchmark's
// frame (timecode, captions and larger packets on both channels).
std::vector<uint8_t> rtpFieldBytes()
{
    ORVUAncillaryList list;
    uint8_t seed = 0;
    auto add = [&](uint8_t did, uint8_t sid, uint16_t line, ORVUAncDataChannel channel, uint32_t dc) {
        ORVUAncillaryData p;
        p.SetDID(did);
        p.SetSID(sid);
        p.SetLocationLineNumber(line);
        p.SetLocationDataChannel(channel);
        std::vector<uint8_t> payload(dc);
        for (uint8_t& b : payload)
            b = uint8_t(seed++ * 13);
        p.SetPayloadData(payload.data(), dc);
        list.AddAncillaryData(p);
    };
    add(0x60, 0x60, 9, ORVUAncDataChannel_Y, 16);
    add(0x61, 0x01, 10, ORVUAncDataChannel_Y, 73);
    add(0x61, 0x02, 10, ORVUAncDataChannel_C, 3);
    for (uint16_t k = 0; k < 12; ++k)
        add(0x41, uint8_t(0x05 + k % 3), uint16_t(11 + k), k % 2 ? ORVUAncDataChannel_C : ORVUAncDataChannel_Y, 200);
    std::vector<uint8_t> f1(16384), f2(16384);
    KVX3Buffer b1(f1.data(), uint32_t(f1.size())), b2(f2.data(), uint32_t(f2.size()));
    list.SetAllowMultiRTPTransmit(true);
    EXPECT_EQ(list.GetIPTransmitData(b1, b2, true, 564), ORVU_STATUS_SUCCESS);
    return f1;
}

uint64_t fnv1a(const std::string& text, uint64_t h = 1469598103934665603ull)
{
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

// The reports of a field's decode with every anc unit active: a slot keeps the first 511 bytes
// of a text, and what it keeps is the text as the list and packet printers form it. The
// checksum pins the whole set of kept texts.
TEST_F(AncDebugLog, RtpFieldDecodeReportsKeepTheirTexts)
{
    openWithActiveUnit(ORVU_DebugUnit_ORVUAncData);
    for (int32_t unit : {ORVU_DebugUnit_ORVUAncList, ORVU_DebugUnit_Anc2110Xmit, ORVU_DebugUnit_Anc2110Rcv})
        ASSERT_EQ(ORVUDebug::SetDestination(unit, 1), ORVU_STATUS_SUCCESS);
    const std::vector<uint8_t> field = rtpFieldBytes();
    const uint64_t first = sequence() + 1;
    ORVUAncillaryList list;
    ASSERT_EQ(ORVUAncillaryList::SetFromDeviceAncBuffers(KVX3Buffer(field.data(), uint32_t(field.size())),
                                                         KVX3Buffer(), list),
              ORVU_STATUS_SUCCESS);
    ASSERT_EQ(list.CountAncillaryData(), 15u);
    const uint64_t last = sequence();
    ASSERT_LT(last - first, uint64_t(ORVUDebug::MessageRingCapacity()));

    const std::regex address("0x[0-9A-F]{16}");
    uint64_t checksum = fnv1a("");
    int added = 0;
    const std::string addedPrefix = "AddReceivedAncillaryData: ";
    for (uint64_t n = first; n <= last; ++n)
    {
        std::string text;
        ASSERT_EQ(ORVUDebug::GetMessageText(n, text), ORVU_STATUS_SUCCESS);
        ASSERT_LE(text.size(), 511u);
        // Buffer addresses differ from run to run.
        checksum = fnv1a(std::regex_replace(text, address, "0xADDRESS") + '\n', checksum);
        // "<k> pkts added from RTP pkt: " and the whole list so far, cut to the slot.
        const size_t at = text.find(" pkts added from RTP pkt: ");
        if (text.rfind(addedPrefix, 0) == 0 && at != std::string::npos)
        {
            ++added;
            std::string whole = addedPrefix + "1 pkts added from RTP pkt: " + std::to_string(added) + " pkts:\n";
            for (int i = 0; i < added; ++i)
            {
                char number[16];
                std::snprintf(number, sizeof number, "Pkt%03d: ", i + 1);
                whole += (i ? "\n" : "") + std::string(number) + list.GetAncillaryDataAtIndex(uint32_t(i))->AsString(16);
            }
            EXPECT_EQ(text, whole.substr(0, 511)) << "after RTP packet " << added;
        }
    }
    EXPECT_EQ(added, 15);
    EXPECT_EQ(last - first + 1, 114u);
    EXPECT_EQ(checksum, 0x6ac8ea55d72c2471u);
}
