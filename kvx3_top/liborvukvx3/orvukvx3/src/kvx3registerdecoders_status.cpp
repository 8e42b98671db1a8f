// Decoder tables of the video interrupt control and status registers, the input status
// registers, the SDI input link status registers, the reference select and the LTC control.
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace status {

// The link speed words of one input's status byte.
void FormatLinkSpeed(std::string& out, uint32_t byte, const Context& context, const Value&)
{
    // Each word brings its own leading space, because the row's label ends right after the colon.
    // The words add up: on a 12G device a byte of 0x41 gives " 3G 6G".
    if (byte & 0x01)
        out.append(" 3G");
    // Bits 6 and 7 are turned into words only when the device has the 12G capability.
    if (context.answers.Ask(Cap::CanDo12GSDI)) {
        if (byte & 0x40)
            out.append(" 6G");
        if (byte & 0x80)
            out.append(" 12G");
    }
    // The mask 0xC1 picks the three rate bits 0, 6 and 7, so 1.5G means that none of them is set.
    // The other bits carry the Level B, VPID and conversion flags: a byte of 0x32 still reads as
    // 1.5G.
    if ((byte & 0xC1) == 0)
        out.append(" 1.5G");
}

// Both texts describe a state of the bit, so a clear register still prints two lines: 4x3 and
// Color.
constexpr Row kVidControl[] = {
    B("Aspect Ratio: ", 31, "16x9", "4x3"),
    B("Depth: ", 30, "Monochrome", "Color"),
};

// Enable and clear bits of one source are not a fixed distance apart. Outputs 2 to 4 have their
// enables rising from 18 to 20 but their clears falling from 23 to 21, so check both rows when
// changing one. Bits 3, 9 to 14, 16 and 28 have no row.
constexpr Row kVidIntControl[] = {
    B("Output 1 Vertical Enable: ", 0, "Y", "N"),
    B("Input 1 Vertical Enable: ", 1, "Y", "N"),
    B("Input 2 Vertical Enable: ", 2, "Y", "N"),
    B("Audio Out Wrap Interrupt Enable: ", 4, "Y", "N"),
    B("Audio In Wrap Interrupt Enable: ", 5, "Y", "N"),
    B("Wrap Rate Interrupt Enable: ", 6, "Y", "N"),
    B("UART Tx Interrupt Enable: ", 7, "Y", "N"),
    B("UART Rx Interrupt Enable: ", 8, "Y", "N"),
    B("UART Rx Interrupt Clear: ", 15, "Active", "Inactive"),
    B("UART 2 Tx Interrupt Enable: ", 17, "Y", "N"),
    B("Output 2 Vertical Enable: ", 18, "Y", "N"),
    B("Output 3 Vertical Enable: ", 19, "Y", "N"),
    B("Output 4 Vertical Enable: ", 20, "Y", "N"),
    B("Output 4 Vertical Clear: ", 21, "Active", "Inactive"),
    B("Output 3 Vertical Clear: ", 22, "Active", "Inactive"),
    B("Output 2 Vertical Clear: ", 23, "Active", "Inactive"),
    B("UART Tx Interrupt Clear: ", 24, "Active", "Inactive"),
    B("Wrap Rate Interrupt Clear: ", 25, "Active", "Inactive"),
    B("UART 2 Tx Interrupt Clear: ", 26, "Active", "Inactive"),
    B("Audio Out Wrap Interrupt Clear: ", 27, "Active", "Inactive"),
    B("Input 2 Vertical Clear: ", 29, "Active", "Inactive"),
    B("Input 1 Vertical Clear: ", 30, "Active", "Inactive"),
    B("Output 1 Vertical Clear: ", 31, "Active", "Inactive"),
};

// The clear bits mirror the enables. Output n is enabled at bit n + 7 and cleared at bit 24 - n,
// so output 5 uses 12 and 19. Inputs clear at bit 33 - n, from 30 for input 3 down to 25 for input
// 8, but their enables are split: bits 1 and 2 for inputs 3 and 4, bits 8 to 11 for inputs 5 to 8.
constexpr Row kVidIntControl2[] = {
    B("Input 3 Vertical Enable: ", 1, "Y", "N"),
    B("Input 4 Vertical Enable: ", 2, "Y", "N"),
    B("Input 5 Vertical Enable: ", 8, "Y", "N"),
    B("Input 6 Vertical Enable: ", 9, "Y", "N"),
    B("Input 7 Vertical Enable: ", 10, "Y", "N"),
    B("Input 8 Vertical Enable: ", 11, "Y", "N"),
    B("Output 5 Vertical Enable: ", 12, "Y", "N"),
    B("Output 6 Vertical Enable: ", 13, "Y", "N"),
    B("Output 7 Vertical Enable: ", 14, "Y", "N"),
    B("Output 8 Vertical Enable: ", 15, "Y", "N"),
    B("Output 8 Vertical Clear: ", 16, "Active", "Inactive"),
    B("Output 7 Vertical Clear: ", 17, "Active", "Inactive"),
    B("Output 6 Vertical Clear: ", 18, "Active", "Inactive"),
    B("Output 5 Vertical Clear: ", 19, "Active", "Inactive"),
    B("Input 8 Vertical Clear: ", 25, "Active", "Inactive"),
    B("Input 7 Vertical Clear: ", 26, "Active", "Inactive"),
    B("Input 6 Vertical Clear: ", 27, "Active", "Inactive"),
    B("Input 5 Vertical Clear: ", 28, "Active", "Inactive"),
    B("Input 4 Vertical Clear: ", 29, "Active", "Inactive"),
    B("Input 3 Vertical Clear: ", 30, "Active", "Inactive"),
};

// One threshold serves both outputs, so their rows appear or vanish together.
constexpr Cond kOutputs3And4 = Ask(Cap::NumVideoOutputs, CapOp::AtLeast, 3);
// Used as a yes-or-no question, the port count holds as soon as there is one port; the second
// transmitter's row needs the stricter test below.
constexpr Cond kSerialPort = Has(Cap::NumSerialPorts);
constexpr Cond kSecondSerialPort = Ask(Cap::NumSerialPorts, CapOp::AtLeast, 2);

// For every input and output here the field ID is the bit just above the vertical blank bit, while
// the interrupt bit lies elsewhere: output 2 has 4, 5 and 8. Rows without a condition are printed
// for every device, even those for input 2 and output 2.
constexpr Row kStatus[] = {
    B("Input 1 Vertical Blank: ", 20, "Active", "Inactive"),
    B("Input 1 Field ID: ", 21, "1", "0"),
    B("Input 1 Vertical Interrupt: ", 30, "Active", "Inactive"),
    B("Input 2 Vertical Blank: ", 18, "Active", "Inactive"),
    B("Input 2 Field ID: ", 19, "1", "0"),
    B("Input 2 Vertical Interrupt: ", 29, "Active", "Inactive"),
    B("Output 1 Vertical Blank: ", 22, "Active", "Inactive"),
    B("Output 1 Field ID: ", 23, "1", "0"),
    B("Output 1 Vertical Interrupt: ", 31, "Active", "Inactive"),
    B("Output 2 Vertical Blank: ", 4, "Active", "Inactive"),
    B("Output 2 Field ID: ", 5, "1", "0"),
    B("Output 2 Vertical Interrupt: ", 8, "Active", "Inactive"),
    B("Output 3 Vertical Blank: ", 2, "Active", "Inactive", kOutputs3And4),
    B("Output 3 Field ID: ", 3, "1", "0", kOutputs3And4),
    B("Output 3 Vertical Interrupt: ", 7, "Active", "Inactive", kOutputs3And4),
    B("Output 4 Vertical Blank: ", 0, "Active", "Inactive", kOutputs3And4),
    B("Output 4 Field ID: ", 1, "1", "0", kOutputs3And4),
    B("Output 4 Vertical Interrupt: ", 6, "Active", "Inactive", kOutputs3And4),
    B("Aux Vertical Interrupt: ", 12, "Active", "Inactive"),
    B("I2C 1 Interrupt: ", 14, "Active", "Inactive"),
    B("I2C 2 Interrupt: ", 13, "Active", "Inactive"),
    B("Chunk Rate Interrupt: ", 16, "Active", "Inactive"),
    B("Generic UART Interrupt: ", 9, "Active", "Inactive", kSerialPort),
    B("Uart 1 Rx Interrupt: ", 15, "Active", "Inactive", kSerialPort),
    B("Uart 1 Tx Interrupt: ", 24, "Active", "Inactive", kSerialPort),
    B("Uart 2 Tx Interrupt: ", 26, "Active", "Inactive", kSecondSerialPort),
    B("LTC In 1 Present: ", 17, "Y", "N", Has(Cap::NumLTCInputs)),
    B("Wrap Rate Interrupt: ", 25, "Active", "Inactive"),
    B("Audio Out Wrap Interrupt: ", 27, "Active", "Inactive"),
    B("Audio 50Hz Interrupt: ", 28, "Active", "Inactive"),
};

// The loop step is the index into these lists, and the first step is input 3, not input 1. Input 3
// thus reads blank bit 20, field bit 21 and interrupt bit 30, and input 8 reads 10, 11 and 25. The
// three input lists must keep the same length and order.
constexpr uint8_t bitNumsInputVBlank[] = {20, 18, 16, 14, 12, 10};
constexpr uint8_t bitNumsInputFieldID[] = {21, 19, 17, 15, 13, 11};
constexpr uint8_t bitNumsInputVertInt[] = {30, 29, 28, 27, 26, 25};
// The output lists begin at output 5: entry 0 is bit 8 for output 5, entry 3 is bit 2 for output
// 8.
constexpr uint8_t bitNumsOutputVBlank[] = {8, 6, 4, 2};
constexpr uint8_t bitNumsOutputFieldID[] = {9, 7, 5, 3};
// The positions jump from 31 to 24 and then fall by one, so a fixed bit step could not describe
// them; this is why the loop rows use lists.
constexpr uint8_t bitNumsOutputVertInt[] = {31, 24, 23, 22};

// Repeat gives the number of rows in the loop, the number of steps and the first number that
// replaces the @ sign. The first loop covers three rows for inputs 3 to 8, the second three rows
// for outputs 5 to 8. The two HDMI rows lie outside both loops and print once. Adding a row to a
// loop means raising its row count too.
constexpr Row kStatus2[] = {
    LoopRow(Repeat(3, 6, 3)),
    R("Input @ Vertical Blank: ", BitTable(bitNumsInputVBlank), Pair("Active", "Inactive")),
    R("Input @ Field ID: ", BitTable(bitNumsInputFieldID), Pair("1", "0")),
    R("Input @ Vertical Interrupt: ", BitTable(bitNumsInputVertInt), Pair("Active", "Inactive")),
    LoopRow(Repeat(3, 4, 5)),
    R("Output @ Vertical Blank: ", BitTable(bitNumsOutputVBlank), Pair("Active", "Inactive")),
    R("Output @ Field ID: ", BitTable(bitNumsOutputFieldID), Pair("1", "0")),
    R("Output @ Vertical Interrupt: ", BitTable(bitNumsOutputVertInt), Pair("Active", "Inactive")),
    B("HDMI In Hot-Plug Detect Interrupt: ", 0, "Active", "Inactive"),
    B("HDMI In Chip Interrupt: ", 1, "Active", "Inactive"),
};

// Input geometry: g + 8 x k, k the 2K-raster flag.
constexpr const char* kGeometries[] = {
    "Unknown",   "525",        "625",        "750",        "1125",       "1250",
    "Reserved",  "Reserved",   "2K x 1080",  "2K x 1556",  "Invalid HI", "Invalid HI",
    "Invalid HI", "Invalid HI", "Invalid HI", "Invalid HI"};
// The reference field is three bits wide with no 2K flag, so eight entries cover it and the longer
// list above does not apply.
constexpr const char* kReferenceGeometries[] = {
    "KVX3_SG_UNKNOWN", "KVX3_SG_525",  "KVX3_SG_625", "KVX3_SG_750",
    "KVX3_SG_1125",    "KVX3_SG_1250", "Invalid",     "Invalid"};

// The rate and geometry codes outgrew three bits, so a distant bit supplies the value 8: rate bits
// holding 1 with bit 28 set make code 9, and geometry bits holding 0 with bit 30 set make entry 8,
// "2K x 1080". Input 2 uses bits 29 and 31 in the same way. The reference rate has its four bits
// together. A set AES bit means invalid.
constexpr Row kInputStatus[] = {
    R("Input 1 Frame Rate: ", F(Bits(0, 3), Bits(28, 1, 3)), Enum(kFrameRate, true)),
    R("Input 1 Geometry: ", F(Bits(4, 3), Bits(30, 1, 3)), Texts(kGeometries)),
    B("Input 1 Scan Mode: ", 7, "Progressive", "Interlaced"),
    R("Input 2 Frame Rate: ", F(Bits(8, 3), Bits(29, 1, 3)), Enum(kFrameRate, true)),
    R("Input 2 Geometry: ", F(Bits(12, 3), Bits(31, 1, 3)), Texts(kGeometries)),
    B("Input 2 Scan Mode: ", 15, "Progressive", "Interlaced"),
    R("Reference Frame Rate: ", F(16, 4), Enum(kFrameRate, true)),
    R("Reference Geometry: ", F(20, 3), Texts(kReferenceGeometries)),
    B("Reference Scan Mode: ", 23, "Progressive", "Interlaced"),
    B("AES Channel 1-2: ", 24, "Invalid", "Valid"),
    B("AES Channel 3-4: ", 25, "Invalid", "Valid"),
    B("AES Channel 5-6: ", 26, "Invalid", "Valid"),
    B("AES Channel 7-8: ", 27, "Invalid", "Valid"),
};

// One loop step per input, its status byte 8 bits above the one before.
constexpr Row kSDIInputStatus[] = {
    LoopRow(RepeatFrom(Repeat(6, 0, 0, 1, 8), LoopCount::Alternative)),
    R("SDI In @ Link Speed:", F(0, 8), Format(FormatLinkSpeed)),
    B("SDI In @ SMPTE Level B: ", 1, "Y", "N"),
    B("SDI In @ Link A VPID Valid: ", 4, "Y", "N"),
    B("SDI In @ Link B VPID Valid: ", 5, "Y", "N"),
    B("SDI In @ 3Gb-to-3Ga Conversion: ", 2, "Enabled", "Disabled",
      Has(Cap::CanDo3GLevelConversion)),
    Text(L("SDI In @ 3Gb-to-3Ga Conversion: n/a"), Lacks(Cap::CanDo3GLevelConversion)),
    // Register 232's alternative number is 1: TsiMux 1 to 4, bits 16 to 19.
    LoopRow(Repeat(1, 4, 0, 1, 1), Has(Cap::CanDo425Mux, RegIs(232))),
    B("TsiMux@ Sync Fail: ", 16, "FAILED", "OK"),
};

// The second argument of L is added to the alternative's number in the label, so one table serves
// two neighbouring inputs: with number 3 the first three rows name input 3 and the others input 4.
// The bit positions match those of inputs 1 and 2 in kInputStatus.
constexpr Row kSDIInputStatus2[] = {
    B("Input @ Scan Mode: ", 7, "Progressive", "Interlaced"),
    R("Input @ Frame Rate: ", F(Bits(0, 3), Bits(28, 1, 3)), Enum(kFrameRate, true)),
    R("Input @ Geometry: ", F(Bits(4, 3), Bits(30, 1, 3)), Texts(kGeometries)),
    R(L("Input @ Scan Mode: ", 1), F(15), Pair("Progressive", "Interlaced")),
    R(L("Input @ Frame Rate: ", 1), F(Bits(8, 3), Bits(29, 1, 3)), Enum(kFrameRate, true)),
    R(L("Input @ Geometry: ", 1), F(Bits(12, 3), Bits(31, 1, 3)), Texts(kGeometries)),
};

// Bits 4 to 10 are the only ones printed; the others have no row.
constexpr Row kVornRefSelect[] = {
    B("BNC Select(Wexel): ", 4, "LTCIn1", "Ref"),
    B("Ref BNC (Kaplet): ", 5, "Enabled", "Disabled"),
    B("LTC Present (also Reg 21): ", 6, "Y", "N"),
    B("LTC Emb Out Enable: ", 7, "Y", "N"),
    B("LTC Emb In Enable: ", 8, "Y", "N"),
    B("LTC Emb In Received: ", 9, "Y", "N"),
    B("LTC BNC Out Source: ", 10, "E-E", "Reg112/113"),
};

// Input 2 repeats the layout of input 1 eight bits higher, for example bypass at 4 and 12. The
// output timing fields follow at bits 16 and 20, each three bits wide.
constexpr Row kLTCStatusControl[] = {
    B("LTC 1 Input Present: ", 0, "Y", "N"),
    R("LTC 1 Input FB Timing Select): ", F(1, 3), HexDec(2)),
    B("LTC 1 Bypass: ", 4, "Enabled", "Disabled"),
    R("LTC 1 Bypass Select: ", F(5), Dec()),
    B("LTC 2 Input Present: ", 8, "Y", "N"),
    R("LTC 2 Input FB Timing Select): ", F(9, 3), HexDec(2)),
    B("LTC 2 Bypass: ", 12, "Enabled", "Disabled"),
    R("LTC 2 Bypass Select: ", F(13), Dec()),
    R("LTC 1 Output FB Timing Select): ", F(16, 3), HexDec(2)),
    R("LTC 2 Output FB Timing Select): ", F(20, 3), HexDec(2)),
};

} // namespace status
} // namespace kvx3decode

