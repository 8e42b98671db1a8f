// Frame stores: mode, enable state, pixel format, frame numbers, frame-buffer size and count,
// the multi-raster channel, the channel-control field accessors and the register write mode.
#include "kvx3card.h"

#include <iomanip>
#include <sstream>

#include "kvx3devicefeatures.h"
#include "kvx3failedaccess.h"
#include "kvx3regfield.h"
#include "kvx3utils.h"
#include "orvudebug.h"

namespace {

// Each table is indexed by the zero-based channel value, so channel 1 uses entry 0 (register 1)
// and channel 2 uses entry 1 (register 5). Eight register numbers are followed by a 0. Zero is
// itself a usable register number, as the write-mode code below shows, so a bad channel must be
// refused before any lookup; the tables do not signal an error.
constexpr KVX3ChannelRegTable kStoreControlRegs = {1, 5, 257, 260, 384, 388, 392, 396, 0};
constexpr KVX3ChannelRegTable kStoreOutputFrameRegs = {3, 7, 258, 261, 385, 389, 393, 397, 0};
constexpr KVX3ChannelRegTable kStoreInputFrameRegs = {4, 8, 259, 262, 386, 390, 394, 398, 0};
constexpr KVX3ChannelRegTable kStorePCIAccessFrameRegs = {2, 6, 289, 290, 387, 391, 395, 399, 0};

// This is the same register as entry 0 of kStoreControlRegs. The frame size code and its
// set-by-software bit therefore share a register with channel 1's mode, enable and format fields,
// and writes to it must be masked.
constexpr uint32_t kStoreCh1Control = 1;
constexpr uint32_t kStoreFrameSizeMask = 0x300000, kStoreFrameSizeShift = 20;
constexpr uint32_t kStoreFrameSizeSetBySW = 0x20000000;
constexpr uint32_t kStoreMultiRasterControl = 5956;
constexpr uint32_t kStoreMultiRasterPresence = 5959;
// The bit positions match the frame size field, but this mask is applied to register 0 or to a
// channel format register, not to a channel control register.
constexpr uint32_t kStoreWriteModeMask = 0x300000, kStoreWriteModeShift = 20;

// Neither this helper nor storeWhole checks the channel. Callers put their validity test first and
// rely on && or an early return to keep the table index in range.
KVX3RegField storeControl(KVX3Channel channel, uint32_t mask, uint32_t shift)
{
    return KVX3RegField{kStoreControlRegs[channel], mask, shift};
}

KVX3RegField storeWhole(const KVX3ChannelRegTable& table, KVX3Channel channel)
{
    return KVX3RegField{table[channel], kKVX3WholeMask, 0};
}

// The capability tables are the source of the frame size only while software has not set it.
bool storeSizeChangeRequired(CKVX3Card& card, uint32_t currentSize, uint32_t newSize)
{
    // The register read behind IsBufferSizeSetBySW comes last, so a device with a fixed size, or
    // two equal sizes, is answered without touching the hardware.
    return KVX3DeviceCanChangeFrameBufferSize(card.GetDeviceID()) && currentSize != newSize &&
           !card.IsBufferSizeSetBySW();
}

}  // namespace

// ---- multi-raster channel

bool CKVX3Card::HasMultiRasterWidget()
{
    // The device table is asked first, so the presence register is read only on boards that can
    // have the widget.
    if (!KVX3DeviceCanDoHDMIMultiView(_boardID))
        return false;
    uint32_t present = 0;
    // Any nonzero value in the low three bits counts as present. A failed read counts as absent,
    // which makes the widget branches throughout the class fall through to ordinary channel
    // handling.
    return KVX3ReadField(*this, {kStoreMultiRasterPresence, 0x7, 0}, present) && present != 0;
}

bool CKVX3Card::IsMultiRasterWidgetChannel(KVX3Channel channel)
{
    // The widget takes the index just past the ordinary video channels: with four video channels,
    // indexes 0 to 3 are ordinary and 4 is the widget. Without a widget the same index gets no
    // special treatment. Callers test this before the general channel check.
    return HasMultiRasterWidget() && uint32_t(channel) == KVX3DeviceGetNumVideoChannels(GetDeviceID());
}

