// The register catalogue, its row interpreter, its life as a process-wide singleton and the
// static facade.
#include "kvx3registerexpert.h"

#include "kvx3debug.h"
#include "kvx3devicefeatures.h"
#include "kvx3utilsnames.h"
#include "orvudebug.h"
#include "orvustringutils.h"
#include "system/orvuatomic.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Registers through the last HDMI input block; the entry table grows past it on demand.
constexpr uint32_t kCatalogueSpan = 12320;
// The constructor asks the device library for the names of registers 0 to 511 before it runs any
// table.
constexpr uint32_t kFixedNameCount = 512;
// Marks an input crosspoint without a select register. Tests look only at the register half of the
// pair, so no real register may have this number.
constexpr uint32_t kNoXpt = 0xFFFFFFFF;
// Route-ROM registers of the input crosspoints: four for each from this number on.
constexpr uint32_t kRouteROMFirstReg = 3072;
// Bounds both the one-based channel number of a table row and the zero-based channel index of a
// query.
constexpr uint32_t kChannelCount = 8;

// Construction and destruction counts, changed only by atomic steps.
volatile uint32_t gInstanceTally = 0;
// This can exceed one: a disposed catalogue lives on while a caller holds a reference, and a new
// one may be built meanwhile.
volatile uint32_t gLivingInstances = 0;

// The guard is defined before the holder, so at exit the holder (and with it the catalogue)
// goes first, while the guard still exists.
ORVULock gRegExpertGuardMutex;
// Holds one counted reference to the current catalogue. It is read and changed only with the guard
// mutex held.
ORVURefPtr<RegisterExpert> gpRegExpert;

// Class IDs start at 1, so ID 1 is bit 0 and ID 3 gives the mask 0x4. No class and IDs past the
// last give 0, which callers treat as belonging to nothing.
uint32_t ClassBit(uint32_t id)
{
    return id == kRegClassNone || id > kRegClassCount ? 0 : 1u << (id - 1);
}

void ReportLifecycle(const void* self, const char* operation, int32_t line)
{
    char text[128];
    std::snprintf(text, sizeof text, "0x%016" PRIxPTR "::%s: %u extant, %u total",
                  reinterpret_cast<uintptr_t>(self), operation, gLivingInstances, gInstanceTally);
    // The debug log may already be closed (a daemon closes it before exit); Report is then a
    // no-op.
    ORVUDebug::Report(ORVU_DebugUnit_Enumeration, ORVU_DebugSeverity_Notice, "kvx3registerexpert",
                      line, static_cast<const char*>(text));
}

// Lower-cases as the C library's tolower does in the "C" locale; the catalogue's names are
// plain ASCII, and the locale of the process must not change how they are keyed.
void AppendLower(std::string& out, const char* text, size_t length)
{
    // The length rules here, not a terminating zero. One byte goes out for each byte in, so a
    // lower-case name has the same length as its original, and DefineRegName relies on that.
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
}

// Appends a number in decimal (zero-filled to width digits) or upper-case hexadecimal.
void AppendNumber(std::string& out, uint32_t value, int width, bool hex)
{
    // A 32-bit value has at most ten decimal digits. Padding goes straight to the output, so a
    // large width cannot overrun this buffer.
    char digits[12];
    int count = 0;
    const uint32_t base = hex ? 16 : 10;
    // The body runs at least once so that zero yields "0" and not an empty text.
    do {
        digits[count++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0);
    // Value 7 with width 3 becomes "007"; a width of 0 adds nothing, and a longer number is not
    // cut.
    for (int pad = count; pad < width; ++pad)
        out.push_back('0');
    while (count > 0)
        out.push_back(digits[--count]);
}

} // namespace

// ---- Life ------------------------------------------------------------------------------------

ORVURefPtr<RegisterExpert> RegisterExpert::GetInstance(bool create)
{
    // The caller receives its own counted reference, so the catalogue stays valid for it even if
    // another thread disposes of the instance.
    ORVUAutoLock guard(&gRegExpertGuardMutex);
    return GetInstanceGuarded(create);
}

// The caller must already hold the guard mutex, or two threads could each build a catalogue. The
// result is null when none exists and create is false.
ORVURefPtr<RegisterExpert> RegisterExpert::GetInstanceGuarded(bool create)
{
    if (!gpRegExpert && create)
        gpRegExpert.Reset(new RegisterExpert);
    return gpRegExpert;
}

bool RegisterExpert::DisposeInstance()
{
    // Deallocate arrives here with the guard already held by the same thread, so this lock has to
    // be re-entrant.
    ORVUAutoLock guard(&gRegExpertGuardMutex);
    if (!gpRegExpert)
        return false;
    // Only the holder's reference is dropped; the object itself goes when the last outside
    // reference does.
    gpRegExpert.Reset();
    return true;
}

