// Decoder tables of the ancillary-data extractor and inserter registers. Every block is 64
// registers long and starts on a multiple of 64, so a register's offset in its block is its
// number modulo 32 for every decoded offset (all below 32).
#include "kvx3registerdecoders_texts.h"

namespace kvx3decode {
namespace anc {

// Mask for the low five bits of a register number. With a block at 128, register 134 masks to 6,
// the offset the conditions below compare with.
constexpr uint32_t kOffset = 31;
// Serves in two ways: as the fallback label in kExtStatus, where the count is still printed after
// it, and as the entire text for an offset that a decoder below doesn't list.
constexpr const char* kInvalid = "Invalid register type";

// Both bounds of Offset are inclusive, so passing the same offset twice matches exactly one
// register of the block.
constexpr Cond At(uint32_t offset)
{
    return Offset(kOffset, offset, offset);
}

// Two line numbers, bits 0-10 and 16-26.
constexpr Row FieldLine(const char* label, uint8_t low)
{
    // Eleven bits hold line numbers up to 2047. Callers pass 0 or 16 as the low bit, one line
    // number for each half of the register.
    return R(label, F(low, 11), Dec());
}

// Indexed by a two-bit field, so it needs four entries; value 3 reads "unknown".
constexpr const char* kSyncModes[] = {"field", "frame", "immediate", "unknown"};

// In a B row the first text is for bit value 1 and the second for 0. Bit 28 is a disable bit, so
// its texts run the other way round from the enable rows; swapping them would invert the report.
constexpr Row kExtControl[] = {
    B("HANC Y enable: ", 0, "Y", "N"),
    B("VANC Y enable: ", 4, "Y", "N"),
    B("HANC C enable: ", 8, "Y", "N"),
    B("VANC C enable: ", 12, "Y", "N"),
    B("Progressive video: ", 16, "Y", "N"),
    R("Synchronize: ", F(24, 2), Texts(kSyncModes)),
    B("Memory writes: ", 28, "Disabled", "Enabled"),
    B("SD Y+C Demux: ", 30, "Enabled", "Disabled"),
    B("Metadata from: ", 31, "LSBs", "MSBs"),
};

constexpr Row kCutoffLines[] = {FieldLine("F1 cutoff line: ", 0),
                                FieldLine("F2 cutoff line: ", 16)};
constexpr Row kVBlankLines[] = {FieldLine("F1 VBL start line: ", 0),
                                FieldLine("F2 VBL start line: ", 16)};
constexpr Row kFieldIDLines[] = {FieldLine("Field ID high on line: ", 0),
                                 FieldLine("Field ID low on line: ", 16)};
constexpr Row kAnalogStartLines[] = {FieldLine("F1 analog start line: ", 0),
                                     FieldLine("F2 analog start line: ", 16)};

// The count's label by offset 6, 7, 8; another offset labels it "Invalid register type".
constexpr const char* kByteCountLabels[] = {"Total bytes: ", "Total F1 bytes: ",
                                            "Total F2 bytes: "};
// The decoder passes the offset less 6 as the label index, so offset 7 gives index 1, "Total F1
// bytes: ". The count takes the low 24 bits, up to 16777215, which leaves bit 28 free for the
// overrun flag.
constexpr Row kExtStatus[] = {
    R(LTexts("@", kByteCountLabels, kInvalid), F(0, 24), Dec()),
    B("Overrun: ", 28, "Y", "N"),
};

// Four one-byte IDs, lowest byte first. Join keeps them on the first row's line, and each row but
// the last supplies the comma after its own value. For 0x04030201 the order is 01, 02, 03, 04.
constexpr Row kExtIgnoreDID[] = {
    R("Ignoring DIDs ", F(0, 8), Hex(2, false, ", ")),
    Join(R("", F(8, 8), Hex(2, false, ", "))),
    Join(R("", F(16, 8), Hex(2, false, ", "))),
    Join(R("", F(24, 8), Hex(2, false))),
};

// By offset 18 to 21.
constexpr const char* kAnalogFilters[] = {"F1 Y", "F2 Y", "F1 C", "F2 C"};
// Prints only a sentence and no part of the register value, since each bit stands for a line.
// Offset 20 gives index 2, "F1 C". The decoder admits just offsets 18 to 21, so the index stays
// within the four names and no fallback is needed.
constexpr Row kExtAnalogFilter[] = {
    Text(LTexts("Each 1 bit specifies capturing @ line as analog, else digital", kAnalogFilters)),
};

// Low halves of the two field counts. The high halves are in another register, at offset 14, and
// are printed there by kInsFieldBytesHigh without being combined with these.
constexpr Row kInsFieldBytes[] = {R("F1 byte count low: ", F(0, 16), Dec()),
                                  R("F2 byte count low: ", F(16, 16), Dec())};
// The two widths differ: 10 bits for HANC (up to 1023) and 11 bits for VANC (up to 2047).
constexpr Row kInsPixelDelay[] = {R("HANC pixel delay: ", F(0, 10), Dec()),
                                  R("VANC pixel delay: ", F(16, 11), Dec())};
constexpr Row kInsActiveStart[] = {FieldLine("F1 first active line: ", 0),
                                   FieldLine("F2 first active line: ", 16)};
// The total length has one bit more than the active length, so it can reach 4095 against 2047.
constexpr Row kInsLineLength[] = {R("Active line length: ", F(0, 11), Dec()),
                                  R("Total line length: ", F(16, 12), Dec())};
constexpr Row kInsFieldIDLines[] = {FieldLine("Field ID high on line: ", 0),
                                    FieldLine("Field ID low on line: ", 16)};
constexpr Row kInsChromaBlankLines[] = {FieldLine("F1 chroma blnk start line: ", 0),
                                        FieldLine("F2 chroma blnk start line: ", 16)};
constexpr Row kInsFieldBytesHigh[] = {R("F1 byte count high: ", F(0, 16), Dec()),
                                      R("F2 byte count high: ", F(16, 16), Dec())};

// The layout differs from kExtControl although the first four rows agree: here bit 16 is a payload
// flag and progressive video is bit 24, so the two tables can't be merged.
constexpr Row kInsControl[] = {
    B("HANC Y enable: ", 0, "Y", "N"),
    B("VANC Y enable: ", 4, "Y", "N"),
    B("HANC C enable: ", 8, "Y", "N"),
    B("VANC C enable: ", 12, "Y", "N"),
    B("Payload Y insert: ", 16, "Y", "N"),
    B("Payload C insert: ", 17, "Y", "N"),
    B("Payload F1 insert: ", 20, "Y", "N"),
    B("Payload F2 insert: ", 21, "Y", "N"),
    B("Progressive video: ", 24, "Y", "N"),
    B("Memory reads: ", 28, "Disabled", "Enabled"),
    B("SD Packet Split: ", 31, "Enabled", "Disabled"),
};

// By offset 12 and 13.
constexpr const char* kChromaFields[] = {"F1", "F2"};
// Offset 12 names F1 and offset 13 names F2; as in kExtAnalogFilter, the register value itself
// isn't printed.
constexpr Row kInsChromaBlank[] = {
    Text(LTexts("Each 1 bit specifies if chroma in @ should be blanked or passed thru",
                kChromaFields)),
};

} // namespace anc
} // namespace kvx3decode

