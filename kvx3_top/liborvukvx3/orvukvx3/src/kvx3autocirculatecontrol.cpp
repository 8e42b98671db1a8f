// Auto-circulate channel control of the card: ring set-up for input and output, the run-state
// commands, status and frame stamps. Each operation packs one driver command; the driver owns
// the ring and its states.
#include <iomanip>
#include <sstream>

#include "kvx3autocirculatelog.h"
#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3sdramauditor.h"
#include "kvx3utils.h"
#include "kvx3utilsnames.h"
#include "orvustringutils.h"
#include "system/orvulock.h"

namespace {

const char gFBAllocLockName[] = "KVX3ACFrameAllocation";
// Frame-range selection, the driver's init and the memory audit of one init never interleave
// with another init of the process.
ORVULock gFBAllocLock(gFBAllocLockName);

// These numbers go into eCommand and select how the driver reads the other values of the record,
// so each must stay paired with the code below that fills in those values.
enum : uint32_t
{
    kCmdInit = 0,
    kCmdStart = 1,
    kCmdStop = 2,
    kCmdPauseResume = 3,
    kCmdLegacyStatus = 4,
    kCmdLegacyFrameStamp = 5,
    kCmdFlush = 6,
    kCmdPreRoll = 7,
    kCmdAbort = 9,
    kCmdStartAtTime = 10,
    kCmdSetActiveFrame = 15,
};

// The highest frame number a ring may use, itself included: initRing compares with a greater-than
// sign, so 511 passes and 512 is refused.
constexpr int32_t kMaxFrameNumber = 511;
constexpr uint32_t kMultiLinkOptions = AUTOCIRCULATE_WITH_MULTILINK_AUDIO1 | AUTOCIRCULATE_WITH_MULTILINK_AUDIO2 |
                                       AUTOCIRCULATE_WITH_MULTILINK_AUDIO3;
// The union of the bits in kAudioWordBits: 0x10000 | 0x20000 | 0x40000. It must follow any change
// to that table, because it is used to strip those bits from an audio-system word before the
// number is used or tested.
constexpr uint32_t kMultiLinkAudioBits = 0x70000;
// 4 MiB, or 4194304 bytes, taken as the audio buffer of one audio system when the ring length is
// checked against it.
constexpr uint32_t kAudioBufferBytes = 0x400000;

// Option bits that set one flag byte of the init command (byte 1 is the audio flag).
struct OptionByte
{
    uint32_t option;
    // A pointer to member, so one loop can write a different flag byte of the command for each
    // row.
    uint8_t AUTOCIRCULATE_DATA::*flag;
};
// Rows need not be in option order; what counts is the pairing. Options 0x41, RP188 with ANC, set
// bVal2 and bVal7 and leave the other bytes in the table at zero.
constexpr OptionByte kOptionBytes[] = {
    {AUTOCIRCULATE_WITH_RP188, &AUTOCIRCULATE_DATA::bVal2},
    {AUTOCIRCULATE_WITH_FBFCHG, &AUTOCIRCULATE_DATA::bVal3},
    {AUTOCIRCULATE_WITH_FBOCHG, &AUTOCIRCULATE_DATA::bVal4},
    {AUTOCIRCULATE_WITH_COLCOR, &AUTOCIRCULATE_DATA::bVal5},
    {AUTOCIRCULATE_WITH_VIDPROC, &AUTOCIRCULATE_DATA::bVal6},
    {AUTOCIRCULATE_WITH_ANC, &AUTOCIRCULATE_DATA::bVal7},
    {AUTOCIRCULATE_WITH_LTC, &AUTOCIRCULATE_DATA::bVal8},
};
// Option bits that go to the audio-system word and to value 6 unchanged in meaning.
struct OptionBits
{
    uint32_t option;
    uint32_t bits;
};
constexpr OptionBits kAudioWordBits[] = {
    {AUTOCIRCULATE_WITH_MULTILINK_AUDIO1, 0x10000},
    {AUTOCIRCULATE_WITH_MULTILINK_AUDIO2, 0x20000},
    {AUTOCIRCULATE_WITH_MULTILINK_AUDIO3, 0x40000},
};
constexpr OptionBits kValue6Bits[] = {
    {AUTOCIRCULATE_WITH_FLDMODE, 0x100},
    {AUTOCIRCULATE_WITH_HDMIAUX, 0x200},
};

// ORs together the target bits of the rows whose option is set; options without a row add nothing.
// With kAudioWordBits, options 0xC00 give 0x10000 | 0x20000 = 0x30000.
template <size_t N> uint32_t collectBits(const OptionBits (&table)[N], uint32_t options)
{
    uint32_t bits = 0;
    for (const OptionBits& row : table)
        if (options & row.option)
            bits |= row.bits;
    return bits;
}

// The ring crosspoint of a channel in its current direction; false when the mode read fails.
bool channelCrosspoint(CKVX3Card& card, KVX3Channel channel, KVX3Crosspoint& crosspoint)
{
    // Starts as invalid, so no stale direction can be used if the read fails.
    KVX3Mode mode = KVX3_MODE_INVALID;
    if (!card.GetMode(channel, mode))
        return false;
    // Only display mode selects the output crosspoint; any other mode that is read successfully
    // counts as input.
    crosspoint = mode == KVX3_MODE_DISPLAY ? KVX3ChannelToOutputCrosspoint(channel)
                                           : KVX3ChannelToInputCrosspoint(channel);
    return true;
}

}  // namespace