// Counts every catalogue built in this process and is not lowered by destruction, so it grows by
// one with each rebuild.
uint32_t RegisterExpert::InstanceTally()
{
    return gInstanceTally;
}

uint32_t RegisterExpert::LivingInstances()
{
    return gLivingInstances;
}

RegisterExpert::RegisterExpert()
{
    // This must come before the crosspoint tables run, because DefineXptReg takes kNoXpt as the
    // sign of a free slot.
    mXptOfInput.fill(XptRegInfo(kNoXpt, kNoXpt));
    ORVUAutoLock lock(&mLock);
    ORVUAtomic::Increment(&gInstanceTally);
    ORVUAtomic::Increment(&gLivingInstances);
    // Only capacity is set aside; the table is still empty, and At gives it its size.
    mEntries.reserve(kCatalogueSpan);

    // These names go in first, and the first name of a register stays, so no later table row can
    // rename a register that got one here. An empty name is ignored and leaves the register open
    // to the tables.
    for (uint32_t reg = 0; reg < kFixedNameCount; ++reg) {
        const char* name = KVX3RegisterNameString(reg);
        DefineRegName(reg, name, std::strlen(name));
    }
    // The order of these calls matters: the first name, the first decoder and the first select
    // register of an input win. Classes merely accumulate.
    SetupBasicRegs();
    SetupVPIDRegs();
    SetupAncInsExt();
    SetupXptSelect();
    SetupDMARegs();
    SetupTimecodeRegs();
    SetupAudioRegs();
    SetupMixerKeyerRegs();
    SetupHDMIRegs();
    SetupSDIErrorRegs();
    SetupCSCRegs();
    SetupVRegs();
    // This must follow the last definition. The name and crosspoint searches need sorted tables,
    // and the class lists are filled only here, so anything defined later would be missed.
    Freeze();

    ReportLifecycle(this, "RegisterExpert", __LINE__);
    if (ORVUDebug::IsActive(ORVU_DebugUnit_Enumeration)) {
        // The array has a slot for every possible input, so the used ones must be counted; its
        // size says nothing about them.
        const size_t inputs = size_t(std::count_if(
            mXptOfInput.begin(), mXptOfInput.end(),
            [](const XptRegInfo& info) { return info.first != kNoXpt; }));
        char text[320];
        // The name count appears twice because each name adds one entry to the register table and
        // one to the name index.
        std::snprintf(text, sizeof text,
                      "0x%016" PRIxPTR "::RegisterExpert: RegsToStrsMap=%u RegsToDecodersMap=%u "
                      "ClassToRegsMMap=%u StrToRegsMMap=%u InpXptsToXptRegInfoMap=%zu "
                      "XptRegInfoToInpXptsMap=%zu RegClasses=%zu",
                      reinterpret_cast<uintptr_t>(this), mNameCount, mDecoderCount,
                      mClassEntryCount, mNameCount, inputs, mInputOfXpt.size(), mRegClasses.size());
        ORVUDebug::Report(ORVU_DebugUnit_Enumeration, ORVU_DebugSeverity_Debug,
                          "kvx3registerexpert", __LINE__, static_cast<const char*>(text));
    }
}

RegisterExpert::~RegisterExpert()
{
    // The count drops before the report, so the logged number of living instances leaves this one
    // out.
    ORVUAtomic::Decrement(&gLivingInstances);
    ReportLifecycle(this, "~RegisterExpert", __LINE__);
}

// ---- Definitions -----------------------------------------------------------------------------

RegisterExpert::Entry& RegisterExpert::At(uint32_t reg)
{
    // Growing the table may move it, so a reference from an earlier call is void once a higher
    // register has been added. Registers skipped by the growth get default entries.
    if (reg >= mEntries.size())
        mEntries.resize(size_t(reg) + 1);
    return mEntries[reg];
}

void RegisterExpert::DefineRegName(uint32_t reg, const char* name, size_t length)
{
    // An empty name means that the caller defines no name; rows that only add a decoder or classes
    // come through here that way.
    if (length == 0)
        return;
    ORVUAutoLock lock(&mLock);
    Entry& entry = At(reg);
    // The first name stays and later ones are dropped, so each register has at most one entry in
    // the name index.
    if (entry.name != kNoName)
        return;
    // All names lie end to end in one string. Offsets are kept instead of pointers because the
    // string may move as it grows: with 20 characters stored, a name of 9 gets offset 20 and the
    // next one starts at 29.
    entry.name = uint32_t(mNames.size());
    entry.nameLength = uint32_t(length);
    mNames.append(name, length);
    // The offset into the lower-case text is its size before the append, so the key has to be made
    // before AppendLower runs.
    mNameIndex.push_back(NameKey{uint32_t(mLowerNames.size()), uint32_t(length), reg});
    AppendLower(mLowerNames, name, length);
    ++mNameCount;
}