// In the decoders from here on, entries are tried in order and the first whose condition holds
// supplies the text, so an Always() entry has to stay last. The numbers after a row table set its
// alternative number: first value, step, the register offset it counts from, and the mask.
KVX3_DECODER_TABLE(anc, DecodeAncExtControlReg, Rows(Always(), kExtControl))
KVX3_DECODER_TABLE(anc, DecodeAncExtFieldLinesReg, Rows(At(5), kCutoffLines),
                   Rows(At(9), kVBlankLines), Rows(At(11), kFieldIDLines),
                   Rows(At(17), kAnalogStartLines), Whole(Always(), kInvalid))
KVX3_DECODER_TABLE(anc, DecodeAncExtStatusReg, Rows(Always(), kExtStatus, 0, 1, 6, kOffset))
KVX3_DECODER_TABLE(anc, DecodeAncExtIgnoreDIDReg, Rows(Always(), kExtIgnoreDID))
KVX3_DECODER_TABLE(anc, DecodeAncExtAnalogFilterReg,
                   Rows(Offset(kOffset, 18, 21), kExtAnalogFilter, 0, 1, 18, kOffset),
                   Whole(Always(), kInvalid))
KVX3_DECODER_TABLE(anc, DecodeAncInsValuePairReg, Rows(At(0), kInsFieldBytes),
                   Rows(At(4), kInsPixelDelay), Rows(At(5), kInsActiveStart),
                   Rows(At(6), kInsLineLength), Rows(At(8), kInsFieldIDLines),
                   Rows(At(11), kInsChromaBlankLines), Rows(At(14), kInsFieldBytesHigh),
                   Whole(Always(), kInvalid))
KVX3_DECODER_TABLE(anc, DecodeAncInsControlReg, Rows(Always(), kInsControl))
KVX3_DECODER_TABLE(anc, DecodeAncInsChromaBlankReg,
                   Rows(Offset(kOffset, 12, 13), kInsChromaBlank, 0, 1, 12, kOffset),
                   Whole(Always(), kInvalid))
