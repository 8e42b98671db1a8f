// Reference and timecode: the genlock and frame-pulse reference sources, the RP188 registers
// of each channel and the analog LTC inputs and outputs.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3failedaccess.h"
#include "kvx3regfield.h"

namespace {

constexpr uint32_t kRefControl2 = 267, kRefControl3 = 108;
// Register 233 holds input presence in bits 0 and 8, input clock channels in bits 1-3 and 9-11,
// and output clock channels in bits 16-18 and 20-22.
constexpr uint32_t kRefLtcStatus = 233, kRefVornSelect = 95;

// Sources 8-18: select code, bank bit (267 bit 0), PTP bit (267 bit 1).
struct RefEncoding
{
    uint32_t code, bank, ptp;
};
// Indexed by source - 8, so a source above 18 needs a new row here. Sources 12 and 13 share code 4
// in bank 1 and differ only in the PTP bit; the last three rows use bank 0 with codes 4, 6 and 7.
constexpr RefEncoding kRefHighSources[11] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 1}, {4, 1, 0},
                                             {5, 1, 1}, {5, 1, 0}, {4, 0, 0}, {6, 0, 0}, {7, 0, 0}};

// Each of these registers packs four things: the DBB byte in bits 0-7, the bypass source in 21-22,
// the bypass switch in 23 and the source filter in 24-31.
constexpr KVX3ChannelRegTable kRefRP188DBBRegs = {29, 64, 268, 273, 342, 418, 427, 436, 0};
constexpr KVX3ChannelRegTable kRefRP188LowRegs = {30, 65, 269, 274, 340, 416, 425, 434, 0};
constexpr KVX3ChannelRegTable kRefRP188HighRegs = {31, 66, 270, 275, 341, 417, 426, 435, 0};
// Channels 1 and 2 keep their mode bit in register 0, the others in register 267. Read this table
// together with the bit table below, entry by entry.
constexpr KVX3ChannelRegTable kRefRP188ModeRegs = {0, 0, 267, 267, 267, 267, 267, 267, 0};
constexpr KVX3ChannelRegTable kRefRP188ModeBits = {28, 29, 28, 29, 30, 31, 26, 27, 0};
// The hardware code swaps the middle two outputs of each group of four: output index 1 is code 2
// and index 2 is code 1. The swap is its own inverse, so both tables hold the same pattern.
constexpr uint32_t kRefSDIOutToRP188Input[9] = {0, 2, 1, 3, 0, 2, 1, 3, 0};
constexpr uint32_t kRefRP188InputToSDIOut[4] = {0, 2, 1, 3};

KVX3RegField refBit(uint32_t reg, uint32_t bit)
{
    return KVX3RegField{reg, 1u << bit, bit};
}

// Only these boards have the bank bit; elsewhere it is neither written nor read.
bool refBanked(CKVX3Card& card)
{
    return card.GetNumSupported(kDeviceGetNumVideoChannels) > 4 || card.IsIPDevice();
}

bool refChannelOk(CKVX3Card& card, KVX3Channel channel)
{
    return !card.IS_CHANNEL_INVALID(channel);
}

// Indexes the table without a check, so callers test refChannelOk first and rely on && or || to
// stop before this call.
KVX3RegField refDBB(KVX3Channel channel, uint32_t mask, uint32_t shift)
{
    return KVX3RegField{kRefRP188DBBRegs[channel], mask, shift};
}

// LTC timecode register pair of an analog LTC port.
uint32_t refLtcLow(uint16_t index)
{
    // The high word sits in the next register, giving 112/113 for the first port and 254/255 for
    // the second. Any index above 0 maps to 254, so callers must limit the index beforehand.
    return index == 0 ? 112 : 254;
}

// A clock channel field holds the channel minus one (mod 8), so channel 1 is stored as 7.
uint32_t refClockField(KVX3Channel channel)
{
    // Channel 3 (value 2) gives 9 & 7 = 1. refClockChannel undoes it: a stored 7 becomes 8 & 7 =
    // 0, channel 1.
    return (uint32_t(channel) + 7) & 7;
}

