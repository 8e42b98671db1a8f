// HDMI output controls of the card: the transmitter's video standard, rate, colour space,
// range, depth, protocol, 3D signalling, HDMI 2 rasteriser modes, overrides, the audio channel
// count and the 3/4 swap, and the decoded output status. Every field is one row of the table
// below; the members only name their row.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3hdmi.h"
#include "kvx3regfield.h"

namespace {

enum : uint32_t
{
    kHdmiReg3DControl = 124,
    kHdmiRegOutControl = 125,
    kHdmiRegInputStatus = 126,
    kHdmiRegInputControl = 127,
    kHdmiRegRasterizer = 358,
    kHdmiVRegOutStatus = 10641,
};

// What the model must have for an access.
enum class HdmiNeed : uint8_t
{
    Nothing,
    Outputs,             // an HDMI output
    VersionAndOutputs,   // an HDMI version (not 0) and an output
    AboveV1AndOutputs,   // HDMI version 2 or later and an output
    V2,                  // HDMI version 2 or later
    V4,                  // HDMI version 4 or later
};

// Which device ID the capability test asks: the board-ID register now, or the one recorded
// when the card was opened.
enum class HdmiId : uint8_t
{
    Fresh,
    Recorded
};

// As the highest value it switches the range test in HdmiSet off, since no 32-bit value exceeds
// it.
constexpr uint32_t kHdmiUnchecked = 0xFFFFFFFF;

// One row of the table: where the field lies, what the model must have and which values fit.
// HdmiSet and HdmiGet apply the tests; code that takes only the field member passes them by and
// must test for itself.
struct HdmiField
{
    KVX3RegField field;
    HdmiNeed need;
    HdmiId id;
    uint32_t highest;  // highest value a setter takes; wider values are refused
};

// Bit 3 gives the mask 0x8 and the shift 3. The limit of 1 makes HdmiSet refuse an enumeration
// value of 2 or more.
constexpr HdmiField HdmiBit(uint32_t reg, uint32_t bit, HdmiNeed need, HdmiId id = HdmiId::Fresh)
{
    return {{reg, 1u << bit, bit}, need, id, 1};
}

// First bit 9 and width 4 give the mask 0x1E00. The width must stay below 32, or the shift is
// undefined. The limit is given apart from the width because some codes that fit the bits are
// still refused.
constexpr HdmiField HdmiBits(uint32_t reg, uint32_t first, uint32_t width, HdmiNeed need, uint32_t highest,
                             HdmiId id = HdmiId::Fresh)
{
    return {{reg, ((1u << width) - 1) << first, first}, need, id, highest};
}

constexpr HdmiField kHdmi3DPresent = HdmiBit(kHdmiReg3DControl, 3, HdmiNeed::Outputs);
constexpr HdmiField kHdmi3DMode = HdmiBits(kHdmiReg3DControl, 4, 4, HdmiNeed::Outputs, 15);
constexpr HdmiField kHdmiStandard = HdmiBits(kHdmiRegOutControl, 0, 4, HdmiNeed::VersionAndOutputs, 15);
// The same place in the register as kHdmiStandard but one bit narrower; the HDMI version decides
// which row is used.
constexpr HdmiField kHdmiStandardV1 = HdmiBits(kHdmiRegOutControl, 0, 3, HdmiNeed::VersionAndOutputs, 7);
constexpr HdmiField kHdmiForceConfig = HdmiBit(kHdmiRegOutControl, 1, HdmiNeed::Outputs);
constexpr HdmiField kHdmiTxBypass = HdmiBit(kHdmiRegOutControl, 7, HdmiNeed::Outputs);
constexpr HdmiField kHdmiColorSpace = HdmiBit(kHdmiRegOutControl, 8, HdmiNeed::Outputs);
// The same bit as kHdmiColorSpace, but with no demand on the model. HdmiBits is used because
// HdmiBit would fix the limit at 1.
constexpr HdmiField kHdmiWexelColorSpace = HdmiBits(kHdmiRegOutControl, 8, 1, HdmiNeed::Nothing, kHdmiUnchecked);
// Rates 16-18 do not fit the four bits: refused rather than aliased to 0-2.
constexpr HdmiField kHdmiRate = HdmiBits(kHdmiRegOutControl, 9, 4, HdmiNeed::Outputs, 15);
constexpr HdmiField kHdmi10Bit = HdmiBit(kHdmiRegOutControl, 14, HdmiNeed::Outputs);
// Two bits could hold 3, but the limit of 2 refuses it.
constexpr HdmiField kHdmiSampleStructure = HdmiBits(kHdmiRegOutControl, 18, 2, HdmiNeed::Outputs, 2);
// SetHDMIOutBitDepth writes this row through its field member, so the need and limit given here
// are not consulted; that method makes its own tests.
constexpr HdmiField kHdmiDepthCode = HdmiBits(kHdmiRegOutControl, 20, 2, HdmiNeed::Outputs, 2);
constexpr HdmiField kHdmiRange = HdmiBit(kHdmiRegOutControl, 28, HdmiNeed::Outputs);
constexpr HdmiField kHdmiAudioChannels = HdmiBit(kHdmiRegOutControl, 29, HdmiNeed::Nothing);
constexpr HdmiField kHdmiProtocol = HdmiBit(kHdmiRegOutControl, 30, HdmiNeed::Outputs);
// This row and the next are used by getters only.
constexpr HdmiField kHdmiDownstreamColorSpace = HdmiBit(kHdmiRegInputStatus, 10, HdmiNeed::Outputs);
constexpr HdmiField kHdmiDownstreamDepth = HdmiBit(kHdmiRegInputStatus, 11, HdmiNeed::Outputs);
constexpr HdmiField kHdmiUserOverride = HdmiBit(kHdmiRegInputControl, 1, HdmiNeed::Nothing);
constexpr HdmiField kHdmiAudio34Swap = HdmiBit(kHdmiRegInputControl, 6, HdmiNeed::Outputs, HdmiId::Recorded);
constexpr HdmiField kHdmiPrefer420 = HdmiBit(kHdmiRegInputControl, 7, HdmiNeed::Outputs);
constexpr HdmiField kHdmiCenterCrop = HdmiBit(kHdmiRegInputControl, 24, HdmiNeed::Nothing);
constexpr HdmiField kHdmi12Bit = HdmiBit(kHdmiRegInputControl, 26, HdmiNeed::Outputs);
// Asks for the version but not for an output, unlike the other three rows of this register.
constexpr HdmiField kHdmiV2Mode = HdmiBits(kHdmiRegRasterizer, 0, 2, HdmiNeed::V2, 3, HdmiId::Recorded);
constexpr HdmiField kHdmiTsiIO = HdmiBit(kHdmiRegRasterizer, 2, HdmiNeed::AboveV1AndOutputs, HdmiId::Recorded);
constexpr HdmiField kHdmiLevelB = HdmiBit(kHdmiRegRasterizer, 4, HdmiNeed::AboveV1AndOutputs, HdmiId::Recorded);
constexpr HdmiField kHdmiDecimate = HdmiBit(kHdmiRegRasterizer, 8, HdmiNeed::AboveV1AndOutputs, HdmiId::Recorded);

// Both facts are looked up first, then the need picks the test. HDMI version 1 with an output
// meets Outputs and VersionAndOutputs, but not AboveV1AndOutputs, V2 or V4.
bool HdmiModelHas(KVX3DeviceID id, HdmiNeed need)
{
    const uint32_t version = KVX3DeviceGetHDMIVersion(id);
    const bool outputs = KVX3DeviceGetNumHDMIVideoOutputs(id) != 0;
    switch (need)
    {
    case HdmiNeed::Nothing: return true;
    case HdmiNeed::Outputs: return outputs;
    case HdmiNeed::VersionAndOutputs: return version != 0 && outputs;
    case HdmiNeed::AboveV1AndOutputs: return version > 1 && outputs;
    case HdmiNeed::V2: return version >= 2;
    case HdmiNeed::V4: return version >= 4;
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new need is left out of the switch.
    return false;
}

bool HdmiAllowed(CKVX3Card& card, KVX3DeviceID recorded, HdmiNeed need, HdmiId id)
{
    // Rows without a need return before any device ID is asked for.
    if (need == HdmiNeed::Nothing)
        return true;
    return HdmiModelHas(id == HdmiId::Fresh ? card.GetDeviceID() : recorded, need);
}

// Model and range are tested before the write, so a refused call does not touch the register. The
// value arrives unsigned, so a negative enumeration value becomes a huge one and fails any real
// limit.
bool HdmiSet(CKVX3Card& card, KVX3DeviceID recorded, const HdmiField& f, uint32_t value)
{
    if (!HdmiAllowed(card, recorded, f.need, f.id) || value > f.highest)
        return false;
    return KVX3WriteField(card, f.field, value);
}

bool HdmiSetFlag(CKVX3Card& card, KVX3DeviceID recorded, const HdmiField& f, bool on)
{
    return HdmiSet(card, recorded, f, on ? 1 : 0);
}

// T lets one body serve plain numbers and the enumerations. When the model test fails, out keeps
// what the caller had in it.
template <typename T>
bool HdmiGet(CKVX3Card& card, KVX3DeviceID recorded, const HdmiField& f, T& out)
{
    if (!HdmiAllowed(card, recorded, f.need, f.id))
        return false;
    return KVX3ReadFieldAs(card, f.field, out);
}

// Writes out only after a good read; a caller that wants a known value on failure must set it
// beforehand.
bool HdmiGetFlag(CKVX3Card& card, KVX3DeviceID recorded, const HdmiField& f, bool& out)
{
    uint32_t value = 0;
    if (!HdmiGet(card, recorded, f, value))
        return false;
    out = value != 0;
    return true;
}

// The getters that store what they read even when the read failed (then 0).
bool HdmiGetFlagAlways(CKVX3Card& card, const HdmiField& f, bool& out)
{
    // No model test is made here, which suits the two rows read this way: both have the need
    // Nothing.
    uint32_t value = 0;
    const bool ok = KVX3ReadField(card, f.field, value);
    out = value != 0;
    return ok;
}

}  // namespace

// The recorded ID is passed by every member that uses these helpers, but it counts only for rows
// marked Recorded; this row is Fresh, so the card is asked for its ID.
bool CKVX3Card::SetHDMIOut3DPresent(bool present) { return HdmiSetFlag(*this, _boardID, kHdmi3DPresent, present); }
bool CKVX3Card::GetHDMIOut3DPresent(bool& present) { return HdmiGetFlag(*this, _boardID, kHdmi3DPresent, present); }
bool CKVX3Card::SetHDMIOut3DMode(KVX3HDMIOut3DMode mode) { return HdmiSet(*this, _boardID, kHdmi3DMode, mode); }
bool CKVX3Card::GetHDMIOut3DMode(KVX3HDMIOut3DMode& mode) { return HdmiGet(*this, _boardID, kHdmi3DMode, mode); }

// Version 1 transmitters have a three-bit standard field; a standard that does not fit its
// field is refused rather than cut to another standard's code.
bool CKVX3Card::SetHDMIOutVideoStandard(KVX3Standard standard)
{
    // The ID is fetched once, so the choice of row and the model test below speak of the same
    // device.
    const KVX3DeviceID id = GetDeviceID();
    // Version 0 falls to the wider row here and is then refused by that row's need. A standard
    // with the value 8 is refused on version 1 and taken on version 2.
    const HdmiField& f = KVX3DeviceGetHDMIVersion(id) == 1 ? kHdmiStandardV1 : kHdmiStandard;
    if (!HdmiModelHas(id, f.need) || uint32_t(standard) > f.highest)
        return false;
    return KVX3WriteField(*this, f.field, standard);
}

bool CKVX3Card::GetHDMIOutVideoStandard(KVX3Standard& standard)
{
    const KVX3DeviceID id = GetDeviceID();
    const uint32_t version = KVX3DeviceGetHDMIVersion(id);
    if (version == 0)
    {
        standard = KVX3_STANDARD_INVALID;
        return false;
    }
    // The row must match the one the setter chose: on version 1 the fourth bit is not part of the
    // standard and would spoil the value read.
    return KVX3ReadFieldAs(*this, (version == 1 ? kHdmiStandardV1 : kHdmiStandard).field, standard);
}

bool CKVX3Card::SetHDMIV2TxBypass(bool bypass) { return HdmiSetFlag(*this, _boardID, kHdmiTxBypass, bypass); }
// Takes the codes 0 to 2, the limit set in the row.
bool CKVX3Card::SetHDMIOutSampleStructure(KVX3HDMISampleStructure structure) { return HdmiSet(*this, _boardID, kHdmiSampleStructure, structure); }
bool CKVX3Card::GetHDMIOutSampleStructure(KVX3HDMISampleStructure& structure) { return HdmiGet(*this, _boardID, kHdmiSampleStructure, structure); }

bool CKVX3Card::SetHDMIOutVideoFPS(KVX3FrameRate rate)
{
    // Turned away by name, because HdmiSet judges a rate only by whether it exceeds 15.
    if (rate == KVX3_FRAMERATE_UNKNOWN)
        return false;
    return HdmiSet(*this, _boardID, kHdmiRate, rate);
}

bool CKVX3Card::GetHDMIOutVideoFPS(KVX3FrameRate& rate) { return HdmiGet(*this, _boardID, kHdmiRate, rate); }
bool CKVX3Card::SetHDMIOutRange(KVX3HDMIRange range) { return HdmiSet(*this, _boardID, kHdmiRange, range); }
bool CKVX3Card::GetHDMIOutRange(KVX3HDMIRange& range) { return HdmiGet(*this, _boardID, kHdmiRange, range); }

bool CKVX3Card::SetHDMIOutColorSpace(KVX3HDMIColorSpace colorSpace)
{
    if (colorSpace != KVX3_HDMIColorSpaceRGB && colorSpace != KVX3_HDMIColorSpaceYCbCr)
        return false;
    // The bit is set for RGB and clear for YCbCr. Comparing with the enumerator keeps the
    // register's meaning apart from the numbers of the enumeration, so the getter must map back in
    // the same way.
    return HdmiSetFlag(*this, _boardID, kHdmiColorSpace, colorSpace == KVX3_HDMIColorSpaceRGB);
}

bool CKVX3Card::GetHDMIOutColorSpace(KVX3HDMIColorSpace& colorSpace)
{
    bool rgb = false;
    if (!HdmiGetFlag(*this, _boardID, kHdmiColorSpace, rgb))
        return false;
    // Reached only after a good read; on failure colorSpace keeps its earlier value.
    colorSpace = rgb ? KVX3_HDMIColorSpaceRGB : KVX3_HDMIColorSpaceYCbCr;
    return true;
}

// Writes the enumeration's own number to the bit that SetHDMIOutColorSpace also sets, so the later
// of the two calls decides.
bool CKVX3Card::SetWEXELHDMIOutColorSpace(KVX3WEXELHDMIColorSpace colorSpace) { return HdmiSet(*this, _boardID, kHdmiWexelColorSpace, colorSpace); }

bool CKVX3Card::GetWEXELHDMIOutColorSpace(KVX3WEXELHDMIColorSpace& colorSpace)
{
    uint32_t value = 0;
    const bool ok = KVX3ReadField(*this, kHdmiWexelColorSpace.field, value);
    // Stored whether or not the read succeeded, so only the result tells a real value from a
    // failed read.
    colorSpace = KVX3WEXELHDMIColorSpace(value);
    return ok;
}

// A one-bit field, so a good read can give only the codes 0 and 1.
bool CKVX3Card::GetHDMIOutDownstreamBitDepth(KVX3HDMIBitDepth& bitDepth) { return HdmiGet(*this, _boardID, kHdmiDownstreamDepth, bitDepth); }
bool CKVX3Card::GetHDMIOutDownstreamColorSpace(KVX3WEXELHDMIColorSpace& colorSpace) { return HdmiGet(*this, _boardID, kHdmiDownstreamColorSpace, colorSpace); }
bool CKVX3Card::SetHDMIOutProtocol(KVX3HDMIProtocol protocol) { return HdmiSet(*this, _boardID, kHdmiProtocol, protocol); }
bool CKVX3Card::GetHDMIOutProtocol(KVX3HDMIProtocol& protocol) { return HdmiGet(*this, _boardID, kHdmiProtocol, protocol); }
bool CKVX3Card::SetHDMIOutForceConfig(bool force) { return HdmiSetFlag(*this, _boardID, kHdmiForceConfig, force); }
bool CKVX3Card::GetHDMIOutForceConfig(bool& force) { return HdmiGetFlag(*this, _boardID, kHdmiForceConfig, force); }
bool CKVX3Card::SetHDMIOutPrefer420(bool prefer420) { return HdmiSetFlag(*this, _boardID, kHdmiPrefer420, prefer420); }
bool CKVX3Card::GetHDMIOutPrefer420(bool& prefer420) { return HdmiGetFlag(*this, _boardID, kHdmiPrefer420, prefer420); }
// Needs HDMI version 2 or later and an output, judged by the recorded ID; the TSI and level B
// members below follow the same rule.
bool CKVX3Card::SetHDMIOutDecimateMode(bool enable) { return HdmiSetFlag(*this, _boardID, kHdmiDecimate, enable); }
bool CKVX3Card::GetHDMIOutDecimateMode(bool& enabled) { return HdmiGetFlag(*this, _boardID, kHdmiDecimate, enabled); }
bool CKVX3Card::SetHDMIOutTsiIO(bool enable) { return HdmiSetFlag(*this, _boardID, kHdmiTsiIO, enable); }
bool CKVX3Card::GetHDMIOutTsiIO(bool& enabled) { return HdmiGetFlag(*this, _boardID, kHdmiTsiIO, enabled); }
bool CKVX3Card::SetHDMIOutLevelBMode(bool enable) { return HdmiSetFlag(*this, _boardID, kHdmiLevelB, enable); }
bool CKVX3Card::GetHDMIOutLevelBMode(bool& enabled) { return HdmiGetFlag(*this, _boardID, kHdmiLevelB, enabled); }
// Takes values 0 to 3 on HDMI version 2 or later, again by the recorded ID.
bool CKVX3Card::SetHDMIV2Mode(KVX3HDMIV2Mode mode) { return HdmiSet(*this, _boardID, kHdmiV2Mode, mode); }
bool CKVX3Card::GetHDMIV2Mode(KVX3HDMIV2Mode& mode) { return HdmiGet(*this, _boardID, kHdmiV2Mode, mode); }

// One swap bit serves every channel.
bool CKVX3Card::SetHDMIOutAudioChannel34Swap(bool swap, KVX3Channel)
{
    return HdmiSetFlag(*this, _boardID, kHdmiAudio34Swap, swap);
}

bool CKVX3Card::GetHDMIOutAudioChannel34Swap(bool& swapped, KVX3Channel)
{
    // HdmiGetFlag leaves its output alone on failure, so the value is cleared first.
    swapped = false;
    return HdmiGetFlag(*this, _boardID, kHdmiAudio34Swap, swapped);
}

bool CKVX3Card::EnableHDMIOutUserOverride(bool enable) { return HdmiSetFlag(*this, _boardID, kHdmiUserOverride, enable); }
// On a failed read enabled becomes false instead of keeping its old value, unlike the getters
// built on HdmiGetFlag; the centre-crop getter does the same.
bool CKVX3Card::GetEnableHDMIOutUserOverride(bool& enabled) { return HdmiGetFlagAlways(*this, kHdmiUserOverride, enabled); }
bool CKVX3Card::EnableHDMIOutCenterCrop(bool enable) { return HdmiSetFlag(*this, _boardID, kHdmiCenterCrop, enable); }
bool CKVX3Card::GetEnableHDMIOutCenterCrop(bool& enabled) { return HdmiGetFlagAlways(*this, kHdmiCenterCrop, enabled); }

// Three fields carry the depth: 125 bit 14 (10 bits), 125 bits 20-21 (2 for 12 bits) and 127
// bit 26 (12 bits). All three writes are made; the result holds only when all succeeded.
bool CKVX3Card::SetHDMIOutBitDepth(KVX3HDMIBitDepth bitDepth)
{
    // The range test relies on KVX3_HDMI12Bit having the highest number of the accepted depths.
    if (!HdmiAllowed(*this, _boardID, HdmiNeed::Outputs, HdmiId::Fresh) || uint32_t(bitDepth) > KVX3_HDMI12Bit)
        return false;
    const bool twelve = bitDepth == KVX3_HDMI12Bit;
    // The three fields in order get 0, 0, 0 for 8 bits, 1, 0, 0 for 10 bits and 0, 2, 1 for 12
    // bits. Writing the zeros too clears what an earlier depth left behind.
    bool ok = KVX3WriteField(*this, kHdmi10Bit.field, bitDepth == KVX3_HDMI10Bit ? 1 : 0);
    // The write stands before "&& ok" on purpose: the other way round, an earlier failure would
    // skip it.
    ok = KVX3WriteField(*this, kHdmiDepthCode.field, twelve ? 2 : 0) && ok;
    ok = KVX3WriteField(*this, kHdmi12Bit.field, twelve ? 1 : 0) && ok;
    return ok;
}

bool CKVX3Card::GetHDMIOutBitDepth(KVX3HDMIBitDepth& bitDepth)
{
    // Set first, so every failure leaves the invalid depth.
    bitDepth = KVX3_INVALID_HDMI_BITDEPTH;
    if (!HdmiAllowed(*this, _boardID, HdmiNeed::Outputs, HdmiId::Fresh))
        return false;
    uint32_t ten = 0, twelve = 0;
    if (!KVX3ReadField(*this, kHdmi10Bit.field, ten) || !KVX3ReadField(*this, kHdmi12Bit.field, twelve))
        return false;
    // The 12-bit flag wins when both are set. The two-bit depth code that the setter also writes
    // is not read back.
    bitDepth = twelve ? KVX3_HDMI12Bit : (ten ? KVX3_HDMI10Bit : KVX3_HDMI8Bit);
    return true;
}

bool CKVX3Card::GetHDMIOutStatus(KVX3HDMIOutputStatus& status)
{
    // Cleared before the tests, so a refused or failed call leaves no old status behind.
    status.Clear();
    if (!HdmiModelHas(_boardID, HdmiNeed::V4))
        return false;
    uint32_t word = 0;
    if (!ReadRegister(kHdmiVRegOutStatus, word))
        return false;
    // Success also depends on the decoding: a word that was read but not accepted gives false.
    return status.SetFromRegValue(word);
}

// No model test applies, but the limit of one bit does: a value above 1 is refused.
bool CKVX3Card::SetHDMIOutAudioChannels(KVX3HDMIAudioChannels channels) { return HdmiSet(*this, _boardID, kHdmiAudioChannels, channels); }
bool CKVX3Card::GetHDMIOutAudioChannels(KVX3HDMIAudioChannels& channels) { return HdmiGet(*this, _boardID, kHdmiAudioChannels, channels); }
