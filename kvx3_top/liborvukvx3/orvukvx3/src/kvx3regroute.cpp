// The card's crosspoint routing: single connections through the crosspoint-select registers
// (one byte lane of one register per input crosspoint), whole connection sets, the read-back of
// the routing and the route-ROM test.
#include "kvx3card.h"

#include "kvx3devicefeatures.h"
#include "kvx3registerexpert.h"
#include "kvx3signalrouter.h"
#include "kvx3signalrouterreport.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"

#include <cstdio>
#include <deque>
#include <sstream>

namespace kvx3regroute {
namespace {

// Reads, writes and checks which output crosspoint feeds an input crosspoint on the card. A
// request for one input goes through LookUpLane, which yields a select register and a byte lane,
// and then through a masked register read or write of that byte. A byte of 0 stands for a
// disconnected input, so connecting to black becomes a disconnect. Work on whole sets either
// repeats the single calls or hands register lists to CKVX3SignalRouter for decoding. The route
// ROM is a separate block of registers that says which connections are possible, and it is
// consulted before a write when validation is asked for.
constexpr uint32_t sMasks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
// Entry n belongs with mask n. Output 0x45 in lane 2 is shifted by 16 and lands as 0x00450000
// under mask 0x00FF0000, so the bytes of the three neighbouring inputs keep their values.
constexpr uint32_t sShifts[4] = {0, 8, 16, 24};

// Inclusive upper bound. The searches below run from 1 up to this value, because input 0 is not a
// real crosspoint.
constexpr uint32_t kLastInput = KVX3_LAST_INPUT_CROSSPOINT;
// A select byte holds output crosspoints up to this value.
constexpr uint32_t kLastSelectableOutput = 0xFF;
// Outputs above this are no route-ROM answer.
constexpr uint32_t kLastRouteROMOutput = 254;
// The ROM gives four consecutive registers to an input, beginning with input 1 here; see
// CanConnect for the address arithmetic.
constexpr uint32_t kRouteROMFirst = 3072;

// The SDI output inputs of channels 1 to 8, where the channel walk starts.
constexpr KVX3InputCrosspointID kSDIOutInputs[8] = {
    KVX3_XptSDIOut1Input, KVX3_XptSDIOut2Input, KVX3_XptSDIOut3Input, KVX3_XptSDIOut4Input,
    KVX3_XptSDIOut5Input, KVX3_XptSDIOut6Input, KVX3_XptSDIOut7Input, KVX3_XptSDIOut8Input};

std::string InputName(KVX3InputCrosspointID input, bool compact = false)
{
    return ::KVX3InputCrosspointIDToString(input, compact);
}

std::string OutputName(KVX3OutputCrosspointID output, bool compact = false)
{
    return ::KVX3OutputCrosspointIDToString(output, compact);
}

// The digit count is a minimum width padded with zeros: 0x45 with 4 digits gives "0x0045", and a
// wider value is printed in full. The buffer holds the longest result of the widths used here,
// "0x" with eight digits and the terminator.
std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// ": reg=R val=V mask=0xMMMMMMMM shift=S" of a select-byte write.
std::string WriteDetails(uint32_t reg, uint32_t value, uint32_t lane)
{
    // The lane indexes both tables unchecked, so callers pass a lane that LookUpLane has accepted.
    // Value 5 in lane 1 ends in "val=5 mask=0x0000FF00 shift=8".
    return ": reg=" + std::to_string(reg) + " val=" + std::to_string(value) +
           " mask=" + Hex(sMasks[lane], 8) + " shift=" + std::to_string(sShifts[lane]);
}

// The card's report: "0x<card>::<operation>: <display name>" and the rest.
class RouteReporter
{
public:
    // Keeps a reference and a bare pointer, so the card and the operation text must outlive the
    // reporter. The callers build it on the stack with a string literal.
    RouteReporter(CKVX3Card& card, const char* operation) : mCard(card), mOperation(operation) {}

