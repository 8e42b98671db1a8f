// Decoder tables of the RP-188 timecode control words, the mixer/keyer registers and the
// per-input SDI error registers.
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace video {

// Bit 16 (received) + 2 x bit 17 (selected).
constexpr const char* kReceived[] = {"No", "Unselected", "No", "Selected"};
// Bit 23 (bypass) + 2 x bit 22 (source).
constexpr const char* kBypass[] = {"Disabled", "SDI In 1", "Disabled", "SDI In 2"};

// Two separate bits are packed into one table index. With bits 16 and 17 both set the index is 3,
// "Selected"; bit 17 alone gives 2, which still reads "No" because nothing was received. Likewise
// bit 22 counts only while bit 23 is set.
constexpr Row kRP188[] = {
    R("RP188: ", F(Bits(16), Bits(17, 1, 1)), Texts(kReceived)),
    Join(Text(L(" RP-188 received"))),
    Join(R("", F(18), Pair(" +LTC", ""))),
    Join(R("", F(19), Pair(" +VITC", ""))),
    R("Bypass: ", F(Bits(23), Bits(22, 1, 1)), Texts(kBypass)),
    R("Filter: ", F(24, 8), Hex(2, false)),
    R("DBB: ", F(8, 8), Hex(2, false)),
    Join(R(" ", F(0, 8), Hex(2, false))),
};

// Keying: lower bit + 2 x upper bit.
constexpr const char* kKeying[] = {"Full Raster", "Shaped", "Unshaped", "Shaped"};
// Bit 11 + 2 x bit 12.
constexpr const char* kLimiting[] = {"Legal SDI", "Off", "Legal Broadcast", "Off"};
// A three-bit field selects the entry, so all eight codes need one; 6 and 7 have placeholder
// texts.
constexpr const char* sSplitStds[] = {"1080i", "720p", "480i", "576i",
                                      "1080p", "1556i", "?6?", "?7?"};

// Mode, FG and BG share one keying table, each with its own bit pair. For Mode, bit 25 alone gives
// index 2, "Unshaped", while bits 24 and 25 together give 3, "Shaped".
constexpr Row kVidProcControl[] = {
    R("Mode: ", F(Bits(24), Bits(25, 1, 1)), Texts(kKeying)),
    R("FG Control: ", F(Bits(20), Bits(21, 1, 1)), Texts(kKeying)),
    R("BG Control: ", F(Bits(22), Bits(23, 1, 1)), Texts(kKeying)),
    B("VANC Pass-Thru: ", 13, "Background", "Foreground"),
    B("FG Matte: ", 18, "Enabled", "Disabled"),
    B("BG Matte: ", 19, "Enabled", "Disabled"),
    B("Input Sync: ", 27, "not in sync", "in sync"),
    R("Limiting: ", F(Bits(11), Bits(12, 1, 1)), Texts(kLimiting)),
    R("Split Video Std: ", F(28, 3), Texts(sSplitStds)),
};

// The masked fields stay in place.
constexpr Row kSplitControl[] = {
    R("Split Start: ", F(Bits(3, 13, 3)), Hex(4, false)),
    Join(R(" ", F(0, 3), Hex(4, false))),
    R("Split Slope: ", F(Bits(19, 11, 3)), Hex(4, false)),
    Join(R(" ", F(16, 3), Hex(4, false))),
    B("Split Type: ", 30, "Vertical", "Horizontal"),
};

// Three ten-bit fields share the word. Only the Y field is shifted before display: a raw 940
// (0x3AC) becomes 876 (0x36C), while Cb and Cr keep their raw values.
constexpr Row kFlatMatte[] = {
    R("Flat Matte Cb: ", F(0, 10), Hex(3, false)),
    R("Flat Matte Y: ", Plus(F(10, 10), -64), Hex(3, false)),
    R("Flat Matte Cr: ", F(20, 10), Hex(3, false)),
};

// The tally takes bits 0 to 14, so it can show at most 32767; the flags are picked from the bits
// above it.
constexpr Row kSDIErrorStatus[] = {
    R("Unlock Tally: ", F(0, 15), Dec()),
    B("Locked: ", 16, "Y", "N"),
    B("Link A VID Valid: ", 20, "Y", "N"),
    B("Link B VID Valid: ", 21, "Y", "N"),
    B("TRS Error Detected: ", 24, "Y", "N"),
};

// Two 16-bit counts share the register: 0x00030005 means 5 for link A and 3 for link B.
constexpr Row kSDIErrorCount[] = {
    R("Link A: ", F(0, 16), Dec()),
    R("Link B: ", F(16, 16), Dec()),
};

} // namespace video
} // namespace kvx3decode

// Each line ties a decoder name to a condition and its rows. The first four apply unconditionally,
// while the two SDI error decoders depend on a device capability.
KVX3_DECODER_TABLE(video, DecodeRP188InOutDBB, Rows(Always(), kRP188))
KVX3_DECODER_TABLE(video, DecodeVidProcControl, Rows(Always(), kVidProcControl))
KVX3_DECODER_TABLE(video, DecodeSplitControl, Rows(Always(), kSplitControl))
KVX3_DECODER_TABLE(video, DecodeFlatMatteValue, Rows(Always(), kFlatMatte))
KVX3_DECODER_TABLE(video, DecodeSDIErrorStatus, Rows(Has(Cap::CanDoSDIErrorChecks), kSDIErrorStatus))
KVX3_DECODER_TABLE(video, DecodeSDIErrorCount, Rows(Has(Cap::CanDoSDIErrorChecks), kSDIErrorCount))
