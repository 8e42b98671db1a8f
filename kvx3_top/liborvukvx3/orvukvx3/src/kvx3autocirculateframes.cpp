// Choosing the frames of a new auto-circulate ring: the first free run of device memory, in
// frames of the channel's current size, that holds the frames asked for.
#include "kvx3autocirculatelog.h"
#include "kvx3card.h"
#include "kvx3sdramauditor.h"

namespace {

// Both bounds of each range are inclusive, and the gaps matter: 150 matches neither this test nor
// the quad-quad one, so a channel in such a format is searched on its own, without a partner.
bool isQuadFormat(uint32_t format)
{
    return (format >= 80 && format <= 109) || (format >= 200 && format <= 307);
}

bool isQuadQuadFormat(uint32_t format)
{
    return (format >= 350 && format <= 360) || (format >= 400 && format <= 414);
}

// One listing line: the target frames of a translated region, then the free region in 8 MB blocks.
std::string regionLine(uint32_t target, uint32_t block)
{
    // A region packs its first frame in the upper 16 bits and its frame count in the lower 16.
    // 0x00070003 therefore starts at 7 and holds 3 frames, which prints as "Frms 007-009".
    const uint32_t tStart = target >> 16, tCount = target & 0xFFFF;
    const uint32_t bStart = block >> 16, bCount = block & 0xFFFF;
    std::string line = tCount > 1 ? "Frms " + kvx3ac::Frame3(tStart) + "-" + kvx3ac::Frame3(int64_t(tStart) + tCount - 1) + "   "
                                  : "Frm  " + kvx3ac::Frame3(tStart) + "       ";
    line += bCount > 1 ? kvx3ac::Frame3(bStart) + "-" + kvx3ac::Frame3(int64_t(bStart) + bCount - 1)
                       : kvx3ac::Frame3(bStart);
    return line + "\n";
}

}  // namespace

// Audits device memory with the channel's own rings switched off, translates the free 8 MB regions
// into frames of the channel's size, and takes the first region that is long enough. Both results
// stay -1 on each failure path, so callers can't mistake an old value for a find.
bool CKVX3Card::FindUnallocatedFrames(uint16_t frameCount, int& startFrame, int& endFrame, KVX3Channel channel)
{
    static const char kOperation[] = "FindUnallocatedFrames";
    startFrame = endFrame = -1;
    if (!IsOpen())
    {
        KVX3AC_REPORT(Error, kOperation, "Not open");
        return false;
    }
    if (!frameCount)
    {
        KVX3AC_REPORT(Error, kOperation, "Must request at least one frame");
        return false;
    }

    // The frames of this channel (and of its partner in quad formats) do not count as used.
    KVX3ChannelSet channels;
    bool quad = false, quadQuad = false;
    if (channel != KVX3_CHANNEL_INVALID)
    {
        // Visits at most two channels, the given one and the next. The format is read once, after
        // the first insertion, and a format that is neither quad nor quad-quad ends the loop
        // there. A channel that is disabled or can't be queried also ends it and stays out of the
        // set.
        for (uint32_t c = channel;; ++c)
        {
            bool enabled = false;
            if (!IsChannelEnabled(KVX3Channel(c), enabled) || !enabled)
                break;
            channels.insert(KVX3Channel(c));
            if (channels.size() == 1)
            {
                KVX3VideoFormat format = KVX3_FORMAT_UNKNOWN;
                if (!GetVideoFormat(format, channel))
                    format = KVX3_FORMAT_UNKNOWN;
                quad = isQuadFormat(format);
                quadQuad = isQuadQuadFormat(format);
                if (!quad && !quadQuad)
                    break;
            }
            if (c >= uint32_t(channel) + 1)
                break;
        }
        // The set remembers exactly which channels were found enabled, so the same ones can be
        // enabled again right after the audit. That has to happen before the error returns below,
        // or a failed search would leave them off.
        DisableChannels(channels);
    }
    SDRAMAuditor auditor;
    auditor.AssessDevice(*this);
    SDRAMAuditor::Regions freeRegions, usedRegions, conflicts;
    auditor.GetRegions(freeRegions, usedRegions, conflicts);
    if (!channels.empty())
        EnableChannels(channels, false);

    if (freeRegions.empty())
    {
        KVX3AC_REPORT(Error, kOperation, "No free regions");
        return false;
    }
    SDRAMAuditor::Regions frames;
    if (!auditor.TranslateRegions(frames, freeRegions, quad, quadQuad))
    {
        KVX3AC_REPORT(Error, kOperation, "TranslateRegions failed");
        return false;
    }
    if (frames.empty())
    {
        KVX3AC_REPORT(Error, kOperation, "No free regions after translation");
        return false;
    }
    const std::string kind = quad ? " quad" : quadQuad ? " quad-quad" : "";
    const std::string count = std::to_string(frameCount);
    for (uint32_t region : frames)
    {
        // First fit, not best fit: a request for 7 frames meeting region 0x000A0008 takes frames
        // 10 to 16 and leaves the eighth unused. The end frame is inclusive, hence the minus one.
        if ((region & 0xFFFF) >= frameCount)
        {
            startFrame = int(region >> 16);
            endFrame = startFrame + frameCount - 1;
            KVX3AC_REPORT(Info, kOperation,
                          "Found requested " + count + " contiguous" + kind + " frames (" + std::to_string(startFrame) +
                              "-" + std::to_string(endFrame) + ")");
            return true;
        }
    }
    std::string listing = std::to_string(frames.size()) + " free region(s):\n";
    if (!frames.empty())
        listing += "    Tgt Frms   8MB Frms\n";
    // Translated and free regions are paired by index. When the free list is shorter, a zero
    // stands in and its column prints 000.
    for (size_t i = 0; i < frames.size(); ++i)
        listing += regionLine(frames[i], i < freeRegions.size() ? freeRegions[i] : 0);
    KVX3AC_REPORT(Error, kOperation, "Cannot find " + count + " contiguous" + kind + " frames in these " + listing);
    return false;
}
