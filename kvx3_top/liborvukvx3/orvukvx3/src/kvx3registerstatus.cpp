// Device status and firmware information: firmware identity and build stamp, die temperature
// and voltage, peer-to-peer abilities, device-wide switches and the RS-422 port settings.
#include "kvx3card.h"

#include <iomanip>
#include <sstream>

#include "kvx3devicefeatures.h"
#include "kvx3regfield.h"

namespace {

// Indexed by channel: entry 0 belongs to the first channel. The register numbers follow no
// arithmetic pattern, so they must come from this table. Callers reject invalid channels before
// indexing it.
constexpr uint32_t kStatControlRegs[8] = {1, 5, 257, 260, 384, 388, 392, 396};
// Indexed by serial port. statRS422Port refuses ports of 2 and above, which keeps the index inside
// these two entries; a third port needs both the table and that limit changed.
constexpr uint32_t kStatRS422Regs[2] = {72, 246};

// Decodes `count` BCD digits of `value` from the top digit `first` down; false when one is
// not a decimal digit.
bool statBcd(uint32_t value, int first, int count, uint16_t& out)
{
    // Works in 32 bits and narrows at the end; up to four digits (9999 at most) fit the 16-bit
    // result. For 0x20230415 with first 7 and count 4, the digits 2, 0, 2, 3 build 2, 20, 202,
    // 2023.
    uint32_t result = 0;
    for (int digit = first; digit > first - count; --digit)
    {
        const uint32_t d = (value >> (4 * digit)) & 0xF;
        // Leaves before `out` is written, so the caller keeps the value it had set beforehand.
        if (d > 9)
            return false;
        result = result * 10 + d;
    }
    out = uint16_t(result);
    return true;
}

bool statRS422Port(CKVX3Card& card, KVX3Channel port)
{
    // The device's own port count and the size of kStatRS422Regs both limit the port. The unsigned
    // cast turns a negative value into a huge one, which fails as well.
    return uint32_t(port) < KVX3DeviceGetNumSerialPorts(card.GetDeviceID()) && uint32_t(port) < 2;
}

bool statP2P(CKVX3Card& card, uint32_t first, uint32_t last)
{
    uint32_t id = 0;
    if (!card.GetPCIDeviceID(id))
        return false;
    // Two device IDs qualify whatever range is passed; the range is inclusive at both ends. An ID
    // that can't be read counts as no support.
    return id == 0xDB07 || id == 0xDB08 || (id >= first && id <= last);
}

}  // namespace

bool CKVX3Card::SetAlphaFromInput2Bit(uint32_t value)
{
    // The braces give register, mask and shift: 0x20 is bit 5 of register 1. Mask and shift must
    // describe the same bits.
    return KVX3WriteField(*this, {1, 0x20, 5}, value);
}

bool CKVX3Card::GetAlphaFromInput2Bit(uint32_t& value)
{
    return KVX3ReadField(*this, {1, 0x20, 5}, value);
}

bool CKVX3Card::SetLEDState(uint32_t value)
{
    // A four-bit field in bits 16-19, so the values run from 0 to 15.
    return KVX3WriteField(*this, {0, 0xF0000, 16}, value);
}

bool CKVX3Card::GetLEDState(uint32_t& value)
{
    return KVX3ReadField(*this, {0, 0xF0000, 16}, value);
}

bool CKVX3Card::SetForce64(uint32_t value)
{
    return KVX3WriteField(*this, {48, 0x10, 4}, value);
}

bool CKVX3Card::GetForce64(uint32_t* value)
{
    // The null test short-circuits, so a null pointer yields false without a register access or a
    // dereference.
    return value && KVX3ReadField(*this, {48, 0x10, 4}, *value);
}

bool CKVX3Card::Get64BitAutodetect(uint32_t* value)
{
    // Bit 5 sits right beside the force bit (bit 4) in register 48.
    return value && KVX3ReadField(*this, {48, 0x20, 5}, *value);
}