// ---- Report texts shared by the auto-circulate units

std::string kvx3ac::ReportText(const void* object, const char* operation, const std::string& message)
{
    std::ostringstream oss;
    // The width applies to the address alone and is a minimum: 0x1A2B prints as 00001A2B, while a
    // longer 64-bit address prints in full.
    oss << ' ' << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
        << reinterpret_cast<uintptr_t>(object) << "::" << operation << ": " << message;
    return oss.str();
}

std::string kvx3ac::Frame3(int64_t frame)
{
    std::ostringstream oss;
    // Pads to three digits, so 7 becomes 007; numbers with more digits are not cut.
    oss << std::setw(3) << std::setfill('0') << std::right << frame;
    return oss.str();
}

std::string kvx3ac::FrameRangeText(uint32_t start, uint32_t count)
{
    if (count == 1)
        return "Frm  " + Frame3(start);
    // The end shown is the last frame inside the range: start 8 with count 4 gives "Frms 008-011".
    // Widening to 64 bits before the addition keeps a large start and count from wrapping.
    return "Frms " + Frame3(start) + "-" + Frame3(int64_t(start) + count - 1);
}

// ---- Run-state commands: one shape for start, pause, resume, flush, preroll, active frame

namespace {

// The public methods below build the command and both report texts, and this function does the
// rest: it finds the crosspoint, sends the command and reports the outcome. The record is taken by
// non-const reference because its channelSpec is filled in here.
bool sendRunCommand(CKVX3Card& card, const char* operation, KVX3Channel channel, AUTOCIRCULATE_DATA& data,
                    const std::string& success, const std::string& failure)
{
    KVX3Crosspoint crosspoint = KVX3CROSSPOINT_INVALID;
    // The order matters: the mode is read only on an open card and for a valid channel. A failure
    // here returns false with no report, unlike a refusal by the driver, which is reported as an
    // error.
    if (!card.IsOpen() || card.IS_CHANNEL_INVALID(channel) || !channelCrosspoint(card, channel, crosspoint))
        return false;
    data.channelSpec = crosspoint;
    const bool ok = card.AutoCirculate(data);
    kvx3ac::Report(&card, ok ? ORVU_DebugSeverity_Info : ORVU_DebugSeverity_Error, operation, ok ? success : failure,
                   __LINE__);
    return ok;
}

}  // namespace