void RegisterExpert::DefineRegClass(uint32_t reg, uint32_t classID)
{
    const uint32_t bit = ClassBit(classID);
    if (bit == 0)
        return;
    ORVUAutoLock lock(&mLock);
    At(reg).classes |= bit;
    // Each definition counts, so a class given twice to one register counts twice here, although
    // the mask holds it once.
    ++mClassEntryCount;
}

// Name, decoder and classes are added independently, so a register that already has a name can
// still gain a decoder. The classes pointer must lead to three entries, and a number of 0 means
// that the row belongs to no channel.
void RegisterExpert::DefineRegister(uint32_t reg, const char* name, size_t length,
                                    uint32_t decoder, uint32_t access, const uint8_t* classes,
                                    uint32_t number)
{
    DefineRegName(reg, name, length);
    ORVUAutoLock lock(&mLock);
    Entry& entry = At(reg);
    // The first decoder wins, and a code outside the decoder range is ignored.
    if (entry.decoder == kKVX3RegDecoder_None && decoder < kKVX3RegDecoderCount) {
        entry.decoder = uint8_t(decoder);
        ++mDecoderCount;
    }
    // Only one-way access becomes a class; read-write registers get none.
    if (access == kRegAccess_ReadOnly)
        DefineRegClass(reg, kRegClassReadOnly);
    else if (access == kRegAccess_WriteOnly)
        DefineRegClass(reg, kRegClassWriteOnly);
    // Unused slots hold kRegClassNone, which DefineRegClass ignores. The placeholder slot turns
    // the one-based number into a channel class: number 3 asks for channel index 2, while 0 or 9
    // adds nothing.
    for (int i = 0; i < 3; ++i) {
        if (classes[i] != kRegClassChannelOfNumber)
            DefineRegClass(reg, classes[i]);
        else if (number >= 1 && number <= kChannelCount)
            DefineRegClass(reg, KVX3RegChannelClass(number - 1));
    }
}

void RegisterExpert::DefineXptReg(uint32_t reg, const KVX3InputCrosspointID* lanes)
{
    // A select register gets the routing class and the crosspoint group decoder here, but no name.
    static const uint8_t kRoutingClasses[3] = {kRegClassRouting, kRegClassNone, kRegClassNone};
    DefineRegister(reg, "", 0, kKVX3RegDecoder_DecodeXptGroupReg, kRegAccess_ReadWrite,
                   kRoutingClasses, 0);
    ORVUAutoLock lock(&mLock);
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const KVX3InputCrosspointID input = lanes[lane];
        // A lane without an input is left out, so GetInputCrosspointID later answers invalid for
        // it.
        if (input == KVX3_INPUT_CROSSPOINT_INVALID)
            continue;
        const XptRegInfo info(reg, lane);
        // The list is not sorted until Freeze, so this is a linear search. It keeps the first
        // input when the same register and lane are defined again.
        const bool known = std::any_of(mInputOfXpt.begin(), mInputOfXpt.end(),
                                       [&](const auto& entry) { return entry.first == info; });
        if (!known)
            mInputOfXpt.emplace_back(info, input);
        // The first register and lane given to an input crosspoint win.
        if (input <= KVX3_LAST_INPUT_CROSSPOINT && mXptOfInput[input].first == kNoXpt)
            mXptOfInput[input] = info;
    }
}

// ---- Row interpreter -------------------------------------------------------------------------