KVX3Channel refClockChannel(uint32_t field)
{
    return KVX3Channel((field + 1) & 7);
}

}  // namespace

// Splits the source into a three-bit code in register 0 plus the bank and PTP bits of register
// 267. With keepFramePulseSelect false, a separately selected frame pulse reference is switched
// off too.
bool CKVX3Card::SetReference(KVX3ReferenceSource source, bool keepFramePulseSelect)
{
    if (uint32_t(source) >= uint32_t(KVX3_NUM_REFERENCE_INPUTS))
        return false;
    // Opened before the first register access so that it also catches failures in the helper calls
    // below, whose results are not checked.
    KVX3FailedAccessScope failures;
    const KVX3DeviceID id = GetDeviceID();
    // On these boards the LTC input uses the reference connector, so it is turned off before that
    // connector serves as the external reference.
    if (source == KVX3_REFERENCE_EXTERNAL && IsSupported(kDeviceCanDoLTCInOnRefPort))
        SetLTCInputEnable(false);
    if (!keepFramePulseSelect && KVX3DeviceCanDoFramePulseSelect(id))
        EnableFramePulseReference(false);
    // Sources 0 to 7 are their own code with both extra bits 0. The zeros are still written, which
    // clears a bank or PTP bit left by an earlier high source.
    RefEncoding encoding{uint32_t(source), 0, 0};
    if (uint32_t(source) >= 8)
        encoding = kRefHighSources[uint32_t(source) - 8];
    if (IsIPDevice())
        KVX3WriteField(*this, refBit(kRefControl2, 1), encoding.ptp);
    if (refBanked(*this))
        KVX3WriteField(*this, refBit(kRefControl2, 0), encoding.bank);
    const bool written = KVX3WriteField(*this, {0, 0x1C00, 10}, encoding.code);
    // Every step's write counts, not only the last one.
    return written && !failures.anyFailed();
}

bool CKVX3Card::GetReference(KVX3ReferenceSource& source)
{
    uint32_t code = 0;
    const bool ok = KVX3ReadField(*this, {0, 0x1C00, 10}, code);
    if (ok)
        source = KVX3ReferenceSource(code);
    code = uint32_t(source);
    if (refBanked(*this))
    {
        uint32_t bank = 0, ptp = 0;
        if (KVX3ReadField(*this, refBit(kRefControl2, 0), bank) && bank)
        {
            // In bank 1, codes 0 to 3 are sources 8 to 11.
            if (code <= 3)
            {
                source = KVX3ReferenceSource(8 + code);
                return ok;
            }
            if (code == 4 || code == 5)
            {
                if (IsIPDevice())
                    KVX3ReadField(*this, refBit(kRefControl2, 1), ptp);
                // PTP selects the lower source of each pair: code 4 gives 12 with the bit and 13
                // without, code 5 gives 14 or 15. Boards that are not IP devices skip the read, so
                // they get 13 or 15.
                source = KVX3ReferenceSource((code == 4 ? 12 : 14) + (ptp ? 0 : 1));
                return ok;
            }
        }
    }
    // On this device codes 4, 6 and 7 stand for HDMI inputs, the same codes as the last three rows
    // of kRefHighSources.
    if (uint32_t(GetDeviceID()) == 0x10767400)
    {
        if (code == 6)
            source = KVX3_REFERENCE_HDMI_INPUT3;
        else if (code == 7)
            source = KVX3_REFERENCE_HDMI_INPUT4;
        else if (code == 4)
            source = KVX3_REFERENCE_HDMI_INPUT2;
    }
    return ok;
}

bool CKVX3Card::EnableFramePulseReference(bool enable)
{
    return KVX3DeviceCanDoFramePulseSelect(_boardID) && KVX3WriteField(*this, refBit(kRefControl3, 6), enable);
}

