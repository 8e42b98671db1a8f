// Mixer and keyer control: the fields of each mixer's control register, its mix coefficient
// and its flat-matte colour.
#include "kvx3card.h"

#include <iomanip>
#include <sstream>

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"

namespace {

// The tables are indexed by the zero-based mixer number and have four entries each, so mixValid
// must pass before any lookup. Register 9, used by the first mixer, also holds the video limiting
// field, which is why control fields go through masked writes.
constexpr uint32_t kMixControlRegs[4] = {9, 247, 485, 488};
constexpr uint32_t kMixCoefficientRegs[4] = {11, 248, 486, 489};
constexpr uint32_t kMixMatteRegs[4] = {13, 249, 487, 490};

// Control-register fields: mask, shift, and the largest value a setter accepts.
struct MixField
{
    // The limit is kept apart from the mask because a field may have more codes than are accepted:
    // the two input fields are two bits wide but stop at 2, while the mode field uses all four
    // codes.
    uint32_t mask, shift, maxValue;
};
constexpr MixField kMixVancFromFG = {0x2000, 13, 1};
constexpr MixField kMixRGBRange = {0x4000, 14, 1};
constexpr MixField kMixFGMatte = {0x40000, 18, 1};
constexpr MixField kMixBGMatte = {0x80000, 19, 1};
constexpr MixField kMixFGInput = {0x300000, 20, 2};
constexpr MixField kMixBGInput = {0xC00000, 22, 2};
constexpr MixField kMixMode = {0x3000000, 24, 3};
constexpr MixField kMixRGBSupport = {0x4000000, 26, 1};
constexpr MixField kMixSyncLost = {0x8000000, 27, 1};

bool mixValid(CKVX3Card& card, uint16_t mixer)
{
    // Both limits are needed: the device count refuses mixers the card does not have, and the 4
    // keeps the index inside the register tables whatever count the device reports.
    return mixer < KVX3DeviceGetNumMixers(card.GetDeviceID()) && mixer < 4;
}

KVX3RegField mixControl(uint16_t mixer, const MixField& field)
{
    return KVX3RegField{kMixControlRegs[mixer], field.mask, field.shift};
}

void mixLog(CKVX3Card& card, const char* operation, uint16_t mixer, const std::string& rest)
{
    // Mixers are numbered from 0 in the interface and from 1 in the log.
    KVX3CardReport(card, ORVU_DebugSeverity_Info, operation,
                   "'" + card.GetDisplayName() + "' Mixer" + std::to_string(mixer + 1) + rest);
}

// A field write: values outside the field's enumeration are refused (a masked write would wrap
// them into another valid code).
bool mixSet(CKVX3Card& card, uint16_t mixer, const MixField& field, uint32_t value, const char* operation,
            const std::string& logRest)
{
    // Checked before logging, so a refused call leaves no message. As an example of the wrap, 4 in
    // a two-bit input field would be masked to 0.
    if (!mixValid(card, mixer) || value > field.maxValue)
        return false;
    // A null operation name means a silent write; the matte enable and RGB range setters use this.
    if (operation)
        mixLog(card, operation, mixer, logRest);
    return KVX3WriteField(card, mixControl(mixer, field), value);
}

template <typename T>
bool mixGet(CKVX3Card& card, uint16_t mixer, const MixField& field, T& out)
{
    // For an invalid mixer the output is not touched. Several getters therefore store a default or
    // invalid value before calling this.
    return mixValid(card, mixer) && KVX3ReadFieldAs(card, mixControl(mixer, field), out);
}

std::string mixHex(uint32_t value, int digits)
{
    std::ostringstream oss;
    // The width is a minimum: short values are padded with zeros, and longer ones are printed in
    // full.
    oss << std::hex << std::uppercase << std::setw(digits) << std::setfill('0') << value;
    return oss.str();
}

}  // namespace

bool CKVX3Card::SetMixerVancOutputFromForeground(uint16_t mixer, bool fromForeground)
{
    return mixSet(*this, mixer, kMixVancFromFG, fromForeground, "SetMixerVancOutputFromForeground",
                  std::string(": Vanc from ") + (fromForeground ? "FG" : "BG"));
}

bool CKVX3Card::GetMixerVancOutputFromForeground(uint16_t mixer, bool& fromForeground)
{
    return mixGet(*this, mixer, kMixVancFromFG, fromForeground);
}

bool CKVX3Card::SetMixerFGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl control)
{
    return mixSet(*this, mixer, kMixFGInput, uint32_t(control), "SetMixerFGInputControl",
                  ": FG input ctrl=" + KVX3MixerInputControlToString(control, false));
}

bool CKVX3Card::GetMixerFGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl& control)
{
    // Preset so that an invalid mixer yields the invalid code and not whatever the caller had in
    // the variable.
    control = KVX3MIXERINPUTCONTROL_INVALID;
    return mixGet(*this, mixer, kMixFGInput, control);
}

bool CKVX3Card::SetMixerBGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl control)
{
    return mixSet(*this, mixer, kMixBGInput, uint32_t(control), "SetMixerBGInputControl",
                  ": BG input ctrl=" + KVX3MixerInputControlToString(control, false));
}

bool CKVX3Card::GetMixerBGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl& control)
{
    control = KVX3MIXERINPUTCONTROL_INVALID;
    return mixGet(*this, mixer, kMixBGInput, control);
}