void RegisterExpert::RunSeriesStep(const KVX3RegRow& row, uint32_t step)
{
    // With register 100, stride 4 and first number 1, step 2 has base 108 and number 3; offsets 0
    // and 1 then define registers 108 and 109.
    const KVX3RegSeries& series = row.series;
    const uint32_t base = row.reg + step * series.stride;
    const uint32_t number = series.numberFirst + step;
    // A series without an offset table is treated as having one offset of 0 with no text, so the
    // same loop serves both forms.
    const KVX3RegOffset single = {0, "", row.decoder, row.access};
    const KVX3RegOffset* offsets = series.offsets ? series.offsets : &single;
    const uint32_t offsetCount = series.offsets ? series.offsetCount : 1;

    for (uint32_t k = 0; k < offsetCount; ++k) {
        const KVX3RegOffset& offset = offsets[k];
        const uint32_t reg = base + offset.offset;
        const bool hasRow = offset.decoder != kKVX3RegDecoder_None;
        // This mode never builds a name. Offsets without a decoder are passed over entirely,
        // classes included.
        if (series.mode == KVX3RegSeriesMode::RowsOnly) {
            if (hasRow)
                DefineRegister(reg, "", 0, offset.decoder, offset.access, row.classes, number);
            continue;
        }

        // The buffer is a member so that its memory is reused from name to name. It is shared
        // state, so the lock must be held; RunRows holds it for the whole table.
        std::string& name = mNameScratch;
        name.assign(row.name);
        switch (series.style) {
        case KVX3RegNameStyle::Pattern:
            // With name "Ch", number 3, width 2, text "Ctl" and suffix "X", the result is
            // "ChCtl03X" when the text goes first and "Ch03CtlX" otherwise. A negative width
            // leaves the number out.
            if (series.textBeforeNumber)
                name.append(offset.text);
            if (series.numberWidth >= 0)
                AppendNumber(name, number, series.numberWidth, false);
            if (!series.textBeforeNumber)
                name.append(offset.text);
            name.append(series.suffix);
            break;
        case KVX3RegNameStyle::RegisterHex:
            // The name carries the register's own number in at least four digits: 42 becomes
            // "002A".
            AppendNumber(name, reg, 4, true);
            break;
        case KVX3RegNameStyle::RouteROM: {
            // Four registers per input crosspoint from 1; the quarter is the low two bits.
            const uint32_t input = ((reg - kRouteROMFirstReg) >> 2) + 1;
            // Register 3077 is 5 past the first, so it belongs to input 2 and is quarter 1.
            std::string text = KVX3InputCrosspointIDToString(KVX3InputCrosspointID(input), false);
            if (!text.empty()) {
                name.append(orvu::replace(text, "KVX3_Xpt", ""));
            } else {
                // An input the library has no text for is named by number, so 3077 would end in
                // "002N1".
                AppendNumber(name, input, 3, false);
                name.push_back('N');
            }
            // The first ROM register is a multiple of four, so the low two bits of the register
            // count 0 to 3 within each input.
            AppendNumber(name, reg & 3, 0, false);
            break;
        }
        }
        const size_t nameLength = name.size();
        // Without a decoder the offset's access and the row's classes are not applied either; only
        // the name is defined.
        if (series.mode == KVX3RegSeriesMode::NamesOnly || !hasRow)
            DefineRegName(reg, name.data(), nameLength);
        else
            DefineRegister(reg, name.data(), nameLength, offset.decoder, offset.access, row.classes,
                           number);
    }
}

void RegisterExpert::RunRows(const KVX3RegRowTable& table)
{
    // The definition methods called below take this lock again, so it must be re-entrant.
    ORVUAutoLock lock(&mLock);
    for (size_t i = 0; i < table.count; ++i) {
        const KVX3RegRow& row = table.rows[i];
        switch (row.kind) {
        case KVX3RegRowKind::Register:
            // The number 0 means that a channel placeholder among the classes adds nothing for a
            // single register.
            DefineRegister(row.reg, row.name, std::strlen(row.name), row.decoder, row.access,
                           row.classes, 0);
            break;
        case KVX3RegRowKind::Name:
            DefineRegName(row.reg, row.name, std::strlen(row.name));
            break;
        case KVX3RegRowKind::Class:
            // Only the first class slot of such a row is read.
            DefineRegClass(row.reg, row.classes[0]);
            break;
        case KVX3RegRowKind::XptSelect:
            DefineXptReg(row.reg, row.lanes);
            break;
        case KVX3RegRowKind::Series:
            for (uint32_t step = 0; step < row.series.count; ++step)
                RunSeriesStep(row, step);
            break;
        case KVX3RegRowKind::Lockstep: {
            // The next row.reg series run step by step together.
            const size_t first = i + 1;
            // In this kind of row the reg field is a count of rows, not a register. The limit
            // keeps it within the table.
            const size_t last = std::min(table.count, first + row.reg);
            uint32_t steps = 0;
            // The longest series sets the number of rounds, and shorter ones drop out early.
            // Counts of 3 and 2 run as A0, B0, A1, B1, A2. The order matters because the first
            // definition wins and exact name searches favour the register named first.
            for (size_t s = first; s < last; ++s)
                steps = std::max(steps, table.rows[s].series.count);
            for (uint32_t step = 0; step < steps; ++step)
                for (size_t s = first; s < last; ++s)
                    if (step < table.rows[s].series.count)
                        RunSeriesStep(table.rows[s], step);
            // The series rows have been run here, so the outer loop must resume after them or they
            // would run a second time.
            i = last - 1;
            break;
        }
        }
    }
}