bool CKVX3Card::AutoCirculateStart(KVX3Channel channel, uint64_t startTime)
{
    // A zero time means start now, so it selects the plain start command; any other value selects
    // the timed start.
    AUTOCIRCULATE_DATA data(startTime ? kCmdStartAtTime : kCmdStart);
    // The 64-bit time is split because the command's values are 32 bits wide: 0x0000000123456789
    // gives 1 in value 1 and 0x23456789 in value 2.
    data.lVal1 = int32_t(uint32_t(startTime >> 32));
    data.lVal2 = int32_t(uint32_t(startTime & 0xFFFFFFFF));
    const std::string n = kvx3ac::ChannelNumber(channel);
    return sendRunCommand(*this, "AutoCirculateStart", channel, data, "Started Ch" + n, "Failed to start Ch" + n);
}

bool CKVX3Card::AutoCirculatePause(KVX3Channel channel, uint16_t)
{
    AUTOCIRCULATE_DATA data(kCmdPauseResume);
    // Pause and resume share one command number, and this byte tells them apart: 0 pauses, 1
    // resumes.
    data.bVal1 = 0;
    const std::string n = kvx3ac::ChannelNumber(channel);
    return sendRunCommand(*this, "AutoCirculatePause", channel, data, "Paused Ch" + n, "Failed to pause Ch" + n);
}

bool CKVX3Card::AutoCirculateResume(KVX3Channel channel, bool clearDropCount)
{
    AUTOCIRCULATE_DATA data(kCmdPauseResume);
    data.bVal1 = 1;
    // The drop-count flag is byte 2 here because byte 1 already selects resume. In a flush, the
    // same request goes in byte 1.
    data.bVal2 = clearDropCount ? 1 : 0;
    const std::string n = kvx3ac::ChannelNumber(channel);
    return sendRunCommand(*this, "AutoCirculateResume", channel, data, "Resumed Ch" + n, "Failed to resume Ch" + n);
}

bool CKVX3Card::AutoCirculateFlush(KVX3Channel channel, bool clearDropCount)
{
    AUTOCIRCULATE_DATA data(kCmdFlush);
    data.bVal1 = clearDropCount ? 1 : 0;
    const std::string n = kvx3ac::ChannelNumber(channel);
    return sendRunCommand(*this, "AutoCirculateFlush", channel, data,
                          "Flushed Ch" + n + ", " + (clearDropCount ? "cleared" : "retained") + " drop count",
                          "Failed to flush Ch" + n);
}

bool CKVX3Card::AutoCirculatePreRoll(KVX3Channel channel, uint32_t frames)
{
    AUTOCIRCULATE_DATA data(kCmdPreRoll);
    data.lVal1 = int32_t(frames);
    const std::string n = kvx3ac::ChannelNumber(channel), count = std::to_string(frames);
    return sendRunCommand(*this, "AutoCirculatePreRoll", channel, data,
                          "Prerolled " + count + " frame(s) on Ch" + n,
                          "Failed to preroll " + count + " frame(s) on Ch" + n);
}

bool CKVX3Card::AutoCirculateSetActiveFrame(KVX3Channel channel, uint32_t frame)
{
    AUTOCIRCULATE_DATA data(kCmdSetActiveFrame);
    // The frame number is passed on without being compared with the ring's range, so the result is
    // simply the driver's answer.
    data.lVal1 = int32_t(frame);
    const std::string n = kvx3ac::ChannelNumber(channel), number = std::to_string(frame);
    return sendRunCommand(*this, "AutoCirculateSetActiveFrame", channel, data,
                          "Set active frame to " + number + " on Ch" + n,
                          "Failed to set active frame to " + number + " on Ch" + n);
}

// ---- Stop, with one abort when the ring is still running a field later

