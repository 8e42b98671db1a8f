// Decoder tables of the enhanced colour-space converters, the classic converter coefficient
// registers and the colour-correction LUT registers.
#include "kvx3registerdecoders.h"
#include "kvx3registerdecoders_texts.h"
#include "orvustringutils.h"

namespace kvx3decode {
namespace csc {

// Fixed-point with the given decimals in a field 12 wide, every blank then removed; a
// negative zero keeps its sign.
void AppendReading(std::string& out, double value, int decimals)
{
    // Formatted into a local string so that removing the padding blanks can't touch the blanks
    // already in out.
    std::string text;
    AppendFixed(text, value, 12, decimals);
    out.append(orvu::replace(text, " ", ""));
}

// The registers using this hold sign and magnitude, not two's complement. Unary minus matters for
// zero: it yields -0.0, whereas subtracting from 0 would lose the sign.
double Signed(bool negative, double magnitude)
{
    return negative ? -magnitude : magnitude;
}

} // namespace csc
} // namespace kvx3decode

// One step is 1/16, so four decimals show each value exactly. 0x0108 is 16 + 8 * 0.0625 and gives
// "16.5000". Bits above 15 are masked off.
std::string kvx3regdecoders::OffsetHelpers::U12Dot4ToFloat(uint32_t value)
{
    std::string text;
    kvx3decode::csc::AppendReading(text, double((value >> 4) & 0xFFF) + double(value & 0xF) * 0.0625,
                                   4);
    return text;
}

// The same bits with the point two places higher, so the result is a quarter of the 12.4 reading:
// 0x0108 is 4 + 8 * 0.015625 and gives "4.12500". One step has six decimals, so the fifth printed
// digit can be rounded.
std::string kvx3regdecoders::OffsetHelpers::U10Dot6ToFloat(uint32_t value)
{
    std::string text;
    kvx3decode::csc::AppendReading(
        text, double((value >> 6) & 0x3FF) + double(value & 0x3F) * 0.015625, 5);
    return text;
}

