// LUT banks and enables: output and host-access banks of the 1D LUTs in both register layouts
// (per-LUT bits of register 376 on LUT version 2, registers 0, 68 and 69 otherwise), the
// colour-correction mode and saturation, the 12-bit plane select and the enable bits.
#include "kvx3csclut.h"

#include <iomanip>
#include <sstream>

#include "kvx3card.h"
#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"
#include "orvudebug.h"

namespace {

// These registers hold the bank and enable controls: 376 serves LUT version 2, while 0, 68 and 69
// carry the bank fields of the other layout. The colour-correction mode and saturation stay in 68
// and 69 whatever the LUT version.
constexpr uint32_t kBankRegGlobal = 0;
constexpr uint32_t kBankRegCC1 = 68;
constexpr uint32_t kBankRegCC2 = 69;
constexpr uint32_t kBankRegLUTV2 = 376;

// Two bits name both the LUT and its bank, so a value of 3 here means LUT 2 bank 1, and the same
// value in the next field means LUT 4 bank 1.
constexpr KVX3RegField kHostBankLUT12 = {kBankRegGlobal, 0xC0000000, 30};
constexpr KVX3RegField kHostBankLUT34 = {kBankRegCC1, 0xC0000000, 30};
constexpr KVX3RegField kHostBankLUT5 = {kBankRegCC1, 0x100000, 20};
constexpr KVX3RegField kLUT5Select = {kBankRegCC1, 0x10000000, 28};
constexpr KVX3RegField kLUTControlSelect = {kBankRegCC1, 0x20000000, 29};
constexpr KVX3RegField kTwelveBitMode = {kBankRegLUTV2, 0x10000000, 28};
constexpr KVX3RegField kPlaneSelect = {kBankRegLUTV2, 0x3000000, 24};

// Number of set bits in each 4-bit value. SetLUTEnable looks up both halves of the enable byte and
// tests the counts for non-zero.
constexpr uint16_t kBitCountNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
// Enable bits of register 376, indexed by channel value: LUT 1 is bit 0 and LUT 8 is bit 7. The
// shifts in the next table must stay in step with these masks.
constexpr uint32_t kLUTEnableMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};
constexpr uint32_t kLUTEnableShifts[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Version-1 output bank of LUTs 1-5; LUTs 6-8 have none.
constexpr KVX3RegField kV1OutputBank[5] = {
    {kBankRegCC1, 0x10000, 16},
    {kBankRegCC2, 0x10000, 16},
    {kBankRegCC2, 0x40000000, 30},
    {kBankRegCC2, 0x80000000, 31},
    {kBankRegCC1, 0x200000, 21},
};

// This device is handled as having LUT 5 even when its reported LUT count is not 5.
constexpr uint32_t kDeviceIDWithLUT5 = 0x10478350;

// KVX3_CHANNEL1 uses register 68 and every other channel value uses register 69, so channels 2 and
// up address the same field.
KVX3RegField perChannelControl(KVX3Channel channel, uint32_t mask, uint32_t shift)
{
    return {channel == KVX3_CHANNEL1 ? kBankRegCC1 : kBankRegCC2, mask, shift};
}

// One-bit field of register 376. Callers pass 8 + LUT index for a host-access bank and 16 +
// channel for an output bank; the bit must be below 32 for the shift to be defined.
KVX3RegField v2Bit(uint32_t bit)
{
    return {kBankRegLUTV2, 1u << bit, bit};
}

bool lutVersion2(CKVX3Card& card)
{
    return KVX3DeviceGetLUTVersion(card.GetDeviceID()) == 2;
}

// Pads to at least four upper-case digits, so 5 becomes "0x0005"; a larger value is printed in
// full.
std::string hex4(uint32_t value)
{
    std::ostringstream oss;
    oss << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << value;
    return oss.str();
}

}  // namespace

// The answer comes from a register bit and not from the device ID, so a failed read counts as no
// 12-bit support.
bool CKVX3Card::Has12BitLUTSupport()
{
    uint32_t bit = 0;
    return KVX3ReadField(*this, kTwelveBitMode, bit) && bit == 1;
}

// The mode occupies bits 17-18 of the same register that holds the saturation in bits 0-9.
bool CKVX3Card::SetColorCorrectionMode(KVX3Channel channel, KVX3ColorCorrectionMode mode)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, perChannelControl(channel, 0x60000, 17), mode);
}

bool CKVX3Card::GetColorCorrectionMode(KVX3Channel channel, KVX3ColorCorrectionMode& mode)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadFieldAs(*this, perChannelControl(channel, 0x60000, 17), mode);
}

bool CKVX3Card::SetColorCorrectionSaturation(KVX3Channel channel, uint32_t value)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, perChannelControl(channel, 0x3FF, 0), value);
}

