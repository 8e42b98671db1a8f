// The register decoders' one engine. A decoder is a constant table of alternatives; the first
// alternative whose condition holds gives the text, either a fixed whole text or rows that the
// interpreter renders line by line. A row is a label (with number slots), a bit field, a value
// kind and a condition; loop rows repeat the rows that follow them over an index range. The
// few values that rows cannot say are named formatters (kvx3registerdecoders_formatters.h).
#ifndef KVX3REGISTERDECODERS_ENGINE_H
#define KVX3REGISTERDECODERS_ENGINE_H

#include "kvx3enums.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx3decode {

// ---- Capability questions ------------------------------------------------------------------

enum class Cap : uint8_t
{
    None,
    SoftwareCanChangeFrameBufferSize,
    HasBiDirectionalSDI,
    SDIConnectors, // the larger of the SDI input and output counts
    NumVideoInputs,
    NumVideoOutputs,
    UFCVersion,
    HasSDIRelays,
    NumSerialPorts,
    NumLTCInputs,
    CanDo12GSDI,
    CanDo3GLevelConversion,
    CanDo425Mux,
    HDMIVersion,
    HDMIInAndOut, // the smaller of the HDMI input and output counts
    CanDoHDMIHDROut,
    LUTVersion,
    CanDoSDIErrorChecks,
    Count
};
constexpr size_t kCapCount = size_t(Cap::Count);

// The capability answers of one model: asked of the per-model capability functions on first
// use, or a fixed set of answers for a model the table of models does not have.
class Answers
{
public:
    explicit Answers(KVX3DeviceID deviceID) : mDeviceID(deviceID) {}
    Answers(KVX3DeviceID deviceID, const std::array<uint32_t, kCapCount>& fixed);

    uint32_t Ask(Cap cap) const;
    KVX3DeviceID DeviceID() const { return mDeviceID; }

private:
    KVX3DeviceID mDeviceID;
    mutable std::array<uint32_t, kCapCount> mAnswers{};
    mutable uint32_t mKnown = 0; // bit per answered question
};

// ---- Conditions ----------------------------------------------------------------------------

enum class CapOp : uint8_t
{
    Any,
    Zero,
    NonZero,
    Equal,
    AtLeast,
    AtMost
};

// All parts must hold: the register part ((register AND regMask) within [regLow, regHigh], or
// the register among regs), the capability part and the value part ((value AND valueMask) ==
// valueWant). A zero regMask without a list, CapOp::Any and a zero valueMask hold always.
struct Cond
{
    uint32_t regMask = 0;
    uint32_t regLow = 0;
    uint32_t regHigh = 0;
    const uint32_t* regs = nullptr;
    uint8_t regCount = 0;
    Cap cap = Cap::None;
    CapOp op = CapOp::Any;
    uint32_t capArg = 0;
    uint32_t valueMask = 0;
    uint32_t valueWant = 0;
};

// ---- Fields --------------------------------------------------------------------------------

// Bits low to low + width - 1 of the value, placed at bit dest of the field.
struct Part
{
    uint8_t low = 0;
    uint8_t width = 0;
    uint8_t dest = 0;
};

struct Field
{
    std::array<Part, 3> parts{};
    uint8_t partCount = 0;
    // Inside a loop: per index, the low bit of the single part, or a mask whose AND with the
    // value gives a flag; an index past the table reads 0.
    const uint8_t* bits = nullptr;
    const uint32_t* masks = nullptr;
    uint8_t tableCount = 0;
    uint8_t tableFrom = 0; // the table entry of loop index i is i + tableFrom
    // The field is then f + add (modulo 2^32), or 2 to the power (f + add) modulo 32.
    int32_t add = 0;
    bool power = false;
    // A capability answer instead of register bits.
    Cap cap = Cap::None;
};

// ---- Values --------------------------------------------------------------------------------

struct Context;
struct Value;
class Lines;

// Appends a value's text for a field; the value gives the formatter's text table, if any.
typedef void (*ValueFormat)(std::string& out, uint32_t field, const Context& context,
                            const Value& value);
// Appends whole lines (none, one or many).
typedef void (*LinesFormat)(Lines& out, const Context& context);
// A to-text function of the device library, taking the code as a plain number.
typedef std::string (*EnumText)(uint32_t code, bool compact);