bool CKVX3Card::SetMultiRasterBypassEnable(bool enable)
{
    return HasMultiRasterWidget() && KVX3WriteField(*this, {kStoreMultiRasterControl, 0x100000, 20}, enable);
}

bool CKVX3Card::GetMultiRasterBypassEnable(bool& enabled)
{
    if (!HasMultiRasterWidget())
        return false;
    // The result is gathered in a local across four registers and copied out only after all the
    // reads succeed, so a failure leaves the caller's variable as it was. One register with bit 24
    // set is enough to report true.
    bool on = false;
    for (uint32_t reg = 5952; reg <= 5955; ++reg)
    {
        uint32_t value = 0;
        if (!ReadRegister(reg, value))
            return false;
        on = on || (value & 0x1000000);
    }
    enabled = on;
    return true;
}

// ---- mode and enable state

bool CKVX3Card::SetMode(KVX3Channel channel, KVX3Mode mode, bool)
{
    // The widget has no mode bit to write. Asking for capture succeeds without a register access,
    // and any other mode is refused.
    if (IsMultiRasterWidgetChannel(channel))
        return mode == KVX3_MODE_CAPTURE;
    // The comparison is made unsigned, so a negative enumeration value becomes large and is
    // refused as well.
    if (IS_CHANNEL_INVALID(channel) || uint32_t(mode) > uint32_t(KVX3_MODE_CAPTURE))
        return false;
    return KVX3WriteField(*this, storeControl(channel, 0x1, 0), uint32_t(mode));
}

bool CKVX3Card::SetMode(const KVX3ChannelSet& channels, KVX3Mode mode)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetMode(ch, mode, false); });
}

bool CKVX3Card::GetMode(KVX3Channel channel, KVX3Mode& mode)
{
    if (IsMultiRasterWidgetChannel(channel))
    {
        mode = KVX3_MODE_CAPTURE;
        return true;
    }
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, storeControl(channel, 0x1, 0), mode);
}

bool CKVX3Card::EnableChannel(KVX3Channel channel)
{
    if (IsMultiRasterWidgetChannel(channel))
        return SetMultiRasterBypassEnable(true);
    // Bit 7 of the control register is a disable bit, so enabling writes 0 and DisableChannel
    // writes 1.
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, storeControl(channel, 0x80, 7), 0);
}

bool CKVX3Card::DisableChannel(KVX3Channel channel)
{
    if (IsMultiRasterWidgetChannel(channel))
        return SetMultiRasterBypassEnable(false);
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, storeControl(channel, 0x80, 7), 1);
}

bool CKVX3Card::IsChannelEnabled(KVX3Channel channel, bool& enabled)
{
    if (IsMultiRasterWidgetChannel(channel))
        return GetMultiRasterBypassEnable(enabled);
    // The disable bit is read into a local and inverted below. The caller's flag is not written
    // here when the channel is invalid or the read fails.
    uint32_t disabled = 0;
    if (IS_CHANNEL_INVALID(channel) || !KVX3ReadField(*this, storeControl(channel, 0x80, 7), disabled))
        return false;
    enabled = disabled == 0;
    return true;
}

// Walks the device's frame stores, not the set, so a member of the set beyond the frame store
// count is passed over without counting as a failure. A failed enable is counted and the loop goes
// on to the remaining channels. Results of disabling the others are not counted. An empty set with
// disableOthers disables every frame store.
bool CKVX3Card::EnableChannels(const KVX3ChannelSet& channels, bool disableOthers)
{
    uint32_t failures = 0;
    for (uint32_t i = 0; i < KVX3DeviceGetNumFrameStores(GetDeviceID()); ++i)
    {
        const KVX3Channel channel = KVX3Channel(i);
        if (channels.count(channel))
            failures += EnableChannel(channel) ? 0 : 1;
        else if (disableOthers)
            DisableChannel(channel);
    }
    return failures == 0;
}