bool CKVX3Card::AutoCirculateStop(KVX3Channel channel, bool abort)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t command = abort ? kCmdAbort : kCmdStop;
    // The stop goes to both crosspoints of the channel, so it reaches the ring whichever direction
    // it was set up for and does not depend on reading the channel mode.
    AUTOCIRCULATE_DATA input(command, KVX3ChannelToInputCrosspoint(channel));
    AUTOCIRCULATE_DATA output(command, KVX3ChannelToOutputCrosspoint(channel));
    const bool inputAccepted = AutoCirculate(input);
    // Both sends are made before either result is tested. Joining them in one condition would skip
    // the output whenever the input side accepted.
    const bool outputAccepted = AutoCirculate(output);
    const std::string n = kvx3ac::ChannelNumber(channel);
    // One accepted command is enough; the stop fails here only when both directions refuse it.
    if (!inputAccepted && !outputAccepted)
    {
        KVX3AC_REPORT(Error, "AutoCirculateStop", "Failed to stop Ch" + n);
        return false;
    }
    // An abort ends here, with no field wait and no status check. This is also what ends the
    // recursion below.
    if (abort)
    {
        KVX3AC_REPORT(Info, "AutoCirculateStop", "Aborted Ch" + n);
        return true;
    }
    KVX3Mode mode = KVX3_MODE_INVALID;
    // If the read fails, mode stays invalid and neither wait below runs. The failure is remembered
    // and becomes the return value at the end.
    const bool modeRead = GetMode(channel, mode);
    if (mode == KVX3_MODE_CAPTURE)
        WaitForInputFieldID(KVX3_FIELD0, channel);
    else if (mode == KVX3_MODE_DISPLAY)
        WaitForOutputFieldID(KVX3_FIELD0, channel);
    AUTOCIRCULATE_STATUS status;
    // The status is read after the field wait, which gives the driver time to leave the stopping
    // state. A retry needs a successful read that shows something other than disabled.
    if (AutoCirculateGetStatus(channel, status) && status.acState != KVX3_AUTOCIRCULATE_DISABLED)
    {
        KVX3AC_REPORT(Warning, "AutoCirculateStop", "Failed to stop Ch" + n + " -- retrying with ABORT");
        // This call goes one level deep at most, since a call with abort set returns before it
        // reaches this point.
        return AutoCirculateStop(channel, true);
    }
    KVX3AC_REPORT(Info, "AutoCirculateStop", "Stopped Ch" + n);
    return modeRead;
}

bool CKVX3Card::AutoCirculateStop(const KVX3ChannelSet& channels, bool abort)
{
    // Counts failures instead of returning at the first one, so the remaining channels are still
    // stopped. An empty set returns true.
    size_t failures = 0;
    for (KVX3Channel channel : channels)
        if (!AutoCirculateStop(channel, abort))
            ++failures;
    return failures == 0;
}

// ---- Status and frame stamps

bool CKVX3Card::AutoCirculateGetStatus(KVX3Channel channel, AUTOCIRCULATE_STATUS& status)
{
    // The caller's record is wiped before any check, so after an early failure it holds no old
    // values and its crosspoint is invalid.
    status.Clear();
    status.acCrosspoint = KVX3CROSSPOINT_INVALID;
    KVX3Crosspoint crosspoint = KVX3CROSSPOINT_INVALID;
    if (!IsOpen() || IS_CHANNEL_INVALID(channel) || !channelCrosspoint(*this, channel, crosspoint))
        return false;
    status.acCrosspoint = crosspoint;
    if (!kvx3ac::IsRingCrosspoint(crosspoint))
    {
        // When the channel's crosspoint is not one that can hold a ring, the driver is not asked.
        // The caller gets a newly built status for the output crosspoint, and the call counts as a
        // success.
        status = AUTOCIRCULATE_STATUS(KVX3ChannelToOutputCrosspoint(channel));
        return true;
    }
    if (!KVX3Message(&status.acHeader))
    {
        KVX3AC_REPORT(Error, "AutoCirculateGetStatus", "Failed to get status on Ch" + kvx3ac::ChannelNumber(channel));
        return false;
    }
    return true;
}

