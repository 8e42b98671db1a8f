// The two text forms of a routing: the code printer (calls that repeat the routing on a card or
// a router, optionally annotated with the differences to another routing) and the parser of
// arrow lines ("input <== output") and call lines ("device.Connect (input, output);").
#include "kvx3signalrouter.h"

#include "kvx3signalrouterreport.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"
#include "orvustringutils.h"

#include <vector>

namespace kvx3routertext {
namespace {

// Translates between routing text and a map from input crosspoint to output crosspoint. Parsing
// normalises the whole text, cuts it into lines and lets the first line pick one of two line
// parsers; both end in StoreConnection, which resolves the names and fills the map. A line that
// cannot be read stops the parse with a debug report and false. Because the first line decides, a
// text has to open with a line holding an arrow or a connect call, not with a heading or a
// declaration. Printing is a separate path that works from a map and a configuration.
std::string InputName(KVX3InputCrosspointID input)
{
    return ::KVX3InputCrosspointIDToString(input, false);
}

std::string OutputName(KVX3OutputCrosspointID output)
{
    return ::KVX3OutputCrosspointIDToString(output, false);
}

// The line number is a parameter because __LINE__ written in here would name this helper instead
// of the place that found the problem.
void Report(int32_t severity, int32_t line, const std::string& text)
{
    KVX3RoutingReport("kvx3signalrouter", severity, line, "CreateFromString: " + text);
}

// Lower case, no blanks or tabs anywhere, "&lt;" read as "<".
std::string Normalised(const std::string& text)
{
    std::string out(text);
    // Lower-casing comes first, so "&LT;" is turned into "<" as well. Dropping the blanks is what
    // lets "Connect (" be found as "connect(": "Card.Connect (A, B);" becomes
    // "card.connect(a,b);".
    orvu::lower(out);
    orvu::strip(out, orvu::WHITESPACE);
    orvu::replace(out, " ", "");
    orvu::replace(out, "\t", "");
    orvu::replace(out, "&lt;", "<");
    return out;
}

// The non-empty pieces between line feeds and carriage returns.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            // Skipping empty pieces makes "\r\n" count as one line end and lets blank lines pass
            // without reaching a line parser.
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The output a name stands for; false for a name that is no key of the catalogue. Black is
// the catalogue's answer both for its own names and for unknown ones, so those two names are
// told apart here.
bool LookUpOutput(const std::string& name, KVX3OutputCrosspointID& output)
{
    output = CKVX3SignalRouter::StringToKVX3OutputCrosspointID(name);
    // The runtime-calculated value is refused like an unknown name. The output parameter has been
    // overwritten by then, so callers must not use it after false.
    if (output == KVX3_XptRuntimeCalc)
        return false;
    if (output != KVX3_XptBlack)
        return true;
    // Reached with Black as the answer: the name is accepted if it equals either spelling of
    // Black, compared in lower case without surrounding whitespace.
    std::string key(name);
    orvu::lower(orvu::strip(key, orvu::WHITESPACE));
    std::string enumerator = OutputName(KVX3_XptBlack);
    std::string shortName = CKVX3SignalRouter::KVX3OutputCrosspointIDToString(KVX3_XptBlack);
    return key == orvu::lower(enumerator) || key == orvu::lower(shortName);
}

// Both names are resolved before the map is touched, so a line with a bad name adds nothing. The
// line itself is used just for the messages.
bool StoreConnection(const std::string& inputText, const std::string& outputText,
                     const std::string& line, KVX3ConnectionMap& connections)
{
    const KVX3InputCrosspointID input = CKVX3SignalRouter::StringToKVX3InputCrosspointID(inputText);
    if (input == KVX3_INPUT_CROSSPOINT_INVALID) {
        Report(ORVU_DebugSeverity_Error, __LINE__,
               "Parse error: invalid input crosspoint from '" + inputText + "' from line '" +
                   line + "'");
        return false;
    }
    KVX3OutputCrosspointID output = KVX3_XptBlack;
    if (!LookUpOutput(outputText, output)) {
        Report(ORVU_DebugSeverity_Error, __LINE__,
               "Parse error: invalid output crosspoint from '" + outputText + "' from line '" +
                   line + "'");
        return false;
    }
    // The map is keyed by input, so an input has one output and the later line wins: "a<==x"
    // followed by "a<==y" leaves a with y. The warning also appears when the same pair is
    // repeated.
    const auto existing = connections.find(input);
    if (existing != connections.end()) {
        Report(ORVU_DebugSeverity_Warning, __LINE__,
               "Overwriting " + InputName(input) + "-" + OutputName(existing->second) + " with " +
                   InputName(input) + "-" + OutputName(output));
        existing->second = output;
    } else {
        connections.emplace(input, output);
    }
    return true;
}

bool ParseArrowLine(std::string line, KVX3ConnectionMap& connections)
{
    Report(ORVU_DebugSeverity_Debug, __LINE__, "\t line '" + line + "'");
    const size_t arrow = line.find("<==");
    if (arrow == std::string::npos) {
        Report(ORVU_DebugSeverity_Error, __LINE__, "Parse error: '<==' missing in line '" + line + "'");
        return false;
    }
    std::string inputText = line.substr(0, arrow);
    // The 3 is the length of "<==". In "ab<==cd" the arrow is at 2, giving "ab" and, from position
    // 5, "cd". Everything behind the arrow counts as the output name, so a trailing semicolon
    // would become part of it.
    std::string outputText = line.substr(arrow + 3);
    orvu::strip(inputText, orvu::WHITESPACE);
    orvu::strip(outputText, orvu::WHITESPACE);
    return StoreConnection(inputText, outputText, line, connections);
}

bool ParseCallLine(std::string line, KVX3ConnectionMap& connections)
{
    orvu::strip(line, orvu::WHITESPACE);
    if (line.empty())
        return true;
    Report(ORVU_DebugSeverity_Debug, __LINE__, "\t line '" + line + "'");
    const size_t open = line.find('(');
    // The first ");" ends the call, so a remark printed behind it is ignored.
    const size_t close = line.find(");");
    // The order check also protects the length computed below, which is unsigned and would wrap if
    // ");" came before the bracket.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        Report(ORVU_DebugSeverity_Error, __LINE__,
               "Parse error: '(' or ');' missing in line '" + line + "'");
        return false;
    }
    std::vector<std::string> parameters;
    // In "d.connect(a,b);" the brackets are at 9 and 13, so 13 - 9 - 1 = 3 characters, "a,b", are
    // split. What stands before the bracket is not examined here.
    orvu::split(line.substr(open + 1, close - open - 1), ',', parameters);
    if (parameters.size() != 2) {
        Report(ORVU_DebugSeverity_Error, __LINE__,
               "Parse error: " + std::to_string(parameters.size()) +
                   " 'Connect' parameter(s) found, expected 2");
        return false;
    }
    return StoreConnection(parameters[0], parameters[1], line, connections);
}

} // namespace
} // namespace kvx3routertext

