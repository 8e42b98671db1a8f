// Register-number sets and register changes.
#include "kvx3utilsregsets.h"

#include "kvx3registerexpert.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <sstream>

// Compares register snapshots, either by which numbers they contain or by which values differ, and
// renders number sets as text. GetChangedRegisters takes a positional path for lists of equal
// length and otherwise reduces both lists to sets, so that GetRegNumChanges can find the numbers
// they share. Results go to sets the caller owns, which are emptied first.
KVX3RegNumSet ToRegNumSet(const KVX3RegisterWrites& infos)
{
    return GetRegisterNumbers(infos);
}

KVX3RegisterWrites FromRegNumSet(const KVX3RegNumSet& registers)
{
    KVX3RegisterWrites infos;
    infos.reserve(registers.size());
    for (uint32_t number : registers)
        infos.push_back(KVX3RegInfo(number, 0, 0xFFFFFFFF, 0));
    return infos;
}

bool GetRegNumChanges(const KVX3RegNumSet& before, const KVX3RegNumSet& after,
                      KVX3RegNumSet& gone, KVX3RegNumSet& kept, KVX3RegNumSet& added)
{
    // The outputs are cleared before the inputs are read, so none of them may be the same object
    // as before or after.
    gone.clear();
    kept.clear();
    added.clear();
    // The set algorithms need both ranges sorted the same way, which the ordered number sets
    // supply.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(gone, gone.end()));
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(),
                          std::inserter(kept, kept.end()));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return true;
}

bool GetChangedRegisters(const KVX3RegisterWrites& before, const KVX3RegisterWrites& after,
                         KVX3RegNumSet& changed)
{
    changed.clear();
    if (&before == &after)
        return false;
    if (before.size() == after.size())
    {
        // Leaves early because front() and back() are undefined on an empty list.
        if (before.empty())
            return false;
        // Equal numbers at both ends are taken as a sign of equal order, and entries are then
        // compared by position without a search for each one.
        const bool sameOrder = before.front().registerNumber == after.front().registerNumber &&
                               before.back().registerNumber == after.back().registerNumber;
        for (size_t i = 0; i < before.size(); ++i)
        {
            const KVX3RegInfo& b = before[i];
            if (sameOrder || b.registerNumber == after[i].registerNumber)
            {
                if (b.registerValue != after[i].registerValue)
                    changed.insert(b.registerNumber);
                continue;
            }
            // Lists in different order need a search. A number that the other list lacks is passed
            // over, not reported as changed.
            const auto match = FindFirstMatchingRegisterNumber(b.registerNumber, after);
            if (match != after.end() && match->registerValue != b.registerValue)
                changed.insert(b.registerNumber);
        }
        return !changed.empty();
    }
    // With unequal lengths, registers found in one list alone are left out: {1:5, 2:7} against
    // {1:5, 2:8, 3:0} gives just 2.
    KVX3RegNumSet gone, common, added;
    GetRegNumChanges(ToRegNumSet(before), ToRegNumSet(after), gone, common, added);
    for (uint32_t number : common)
    {
        const auto b = FindFirstMatchingRegisterNumber(number, before);
        const auto a = FindFirstMatchingRegisterNumber(number, after);
        if (b->registerValue != a->registerValue)
            changed.insert(number);
    }
    return !changed.empty();
}

std::string KVX3RegisterNumberToString(KVX3RegisterNumber reg)
{
    return CKVX3RegisterExpert::GetDisplayName(reg);
}

std::ostream& operator<<(std::ostream& out, const KVX3RegNumSet& registers)
{
    // The count is forced to decimal, and the stream stays decimal afterwards. An empty set prints
    // as "[0 regs: ]".
    out << "[" << std::dec << registers.size() << " regs: ";
    const char* separator = "";
    for (uint32_t number : registers)
    {
        out << separator << KVX3RegisterNumberToString(KVX3RegisterNumber(number));
        separator = ", ";
    }
    return out << "]";
}

std::string KVX3RegNumSetToString(const KVX3RegNumSet& registers)
{
    std::ostringstream out;
    out << registers;
    return out.str();
}
