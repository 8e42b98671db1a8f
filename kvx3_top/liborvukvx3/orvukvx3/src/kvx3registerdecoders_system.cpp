// Decoder tables of the system-monitor, converter, SDI direction, bypass-relay, watchdog,
// board, firmware and capability registers.
#include "kvx3registerdecoders_texts.h"
#include "kvx3watchdogkicks.h"

namespace kvx3decode {
namespace board {

// ---- Named formatters ----------------------------------------------------------------------

double Celsius(uint32_t raw)
{
    // The factor 0.0009765625 is 1/1024, so the 10-bit reading is a fraction of 503.975 kelvins,
    // then shifted to Celsius. A raw 600 gives 295.30 - 273.15, about 22.15.
    return double(raw) * 503.975 * 0.0009765625 + (-273.15);
}

void FormatCelsius(std::string& out, uint32_t raw, const Context&, const Value&)
{
    AppendFixed(out, Celsius(raw), 5, 2);
}

void FormatFahrenheit(std::string& out, uint32_t raw, const Context&, const Value&)
{
    // Starting from the same raw reading, not from the rounded Celsius text, avoids rounding
    // twice: a raw 600 gives about 71.87.
    AppendFixed(out, Celsius(raw) * 9.0 / 5.0 + 32.0, 5, 2);
}

void FormatVolts(std::string& out, uint32_t raw, const Context&, const Value&)
{
    // The reading is a fraction of 3 volts in steps of 1/1024: a raw 341 is about 0.999 and prints
    // as 1.00.
    AppendFixed(out, double(raw) * 0.0009765625 * 3.0, 5, 2);
}

// The timeout counts 8-ns ticks.
double Microseconds(uint32_t ticks)
{
    // Turning the count into a double before multiplying keeps large timeouts from wrapping in 32
    // bits; the largest count is about 34.4 seconds. 125 ticks make one microsecond.
    return double(ticks) * 8.0 / 1000.0;
}

void FormatMicroseconds(std::string& out, uint32_t ticks, const Context&, const Value&)
{
    AppendGeneral(out, Microseconds(ticks));
}

void FormatMilliseconds(std::string& out, uint32_t ticks, const Context&, const Value&)
{
    AppendGeneral(out, Microseconds(ticks) / 1000.0);
}

// The alternative's parameter is the kick pattern the register expects.
void FormatKick(std::string& out, uint32_t value, const Context& context, const Value&)
{
    AppendHex(out, value, 8, true);
    // The expected pattern comes from the table entry through WithParam: one constant for register
    // 312, the other for the remaining case. An alternative that uses this formatter must set it.
    if (value == context.param) {
        out.append(" (Normal)");
        return;
    }
    out.append(" (Not expected, should be ");
    AppendHex(out, context.param, 8, true);
    out.push_back(')');
}

// Three binary-coded decimal fields as hexadecimal digits (widths digits each) between
// separators, when each lies within its bounds; else the whole word with "0x".
struct BCDField
{
    // The value is already shifted down to bit 0, and both bounds are inclusive.
    uint32_t value;
    uint32_t low;
    uint32_t high;
    int width;
};

void AppendBCD(std::string& out, uint32_t word, const BCDField (&fields)[3], char separator)
{
    // All three fields are checked before anything is written, so a bad last field can't leave
    // half a date in front of the raw word.
    for (const BCDField& field : fields) {
        // The bounds are compared as plain hexadecimal numbers, which works because decimal digits
        // held in nibbles keep their order: 0x09 < 0x10 < 0x12.
        if (field.value < field.low || field.value > field.high) {
            AppendHex(out, word, 8, true);
            return;
        }
    }
    for (size_t i = 0; i < 3; ++i) {
        if (i)
            out.push_back(separator);
        AppendHex(out, fields[i].value, fields[i].width, false);
    }
}

// Month/day/year: plausible for months 1 to 0x12, days 1 to 0x31 and years after 0x2015.
void FormatBitfileDate(std::string& out, uint32_t value, const Context&, const Value&)
{
    // The printed order differs from the order in the word, which has the year on top: 0x20190731
    // becomes 07/31/2019. An all-zero word fails the month's lower bound and prints raw.
    const BCDField fields[3] = {{(value >> 8) & 0xFF, 1, 0x12, 2},
                                {value & 0xFF, 1, 0x31, 2},
                                {value >> 16, 0x2016, 0xFFFF, 4}};
    AppendBCD(out, value, fields, '/');
}

// Hours:minutes:seconds: plausible up to 0x23, 0x5F and 0x5F.
void FormatBitfileTime(std::string& out, uint32_t value, const Context&, const Value&)
{
    // Zero is valid in each field, so midnight prints as 00:00:00. 0x00143059 becomes 14:30:59,
    // while 0x00240000 exceeds the hour bound and prints raw. The top byte is not tested.
    const BCDField fields[3] = {
        {(value >> 16) & 0xFF, 0, 0x23, 2}, {(value >> 8) & 0xFF, 0, 0x5F, 2}, {value & 0xFF, 0, 0x5F, 2}};
    AppendBCD(out, value, fields, ':');
}

// The retail display name, only when it differs from the plain one.
void RetailNameLine(Lines& out, const Context& context)
{
    const KVX3DeviceID id = KVX3DeviceID(context.value);
    const std::string plain = KVX3DeviceIDToString(id, false);
    const std::string retail = KVX3DeviceIDToString(id, true);
    // Returning before Begin() matters: a line begun here would stay in the output as an empty
    // one.
    if (plain == retail)
        return;
    out.Begin().append("Retail Device Name: '").append(retail).append("'");
}

// ---- Rows ----------------------------------------------------------------------------------

constexpr Row kSysmon[] = {
    R("Die Temperature: ", F(6, 10), Format(FormatCelsius, " Celcius  (")),
    Join(R("", F(6, 10), Format(FormatFahrenheit, " Fahrenheit)"))),
    R("Core Voltage: ", F(22, 10), Format(FormatVolts, " Volts DC")),
};

// Transmit flags of SDI 1 to 8.
constexpr uint8_t kTransmitBits[] = {28, 29, 30, 31, 24, 25, 26, 27};

// The step count comes from the connector capability, not from the zero in Repeat, and numbering
// starts at 1. The list of bits is not in rising order: SDI 1 is bit 28, SDI 5 is bit 24. It has
// eight entries, the most steps it can serve.
constexpr Row kSDITransmit[] = {
    LoopRow(RepeatFrom(Repeat(1, 0, 1), LoopCount::Capability, Cap::SDIConnectors)),
    R("SDI @: ", BitTable(kTransmitBits), Pair("Output/Transmit", "Input/Receive")),
};

// These rows and the next table read the same register in two ways: bits 23 to 26 are a bitfile ID
// here and the input frame rate there.
constexpr Row kConversionNone[] = {
    R("Bitfile ID: ", F(23, 4), Hex(2)),
    B("Memory Test: Start: ", 28, "Y", "N"),
    B("Memory Test: Done: ", 29, "Y", "N"),
    B("Memory Test: Passed: ", 30, "Y", "N"),
};

// Vert Filter Preload is inverted: a set bit 7 means disabled, unlike the pulldown flag beside it.
constexpr Row kConversion[] = {
    R("Input Video Standard: ", F(0, 3), Enum(kStandard, true)),
    R("Input Video Frame Rate: ", F(23, 4), Enum(kFrameRate, true)),
    R("Output Video Standard: ", F(12, 3), Enum(kStandard, true)),
    R("Output Video Frame Rate: ", F(27, 4), Enum(kFrameRate, true)),
    R("Up Convert Mode: ", F(8, 3), Enum(kUpConvertMode, true)),
    R("Down Convert Mode: ", F(4, 2), Enum(kDownConvertMode, true)),
    R("SD Anamorphic ISO Convert Mode: ", F(20, 3), Enum(kIsoConvertMode, true)),
    B("DownCvt 2-3 Pulldown: ", 6, "Enabled", "Disabled"),
    B("Vert Filter Preload: ", 7, "Disabled", "Enabled"),
    B("Output Vid Std PsF (Deint Mode): ", 15, "Enabled", "Disabled"),
    R("Up Conv Line21 Pass|Blank Mode: ", F(17), Dec()),
    B("UFC Clock: ", 31, "Enabled", "Disabled"),
};

constexpr const char* kNoRelays = "(SDI bypass relays not supported)";

// Each group keeps SDI1-SDI2 in its lower bit and SDI3-SDI4 in the next: control at 0, watchdog at
// 4, position at 8.
constexpr Row kRelay[] = {
    B("SDI1-SDI2 Relay Control: ", 0, "Thru Device", "Device Bypassed"),
    B("SDI3-SDI4 Relay Control: ", 1, "Thru Device", "Device Bypassed"),
    B("SDI1-SDI2 Relay Watchdog: ", 4, "Enabled", "Disabled"),
    B("SDI3-SDI4 Relay Watchdog: ", 5, "Enabled", "Disabled"),
    B("SDI1-SDI2 Relay Position: ", 8, "Thru Device", "Device Bypassed"),
    B("SDI3-SDI4 Relay Position: ", 9, "Thru Device", "Device Bypassed"),
    B("Watchdog Timer Status: ", 12, "Thru Device", "Device Bypassed"),
};

// One 32-bit count is shown three ways; 125000 ticks are 1000 microseconds or 1 millisecond.
constexpr Row kWatchdogTimeout[] = {
    R("Watchdog Timeout [8-ns ticks]: ", F(0, 32), HexDec(8)),
    R("Watchdog Timeout [usec]: ", F(0, 32), Format(FormatMicroseconds)),
    R("Watchdog Timeout [msec]: ", F(0, 32), Format(FormatMilliseconds)),
};

// The label is empty, so the line holds only what FormatKick writes.
constexpr Row kWatchdogKick[] = {
    R("", F(0, 32), Format(FormatKick)),
};

constexpr Row kBitfileDate[] = {R("Bitfile Date: ", F(0, 32), Format(FormatBitfileDate))};
constexpr Row kBitfileTime[] = {R("Bitfile Time: ", F(0, 32), Format(FormatBitfileTime))};

// The opening quote of the name is in the label and the closing one is the suffix, so they must
// change together. The retail line may be absent.
constexpr Row kBoardID[] = {
    R("KVX3DeviceID: ", F(0, 32), Enum(kDeviceSpelling, false)),
    R("Device Name: '", F(0, 32), Enum(kDeviceName, false, "'")),
    LinesRow(RetailNameLine),
};

// Attempts fill the upper 16 bits and successes the lower, so 0x00050004 reads as 5 attempts and 4
// successes.
constexpr Row kDynFWUpdateCounts[] = {
    R("# attempts: ", F(16, 16), Dec()),
    R("# successes: ", F(0, 16), Dec()),
};

// Four one-byte fields are printed from the top byte down: design ID and version, then bitfile ID
// and version.
constexpr Row kFWUserID[] = {
    R("Current Design ID: ", F(24, 8), Hex(4)),
    R("Current Design Version: ", F(16, 8), Hex(4)),
    R("Current Bitfile ID: ", F(8, 8), Hex(4)),
    R("Current Bitfile Version: ", F(0, 8), Hex(4)),
};

constexpr Row kCanDoStatus[] = {
    B("Has CanConnect Xpt Route ROM: ", 0, "Y", "N"),
    B("AudioSystems can start on VBI: ", 1, "Y", "N"),
};

constexpr Row kCPLDVersion[] = {
    R("CPLD Version: ", F(0, 2), Dec()),
    B("Failsafe Bitfile Loaded: ", 4, "Yes", "No"),
    B("Force Reload: ", 8, "Y", "N"),
};

} // namespace board
} // namespace kvx3decode