    // The line comes from the caller's __LINE__, so a report points at the place that raised it
    // and not at this operator.
    void operator()(int32_t severity, int32_t line, const std::string& rest) const
    {
        KVX3RoutingReport("kvx3regroute", severity, line,
                          KVX3RouterReportPrefix(&mCard, mOperation) + mCard.GetDisplayName() +
                              rest);
    }

private:
    CKVX3Card& mCard;
    const char* mOperation;
};

// Keeps the reasons for a failed look-up apart so that Connect can report each one;
// GetConnectedOutput and Disconnect just compare with Usable.
enum class LaneLookUp
{
    Usable,
    NotFound,
    BadRegister,
    BadLane
};

// The select register and byte lane of an input, checked against the model's registers.
LaneLookUp LookUpLane(KVX3DeviceID device, KVX3InputCrosspointID input, uint32_t& reg,
                      uint32_t& lane)
{
    // Cleared first, so the numbers Connect puts in its error texts never come from an earlier
    // look-up.
    reg = 0;
    lane = 0;
    // This look-up is given no device, which is why its register number still has to be compared
    // with the model's limit below.
    if (!CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane))
        return LaneLookUp::NotFound;
    if (reg == 0 || reg > KVX3DeviceGetMaxRegisterNumber(device))
        return LaneLookUp::BadRegister;
    // The lane becomes an index into the four-entry mask and shift tables, so 4 or more would read
    // past their end.
    if (lane > 3)
        return LaneLookUp::BadLane;
    return LaneLookUp::Usable;
}

} // namespace
} // namespace kvx3regroute

// ---- Single connections ----------------------------------------------------------------------

bool CKVX3Card::GetConnectedOutput(KVX3InputCrosspointID input, KVX3OutputCrosspointID& output)
{
    // A failed call leaves this value and not black, so a failure cannot be mistaken for a
    // disconnected input even when the caller preset the variable to black.
    output = KVX3_XptRuntimeCalc;
    uint32_t reg = 0, lane = 0;
    if (kvx3regroute::LookUpLane(_boardID, input, reg, lane) != kvx3regroute::LaneLookUp::Usable)
        return false;
    uint32_t value = 0;
    // The read masks and shifts in one step: a register holding 0x00450000 gives 0x45 for lane 2.
    if (!ReadRegister(reg, value, kvx3regroute::sMasks[lane], kvx3regroute::sShifts[lane]))
        return false;
    // The byte is cast as it is, from 0 to 255, without a check that it names an output the model
    // has.
    output = KVX3OutputCrosspointID(value);
    return true;
}

// The return value tells whether the routing could be read, and isConnected carries the answer. A
// false return therefore does not mean "not connected".
bool CKVX3Card::IsConnectedTo(KVX3InputCrosspointID input, KVX3OutputCrosspointID output,
                              bool& isConnected)
{
    isConnected = false;
    KVX3OutputCrosspointID source = KVX3_XptBlack;
    if (!GetConnectedOutput(input, source))
        return false;
    isConnected = source == output;
    return true;
}

// Asks whether the input is fed by black and inverts the answer, so a select byte with an unknown
// output also counts as connected.
bool CKVX3Card::IsConnected(KVX3InputCrosspointID input, bool& isConnected)
{
    bool isBlack = false;
    if (!IsConnectedTo(input, KVX3_XptBlack, isBlack))
        return false;
    isConnected = !isBlack;
    return true;
}

// Scans upwards and stops at the first match, so the lowest-numbered input is returned when an
// output feeds several. The result is true even without a match; callers have to compare input
// with KVX3_INPUT_CROSSPOINT_INVALID.
bool CKVX3Card::GetConnectedInput(KVX3OutputCrosspointID output, KVX3InputCrosspointID& input)
{
    input = KVX3_INPUT_CROSSPOINT_INVALID;
    for (uint32_t candidate = 1; candidate <= kvx3regroute::kLastInput; ++candidate) {
        KVX3OutputCrosspointID source = KVX3_XptBlack;
        // An input that has no usable lane on this model, or whose read fails, is passed over and
        // does not end the search.
        if (GetConnectedOutput(KVX3InputCrosspointID(candidate), source) && source == output) {
            input = KVX3InputCrosspointID(candidate);
            break;
        }
    }
    return true;
}

