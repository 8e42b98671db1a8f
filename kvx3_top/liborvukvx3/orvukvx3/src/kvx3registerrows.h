// Row tables of the register catalogue. Every builder of the catalogue is a constant array
// of rows that one interpreter runs in order: full register rows, name-only rows, class
// additions, crosspoint-select rows, and series rows that generate numbered runs of
// registers and names. Decoders are indices into the catalogue's decoder members; classes
// are interned ids.
#ifndef KVX3REGISTERROWS_H
#define KVX3REGISTERROWS_H

#include "kvx3enums.h"
#include "kvx3registerdecoders.h"

#include <cstddef>
#include <cstdint>

// Access modes of a register row.
enum KVX3RegAccess : uint8_t
{
    kRegAccess_ReadOnly = 1,
    kRegAccess_WriteOnly = 2,
    kRegAccess_ReadWrite = 3
};

// Interned register classes, 1 to 30; 0 is no class. Bit (id - 1) of a register's class
// mask says that it belongs to the class.
enum KVX3RegClassID : uint8_t
{
    kRegClassNone = 0,
    kRegClassAES,
    kRegClassAnc,
    kRegClassAudio,
    kRegClassCSC,
    kRegClassChannel1,
    kRegClassChannel2,
    kRegClassChannel3,
    kRegClassChannel4,
    kRegClassChannel5,
    kRegClassChannel6,
    kRegClassChannel7,
    kRegClassChannel8,
    kRegClassDMA,
    kRegClassHDMI,
    kRegClassHDR,
    kRegClassIP,
    kRegClassInfo,
    kRegClassInput,
    kRegClassInterrupt,
    kRegClassLUT,
    kRegClassMixer,
    kRegClassOutput,
    kRegClassReadOnly,
    kRegClassRouting,
    kRegClassSDIError,
    kRegClassTimecode,
    kRegClassVPID,
    kRegClassVirtual,
    kRegClassWriteOnly,
    kRegClassXptROM,
    kRegClassCount = kRegClassXptROM,
    // In a series row: the channel class of the series step's number.
    kRegClassChannelOfNumber = 0xFE
};

// "kRegClass_..." text of a class id; empty for none or an unknown id.
const char* KVX3RegClassName(uint32_t id);
// Id of a class text (exact, case-sensitive); kRegClassNone when it is not one of the 30.
KVX3RegClassID KVX3RegClassFromName(const char* name, size_t length);
// Class bits of the channel classes of channels 1 to n; n is limited to the eight channels.
uint32_t KVX3RegChannelClassMask(uint32_t channelCount);
inline KVX3RegClassID KVX3RegChannelClass(uint32_t channelIndex)
{
    return KVX3RegClassID(kRegClassChannel1 + channelIndex);
}

enum class KVX3RegRowKind : uint8_t
{
    Register,  // one full row: name (may be empty), decoder, access, up to three classes
    Name,      // a name only
    Class,     // one class added to a register
    XptSelect, // a crosspoint-select register with the input crosspoints of its four lanes
    Series,    // a generated run (KVX3RegSeries)
    Lockstep   // the next n series rows run step by step together
};

enum class KVX3RegSeriesMode : uint8_t
{
    NamesAndRows, // a full row with the generated name for each register
    NamesOnly,    // only the generated names
    RowsOnly      // full rows with an empty name, only for offsets that have a decoder
};

enum class KVX3RegNameStyle : uint8_t
{
    Pattern,     // prefix, offset text and step number as the series says, suffix
    RegisterHex, // prefix and the register number in four or more upper-case hex digits
    RouteROM     // the route-ROM rule: "kRegXptValid", input crosspoint name, quarter
};

// One register of a series block: its offset in the block, the text it adds to the name,
// its decoder (kKVX3RegDecoder_None: named only, no row) and its access.
struct KVX3RegOffset
{
    uint32_t offset;
    const char* text;
    uint8_t decoder;
    uint8_t access;
};