bool CKVX3Card::DisableChannels(const KVX3ChannelSet& channels)
{
    return KVX3ForEachInSet(channels, [this](KVX3Channel ch) { return DisableChannel(ch); });
}

namespace {

bool storeCollect(CKVX3Card& card, KVX3ChannelSet& channels, bool wantEnabled)
{
    // The set is emptied first, so nothing from the caller survives. A channel whose state cannot
    // be read is left out and turns the result false, but the scan continues. The set may
    // therefore be partly filled on failure, and such a channel appears among neither the enabled
    // nor the disabled ones.
    channels.clear();
    bool ok = true;
    for (uint32_t i = 0; i < KVX3DeviceGetNumFrameStores(card.GetDeviceID()); ++i)
    {
        bool enabled = false;
        if (!card.IsChannelEnabled(KVX3Channel(i), enabled))
            ok = false;
        else if (enabled == wantEnabled)
            channels.insert(KVX3Channel(i));
    }
    return ok;
}

}  // namespace

bool CKVX3Card::GetEnabledChannels(KVX3ChannelSet& channels)
{
    return storeCollect(*this, channels, true);
}

bool CKVX3Card::GetDisabledChannels(KVX3ChannelSet& channels)
{
    return storeCollect(*this, channels, false);
}

// ---- frame numbers

bool CKVX3Card::SetOutputFrame(KVX3Channel channel, uint32_t frame)
{
    // The widget accepts capture mode only, so it has no output frame to set.
    if (IsMultiRasterWidgetChannel(channel) || IS_CHANNEL_INVALID(channel))
        return false;
    return KVX3WriteField(*this, storeWhole(kStoreOutputFrameRegs, channel), frame);
}

bool CKVX3Card::GetOutputFrame(KVX3Channel channel, uint32_t& frame)
{
    if (IsMultiRasterWidgetChannel(channel))
    {
        // For the widget the frame is zeroed even though the call fails, so the return value must
        // be checked before 0 is taken as a frame number.
        frame = 0;
        return false;
    }
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, storeWhole(kStoreOutputFrameRegs, channel), frame);
}

bool CKVX3Card::SetInputFrame(KVX3Channel channel, uint32_t frame)
{
    // The widget keeps its frame number in bits 8 to 15 of its control register, so frame 0x12 is
    // stored as 0x1200. Numbers above 0xFF are refused, because masking would turn 0x100 into
    // frame 0. Ordinary channels have a whole register for the number.
    if (IsMultiRasterWidgetChannel(channel))
        return frame <= 0xFF && KVX3WriteField(*this, {kStoreMultiRasterControl, 0xFF00, 8}, frame);
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, storeWhole(kStoreInputFrameRegs, channel), frame);
}

bool CKVX3Card::GetInputFrame(KVX3Channel channel, uint32_t& frame)
{
    if (IsMultiRasterWidgetChannel(channel))
        return KVX3ReadField(*this, {kStoreMultiRasterControl, 0xFF00, 8}, frame);
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, storeWhole(kStoreInputFrameRegs, channel), frame);
}

bool CKVX3Card::SetPCIAccessFrame(KVX3Channel channel, uint32_t frame, bool waitForVertical)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const bool written = KVX3WriteField(*this, storeWhole(kStorePCIAccessFrameRegs, channel), frame);
    // The wait happens even when the write failed, and its own result is dropped. The return value
    // speaks for the register write alone.
    if (waitForVertical)
        WaitForOutputVerticalInterrupt(channel, 1);
    return written;
}

bool CKVX3Card::GetPCIAccessFrame(KVX3Channel channel, uint32_t& frame)
{
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadField(*this, storeWhole(kStorePCIAccessFrameRegs, channel), frame);
}