// Each of these runs one table; the constructor fixes their order.
void RegisterExpert::SetupBasicRegs() { RunRows(kKVX3BasicRegRows); }
void RegisterExpert::SetupVPIDRegs() { RunRows(kKVX3VPIDRegRows); }
void RegisterExpert::SetupAncInsExt() { RunRows(kKVX3AncInsExtRegRows); }
void RegisterExpert::SetupXptSelect() { RunRows(kKVX3XptSelectRegRows); }
void RegisterExpert::SetupDMARegs() { RunRows(kKVX3DMARegRows); }
void RegisterExpert::SetupTimecodeRegs() { RunRows(kKVX3TimecodeRegRows); }
void RegisterExpert::SetupAudioRegs() { RunRows(kKVX3AudioRegRows); }
void RegisterExpert::SetupMixerKeyerRegs() { RunRows(kKVX3MixerKeyerRegRows); }
void RegisterExpert::SetupHDMIRegs() { RunRows(kKVX3HDMIRegRows); }
void RegisterExpert::SetupSDIErrorRegs() { RunRows(kKVX3SDIErrorRegRows); }
void RegisterExpert::SetupCSCRegs() { RunRows(kKVX3CSCRegRows); }
void RegisterExpert::SetupVRegs() { RunRows(kKVX3VirtualRegRows); }

void RegisterExpert::Freeze()
{
    const std::string& lower = mLowerNames;
    // The sort must be stable: registers that share a name stay in the order they were defined,
    // which the exact search depends on. Keys hold offsets, so the views are formed again for each
    // comparison.
    std::stable_sort(mNameIndex.begin(), mNameIndex.end(), [&](const NameKey& a, const NameKey& b) {
        return std::string_view(lower).substr(a.lower, a.length) <
               std::string_view(lower).substr(b.lower, b.length);
    });
    // Clearing the lowest set bit each round visits every class once, and adding 1 undoes the
    // shift in ClassBit: mask 0x5 yields IDs 1 and 3. Registers are walked upwards, so each class
    // list comes out in ascending order.
    for (uint32_t reg = 0; reg < mEntries.size(); ++reg)
        for (uint32_t bits = mEntries[reg].classes; bits != 0; bits &= bits - 1)
            mClassRegs[uint32_t(__builtin_ctz(bits)) + 1].push_back(reg);
    // Orders the pairs by register, then lane, as the binary search in GetInputCrosspointID
    // requires.
    std::sort(mInputOfXpt.begin(), mInputOfXpt.end());
}

// ---- Queries ---------------------------------------------------------------------------------

std::string RegisterExpert::RegValueToString(uint32_t reg, uint32_t value,
                                             KVX3DeviceID deviceID) const
{
    ORVUAutoLock lock(&mLock);
    const Decoder* decoder = GetDecoder(reg);
    // A register without a decoder gives an empty string, not an error.
    return decoder ? (*decoder)(reg, value, deviceID) : std::string();
}

const RegisterExpert::Decoder* RegisterExpert::GetDecoder(uint32_t reg) const
{
    ORVUAutoLock lock(&mLock);
    const Entry* entry = Find(reg);
    return entry ? mDecoders.At(entry->decoder) : nullptr;
}

bool RegisterExpert::GetRegName(uint32_t reg, std::string& name) const
{
    ORVUAutoLock lock(&mLock);
    const Entry* entry = Find(reg);
    // An entry may exist without a name, either as a gap left by table growth or with only a
    // decoder or classes. The caller's string is untouched on failure.
    if (!entry || entry->name == kNoName)
        return false;
    name.assign(mNames, entry->name, entry->nameLength);
    return true;
}

bool RegisterExpert::IsRegisterInClass(uint32_t reg, const std::string& className) const
{
    // A text that yields no class gives a mask of 0, so the test below fails without a special
    // case.
    const uint32_t bit = ClassBit(KVX3RegClassFromName(className.data(), className.size()));
    ORVUAutoLock lock(&mLock);
    const Entry* entry = Find(reg);
    return entry && (entry->classes & bit) != 0;
}

KVX3RegClassSet RegisterExpert::GetAllRegisterClasses() const
{
    ORVUAutoLock lock(&mLock);
    // The set is built on the first call and kept, which works because the class lists no longer
    // change after Freeze. Classes without registers are left out.
    if (mRegClasses.empty())
        for (uint32_t id = 1; id <= kRegClassCount; ++id)
            if (!mClassRegs[id].empty())
                mRegClasses.insert(KVX3RegClassName(id));
    return mRegClasses;
}