bool CKVX3Card::SetVideoDACMode(KVX3VideoDACMode mode)
{
    // The limit 0x1F equals the field's mask, so a mode wider than five bits is refused before
    // anything is written.
    return uint32_t(mode) <= 0x1F && KVX3WriteField(*this, {128, 0x1F, 0}, uint32_t(mode));
}

bool CKVX3Card::GetVideoDACMode(KVX3VideoDACMode& mode)
{
    return KVX3ReadFieldAs(*this, {128, 0x1F, 0}, mode);
}

bool CKVX3Card::SetAnalogOutHTiming(uint32_t value)
{
    // Shares register 128 with the video DAC mode: this is the top byte, the mode is bits 0-4, and
    // the two fields don't overlap.
    return KVX3WriteField(*this, {128, 0xFF000000, 24}, value);
}

bool CKVX3Card::GetAnalogOutHTiming(uint32_t& value)
{
    return KVX3ReadField(*this, {128, 0xFF000000, 24}, value);
}

bool CKVX3Card::SetDitherFor8BitInputs(KVX3Channel channel, uint32_t dither)
{
    // The channel test must stay on the left of &&, because the right side indexes the register
    // table with it.
    return !IS_CHANNEL_INVALID(channel) && KVX3WriteField(*this, {kStatControlRegs[channel], 0x10000, 16}, dither);
}

bool CKVX3Card::GetDitherFor8BitInputs(KVX3Channel channel, uint32_t& dither)
{
    return !IS_CHANNEL_INVALID(channel) && KVX3ReadField(*this, {kStatControlRegs[channel], 0x10000, 16}, dither);
}

bool CKVX3Card::GetRunningFirmwareRevision(uint16_t& revision)
{
    revision = 0;
    uint32_t value = 0;
    if (!IsOpen() || !ReadRegister(48, value))
        return false;
    // The revision is bits 8-15 of register 48, whose bits 4 and 5 carry the 64-bit switches. A
    // word of 0x1A30 gives 0x1A, that is 26.
    revision = uint16_t((value >> 8) & 0xFF);
    return true;
}