bool CKVX3Card::FlipFlopPage(KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    // Swaps the host access frame with the displayed frame. Both numbers are read before either is
    // written, since the first write destroys the old output number. With access 4 and output 5,
    // the output becomes 4 and the access frame 5. The && and || chain stops at the first failure
    // and does not undo earlier steps.
    uint32_t access = 0, output = 0;
    if (!KVX3ReadField(*this, storeWhole(kStorePCIAccessFrameRegs, channel), access) ||
        !GetOutputFrame(channel, output) || !SetOutputFrame(channel, access) ||
        !KVX3WriteField(*this, storeWhole(kStorePCIAccessFrameRegs, channel), output))
        return false;
    // Here, unlike in SetPCIAccessFrame, the result of the wait is the result of the call, so
    // false can also mean that the swap was written but the wait failed.
    return WaitForOutputVerticalInterrupt(channel, 1);
}

// ---- pixel format

bool CKVX3Card::GetFrameBufferFormat(KVX3Channel channel, KVX3FrameBufferFormat& format)
{
    if (IsMultiRasterWidgetChannel(channel))
    {
        format = KVX3_FBF_8BIT_YCBCR;
        return true;
    }
    if (IS_CHANNEL_INVALID(channel))
        return false;
    // The format code has five bits kept in two places: the low four in register bits 1 to 4 and
    // the fifth in bit 6. Code 0x13 is held as low 3 and high 1, which is 0x46 in the register.
    uint32_t low = 0, high = 0;
    const bool lowOk = KVX3ReadField(*this, storeControl(channel, 0x1E, 1), low);
    const bool highOk = KVX3ReadField(*this, storeControl(channel, 0x40, 6), high);
    // The output is assigned even if one of the reads failed, so it means something only when the
    // call returns true.
    format = KVX3FrameBufferFormat((high << 4) | low);
    return lowOk && highOk;
}

bool CKVX3Card::GetLargestFrameBufferFormatInUse(KVX3FrameBufferFormat& format)
{
    // The 8-bit default for the second channel matters on a board with one video channel, where
    // failing to read channel 2 is tolerated and the default then takes part in the comparison.
    KVX3FrameBufferFormat first = KVX3_FBF_INVALID, second = KVX3_FBF_8BIT_YCBCR;
    if (!GetFrameBufferFormat(KVX3_CHANNEL1, first))
        return false;
    if (!GetFrameBufferFormat(KVX3_CHANNEL2, second) && KVX3DeviceGetNumVideoChannels(_boardID) > 1)
        return false;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    if (!GetFrameGeometry(geometry, KVX3_CHANNEL1))
        return false;
    // Formats are ranked by the bytes they need at channel 1's geometry, not by enumeration order.
    // Channel 1's geometry is used for both, and on equal sizes channel 1's format is returned.
    format = KVX3DeviceGetFrameBufferSize(_boardID, geometry, first) <
                     KVX3DeviceGetFrameBufferSize(_boardID, geometry, second)
                 ? second
                 : first;
    return true;
}