KVX3RegClassSet RegisterExpert::GetRegisterClasses(uint32_t reg, bool stripPrefix) const
{
    static const size_t kPrefixLength = std::strlen("kRegClass_");
    ORVUAutoLock lock(&mLock);
    KVX3RegClassSet answer;
    const Entry* entry = Find(reg);
    if (!entry)
        return answer;
    // This call takes the lock again and may fill the cached set. Each name is turned back into
    // its ID to test the register's mask.
    for (const std::string& name : GetAllRegisterClasses()) {
        const uint32_t bit = ClassBit(KVX3RegClassFromName(name.data(), name.size()));
        // The limit keeps substr from throwing on a name shorter than the prefix; "kRegClass_XYZ"
        // becomes "XYZ".
        if (entry->classes & bit)
            answer.insert(stripPrefix ? name.substr(std::min(kPrefixLength, name.size())) : name);
    }
    return answer;
}

KVX3RegNumSet RegisterExpert::GetRegistersForClass(const std::string& className) const
{
    const KVX3RegClassID id = KVX3RegClassFromName(className.data(), className.size());
    ORVUAutoLock lock(&mLock);
    // The class lists are indexed by ID and none belongs to "no class", so an unmatched name gives
    // an empty set.
    if (id == kRegClassNone)
        return KVX3RegNumSet();
    return KVX3RegNumSet(mClassRegs[id].begin(), mClassRegs[id].end());
}

KVX3RegNumSet RegisterExpert::GetRegistersForChannel(uint32_t channelIndex) const
{
    // The index is zero-based, so 0 to 7 are accepted and anything higher gives an empty set.
    if (channelIndex >= kChannelCount)
        return KVX3RegNumSet();
    return GetRegistersForClass(KVX3RegClassName(KVX3RegChannelClass(channelIndex)));
}

KVX3RegNumSet RegisterExpert::RegistersWithClassMask(uint32_t classID, uint32_t alsoAnyOf) const
{
    KVX3RegNumSet answer;
    // No lock is taken here; the caller must hold it. A register needs the given class and at
    // least one class of the mask, and since the list is ascending, the hint at the end makes each
    // insertion cheap.
    for (uint32_t reg : mClassRegs[classID])
        if (mEntries[reg].classes & alsoAnyOf)
            answer.insert(answer.end(), reg);
    return answer;
}

KVX3RegNumSet RegisterExpert::GetRegistersForDevice(KVX3DeviceID deviceID, int flags) const
{
    ORVUAutoLock lock(&mLock);
    KVX3RegNumSet answer;
    // Both ends are included. The end position is only a hint: a range below registers already
    // present still lands correctly, and duplicates vanish in the set, so the ranges may overlap.
    const auto addRange = [&answer](uint32_t first, uint32_t last) {
        for (uint32_t reg = first; reg <= last; ++reg)
            answer.insert(answer.end(), reg);
    };
    const auto addSet = [&answer](const KVX3RegNumSet& regs) { answer.insert(regs.begin(), regs.end()); };
    const auto addClass = [&](uint32_t id) { answer.insert(mClassRegs[id].begin(), mClassRegs[id].end()); };

    // Everything up to the device's highest register is included first; the later steps matter for
    // registers beyond it.
    addRange(0, KVX3DeviceGetMaxRegisterNumber(deviceID));
    if (KVX3DeviceCanDoCustomAnc(deviceID)) {
        // The larger count is used so that channels with only an input or only an output are
        // covered: 2 inputs and 4 outputs give 4 channels.
        const uint32_t n = std::max(KVX3DeviceGetNumVideoInputs(deviceID),
                                    KVX3DeviceGetNumVideoOutputs(deviceID));
        addSet(RegistersWithClassMask(kRegClassAnc, KVX3RegChannelClassMask(n)));
    }
    if (KVX3DeviceCanDoSDIErrorChecks(deviceID))
        addClass(kRegClassSDIError);
    // Registers 2312 to 2317 lie between the two ranges and are not added here.
    if (KVX3DeviceCanDoAudioMixer(deviceID)) {
        addRange(2304, 2311);
        addRange(2318, 2335);
    }
    if (KVX3DeviceCanDoEnhancedCSC(deviceID))
        addSet(RegistersWithClassMask(kRegClassCSC, KVX3RegChannelClassMask(KVX3DeviceGetNumCSCs(deviceID))));
    if (KVX3DeviceGetNumLUTs(deviceID) > 0)
        addClass(kRegClassLUT);
    // The two layouts exclude each other. The HDMI version is looked at only when the device has
    // at most one HDMI input.
    if (KVX3DeviceGetNumHDMIVideoInputs(deviceID) > 1) {
        addRange(7424, 7455);
        addRange(9472, 9503);
        addRange(11264, 11295);
        addRange(12288, 12319);
    } else if (KVX3DeviceGetHDMIVersion(deviceID) > 3) {
        addRange(7424, 7455);
        addRange(7488, 7519);
        addRange(15360, 15370);
    }
    // The two flags are independent bits and may be combined.
    if (flags & kKVX3RegDeviceVirtual)
        addClass(kRegClassVirtual);
    if (flags & kKVX3RegDeviceXptROM)
        addClass(kRegClassXptROM);
    return answer;
}

