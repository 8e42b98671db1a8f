// The register form of a routing: crosspoint-select writes and reads (one byte lane of one
// register per input crosspoint), and the decoding of the route ROM (four registers per input
// crosspoint, one bit per allowed output crosspoint).
#include "kvx3signalrouter.h"

#include "kvx3registerexpert.h"
#include "kvx3routingexpert.h"
#include "kvx3signalrouterreport.h"
#include "orvudebug.h"

#include <sstream>

namespace kvx3routerregs {
namespace {

// Indexed by byte lane, lane 0 being the lowest byte. Each mask is 0xFF moved up by the shift of
// the same lane, so the two tables must change together.
constexpr uint32_t sSignalRouterRegMasks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
constexpr uint32_t sSignalRouterRegShifts[4] = {0, 8, 16, 24};

// The range holds 1024 registers, which at four per input describes inputs 1 to 256.
constexpr uint32_t kRouteROMFirst = 3072;
constexpr uint32_t kRouteROMLast = 4095;
// Value + 0x80 is the RGB form of an output where the catalogue knows one.
constexpr uint32_t kRGBFormOffset = 0x80;

// The lane indexes the four-entry mask and shift tables, so a lane of 4 or more counts as a failed
// lookup.
bool LookUpLane(KVX3InputCrosspointID input, uint32_t& reg, uint32_t& lane)
{
    return CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane) &&
           lane < 4;
}

// The select byte of each input found in the values; stops with false at an entry that is not
// a whole-register read when wholeOnly is set.
template <typename Add>
bool DecodeSelectBytes(const KVX3InputXptIDSet& inputs, const KVX3RegisterReads& values,
                       bool wholeOnly, Add add)
{
    for (KVX3InputCrosspointID input : inputs) {
        uint32_t reg = 0, lane = 0;
        // An input without a select register, or whose register is absent from the values, is
        // skipped and does not make the decode fail.
        if (!LookUpLane(input, reg, lane))
            continue;
        const auto entry = FindFirstMatchingRegisterNumber(reg, values);
        if (entry == values.end())
            continue;
        // The lane masks below expect the byte at its place in the full register; a value already
        // masked or shifted would yield the wrong byte. Connections added before this entry stay
        // with the caller.
        if (wholeOnly && (entry->registerMask != 0xFFFFFFFF || entry->registerShift != 0))
            return false;
        // For lane 2, a register value of 0x00850000 gives 0x85, output 133.
        const uint32_t output =
            (entry->registerValue & sSignalRouterRegMasks[lane]) >> sSignalRouterRegShifts[lane];
        // Zero is black, which a routing expresses by having no connection for the input.
        if (output != 0)
            add(input, KVX3OutputCrosspointID(output));
    }
    return true;
}

} // namespace
} // namespace kvx3routerregs

// Copies field by field because the two structures order their members differently.
KVX3RoutingEntry& KVX3RoutingEntry::operator=(const KVX3RegInfo& info)
{
    registerNum = info.registerNumber;
    mask = info.registerMask;
    shift = info.registerShift;
    value = info.registerValue;
    return *this;
}

// Inputs that share a register each get their own write, and the mask confines it to one byte so
// the neighbouring lanes keep their routing. The result is all or nothing: on failure the list is
// empty.
bool CKVX3SignalRouter::GetRegisterWrites(KVX3RegisterWrites& outWrites) const
{
    using namespace kvx3routerregs;
    outWrites.clear();
    try {
        for (const auto& connection : mConnections) {
            // The lane starts at an impossible value, so a lookup that succeeds without setting it
            // is still refused below.
            uint32_t reg = 0, lane = 999;
            if (!CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(connection.first, reg,
                                                                           lane) ||
                reg == 0 || lane > 3) {
                // Drops the writes already gathered, so that a caller cannot apply half a routing.
                outWrites.clear();
                return false;
            }
            // The output goes in unshifted, with its shift alongside: output 0x85 in lane 2
            // becomes value 0x85, mask 0x00FF0000, shift 16.
            outWrites.emplace_back(reg, uint32_t(connection.second), sSignalRouterRegMasks[lane],
                                   sSignalRouterRegShifts[lane]);
        }
    } catch (const std::bad_alloc&) {
        outWrites.clear();
        return false;
    }
    std::ostringstream text;
    text << KVX3RouterReportPrefix(this, "GetRegisterWrites") << outWrites;
    KVX3RoutingReport("kvx3signalrouter", ORVU_DebugSeverity_Debug, __LINE__, text.str());
    return true;
}

// The lenient reader: it ignores the mask and shift of the entries and takes each value as a whole
// register. It returns true even when nothing was decoded.
bool CKVX3SignalRouter::ResetFromRegisters(const KVX3InputXptIDSet& inputs,
                                           const KVX3RegisterReads& values)
{
    // Must come first, because emplace does not replace the connection of an input that is already
    // present.
    Reset();
    kvx3routerregs::DecodeSelectBytes(
        inputs, values, false,
        [this](KVX3InputCrosspointID input, KVX3OutputCrosspointID output) {
            mConnections.emplace(input, output);
        });
    return true;
}