bool CKVX3Card::SetFrameBufferFormat(KVX3Channel channel, KVX3FrameBufferFormat format, bool,
                                     KVX3VPIDTransferCharacteristics transfer, KVX3VPIDColorimetry colorimetry,
                                     KVX3VPIDLuminance luminance)
{
    if (IsMultiRasterWidgetChannel(channel))
        return format == KVX3_FBF_8BIT_YCBCR;
    if (IS_CHANNEL_INVALID(channel) || uint32_t(format) >= uint32_t(KVX3_FBF_INVALID))
        return false;
    // The geometry and the old format must be read before the register is changed. They decide
    // whether the cached size has to move, and the old format also goes into the log text.
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    KVX3FrameBufferFormat old = KVX3_FBF_INVALID;
    if (!GetFrameInfo(channel, geometry, old))
        return false;

    // The scope is opened before the first write, so that the final check can take in the register
    // accesses made from here on.
    KVX3FailedAccessScope failures;
    // The code is split as GetFrameBufferFormat expects it: format 0x13 writes 3 to bits 1 to 4,
    // then 1 to bit 6. These are two separate writes, and the second is skipped if the first
    // fails.
    const bool written = KVX3WriteField(*this, storeControl(channel, 0x1E, 1), uint32_t(format) & 0xF) &&
                         KVX3WriteField(*this, storeControl(channel, 0x40, 6), (uint32_t(format) >> 4) & 1);
    // The cached frame size follows only a format that really changed.
    if (written && !GetFBSizeAndCountFromHW(&_frameBufferSize, &_numFrameBuffers) &&
        IsBufferSizeChangeRequired(channel, geometry, old, format))
    {
        // The device tables are used only when GetFBSizeAndCountFromHW returned false. When
        // software has set the size, that call has already refreshed both members from the
        // register, and the table values must not overwrite them.
        _frameBufferSize = KVX3DeviceGetFrameBufferSize(_boardID, geometry, format);
        _numFrameBuffers = KVX3DeviceGetNumberFrameBuffers(_boardID, geometry, format);
    }
    const std::string channelText = std::to_string(uint32_t(channel) + 1);
    if (written && old != format)
    {
        std::ostringstream oss;
        oss << "'" << GetDisplayName() << "': Channel " << channelText << " FBF changed from "
            << KVX3FrameBufferFormatToString(old, false) << " to " << KVX3FrameBufferFormatToString(format, false)
            << " (FBSize=0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << _frameBufferSize
            << std::dec << " numFBs=" << _numFrameBuffers << ")";
        KVX3CardReport(*this, ORVU_DebugSeverity_Info, "SetFrameBufferFormat", oss.str());
    }
    else if (!written)
    {
        KVX3CardReport(*this, ORVU_DebugSeverity_Error, "SetFrameBufferFormat",
                       "'" + GetDisplayName() + "': Failed to change channel " + channelText + " FBF from " +
                           KVX3FrameBufferFormatToString(old, false) + " to " +
                           KVX3FrameBufferFormatToString(format, false));
    }
    // The three VPID settings are applied even if the format was unchanged or its write failed.
    // Their return values are not looked at, because a refusal by capability does not count as a
    // failure.
    SetVPIDTransferCharacteristics(transfer, channel);
    SetVPIDColorimetry(colorimetry, channel);
    SetVPIDLuminance(luminance, channel);
    // A failed VPID write fails the change too; a VPID setter refusing by capability does not.
    return written && !failures.anyFailed();
}

bool CKVX3Card::SetFrameBufferFormat(const KVX3ChannelSet& channels, KVX3FrameBufferFormat format, bool isRetail,
                                     KVX3VPIDTransferCharacteristics transfer, KVX3VPIDColorimetry colorimetry,
                                     KVX3VPIDLuminance luminance)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) {
        return SetFrameBufferFormat(ch, format, isRetail, transfer, colorimetry, luminance);
    });
}

// ---- frame-buffer size and count

bool CKVX3Card::IsBufferSizeSetBySW()
{
    if (!KVX3DeviceSoftwareCanChangeFrameBufferSize(GetDeviceID()))
        return false;
    // A failed read leaves this function false, so callers treat the size as not set by software
    // and fall back to the device tables.
    uint32_t bit = 0;
    return KVX3ReadField(*this, {kStoreCh1Control, kStoreFrameSizeSetBySW, 29}, bit) && bit != 0;
}

// Works out frame size and count from channel 1's control register, but only while the
// set-by-software bit is on. A false result leaves both outputs unwritten, which lets
// SetFrameBufferFormat pass its cached members directly.
bool CKVX3Card::GetFBSizeAndCountFromHW(uint32_t* size, uint32_t* count)
{
    if (!IsBufferSizeSetBySW())
        return false;
    uint32_t control = 0;
    if (!ReadRegister(kStoreCh1Control, control))
        return false;
    const uint32_t code = (control & kStoreFrameSizeMask) >> kStoreFrameSizeShift;
    const uint32_t frames = KVX3DeviceGetNumberFrameBuffers(_boardID);
    // The two-bit code doubles the size at each step: 0 gives 2 MB, 1 gives 4 MB, 2 gives 8 MB and
    // 3 gives 16 MB.
    uint32_t bytes = 0x200000u << code;
    // The count moves against the size so that their product stays the same. If the device reports
    // 32 frames, codes 0 to 3 give 128, 64, 32 and 16, each 256 MB in total. Code 3 needs its own
    // case because 4 >> 3 is 0.
    uint32_t number = code == 3 ? frames / 2 : frames * (4u >> code);
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    GetFrameGeometry(geometry, KVX3_CHANNEL1);
    if (geometry == KVX3_FG_4x1920x1080 || geometry == KVX3_FG_4x2048x1080)
    {
        // Each pointer given gets the quad step, whether or not the other is.
        bytes *= 4;
        // The quad geometries join four frames into one, so 8 MB and 32 frames become 32 MB and 8
        // frames.
        number /= 4;
    }
    if (size)
        *size = bytes;
    if (count)
        *count = number;
    return true;
}

