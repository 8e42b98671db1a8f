// Rows of the crosspoint-select registers (with the input crosspoint of each byte lane),
// the route-ROM registers, the mixer/keyers and the DMA engines.
#include "kvx3registerrows.h"

namespace kvx3rows {
namespace {

// Placeholder for a byte lane without a crosspoint. Xpt takes its inputs by position, so a gap has
// to be filled: in register 163 the first None keeps KVX3_XptDualLinkOut2Input in the third lane.
constexpr KVX3InputCrosspointID None = KVX3_INPUT_CROSSPOINT_INVALID;

// The route ROM covers registers 3072 to 4095, split between two series at the end of
// kXptSelectRows. Both derive their start from this constant, so they move together.
constexpr uint32_t kRouteROMFirst = 3072;
// Four route-ROM registers for each of the 132 input crosspoints; the rest are numbered.
constexpr uint32_t kRouteROMNamedCount = 528;
// Total size of the ROM, named part included. The second series takes the remainder, 1024 - 528 =
// 496 registers, starting at 3072 + 528 = 3600, so the two parts meet without gap or overlap when
// the named count changes.
constexpr uint32_t kRouteROMCount = 1024;

// Argument position ties an input crosspoint to its byte lane, so a swap would describe the wrong
// lane and still compile. Lanes need not follow channel order: register 264 has output 5 before
// output 4. Rows are not sorted by register either, with 191 after 251, 402 after 409 and 174 last
// among the select registers, so a search must not assume ascending numbers. The ROM rows are
// read-only, unlike a select register that software writes.
constexpr KVX3RegRow kXptSelectRows[] = {
    Xpt(136, KVX3_XptLUT1Input, KVX3_XptCSC1VidInput, KVX3_XptConversionModInput,
        KVX3_XptCompressionModInput),
    Xpt(137, KVX3_XptFrameBuffer1Input, KVX3_XptFrameSync1Input, KVX3_XptFrameSync2Input,
        KVX3_XptDualLinkOut1Input),
    Xpt(138, KVX3_XptAnalogOutInput, KVX3_XptSDIOut1Input, KVX3_XptSDIOut2Input,
        KVX3_XptCSC1KeyInput),
    Xpt(139, KVX3_XptMixer1FGVidInput, KVX3_XptMixer1FGKeyInput, KVX3_XptMixer1BGVidInput,
        KVX3_XptMixer1BGKeyInput),
    Xpt(140, KVX3_XptFrameBuffer2Input, KVX3_XptLUT2Input, KVX3_XptCSC2VidInput,
        KVX3_XptCSC2KeyInput),
    Xpt(141, KVX3_XptWaterMarker1Input, KVX3_XptIICT1Input, KVX3_XptHDMIOutInput,
        KVX3_XptVEInput),
    Xpt(163, KVX3_XptWaterMarker2Input, None, KVX3_XptDualLinkOut2Input, None),
    Xpt(164, KVX3_XptSDIOut3Input, KVX3_XptSDIOut4Input, KVX3_XptSDIOut5Input, None),
    Xpt(250, KVX3_XptMixer2FGVidInput, KVX3_XptMixer2FGKeyInput, KVX3_XptMixer2BGVidInput,
        KVX3_XptMixer2BGKeyInput),
    Xpt(251, KVX3_XptSDIOut1InputDS2, KVX3_XptSDIOut2InputDS2, None, None),
    Xpt(191, KVX3_XptDualLinkIn1Input, KVX3_XptDualLinkIn1DSInput, KVX3_XptDualLinkIn2Input,
        KVX3_XptDualLinkIn2DSInput),
    Xpt(193, KVX3_XptLUT3Input, KVX3_XptLUT4Input, KVX3_XptLUT5Input, KVX3_Xpt3DLUT1Input),
    Xpt(263, KVX3_XptFrameBuffer3Input, None, KVX3_XptFrameBuffer4Input, None),
    Xpt(264, None, KVX3_XptSDIOut3InputDS2, KVX3_XptSDIOut5InputDS2, KVX3_XptSDIOut4InputDS2),
    Xpt(302, KVX3_XptDualLinkIn3Input, KVX3_XptDualLinkIn3DSInput, KVX3_XptDualLinkIn4Input,
        KVX3_XptDualLinkIn4DSInput),
    Xpt(303, KVX3_XptDualLinkOut3Input, KVX3_XptDualLinkOut4Input, KVX3_XptDualLinkOut5Input,
        None),
    Xpt(301, KVX3_XptCSC3VidInput, KVX3_XptCSC3KeyInput, KVX3_XptCSC4VidInput,
        KVX3_XptCSC4KeyInput),
    Xpt(352, KVX3_XptCSC5VidInput, KVX3_XptCSC5KeyInput, None, None),
    Xpt(356, KVX3_Xpt4KDCQ1Input, KVX3_Xpt4KDCQ2Input, KVX3_Xpt4KDCQ3Input, KVX3_Xpt4KDCQ4Input),
    Xpt(357, None, KVX3_XptHDMIOutQ2Input, KVX3_XptHDMIOutQ3Input, KVX3_XptHDMIOutQ4Input),
    Xpt(400, KVX3_XptFrameBuffer5Input, KVX3_XptFrameBuffer6Input, KVX3_XptFrameBuffer7Input,
        KVX3_XptFrameBuffer8Input),
    Xpt(401, KVX3_XptSDIOut6Input, KVX3_XptSDIOut6InputDS2, KVX3_XptSDIOut7Input,
        KVX3_XptSDIOut7InputDS2),
    Xpt(403, KVX3_XptCSC7VidInput, KVX3_XptCSC7KeyInput, KVX3_XptCSC8VidInput,
        KVX3_XptCSC8KeyInput),
    Xpt(404, KVX3_XptLUT6Input, KVX3_XptLUT7Input, KVX3_XptLUT8Input, None),
    Xpt(405, KVX3_XptDualLinkIn5Input, KVX3_XptDualLinkIn5DSInput, KVX3_XptDualLinkIn6Input,
        KVX3_XptDualLinkIn6DSInput),
    Xpt(406, KVX3_XptDualLinkIn7Input, KVX3_XptDualLinkIn7DSInput, KVX3_XptDualLinkIn8Input,
        KVX3_XptDualLinkIn8DSInput),
    Xpt(407, KVX3_XptDualLinkOut6Input, KVX3_XptDualLinkOut7Input, KVX3_XptDualLinkOut8Input,
        None),
    Xpt(408, KVX3_XptMixer3FGVidInput, KVX3_XptMixer3FGKeyInput, KVX3_XptMixer3BGVidInput,
        KVX3_XptMixer3BGKeyInput),
    Xpt(409, KVX3_XptMixer4FGVidInput, KVX3_XptMixer4FGKeyInput, KVX3_XptMixer4BGVidInput,
        KVX3_XptMixer4BGKeyInput),
    Xpt(402, KVX3_XptSDIOut8Input, KVX3_XptSDIOut8InputDS2, KVX3_XptCSC6VidInput,
        KVX3_XptCSC6KeyInput),
    Xpt(506, KVX3_Xpt425Mux1AInput, KVX3_Xpt425Mux1BInput, KVX3_Xpt425Mux2AInput,
        KVX3_Xpt425Mux2BInput),
    Xpt(507, KVX3_Xpt425Mux3AInput, KVX3_Xpt425Mux3BInput, KVX3_Xpt425Mux4AInput,
        KVX3_Xpt425Mux4BInput),
    Xpt(508, KVX3_XptFrameBuffer1DS2Input, KVX3_XptFrameBuffer2DS2Input,
        KVX3_XptFrameBuffer3DS2Input, KVX3_XptFrameBuffer4DS2Input),
    Xpt(509, KVX3_XptFrameBuffer5DS2Input, KVX3_XptFrameBuffer6DS2Input,
        KVX3_XptFrameBuffer7DS2Input, KVX3_XptFrameBuffer8DS2Input),
    Xpt(174, KVX3_XptMultiLinkOut1Input, KVX3_XptMultiLinkOut1InputDS2, None, None),
    // Route ROM: "kRegXptValid" names for inputs 1 to 132, "kRegXptValue" numbers beyond.
    Series(kRouteROMFirst, "kRegXptValid", Styled(kRouteROMNamedCount, KVX3RegNameStyle::RouteROM),
           DecodeXptValidReg, RO, XptROM),
    Series(kRouteROMFirst + kRouteROMNamedCount, "kRegXptValue",
           Styled(kRouteROMCount - kRouteROMNamedCount, KVX3RegNameStyle::RegisterHex),
           DecodeXptValidReg, RO, XptROM),
};

// The rows form four groups of six followed by two shared control registers. Group i, counted from
// 0, lists 32 + 4i, 100 + 2i, 33 + 4i, 34 + 4i, 35 + 4i and 101 + 2i; for i = 2 that gives 40,
// 104, 41, 42, 43 and 105. The order therefore interleaves two register ranges, and sorting it
// would separate registers of one group. Registers 48 and 49 are the ones with decoders of their
// own.
constexpr KVX3RegRow kDMARows[] = {
    Reg(32, Default, RW, DMA),
    Reg(100, Default, RW, DMA),
    Reg(33, Default, RW, DMA),
    Reg(34, Default, RW, DMA),
    Reg(35, Default, RW, DMA),
    Reg(101, Default, RW, DMA),
    Reg(36, Default, RW, DMA),
    Reg(102, Default, RW, DMA),
    Reg(37, Default, RW, DMA),
    Reg(38, Default, RW, DMA),
    Reg(39, Default, RW, DMA),
    Reg(103, Default, RW, DMA),
    Reg(40, Default, RW, DMA),
    Reg(104, Default, RW, DMA),
    Reg(41, Default, RW, DMA),
    Reg(42, Default, RW, DMA),
    Reg(43, Default, RW, DMA),
    Reg(105, Default, RW, DMA),
    Reg(44, Default, RW, DMA),
    Reg(106, Default, RW, DMA),
    Reg(45, Default, RW, DMA),
    Reg(46, Default, RW, DMA),
    Reg(47, Default, RW, DMA),
    Reg(107, Default, RW, DMA),
    Reg(48, DecodeDMAControl, RW, DMA),
    Reg(49, DecodeDMAIntControl, RW, DMA),
};

// Rows are grouped by decoder, and most carry two channel classes because one register serves a
// channel pair. Register 12 is the exception, tagged for Ch1 alone. The spacing is irregular, 9,
// 11 and 13 for the first pair but 247, 248 and 249 for the second, so no single stride could
// generate them.
constexpr KVX3RegRow kMixerKeyerRows[] = {
    Reg(9, DecodeVidProcControl, RW, Mixer, Ch1, Ch2),
    Reg(247, DecodeVidProcControl, RW, Mixer, Ch3, Ch4),
    Reg(485, DecodeVidProcControl, RW, Mixer, Ch5, Ch6),
    Reg(488, DecodeVidProcControl, RW, Mixer, Ch7, Ch8),
    Reg(12, DecodeSplitControl, RW, Mixer, Ch1),
    Reg(13, DecodeFlatMatteValue, RW, Mixer, Ch1, Ch2),
    Reg(249, DecodeFlatMatteValue, RW, Mixer, Ch3, Ch4),
    Reg(487, DecodeFlatMatteValue, RW, Mixer, Ch5, Ch6),
    Reg(490, DecodeFlatMatteValue, RW, Mixer, Ch7, Ch8),
    Reg(11, Default, RW, Mixer, Ch1, Ch2),
    Reg(248, Default, RW, Mixer, Ch3, Ch4),
    Reg(486, Default, RW, Mixer, Ch5, Ch6),
    Reg(489, Default, RW, Mixer, Ch7, Ch8),
};

} // namespace
} // namespace kvx3rows

// Wraps the select rows and the ROM rows in one table, so code walking it meets writable and
// read-only registers together.
const KVX3RegRowTable kKVX3XptSelectRegRows = kvx3rows::Table(kvx3rows::kXptSelectRows);
const KVX3RegRowTable kKVX3DMARegRows = kvx3rows::Table(kvx3rows::kDMARows);
const KVX3RegRowTable kKVX3MixerKeyerRegRows = kvx3rows::Table(kvx3rows::kMixerKeyerRows);
