// HDR signalling of the HDMI output: the enable and Dolby Vision flags, and the static
// metadata values. Each value lives in a driver-held virtual register that the driver's
// every-frame service carries to the transmitter; without that service the setter writes the
// transmitter's field as well.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3hdmi.h"
#include "kvx3regfield.h"

namespace {

// Two ranges are in use. Registers 330 to 336 belong to the transmitter and pack several values
// into one word, such as X in the low half and Y in the high half. Registers 10557 to 10571 are
// the driver-held ones and give each value a register of its own.
enum : uint32_t
{
    kHdrRegGreenPrimary = 330,
    kHdrRegBluePrimary = 331,
    kHdrRegRedPrimary = 332,
    kHdrRegWhitePoint = 333,
    kHdrRegMasteringLuminence = 334,
    kHdrRegLightLevel = 335,
    kHdrRegControl = 336,
    kHdrVRegColorimetryCh1 = 10557,
    kHdrVRegTransferCh1 = 10558,
    kHdrVRegLuminanceCh1 = 10559,
    kHdrVRegGreenXCh1 = 10560,
    kHdrVRegGreenYCh1 = 10561,
    kHdrVRegBlueXCh1 = 10562,
    kHdrVRegBlueYCh1 = 10563,
    kHdrVRegRedXCh1 = 10564,
    kHdrVRegRedYCh1 = 10565,
    kHdrVRegWhiteXCh1 = 10566,
    kHdrVRegWhiteYCh1 = 10567,
    kHdrVRegMasterLumMaxCh1 = 10568,
    kHdrVRegMasterLumMinCh1 = 10569,
    kHdrVRegMaxCLLCh1 = 10570,
    kHdrVRegMaxFALLCh1 = 10571,
};

// Chromaticities are in units of 0.00002: 50000 is 1.0.
constexpr uint32_t kHdrMaxCoordinate = 50000;
// No uint32_t exceeds this limit, so the range check in HdrSetValue lets everything through. What
// keeps such a value inside its field is the parameter type of its setter: uint16_t for the
// half-word fields, uint8_t for the byte fields, and 0 or 1 for the flag.
constexpr uint32_t kHdrUnlimited = 0xFFFFFFFF;

// Ties together the two homes of one metadata value and the largest number accepted for it.
// HdrSetValue uses all three members, while HdrGetValue needs only the virtual register.
struct HdrValue
{
    uint32_t vreg;
    // The mask is in place, not shifted down: the upper half of a word is mask 0xFFFF0000 with
    // shift 16.
    KVX3RegField hardware;
    // Inclusive limit: a value equal to it is accepted.
    uint32_t highest;
};

// For a value in bits 0 to 15 of a transmitter register. Without a third argument the value has no
// limit of its own.
constexpr HdrValue HdrLow(uint32_t vreg, uint32_t reg, uint32_t highest = kHdrUnlimited)
{
    return {vreg, {reg, 0x0000FFFF, 0}, highest};
}

// For a value in bits 16 to 31. A chromaticity of 0.6 is 30000, or 0x7530, and occupies the
// register as 0x75300000 beside whatever the low half holds.
constexpr HdrValue HdrHigh(uint32_t vreg, uint32_t reg, uint32_t highest = kHdrUnlimited)
{
    return {vreg, {reg, 0xFFFF0000, 16}, highest};
}

// X and Y of one point share a transmitter register, so each is written through its own mask and
// must leave the other half alone.
constexpr HdrValue kHdrGreenX = HdrLow(kHdrVRegGreenXCh1, kHdrRegGreenPrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrGreenY = HdrHigh(kHdrVRegGreenYCh1, kHdrRegGreenPrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrBlueX = HdrLow(kHdrVRegBlueXCh1, kHdrRegBluePrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrBlueY = HdrHigh(kHdrVRegBlueYCh1, kHdrRegBluePrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrRedX = HdrLow(kHdrVRegRedXCh1, kHdrRegRedPrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrRedY = HdrHigh(kHdrVRegRedYCh1, kHdrRegRedPrimary, kHdrMaxCoordinate);
constexpr HdrValue kHdrWhiteX = HdrLow(kHdrVRegWhiteXCh1, kHdrRegWhitePoint, kHdrMaxCoordinate);
constexpr HdrValue kHdrWhiteY = HdrHigh(kHdrVRegWhiteYCh1, kHdrRegWhitePoint, kHdrMaxCoordinate);
// The luminance and light level values have no limit below their 16 bits, unlike the
// chromaticities above.
constexpr HdrValue kHdrMaxLuminance = HdrLow(kHdrVRegMasterLumMaxCh1, kHdrRegMasteringLuminence);
constexpr HdrValue kHdrMinLuminance = HdrHigh(kHdrVRegMasterLumMinCh1, kHdrRegMasteringLuminence);
constexpr HdrValue kHdrMaxCLL = HdrLow(kHdrVRegMaxCLLCh1, kHdrRegLightLevel);
constexpr HdrValue kHdrMaxFALL = HdrHigh(kHdrVRegMaxFALLCh1, kHdrRegLightLevel);
// The control register is shared by five fields that do not overlap: this flag in bit 0, the Dolby
// Vision flag in bit 6, the enable flag in bit 7, the transfer function in bits 16 to 23 and the
// descriptor ID in bits 24 to 31. A new field has to keep clear of these.
constexpr HdrValue kHdrConstantLuminance = {kHdrVRegLuminanceCh1, {kHdrRegControl, 0x1, 0}, kHdrUnlimited};
constexpr HdrValue kHdrTransfer = {kHdrVRegTransferCh1, {kHdrRegControl, 0x00FF0000, 16}, kHdrUnlimited};
constexpr HdrValue kHdrDescriptorID = {kHdrVRegColorimetryCh1, {kHdrRegControl, 0xFF000000, 24}, kHdrUnlimited};

// The two flags have no virtual register. They are written to and read from the transmitter's
// control register directly, whatever the every-frame service does.
constexpr KVX3RegField kHdrEnable = {kHdrRegControl, 0x80, 7};
constexpr KVX3RegField kHdrDolbyVision = {kHdrRegControl, 0x40, 6};

bool HdrCanSend(KVX3DeviceID id)
{
    return KVX3DeviceCanDoHDMIHDROut(id);
}

// The virtual register always; the transmitter's field too when no every-frame service runs.
// A failed virtual-register write ends the call: the field would otherwise disagree with the
// value the getters report.
bool HdrSetValue(CKVX3Card& card, KVX3DeviceID recorded, const HdrValue& v, uint32_t value)
{
    KVX3EveryFrameTaskMode mode = KVX3EveryFrameTaskMode(2);  // a failed read counts as running
    card.GetEveryFrameServices(mode);
    // Checked before the first write, so a refused value changes no register: a chromaticity of
    // 50000 passes, 50001 returns false.
    if (value > v.highest || !HdrCanSend(recorded))
        return false;
    if (!card.WriteRegister(v.vreg, value))
        return false;
    // Here true means that the virtual register took the value; carrying it to the transmitter is
    // left to the service.
    if (mode == KVX3_STANDARD_TASKS || mode == KVX3EveryFrameTaskMode(2))
        return true;
    // By now the virtual register already holds the new value, so a false from this write does not
    // mean that the getters still report the old one.
    return KVX3WriteField(card, v.hardware, value);
}

// Reads the virtual register, not the transmitter, so the answer is the value last stored there.
// On failure `out` keeps its contents, which GetHDRData relies on. The cast keeps only the low
// bits that fit T.
template <typename T>
bool HdrGetValue(CKVX3Card& card, KVX3DeviceID recorded, const HdrValue& v, T& out)
{
    if (!HdrCanSend(recorded))
        return false;
    uint32_t value = 0;
    if (!card.ReadRegister(v.vreg, value))
        return false;
    out = T(value);
    return true;
}

// Shared by the enable and Dolby Vision setters. It blocks the caller until the awaited field,
// also when the write failed; a device without HDR output returns at once. The result is that of
// the write alone.
bool HdrEnableFlag(CKVX3Card& card, KVX3DeviceID recorded, const KVX3RegField& f, bool on)
{
    if (!HdrCanSend(recorded))
        return false;
    const bool ok = KVX3WriteField(card, f, on ? 1 : 0);
    // The change reaches the output at the next frame boundary of the first channel.
    card.WaitForOutputFieldID(KVX3_FIELD0, KVX3_CHANNEL1);
    return ok;
}

// False covers three cases that the caller cannot tell apart: the flag is clear, the read failed,
// or the device has no HDR output.
bool HdrReadFlag(CKVX3Card& card, KVX3DeviceID recorded, const KVX3RegField& f)
{
    uint32_t value = 0;
    return HdrCanSend(recorded) && KVX3ReadField(card, f, value) && value != 0;
}

}  // namespace

bool CKVX3Card::EnableHDMIHDR(bool enable) { return HdrEnableFlag(*this, _boardID, kHdrEnable, enable); }
bool CKVX3Card::EnableHDMIHDRDolbyVision(bool enable) { return HdrEnableFlag(*this, _boardID, kHdrDolbyVision, enable); }
bool CKVX3Card::GetHDMIHDREnabled() { return HdrReadFlag(*this, _boardID, kHdrEnable); }
bool CKVX3Card::GetHDMIHDRDolbyVisionEnabled() { return HdrReadFlag(*this, _boardID, kHdrDolbyVision); }

// Unlike the other value getters it returns the flag itself, so a failed read or a device without
// HDR output also reads as false.
bool CKVX3Card::GetHDMIHDRConstantLuminance()
{
    uint32_t value = 0;
    return HdrGetValue(*this, _boardID, kHdrConstantLuminance, value) && value != 0;
}

bool CKVX3Card::SetHDMIHDRGreenPrimaryX(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrGreenX, value); }
bool CKVX3Card::GetHDMIHDRGreenPrimaryX(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrGreenX, value); }
bool CKVX3Card::SetHDMIHDRGreenPrimaryY(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrGreenY, value); }
bool CKVX3Card::GetHDMIHDRGreenPrimaryY(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrGreenY, value); }
bool CKVX3Card::SetHDMIHDRBluePrimaryX(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrBlueX, value); }
bool CKVX3Card::GetHDMIHDRBluePrimaryX(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrBlueX, value); }
bool CKVX3Card::SetHDMIHDRBluePrimaryY(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrBlueY, value); }
bool CKVX3Card::GetHDMIHDRBluePrimaryY(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrBlueY, value); }
bool CKVX3Card::SetHDMIHDRRedPrimaryX(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrRedX, value); }
bool CKVX3Card::GetHDMIHDRRedPrimaryX(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrRedX, value); }
bool CKVX3Card::SetHDMIHDRRedPrimaryY(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrRedY, value); }
bool CKVX3Card::GetHDMIHDRRedPrimaryY(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrRedY, value); }
bool CKVX3Card::SetHDMIHDRWhitePointX(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrWhiteX, value); }
bool CKVX3Card::GetHDMIHDRWhitePointX(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrWhiteX, value); }
bool CKVX3Card::SetHDMIHDRWhitePointY(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrWhiteY, value); }
bool CKVX3Card::GetHDMIHDRWhitePointY(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrWhiteY, value); }
bool CKVX3Card::SetHDMIHDRMaxMasteringLuminance(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrMaxLuminance, value); }
bool CKVX3Card::GetHDMIHDRMaxMasteringLuminance(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrMaxLuminance, value); }
bool CKVX3Card::SetHDMIHDRMinMasteringLuminance(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrMinLuminance, value); }
bool CKVX3Card::GetHDMIHDRMinMasteringLuminance(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrMinLuminance, value); }
bool CKVX3Card::SetHDMIHDRMaxContentLightLevel(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrMaxCLL, value); }
bool CKVX3Card::GetHDMIHDRMaxContentLightLevel(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrMaxCLL, value); }
bool CKVX3Card::SetHDMIHDRMaxFrameAverageLightLevel(uint16_t value) { return HdrSetValue(*this, _boardID, kHdrMaxFALL, value); }
bool CKVX3Card::GetHDMIHDRMaxFrameAverageLightLevel(uint16_t& value) { return HdrGetValue(*this, _boardID, kHdrMaxFALL, value); }
bool CKVX3Card::SetHDMIHDRConstantLuminance(bool enable) { return HdrSetValue(*this, _boardID, kHdrConstantLuminance, enable ? 1 : 0); }
bool CKVX3Card::SetHDMIHDRElectroOpticalTransferFunction(uint8_t value) { return HdrSetValue(*this, _boardID, kHdrTransfer, value); }
bool CKVX3Card::GetHDMIHDRElectroOpticalTransferFunction(uint8_t& value) { return HdrGetValue(*this, _boardID, kHdrTransfer, value); }
bool CKVX3Card::SetHDMIHDRStaticMetadataDescriptorID(uint8_t value) { return HdrSetValue(*this, _boardID, kHdrDescriptorID, value); }
bool CKVX3Card::GetHDMIHDRStaticMetadataDescriptorID(uint8_t& value) { return HdrGetValue(*this, _boardID, kHdrDescriptorID, value); }