bool CKVX3Card::SetFrameBufferSize(KVX3Framesize size)
{
    // The size field is two bits wide, so a value above 3 would be cut by the mask into a
    // different valid size.
    if (!KVX3DeviceSoftwareCanChangeFrameBufferSize(GetDeviceID()) || uint32_t(size) > 3)
        return false;
    // One masked write of the size code and the set-by-software bit, so that another thread's
    // channel 1 settings in the same register are never written back stale.
    if (!WriteRegister(kStoreCh1Control, (uint32_t(size) << kStoreFrameSizeShift) | kStoreFrameSizeSetBySW,
                       kStoreFrameSizeMask | kStoreFrameSizeSetBySW, 0))
        return false;
    // Reading back refreshes the cached size and count, including the quad step. This depends on
    // the set-by-software bit written just above, without which the read-back returns false.
    return GetFBSizeAndCountFromHW(&_frameBufferSize, &_numFrameBuffers);
}

bool CKVX3Card::SetFrameBufferSize(KVX3Channel channel, KVX3Framesize size)
{
    if (IS_CHANNEL_INVALID(channel) || uint32_t(size) > 3)
        return false;
    // The channel is checked but does not choose a register: the size code is held once, in
    // channel 1's control register. This overload writes the code alone, leaving the
    // set-by-software bit and the cached size and count untouched.
    return KVX3WriteField(*this, {kStoreCh1Control, kStoreFrameSizeMask, kStoreFrameSizeShift}, uint32_t(size));
}

bool CKVX3Card::GetFrameBufferSize(KVX3Channel channel, KVX3Framesize& size)
{
    // The invalid value is stored first, so a refused channel does not leave the caller with an
    // old size.
    size = KVX3_FRAMESIZE_INVALID;
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadFieldAs(*this, {kStoreCh1Control, kStoreFrameSizeMask, kStoreFrameSizeShift}, size);
}

bool CKVX3Card::IsBufferSizeChangeRequired(KVX3Channel, KVX3FrameGeometry currentGeometry,
                                           KVX3FrameGeometry newGeometry, KVX3FrameBufferFormat format)
{
    const KVX3DeviceID id = _boardID;
    // Both geometries are sized with the same pixel format, so only the geometry change can make a
    // difference. The overload below does the reverse and keeps the geometry fixed.
    return storeSizeChangeRequired(*this, KVX3DeviceGetFrameBufferSize(id, currentGeometry, format),
                                   KVX3DeviceGetFrameBufferSize(id, newGeometry, format));
}

bool CKVX3Card::IsBufferSizeChangeRequired(KVX3Channel, KVX3FrameGeometry geometry,
                                           KVX3FrameBufferFormat currentFormat, KVX3FrameBufferFormat newFormat)
{
    const KVX3DeviceID id = _boardID;
    return storeSizeChangeRequired(*this, KVX3DeviceGetFrameBufferSize(id, geometry, currentFormat),
                                   KVX3DeviceGetFrameBufferSize(id, geometry, newFormat));
}

// ---- channel control fields

bool CKVX3Card::SetFrameBufferQuarterSizeMode(KVX3Channel channel, bool quarterSize)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, storeControl(channel, 0x800, 11), quarterSize);
}

bool CKVX3Card::GetFrameBufferQuarterSizeMode(KVX3Channel channel, bool& quarterSize)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, storeControl(channel, 0x800, 11), quarterSize);
}