bool CKVX3Card::GetColorCorrectionSaturation(KVX3Channel channel, uint32_t& value)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, perChannelControl(channel, 0x3FF, 0), value);
}

// SetColorCorrectionHostAccessBank writes this same bit in the version-1 layout, so a value set
// here lasts until the next host bank change.
bool CKVX3Card::SetLUTControlSelect(KVX3LUTControlSelect select)
{
    return KVX3WriteField(*this, kLUTControlSelect, select);
}

bool CKVX3Card::GetLUTControlSelect(KVX3LUTControlSelect& select)
{
    return KVX3ReadFieldAs(*this, kLUTControlSelect, select);
}

// The support check reads register 376 before the field is written, so a plane select costs a
// register read as well as the write.
bool CKVX3Card::Set12BitLUTPlaneSelect(KVX3LUTPlaneSelect plane)
{
    return Has12BitLUTSupport() && KVX3WriteField(*this, kPlaneSelect, plane);
}

bool CKVX3Card::Get12BitLUTPlaneSelect(KVX3LUTPlaneSelect& plane)
{
    return Has12BitLUTSupport() && KVX3ReadFieldAs(*this, kPlaneSelect, plane);
}

// Output banks sit in bits 16-23, one per channel: channel value 2 uses bit 18.
bool CKVX3Card::SetLUTV2OutputBank(KVX3Channel channel, uint32_t bank)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, v2Bit(16 + channel), bank);
}

bool CKVX3Card::GetLUTV2OutputBank(KVX3Channel channel, uint32_t& bank)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, v2Bit(16 + channel), bank);
}

// Chooses the register layout from the LUT version, so callers can use one method on either kind
// of device.
bool CKVX3Card::SetColorCorrectionOutputBank(KVX3Channel channel, uint32_t bank)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    if (lutVersion2(*this))
        return SetLUTV2OutputBank(channel, bank);
    // The range test runs first and keeps the index inside the five-entry table; channel values
    // 5-7 fail here.
    return channel < 5 && KVX3WriteField(*this, kV1OutputBank[channel], bank);
}

bool CKVX3Card::GetColorCorrectionOutputBank(KVX3Channel channel, uint32_t& bank)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    if (lutVersion2(*this))
        return GetLUTV2OutputBank(channel, bank);
    return channel < 5 && KVX3ReadField(*this, kV1OutputBank[channel], bank);
}

bool CKVX3Card::SetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank bank)
{
    // The bank value splits into LUT index and bank bit: 13 gives LUT index 6 and bank 1, so bit
    // 14 is written with 1. Values above 15 would spill into the output bank bits and are refused.
    return bank <= 15 && KVX3WriteField(*this, v2Bit(8 + bank / 2), bank % 2);
}

// Channel 0 stores only after a good read; the other channels store in any case.
bool CKVX3Card::GetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank& bank, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    uint32_t bit = 0;
    // Inverse of the split in SetLUTV2HostAccessBank: a set bit for channel value 2 is read from
    // bit 10 and gives 1 + 2 x 2 = 5, which is LUT 3 bank 1.
    const bool ok = KVX3ReadField(*this, v2Bit(8 + channel), bit);
    if (ok || channel != KVX3_CHANNEL1)
        bank = KVX3ColorCorrectionHostAccessBank(bit + 2 * channel);
    return ok;
}

// In the version-1 layout several fields together route host access: the LUT 5 select, the LUT 1-2
// or 3-4 select, and the bank field of the chosen group. The writes are chained, so the first
// failure ends the sequence and leaves the earlier writes in place.
bool CKVX3Card::SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank bank)
{
    if (lutVersion2(*this))
        return SetLUTV2HostAccessBank(bank);
    const KVX3DeviceID id = GetDeviceID();
    const bool lut5 = uint16_t(KVX3DeviceGetNumLUTs(id)) == 5 || uint32_t(id) == kDeviceIDWithLUT5;
    // Devices with a fifth LUT must have its select bit cleared first, or host access would stay
    // directed at LUT 5.
    if (bank <= 3)
        return (!lut5 || KVX3WriteField(*this, kLUT5Select, 0)) && KVX3WriteField(*this, kLUTControlSelect, 0) &&
               KVX3WriteField(*this, kHostBankLUT12, bank);
    // The field counts from 0 within its group: bank value 6 is written as 2, meaning LUT 4 bank
    // 0.
    if (bank <= 7)
        return (!lut5 || KVX3WriteField(*this, kLUT5Select, 0)) && KVX3WriteField(*this, kLUTControlSelect, 1) &&
               KVX3WriteField(*this, kHostBankLUT34, bank - 4);
    // LUT 5 has a bank field of a single bit, so 8 is written as 0 and 9 as 1. The other selects
    // are put back to 0 before LUT 5 is chosen.
    if (bank <= 9)
        return KVX3WriteField(*this, kLUTControlSelect, 0) && KVX3WriteField(*this, kHostBankLUT12, 0) &&
               KVX3WriteField(*this, kLUT5Select, 1) && KVX3WriteField(*this, kHostBankLUT5, bank - 8);
    // Values 10-15 belong to LUTs 6-8, which can be reached through the version-2 layout alone.
    return false;
}