enum class Kind : uint8_t
{
    Pair,    // one of two texts: on when the field is not 0, else off
    Dec,     // unsigned decimal, zero-filled to width
    Hex,     // upper-case hexadecimal, zero-filled to width, "0x" when prefixed
    HexDec,  // Hex, then " (", the decimal, ")"
    DecHex,  // the decimal, then " (0x", Hex, ")"
    Enum,    // a to-text function with its compact flag
    Texts,   // an entry of a text table; past its end the fallback
    Fixed,   // field x scale, fixed-point: decimals digits, right-aligned to width
    Literal, // the on text alone
    Format,  // a named value formatter
    Lines,   // a named formatter of whole lines (the label is not used)
    Loop     // repeats the next loopRows rows (see Loop)
};

struct Value
{
    Kind kind = Kind::Literal;
    const char* on = "";
    const char* off = "";
    uint8_t width = 0;
    uint8_t decimals = 0;
    bool prefix = true;
    bool compact = true;
    const char* const* texts = nullptr;
    uint8_t textCount = 0;
    const char* fallback = "";
    double scale = 1.0;
    EnumText enumText = nullptr;
    ValueFormat format = nullptr;
    LinesFormat lines = nullptr;
    const char* suffix = "";
};

// Loop rows: the next `rows` rows are rendered count times, index i from 0. The loop number
// first + step x i feeds the label slots; bit fields move up by stride x i bits.
enum class LoopCount : uint8_t
{
    Fixed,       // count
    Alternative, // the alternative's count
    Capability   // the answer to cap
};

struct Loop
{
    uint8_t rows = 0;
    LoopCount countFrom = LoopCount::Fixed;
    uint8_t count = 0;
    Cap cap = Cap::None;
    int16_t first = 0;
    int16_t step = 1;
    uint8_t stride = 0;
};

// A label: its text, where each '@' is a number slot. The k-th slot shows N + k with
// N = alternative number + loop number + add, in decimal zero-filled to width or, with a text
// table, as the table's entry N (past its end, the fallback).
struct Label
{
    const char* text = "";
    int8_t add = 0;
    uint8_t width = 0;
    const char* const* texts = nullptr;
    uint8_t textCount = 0;
    const char* fallback = "";
};

struct Row
{
    Label label;
    Field field;
    Value value;
    Cond cond;
    Loop loop;
    bool join = false; // continues the line before instead of starting one
};

// The first alternative whose condition holds renders: its fixed text when it has no rows
// and no line formatter, else its rows. Its number is base + scale x key, where key is the
// register's position in the condition's list, or (register AND keyMask) - keyFrom.
struct Alternative
{
    Cond cond;
    const char* text = "";
    const Row* rows = nullptr;
    uint16_t rowCount = 0;
    int32_t base = 0;
    int32_t scale = 0;
    uint32_t keyMask = 0xFFFFFFFF;
    uint32_t keyFrom = 0;
    uint8_t count = 0;
    uint32_t param = 0; // handed to formatters
};

struct Table
{
    const Alternative* alternatives;
    size_t count;
};

// What a formatter sees.
struct Context
{
    uint32_t reg;
    uint32_t value;
    const Answers& answers;
    int64_t number; // the alternative number plus the loop number
    uint32_t param;
    uint32_t loopIndex;
};

// The text under construction: lines joined by one newline, none after the last.
class Lines
{
public:
    Lines() { mText.reserve(128); }
    // Starts a line and returns the text to append it to.
    std::string& Begin()
    {
        if (mStarted)
            mText.push_back('\n');
        mStarted = true;
        return mText;
    }
    // The current line (started when none is).
    std::string& Continue() { return mStarted ? mText : Begin(); }
    std::string Take() { return std::move(mText); }

private:
    std::string mText;
    bool mStarted = false;
};

// The decoder text of a register value.
std::string Render(const Table& table, uint32_t reg, uint32_t value, const Answers& answers);

// Number texts in the C locale, whatever the process locale.
void AppendDec(std::string& out, uint64_t value, int width = 0);
void AppendHex(std::string& out, uint64_t value, int width, bool prefix);
// printf "%*.*f" and "%g".
void AppendFixed(std::string& out, double value, int width, int decimals);
void AppendGeneral(std::string& out, double value);

// ---- Row builders (constant expressions) ---------------------------------------------------