KVX3RegNumSet RegisterExpert::GetRegistersWithName(const std::string& text, int matchStyle) const
{
    std::string key;
    // The search text is folded exactly as the stored names were, so matching ignores ASCII case.
    AppendLower(key, text.data(), text.size());
    ORVUAutoLock lock(&mLock);
    const std::string_view names(mLowerNames);
    const auto nameOf = [&](const NameKey& k) { return names.substr(k.lower, k.length); };
    KVX3RegNumSet answer;
    if (matchStyle == kKVX3RegNameExact) {
        // The binary search relies on the sort in Freeze. An exact search answers with one
        // register at most, even when several share the name.
        const auto found = std::lower_bound(
            mNameIndex.begin(), mNameIndex.end(), key,
            [&](const NameKey& k, const std::string& wanted) { return nameOf(k) < wanted; });
        // Among registers sharing the name, the first named comes first.
        if (found != mNameIndex.end() && nameOf(*found) == key)
            answer.insert(found->reg);
        return answer;
    }
    for (const NameKey& k : mNameIndex) {
        const size_t at = nameOf(k).find(key);
        if (at == std::string_view::npos)
            continue;
        if (matchStyle == kKVX3RegNameContains ||
            (matchStyle == kKVX3RegNameStartsWith && at == 0) ||
            (matchStyle == kKVX3RegNameEndsWith && at + key.size() == k.length))
            answer.insert(k.reg);
    }
    return answer;
}

KVX3InputCrosspointID RegisterExpert::GetInputCrosspointID(uint32_t reg, uint32_t lane) const
{
    ORVUAutoLock lock(&mLock);
    const XptRegInfo info(reg, lane);
    // Only the register and lane are compared, so the input value takes no part in the search. It
    // finds the first pair not below the wanted one, which must then be tested for equality.
    const auto found = std::lower_bound(
        mInputOfXpt.begin(), mInputOfXpt.end(), info,
        [](const auto& entry, const XptRegInfo& wanted) { return entry.first < wanted; });
    return found != mInputOfXpt.end() && found->first == info ? found->second
                                                              : KVX3_INPUT_CROSSPOINT_INVALID;
}

bool RegisterExpert::GetXptRegInfo(KVX3InputCrosspointID input, XptRegInfo& info) const
{
    ORVUAutoLock lock(&mLock);
    // The range test comes first because the input is then used as an array index. On failure the
    // caller's info is unchanged.
    if (input > KVX3_LAST_INPUT_CROSSPOINT || mXptOfInput[input].first == kNoXpt)
        return false;
    info = mXptOfInput[input];
    return true;
}

// ---- Facade ----------------------------------------------------------------------------------

// Runs one facade query under the guard with a reference to the catalogue, building it
// when asked; answers the fallback when no catalogue exists.
template <typename Result, typename Query>
Result CKVX3RegisterExpert::WithCatalogue(bool create, Result fallback, Query query)
{
    // The guard is held for the whole query, so facade calls from different threads run one after
    // another and none can dispose of the catalogue in mid-query. The reference is declared after
    // the guard, so it is released while the guard is still held.
    ORVUAutoLock guard(&gRegExpertGuardMutex);
    const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstanceGuarded(create);
    if (!expert)
        return fallback;
    return query(*expert);
}

std::string KVX3RegisterNumberDisplayName(uint32_t reg)
{
    char text[24];
    // Register 512 is the last shown in decimal; 513 becomes "Reg 0x0201" and 65536 becomes "Reg
    // 0x00010000".
    if (reg <= 512)
        std::snprintf(text, sizeof text, "Reg %u", reg);
    else if (reg <= 0xFFFF)
        std::snprintf(text, sizeof text, "Reg 0x%04X", reg);
    else
        std::snprintf(text, sizeof text, "Reg 0x%08X", reg);
    return text;
}

