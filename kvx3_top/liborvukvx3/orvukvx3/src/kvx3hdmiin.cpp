// HDMI input status of the card: what the receivers detect (lock, protocol, colour, range,
// depth, audio channel count, InfoFrame colorimetry, Dolby Vision and HDR mastering metadata)
// and the few receiver controls. The input count and the HDMI version come from the model
// recorded when the card was opened.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3hdmi.h"
#include "kvx3regfield.h"
#include "kvx3utilshdr.h"


namespace {

enum : uint32_t
{
    kHdmiInSingleStatus = 126,
    kHdmiInSingleControl = 127,
    kHdmiInDeviceTwoBitLock = 0x10266401,     // lock needs bits 0 and 1
    kHdmiInDeviceOwnSwapControl = 0x10767400, // 3/4 swap in the input's own control register
};

struct HdmiInPair
{
    uint32_t status;
    uint32_t control;
};

// Inputs 1-4 of a model with several HDMI inputs.
constexpr HdmiInPair kHdmiInPairs[] = {{7445, 7446}, {9493, 9494}, {11283, 11284}, {12307, 12308}};
constexpr uint32_t kHdmiInPairCount = sizeof kHdmiInPairs / sizeof kHdmiInPairs[0];

// Status-register fields.
constexpr KVX3RegField kHdmiInColor = {0, 1u << 2, 2};
constexpr KVX3RegField kHdmiInDepthV1 = {0, 1u << 3, 3};
constexpr uint32_t kHdmiInProtocolBit = 27;
constexpr uint32_t kHdmiInTwoChannelAudioBit = 12;  // of register 126
// Control-register fields.
constexpr KVX3RegField kHdmiInDepth = {0, 0x3u << 12, 12};
constexpr KVX3RegField kHdmiInVideoRange = {0, 1u << 31, 31};
constexpr KVX3RegField kHdmiInSwap34 = {0, 1u << 5, 5};
// Settings of the single-input control register 127.
constexpr KVX3RegField kHdmiInRangeSetting = {kHdmiInSingleControl, 1u << 28, 28};
constexpr KVX3RegField kHdmiInColorSpaceSetting = {kHdmiInSingleControl, 0x3u << 4, 4};
constexpr KVX3RegField kHdmiInSRCOff = {kHdmiInSingleControl, 1u << 4, 4};

// Driver-held InfoFrame registers of inputs 1 and 2: AVI info, DRM info, then six words of
// mastering metadata (two 16-bit values each, low half first).
struct HdmiInInfoRegs
{
    uint32_t avi;
    uint32_t drm;
    uint32_t data;
};
constexpr HdmiInInfoRegs kHdmiInInfo[] = {{10624, 10625, 10626}, {10632, 10633, 10634}};
constexpr uint32_t kHdmiInInfoCount = sizeof kHdmiInInfo / sizeof kHdmiInInfo[0];
constexpr KVX3RegField kHdmiInColorimetry = {0, 0xF, 0};
constexpr KVX3RegField kHdmiInDolbyVision = {0, 1u << 4, 4};

constexpr KVX3RegField HdmiInAt(uint32_t reg, KVX3RegField field)
{
    return {reg, field.mask, field.shift};
}

constexpr bool HdmiInFits(const KVX3RegField& field, uint32_t value)
{
    return value <= (field.mask >> field.shift);
}

}  // namespace

bool KVX3HDMIInputRegister(uint32_t numInputs, uint32_t channel, bool control, uint32_t& reg)
{
    reg = 0;
    if (numInputs == 0 || channel >= numInputs)
        return false;
    if (numInputs == 1)
    {
        reg = control ? kHdmiInSingleControl : kHdmiInSingleStatus;
        return true;
    }
    if (channel >= kHdmiInPairCount)
        return false;
    reg = control ? kHdmiInPairs[channel].control : kHdmiInPairs[channel].status;
    return true;
}

bool KVX3HDMIInputLocked(uint32_t deviceID, uint32_t status)
{
    const uint32_t lockBits = deviceID == kHdmiInDeviceTwoBitLock ? 0x3 : 0x1;
    return (status & lockBits) == lockBits;
}

bool CKVX3Card::GetHDMIInputStatusRegNum(uint32_t& registerNumber, KVX3Channel channel, bool control)
{
    return KVX3HDMIInputRegister(KVX3DeviceGetNumHDMIVideoInputs(_boardID), channel, control, registerNumber);
}

bool CKVX3Card::GetHDMIInputStatus(uint32_t& value, KVX3Channel channel, bool control)
{
    uint32_t reg = 0;
    if (!GetHDMIInputStatusRegNum(reg, channel, control))
        return false;
    return ReadRegister(reg, value);
}

bool CKVX3Card::GetHDMIInProtocol(KVX3HDMIProtocol& protocol, KVX3Channel channel)
{
    protocol = KVX3_INVALID_HDMI_PROTOCOL;
    uint32_t status = 0;
    if (!GetHDMIInputStatus(status, channel, false))
        return false;
    protocol = KVX3HDMIProtocol((status >> kHdmiInProtocolBit) & 1);
    return true;
}