bool CKVX3Card::GetEnableFramePulseReference(bool& enabled)
{
    if (!KVX3DeviceCanDoFramePulseSelect(_boardID))
        return false;
    uint32_t value = 0;
    const bool ok = KVX3ReadField(*this, refBit(kRefControl3, 6), value);
    enabled = value != 0;
    return ok;
}

bool CKVX3Card::SetFramePulseReference(KVX3ReferenceSource source)
{
    // The source number goes unencoded into a four-bit field, with no bank bit, hence the limit of
    // 15.
    return KVX3DeviceCanDoFramePulseSelect(_boardID) && uint32_t(source) <= 15 &&
           KVX3WriteField(*this, {kRefControl3, 0xF00, 8}, uint32_t(source));
}

bool CKVX3Card::GetFramePulseReference(KVX3ReferenceSource& source)
{
    if (!KVX3DeviceCanDoFramePulseSelect(_boardID))
        return false;
    uint32_t value = 0;
    const bool ok = KVX3ReadField(*this, {kRefControl3, 0xF00, 8}, value);
    source = KVX3ReferenceSource(value);
    return ok;
}

// ---- RP188

bool CKVX3Card::SetRP188Mode(KVX3Channel channel, uint32_t mode)
{
    return refChannelOk(*this, channel) && mode <= 1 &&
           KVX3WriteField(*this, refBit(kRefRP188ModeRegs[channel], kRefRP188ModeBits[channel]), mode);
}

bool CKVX3Card::GetRP188Mode(KVX3Channel channel, uint32_t& mode)
{
    if (!refChannelOk(*this, channel))
        return false;
    if (KVX3ReadField(*this, refBit(kRefRP188ModeRegs[channel], kRefRP188ModeBits[channel]), mode))
        return true;
    // Mode 2 marks a failed read, as the bit itself can only give 0 or 1. An invalid channel
    // leaves mode untouched.
    mode = 2;
    return false;
}

bool CKVX3Card::SetRP188Data(KVX3Channel channel, const KVX3_RP188& data)
{
    // A timecode with all three words at all ones is refused and nothing is written.
    if (!refChannelOk(*this, channel) || (data.fDBB == 0xFFFFFFFF && data.fLo == 0xFFFFFFFF && data.fHi == 0xFFFFFFFF))
        return false;
    // Only the low byte of the DBB register is written, which keeps the filter and bypass settings
    // beside it. The words are separate writes, so a failure can leave the timecode partly
    // updated.
    return KVX3WriteField(*this, refDBB(channel, 0xFF, 0), data.fDBB) &&
           WriteRegister(kRefRP188LowRegs[channel], data.fLo) && WriteRegister(kRefRP188HighRegs[channel], data.fHi);
}

bool CKVX3Card::GetRP188Data(KVX3Channel channel, KVX3_RP188& data)
{
    data = KVX3_RP188();
    if (!refChannelOk(*this, channel))
        return false;
    return KVX3ReadField(*this, refDBB(channel, 0xFF, 0), data.fDBB) &&
           ReadRegister(kRefRP188LowRegs[channel], data.fLo) && ReadRegister(kRefRP188HighRegs[channel], data.fHi);
}

bool CKVX3Card::SetRP188SourceFilter(KVX3Channel channel, uint16_t filter)
{
    // The parameter is 16 bits wide but the field has 8, so larger values are rejected.
    return refChannelOk(*this, channel) && filter <= 0xFF &&
           KVX3WriteField(*this, refDBB(channel, 0xFF000000, 24), filter);
}

bool CKVX3Card::GetRP188SourceFilter(KVX3Channel channel, uint16_t& filter)
{
    return refChannelOk(*this, channel) && KVX3ReadFieldAs(*this, refDBB(channel, 0xFF000000, 24), filter);
}

bool CKVX3Card::EnableRP188Bypass(KVX3Channel channel)
{
    return refChannelOk(*this, channel) && KVX3WriteField(*this, refDBB(channel, 0x800000, 23), 1);
}