// The strict reader: an entry that is not a whole-register read ends it with false, possibly with
// some connections already in the map.
bool CKVX3SignalRouter::GetConnectionsFromRegs(const KVX3InputXptIDSet& inputs,
                                               const KVX3RegisterReads& values,
                                               KVX3ConnectionMap& outConnections)
{
    outConnections.clear();
    return kvx3routerregs::DecodeSelectBytes(
        inputs, values, true,
        [&outConnections](KVX3InputCrosspointID input, KVX3OutputCrosspointID output) {
            outConnections.emplace(input, output);
        });
}

bool CKVX3SignalRouter::GetAllRoutingRegInfos(const KVX3InputXptIDSet& inputs,
                                              KVX3RegisterReads& outRegisters)
{
    outRegisters.clear();
    // The set merges inputs that share a register and puts the reads in ascending order.
    std::set<uint32_t> registers;
    for (KVX3InputCrosspointID input : inputs) {
        uint32_t reg = 0, lane = 0;
        if (CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane))
            registers.insert(reg);
    }
    // Full mask and zero shift are the form that GetConnectionsFromRegs demands of its values.
    for (uint32_t reg : registers)
        outRegisters.emplace_back(reg, 0, 0xFFFFFFFF, 0);
    return true;
}

bool CKVX3SignalRouter::MakeRouteROMRegisters(KVX3RegisterReads& outRegisters)
{
    using namespace kvx3routerregs;
    outRegisters.clear();
    for (uint32_t reg = kRouteROMFirst; reg <= kRouteROMLast; ++reg)
        outRegisters.emplace_back(reg, 0, 0xFFFFFFFF, 0);
    return true;
}

bool CKVX3SignalRouter::GetRouteROMInfoFromReg(uint32_t registerNumber, uint32_t registerValue,
                                               KVX3InputCrosspointID& outInput,
                                               KVX3OutputXptIDSet& outOutputs, bool append)
{
    using namespace kvx3routerregs;
    // With append set, a caller can collect the four registers of one input into the same set.
    if (!append)
        outOutputs.clear();
    if (registerNumber < kRouteROMFirst || registerNumber > kRouteROMLast) {
        outInput = KVX3_INPUT_CROSSPOINT_INVALID;
        return false;
    }
    // Four registers per input, with inputs counted from 1: register 3077 has offset 5, and 5 / 4
    // + 1 is input 2.
    outInput = KVX3InputCrosspointID(((registerNumber - kRouteROMFirst) >> 2) + 1);
    // An empty register is still a valid answer: the input is known and this register allows it no
    // outputs.
    if (registerValue == 0)
        return true;
    // Without the catalogue no output can be validated, so the call succeeds with the input alone.
    const ORVURefPtr<RoutingExpert> expert = RoutingExpert::GetInstance(true);
    if (!expert)
        return true;
    // The low two bits of the offset choose a block of 32 outputs. Register 3077 is the second of
    // its four, so its base is 32 and bit 4 stands for output 36.
    const uint32_t base = ((registerNumber - kRouteROMFirst) & 3) * 32;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((registerValue & (1u << bit)) == 0)
            continue;
        // Base plus bit is at most 127, so the plain and RGB forms never collide; bit 4 above
        // tries 36 and 164. Each form is kept only if the catalogue knows it.
        for (uint32_t output : {base + bit, base + bit + kRGBFormOffset})
            if (expert->IsOutputXptValid(KVX3OutputCrosspointID(output)))
                outOutputs.insert(KVX3OutputCrosspointID(output));
    }
    return true;
}

bool CKVX3SignalRouter::GetPossibleConnections(const KVX3RegisterReads& values,
                                               KVX3ConnectionMultimap& outPossible)
{
    using namespace kvx3routerregs;
    outPossible.clear();
    if (values.empty())
        return false;
    for (const KVX3RegInfo& entry : values) {
        // Other registers may be mixed into the values; they are passed over.
        if (entry.registerNumber < kRouteROMFirst || entry.registerNumber > kRouteROMLast)
            continue;
        KVX3InputCrosspointID input = KVX3_INPUT_CROSSPOINT_INVALID;
        // A fresh set for each register; the outputs of an input's four registers come together in
        // outPossible.
        KVX3OutputXptIDSet outputs;
        if (!GetRouteROMInfoFromReg(entry.registerNumber, entry.registerValue, input, outputs))
            continue;
        for (KVX3OutputCrosspointID output : outputs)
            outPossible.emplace(input, output);
    }
    // False also when ROM registers were present but allowed nothing, for instance when all read
    // zero or the catalogue is unavailable.
    return !outPossible.empty();
}
