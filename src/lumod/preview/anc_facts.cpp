/*
 * Walks a frame's ancillary packets to gather what the overlay shows and the timecode that names a
 * capture. Both walks share one test for ATC packets, whose payload type tells LTC (0) from VITC
 * (1 or 2). The first matching VPID wins, but the last readable timecode does.
 */
#include "anc_facts.h"

#include "ancillarydata_timecode.h"
#include "ancillarylist.h"
#include "kvx3utils.h"
#include "orvutimebase.h"
#include "orvutimecode.h"

namespace lumodpreview {

namespace {

constexpr uint8_t kDidVpid = 0x41, kSidVpid = 0x01;
constexpr uint8_t kDidAtc = 0x60, kSidAtc = 0x60;
// Has no SID beside it: captions are recognised by the DID alone.
constexpr uint8_t kDidCaptions = 0x61;

// The payload type (DBB1) of an ATC timecode packet; false for any other packet.
bool atcPayloadType(const ORVUAncillaryData& packet, uint8_t& dbb1)
{
    if (packet.GetDID() != kDidAtc || packet.GetSID() != kSidAtc)
        return false;
    // The payload must be parsed before DBB1 can be asked for; a packet that fails either step
    // counts as no timecode.
    ORVUAncillaryData_Timecode_ATC atc(&packet);
    return atc.ParsePayloadData() >= 0 && atc.GetDBB1(dbb1) >= 0;
}

bool dropFrameRate(KVX3VideoFormat format)
{
    // True for rates such as 30000/1001, false for 30/1 and for a format without a known rate.
    uint32_t numerator = 0, denominator = 0;
    return GetFramesPerSecond(GetKVX3FrameRateFromVideoFormat(format), numerator, denominator) &&
           denominator == 1001;
}

} // namespace

// Facts are only ever switched on here, so the caller must pass a fresh object for each frame.
void collectFacts(const ORVUAncillaryList& list, const OpenAPI::OAIOverlay& o, OverlayFacts& facts)
{
    const bool wantInput = o.isInVpidFormat() || o.isInVpidHdr() || o.isInVpidRange() || o.isInVpidBitDepth();
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i) {
        const ORVUAncillaryData* packet = list.GetAncillaryDataAtIndex(i);
        if (!packet)
            continue;
        // At least four payload bytes are required, as the word below reads p[0] to p[3].
        if (wantInput && !facts.inputVpidFound && packet->GetDID() == kDidVpid && packet->GetSID() == kSidVpid &&
            packet->GetLocationDataChannel() == ORVUAncDataChannel_Y && packet->GetDC() >= 4) {
            const uint8_t* p = packet->GetPayloadData();
            facts.inputVpidFound = true;
            // The first byte becomes the highest: 89 CA 00 01 gives 0x89CA0001.
            facts.inputVpid = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        uint8_t dbb1 = 0xFF;
        if (o.isTimeCode() && atcPayloadType(*packet, dbb1)) {
            facts.ltc = facts.ltc || dbb1 == 0;
            facts.vitc = facts.vitc || dbb1 == 1 || dbb1 == 2;
        }
        if (o.isClosedCaption() && packet->GetDID() == kDidCaptions)
            facts.captions = true;
    }
}

QString lastTimecode(const ORVUAncillaryList& list, KVX3VideoFormat format)
{
    QString found;
    for (uint32_t i = 0; i < list.CountAncillaryData(); ++i) {
        const ORVUAncillaryData* packet = list.GetAncillaryDataAtIndex(i);
        uint8_t dbb1 = 0xFF;
        if (!packet || !atcPayloadType(*packet, dbb1) || dbb1 > 2)
            continue;
        ORVUAncillaryData_Timecode_ATC atc(packet);
        atc.ParsePayloadData();
        const ORVUTimeBase timeBase;
        ORVUTimeCode timecode;
        // An unreadable packet leaves the text of an earlier one in place.
        if (atc.GetTimecode(timecode, timeBase) < 0)
            continue;
        std::string text;
        timecode.QueryString(text, timeBase, dropFrameRate(format));
        found = QString::fromStdString(text);
    }
    return found;
}

} // namespace lumodpreview