namespace {

// The fourteen values of a set in the order they are written, each with its virtual setter and
// getter; the constant-luminance flag is not part of a set.
template <typename T>
struct HdrSetMember
{
    T HDRRegValues::*field;
    bool (CKVX3Card::*set)(T);
    bool (CKVX3Card::*get)(T&);
};

using HdrCard = CKVX3Card;
using HdrValues = HDRRegValues;
// Twelve of the fourteen values; the two tables are separate because a pointer to a uint16_t
// member and one to a uint8_t member are different types. A new 16-bit value added here is taken
// up by both SetHDRData and GetHDRData.
constexpr HdrSetMember<uint16_t> kHdrSet16[] = {
    {&HdrValues::greenPrimaryX, &HdrCard::SetHDMIHDRGreenPrimaryX, &HdrCard::GetHDMIHDRGreenPrimaryX},
    {&HdrValues::greenPrimaryY, &HdrCard::SetHDMIHDRGreenPrimaryY, &HdrCard::GetHDMIHDRGreenPrimaryY},
    {&HdrValues::bluePrimaryX, &HdrCard::SetHDMIHDRBluePrimaryX, &HdrCard::GetHDMIHDRBluePrimaryX},
    {&HdrValues::bluePrimaryY, &HdrCard::SetHDMIHDRBluePrimaryY, &HdrCard::GetHDMIHDRBluePrimaryY},
    {&HdrValues::redPrimaryX, &HdrCard::SetHDMIHDRRedPrimaryX, &HdrCard::GetHDMIHDRRedPrimaryX},
    {&HdrValues::redPrimaryY, &HdrCard::SetHDMIHDRRedPrimaryY, &HdrCard::GetHDMIHDRRedPrimaryY},
    {&HdrValues::whitePointX, &HdrCard::SetHDMIHDRWhitePointX, &HdrCard::GetHDMIHDRWhitePointX},
    {&HdrValues::whitePointY, &HdrCard::SetHDMIHDRWhitePointY, &HdrCard::GetHDMIHDRWhitePointY},
    {&HdrValues::maxMasteringLuminance, &HdrCard::SetHDMIHDRMaxMasteringLuminance, &HdrCard::GetHDMIHDRMaxMasteringLuminance},
    {&HdrValues::minMasteringLuminance, &HdrCard::SetHDMIHDRMinMasteringLuminance, &HdrCard::GetHDMIHDRMinMasteringLuminance},
    {&HdrValues::maxContentLightLevel, &HdrCard::SetHDMIHDRMaxContentLightLevel, &HdrCard::GetHDMIHDRMaxContentLightLevel},
    {&HdrValues::maxFrameAverageLightLevel, &HdrCard::SetHDMIHDRMaxFrameAverageLightLevel, &HdrCard::GetHDMIHDRMaxFrameAverageLightLevel},
};
constexpr HdrSetMember<uint8_t> kHdrSet8[] = {
    {&HdrValues::electroOpticalTransferFunction, &HdrCard::SetHDMIHDRElectroOpticalTransferFunction,
     &HdrCard::GetHDMIHDRElectroOpticalTransferFunction},
    {&HdrValues::staticMetadataDescriptorID, &HdrCard::SetHDMIHDRStaticMetadataDescriptorID,
     &HdrCard::GetHDMIHDRStaticMetadataDescriptorID},
};

// Every member is visited whatever the earlier ones returned; the result holds when all did.
template <typename Values, typename Visit>
bool HdrForEachMember(Values& values, Visit visit)
{
    // In both loops the visit stands to the left of &&. With the operands swapped, the first
    // failure would make ok false and short-circuit the remaining visits away.
    bool ok = true;
    for (const auto& m : kHdrSet16)
        ok = visit(m, values.*m.field) && ok;
    for (const auto& m : kHdrSet8)
        ok = visit(m, values.*m.field) && ok;
    return ok;
}

}  // namespace