bool CKVX3Card::SetFrameBufferQuality(KVX3Channel channel, uint32_t quality)
{
    if (IS_CHANNEL_INVALID(channel) || quality > 7)
        return false;
    // The three-bit quality is split: its lowest bit goes to register bit 17 and the upper two to
    // bits 25 and 26. Quality 6 writes 0 and then 3, and the getter rebuilds it as 0 + 2 * 3.
    return KVX3WriteField(*this, storeControl(channel, 0x20000, 17), quality & 1) &&
           KVX3WriteField(*this, storeControl(channel, 0x6000000, 25), (quality >> 1) & 3);
}

bool CKVX3Card::GetFrameBufferQuality(KVX3Channel channel, uint32_t& quality)
{
    // The caller finds 5 here whenever the call returns false, since the real value is assigned
    // only after both reads succeed.
    quality = 5;
    uint32_t low = 0, high = 0;
    if (IS_CHANNEL_INVALID(channel) || !KVX3ReadField(*this, storeControl(channel, 0x20000, 17), low) ||
        !KVX3ReadField(*this, storeControl(channel, 0x6000000, 25), high))
        return false;
    quality = low + 2 * high;
    return true;
}

bool CKVX3Card::SetEncodeAsPSF(KVX3Channel channel, uint32_t encodeAsPsf)
{
    // The argument is an integer for a one-bit field, so values above 1 are refused before the
    // mask could cut them down.
    return !IS_CHANNEL_INVALID(channel) && encodeAsPsf <= 1 &&
           KVX3WriteField(*this, storeControl(channel, 0x40000, 18), encodeAsPsf);
}

bool CKVX3Card::GetEncodeAsPSF(KVX3Channel channel, uint32_t& encodeAsPsf)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, storeControl(channel, 0x40000, 18), encodeAsPsf);
}

bool CKVX3Card::SetFrameBufferOrientation(KVX3Channel channel, uint32_t orientation)
{
    // The widget has a fixed orientation of 0. Setting that succeeds without a write, and the
    // getter reports it without a read.
    if (IsMultiRasterWidgetChannel(channel))
        return orientation == 0;
    return !IS_CHANNEL_INVALID(channel) && orientation <= 1 &&
           KVX3WriteField(*this, storeControl(channel, 0x400, 10), orientation);
}

bool CKVX3Card::GetFrameBufferOrientation(KVX3Channel channel, uint32_t& orientation)
{
    if (IsMultiRasterWidgetChannel(channel))
    {
        orientation = 0;
        return true;
    }
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, storeControl(channel, 0x400, 10), orientation);
}

bool CKVX3Card::SetVANCShiftMode(KVX3Channel channel, KVX3VANCDataShiftMode mode)
{
    if (IsMultiRasterWidgetChannel(channel))
        return uint32_t(mode) == 0;
    if (IS_CHANNEL_INVALID(channel) || uint32_t(mode) > 1)
        return false;
    // The message is sent before the write, so its presence in the log does not prove that the
    // register changed.
    KVX3CardReport(*this, ORVU_DebugSeverity_Info, "SetVANCShiftMode",
                   "'" + GetDisplayName() + "' Ch" + std::to_string(uint32_t(channel) + 1) + ": Vanc data shift " +
                       (mode ? "enabled" : "disabled"));
    return KVX3WriteField(*this, storeControl(channel, 0x80000000, 31), uint32_t(mode));
}

bool CKVX3Card::SetVANCShiftMode(const KVX3ChannelSet& channels, KVX3VANCDataShiftMode mode)
{
    return KVX3ForEachInSet(channels, [&](KVX3Channel ch) { return SetVANCShiftMode(ch, mode); });
}

bool CKVX3Card::GetVANCShiftMode(KVX3Channel channel, KVX3VANCDataShiftMode& mode)
{
    if (IsMultiRasterWidgetChannel(channel))
    {
        mode = KVX3VANCDataShiftMode(0);
        return true;
    }
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, storeControl(channel, 0x80000000, 31), mode);
}