bool CKVX3Card::DisableRP188Bypass(KVX3Channel channel)
{
    return refChannelOk(*this, channel) && KVX3WriteField(*this, refDBB(channel, 0x800000, 23), 0);
}

bool CKVX3Card::IsRP188BypassEnabled(KVX3Channel channel, bool& enabled)
{
    return refChannelOk(*this, channel) && KVX3ReadFieldAs(*this, refDBB(channel, 0x800000, 23), enabled);
}

bool CKVX3Card::SetRP188BypassSource(KVX3Channel channel, uint16_t sdiOutput)
{
    // The output is a zero-based channel index into a nine-entry table, so it gets the same
    // validity test as a channel.
    if (!refChannelOk(*this, channel) || IS_CHANNEL_INVALID(KVX3Channel(sdiOutput)))
        return false;
    return KVX3WriteField(*this, refDBB(channel, 0x600000, 21), kRefSDIOutToRP188Input[sdiOutput]);
}

bool CKVX3Card::GetRP188BypassSource(KVX3Channel channel, uint16_t& sdiOutput)
{
    uint32_t code = 0;
    if (!refChannelOk(*this, channel) || !KVX3ReadField(*this, refDBB(channel, 0x600000, 21), code))
        return false;
    // The two-bit field names an output only within a group of four, and the channel decides which
    // group: channel 6 with code 1 gives 2 + 4 = 6, the seventh output.
    sdiOutput = uint16_t(kRefRP188InputToSDIOut[code & 3] + (uint32_t(channel) >= 4 ? 4 : 0));
    return true;
}

// ---- analog LTC

bool CKVX3Card::ReadAnalogLTCInput(uint16_t ltcInput, KVX3_RP188& timecode)
{
    timecode = KVX3_RP188();
    if (ltcInput >= GetNumSupported(kDeviceGetNumLTCInputs))
        return false;
    // These ports supply only the low and high words, so DBB is set to 0 once the port is known to
    // exist.
    timecode.fDBB = 0;
    return ReadRegister(refLtcLow(ltcInput), timecode.fLo) && ReadRegister(refLtcLow(ltcInput) + 1, timecode.fHi);
}

bool CKVX3Card::ReadAnalogLTCInput(uint16_t ltcInput, RP188_STRUCT& timecode)
{
    // Reading into a local first leaves the caller's timecode unchanged on failure.
    KVX3_RP188 read;
    if (!ReadAnalogLTCInput(ltcInput, read))
        return false;
    timecode.DBB = read.fDBB;
    timecode.Low = read.fLo;
    timecode.High = read.fHi;
    return true;
}

bool CKVX3Card::WriteAnalogLTCOutput(uint16_t ltcOutput, const KVX3_RP188& timecode)
{
    if (ltcOutput >= GetNumSupported(kDeviceGetNumLTCOutputs))
        return false;
    // The DBB word is not written; an LTC output has only the two timecode registers.
    return WriteRegister(refLtcLow(ltcOutput), timecode.fLo) && WriteRegister(refLtcLow(ltcOutput) + 1, timecode.fHi);
}

bool CKVX3Card::WriteAnalogLTCOutput(uint16_t ltcOutput, const RP188_STRUCT& timecode)
{
    return WriteAnalogLTCOutput(ltcOutput, KVX3_RP188(timecode.DBB, timecode.Low, timecode.High));
}

bool CKVX3Card::SetAnalogLTCInClockChannel(uint16_t ltcInput, KVX3Channel channel)
{
    if (ltcInput >= GetNumSupported(kDeviceGetNumLTCInputs) || IS_CHANNEL_INVALID(channel))
        return false;
    const uint32_t shift = ltcInput == 0 ? 1 : 9;
    // For the second input and channel 3 the field value is 1 at bit 9, which is 0x200 in the
    // register.
    return KVX3WriteField(*this, {kRefLtcStatus, 0x7u << shift, shift}, refClockField(channel));
}