// Unlike GetConnectedInput, this collects the whole fan-out of an output and returns false when
// nothing is connected to it.
bool CKVX3Card::GetConnectedInputs(KVX3OutputCrosspointID output, KVX3InputXptIDSet& inputs)
{
    inputs.clear();
    // Black would match every disconnected input, which is no connection, so it is refused before
    // the scan.
    if (output == KVX3_XptBlack || output > kvx3regroute::kLastRouteROMOutput)
        return false;
    for (uint32_t candidate = 1; candidate <= kvx3regroute::kLastInput; ++candidate) {
        KVX3OutputCrosspointID source = KVX3_XptBlack;
        if (GetConnectedOutput(KVX3InputCrosspointID(candidate), source) && source == output)
            inputs.insert(KVX3InputCrosspointID(candidate));
    }
    return !inputs.empty();
}

// Checks run from cheap to costly and all come before the write: lane, value width, then the
// optional ROM look-up. A refused connection leaves the select register untouched.
bool CKVX3Card::Connect(KVX3InputCrosspointID input, KVX3OutputCrosspointID output, bool validate)
{
    using namespace kvx3regroute;
    // Taken before validation, since disconnecting needs no permission from the ROM.
    if (output == KVX3_XptBlack)
        return Disconnect(input);
    const kvx3regroute::RouteReporter report(*this, "Connect");
    uint32_t reg = 0, lane = 0;
    switch (LookUpLane(_boardID, input, reg, lane)) {
    case LaneLookUp::NotFound:
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": GetCrosspointSelectGroupRegisterInfo failed, inputXpt=" + std::to_string(input));
        return false;
    case LaneLookUp::BadRegister:
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": GetCrosspointSelectGroupRegisterInfo returned bad register number '" +
                   std::to_string(reg) + "' for inputXpt=" + std::to_string(input));
        return false;
    case LaneLookUp::BadLane:
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": GetCrosspointSelectGroupRegisterInfo returned bad index '" +
                   std::to_string(lane) + "' for inputXpt=" + std::to_string(input));
        return false;
    case LaneLookUp::Usable:
        break;
    }
    // A select byte cannot hold a wider value; the masked write would store another source.
    if (output > kLastSelectableOutput) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": output xpt " + Hex(output, 4) + " does not fit a select byte, inputXpt=" +
                   std::to_string(input));
        return false;
    }
    const std::string route = " " + InputName(input) + " <== " + OutputName(output);
    if (validate) {
        bool allowed = false;
        // The route is refused just when the ROM gave a definite no. If CanConnect cannot answer,
        // for instance because the card has no route ROM, the connection goes ahead.
        if (CanConnect(input, output, allowed) && !allowed) {
            report(ORVU_DebugSeverity_Error, __LINE__,
                   ": Unsupported route" + route + WriteDetails(reg, output, lane));
            return false;
        }
    }
    // With routing messages switched off, the previous source is of no interest and the extra
    // register read is saved.
    if (!ORVUDebug::IsActive(ORVU_DebugUnit_RoutingGeneric))
        return WriteRegister(reg, output, sMasks[lane], sShifts[lane]);
    uint32_t previous = 0;
    // The old byte serves the messages alone, so the result of this read is not checked and a
    // failure does not hold back the write.
    ReadRegister(reg, previous, sMasks[lane], sShifts[lane]);
    if (!WriteRegister(reg, output, sMasks[lane], sShifts[lane])) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": Failed to connect" + route + WriteDetails(reg, output, lane));
        return false;
    }
    // The write has been done by now; an unchanged source merely produces no notice.
    if (previous == output)
        return true;
    if (previous == 0)
        report(ORVU_DebugSeverity_Notice, __LINE__, ": Connected" + route + " -- was disconnected");
    else
        report(ORVU_DebugSeverity_Notice, __LINE__,
               ": Connected" + route + " -- was from " + OutputName(KVX3OutputCrosspointID(previous)));
    return true;
}