bool CKVX3Card::AutoCirculateGetFrameStamp(KVX3Channel channel, uint32_t frame, FRAME_STAMP& stamp)
{
    // The request has no channel field of its own, so the channel travels in acFrameTime. A caller
    // must not expect a value it stored there beforehand to survive.
    stamp.acFrameTime = int64_t(channel);
    stamp.acRequestedFrame = frame;
    return KVX3Message(&stamp.acHeader);
}

bool CKVX3Card::GetAutoCirculate(KVX3Crosspoint crosspoint, AUTOCIRCULATE_STATUS_STRUCT* status)
{
    if (!IsOpen() || !status)
        return false;
    // The crosspoint is written to the caller's record as well as to the command. The command
    // carries only the record's address, so the record must stay valid until the call returns.
    status->channelSpec = crosspoint;
    AUTOCIRCULATE_DATA data(kCmdLegacyStatus, crosspoint);
    data.pvVal1 = reinterpret_cast<uintptr_t>(status);
    return AutoCirculate(data);
}

bool CKVX3Card::GetFrameStamp(KVX3Crosspoint crosspoint, uint32_t frame, FRAME_STAMP_STRUCT* stamp)
{
    if (!IsOpen() || !stamp)
        return false;
    stamp->channelSpec = crosspoint;
    stamp->frame = frame;
    AUTOCIRCULATE_DATA data(kCmdLegacyFrameStamp, crosspoint);
    // The frame number goes both into the stamp record and into value 1 of the command, so the two
    // agree.
    data.lVal1 = int32_t(frame);
    data.pvVal1 = reinterpret_cast<uintptr_t>(stamp);
    return AutoCirculate(data);
}

// ---- Ring set-up

namespace {

// What one init asks of the driver, checked before the frame-allocation lock is taken.
struct RingRequest
{
    // The fields are filled by position in the braces of the two init methods below. Changing
    // their order here means changing it there too; several are integers of like size, so a mix-up
    // may still compile.
    bool input;
    KVX3Channel channel;
    uint16_t frameCount;
    KVX3AudioSystem audioSystem;
    uint32_t options;
    uint8_t numChannels;
    // If either frame number is non-zero, the pair is the ring's explicit range. With both at
    // zero, frameCount frames are looked for instead.
    uint16_t startFrame;
    uint16_t endFrame;
};

}  // namespace

// The body of both init operations; the operation name and the direction come from the request.
static bool initRing(CKVX3Card& card, const RingRequest& r);

bool CKVX3Card::AutoCirculateInitForInput(KVX3Channel channel, uint16_t frameCount, KVX3AudioSystem audioSystem,
                                          uint32_t optionFlags, uint8_t numChannels, uint16_t startFrame,
                                          uint16_t endFrame)
{
    return initRing(*this, {true, channel, frameCount, audioSystem, optionFlags, numChannels, startFrame, endFrame});
}

bool CKVX3Card::AutoCirculateInitForOutput(KVX3Channel channel, uint16_t frameCount, KVX3AudioSystem audioSystem,
                                           uint32_t optionFlags, uint8_t numChannels, uint16_t startFrame,
                                           uint16_t endFrame)
{
    return initRing(*this, {false, channel, frameCount, audioSystem, optionFlags, numChannels, startFrame, endFrame});
}