// A series: `count` steps of one block each, the block of step i starting at the row's
// register + i * stride. Without an offset table a block is the one register at offset 0,
// with the row's decoder and access. The step number is numberFirst + i; it is written in
// the name (zero-filled to numberWidth digits; no number when numberWidth is negative) and
// picks the channel class kRegClassChannelOfNumber stands for.
struct KVX3RegSeries
{
    uint32_t count = 0;
    uint32_t stride = 1;
    const KVX3RegOffset* offsets = nullptr;
    uint32_t offsetCount = 0;
    KVX3RegNameStyle style = KVX3RegNameStyle::Pattern;
    uint32_t numberFirst = 0;
    int8_t numberWidth = -1;
    // The offset text goes before the number when set, after it otherwise.
    bool textBeforeNumber = false;
    const char* suffix = "";
    KVX3RegSeriesMode mode = KVX3RegSeriesMode::NamesAndRows;
};

struct KVX3RegRow
{
    KVX3RegRowKind kind = KVX3RegRowKind::Register;
    uint32_t reg = 0;
    // Full and name rows: the name; series: the name prefix.
    const char* name = "";
    uint8_t decoder = kKVX3RegDecoder_Default;
    uint8_t access = kRegAccess_ReadWrite;
    uint8_t classes[3] = {0, 0, 0};
    KVX3RegSeries series = {};
    KVX3InputCrosspointID lanes[4] = {KVX3_INPUT_CROSSPOINT_INVALID, KVX3_INPUT_CROSSPOINT_INVALID,
                                      KVX3_INPUT_CROSSPOINT_INVALID, KVX3_INPUT_CROSSPOINT_INVALID};
};

struct KVX3RegRowTable
{
    const KVX3RegRow* rows;
    size_t count;
};