// Writes 0 into the input's select byte. An unusable lane gives a plain false without the error
// report that Connect would make.
bool CKVX3Card::Disconnect(KVX3InputCrosspointID input)
{
    using namespace kvx3regroute;
    uint32_t reg = 0, lane = 0;
    if (kvx3regroute::LookUpLane(_boardID, input, reg, lane) != kvx3regroute::LaneLookUp::Usable)
        return false;
    if (!ORVUDebug::IsActive(ORVU_DebugUnit_RoutingGeneric))
        return WriteRegister(reg, 0, sMasks[lane], sShifts[lane]);
    const kvx3regroute::RouteReporter report(*this, "Disconnect");
    uint32_t previous = 0;
    // Has to come before the write, since afterwards the register no longer tells which source was
    // removed.
    ReadRegister(reg, previous, sMasks[lane], sShifts[lane]);
    const std::string route =
        " " + InputName(input) + " <== " + OutputName(KVX3OutputCrosspointID(previous));
    if (!WriteRegister(reg, 0, sMasks[lane], sShifts[lane])) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": Failed to disconnect" + route + WriteDetails(reg, 0, lane));
        return false;
    }
    if (previous != 0)
        report(ORVU_DebugSeverity_Notice, __LINE__, ": Disconnected" + route);
    return true;
}

// ---- Connection sets -------------------------------------------------------------------------

bool CKVX3Card::ApplySignalRoute(const CKVX3SignalRouter& router, bool replace)
{
    // Without replace, the router's register writes go on top of the routing already in the card.
    if (replace && !ClearRouting())
        return false;
    KVX3RegisterWrites writes;
    if (!router.GetRegisterWrites(writes))
        return false;
    return WriteRegisters(writes);
}

bool CKVX3Card::ApplySignalRoute(const KVX3ConnectionMap& connections, bool replace)
{
    // The loop below touches just the inputs named in the map, so other inputs keep their old
    // sources unless the routing is cleared first.
    if (replace && !ClearRouting())
        return false;
    // Asked once for the whole set. Without a route ROM there is nothing to validate against, and
    // Connect skips that step.
    const bool validate = HasCanConnectROM();
    bool ok = true;
    // A failure does not stop the loop. If the second of three connections is refused, the first
    // and third are still made and the result is false.
    for (const auto& connection : connections)
        if (!Connect(connection.first, connection.second, validate))
            ok = false;
    return ok;
}

// Uses the input of each pair and ignores the output, so an input that has since been given
// another source is disconnected as well.
bool CKVX3Card::RemoveConnections(const KVX3ConnectionMap& connections)
{
    bool ok = true;
    for (const auto& connection : connections)
        if (!Disconnect(connection.first))
            ok = false;
    return ok;
}

// Zeroes whole routing registers, four lanes at a time, and carries on past failed writes so that
// as much as possible is cleared before false is returned.
bool CKVX3Card::ClearRouting()
{
    const uint32_t last = KVX3DeviceGetMaxRegisterNumber(_boardID);
    uint32_t sum = 0;
    uint32_t failures = 0;
    for (uint32_t reg : CKVX3RegisterExpert::GetRegistersForClass("kRegClass_Routing")) {
        // The register class is not specific to a model, so numbers beyond this device's range are
        // skipped.
        if (reg > last)
            continue;
        uint32_t value = 0;
        // The old values do nothing but choose the closing message; the register is written
        // whether or not this read worked.
        if (ReadRegister(reg, value))
            sum += value;
        if (!WriteRegister(reg, 0))
            ++failures;
    }
    const kvx3regroute::RouteReporter report(*this, "ClearRouting");
    if (failures != 0) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": " + std::to_string(failures) + " register write(s) failed");
        return false;
    }
    if (sum != 0)
        report(ORVU_DebugSeverity_Info, __LINE__, ": Routing cleared");
    else
        report(ORVU_DebugSeverity_Debug, __LINE__, ": Routing already clear, nothing changed");
    return true;
}