namespace {

// Warns about conflicting memory blocks that this channel's ring claims.
void warnMemoryOverlaps(CKVX3Card& card, const char* operation, const std::string& who, const std::string& n)
{
    // A device that cannot be assessed gives no warning; the audit never changes the result of the
    // init.
    SDRAMAuditor auditor;
    if (!auditor.AssessDevice(card))
        return;
    SDRAMAuditor::Regions freeRegions, usedRegions, conflicts;
    auditor.GetRegions(freeRegions, usedRegions, conflicts);
    for (uint32_t region : conflicts)
    {
        // A region packs its first frame in the high 16 bits and its length in the low 16:
        // 0x00080004 is four frames from frame 8, shown as 008-011.
        const uint32_t start = region >> 16, count = region & 0xFFFF;
        SDRAMAuditor::Tags tags;
        auditor.GetTagsForFrameIndex(uint16_t(start), tags);
        const std::string joined = orvu::join(tags, ", ");
        // Conflicts are listed for the whole device, so only those whose tags name this channel's
        // ring, such as AC1 for channel 1, are reported. The tags are those of the region's first
        // frame.
        if (joined.find("AC" + n) != std::string::npos)
            kvx3ac::Report(&card, ORVU_DebugSeverity_Warning, operation,
                           who + ": memory overlap/interference: " + kvx3ac::FrameRangeText(start, count) + ": " +
                               joined,
                           __LINE__);
    }
}

// Warns when the ring holds more frames than the audio buffer of its audio system can.
void warnAudioCapacity(CKVX3Card& card, const char* operation, const std::string& who, KVX3Channel channel)
{
    // The check uses what the driver reports and not what the caller asked for, so it also covers
    // a range that was chosen automatically.
    AUTOCIRCULATE_STATUS status;
    if (!card.AutoCirculateGetStatus(channel, status) || status.acState == KVX3_AUTOCIRCULATE_DISABLED)
        return;
    // Removes the multi-link bits to leave the bare index: 0x10002 becomes 2.
    const uint32_t audioSystem = status.acAudioSystem & ~kMultiLinkAudioBits;
    KVX3FrameRate frameRate = KVX3_FRAMERATE_UNKNOWN;
    KVX3AudioRate audioRate = KVX3_AUDIO_RATE_INVALID;
    // The values are range-checked before they are cast or passed to the rate helpers. Anything
    // outside the ranges, or a failed read, ends the check without a warning.
    if (audioSystem > 7 || !card.GetFrameRate(frameRate, channel) || frameRate < 1 || frameRate > 14 ||
        !card.GetAudioRate(audioRate, KVX3AudioSystem(audioSystem)) || uint32_t(audioRate) > 2)
        return;
    uint32_t channels = 0;
    if (!card.GetNumberAudioChannels(channels, KVX3AudioSystem(audioSystem)))
        channels = 0;
    // Four bytes for each sample of each channel.
    const double bytesPerSecond = GetAudioSamplesPerSecond(audioRate) * 4;
    // The frame-rate scale is in hundredths of a frame per second, hence the division by 100. With
    // 16 channels at 48000 samples per second and a scale of 3000, a frame takes 16 * 192000 / 30
    // = 102400 bytes.
    const uint32_t bytesPerFrame =
        uint32_t(double(channels) * bytesPerSecond / (double(GetScaleFromFrameRate(frameRate)) / 100.0));
    // Rounds down to whole frames: 4194304 / 102400 gives 40. The test for zero avoids a division
    // by zero when the channel count is 0.
    const uint32_t capacity = bytesPerFrame ? kAudioBufferBytes / bytesPerFrame : 0;
    // Both ends count, so frames 0-40 are 41 frames and exceed a capacity of 40, while 0-39 just
    // fit.
    const int64_t frames = int64_t(status.acEndFrame) - status.acStartFrame + 1;
    if (int64_t(capacity) < frames)
        kvx3ac::Report(&card, ORVU_DebugSeverity_Warning, operation,
                       who + ":  " + std::to_string(frames) + " frames (" + std::to_string(status.acStartFrame) + "-" +
                           std::to_string(status.acEndFrame) + ") exceeds " + std::to_string(capacity) +
                           "-frame max buffer capacity of AudSys" + std::to_string(audioSystem + 1),
                       __LINE__);
}

}  // namespace