// The Whole alternatives come first because Always() would otherwise hide them. For SDI transmit
// the second one also keeps the row loop from running with no connectors. The conversion table
// depends on order too: devices without UFCVersion must meet the memory-test rows before the
// general ones.
KVX3_DECODER_TABLE(board, DecodeSysmonVccIntDieTemp, Rows(Always(), kSysmon))
KVX3_DECODER_TABLE(board, DecodeSDITransmitCtrl,
                   Whole(Lacks(Cap::HasBiDirectionalSDI), "(Bi-directional SDI not supported)"),
                   Whole(Lacks(Cap::SDIConnectors), "(No SDI inputs or outputs)"),
                   Rows(Always(), kSDITransmit))
KVX3_DECODER_TABLE(board, DecodeConversionCtrl, Rows(Lacks(Cap::UFCVersion), kConversionNone),
                   Rows(Always(), kConversion))
KVX3_DECODER_TABLE(board, DecodeRelayCtrlStat, Whole(Lacks(Cap::HasSDIRelays), kNoRelays),
                   Rows(Always(), kRelay))
KVX3_DECODER_TABLE(board, DecodeWatchdogTimeout, Whole(Lacks(Cap::HasSDIRelays), kNoRelays),
                   Rows(Always(), kWatchdogTimeout))
KVX3_DECODER_TABLE(board, DecodeWatchdogKick, Whole(Lacks(Cap::HasSDIRelays), kNoRelays),
                   WithParam(Rows(RegIs(312), kWatchdogKick), kKVX3WatchdogKick1),
                   WithParam(Rows(Always(), kWatchdogKick), kKVX3WatchdogKick2))
KVX3_DECODER_TABLE(board, DecodeBitfileDateTime, Rows(RegIs(88), kBitfileDate),
                   Rows(RegIs(89), kBitfileTime))
KVX3_DECODER_TABLE(board, DecodeBoardID, Rows(Always(), kBoardID))
KVX3_DECODER_TABLE(board, DecodeDynFWUpdateCounts, Rows(Always(), kDynFWUpdateCounts))
KVX3_DECODER_TABLE(board, DecodeFWUserID, Whole(ValueIs(0xFFFFFFFF, 0), ""),
                   Rows(Always(), kFWUserID))
KVX3_DECODER_TABLE(board, DecodeCanDoStatus, Rows(Always(), kCanDoStatus))
KVX3_DECODER_TABLE(board, DecodeCPLDVersion, Rows(Always(), kCPLDVersion))
