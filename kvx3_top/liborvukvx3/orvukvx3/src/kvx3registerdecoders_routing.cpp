// Decoder tables of the VPID registers, the route ROM and the crosspoint-select registers:
// whole-text formatters over the VPID value class, the signal router and the catalogue's
// crosspoint-select map.
#include "kvx3registerdecoders_texts.h"
#include "kvx3registerexpert.h"
#include "kvx3signalrouter.h"
#include "kvx3vpid.h"
#include "orvustringutils.h"

namespace kvx3decode {
namespace routing {

// Input crosspoints that select registers and the route ROM describe.
constexpr uint32_t kFirstInput = 1;
constexpr uint32_t kLastInput = 132;

bool IsRoutedInput(uint32_t input)
{
    return input >= kFirstInput && input <= kLastInput;
}

// One line per field of the word: the label, its separator and the value; a field without
// a label leaves its line empty.
void AppendVPIDLines(Lines& out, uint32_t word)
{
    ORVULabelValueList fields;
    CKVX3VPID(word).GetInfo(fields);
    for (const ORVULabelValuePair& field : fields) {
        std::string& line = out.Begin();
        const std::string& label = field.first;
        if (label.empty())
            continue;
        line.append(label);
        if (label.back() == ':')
            line.push_back(' ');
        else if (label.back() != ' ')
            line.append(": ");
        line.append(field.second);
    }
}

// The input registers hold the word byte-reversed.
void InputVPIDLines(Lines& out, const Context& context)
{
    AppendVPIDLines(out, __builtin_bswap32(context.value));
}

void OutputVPIDLines(Lines& out, const Context& context)
{
    AppendVPIDLines(out, context.value);
}

// The output crosspoints the route-ROM word allows its input to connect to.
void ValidCrosspointsLines(Lines& out, const Context& context)
{
    KVX3InputCrosspointID input = KVX3_INPUT_CROSSPOINT_INVALID;
    KVX3OutputXptIDSet outputs;
    if (!CKVX3SignalRouter::GetRouteROMInfoFromReg(context.reg, context.value, input, outputs,
                                                   false) ||
        !IsRoutedInput(input) || outputs.empty())
        return;
    std::vector<std::string> entries;
    for (KVX3OutputCrosspointID output : outputs) {
        const std::string name = KVX3OutputCrosspointIDToString(output, true);
        std::string entry;
        if (!name.empty()) {
            entry.append("'").append(name).append("'");
        } else {
            AppendHex(entry, output, 2, true);
            entry.push_back('(');
            AppendDec(entry, output);
            entry.push_back(')');
        }
        entries.push_back(std::move(entry));
    }
    out.Begin().append("Valid Xpts: ").append(orvu::join(entries, ", "));
}

// Per byte lane, the output that feeds the lane's input crosspoint, flagged when no widget of
// the model drives that output.
void CrosspointSelectLines(Lines& out, const Context& context)
{
    static const uint32_t sShifts[] = {0, 8, 16, 24};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const KVX3InputCrosspointID input =
            CKVX3RegisterExpert::GetInputCrosspointID(context.reg, lane);
        const KVX3OutputCrosspointID output =
            KVX3OutputCrosspointID((context.value >> sShifts[lane]) & 0xFF);
        if (!IsRoutedInput(input) || output == 0)
            continue;
        std::string& line = out.Begin();
        line.append(KVX3InputCrosspointIDToString(input, false)).append(" <== ");
        line.append(KVX3OutputCrosspointIDToString(output, false));
        KVX3WidgetID widget;
        if (!CKVX3SignalRouter::GetWidgetForOutput(output, widget, context.answers.DeviceID()))
            line.append(" (unimpl)");
    }
}

constexpr Row kInputVPID[] = {LinesRow(InputVPIDLines)};
constexpr Row kOutputVPID[] = {LinesRow(OutputVPIDLines)};
constexpr Row kValidCrosspoints[] = {LinesRow(ValidCrosspointsLines)};
constexpr Row kCrosspointSelect[] = {LinesRow(CrosspointSelectLines)};

} // namespace routing
} // namespace kvx3decode

KVX3_DECODER_TABLE(routing, DecodeInputVPID, Rows(Always(), kInputVPID))
KVX3_DECODER_TABLE(routing, DecodeOutputVPID, Rows(Always(), kOutputVPID))
KVX3_DECODER_TABLE(routing, DecodeXptGroupReg, Rows(Always(), kCrosspointSelect))
KVX3_DECODER_TABLE(routing, DecodeXptValidReg, Rows(Always(), kValidCrosspoints))