static bool initRing(CKVX3Card& card, const RingRequest& r)
{
    const char* operation = r.input ? "AutoCirculateInitForInput" : "AutoCirculateInitForOutput";
    const std::string n = kvx3ac::ChannelNumber(r.channel);
    const std::string who = std::string(r.input ? "Input" : "Output") + " Ch" + n;
    // The line number is a parameter so that a report carries the line of the check that failed
    // and not the line of this lambda.
    auto report = [&](int32_t severity, const std::string& message, int line) {
        kvx3ac::Report(&card, severity, operation, message, line);
    };
    if (card.IS_CHANNEL_INVALID(r.channel))
    {
        report(ORVU_DebugSeverity_Error, "Ch" + n + " is illegal channel value", __LINE__);
        return false;
    }
    if (r.numChannels < 1 || r.numChannels > 8)
    {
        report(ORVU_DebugSeverity_Error,
               who + ": illegal 'inNumChannels' value '" + std::to_string(r.numChannels) + "' -- must be 1-8", __LINE__);
        return false;
    }
    if (!gFBAllocLock.IsValid())
    {
        report(ORVU_DebugSeverity_Error, who + ": FBAllocLock mutex not ready", __LINE__);
        return false;
    }
    // Held until the function returns. A range found below is not claimed until the driver accepts
    // the init, so without the lock two threads could be given the same free frames.
    ORVUAutoLock hold(&gFBAllocLock);

    // Plain ints, because the search for free frames writes its result into them; for an explicit
    // range they keep the caller's numbers.
    int start = r.startFrame, end = r.endFrame;
    // One non-zero number is enough to select the explicit range: start 0 with end 6 uses frames
    // 0-6 whatever the frame count says.
    if (r.startFrame || r.endFrame)
    {
        if (r.frameCount)
            report(ORVU_DebugSeverity_Warning,
                   who + ": FrameCount " + std::to_string(r.frameCount) + " ignored -- using start/end " +
                       std::to_string(start) + "/" + std::to_string(end) + " frame numbers",
                   __LINE__);
    }
    else if (!r.frameCount)
    {
        report(ORVU_DebugSeverity_Error, who + ": Zero frames requested", __LINE__);
        return false;
    }
    else if (!card.FindUnallocatedFrames(r.frameCount, start, end, r.channel))
        return false;

    const std::string startText = std::to_string(start), endText = std::to_string(end);
    // From here on, explicit ranges and ranges found by the search go through the same checks.
    if (end < start)
    {
        report(ORVU_DebugSeverity_Error, who + ": EndFrame(" + endText + ") precedes StartFrame(" + startText + ")",
               __LINE__);
        return false;
    }
    // Both ends are inclusive, so equal numbers mean a single frame, and a ring needs at least
    // two.
    if (start == end)
    {
        report(ORVU_DebugSeverity_Error, who + ": Frames " + startText + "-" + endText + " < 2 frames", __LINE__);
        return false;
    }
    if (start > kMaxFrameNumber)
    {
        report(ORVU_DebugSeverity_Error,
               who + ": Start frame " + startText + " exceeds max " + std::to_string(kMaxFrameNumber), __LINE__);
        return false;
    }
    // Needed in addition to the start check: a range of 510-512 has a legal start but ends past
    // the limit.
    if (end > kMaxFrameNumber)
    {
        report(ORVU_DebugSeverity_Error, who + ": End frame " + endText + " exceeds max " + std::to_string(kMaxFrameNumber),
               __LINE__);
        return false;
    }

    const KVX3DeviceID device = card.GetDeviceID();
    // Only a warning: the multi-link bits are still sent and the init goes on.
    if ((r.options & kMultiLinkOptions) && !KVX3DeviceCanDoMultiLinkAudio(device))
        report(ORVU_DebugSeverity_Warning, who + ": MultiLink Audio requested, but device doesn't support it",
               __LINE__);
    const uint16_t audioSystems = KVX3DeviceGetNumAudioSystems(device);
    // Audio systems count from zero, so with 8 of them index 7 is the last legal one, and index 8
    // is reported as AudSys9. The check is skipped for a device with no audio systems and for the
    // invalid value, which does not fail the init here.
    if (audioSystems && r.audioSystem != KVX3_AUDIOSYSTEM_INVALID && uint16_t(r.audioSystem) >= audioSystems)
    {
        report(ORVU_DebugSeverity_Error,
               "Invalid audio system specified: AudSys" + std::to_string(uint32_t(r.audioSystem) + 1) +
                   " -- exceeds max legal AudSys" + std::to_string(audioSystems),
               __LINE__);
        return false;
    }
    KVX3VANCMode vancMode = KVX3_VANCMODE_OFF;
    // The VANC mode is read only for an output that asked for ANC. A failed read skips the warning
    // and nothing more.
    if (!r.input && (r.options & AUTOCIRCULATE_WITH_ANC) && card.GetVANCMode(vancMode, r.channel) &&
        (vancMode == KVX3_VANCMODE_TALL || vancMode == KVX3_VANCMODE_TALLER))
        report(ORVU_DebugSeverity_Warning,
               who + ": AUTOCIRCULATE_WITH_ANC set, but also has " + KVX3VANCModeToString(vancMode, false) +
                   " set -- this may cause anc insertion problems",
               __LINE__);

    AUTOCIRCULATE_DATA init(kCmdInit, r.input ? KVX3ChannelToInputCrosspoint(r.channel)
                                              : KVX3ChannelToOutputCrosspoint(r.channel));
    init.lVal1 = start;
    init.lVal2 = end;
    // The index occupies the low bits and the multi-link bits are added above it: audio system 2
    // with MULTILINK_AUDIO1 gives 0x10002.
    init.lVal3 = int32_t(uint32_t(r.audioSystem) | collectBits(kAudioWordBits, r.options));
    init.lVal4 = r.numChannels;
    init.lVal6 = int32_t(collectBits(kValue6Bits, r.options));
    // True when nothing remains beyond an index of 0-7 and the multi-link bits. 0x10002 leaves
    // zero and allows audio; an index of 8 leaves 0x8 and turns it off.
    const bool withAudio = (uint32_t(init.lVal3) & ~(0x7u | kMultiLinkAudioBits)) == 0;
    init.bVal1 = withAudio && !(r.options & AUTOCIRCULATE_WITHOUT_AUDIO) ? 1 : 0;
    // Writes 0 or 1 to bytes 2 to 8. Byte 1, the audio flag, is not in the table and keeps the
    // value set above.
    for (const OptionByte& row : kOptionBytes)
        init.*row.flag = (r.options & row.option) ? 1 : 0;
    if (!r.input && card.IsSupported(kDeviceCanDo2110) && (r.options & AUTOCIRCULATE_WITH_RP188) &&
        !(r.options & AUTOCIRCULATE_WITH_ANC))
    {
        // Must come after the loop, which has just written 0 here because the ANC option is clear.
        // Only the command changes; the caller's options stay as they were.
        init.bVal7 = 1;
        report(ORVU_DebugSeverity_Warning,
               who + ": AUTOCIRCULATE_WITH_RP188 requested without AUTOCIRCULATE_WITH_ANC -- enabled "
                     "AUTOCIRCULATE_WITH_ANC anyway",
               __LINE__);
    }
    if (!card.AutoCirculate(init))
    {
        report(ORVU_DebugSeverity_Error, who + " initialization failed", __LINE__);
        return false;
    }
    // Both checks follow a successful init because they examine the ring as the driver now holds
    // it. They can only add warnings, and they still run under the allocation lock.
    warnMemoryOverlaps(card, operation, who, n);
    warnAudioCapacity(card, operation, who, r.channel);
    report(ORVU_DebugSeverity_Info, who + " initialized using frames " + startText + "-" + endText, __LINE__);
    return true;
}
