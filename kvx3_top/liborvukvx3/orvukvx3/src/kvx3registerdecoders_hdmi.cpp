// Decoder tables of the HDMI registers and of the SDI output control registers.
#include "kvx3registerdecoders_texts.h"
#include "kvx3statusrecords.h"

#include <sstream>

namespace kvx3decode {
namespace hdmi {

// The list's standard name, and the device library's own in parentheses when they differ.
// Without a list the name is empty.
void FormatStandardCheck(std::string& out, uint32_t code, const Context&, const Value& value)
{
    // The test covers rows without a list, where texts is null, as well as codes past the end of a
    // list. The fallback is an empty string and not null, because the comparison below needs a
    // valid pointer.
    const char* name = value.texts && code < value.textCount ? value.texts[code] : "";
    const std::string library = KVX3StandardToString(KVX3Standard(code), true);
    out.append(name);
    // A blank list entry differs from a non-empty library name, so the line then shows just the
    // library's name in parentheses. When both names agree, the name stands alone.
    if (library != name)
        out.append(" (").append(library).append(")");
}

// A chromaticity coordinate in units of 0.00002; above 50000 the raw number, flagged.
void FormatCoordinate(std::string& out, uint32_t coordinate, const Context&, const Value&)
{
    // The limit is inclusive: 50000 x 0.00002 is 1.0, the top of the range for a coordinate,
    // though the 16-bit field can hold up to 65535. A raw 15635 comes out as 0.31270.
    if (coordinate <= 50000) {
        AppendFixed(out, double(coordinate) * 0.00002, 7, 5);
        return;
    }
    // The raw number stays in hexadecimal so that it can't be mistaken for a coordinate: 50001
    // shows as the digits of 0xC351, followed directly by the flag.
    AppendHex(out, coordinate, 4, false);
    out.append("(invalid)");
}

// The output status record's own printout.
void OutputStatusLines(Lines& out, const Context& context)
{
    KVX3HDMIOutputStatus status;
    status.Clear();
    status.SetFromRegValue(context.value);
    std::ostringstream text;
    status.Print(text);
    // The printout is appended as one string to a single begun line; it is not split at line
    // breaks it may contain.
    out.Begin().append(text.str());
}

// Sixteen entries cover every value of the 4-bit field. Code 5 is SXGA here but 1556i in the next
// list, so the two can't be merged.
constexpr const char* kOutputStandardsV1[] = {"1080i", "720p", "480i", "576i", "1080p", "SXGA",
                                              "",      "",     "",     "",     "",      "",
                                              "",      "",     "",     ""};
constexpr const char* kOutputStandardsV2[] = {"1080i", "720p",     "480i",     "576i",
                                              "1080p", "1556i",    "2Kx1080p", "2Kx1080i",
                                              "UHD",   "4K",       "",         "",
                                              "",      "",         "",         ""};
// The 3-bit field of HDMI version 1 reaches only the first eight names, up to 2K1080i; 3840p and
// 4096p, codes 8 and 9, need the 6-bit field.
constexpr const char* kInputStandards[] = {
    "1080i", "720p", "480i", "576i", "1080p", "SXGA", "2K1080p", "2K1080i", "3840p", "4096p",
    "",      "",     "",     "",     "",      "",     "",        "",        "",      "",
    "",      "",     "",     "",     "",      "",     "",        "",        "",      "",
    "",      ""};
constexpr const char* kOutputRates[] = {"",      "60.00", "59.94", "30.00", "29.97", "25.00",
                                        "24.00", "23.98", "50.00", "48.00", "47.95", "",
                                        "",      "",      "",      ""};
// Eleven names for a 4-bit field: codes 11 to 15 lie past the end and take the fallback text given
// in the row. Code 0 has its own "invalid" entry.
constexpr const char* kInputRates[] = {"invalid", "60.00", "59.94", "30.00", "29.97", "25.00",
                                       "24.00",   "23.98", "50.00", "48.00", "47.95"};
constexpr const char* kBitDepths[] = {"8", "10", "12", "Unknown/invalid"};
constexpr const char* kSourceSampling[] = {"YC422", "RGB", "YC420", "Unknown/invalid"};
// The EOTF field is 8 bits wide, so codes above 3 have no entry here and take the row's fallback,
// which is HLG as well.
constexpr const char* kEOTFs[] = {"Trad Gamma SDR", "Trad Gamma HDR", "SMPTE ST 2084", "HLG"};
constexpr const char* kSDIOutputStandards[] = {"1080i", "720p",  "480i", "576i",
                                               "1080p", "1556i", "6",    "7"};

// The three Video Standard rows exclude one another by HDMI version: 2 and up, exactly 1, and
// none. The last passes no list, so FormatStandardCheck has only the library's name to show. In a
// B row the first text belongs to the set bit. The polarity is particular to each register: Audio
// Channels reads 8 when set here, but 2 when set in the input status below.
constexpr Row kOutputControl[] = {
    R("Video Standard: ", F(0, 4), FormatTexts(FormatStandardCheck, kOutputStandardsV2),
      Ask(Cap::HDMIVersion, CapOp::AtLeast, 2)),
    R("Video Standard: ", F(0, 4), FormatTexts(FormatStandardCheck, kOutputStandardsV1),
      Ask(Cap::HDMIVersion, CapOp::Equal, 1)),
    R("Video Standard: ", F(0, 4), Format(FormatStandardCheck), Lacks(Cap::HDMIVersion)),
    B("Color Mode: ", 8, "RGB", "YCbCr"),
    R("Video Rate: ", F(9, 4), Texts(kOutputRates)),
    B("Scan Mode: ", 13, "Progressive", "Interlaced"),
    B("Bit Depth: ", 14, "10-bit", "8-bit"),
    B("Output Color Sampling: ", 15, "4:4:4", "4:2:2"),
    R("Output Bit Depth: ", F(20, 2), Texts(kBitDepths)),
    R("Src Color Sampling: ", F(18, 2), Texts(kSourceSampling)),
    R("Src Bits Per Component: ", F(16, 2), Texts(kBitDepths)),
    B("Output Range: ", 28, "Full", "SMPTE"),
    B("Audio Channels: ", 29, "8", "2"),
    B("Output: ", 30, "DVI", "HDMI"),
    B("Audio Loopback: ", 31, "On", "Off", Has(Cap::HDMIInAndOut)),
};

// Codes past the 32 names (6-bit codes 32 to 63 on HDMI version 2 and later) show no name.
constexpr Row kInputStatus[] = {
    B("HDMI Input: ", 0, "Locked", "Unlocked"),
    B("HDMI Input: ", 1, "Stable", "Unstable"),
    B("Color Mode: ", 2, "RGB", "YCbCr"),
    B("Bitdepth: ", 3, "10-bit", "8-bit"),
    B("Audio Channels: ", 12, "2", "8"),
    B("Scan Mode: ", 13, "Progressive", "Interlaced"),
    B("Standard: ", 14, "SD", "HD"),
    R("Video Standard: ", F(24, 3), Texts(kInputStandards), Ask(Cap::HDMIVersion, CapOp::AtMost, 1)),
    R("Video Standard: ", F(4, 6), Texts(kInputStandards), Ask(Cap::HDMIVersion, CapOp::AtLeast, 2)),
    B("Protocol: ", 27, "DVI", "HDMI"),
    R("Video Rate : ", F(28, 4), Texts(kInputRates, "invalid")),
};

// F takes the start bit and the width, so Tx Src Sel is bits 20 to 23 and Tx_ch12_sel bits 29 and
// 30. Bits 11 to 15, 25 and 27 have no row and are not printed.
constexpr Row kInputControl[] = {
    B("HDMI In EDID Write-Enable: ", 0, "Enabled", "Disabled"),
    B("HDMI Force Output Params: ", 1, "Set", "Not Set"),
    R("HDMI In Audio Chan Select: ", F(2, 2), Enum(kAudioChannelPair, true)),
    B("hdmi_rx_8ch_src_off: ", 4, "Y", "N"),
    B("Swap HDMI In Audio Ch. 3/4: ", 5, "Y", "N"),
    B("Swap HDMI Out Audio Ch. 3/4: ", 6, "Y", "N"),
    B("HDMI Prefer 420: ", 7, "Set", "Not Set"),
    B("hdmi_rx_spdif_err: ", 8, "Set", "Not Set"),
    B("hdmi_rx_afifo_under: ", 9, "Set", "Not Set"),
    B("hdmi_rx_afifo_empty: ", 10, "Set", "Not Set"),
    B("H polarity: ", 16, "Inverted", "Normal"),
    B("V polarity: ", 17, "Inverted", "Normal"),
    B("F polarity: ", 18, "Inverted", "Normal"),
    B("DE polarity: ", 19, "Inverted", "Normal"),
    R("Tx Src Sel: ", F(20, 4), DecHex(4)),
    B("Tx Center Cut: ", 24, "Set", "Not Set"),
    B("Tx 12 bit: ", 26, "Set", "Not Set"),
    B("RGB Input Gamut: ", 28, "Full Range", "Narrow Range (SMPTE)"),
    R("Tx_ch12_sel: ", F(29, 2), DecHex(4)),
    B("Input AVI Gamut: ", 31, "Full Range", "Narrow Range (SMPTE)"),
    B("EDID: ", 31, "Set", "Not Set"),
};

// The whole register goes to the status record, so its bit layout is kept there and not in a row
// table.
constexpr Row kOutputStatus[] = {LinesRow(OutputStatusLines)};

// Registers 330 to 333 share these rows: each word packs one point, X in the lower half and Y in
// the upper.
constexpr Row kHDRPrimary[] = {
    R("X: ", F(0, 16), Format(FormatCoordinate)),
    R("Y: ", F(16, 16), Format(FormatCoordinate)),
};
// Min is printed first although it sits in the upper half; the light-level word below prints its
// lower half first.
constexpr Row kHDRLuminance[] = {
    R("Min: ", F(16, 16), Fixed(7, 5, 0.00001)),
    R("Max: ", F(0, 16), Fixed(7, 5)),
};
constexpr Row kHDRLightLevel[] = {
    R("Max Content Light Level: ", F(0, 16), Fixed(7, 5)),
    R("Max Frame Light Level: ", F(16, 16), Fixed(7, 5)),
};

// Lines come out in row order, not bit order, so moving a row changes the text but not its
// meaning.
constexpr Row kHDRControl[] = {
    B("HDMI Out Dolby Vision Enabled: ", 6, "Y", "N"),
    B("HDMI HDR Out Enabled: ", 7, "Y", "N"),
    B("Constant Luminance: ", 0, "Y", "N"),
    R("EOTF: ", F(16, 8), Texts(kEOTFs, "HLG")),
    R("Static MetaData Desc ID: ", F(24, 8), HexDec(2, false)),
};

// The version 2 names apply here without a capability condition, unlike the same field in the
// output control register.
constexpr Row kMultiRasterControl[] = {
    R("Video Standard: ", F(0, 4), FormatTexts(FormatStandardCheck, kOutputStandardsV2)),
    B("Capture Mode: ", 24, "Enabled", "Disabled"),
};

// Each audio source number is gathered from three scattered bits plus 1. For DS 1, bit 30 counts
// 1, bit 28 counts 2 and bit 18 counts 4: with 28 and 18 set and 30 clear the sum is 2 + 4 + 1,
// printed as AudSys7. The label has no trailing space so that the number joins it.
constexpr Row kSDIOutputControl[] = {
    R("Video Standard: ", F(0, 3), Texts(kSDIOutputStandards)),
    B("2Kx1080 mode: ", 3, "2048x1080", "1920x1080"),
    B("HBlank RGB Range: Black=", 7, "0x40", "0x04"),
    B("12G enable: ", 17, "Y", "N"),
    B("6G enable: ", 16, "Y", "N"),
    B("3G enable: ", 24, "Y", "N"),
    B("3G mode: ", 25, "b", "a"),
    B("VPID insert enable: ", 26, "Y", "N"),
    B("VPID overwrite enable: ", 27, "Y", "N"),
    R("DS 1 audio source: AudSys", F(Bits(30), Bits(28, 1, 1), Bits(18, 1, 2), 1), Dec()),
    R("DS 2 audio source: AudSys", F(Bits(31), Bits(29, 1, 1), Bits(19, 1, 2), 1), Dec()),
};

} // namespace hdmi
} // namespace kvx3decode

// Alternatives are listed in order of precedence. In the two HDR tables the test for a missing HDR
// output must come first: it gives an empty text whichever register is read. Only then does the
// register number choose between primaries, luminance and light levels.
KVX3_DECODER_TABLE(hdmi, DecodeHDMIOutputControl, Rows(Always(), kOutputControl))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIInputStatus, Rows(Always(), kInputStatus))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIInputControl, Rows(Always(), kInputControl))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIOutputStatus, Rows(Always(), kOutputStatus))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIOutHDRPrimary, Whole(Lacks(Cap::CanDoHDMIHDROut), ""),
                   Rows(RegRange(330, 333), kHDRPrimary), Rows(RegIs(334), kHDRLuminance),
                   Rows(RegIs(335), kHDRLightLevel))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIOutHDRControl, Whole(Lacks(Cap::CanDoHDMIHDROut), ""),
                   Rows(Always(), kHDRControl))
KVX3_DECODER_TABLE(hdmi, DecodeHDMIOutMRControl, Rows(Always(), kMultiRasterControl))
KVX3_DECODER_TABLE(hdmi, DecodeSDIOutputControl, Rows(Always(), kSDIOutputControl))