bool CKVX3Card::GetConnections(KVX3ConnectionMap& connections)
{
    connections.clear();
    KVX3InputXptIDSet inputs;
    KVX3RegisterReads registers;
    // The order matters, as each step fills what the next one needs: the device's inputs, their
    // select registers, the register values, and last the decoded connections. The first failure
    // ends the chain.
    return CKVX3SignalRouter::GetAllWidgetInputs(GetDeviceID(), inputs) &&
           CKVX3SignalRouter::GetAllRoutingRegInfos(inputs, registers) &&
           ReadRegisters(registers) &&
           CKVX3SignalRouter::GetConnectionsFromRegs(inputs, registers, connections);
}

bool CKVX3Card::GetPossibleConnections(KVX3PossibleConnections& connections)
{
    connections.clear();
    if (!HasCanConnectROM())
        return false;
    KVX3RegisterReads registers;
    // The whole ROM is read in one list and decoded afterwards, whereas CanConnect reads just the
    // four words of one input.
    if (!CKVX3SignalRouter::MakeRouteROMRegisters(registers) || !ReadRegisters(registers))
        return false;
    return CKVX3SignalRouter::GetPossibleConnections(registers, connections);
}

// ---- Read-back and validation ----------------------------------------------------------------

bool CKVX3Card::CanConnect(KVX3InputCrosspointID input, KVX3OutputCrosspointID output,
                           bool& allowed)
{
    using namespace kvx3regroute;
    // The return value says whether the question could be answered and allowed holds the answer,
    // so allowed stays false on every failure path.
    allowed = false;
    if (!HasCanConnectROM())
        return false;
    const kvx3regroute::RouteReporter report(*this, "CanConnect");
    // Input 0 would give register 3068 in the formula below, in front of the ROM, and an input
    // above the limit would run past its last block.
    if (input == 0 || input > kLastInput) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ": " + Hex(input & 0xFFFF, 4) + " > " + Hex(kLastInput, 4) + " (out of range)");
        return false;
    }
    // Black means disconnecting, which is always possible, so no ROM word is read.
    if (output == KVX3_XptBlack) {
        allowed = true;
        return true;
    }
    if (output > kLastRouteROMOutput) {
        report(ORVU_DebugSeverity_Error, __LINE__,
               ":  Bad output xpt " + Hex(output, 4) + " >= " + Hex(kLastRouteROMOutput + 1, 4));
        return false;
    }
    KVX3OutputXptIDSet outputs;
    // Input 1 owns registers 3072 to 3075, and input 3 starts at 3072 + 4 * 2 = 3080 and ends at
    // 3083.
    const uint32_t first = kRouteROMFirst + 4 * (input - 1);
    for (uint32_t reg = first; reg < first + 4; ++reg) {
        uint32_t value = 0;
        // An unread ROM word answers nothing, not "not allowed".
        if (!ReadRegister(reg, value))
            return false;
        KVX3InputCrosspointID owner = KVX3_INPUT_CROSSPOINT_INVALID;
        // The four passes share one output set, which is looked at after the last of them. A word
        // that cannot be decoded is reported as a warning and the loop goes on with the remaining
        // ones.
        if (!CKVX3SignalRouter::GetRouteROMInfoFromReg(reg, value, owner, outputs, true))
            report(ORVU_DebugSeverity_Warning, __LINE__,
                   ":  GetRouteROMInfoFromReg failed for register " + std::to_string(reg) +
                       ", input xpt ' " + InputName(input) + "' " + Hex(input, 2));
    }
    allowed = outputs.count(output) != 0;
    return true;
}

