// Device memory auditor: tagging the blocks used by a card's audio buffers and video frames.
#include "kvx3sdramauditor.h"

#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3utils.h"

namespace {

// Auto-circulate crosspoints 2, 3, 8, 9, 14, 15, 16 and 17 are inputs (capture).
bool IsAuditInputCrosspoint(uint32_t crosspoint)
{
    // Bit n of the mask stands for crosspoint n + 2: crosspoint 8 tests bit 6, which is set. The
    // range check comes first and keeps the shift between 0 and 15.
    return crosspoint >= 2 && crosspoint <= 17 && (0xF0C3u >> (crosspoint - 2) & 1);
}

// The direction is seen from memory: capture writes frames, playback reads them. The leading space
// lets the word follow the channel number directly.
std::string AuditDirection(bool writes)
{
    return writes ? " Write" : " Read";
}

} // namespace

bool SDRAMAuditor::AssessDevice(CKVX3Card& card, bool freeIfStopped)
{
    // Old results go before the card is checked, so a closed card leaves an empty map and not the
    // blocks of an earlier run.
    mFrameTags.clear();
    mDeviceID = DEVICE_ID_NOTFOUND;
    mBlockCount = 0;
    mFrameSize = 0;
    if (!card.IsOpen())
        return false;
    mDeviceID = card.GetDeviceID();
    // Has to run before the tagging: it empties the map, and TagMemoryBlock compares indexes with
    // the block count set here.
    ResetForMemorySize(KVX3DeviceGetActiveMemorySize(mDeviceID));
    if (!TagAudioBuffers(card, freeIfStopped))
        return false;
    return TagVideoFrames(card);
}

bool SDRAMAuditor::TagAudioBuffers(CKVX3Card& card, bool freeIfStopped)
{
    const uint16_t count = uint16_t(card.GetNumSupported(KVX3NumericParamID(2047)));
    for (uint16_t s = 0; s < count; ++s)
    {
        const KVX3AudioSystem system = KVX3AudioSystem(s);
        uint32_t address = 0;
        // A system whose buffer address can't be read is skipped; the others are still tagged.
        if (!card.GetAudioMemoryOffset(0, address, system, false))
            continue;
        bool playing = false, recording = false;
        // System 0 both playing and recording becomes "Aud1 Read Write"; an idle one stays "Aud1"
        // unless freeIfStopped is set.
        std::string tag = "Aud" + std::to_string(s + 1);
        if (card.IsAudioOutputRunning(system, playing) && playing)
            tag += " Read";
        if (card.IsAudioInputRunning(system, recording) && recording)
            tag += " Write";
        // TagMemoryBlock refuses an empty tag, which is how the buffer of a stopped system stays
        // free.
        if (freeIfStopped && !playing && !recording)
            tag.clear();
        TagMemoryBlock(address, mBlockSize, tag);
    }
    return true;
}

bool SDRAMAuditor::TagVideoFrames(CKVX3Card& card)
{
    // A multi-raster widget counts as one more channel after the ordinary ones.
    const uint32_t channelCount =
        KVX3DeviceGetNumVideoChannels(mDeviceID) + (card.HasMultiRasterWidget() ? 1 : 0);
    // Zero-based channels covered by an earlier one. If channel 0 uses squares, 1, 2 and 3 are
    // added; a two-sample-interleave quad channel 2 adds only 3. The layout flags start as false
    // for each channel, so an idle channel adds none.
    std::set<uint32_t> passOver;
    for (uint32_t c = 0; c < channelCount; ++c)
    {
        if (passOver.count(c))
            continue;
        const KVX3Channel channel = KVX3Channel(c);
        const std::string number = std::to_string(c + 1);
        bool multiFormat = false, quad = false, quadQuad = false, squares = false, tsi = false;
        uint64_t address = 0, length = 0;
        AUTOCIRCULATE_STATUS status(0);
        bool enabled = false;
        // A running ring takes precedence over the single frame of an enabled channel, so a
        // channel gets one kind of tag, "AC" or "Ch"/"MR", not both.
        if (card.AutoCirculateGetStatus(channel, status) && status.acState != 0)
        {
            // A ring whose end frame precedes its start names no frames: leave it untagged
            // rather than claim a wrapped-around length.
            uint64_t endAddress = 0, endLength = 0;
            // The claim runs from the start of the first frame to the end of the last. With the
            // first at 0, the last at 0x3000000 and a length of 0x800000, it is 0x3800000 bytes,
            // or 7 blocks.
            if (card.GetDeviceFrameInfo(uint16_t(status.acStartFrame), channel, mFrameSize,
                                        multiFormat, quad, quadQuad, squares, tsi, address,
                                        length) &&
                card.GetDeviceFrameInfo(uint16_t(status.acEndFrame), channel, endAddress,
                                        endLength) &&
                status.acEndFrame >= status.acStartFrame)
                TagMemoryBlock(uint32_t(address), uint32_t(endAddress + endLength - address),
                               "AC" + number + AuditDirection(IsAuditInputCrosspoint(status.acCrosspoint)));
        }
        else if (card.IsChannelEnabled(channel, enabled) && enabled)
        {
            // If the mode can't be read, the channel is treated as an output and tagged " Read".
            KVX3Mode mode = KVX3_MODE_INVALID;
            if (!card.GetMode(channel, mode))
                mode = KVX3_MODE_INVALID;
            const bool capture = mode == KVX3_MODE_CAPTURE;
            uint32_t frame = 0;
            if (capture)
                card.GetInputFrame(channel, frame);
            else
                card.GetOutputFrame(channel, frame);
            if (card.GetDeviceFrameInfo(uint16_t(frame), channel, mFrameSize, multiFormat, quad,
                                        quadQuad, squares, tsi, address, length))
                TagMemoryBlock(uint32_t(address), uint32_t(length),
                               (card.IsMultiRasterWidgetChannel(channel) ? "MR" : "Ch") + number +
                                   AuditDirection(capture));
        }
        // Channels whose frames the first of a group already covers are not visited again.
        if (squares && (c == 0 || c == 4))
            passOver.insert({c + 1, c + 2, c + 3});
        else if (quad && !quadQuad && tsi && c % 2 == 0 && c < 8)
            passOver.insert(c + 1);
    }
    // No active channel supplied a frame size. TranslateRegions fails on a size of zero, so
    // channel 1's setting is used, or 8 MB if that can't be read.
    if (mFrameSize == 0)
    {
        KVX3Framesize size = KVX3_FRAMESIZE_8MB;
        if (!card.GetFrameBufferSize(KVX3_CHANNEL1, size))
            size = KVX3_FRAMESIZE_8MB;
        mFrameSize = KVX3FramesizeToByteCount(size);
    }
    return true;
}
