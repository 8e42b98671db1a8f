// Frame stores: the multi-raster channel, the largest pixel format in use, the frame size and
// count the hardware holds, and the register write mode of the format registers.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"

namespace {

constexpr uint32_t kStoreCh1Control = 1;
constexpr uint32_t kStoreMultiRasterPresence = 5959;
constexpr uint32_t kStoreWriteModeMask = 0x300000, kStoreWriteModeShift = 20;

}  // namespace

bool CKVX3Card::HasMultiRasterWidget()
{
    if (!KVX3DeviceCanDoHDMIMultiView(_boardID))
        return false;
    uint32_t present = 0;
    return KVX3ReadField(*this, {kStoreMultiRasterPresence, 0x7, 0}, present) && present != 0;
}

bool CKVX3Card::IsMultiRasterWidgetChannel(KVX3Channel channel)
{
    return HasMultiRasterWidget() && uint32_t(channel) == KVX3DeviceGetNumVideoChannels(GetDeviceID());
}

bool CKVX3Card::GetLargestFrameBufferFormatInUse(KVX3FrameBufferFormat& format)
{
    KVX3FrameBufferFormat first = KVX3_FBF_INVALID, second = KVX3_FBF_8BIT_YCBCR;
    if (!GetFrameBufferFormat(KVX3_CHANNEL1, first))
        return false;
    if (!GetFrameBufferFormat(KVX3_CHANNEL2, second) && KVX3DeviceGetNumVideoChannels(_boardID) > 1)
        return false;
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    if (!GetFrameGeometry(geometry, KVX3_CHANNEL1))
        return false;
    format = KVX3DeviceGetFrameBufferSize(_boardID, geometry, first) <
                     KVX3DeviceGetFrameBufferSize(_boardID, geometry, second)
                 ? second
                 : first;
    return true;
}

bool CKVX3Card::GetFBSizeAndCountFromHW(uint32_t* size, uint32_t* count)
{
    if (!IsBufferSizeSetBySW())
        return false;
    uint32_t control = 0;
    if (!ReadRegister(kStoreCh1Control, control))
        return false;
    const uint32_t code = (control >> 20) & 3;
    const uint32_t frames = KVX3DeviceGetNumberFrameBuffers(_boardID);
    uint32_t bytes = 0x200000u << code;
    uint32_t number = code == 3 ? frames / 2 : frames * (4u >> code);
    KVX3FrameGeometry geometry = KVX3_FG_INVALID;
    GetFrameGeometry(geometry, KVX3_CHANNEL1);
    if (geometry == KVX3_FG_4x1920x1080 || geometry == KVX3_FG_4x2048x1080)
    {
        // Each pointer given gets its own quad step.
        bytes *= 4;
        number /= 4;
    }
    if (size)
        *size = bytes;
    if (count)
        *count = number;
    return true;
}

bool CKVX3Card::GetRegisterWriteMode(KVX3RegisterWriteMode& mode, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t reg = IsMultiFormatActive() ? kKVX3ChannelFormatRegs[channel] : 0;
    return KVX3ReadFieldAs(*this, {reg, kStoreWriteModeMask, kStoreWriteModeShift}, mode);
}

bool CKVX3Card::SetRegisterWriteMode(KVX3RegisterWriteMode mode, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel) || uint32_t(mode) > uint32_t(KVX3_REGWRITE_IMMEDIATE))
        return false;
    if (IsMultiFormatActive())
        return KVX3WriteField(*this, {kKVX3ChannelFormatRegs[channel], kStoreWriteModeMask, kStoreWriteModeShift},
                              uint32_t(mode));
    if (!KVX3DeviceCanDoMultiFormat(_boardID))
        return KVX3WriteField(*this, {0, kStoreWriteModeMask, kStoreWriteModeShift}, uint32_t(mode));
    const uint32_t stores = KVX3DeviceGetNumFrameStores(GetDeviceID());
    for (uint32_t i = 0; i < stores && i < 8; ++i)
        if (!KVX3WriteField(*this, {kKVX3ChannelFormatRegs[i], kStoreWriteModeMask, kStoreWriteModeShift},
                            uint32_t(mode)))
            return false;
    return true;
}

bool CKVX3Card::ReadLineCount(uint32_t& lineCount)
{
    return ReadRegister(18, lineCount);
}