// Short forms the row tables are written in.
namespace kvx3rows {

#define KVX3_REG_DECODER(name) constexpr uint8_t name = kKVX3RegDecoder_##name;
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER
constexpr uint8_t Default = kKVX3RegDecoder_Default;
constexpr uint8_t NoRow = kKVX3RegDecoder_None;

constexpr uint8_t RO = kRegAccess_ReadOnly;
constexpr uint8_t WO = kRegAccess_WriteOnly;
constexpr uint8_t RW = kRegAccess_ReadWrite;

constexpr uint8_t AES = kRegClassAES, Anc = kRegClassAnc, Audio = kRegClassAudio,
                  CSC = kRegClassCSC, Ch1 = kRegClassChannel1, Ch2 = kRegClassChannel2,
                  Ch3 = kRegClassChannel3, Ch4 = kRegClassChannel4, Ch5 = kRegClassChannel5,
                  Ch6 = kRegClassChannel6, Ch7 = kRegClassChannel7, Ch8 = kRegClassChannel8,
                  DMA = kRegClassDMA, HDMI = kRegClassHDMI, HDR = kRegClassHDR, IP = kRegClassIP,
                  Info = kRegClassInfo, Input = kRegClassInput, Interrupt = kRegClassInterrupt,
                  LUT = kRegClassLUT, Mixer = kRegClassMixer, Output = kRegClassOutput,
                  Routing = kRegClassRouting, SDIError = kRegClassSDIError,
                  Timecode = kRegClassTimecode, VPID = kRegClassVPID, Virtual = kRegClassVirtual,
                  XptROM = kRegClassXptROM, ChN = kRegClassChannelOfNumber;

// A full row with an empty name: the register keeps the name it has.
constexpr KVX3RegRow Reg(uint32_t reg, uint8_t decoder, uint8_t access = RW, uint8_t c1 = 0,
                         uint8_t c2 = 0, uint8_t c3 = 0)
{
    KVX3RegRow row;
    row.reg = reg;
    row.decoder = decoder;
    row.access = access;
    row.classes[0] = c1;
    row.classes[1] = c2;
    row.classes[2] = c3;
    return row;
}

constexpr KVX3RegRow Named(uint32_t reg, const char* name, uint8_t decoder, uint8_t access = RW,
                           uint8_t c1 = 0, uint8_t c2 = 0, uint8_t c3 = 0)
{
    KVX3RegRow row = Reg(reg, decoder, access, c1, c2, c3);
    row.name = name;
    return row;
}

constexpr KVX3RegRow Name(uint32_t reg, const char* name)
{
    KVX3RegRow row;
    row.kind = KVX3RegRowKind::Name;
    row.reg = reg;
    row.name = name;
    return row;
}

constexpr KVX3RegRow AddClass(uint32_t reg, uint8_t cls)
{
    KVX3RegRow row;
    row.kind = KVX3RegRowKind::Class;
    row.reg = reg;
    row.classes[0] = cls;
    return row;
}

constexpr KVX3RegRow Xpt(uint32_t reg, KVX3InputCrosspointID lane0, KVX3InputCrosspointID lane1,
                         KVX3InputCrosspointID lane2, KVX3InputCrosspointID lane3)
{
    KVX3RegRow row;
    row.kind = KVX3RegRowKind::XptSelect;
    row.reg = reg;
    row.lanes[0] = lane0;
    row.lanes[1] = lane1;
    row.lanes[2] = lane2;
    row.lanes[3] = lane3;
    return row;
}

constexpr KVX3RegRow Series(uint32_t first, const char* prefix, const KVX3RegSeries& series,
                            uint8_t decoder = Default, uint8_t access = RW, uint8_t c1 = 0,
                            uint8_t c2 = 0, uint8_t c3 = 0)
{
    KVX3RegRow row = Reg(first, decoder, access, c1, c2, c3);
    row.kind = KVX3RegRowKind::Series;
    row.name = prefix;
    row.series = series;
    return row;
}

constexpr KVX3RegRow Lockstep(uint32_t seriesCount)
{
    KVX3RegRow row;
    row.kind = KVX3RegRowKind::Lockstep;
    row.reg = seriesCount;
    return row;
}

// A run of `count` single registers `stride` apart, named prefix + number + suffix.
constexpr KVX3RegSeries Numbered(uint32_t count, uint32_t stride, uint32_t numberFirst,
                                 int8_t numberWidth = 0, const char* suffix = "",
                                 KVX3RegSeriesMode mode = KVX3RegSeriesMode::NamesAndRows)
{
    KVX3RegSeries s;
    s.count = count;
    s.stride = stride;
    s.numberFirst = numberFirst;
    s.numberWidth = numberWidth;
    s.suffix = suffix;
    s.mode = mode;
    return s;
}

// A run of `count` blocks `stride` apart, each holding the registers of an offset table.
template <size_t N>
constexpr KVX3RegSeries Blocks(uint32_t count, uint32_t stride, const KVX3RegOffset (&offsets)[N],
                               uint32_t numberFirst, int8_t numberWidth, bool textBeforeNumber,
                               const char* suffix = "",
                               KVX3RegSeriesMode mode = KVX3RegSeriesMode::NamesAndRows)
{
    KVX3RegSeries s = Numbered(count, stride, numberFirst, numberWidth, suffix, mode);
    s.offsets = offsets;
    s.offsetCount = N;
    s.textBeforeNumber = textBeforeNumber;
    return s;
}

constexpr KVX3RegSeries Styled(uint32_t count, KVX3RegNameStyle style)
{
    KVX3RegSeries s;
    s.count = count;
    s.style = style;
    return s;
}

template <size_t N>
constexpr KVX3RegRowTable Table(const KVX3RegRow (&rows)[N])
{
    return KVX3RegRowTable{rows, N};
}

} // namespace kvx3rows

// The twelve builders' tables, in the catalogue's building order.
extern const KVX3RegRowTable kKVX3BasicRegRows;
extern const KVX3RegRowTable kKVX3VPIDRegRows;
extern const KVX3RegRowTable kKVX3AncInsExtRegRows;
extern const KVX3RegRowTable kKVX3XptSelectRegRows;
extern const KVX3RegRowTable kKVX3DMARegRows;
extern const KVX3RegRowTable kKVX3TimecodeRegRows;
extern const KVX3RegRowTable kKVX3AudioRegRows;
extern const KVX3RegRowTable kKVX3MixerKeyerRegRows;
extern const KVX3RegRowTable kKVX3HDMIRegRows;
extern const KVX3RegRowTable kKVX3SDIErrorRegRows;
extern const KVX3RegRowTable kKVX3CSCRegRows;
extern const KVX3RegRowTable kKVX3VirtualRegRows;

#endif // KVX3REGISTERROWS_H