// The channel picks which field is read, not which bank is reported for it. Channels 1 and 2 share
// a field and return the same value, as do channels 3 and 4.
bool CKVX3Card::GetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank& bank, KVX3Channel channel)
{
    if (IS_CHANNEL_INVALID(channel))
        return false;
    if (lutVersion2(*this))
        return GetLUTV2HostAccessBank(bank, channel);
    uint32_t field = 0;
    bool ok = false;
    switch (channel)
    {
    case KVX3_CHANNEL1:
    case KVX3_CHANNEL2:
        ok = KVX3ReadField(*this, kHostBankLUT12, field);
        // A failed read leaves the caller's bank untouched for this pair; the cases below store a
        // value whatever the read result.
        if (ok)
            bank = KVX3ColorCorrectionHostAccessBank(field);
        return ok;
    case KVX3_CHANNEL3:
    case KVX3_CHANNEL4:
        ok = KVX3ReadField(*this, kHostBankLUT34, field);
        // Adding 4 turns the group's own value back into the common numbering, so a field of 1
        // becomes 5, LUT 3 bank 1.
        bank = KVX3ColorCorrectionHostAccessBank(field + 4);
        return ok;
    case KVX3_CHANNEL5:
        ok = KVX3ReadField(*this, kHostBankLUT5, field);
        bank = KVX3ColorCorrectionHostAccessBank(field + 8);
        return ok;
    default:
        return false;
    }
}

// The surrounding reads serve the log alone; the return value depends on the channel check and the
// enable-bit write. The download path brackets its table writes with a call for enable and one for
// disable.
bool CKVX3Card::SetLUTEnable(bool enable, KVX3Channel channel)
{
    static const char* const kOperation = "SetLUTEnable";
    if (IS_CHANNEL_INVALID(channel))
    {
        KVX3LUTReport(*this, ORVU_DebugSeverity_Error, kOperation,
                      "Bad LUT number (> 7): " + std::to_string(uint32_t(channel)));
        return false;
    }
    // Other LUT versions have no enable bits handled here, so the call succeeds without a register
    // access and callers need not tell the layouts apart.
    if (!lutVersion2(*this))
        return true;
    const std::string lut = std::to_string(uint32_t(channel) + 1);
    uint32_t value = 0;
    const bool read = ReadRegister(kBankRegLUTV2, value, 0xFFFFFFFF, 0);
    // A redundant request is reported but still written.
    if (read && ((value & kLUTEnableMasks[channel]) != 0) == enable)
        KVX3LUTReport(*this, ORVU_DebugSeverity_Warning, kOperation,
                      GetDisplayName() + " V2 LUT" + lut + " Enable bit already " + (enable ? "set" : "clear"));
    // Without a good read the byte is taken as 0, which keeps the warning about several enable
    // bits from firing on unknown data.
    const uint32_t enables = read ? value & 0xFF : 0;
    const KVX3RegField bit = {kBankRegLUTV2, kLUTEnableMasks[channel], kLUTEnableShifts[channel]};
    // The byte was read before this write: if LUT 2 is already enabled when LUT 1 is requested,
    // the message shows 0x0002.
    if (enable && (kBitCountNibble[enables & 0xF] || kBitCountNibble[enables >> 4]))
        KVX3LUTReport(*this, ORVU_DebugSeverity_Warning, kOperation,
                      GetDisplayName() + " Setting V2 LUT" + lut + " Enable bit: multiple Enable bits set: " +
                          hex4(enables));
    if (KVX3WriteField(*this, bit, enable ? 1 : 0))
    {
        uint32_t still = 0;
        // Reads back after a disable, because any LUT still enabled shows up as a non-zero low
        // byte.
        if (!enable && ReadRegister(kBankRegLUTV2, still, 0xFF, 0) && still != 0)
            KVX3LUTReport(*this, ORVU_DebugSeverity_Warning, kOperation,
                          GetDisplayName() + " Clearing V2 LUT" + lut +
                              " Enable bit: still has Enable bit(s) set: " + hex4(still));
        return true;
    }
    KVX3LUTReport(*this, ORVU_DebugSeverity_Error, kOperation,
                  GetDisplayName() + " WriteRegister kRegLUTV2Control failed, enable=" + (enable ? "1" : "0"));
    return false;
}