// Rebuilds the router from the live registers, widget by widget. Inputs that cannot be read are
// logged and left out, so true means that the device's widgets were known and not that every read
// worked.
bool CKVX3Card::GetRouting(CKVX3SignalRouter& router)
{
    router.Reset();
    const KVX3DeviceID device = GetDeviceID();
    KVX3WidgetIDSet widgets;
    if (!CKVX3SignalRouter::GetWidgetIDs(device, widgets))
        return false;
    const kvx3regroute::RouteReporter report(*this, "GetRouting");
    {
        std::ostringstream text;
        text << ": '" << KVX3DeviceIDToString(device, false) << "' has " << widgets.size()
             << " widgets: " << widgets;
        report(ORVU_DebugSeverity_Debug, __LINE__, text.str());
    }
    for (KVX3WidgetID widget : widgets) {
        KVX3InputXptIDSet inputs;
        // The result is not needed: a widget without inputs leaves the set empty and the inner
        // loop does nothing.
        CKVX3SignalRouter::GetWidgetInputs(widget, inputs);
        std::ostringstream text;
        text << ": " << KVX3WidgetIDToString(widget, false) << " (" << KVX3WidgetIDToString(widget, true)
             << ") has " << inputs.size() << " input(s):  " << inputs;
        report(ORVU_DebugSeverity_Debug, __LINE__, text.str());
        for (KVX3InputCrosspointID input : inputs) {
            using kvx3regroute::InputName;
            using kvx3regroute::OutputName;
            KVX3OutputCrosspointID output = KVX3_XptBlack;
            if (!GetConnectedOutput(input, output)) {
                report(ORVU_DebugSeverity_Debug, __LINE__,
                       ": 'GetConnectedOutput' failed for input " + InputName(input) + " (" +
                           InputName(input, true) + ")");
            } else if (output == KVX3_XptBlack) {
                report(ORVU_DebugSeverity_Debug, __LINE__,
                       ": 'GetConnectedOutput' returned XptBlack for input '" +
                           InputName(input, true) + "' (" + InputName(input) + ")");
            } else {
                // Reached just for a successful read with a source other than black, so the router
                // holds real connections and no disconnected inputs.
                router.AddConnection(input, output);
                report(ORVU_DebugSeverity_Debug, __LINE__,
                       ": Connection found -- from input '" + InputName(input, true) + "' (" +
                           InputName(input) + ") <== to output '" + OutputName(output, true) +
                           "' (" + OutputName(output) + ")");
            }
        }
    }
    std::ostringstream text;
    text << ": Returning " << router;
    report(ORVU_DebugSeverity_Debug, __LINE__, text.str());
    return true;
}

bool CKVX3Card::GetRoutingForChannel(KVX3Channel channel, CKVX3SignalRouter& router)
{
    router.Reset();
    // The cast to unsigned turns a negative channel into a large number, so this one test guards
    // both ends of the eight-entry start table.
    if (uint32_t(channel) > 7)
        return false;
    const KVX3DeviceID device = GetDeviceID();
    // Breadth first from the SDI output back to the sources; each input is followed once, so
    // a routing that loops back on itself ends.
    std::deque<KVX3InputCrosspointID> queue{kvx3regroute::kSDIOutInputs[channel]};
    KVX3InputXptIDSet visited;
    while (!queue.empty()) {
        const KVX3InputCrosspointID input = queue.front();
        queue.pop_front();
        // The insert marks the input and tests it at once: its second member is false when the
        // input was already in the set.
        if (input == KVX3_INPUT_CROSSPOINT_INVALID || !visited.insert(input).second)
            continue;
        KVX3OutputCrosspointID source = KVX3_XptBlack;
        if (!GetConnectedOutput(input, source) || source == KVX3_XptBlack)
            continue;
        // Recorded before the widget is looked up, so the last link of a path is kept even when
        // its source cannot be followed further.
        router.AddConnection(input, source);
        KVX3WidgetID widget = KVX3_WgtNone;
        if (!CKVX3SignalRouter::GetWidgetForOutput(source, widget, DEVICE_ID_NOTFOUND) ||
            !KVX3DeviceCanDoWidget(device, widget))
            continue;
        KVX3InputXptIDSet inputs;
        CKVX3SignalRouter::GetWidgetInputs(widget, inputs);
        // Any input of the widget may contribute to its output, so they are all queued. If the SDI
        // output is fed by a widget with two inputs, both are examined next, and one that is fed
        // by black ends its branch there.
        queue.insert(queue.end(), inputs.begin(), inputs.end());
    }
    std::ostringstream text;
    // Channels count from 0 in the code and from 1 in the message.
    text << ": Channel " << (uint32_t(channel) + 1) << " routing: " << router;
    kvx3regroute::RouteReporter(*this, "GetRoutingForChannel")(ORVU_DebugSeverity_Debug, __LINE__, text.str());
    return true;
}