// A failed value does not stop the others, but the set reports it.
bool CKVX3Card::SetHDRData(const HDRRegValues& values)
{
    // A green X of 60000 is refused by its setter, yet the other thirteen values are still
    // attempted and the call returns false.
    return HdrForEachMember(values, [this](const auto& m, auto value) { return (this->*m.set)(value); });
}

// Converts the whole set first, so a failed conversion returns before any register is written.
bool CKVX3Card::SetHDRData(const HDRFloatValues& values)
{
    HDRRegValues regValues = {};
    if (!convertHDRFloatToRegisterValues(values, regValues))
        return false;
    return SetHDRData(regValues);
}

// Fields whose read failed keep their contents; the result tells whether any did.
bool CKVX3Card::GetHDRData(HDRRegValues& values)
{
    // The value is taken by reference here, so each getter fills the caller's field in place.
    return HdrForEachMember(values, [this](const auto& m, auto& value) { return (this->*m.get)(value); });
}

// Zeroed register values stand in for fields whose read failed, and the conversion runs on them
// all the same. On false, `values` may therefore mix real readings with converted zeros.
bool CKVX3Card::GetHDRData(HDRFloatValues& values)
{
    HDRRegValues regValues = {};
    const bool read = GetHDRData(regValues);
    // The conversion comes before `read` in the expression so that it is made even after a failed
    // read.
    return convertHDRRegisterToFloatValues(regValues, values) && read;
}

namespace {

// HDR off while the set changes, then on again; every step is made, the result holds only
// when all succeeded.
bool HdrLoadPreset(CKVX3Card& card, void (*fill)(HDRRegValues&))
{
    // Zeroed first, so a field that `fill` leaves alone is written as 0 and not as garbage.
    HDRRegValues values = {};
    fill(values);
    // This call includes the field wait, as does the one that turns HDR on again, so loading a
    // preset blocks for two waits.
    bool ok = card.EnableHDMIHDR(false);
    ok = card.SetHDRData(values) && ok;
    // HDR ends up requested on even if it was off before the call or some value failed. The
    // constant-luminance and Dolby Vision flags keep their earlier state.
    ok = card.EnableHDMIHDR(true) && ok;
    return ok;
}

}  // namespace

// The presets differ only in the function that fills the set.
bool CKVX3Card::SetHDMIHDRBT2020() { return HdrLoadPreset(*this, setHDRDefaultsForBT2020); }
bool CKVX3Card::SetHDMIHDRDCIP3() { return HdrLoadPreset(*this, setHDRDefaultsForDCIP3); }