bool CKVX3Card::GetRunningFirmwareDate(uint16_t& year, uint16_t& month, uint16_t& day)
{
    // Clears all three outputs first. A failure part-way through decoding can still leave some of
    // them filled, so they count only when the result is true.
    year = month = day = 0;
    uint32_t value = 0;
    if (!KVX3DeviceCanReportRunningFirmwareDate(GetDeviceID()) || !ReadRegister(88, value))
        return false;
    // A nibble above 9 is no BCD digit: the stamp is not a date.
    if (!statBcd(value, 7, 4, year) || !statBcd(value, 3, 2, month) || !statBcd(value, 1, 2, day))
        return false;
    // Valid BCD is not yet a valid date: an all-zero register decodes without error but is refused
    // here, because year 0 is not above 2010.
    return year > 2010 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool CKVX3Card::GetRunningFirmwareTime(uint16_t& hours, uint16_t& minutes, uint16_t& seconds)
{
    hours = minutes = seconds = 0;
    uint32_t value = 0;
    if (!KVX3DeviceCanReportRunningFirmwareDate(GetDeviceID()) || !ReadRegister(89, value))
        return false;
    // Six digits from bit 23 down; the top byte is ignored. 0x00143059 gives 14:30:59. Unlike the
    // date, an all-zero word is accepted, as midnight.
    if (!statBcd(value, 5, 2, hours) || !statBcd(value, 3, 2, minutes) || !statBcd(value, 1, 2, seconds))
        return false;
    return hours <= 23 && minutes <= 59 && seconds <= 59;
}

bool CKVX3Card::GetRunningFirmwareDate(std::string& dateText, std::string& timeText)
{
    dateText.clear();
    timeText.clear();
    uint16_t year, month, day, hours, minutes, seconds;
    // Both stamps must decode before either string is built, so on failure both texts stay empty.
    if (!GetRunningFirmwareDate(year, month, day) || !GetRunningFirmwareTime(hours, minutes, seconds))
        return false;
    std::ostringstream date, time;
    // setfill stays in force for the stream but setw covers just the next insertion, so the width
    // is repeated for each number. April 5 comes out as 04/05.
    date << std::setfill('0') << std::setw(4) << year << "/" << std::setw(2) << month << "/" << std::setw(2) << day;
    time << std::setfill('0') << std::setw(2) << hours << ":" << std::setw(2) << minutes << ":" << std::setw(2)
         << seconds;
    dateText = date.str();
    timeText = time.str();
    return true;
}

bool CKVX3Card::GetRunningFirmwareUserID(uint32_t& userID)
{
    userID = 0;
    // Reading into a local keeps the output at 0 when the read fails.
    uint32_t value = 0;
    if (!IsOpen() || !ReadRegister(195, value))
        return false;
    userID = value;
    return true;
}

bool CKVX3Card::GetRunningFirmwarePackageRevision(uint32_t& revision)
{
    revision = 0;
    // Devices that are not IP devices are turned away before register 0x4000B is touched.
    if (!IsOpen() || !IsIPDevice())
        return false;
    return ReadRegister(0x4000B, revision);
}

bool CKVX3Card::GetProgramStatus(SSC_GET_FIRMWARE_PROGRESS_STRUCT* status)
{
    SSC_GET_FIRMWARE_PROGRESS_STRUCT progress;
    // A failed read is reported: the presets are no progress of a real run.
    bool ok = ReadRegister(10368, progress.totalSize);
    // The read stands left of `&& ok` so that it still runs after an earlier failure; swapping the
    // operands would skip the remaining registers.
    ok = ReadRegister(10369, progress.progress) && ok;
    ok = ReadRegister(10370, progress.state) && ok;
    if (status)
        *status = progress;
    // A null `status` gives false even when all three reads succeeded.
    return ok && status;
}

bool CKVX3Card::GetDieTemperature(double& value, KVX3DieTempScale scale)
{
    value = 0.0;
    uint32_t word = 0;
    if (!ReadRegister(119, word))
        return false;
    // The ten-bit temperature reading is in bits 6-15; GetDieVoltage takes its own from the same
    // register. A raw 600 gives 600 * 503.975 / 1024 - 273.15, about 22.15 Celsius.
    const double raw = double((word >> 6) & 0x3FF);
    const double celsius = (raw * 503.975) * (1.0 / 1024.0) + (-273.15);
    // Each scale derives from the Celsius value: 22.15 becomes about 71.87 Fahrenheit or 295.30
    // Kelvin. An unknown scale fails and leaves `value` at 0.
    switch (scale)
    {
    case KVX3DieTempScale_Celsius: value = celsius; return true;
    case KVX3DieTempScale_Fahrenheit: value = celsius * 9.0 / 5.0 + 32.0; return true;
    case KVX3DieTempScale_Kelvin: value = celsius + 273.15; return true;
    case KVX3DieTempScale_Rankine: value = (celsius + 273.15) * 9.0 / 5.0; return true;
    default: return false;
    }
}

bool CKVX3Card::GetDieVoltage(double& volts)
{
    volts = 0.0;
    uint32_t word = 0;
    if (!ReadRegister(119, word))
        return false;
    // Bits 22-31 hold a fraction of 3 volts in 1024 steps: a raw 341 gives about 0.999 V, and the
    // largest raw value, 1023, about 2.997 V.
    volts = double((word >> 22) & 0x3FF) / 1024.0 * 3.0;
    return true;
}

bool CKVX3Card::SupportsP2PTransfer()
{
    // This range starts one ID below that of SupportsP2PTarget: 0xEB0B can transfer but is no
    // target.
    return statP2P(*this, 0xEB0B, 0xEB0E);
}

bool CKVX3Card::SupportsP2PTarget()
{
    return statP2P(*this, 0xEB0C, 0xEB0E);
}

bool CKVX3Card::SetWarmBootFirmwareReload(bool enable)
{
    bool canWarmBoot = false;
    // A failed query and a plain "no" both end here, so the reload bit (bit 8 of register 63) is
    // written only on devices that report warm boot ability.
    if (!CanWarmBootFPGA(canWarmBoot) || !canWarmBoot)
        return false;
    return KVX3WriteField(*this, {63, 0x100, 8}, enable);
}

bool CKVX3Card::SetRS422Parity(KVX3Channel port, KVX3_RS422_PARITY parity)
{
    if (!KVX3DeviceCanDoProgrammableRS422(GetDeviceID()) || !statRS422Port(*this, port))
        return false;
    const uint32_t reg = kStatRS422Regs[port];
    switch (parity)
    {
    // Bit 13 switches parity off and bit 12 selects even over odd. This case leaves bit 12 alone,
    // since GetRS422Parity ignores it while bit 13 is set.
    case KVX3_RS422_NO_PARITY: return KVX3WriteField(*this, {reg, 0x2000, 13}, 1);
    // One masked write of both parity bits: no stale copy of the rest of the register.
    case KVX3_RS422_ODD_PARITY: return WriteRegister(reg, 0, 0x3000, 0);
    case KVX3_RS422_EVEN_PARITY: return WriteRegister(reg, 0x1000, 0x3000, 0);
    default: return false;
    }
}

bool CKVX3Card::GetRS422Parity(KVX3Channel port, KVX3_RS422_PARITY& parity)
{
    parity = KVX3_RS422_PARITY_INVALID;
    if (!statRS422Port(*this, port))
        return false;
    uint32_t value = 0;
    // Without programmable ports the read is skipped and `value` stays 0, which decodes below as
    // odd parity with a successful result.
    if (KVX3DeviceCanDoProgrammableRS422(GetDeviceID()) && !ReadRegister(kStatRS422Regs[port], value))
        return false;
    // Bit 13 is tested first because it overrides bit 12: 0x3000 reads as no parity, 0x1000 as
    // even and 0 as odd.
    parity = (value & 0x2000) ? KVX3_RS422_NO_PARITY : ((value & 0x1000) ? KVX3_RS422_EVEN_PARITY : KVX3_RS422_ODD_PARITY);
    return true;
}

bool CKVX3Card::SetRS422BaudRate(KVX3Channel port, KVX3_RS422_BAUD_RATE rate)
{
    if (!KVX3DeviceCanDoProgrammableRS422(GetDeviceID()) || !statRS422Port(*this, port))
        return false;
    // Needs no initial value: each accepted rate assigns it, and the default case returns before
    // the write.
    uint32_t code;
    switch (rate)
    {
    case KVX3_RS422_BAUD_RATE_38400: code = 0; break;
    case KVX3_RS422_BAUD_RATE_19200: code = 1; break;
    case KVX3_RS422_BAUD_RATE_9600: code = 2; break;
    default: return false;
    }
    // The code goes to bits 16-18, clear of the parity bits in the same register. 9600 has code 2,
    // stored as 0x20000.
    return KVX3WriteField(*this, {kStatRS422Regs[port], 0x70000, 16}, code);
}

bool CKVX3Card::GetRS422BaudRate(KVX3Channel port, KVX3_RS422_BAUD_RATE& rate)
{
    rate = KVX3_RS422_BAUD_RATE(0);
    if (!statRS422Port(*this, port))
        return false;
    // The preset 0 doubles as the answer for devices without programmable ports: they report
    // 38400.
    uint32_t code = 0;
    if (KVX3DeviceCanDoProgrammableRS422(GetDeviceID()) &&
        !KVX3ReadField(*this, {kStatRS422Regs[port], 0x70000, 16}, code))
        return false;
    // The order must mirror the codes in SetRS422BaudRate, as the code read back is the index.
    static const KVX3_RS422_BAUD_RATE kRates[3] = {KVX3_RS422_BAUD_RATE_38400, KVX3_RS422_BAUD_RATE_19200,
                                                   KVX3_RS422_BAUD_RATE_9600};
    // The three-bit field can hold 0 to 7 but the table has three entries, so codes 3 to 7 are
    // refused before indexing.
    if (code > 2)
        return false;
    rate = kRates[code];
    return true;
}