bool CKVX3RegisterExpert::Allocate()
{
    // An existing catalogue is kept, so repeated calls do not build another.
    return WithCatalogue(true, false, [](const RegisterExpert&) { return true; });
}

bool CKVX3RegisterExpert::IsAllocated()
{
    // Creation is off, so asking does not bring a catalogue into being.
    return WithCatalogue(false, false, [](const RegisterExpert&) { return true; });
}

bool CKVX3RegisterExpert::Deallocate()
{
    // The query's own reference goes last, so the catalogue is destroyed on return unless
    // another thread still holds one.
    return WithCatalogue(false, false,
                         [](const RegisterExpert&) { return RegisterExpert::DisposeInstance(); });
}

std::string CKVX3RegisterExpert::GetDisplayName(uint32_t reg)
{
    std::string name;
    // The name comes back through the captured string, and the result tells whether it was filled.
    const bool named = WithCatalogue(
        true, false, [&](const RegisterExpert& expert) { return expert.GetRegName(reg, name); });
    if (named)
        return name;
    // Unnamed registers get a text made from the number alone, which needs no catalogue and so
    // runs after the guard is released.
    return KVX3RegisterNumberDisplayName(reg);
}

std::string CKVX3RegisterExpert::GetDisplayValue(uint32_t reg, uint32_t value,
                                                 KVX3DeviceID deviceID)
{
    // Asking for a value builds the catalogue if needed; an empty result can simply mean that the
    // register has no decoder.
    return WithCatalogue(true, std::string(), [&](const RegisterExpert& expert) {
        return expert.RegValueToString(reg, value, deviceID);
    });
}

bool CKVX3RegisterExpert::IsRegisterInClass(uint32_t reg, const std::string& className)
{
    return WithCatalogue(true, false, [&](const RegisterExpert& expert) {
        return expert.IsRegisterInClass(reg, className);
    });
}

KVX3RegClassSet CKVX3RegisterExpert::GetAllRegisterClasses()
{
    return WithCatalogue(true, KVX3RegClassSet(),
                         [](const RegisterExpert& expert) { return expert.GetAllRegisterClasses(); });
}

KVX3RegClassSet CKVX3RegisterExpert::GetRegisterClasses(uint32_t reg, bool stripPrefix)
{
    return WithCatalogue(true, KVX3RegClassSet(), [&](const RegisterExpert& expert) {
        return expert.GetRegisterClasses(reg, stripPrefix);
    });
}

KVX3RegNumSet CKVX3RegisterExpert::GetRegistersForClass(const std::string& className)
{
    return WithCatalogue(true, KVX3RegNumSet(), [&](const RegisterExpert& expert) {
        return expert.GetRegistersForClass(className);
    });
}

KVX3RegNumSet CKVX3RegisterExpert::GetRegistersForChannel(KVX3Channel channel)
{
    return WithCatalogue(true, KVX3RegNumSet(), [&](const RegisterExpert& expert) {
        // The conversion to unsigned turns a negative channel into a large index, which the range
        // check then answers with an empty set.
        return expert.GetRegistersForChannel(uint32_t(channel));
    });
}

KVX3RegNumSet CKVX3RegisterExpert::GetRegistersForDevice(KVX3DeviceID deviceID, int flags)
{
    return WithCatalogue(true, KVX3RegNumSet(), [&](const RegisterExpert& expert) {
        return expert.GetRegistersForDevice(deviceID, flags);
    });
}

KVX3RegNumSet CKVX3RegisterExpert::GetRegistersWithName(const std::string& text, int matchStyle)
{
    return WithCatalogue(true, KVX3RegNumSet(), [&](const RegisterExpert& expert) {
        return expert.GetRegistersWithName(text, matchStyle);
    });
}

KVX3InputCrosspointID CKVX3RegisterExpert::GetInputCrosspointID(uint32_t reg, uint32_t lane)
{
    return WithCatalogue(true, KVX3_INPUT_CROSSPOINT_INVALID, [&](const RegisterExpert& expert) {
        return expert.GetInputCrosspointID(reg, lane);
    });
}

bool CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(KVX3InputCrosspointID input,
                                                               uint32_t& reg, uint32_t& lane)
{
    return WithCatalogue(true, false, [&](const RegisterExpert& expert) {
        // Both outputs are set before the lookup, so an input without a select register leaves
        // them at all ones and not at the caller's old values.
        reg = 0xFFFFFFFF;
        lane = 0xFFFFFFFF;
        RegisterExpert::XptRegInfo info;
        if (!expert.GetXptRegInfo(input, info))
            return false;
        reg = info.first;
        lane = info.second;
        return true;
    });
}