constexpr Part Bits(uint8_t low, uint8_t width = 1, uint8_t dest = 0)
{
    return Part{low, width, dest};
}
constexpr Field F(uint8_t low, uint8_t width = 1)
{
    Field f{};
    f.parts[0] = Bits(low, width);
    f.partCount = 1;
    return f;
}
constexpr Field F(Part a)
{
    Field f{};
    f.parts[0] = a;
    f.partCount = 1;
    return f;
}
constexpr Field F(Part a, Part b, int32_t add = 0)
{
    Field f{};
    f.parts[0] = a;
    f.parts[1] = b;
    f.partCount = 2;
    f.add = add;
    return f;
}
constexpr Field F(Part a, Part b, Part c, int32_t add = 0)
{
    Field f = F(a, b, add);
    f.parts[2] = c;
    f.partCount = 3;
    return f;
}
constexpr Field Plus(Field f, int32_t add)
{
    f.add = add;
    return f;
}
constexpr Field PowerOfTwo(Field f, int32_t add)
{
    f.add = add;
    f.power = true;
    return f;
}
template <size_t N>
constexpr Field BitTable(const uint8_t (&bits)[N])
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Field f = F(0);
    f.bits = bits;
    f.tableCount = uint8_t(N);
    return f;
}
template <size_t N>
constexpr Field MaskTable(const uint32_t (&masks)[N], uint8_t from = 0)
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Field f{};
    f.masks = masks;
    f.tableCount = uint8_t(N);
    f.tableFrom = from;
    return f;
}
constexpr Field CapField(Cap cap)
{
    Field f{};
    f.cap = cap;
    return f;
}

constexpr Value Pair(const char* on, const char* off)
{
    Value v{};
    v.kind = Kind::Pair;
    v.on = on;
    v.off = off;
    return v;
}
constexpr Value Dec(const char* suffix = "", uint8_t width = 0)
{
    Value v{};
    v.kind = Kind::Dec;
    v.suffix = suffix;
    v.width = width;
    return v;
}
constexpr Value Hex(uint8_t width, bool prefix = true, const char* suffix = "")
{
    Value v{};
    v.kind = Kind::Hex;
    v.width = width;
    v.prefix = prefix;
    v.suffix = suffix;
    return v;
}
constexpr Value HexDec(uint8_t width, bool prefix = true)
{
    Value v = Hex(width, prefix);
    v.kind = Kind::HexDec;
    return v;
}
constexpr Value DecHex(uint8_t width)
{
    Value v = Hex(width);
    v.kind = Kind::DecHex;
    return v;
}
constexpr Value Enum(EnumText text, bool compact, const char* suffix = "")
{
    Value v{};
    v.kind = Kind::Enum;
    v.enumText = text;
    v.compact = compact;
    v.suffix = suffix;
    return v;
}
template <size_t N>
constexpr Value Texts(const char* const (&texts)[N], const char* fallback = "",
                      const char* suffix = "")
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Value v{};
    v.kind = Kind::Texts;
    v.texts = texts;
    v.textCount = uint8_t(N);
    v.fallback = fallback;
    v.suffix = suffix;
    return v;
}
constexpr Value Fixed(uint8_t width, uint8_t decimals, double scale = 1.0)
{
    Value v{};
    v.kind = Kind::Fixed;
    v.width = width;
    v.decimals = decimals;
    v.scale = scale;
    return v;
}
constexpr Value Literal(const char* text)
{
    Value v{};
    v.kind = Kind::Literal;
    v.on = text;
    return v;
}
constexpr Value Format(ValueFormat format, const char* suffix = "")
{
    Value v{};
    v.kind = Kind::Format;
    v.format = format;
    v.suffix = suffix;
    return v;
}
// A named formatter with a text table it reads.
template <size_t N>
constexpr Value FormatTexts(ValueFormat format, const char* const (&texts)[N])
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Value v = Format(format);
    v.texts = texts;
    v.textCount = uint8_t(N);
    return v;
}

constexpr Label L(const char* text, int8_t add = 0)
{
    Label l{};
    l.text = text;
    l.add = add;
    return l;
}
constexpr Label LWidth(const char* text, uint8_t width, int8_t add = 0)
{
    Label l = L(text, add);
    l.width = width;
    return l;
}
template <size_t N>
constexpr Label LTexts(const char* text, const char* const (&texts)[N], const char* fallback = "")
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Label l = L(text);
    l.texts = texts;
    l.textCount = uint8_t(N);
    l.fallback = fallback;
    return l;
}