bool CKVX3Card::GetHDMIInIsLocked(bool& isLocked, KVX3Channel channel)
{
    isLocked = false;
    uint32_t status = 0;
    if (!GetHDMIInputStatus(status, channel, false))
        return false;
    isLocked = KVX3HDMIInputLocked(_boardID, status);
    return true;
}

namespace {

// A field of the input's status or control register, where with one input registers 126 and
// 127 serve whatever the channel.
template <typename T>
bool HdmiInReadAnyChannel(CKVX3Card& card, KVX3DeviceID id, KVX3Channel channel, bool control,
                          const KVX3RegField& field, T& out)
{
    const uint32_t inputs = KVX3DeviceGetNumHDMIVideoInputs(id);
    uint32_t reg = control ? kHdmiInSingleControl : kHdmiInSingleStatus;
    if (inputs == 0 || (inputs > 1 && !KVX3HDMIInputRegister(inputs, channel, control, reg)))
        return false;
    return KVX3ReadFieldAs(card, HdmiInAt(reg, field), out);
}

}  // namespace

bool CKVX3Card::GetHDMIInputColor(KVX3WEXELHDMIColorSpace& colorSpace, KVX3Channel channel)
{
    return HdmiInReadAnyChannel(*this, _boardID, channel, false, kHdmiInColor, colorSpace);
}

bool CKVX3Card::GetHDMIInVideoRange(KVX3HDMIRange& range, KVX3Channel channel)
{
    return HdmiInReadAnyChannel(*this, _boardID, channel, true, kHdmiInVideoRange, range);
}

// Version 1 receivers report 8 or 10 bits in the status register, later ones the depth code in
// the control register; code 3 is no depth.
bool CKVX3Card::GetHDMIInBitDepth(KVX3HDMIBitDepth& bitDepth, KVX3Channel channel)
{
    bitDepth = KVX3_INVALID_HDMI_BITDEPTH;
    const bool v1 = KVX3DeviceGetHDMIVersion(_boardID) == 1;
    uint32_t word = 0;
    if (!GetHDMIInputStatus(word, channel, !v1))
        return false;
    const KVX3RegField& f = v1 ? kHdmiInDepthV1 : kHdmiInDepth;
    bitDepth = KVX3HDMIBitDepth((word & f.mask) >> f.shift);
    return bitDepth <= KVX3_HDMI12Bit;
}

// The receiver takes its depth from the source: there is nothing to set.
bool CKVX3Card::SetHDMIInBitDepth(KVX3HDMIBitDepth, KVX3Channel)
{
    return false;
}

namespace {

// The settings of register 127 exist for the first input of a model with inputs. Values that do
// not fit their field are refused rather than cut to another value's code.
bool HdmiInSetSetting(CKVX3Card& card, KVX3DeviceID id, KVX3Channel channel, const KVX3RegField& field,
                      uint32_t value)
{
    if (channel != KVX3_CHANNEL1 || KVX3DeviceGetNumHDMIVideoInputs(id) == 0 || !HdmiInFits(field, value))
        return false;
    return KVX3WriteField(card, field, value);
}

template <typename T>
bool HdmiInGetSetting(CKVX3Card& card, KVX3DeviceID id, KVX3Channel channel, const KVX3RegField& field, T& out)
{
    if (channel != KVX3_CHANNEL1 || KVX3DeviceGetNumHDMIVideoInputs(id) == 0)
        return false;
    return KVX3ReadFieldAs(card, field, out);
}

}  // namespace

bool CKVX3Card::SetHDMIInputRange(KVX3HDMIRange range, KVX3Channel channel)
{
    return HdmiInSetSetting(*this, _boardID, channel, kHdmiInRangeSetting, range);
}

bool CKVX3Card::GetHDMIInputRange(KVX3HDMIRange& range, KVX3Channel channel)
{
    return HdmiInGetSetting(*this, _boardID, channel, kHdmiInRangeSetting, range);
}

bool CKVX3Card::SetHDMIInColorSpace(KVX3HDMIColorSpace colorSpace, KVX3Channel channel)
{
    return HdmiInSetSetting(*this, _boardID, channel, kHdmiInColorSpaceSetting, colorSpace);
}

bool CKVX3Card::GetHDMIInColorSpace(KVX3HDMIColorSpace& colorSpace, KVX3Channel channel)
{
    return HdmiInGetSetting(*this, _boardID, channel, kHdmiInColorSpaceSetting, colorSpace);
}

// The converter's bit is an "off" bit.
bool CKVX3Card::SetHDMIInAudioSampleRateConverterEnable(bool enable, KVX3Channel channel)
{
    if (channel != KVX3_CHANNEL1)
        return false;
    return KVX3WriteField(*this, kHdmiInSRCOff, enable ? 0 : 1);
}

