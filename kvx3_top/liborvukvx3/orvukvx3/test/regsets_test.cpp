// Register-number sets and register changes.
#include "kvx3utilsregsets.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Each pair is a register number and its value. Mask and shift are the same in every entry, so two
// lists built here can differ only in numbers, values, order and length.
KVX3RegisterWrites List(std::initializer_list<std::pair<uint32_t, uint32_t>> entries)
{
    KVX3RegisterWrites infos;
    for (const auto& e : entries)
        infos.push_back(KVX3RegInfo(e.first, e.second, 0xFF, 3));
    return infos;
}

TEST(RegNumSets, ConversionsAndChanges)
{
    // The set is ordered, so {5, 2} comes out as register 2, then register 5.
    const KVX3RegisterWrites infos = FromRegNumSet({5, 2});
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].registerNumber, 2u);
    EXPECT_EQ(infos[1].registerNumber, 5u);
    EXPECT_EQ(infos[0].registerValue, 0u);
    EXPECT_EQ(infos[0].registerMask, 0xFFFFFFFFu);
    EXPECT_EQ(infos[0].registerShift, 0u);
    // Register 3 is listed twice with different values and becomes one element of the set.
    EXPECT_EQ(ToRegNumSet(List({{3, 0}, {1, 0}, {3, 9}})), (KVX3RegNumSet{1, 3}));

    // The 99 in each set must be gone afterwards: the results replace what was there.
    KVX3RegNumSet gone{99}, kept{99}, added{99};
    EXPECT_TRUE(GetRegNumChanges({1, 2, 3}, {2, 3, 4}, gone, kept, added));
    EXPECT_EQ(gone, KVX3RegNumSet{1});
    EXPECT_EQ(kept, (KVX3RegNumSet{2, 3}));
    EXPECT_EQ(added, KVX3RegNumSet{4});
    EXPECT_TRUE(GetRegNumChanges({}, {}, gone, kept, added));
    EXPECT_TRUE(gone.empty() && kept.empty() && added.empty());
}

TEST(RegNumSets, ChangedRegisters)
{
    struct Row
    {
        const char* name;
        KVX3RegisterWrites before, after;
        KVX3RegNumSet changed;
    };
    // In "same order" the second entries are registers 2 and 7, yet the expected change is 2, the
    // number from the first list. In "different lengths" register 3 exists only in the second list
    // and is not reported, while register 1 is, because 10 became 11.
    const Row rows[] = {
        {"empty", {}, {}, {}},
        {"same order", List({{1, 10}, {2, 20}, {3, 30}}), List({{1, 10}, {7, 21}, {3, 30}}), {2}},
        {"different first", List({{1, 10}, {2, 20}}), List({{2, 25}, {1, 10}}), {2}},
        {"different lengths", List({{1, 10}, {2, 20}}), List({{2, 20}, {3, 5}, {1, 11}}), {1}},
        {"no change", List({{1, 10}, {2, 20}}), List({{2, 20}, {1, 10}}), {}},
        {"mask ignored", List({{4, 1}}), {KVX3RegInfo(4, 1, 0xF0, 4)}, {}},
    };
    for (const Row& r : rows)
    {
        // The stale 1234 must disappear even in the rows where nothing changed.
        KVX3RegNumSet changed{1234};
        EXPECT_EQ(GetChangedRegisters(r.before, r.after, changed), !r.changed.empty()) << r.name;
        EXPECT_EQ(changed, r.changed) << r.name;
    }
    const KVX3RegisterWrites self = List({{1, 10}});
    KVX3RegNumSet changed;
    EXPECT_FALSE(GetChangedRegisters(self, self, changed));
}

TEST(RegNumSets, PrintsNamesInAscendingOrder)
{
    // Register 11024 has no name here and is printed by number in hex: 11024 is 0x2B10.
    const struct
    {
        KVX3RegNumSet registers;
        const char* text;
    } rows[] = {
        {{}, "[0 regs: ]"},
        {{2, 1}, "[2 regs: kRegCh1Control, kRegCh1PCIAccessFrame]"},
        {{11024, 0}, "[2 regs: kRegGlobalControl, Reg 0x2B10]"},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(KVX3RegNumSetToString(r.registers), r.text);
        // The count is decimal whatever base the stream was left in.
        std::ostringstream out;
        out << std::hex << r.registers;
        EXPECT_EQ(out.str(), r.text);
    }
    EXPECT_EQ(KVX3RegisterNumberToString(kRegCh1Control), "kRegCh1Control");

    std::ostringstream hex;
    // Eleven registers are needed to see the base: a count printed in hex would read "b". Finding
    // the text at position 0 checks the prefix only.
    hex << std::hex << KVX3RegNumSet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(hex.str().rfind("[11 regs: kRegGlobalControl, kRegCh1Control, ", 0), 0u) << hex.str();
}

} // namespace
