// What the preview reads from a frame's packets: the first luma VPID packet, LTC, VITC and
// captions for the overlay, and the last LTC or VITC timecode for a capture's name.
#include "anc_facts.h"

#include "ancillarydata_timecode.h"
#include "ancillarylist.h"

#include <gtest/gtest.h>

using namespace lumodpreview;

namespace {

ORVUAncillaryData packet(uint8_t did, uint8_t sid, std::vector<uint8_t> payload,
                         ORVUAncDataChannel channel = ORVUAncDataChannel_Y)
{
    ORVUAncillaryData p;
    p.SetDID(did);
    p.SetSID(sid);
    p.SetLocationDataChannel(channel);
    p.SetPayloadData(payload.data(), uint32_t(payload.size()));
    return p;
}

ORVUAncillaryData_Timecode_ATC atc(uint8_t dbb1, uint32_t hours, uint32_t minutes)
{
    ORVUAncillaryData_Timecode_ATC tc;
    tc.SetTime(ORVUAncillaryData_Timecode_Format_25fps, hours, minutes, 0, 0);
    tc.SetDBB1(dbb1);
    tc.GeneratePayloadData();
    return tc;
}

OpenAPI::OAIOverlay allLines()
{
    OpenAPI::OAIOverlay o;
    o.setInVpidFormat(true);
    o.setTimeCode(true);
    o.setClosedCaption(true);
    return o;
}

} // namespace

TEST(AncFacts, FirstLumaVpidPacketTimecodeKindsAndCaptions)
{
    ORVUAncillaryList list;
    list.AddAncillaryData(packet(0x41, 0x01, {0x85, 0xC9, 0x20, 0x01}, ORVUAncDataChannel_C)); // chroma: not used
    list.AddAncillaryData(packet(0x41, 0x01, {0x89, 0xC9, 0x02, 0x01}));
    list.AddAncillaryData(packet(0x41, 0x01, {0x85, 0xC9, 0x20, 0x01}));
    list.AddAncillaryData(atc(0, 10, 0));
    list.AddAncillaryData(packet(0x61, 0x01, {0x96, 0x69}));
    OverlayFacts facts;
    collectFacts(list, allLines(), facts);
    EXPECT_TRUE(facts.inputVpidFound);
    EXPECT_EQ(facts.inputVpid, 0x89C90201u);
    EXPECT_TRUE(facts.ltc);
    EXPECT_FALSE(facts.vitc);
    EXPECT_TRUE(facts.captions);

    // VITC as payload types 1 and 2; nothing looked for when its line is not shown.
    ORVUAncillaryList vitc;
    vitc.AddAncillaryData(atc(2, 1, 2));
    OverlayFacts seen;
    collectFacts(vitc, allLines(), seen);
    EXPECT_TRUE(seen.vitc);
    EXPECT_FALSE(seen.ltc);
    OverlayFacts unasked;
    collectFacts(list, OpenAPI::OAIOverlay(), unasked);
    EXPECT_FALSE(unasked.inputVpidFound || unasked.ltc || unasked.captions);
}

TEST(AncFacts, CaptureNameTakesTheLastLtcOrVitcTimecode)
{
    ORVUAncillaryList list;
    EXPECT_EQ(lastTimecode(list, KVX3_FORMAT_1080p_2500), QString());
    list.AddAncillaryData(atc(0, 10, 0));
    EXPECT_EQ(lastTimecode(list, KVX3_FORMAT_1080p_2500), QString("10:00:00:00"));
    list.AddAncillaryData(atc(1, 11, 30));
    list.AddAncillaryData(atc(6, 12, 0)); // user-defined payload: not a timecode
    EXPECT_EQ(lastTimecode(list, KVX3_FORMAT_1080p_2500), QString("11:30:00:00"));
}