bool CKVX3Card::GetHDMIInAudioSampleRateConverterEnable(bool& enabled, KVX3Channel channel)
{
    uint32_t off = 0;
    if (channel != KVX3_CHANNEL1 || !KVX3ReadField(*this, kHdmiInSRCOff, off))
        return false;
    enabled = off == 0;
    return true;
}

bool CKVX3Card::GetHDMIInputAudioChannels(KVX3HDMIAudioChannels& channels, KVX3Channel channel)
{
    channels = KVX3_INVALID_HDMI_AUDIO_CHANNELS;
    uint32_t status = 0;
    if (channel != KVX3_CHANNEL1 || !ReadRegister(kHdmiInSingleStatus, status))
        return false;
    channels = (status >> kHdmiInTwoChannelAudioBit) & 1 ? KVX3_HDMIAudio2Channels : KVX3_HDMIAudio8Channels;
    return true;
}

namespace {

// Where the input's 3/4 swap bit is: register 127, or on one device the input's own control
// register. False for a channel that is not one of the model's inputs.
bool HdmiInSwapField(KVX3DeviceID id, KVX3Channel channel, KVX3RegField& field)
{
    uint32_t control = 0;
    if (!KVX3HDMIInputRegister(KVX3DeviceGetNumHDMIVideoInputs(id), channel, true, control))
        return false;
    field = HdmiInAt(uint32_t(id) == kHdmiInDeviceOwnSwapControl ? control : kHdmiInSingleControl, kHdmiInSwap34);
    return true;
}

}  // namespace

bool CKVX3Card::SetHDMIInAudioChannel34Swap(bool swap, KVX3Channel channel)
{
    KVX3RegField field{};
    if (!HdmiInSwapField(_boardID, channel, field))
        return false;
    return KVX3WriteField(*this, field, swap ? 1 : 0);
}

bool CKVX3Card::GetHDMIInAudioChannel34Swap(bool& swapped, KVX3Channel channel)
{
    swapped = false;
    KVX3RegField field{};
    return HdmiInSwapField(_boardID, channel, field) && KVX3ReadFieldAs(*this, field, swapped);
}

bool CKVX3Card::GetHDMIInColorimetry(KVX3HDMIColorimetry& colorimetry, KVX3Channel channel)
{
    colorimetry = KVX3_HDMIColorimetryNoData;
    if (uint32_t(channel) >= kHdmiInInfoCount)
        return false;
    return KVX3ReadFieldAs(*this, HdmiInAt(kHdmiInInfo[channel].avi, kHdmiInColorimetry), colorimetry);
}

bool CKVX3Card::GetHDMIInDolbyVision(bool& isDolbyVision, KVX3Channel channel)
{
    isDolbyVision = false;
    if (uint32_t(channel) >= kHdmiInInfoCount)
        return false;
    return KVX3ReadFieldAs(*this, HdmiInAt(kHdmiInInfo[channel].avi, kHdmiInDolbyVision), isDolbyVision);
}

// The DRM InfoFrame's metadata. Absent metadata or any failed read gives false with the record
// cleared, so a half-read record is never taken for the source's.
bool CKVX3Card::GetHDMIInDynamicRange(HDRRegValues& values, KVX3Channel channel)
{
    values = HDRRegValues{};
    if (uint32_t(channel) >= kHdmiInInfoCount)
        return false;
    const HdmiInInfoRegs& regs = kHdmiInInfo[channel];
    uint32_t info = 0;
    if (!ReadRegister(regs.drm, info) || (info & 1) == 0)
        return false;
    HDRRegValues read{};
    read.electroOpticalTransferFunction = uint8_t((info >> 8) & 0xF);
    read.staticMetadataDescriptorID = uint8_t((info >> 12) & 0xF);
    uint16_t* const halves[] = {&read.greenPrimaryX, &read.greenPrimaryY, &read.bluePrimaryX,
                                &read.bluePrimaryY, &read.redPrimaryX, &read.redPrimaryY,
                                &read.whitePointX, &read.whitePointY, &read.maxMasteringLuminance,
                                &read.minMasteringLuminance, &read.maxContentLightLevel,
                                &read.maxFrameAverageLightLevel};
    for (uint32_t i = 0; i < 6; ++i)
    {
        uint32_t word = 0;
        if (!ReadRegister(regs.data + i, word))
            return false;
        *halves[2 * i] = uint16_t(word & 0xFFFF);
        *halves[2 * i + 1] = uint16_t(word >> 16);
    }
    values = read;
    return true;
}

bool CKVX3Card::GetHDMIInDynamicRange(HDRFloatValues& values, KVX3Channel channel)
{
    values = HDRFloatValues{};
    HDRRegValues regs{};
    if (!GetHDMIInDynamicRange(regs, channel))
        return false;
    return convertHDRRegisterToFloatValues(regs, values);
}