bool CKVX3Card::SetMixerMode(uint16_t mixer, KVX3MixerKeyerMode mode)
{
    return mixSet(*this, mixer, kMixMode, uint32_t(mode), "SetMixerMode",
                  ": mode=" + KVX3MixerKeyerModeToString(mode, false));
}

bool CKVX3Card::GetMixerMode(uint16_t mixer, KVX3MixerKeyerMode& mode)
{
    mode = KVX3MIXERMODE_INVALID;
    return mixGet(*this, mixer, kMixMode, mode);
}

bool CKVX3Card::SetMixerCoefficient(uint16_t mixer, uint32_t coefficient)
{
    if (!mixValid(*this, mixer))
        return false;
    mixLog(*this, "SetMixerCoefficient", mixer, ": mixCoeff=0x" + mixHex(coefficient, 8));
    // The coefficient takes a whole register of its own, so it is written unmasked, and no range
    // is checked here.
    return WriteRegister(kMixCoefficientRegs[mixer], coefficient);
}

bool CKVX3Card::GetMixerCoefficient(uint16_t mixer, uint32_t& coefficient)
{
    coefficient = 0;
    return mixValid(*this, mixer) && ReadRegister(kMixCoefficientRegs[mixer], coefficient);
}

bool CKVX3Card::GetMixerSyncStatus(uint16_t mixer, bool& inSync)
{
    // The hardware bit reports lost sync, so it is inverted for the caller. On failure inSync
    // keeps its earlier value.
    uint32_t lost = 0;
    if (!mixGet(*this, mixer, kMixSyncLost, lost))
        return false;
    inSync = lost == 0;
    return true;
}

bool CKVX3Card::GetMixerFGMatteEnabled(uint16_t mixer, bool& enabled)
{
    enabled = false;
    return mixGet(*this, mixer, kMixFGMatte, enabled);
}

bool CKVX3Card::SetMixerFGMatteEnabled(uint16_t mixer, bool enable)
{
    return mixSet(*this, mixer, kMixFGMatte, enable, nullptr, std::string());
}

bool CKVX3Card::GetMixerBGMatteEnabled(uint16_t mixer, bool& enabled)
{
    enabled = false;
    return mixGet(*this, mixer, kMixBGMatte, enabled);
}

bool CKVX3Card::SetMixerBGMatteEnabled(uint16_t mixer, bool enable)
{
    return mixSet(*this, mixer, kMixBGMatte, enable, nullptr, std::string());
}

bool CKVX3Card::GetMixerMatteColor(uint16_t mixer, YCbCr10BitPixel& color)
{
    color = YCbCr10BitPixel();
    uint32_t value = 0;
    if (!mixValid(*this, mixer) || !ReadRegister(kMixMatteRegs[mixer], value))
        return false;
    color.cb = uint16_t(value & 0x3FF);
    // Luma is stored without its offset of 64, so a stored 0 reads back as 64 and a stored 876 as
    // 940. The two chroma values are stored as they are.
    color.y = uint16_t(((value >> 10) & 0x3FF) + 64);
    color.cr = uint16_t((value >> 20) & 0x3FF);
    return true;
}

bool CKVX3Card::SetMixerMatteColor(uint16_t mixer, YCbCr10BitPixel color)
{
    if (!mixValid(*this, mixer))
        return false;
    // Luma below 64 is raised to the offset and stored as 0, since the unsigned subtraction would
    // otherwise wrap to a huge number. Such a colour reads back with luma 64.
    const uint32_t y = (color.y >= 64 ? color.y - 64u : 0u) & 0x3FF;
    const uint32_t cb = color.cb & 0x3FFu, cr = color.cr & 0x3FFu;
    // Cr is in bits 20 to 29, luma in bits 10 to 19 and Cb in bits 0 to 9. Luma 940 with both
    // chroma values at 512 gives 0x200DB200.
    const uint32_t value = (cr << 20) | (y << 10) | cb;
    const uint32_t reg = kMixMatteRegs[mixer];
    // The luma in this message already has the offset removed, so a request for 940 is logged as
    // 876. The components appear first in decimal, then in hexadecimal.
    mixLog(*this, "SetMixerMatteColor", mixer,
           ": set to YCbCr=" + std::to_string(y) + "|" + std::to_string(cb) + "|" + std::to_string(cr) + ":" +
               mixHex(y, 3) + "|" + mixHex(cb, 3) + "|" + mixHex(cr, 3) + ", write 0x" + mixHex(value, 8) +
               " into reg " + std::to_string(reg));
    return WriteRegister(reg, value);
}

bool CKVX3Card::MixerHasRGBModeSupport(uint16_t mixer, bool& supported)
{
    // Stays false when the mixer is invalid, so the return value is needed to tell that from a
    // mixer without RGB support.
    supported = false;
    return mixGet(*this, mixer, kMixRGBSupport, supported);
}

bool CKVX3Card::SetMixerRGBRange(uint16_t mixer, KVX3MixerRGBRange range)
{
    return mixSet(*this, mixer, kMixRGBRange, uint32_t(range), nullptr, std::string());
}

bool CKVX3Card::GetMixerRGBRange(uint16_t mixer, KVX3MixerRGBRange& range)
{
    // No preset is made here, so for an invalid mixer the caller's range is left as it was.
    return mixGet(*this, mixer, kMixRGBRange, range);
}