// Most tables here have one unconditional alternative. The SDI input status needs both the
// register and enough inputs: register 287 on a device with two inputs matches no alternative.
// Register 457 carries four inputs and fills all 32 bits, whereas 232 and 287 carry two in the
// lower half, which leaves bits 16 to 19 of 232 to TsiMux. For the second status table, registers
// other than 288 and 458 count as inputs 7 and 8, so that alternative must stay last.
KVX3_DECODER_TABLE(status, DecodeVidControlReg, Rows(Always(), kVidControl))
KVX3_DECODER_TABLE(status, DecodeVidIntControl, Rows(Always(), kVidIntControl))
KVX3_DECODER_TABLE(status, DecodeVidIntControl2, Rows(Always(), kVidIntControl2))
KVX3_DECODER_TABLE(status, DecodeStatusReg, Rows(Always(), kStatus))
KVX3_DECODER_TABLE(status, DecodeStatus2Reg, Rows(Always(), kStatus2))
KVX3_DECODER_TABLE(status, DecodeInputStatusReg, Rows(Always(), kInputStatus))
// The alternative number is the register's first input, its count the inputs it carries.
KVX3_DECODER_TABLE(status, DecodeSDIInputStatusReg,
                   WithCount(Rows(Has(Cap::NumVideoInputs, RegIs(232)), kSDIInputStatus, 1), 2),
                   WithCount(Rows(Ask(Cap::NumVideoInputs, CapOp::AtLeast, 3, RegIs(287)),
                                  kSDIInputStatus, 3),
                             2),
                   WithCount(Rows(Ask(Cap::NumVideoInputs, CapOp::AtLeast, 5, RegIs(457)),
                                  kSDIInputStatus, 5),
                             4))
KVX3_DECODER_TABLE(status, DecodeSDIInputStatus2Reg, Rows(RegIs(288), kSDIInputStatus2, 3),
                   Rows(RegIs(458), kSDIInputStatus2, 5), Rows(Always(), kSDIInputStatus2, 7))
KVX3_DECODER_TABLE(status, DecodeVornRefSelectReg, Rows(Always(), kVornRefSelect))
KVX3_DECODER_TABLE(status, DecodeLTCStatusControlReg, Rows(Always(), kLTCStatusControl))