namespace kvx3decode {
namespace csc {

using Offsets = kvx3regdecoders::OffsetHelpers;

// The 16 bits read as unsigned 12.4 and as unsigned 10.6.
void FormatOffsetPair(std::string& out, uint32_t half, const Context&, const Value&)
{
    // Both readings are printed because the 16 bits alone don't tell which scale applies.
    out.append(Offsets::U12Dot4ToFloat(half)).append(" (12-bit), ");
    out.append(Offsets::U10Dot6ToFloat(half)).append(" (10-bit)");
}

// Sign in bit 15; 13.2 and 11.4 magnitudes.
void FormatKeyInputOffset(std::string& out, uint32_t half, const Context&, const Value&)
{
    // Bit 15 is taken out before the magnitudes are built, and the masks below leave it out of
    // both. 0x8040 therefore prints "-16.00 (12-bit), -4.0000 (10-bit)".
    const bool negative = (half >> 15) & 1u;
    AppendReading(out, Signed(negative, double((half >> 2) & 0x1FFF) + double(half & 0x3) * 0.25),
                  2);
    out.append(" (12-bit), ");
    AppendReading(out,
                  Signed(negative, double((half >> 4) & 0x7FF) + double(half & 0xF) * 0.0625), 4);
    out.append(" (10-bit)");
}

// An 18-bit coefficient: sign in bit 17, 2 integer and 15 fraction bits.
void FormatCoefficient(std::string& out, uint32_t c, const Context&, const Value&)
{
    // The constant is 2 to the power -15. 0x8000 reads as 1 and 0x24000 as -0.5; the magnitude
    // stays below 4. The caller's field starts at bit 9, so the sign tested here is register bit
    // 26.
    const double magnitude = double((c >> 15) & 0x3) + double(c & 0x7FFF) * 0.000030517578125;
    AppendReading(out, Signed((c >> 17) & 1u, magnitude), 10);
}

// A 25-bit gain: sign in bit 24, 12 integer and 12 fraction bits.
void FormatKeyGain(std::string& out, uint32_t k, const Context&, const Value&)
{
    // The constant is 2 to the power -12, so 0x1000 reads as 1.000000. Six decimals round the
    // smallest steps, which is why kKeyGain also prints the raw field.
    const double magnitude = double((k >> 12) & 0xFFF) + double(k & 0xFFF) * 0.000244140625;
    AppendReading(out, Signed((k >> 24) & 1u, magnitude), 6);
}

// ---- Enhanced converters -------------------------------------------------------------------

constexpr uint32_t kPosition = 0x1F;

// Matches one position, the register number's low five bits, using an inclusive range with equal
// ends.
constexpr Cond At(uint32_t position)
{
    return Offset(kPosition, position, position);
}

constexpr const char* sFiltSel[] = {"Full", "Simple", "None", "?"};
constexpr const char* sEdgeCtrl[] = {"black", "extended pixels"};
constexpr const char* sPixFmts[] = {"RGB 4:4:4", "YCbCr 4:4:4", "YCbCr 4:2:2", "?"};
constexpr const char* sSrcSel[] = {"Key Input", "Video Y Input"};
constexpr const char* sRange[] = {"Full Range", "SMPTE Range"};
// Positions 3 to 11 map to entries 0 to 8 in this order; position 7 gives entry 4, "B1".
constexpr const char* sCoeffNames[] = {"A0", "A1", "A2", "B0", "B1", "B2", "C0", "C1", "C2"};

// The tables must cover their fields: two-bit fields need four texts, which is why "?" fills value
// 3, and the one-bit edge control needs two.
constexpr Row kMode[] = {
    R("Filter select: ", F(12, 2), Texts(sFiltSel)),
    R("Filter edge control: Filter to ", F(8), Texts(sEdgeCtrl)),
    R("Output pixel format: ", F(4, 2), Texts(sPixFmts)),
    R("Input pixel format: ", F(0, 2), Texts(sPixFmts)),
};

constexpr Row kKeyMode[] = {
    R("Key Source Select: ", F(0), Texts(sSrcSel)),
    R("Key Output Range: ", F(4), Texts(sRange)),
};

constexpr Row kInputOffsets01[] = {
    R("Component 0 input offset: ", F(0, 16), Format(FormatOffsetPair)),
    R("Component 1 input offset: ", F(16, 16), Format(FormatOffsetPair)),
};
constexpr Row kInputOffset2[] = {
    R("Component 2 input offset: ", F(0, 16), Format(FormatOffsetPair)),
};
constexpr Row kOutputOffsetsAB[] = {
    R("Component A output offset: ", F(0, 16), Format(FormatOffsetPair)),
    R("Component B output offset: ", F(16, 16), Format(FormatOffsetPair)),
};
constexpr Row kOutputOffsetC[] = {
    R("Component C output offset: ", F(0, 16), Format(FormatOffsetPair)),
};
// The halves use different formats: the input offset is signed, the output offset unsigned.
constexpr Row kKeyClipOffsets[] = {
    R("Key input offset: ", F(0, 16), Format(FormatKeyInputOffset)),
    R("Key output offset: ", F(16, 16), Format(FormatOffsetPair)),
};

// The alternative number is the position less 3.
constexpr Row kCoefficient[] = {
    R(LTexts("@ coefficient: ", sCoeffNames), F(9, 18), Format(FormatCoefficient)),
    Join(R(" (", F(9, 18), Hex(8, true, ")"))),
};
// Both rows read the same 25 bits, first as a decoded gain and then, joined on the same line, as
// the raw field in hexadecimal.
constexpr Row kKeyGain[] = {
    R("Key gain: ", F(4, 25), Format(FormatKeyGain)),
    Join(R(" (", F(4, 25), Hex(8, false, ")"))),
};

// ---- Classic converter coefficients --------------------------------------------------------

constexpr uint32_t kCoefficients34Regs[] = {143, 148, 292, 297, 348, 461, 466, 471};
// The three lists run in parallel: each entry here is two above the entry at the same place in
// kCoefficients34Regs, and the next list is three above it. A converter added to one list needs
// its entry in the others, or its registers fall to the Always() entries with the wrong
// coefficient numbers.
constexpr uint32_t kCoefficients78Regs[] = {145, 150, 294, 299, 350, 463, 468, 473};
constexpr uint32_t kCoefficients910Regs[] = {146, 151, 295, 300, 351, 464, 469, 474};

// Two 13-bit coefficients; the alternative number is the first one's.
constexpr Row kCoefficientPair[] = {
    R("Coefficient@: ", F(0, 13), Hex(4)),
    R(L("Coefficient@: ", 1), F(14, 13), Hex(4)),
};
// The decoder passes 1, so the two last rows are coefficients 1 and 2. They occupy bits 0-12 and
// 14-26; bit 13 belongs to neither.
constexpr Row kCoefficients12[] = {
    B("Video Key Sync Status: ", 28, "SyncFail", "OK"),
    B("Make Alpha From Key Input: ", 29, "Enabled", "Disabled"),
    B("Matrix Select: ", 30, "Rec601", "Rec709"),
    B("Use Custom Coeffs: ", 31, "Y", "N"),
    R("Coefficient@: ", F(0, 13), Hex(4)),
    R(L("Coefficient@: ", 1), F(14, 13), Hex(4)),
};
// Kept apart from kCoefficients12 because bit 31 has another meaning here: RGB range instead of
// custom coefficients.
constexpr Row kCoefficients34[] = {
    B("RGB Range: ", 31, "SMPTE (0x040-0x3C0)", "Full (0x000-0x3FF)"),
    R("Coefficient@: ", F(0, 13), Hex(4)),
    R(L("Coefficient@: ", 1), F(14, 13), Hex(4)),
};

// ---- LUTs ----------------------------------------------------------------------------------

constexpr const char* sModes[] = {"Off", "RGB", "YCbCr", "3-Way"};
// Limits the LUT5 and second-set rows of kLUTV1Control to register 68; other registers decoded
// with that table omit them.
constexpr Cond kFirstChannel = RegIs(68);

// The mode is shown as a name and then as its number on the same line, for example "YCbCr (2)".
constexpr Row kLUTV1Control[] = {
    R("LUT Saturation Value: ", F(0, 10), HexDec(4)),
    B("LUT Output Bank Select: ", 16, "Set", "Not Set"),
    R("LUT Mode: ", F(17, 2), Texts(sModes)),
    Join(R(" (", F(17, 2), Dec(")"))),
    B("LUT5 Host Bank Select: ", 20, "Set", "Not Set", kFirstChannel),
    B("LUT5 Output Bank Select: ", 21, "Set", "Not Set", kFirstChannel),
    B("LUT5 Select: ", 28, "Set", "Not Set", kFirstChannel),
    B("Config 2nd LUT Set: ", 29, "Y", "N", kFirstChannel),
    B("LUT3 Bank Select: ", 30, "Set", "Not Set"),
    B("LUT4 Bank Select: ", 31, "Set", "Not Set"),
};

// Used when the device's LUT version isn't 1. The version printed comes from the device
// capability, not from the register; the two bank bits are still decoded.
constexpr Row kLUTV1Notice[] = {
    R("(Register data relevant for V1 LUT, this device has V", CapField(Cap::LUTVersion),
      Dec(" LUT)")),
    B("LUT3 Bank Select: ", 30, "Set", "Not Set"),
    B("LUT4 Bank Select: ", 31, "Set", "Not Set"),
};

// The three rows after the loop header are repeated eight times, moving up one bit per pass. LUT 3
// thus reads bits 2, 10 and 18. The last two rows are outside the loop and appear once.
constexpr Row kLUTV2Control[] = {
    LoopRow(Repeat(3, 8, 1, 1, 1)),
    B("LUT@ Enabled: ", 0, "Y", "N"),
    B("LUT@ Host Access Bank Select: ", 8, "1", "0"),
    B("LUT@ Output Bank Select: ", 16, "1", "0"),
    B("12-Bit LUT mode: ", 28, "12-bit", "10-bit"),
    R("12-Bit LUT page reg: ", F(24, 2), Dec()),
};

constexpr Row kLUTV2Notice[] = {
    R("(Register data relevant for V2 LUT, this device has V", CapField(Cap::LUTVersion),
      Dec("LUT)")),
};

// Two entries per word; the alternative number is the first entry's.
constexpr Row LUTEntry(const char* label, int8_t add, uint8_t low)
{
    // The entry index is the alternative number plus add, and the entry is ten bits wide, starting
    // at bit 6 or bit 22. Index and value are both formatted at width 3 to keep the columns
    // aligned.
    return R(LWidth(label, 3, add), F(low, 10), Dec("", 3));
}
// The red decoder entry counts from register 512 in steps of 2: register 513 holds entries 2 and
// 3, and register 1023 holds 1022 and 1023.
constexpr Row kRed[] = {LUTEntry("Red[@]: ", 0, 6), LUTEntry("Red[@]: ", 1, 22)};
constexpr Row kGreen[] = {LUTEntry("Green[@]: ", 0, 6), LUTEntry("Green[@]: ", 1, 22)};
constexpr Row kBlue[] = {LUTEntry("Blue[@]: ", 0, 6), LUTEntry("Blue[@]: ", 1, 22)};

} // namespace csc
} // namespace kvx3decode