// An empty text counts as success and yields an empty map. After a failure the map still holds the
// connections of the lines before the bad one, so the result must be checked before the map is
// used.
bool CKVX3SignalRouter::CreateFromString(const std::string& text, KVX3ConnectionMap& outConnections)
{
    using namespace kvx3routertext;
    const std::string normalised = Normalised(text);
    outConnections.clear();
    const std::vector<std::string> lines = Lines(normalised);
    if (lines.empty()) {
        Report(ORVU_DebugSeverity_Warning, __LINE__,
               "No lines resulted from input string '" + normalised + "'");
        return true;
    }
    bool (*parseLine)(std::string, KVX3ConnectionMap&) = nullptr;
    // The form is chosen once and applied to the remaining lines too; a text that mixes arrows and
    // calls fails at the first line of the other form.
    if (lines.front().find("<==") != std::string::npos) {
        Report(ORVU_DebugSeverity_Debug, __LINE__, std::to_string(lines.size()) + " lines");
        parseLine = &ParseArrowLine;
    } else if (lines.front().find("connect(") != std::string::npos) {
        parseLine = &ParseCallLine;
    } else {
        Report(ORVU_DebugSeverity_Error, __LINE__,
               "Unable to parse '" + lines.front() + "' -- expected '.contains(' or '<=='");
        return false;
    }
    for (const std::string& line : lines)
        if (!parseLine(line, outConnections))
            return false;
    Report(ORVU_DebugSeverity_Info, __LINE__,
           std::to_string(outConnections.size()) + " connection(s) created from input string");
    return true;
}