bool CKVX3Card::GetAnalogLTCInClockChannel(uint16_t ltcInput, KVX3Channel& channel)
{
    uint32_t field = 0;
    const uint32_t shift = ltcInput == 0 ? 1 : 9;
    if (ltcInput >= GetNumSupported(kDeviceGetNumLTCInputs) ||
        !KVX3ReadField(*this, {kRefLtcStatus, 0x7u << shift, shift}, field))
        return false;
    channel = refClockChannel(field);
    return true;
}

// An output's clock channel can be set or read only in multi-format mode; otherwise both calls
// fail.
bool CKVX3Card::SetAnalogLTCOutClockChannel(uint16_t ltcOutput, KVX3Channel channel)
{
    bool multiFormat = false;
    if (ltcOutput >= GetNumSupported(kDeviceGetNumLTCOutputs) || IS_CHANNEL_INVALID(channel) ||
        !GetMultiFormatMode(multiFormat) || !multiFormat)
        return false;
    const uint32_t shift = ltcOutput == 0 ? 16 : 20;
    return KVX3WriteField(*this, {kRefLtcStatus, 0x7u << shift, shift}, refClockField(channel));
}

bool CKVX3Card::GetAnalogLTCOutClockChannel(uint16_t ltcOutput, KVX3Channel& channel)
{
    bool multiFormat = false;
    uint32_t field = 0;
    const uint32_t shift = ltcOutput == 0 ? 16 : 20;
    if (ltcOutput >= GetNumSupported(kDeviceGetNumLTCOutputs) || !GetMultiFormatMode(multiFormat) || !multiFormat ||
        !KVX3ReadField(*this, {kRefLtcStatus, 0x7u << shift, shift}, field))
        return false;
    channel = refClockChannel(field);
    return true;
}

bool CKVX3Card::SetLTCInputEnable(bool enable)
{
    // This device has the opposite polarity: its bits are 0 when the LTC input is on.
    // GetLTCInputEnable reverses the same way, so the two must change together.
    const uint32_t value = (uint32_t(GetDeviceID()) == 0x10402100) ? !enable : enable;
    return KVX3WriteField(*this, refBit(kRefVornSelect, 4), value) &&
           KVX3WriteField(*this, refBit(kRefVornSelect, 5), value);
}

bool CKVX3Card::GetLTCInputEnable(bool& enabled)
{
    uint32_t value = 0;
    // The setter writes bits 4 and 5 alike, so reading one of them is enough.
    if (!KVX3ReadField(*this, refBit(kRefVornSelect, 4), value))
        return false;
    enabled = (uint32_t(GetDeviceID()) == 0x10402100) ? value == 0 : value != 0;
    return true;
}

bool CKVX3Card::GetLTCInputPresent(bool& present, uint16_t ltcInput)
{
    if (ltcInput >= GetNumSupported(kDeviceGetNumLTCInputs))
        return false;
    uint32_t value = 0;
    if (ltcInput >= 1)
    {
        if (!KVX3ReadField(*this, refBit(kRefLtcStatus, 8), value))
            return false;
        present = value != 0;
        return true;
    }
    // The first input can be reported present in either of two registers. The result of this read
    // is not checked, because when it shows nothing the bit in register 233 decides both presence
    // and success.
    KVX3ReadField(*this, refBit(21, 17), value);
    present = value != 0;
    if (present)
        return true;
    if (!KVX3ReadField(*this, refBit(kRefLtcStatus, 0), value))
        return false;
    present = value != 0;
    return true;
}

bool CKVX3Card::SetLTCEmbeddedOutEnable(bool enable)
{
    return KVX3WriteField(*this, refBit(kRefVornSelect, 8), enable);
}

bool CKVX3Card::GetLTCEmbeddedOutEnable(bool& enabled)
{
    return KVX3ReadFieldAs(*this, refBit(kRefVornSelect, 8), enabled);
}
