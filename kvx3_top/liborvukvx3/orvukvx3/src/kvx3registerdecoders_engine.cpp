// The register decoders' interpreter: picks a decoder table's alternative, renders its rows
// and asks the capability functions for the device on demand.
#include "kvx3registerdecoders_engine.h"

#include "kvx3devicefeatures.h"

#include <algorithm>
#include <cinttypes>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace kvx3decode {

namespace {

// Each question's result, whether a flag or a count, is widened to one number, so that conditions
// and fields can treat both alike.
typedef uint32_t (*CapQuestion)(KVX3DeviceID);

// One question per capability, in Cap order.
constexpr CapQuestion kQuestions[kCapCount] = {
    [](KVX3DeviceID) -> uint32_t { return 0; },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceSoftwareCanChangeFrameBufferSize(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceHasBiDirectionalSDI(d); },
    [](KVX3DeviceID d) -> uint32_t {
        return std::max(KVX3DeviceGetNumVideoInputs(d), KVX3DeviceGetNumVideoOutputs(d));
    },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetNumVideoInputs(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetNumVideoOutputs(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetUFCVersion(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceHasSDIRelays(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetNumSerialPorts(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetNumLTCInputs(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceCanDo12GSDI(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceCanDo3GLevelConversion(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceCanDo425Mux(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetHDMIVersion(d); },
    [](KVX3DeviceID d) -> uint32_t {
        // Not 0 only when the device has both an HDMI input and an HDMI output: 1 in and 0 out
        // gives 0.
        return std::min<uint32_t>(KVX3DeviceGetNumHDMIVideoInputs(d),
                                  KVX3DeviceGetNumHDMIVideoOutputs(d));
    },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceCanDoHDMIHDROut(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceGetLUTVersion(d); },
    [](KVX3DeviceID d) -> uint32_t { return KVX3DeviceCanDoSDIErrorChecks(d); },
};

// The low kCapCount bits set, one per capability. The shift and the 32-bit mKnown both need
// kCapCount to stay below 32.
constexpr uint32_t kAllKnown = (1u << kCapCount) - 1;

bool CapHolds(const Cond& cond, const Answers& answers)
{
    // Returns before Ask, so a condition without a capability part costs no device question.
    if (cond.op == CapOp::Any)
        return true;
    const uint32_t answer = answers.Ask(cond.cap);
    switch (cond.op) {
    case CapOp::Any: return true;
    case CapOp::Zero: return answer == 0;
    case CapOp::NonZero: return answer != 0;
    case CapOp::Equal: return answer == cond.capArg;
    case CapOp::AtLeast: return answer >= cond.capArg;
    case CapOp::AtMost: return answer <= cond.capArg;
    }
    return false;
}

// Whether the condition holds; the register's position in the condition's list, if it has
// one, goes to listIndex.
bool Holds(const Cond& cond, uint32_t reg, uint32_t value, const Answers& answers,
           uint32_t* listIndex = nullptr)
{
    // A register list takes precedence: regMask and its range are not looked at when regs is set.
    if (cond.regs) {
        const uint32_t* end = cond.regs + cond.regCount;
        const uint32_t* found = std::find(cond.regs, end, reg);
        if (found == end)
            return false;
        // Written before the value and capability parts are tested, so it counts only when the
        // function returns true.
        if (listIndex)
            *listIndex = uint32_t(found - cond.regs);
    } else if (cond.regMask != 0) {
        // The range applies to the masked register: with mask 0x1F and range 2 to 5, register 0x43
        // gives key 3 and passes.
        const uint32_t key = reg & cond.regMask;
        if (key < cond.regLow || key > cond.regHigh)
            return false;
    }
    if ((value & cond.valueMask) != cond.valueWant)
        return false;
    // Tested last, so that the device is asked only once the register and value parts hold.
    return CapHolds(cond, answers);
}

// Renders one alternative for one register value: Run fills mLines, then Take moves the text out,
// so each is called once and in that order. The answers and the alternative are held by reference
// and must outlive the renderer.
class Renderer
{
public:
    Renderer(uint32_t reg, uint32_t value, const Answers& answers, const Alternative& alt,
             int64_t number)
        : mReg(reg), mValue(value), mAnswers(answers), mAlt(alt), mNumber(number)
    {
    }

    void Run() { RunRows(mAlt.rows, mAlt.rowCount, 0, 0, 0); }
    std::string Take() { return mLines.Take(); }

private:
    // Picks the field's source in fixed precedence: capability, mask table, bit table, then parts.
    // The first two return at once, so add and power affect only bits and parts.
    uint32_t FieldOf(const Field& field, uint32_t index, uint32_t shift) const
    {
        if (field.cap != Cap::None)
            return mAnswers.Ask(field.cap);
        const uint32_t entry = index + field.tableFrom;
        if (field.masks)
            return entry < field.tableCount && (mValue & field.masks[entry]) != 0 ? 1u : 0u;
        uint32_t f = 0;
        if (field.bits) {
            if (entry >= field.tableCount)
                return 0;
            f = (mValue >> (field.bits[entry] & 31)) & 1u;
        } else {
            // Parts are ORed together at their dest bits: Bits(4, 2, 0) and Bits(20, 1, 2) on
            // value 0x00100030 give 3 | 4 = 7.
            for (uint8_t p = 0; p < field.partCount; ++p) {
                const Part& part = field.parts[p];
                const uint32_t low = part.low + shift;
                // A loop's stride can move a part beyond bit 31; it then contributes nothing, as
                // shifting by 32 or more is undefined.
                if (low >= 32)
                    continue;
                // A full-width part such as F(0, 32) needs its own mask, since 1u << 32 is
                // undefined.
                const uint32_t mask = part.width >= 32 ? 0xFFFFFFFFu : (1u << part.width) - 1u;
                f |= ((mValue >> low) & mask) << (part.dest & 31);
            }
        }
        // A negative add wraps: field 0 with add -1 becomes 0xFFFFFFFF, which the power form
        // reduces to bit 31.
        f += uint32_t(field.add);
        return field.power ? 1u << (f & 31) : f;
    }

    void AppendLabel(std::string& out, const Label& label, int64_t number) const
    {
        // Signed and wide, so that a number below 0 can be recognised and sent to the fallback
        // when the label has a text table.
        int64_t slot = number + label.add;
        for (const char* c = label.text; *c; ++c) {
            if (*c != '@') {
                out.push_back(*c);
                continue;
            }
            if (label.texts)
                out.append(slot >= 0 && slot < label.textCount ? label.texts[slot]
                                                               : label.fallback);
            else
                AppendDec(out, uint64_t(uint32_t(slot)), label.width);
            ++slot;
        }
    }

    void AppendValue(std::string& out, const Value& value, uint32_t f,
                     const Context& context) const
    {
        switch (value.kind) {
        case Kind::Pair: out.append(f != 0 ? value.on : value.off); break;
        case Kind::Dec: AppendDec(out, f, value.width); break;
        case Kind::Hex: AppendHex(out, f, value.width, value.prefix); break;
        case Kind::HexDec:
            AppendHex(out, f, value.width, value.prefix);
            out.append(" (");
            AppendDec(out, f);
            out.push_back(')');
            break;
        case Kind::DecHex:
            AppendDec(out, f);
            out.append(" (");
            AppendHex(out, f, value.width, true);
            out.push_back(')');
            break;
        case Kind::Enum: out.append(value.enumText(f, value.compact)); break;
        case Kind::Texts:
            out.append(f < value.textCount ? value.texts[f] : value.fallback);
            break;
        case Kind::Fixed: AppendFixed(out, double(f) * value.scale, value.width, value.decimals); break;
        case Kind::Literal: out.append(value.on); break;
        case Kind::Format: value.format(out, f, context, value); break;
        // RunRows handles both kinds itself and does not pass them here.
        case Kind::Lines:
        case Kind::Loop: break;
        }
        out.append(value.suffix);
    }

    uint32_t LoopCountOf(const Loop& loop) const
    {
        switch (loop.countFrom) {
        case LoopCount::Fixed: return loop.count;
        case LoopCount::Alternative: return mAlt.count;
        case LoopCount::Capability: return mAnswers.Ask(loop.cap);
        }
        return 0;
    }

    // Renders count rows; inside a loop, index and loopNumber are the loop's and the bit
    // fields move up by shift bits.
    void RunRows(const Row* rows, size_t count, uint32_t index, int64_t loopNumber,
                 uint32_t shift)
    {
        // Walks the rows in order and calls itself for loop bodies. An inner loop's index, number
        // and shift replace the outer loop's rather than adding to them.
        for (size_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            const bool holds = Holds(row.cond, mReg, mValue, mAnswers);
            if (row.value.kind == Kind::Loop) {
                // The body is cut at the end of the current row range, so a loop cannot run past
                // its table or its enclosing loop.
                const size_t inner = std::min<size_t>(row.loop.rows, count - i - 1);
                if (holds) {
                    const uint32_t repeats = LoopCountOf(row.loop);
                    // With Repeat(1, 4, 1, 1, 1) over a row on bit 27, k = 3 gives label number 4
                    // and shift 3, hence bit 30.
                    for (uint32_t k = 0; k < repeats; ++k)
                        RunRows(rows + i + 1, inner, k, row.loop.first + int64_t(row.loop.step) * k,
                                row.loop.stride * k);
                }
                // Steps over the body even when the loop's condition fails or its count is 0;
                // otherwise the body rows would be rendered once more as plain rows.
                i += inner;
                continue;
            }
            if (!holds)
                continue;
            const Context context{mReg, mValue, mAnswers, mNumber + loopNumber, mAlt.param, index};
            if (row.value.kind == Kind::Lines) {
                row.value.lines(mLines, context);
                continue;
            }
            // A joined row continues whatever line was begun last, even if the row just before it
            // was left out by its condition.
            std::string& out = row.join ? mLines.Continue() : mLines.Begin();
            AppendLabel(out, row.label, context.number);
            AppendValue(out, row.value, FieldOf(row.field, index, shift), context);
        }
    }

    uint32_t mReg;
    uint32_t mValue;
    const Answers& mAnswers;
    const Alternative& mAlt;
    int64_t mNumber;
    Lines mLines;
};

} // namespace

// Marks every capability as answered, so Ask returns the given values and never calls a question
// for this device.
Answers::Answers(KVX3DeviceID deviceID, const std::array<uint32_t, kCapCount>& fixed)
    : mDeviceID(deviceID), mAnswers(fixed), mKnown(kAllKnown)
{
}

uint32_t Answers::Ask(Cap cap) const
{
    const size_t index = size_t(cap);
    if (index >= kCapCount)
        return 0;
    const uint32_t bit = 1u << index;
    // The known bit is kept apart from the answer, so an answer of 0 is remembered too and not
    // asked again.
    if ((mKnown & bit) == 0) {
        // Indexed by Cap, so kQuestions must have an entry for each enumerator in the same order;
        // an entry left out would be a null pointer.
        mAnswers[index] = kQuestions[index](mDeviceID);
        mKnown |= bit;
    }
    return mAnswers[index];
}

std::string Render(const Table& table, uint32_t reg, uint32_t value, const Answers& answers)
{
    // Order matters: the first match ends the search, so a narrow condition must stand before a
    // broader one. Without a match the text is empty.
    for (size_t i = 0; i < table.count; ++i) {
        const Alternative& alt = table.alternatives[i];
        uint32_t listIndex = 0;
        const bool listed = alt.cond.regs != nullptr;
        if (!Holds(alt.cond, reg, value, answers, &listIndex))
            continue;
        if (!alt.rows)
            return alt.text;
        // Subtracted as signed 64-bit, so a register below keyFrom gives a negative key. With base
        // 1, scale 1 and keyFrom 0x50, register 0x52 has key 2 and number 3.
        const int64_t key = listed ? int64_t(listIndex)
                                   : int64_t(reg & alt.keyMask) - int64_t(alt.keyFrom);
        Renderer renderer(reg, value, answers, alt, alt.base + int64_t(alt.scale) * key);
        renderer.Run();
        return renderer.Take();
    }
    return std::string();
}

void AppendDec(std::string& out, uint64_t value, int width)
{
    // Room for the 20 digits of the largest 64-bit number; width must not exceed 31.
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%0*" PRIu64, width, value);
    out.append(text, size_t(std::max(n, 0)));
}

void AppendHex(std::string& out, uint64_t value, int width, bool prefix)
{
    char text[32];
    // The prefix is not counted in width: value 5 at width 2 gives "0x05".
    const int n = std::snprintf(text, sizeof text, prefix ? "0x%0*" PRIX64 : "%0*" PRIX64, width,
                                value);
    out.append(text, size_t(std::max(n, 0)));
}

namespace {

// Formats a floating-point number with this thread in the C locale, so that the decimal
// point is a point whatever locale the process runs in.
template <typename... Args>
void AppendInCLocale(std::string& out, const char* format, Args... args)
{
    // Created once on first use and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale switches the calling thread only, so other threads keep their locale. If the C
    // locale could not be created, the current one is used.
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    char text[360];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (cLocale)
        uselocale(previous);
    // snprintf returns the length the full text would have, so it is limited to what the buffer
    // holds without the terminator; a negative error result appends nothing.
    out.append(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
}

} // namespace

void AppendFixed(std::string& out, double value, int width, int decimals)
{
    // Padding is with spaces: 12.5 at width 6 with 2 decimals gives " 12.50".
    AppendInCLocale(out, "%*.*f", width, decimals, value);
}

void AppendGeneral(std::string& out, double value)
{
    AppendInCLocale(out, "%g", value);
}

} // namespace kvx3decode