bool CKVX3Card::SetPulldownMode(KVX3Channel channel, bool enable)
{
    // Channel 2 has its own register, 166. Every other valid channel maps to 165, so a change made
    // through one of them is seen by the rest.
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3WriteField(*this, {channel == KVX3_CHANNEL2 ? 166u : 165u, 0x4, 2}, enable);
}

bool CKVX3Card::GetPulldownMode(KVX3Channel channel, bool& enabled)
{
    return !IS_CHANNEL_INVALID(channel) &&
           KVX3ReadFieldAs(*this, {channel == KVX3_CHANNEL2 ? 166u : 165u, 0x4, 2}, enabled);
}

bool CKVX3Card::SetVideoLimiting(KVX3VideoLimiting limiting)
{
    // The field is two bits wide and could hold 3, but only 0 to 2 are accepted.
    if (uint32_t(limiting) > 2)
        return false;
    KVX3CardReport(*this, ORVU_DebugSeverity_Info, "SetVideoLimiting",
                   "'" + GetDisplayName() + "' set to " + KVX3VideoLimitingToString(limiting, false));
    // Register 9 is also the control register of the first mixer in the mixer code, so this write
    // has to stay masked to bits 11 and 12 to keep the mixer's settings.
    return KVX3WriteField(*this, {9, 0x1800, 11}, uint32_t(limiting));
}

bool CKVX3Card::GetVideoLimiting(KVX3VideoLimiting& limiting)
{
    return KVX3ReadFieldAs(*this, {9, 0x1800, 11}, limiting);
}

// ---- register write mode

bool CKVX3Card::GetRegisterWriteMode(KVX3RegisterWriteMode& mode, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    // With multi-format active each channel has a write mode in its own format register. Otherwise
    // one mode in register 0 answers for any valid channel.
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    return KVX3ReadFieldAs(*this, {reg, kStoreWriteModeMask, kStoreWriteModeShift}, mode);
}

bool CKVX3Card::SetRegisterWriteMode(KVX3RegisterWriteMode mode, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel) || uint32_t(mode) > uint32_t(KVX3_REGWRITE_IMMEDIATE))
        return false;
    // While multi-format is active, only the given channel's register is changed.
    if (IsMultiFormatActive())
        return KVX3WriteField(*this, {kKVX3ChannelFormatRegs[channel], kStoreWriteModeMask, kStoreWriteModeShift},
                              uint32_t(mode));
    if (!KVX3DeviceCanDoMultiFormat(_boardID))
        return KVX3WriteField(*this, {0, kStoreWriteModeMask, kStoreWriteModeShift}, uint32_t(mode));
    // The device can do multi-format but is not using it now, so the same mode is written to the
    // format register of each frame store, whichever channel was passed. The count is capped at
    // eight, and the first failed write ends the loop with the earlier registers already changed.
    const uint32_t stores = KVX3DeviceGetNumFrameStores(GetDeviceID());
    for (uint32_t i = 0; i < stores && i < 8; ++i)
        if (!KVX3WriteField(*this, {kKVX3ChannelFormatRegs[i], kStoreWriteModeMask, kStoreWriteModeShift},
                            uint32_t(mode)))
            return false;
    return true;
}

// ---- small readers

bool CKVX3Card::HasCanConnectROM()
{
    uint32_t bit = 0;
    // A failed read gives the same answer as a clear bit, so false does not tell the two apart.
    return KVX3ReadField(*this, {67, 0x1, 0}, bit) && bit != 0;
}

bool CKVX3Card::ReadLineCount(uint32_t& lineCount)
{
    return ReadRegister(18, lineCount);
}

bool CKVX3Card::ReadFlashProgramControl(uint32_t& value)
{
    return ReadRegister(17, value);
}

bool CKVX3Card::GetPCIDeviceID(uint32_t& pciDeviceID)
{
    return ReadRegister(10371, pciDeviceID);
}

bool CKVX3Card::IsXilinxProgrammed()
{
    uint32_t value = 0;
    // Bit 9 of the flash control register carries the programmed state. A failed read is reported
    // as not programmed.
    return ReadFlashProgramControl(value) && (value & 0x200);
}
