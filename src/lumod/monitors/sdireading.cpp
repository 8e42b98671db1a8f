/*
 * Gathers one SDI input's state through successive card queries, keeping nothing between calls; a
 * failed VPID read is passed on in the result, not retried.
 */
#include "sdireading.h"

namespace lumodmonitors {

SdiReading readSdiInput(CKVX3Card& card, KVX3Channel channel)
{
    SdiReading r;
    r.format = card.GetSDIInputVideoFormat(channel, false);
    uint32_t vpid = 0, linkB = 0;
    r.vpidRead = card.ReadSDIInVPID(channel, vpid, linkB);
    r.vpid = r.vpidRead ? vpid : 0;
    bool is3G = false, is6G = false, is12G = false;
    card.GetSDIInput3GPresent(is3G, channel);
    card.GetSDIInput6GPresent(is6G, channel);
    card.GetSDIInput12GPresent(is12G, channel);
    // With 6G or 12G also flagged, the query is skipped and `levelB` stays false.
    if (is3G && !is6G && !is12G)
        card.GetSDIInput3GbPresent(r.levelB, channel);
    return r;
}

} // namespace lumodmonitors