constexpr Row R(Label label, Field field, Value value, Cond cond = Cond{})
{
    Row r{};
    r.label = label;
    r.field = field;
    r.value = value;
    r.cond = cond;
    return r;
}
constexpr Row R(const char* label, Field field, Value value, Cond cond = Cond{})
{
    return R(L(label), field, value, cond);
}
// A one-bit row.
constexpr Row B(const char* label, uint8_t bit, const char* on, const char* off,
                Cond cond = Cond{})
{
    return R(L(label), F(bit), Pair(on, off), cond);
}
constexpr Row Join(Row r)
{
    r.join = true;
    return r;
}
// A line with a fixed text only.
constexpr Row Text(Label label, Cond cond = Cond{})
{
    return R(label, Field{}, Literal(""), cond);
}
constexpr Row LinesRow(LinesFormat lines, Cond cond = Cond{})
{
    Value v{};
    v.kind = Kind::Lines;
    v.lines = lines;
    return R(L(""), Field{}, v, cond);
}
constexpr Row LoopRow(Loop loop, Cond cond = Cond{})
{
    Value v{};
    v.kind = Kind::Loop;
    Row r = R(L(""), Field{}, v, cond);
    r.loop = loop;
    return r;
}
constexpr Loop Repeat(uint8_t rows, uint8_t count, int16_t first = 0, int16_t step = 1,
                      uint8_t stride = 0)
{
    Loop l{};
    l.rows = rows;
    l.countFrom = LoopCount::Fixed;
    l.count = count;
    l.first = first;
    l.step = step;
    l.stride = stride;
    return l;
}
constexpr Loop RepeatFrom(Loop l, LoopCount from, Cap cap = Cap::None)
{
    l.countFrom = from;
    l.cap = cap;
    return l;
}

constexpr Cond Always()
{
    return Cond{};
}
constexpr Cond RegIs(uint32_t reg)
{
    Cond c{};
    c.regMask = 0xFFFFFFFF;
    c.regLow = reg;
    c.regHigh = reg;
    return c;
}
constexpr Cond RegRange(uint32_t low, uint32_t high)
{
    Cond c = RegIs(low);
    c.regHigh = high;
    return c;
}
// The register's position in a block of mask + 1 registers.
constexpr Cond Offset(uint32_t mask, uint32_t low, uint32_t high)
{
    Cond c{};
    c.regMask = mask;
    c.regLow = low;
    c.regHigh = high;
    return c;
}
template <size_t N>
constexpr Cond RegIn(const uint32_t (&regs)[N])
{
    static_assert(N < 256, "a table counts its entries in one byte");
    Cond c{};
    c.regs = regs;
    c.regCount = uint8_t(N);
    return c;
}
constexpr Cond Ask(Cap cap, CapOp op, uint32_t arg = 0, Cond c = Cond{})
{
    c.cap = cap;
    c.op = op;
    c.capArg = arg;
    return c;
}
constexpr Cond Has(Cap cap, Cond c = Cond{})
{
    return Ask(cap, CapOp::NonZero, 0, c);
}
constexpr Cond Lacks(Cap cap, Cond c = Cond{})
{
    return Ask(cap, CapOp::Zero, 0, c);
}
constexpr Cond ValueIs(uint32_t mask, uint32_t want, Cond c = Cond{})
{
    c.valueMask = mask;
    c.valueWant = want;
    return c;
}

constexpr Alternative Whole(Cond cond, const char* text)
{
    Alternative a{};
    a.cond = cond;
    a.text = text;
    return a;
}
template <size_t N>
constexpr Alternative Rows(Cond cond, const Row (&rows)[N], int32_t base = 0, int32_t scale = 0,
                           uint32_t keyFrom = 0, uint32_t keyMask = 0xFFFFFFFF)
{
    Alternative a{};
    a.cond = cond;
    a.rows = rows;
    a.rowCount = uint16_t(N);
    a.base = base;
    a.scale = scale;
    a.keyFrom = keyFrom;
    a.keyMask = keyMask;
    return a;
}
constexpr Alternative WithCount(Alternative a, uint8_t count)
{
    a.count = count;
    return a;
}
constexpr Alternative WithParam(Alternative a, uint32_t param)
{
    a.param = param;
    return a;
}

template <size_t N>
constexpr Table MakeTable(const Alternative (&alternatives)[N])
{
    return Table{alternatives, N};
}

} // namespace kvx3decode

// Defines a decoder's table from its alternatives, at file scope; the alternatives are read
// in the area's namespace kvx3decode::area (files are compiled together in unity builds).
#define KVX3_DECODER_TABLE(area, name, ...)                                                       \
    namespace kvx3decode {                                                                        \
    namespace area {                                                                              \
    constexpr Alternative kAlternatives_##name[] = {__VA_ARGS__};                                 \
    }                                                                                             \
    }                                                                                             \
    const kvx3decode::Table kKVX3DecoderTable_##name =                                            \
        kvx3decode::MakeTable(kvx3decode::area::kAlternatives_##name);

// Every decoder's table, defined by its area's table file.
#define KVX3_REG_DECODER(name) extern const kvx3decode::Table kKVX3DecoderTable_##name;
#include "kvx3registerdecoders.def"
#undef KVX3_REG_DECODER

#endif // KVX3REGISTERDECODERS_ENGINE_H