// For the decoders from here on, the first matching entry wins. The offset and coefficient
// decoders of the enhanced converters have no fallback, so unlisted positions give no text. The
// classic coefficient decoders fall back to pairs 1-2 and 5-6, and DecodeLUT treats whatever isn't
// red or green as blue, counting from register 1536.
KVX3_DECODER_TABLE(csc, DecodeEnhancedCSCMode, Rows(Always(), kMode))
KVX3_DECODER_TABLE(csc, DecodeEnhancedCSCKeyMode, Rows(Always(), kKeyMode))
KVX3_DECODER_TABLE(csc, DecodeEnhancedCSCOffset, Rows(At(1), kInputOffsets01),
                   Rows(At(2), kInputOffset2), Rows(At(12), kOutputOffsetsAB),
                   Rows(At(13), kOutputOffsetC), Rows(At(15), kKeyClipOffsets))
KVX3_DECODER_TABLE(csc, DecodeEnhancedCSCCoefficient,
                   Rows(Offset(kPosition, 3, 11), kCoefficient, 0, 1, 3, kPosition),
                   Rows(At(16), kKeyGain))
KVX3_DECODER_TABLE(csc, DecodeCSCoeff1234, Rows(RegIn(kCoefficients34Regs), kCoefficients34, 3),
                   Rows(Always(), kCoefficients12, 1))
KVX3_DECODER_TABLE(csc, DecodeCSCoeff567890,
                   Rows(RegIn(kCoefficients78Regs), kCoefficientPair, 7),
                   Rows(RegIn(kCoefficients910Regs), kCoefficientPair, 9),
                   Rows(Always(), kCoefficientPair, 5))
KVX3_DECODER_TABLE(csc, DecodeLUTV1ControlReg,
                   Rows(Ask(Cap::LUTVersion, CapOp::Equal, 1), kLUTV1Control),
                   Rows(Always(), kLUTV1Notice))
KVX3_DECODER_TABLE(csc, DecodeLUTV2ControlReg,
                   Rows(Ask(Cap::LUTVersion, CapOp::Equal, 2), kLUTV2Control),
                   Rows(Always(), kLUTV2Notice))
KVX3_DECODER_TABLE(csc, DecodeLUT, Rows(RegRange(512, 1023), kRed, 0, 2, 512),
                   Rows(RegRange(1024, 1535), kGreen, 0, 2, 1024),
                   Rows(Always(), kBlue, 0, 2, 1536))