// The lines are parsed into a local map, so a partly parsed text does not reach the router. The
// router has already been reset when false is returned.
bool CKVX3SignalRouter::CreateFromString(const std::string& text, CKVX3SignalRouter& outRouter)
{
    outRouter.Reset();
    KVX3ConnectionMap connections;
    if (!CreateFromString(text, connections))
        return false;
    return outRouter.ResetFrom(connections);
}

// ---- Printer ---------------------------------------------------------------------------------

CKVX3SignalRouter::PrintCodeConfig::PrintCodeConfig()
    : withComments(true),
      withDeclarations(true),
      routerCalls(false),
      commentOpen("// "),
      deviceVar("device"),
      routerVar("router"),
      lineEnd("\n"),
      fieldSeparator("\t")
{
}

bool CKVX3SignalRouter::PrintCode(std::string& outCode, const PrintCodeConfig& config) const
{
    return ToCodeString(outCode, mConnections, config);
}

// The text is built in a local string and replaces the previous content of the output at the end.
// With default settings and empty prefixes and suffixes, one connection gives a "// 1 routing
// entry:" line, a "CKVX3Card\tdevice;" line and one "device.Connect (input, output);" line.
bool CKVX3SignalRouter::ToCodeString(std::string& outCode, const KVX3ConnectionMap& connections,
                                     const PrintCodeConfig& config)
{
    using kvx3routertext::InputName;
    using kvx3routertext::OutputName;
    const PrintCodeConfig& c = config;
    const std::string& var = c.routerCalls ? c.routerVar : c.deviceVar;
    const std::string call = c.callPrefix + (c.routerCalls ? "AddConnection" : "Connect") + c.callSuffix;
    // The closing mark serves formats whose comments need an end; with the line form of the
    // defaults it can stay empty.
    const auto comment = [&c](const std::string& text) {
        return c.commentOpen + text + c.commentClose;
    };
    std::string out;
    if (c.withComments)
        out += comment(std::to_string(connections.size()) + " routing " +
                       (connections.size() == 1 ? "entry:" : "entries:")) +
               c.lineEnd;
    if (c.withDeclarations)
        out += c.typePrefix + (c.routerCalls ? "CKVX3SignalRouter" : "CKVX3Card") + c.typeSuffix +
               "\t" + c.varPrefix + var + c.varSuffix + ";" + c.lineEnd;
    for (const auto& connection : connections) {
        out += c.varPrefix + var + c.varSuffix + "." + call + " (" + c.xptPrefix +
               InputName(connection.first) + c.xptSuffix + ", " + c.xptPrefix +
               OutputName(connection.second) + c.xptSuffix + ");";
        if (c.withComments) {
            const auto added = c.addedConnections.find(connection.first);
            const auto changed = c.changedConnections.find(connection.first);
            // "New" requires the added entry to name the same output as the printed one. The
            // changed entries hold the previous output: if that is A and the connection now goes
            // to B, the remark is "Changed from A"; equal outputs give no remark.
            if (added != c.addedConnections.end() && added->second == connection.second)
                out += c.fieldSeparator + comment("New");
            else if (changed != c.changedConnections.end() && changed->second != connection.second)
                out += c.fieldSeparator + comment("Changed from " + OutputName(changed->second));
        }
        out += c.lineEnd;
    }
    if (c.withComments)
        for (const auto& removed : c.removedConnections) {
            // An input that is still routed has its call printed above, so a removal line for it
            // would contradict that call.
            if (connections.count(removed.first) != 0)
                continue;
            // Removals are printed as commented-out calls, so running the printed code does not
            // perform them. The router form names both ends, while the card form needs the input
            // alone and tells the former output in the remark.
            if (c.routerCalls)
                out += comment(var + ".RemoveConnection (" + InputName(removed.first) + ", " +
                               OutputName(removed.second) + ");") +
                       c.fieldSeparator + comment("Deleted") + c.lineEnd;
            else
                out += comment(var + ".Disconnect (" + InputName(removed.first) + ");") +
                       c.fieldSeparator + comment("From " + OutputName(removed.second)) + c.lineEnd;
        }
    outCode = out;
    return true;
}
