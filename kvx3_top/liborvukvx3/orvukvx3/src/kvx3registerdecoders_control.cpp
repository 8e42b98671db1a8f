// Decoder tables of the global and channel control registers.
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace control {

// One character per LED, bits 16 to 19: "*" when the LED's own bit is 1, else ".".
void FormatLEDs(std::string& out, uint32_t leds, const Context&, const Value&)
{
    // The field arrives shifted down, so k = 0 is register bit 16 and becomes the leftmost
    // character. A field value of 5 gives "*.*.".
    for (uint32_t k = 0; k < 4; ++k)
        out.push_back((leds >> k) & 1u ? '*' : '.');
}

// Frame rate number: bits 0-2, and bit 22 as its bit 3.
constexpr Field kRate = F(Bits(0, 3), Bits(22, 1, 3));

// The rate number is split: with 1 in bits 0-2 and bit 22 set, it is 1 + 8 = 9. Bit 31 comes
// before bit 30 because the bank is joined to the end of the channel's line.
constexpr Row kGlobalControl[] = {
    R("Frame Rate: ", kRate, Enum(kFrameRate, true)),
    R("Frame Geometry: ", F(3, 4), Enum(kFrameGeometry, true)),
    R("Standard: ", F(7, 3), Enum(kStandard, true)),
    R("Reference Source: ", F(10, 3), Enum(kReferenceSource, true)),
    B("Ch 2 link B 1080p 50/60: ", 15, "On", "Off"),
    R("LEDs ", F(16, 4), Format(FormatLEDs)),
    R("Register Clocking: ", F(20, 2), Enum(kRegisterWriteMode, true)),
    B("Ch 1 RP-188 output: ", 28, "Enabled", "Disabled"),
    B("Ch 2 RP-188 output: ", 29, "Enabled", "Disabled"),
    B("Color Correction: Channel: ", 31, "2", "1"),
    Join(B(" Bank ", 30, "1", "0")),
};

// Entry n-1 is the mask for channel n: bit 4 for channel 1 up to bit 11 for channel 8.
constexpr uint32_t playCaptModes[] = {0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};
// Channels 1 and 2 have no mask here, since their RP-188 output bits are in kGlobalControl. The
// masks don't rise with the channel: channels 3 to 6 use bits 28 to 31, while 7 and 8 use bits 26
// and 27.
constexpr uint32_t rp188Modes[] = {0,          0,          0x10000000, 0x20000000,
                                   0x40000000, 0x80000000, 0x4000000,  0x8000000};
// One mask for each of channels 4, 6 and 8, at bits 13, 14 and 15; the loop counts from 4 in steps
// of 2 to match.
constexpr uint32_t BLinkModes[] = {0x2000, 0x4000, 0x8000};
constexpr uint32_t k425Masks[] = {0x100000, 0x200000, 0x400000, 0x800000};

// Each LoopRow repeats the single row right after it, so a row inserted between the two would be
// repeated instead. The RP188 loop starts at channel 3, and its mask table starts at entry 2 to
// skip the two zeros; those two numbers have to move together.
constexpr Row kGlobalControl2[] = {
    B("Reference source bit 4: ", 0, "Set", "Not Set"),
    B("Quad Mode Channel 1-4: ", 3, "Set", "Not Set"),
    B("Quad Mode Channel 5-8: ", 12, "Set", "Not Set"),
    B("Independent Channel Mode: ", 16, "Set", "Not Set"),
    B("2MB Frame Support: ", 17, "Supported", "Unsupported"),
    B("Audio Mixer: ", 18, "Present", "Not Present"),
    LoopRow(Repeat(1, 8, 1)),
    R("Audio @ Play/Capture Mode: ", MaskTable(playCaptModes), Pair("On", "Off")),
    LoopRow(Repeat(1, 6, 3)),
    R("Ch @ RP188 Output: ", MaskTable(rp188Modes, 2), Pair("Enabled", "Disabled")),
    LoopRow(Repeat(1, 3, 4, 2)),
    R("Ch @ 1080p50/p60 Link-B Mode: ", MaskTable(BLinkModes), Pair("Enabled", "Disabled")),
    LoopRow(Repeat(1, 4, 1)),
    R("Ch @/@ 2SI Mode: ", MaskTable(k425Masks), Pair("Enabled", "Disabled")),
    B("2SI Min Align Delay 1-4: ", 24, "Enabled", "Disabled"),
    B("2SI Min Align Delay 5-8: ", 25, "Enabled", "Disabled"),
};

// The reference source row appears only when bit 6 is set, the same bit the frame pulse row
// reports, so a disabled pulse shows no source.
constexpr Row kGlobalControl3[] = {
    B("Bidirectional analog audio 1-4: ", 0, "Receive", "Transmit"),
    B("Bidirectional analog audio 5-8: ", 1, "Receive", "Transmit"),
    B("VU Meter Audio Select: ", 5, "AudMixer", "AudSys1"),
    B("Quad Quad Mode FrameStores 1-2: ", 2, "Enabled", "Disabled"),
    B("Quad Quad Mode FrameStores 3-4: ", 3, "Enabled", "Disabled"),
    B("Quad Quad Squares Mode 1-4: ", 4, "Enabled", "Disabled"),
    B("Frame Pulse Enable: ", 6, "Enabled", "Disabled"),
    R("Frame Pulse Ref Src: ", F(8, 4), Dec(), ValueIs(0x40, 0x40)),
};

constexpr Row kGlobalControlChan[] = {
    R("Frame Rate: ", kRate, Enum(kFrameRate, false)),
    R("Frame Geometry: ", F(3, 4), Enum(kFrameGeometry, false)),
    R("Standard: ", F(7, 3), Enum(kStandard, false)),
};

// The format number takes bits 1 to 4 plus bit 6 as its bit 4, so bit 6 alone gives 16; bit 5
// isn't part of it. The frame size is a power of two starting at 2 MB, so field value 2 prints 8
// MB. The override row needs both the device capability and register 1.
constexpr Row kChannelControl[] = {
    B("Mode: ", 0, "Capture", "Display"),
    R("Format: ", F(Bits(1, 4), Bits(6, 1, 4)), Enum(kFrameBufferFormat, false)),
    B("Channel: ", 7, "Disabled", "Enabled"),
    B("Viper Squeeze: ", 9, "Squeeze", "Normal"),
    B("Flip Vertical: ", 10, "Upside Down", "Normal"),
    B("DRT Display: ", 11, "On", "Off"),
    B("Frame Buffer Mode: ", 12, "Field", "Frame"),
    B("Dither: ", 16, "Dither 8-bit inputs", "No dithering"),
    R("Frame Size: ", PowerOfTwo(F(20, 2), 1), Dec(" MB")),
    B("Frame Size Override: ", 29, "Enabled", "Disabled",
      Has(Cap::SoftwareCanChangeFrameBufferSize, RegIs(1))),
    B("RGB Range: ", 24, "Black = 0x40", "Black = 0"),
    B("VANC Data Shift: ", 31, "Enabled", "Normal 8 bit conversion"),
};

// The first row has an empty label, so its line is just "On" or "Off". The five-bit format is
// printed as a number and not looked up by name.
constexpr Row kFBControl[] = {
    R("", F(29), Pair("On", "Off")),
    R("Format: ", F(15, 5), HexDec(4)),
};

constexpr Row kChannelControlExt[] = {
    B("Input Video 2:1 Decimate: ", 0, "Enabled", "Disabled"),
    B("HDMI Rx Direct: ", 1, "Enabled", "Disabled"),
    B("3:2 Pulldown Mode: ", 2, "Enabled", "Disabled"),
};

} // namespace control
} // namespace kvx3decode

// The decoders from here on apply one table to whatever register they are given; differences
// between registers are handled by conditions on single rows, as in kChannelControl.
KVX3_DECODER_TABLE(control, DecodeGlobalControlReg, Rows(Always(), kGlobalControl))
KVX3_DECODER_TABLE(control, DecodeGlobalControl2, Rows(Always(), kGlobalControl2))
KVX3_DECODER_TABLE(control, DecodeGlobalControl3, Rows(Always(), kGlobalControl3))
KVX3_DECODER_TABLE(control, DecodeGlobalControlChanReg, Rows(Always(), kGlobalControlChan))
KVX3_DECODER_TABLE(control, DecodeChannelControlReg, Rows(Always(), kChannelControl))
KVX3_DECODER_TABLE(control, DecodeFBControlReg, Rows(Always(), kFBControl))
KVX3_DECODER_TABLE(control, DecodeChannelControlExtReg, Rows(Always(), kChannelControlExt))
