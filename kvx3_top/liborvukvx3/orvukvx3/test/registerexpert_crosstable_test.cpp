// Register catalogue against the vocabulary's own tables: the fixed names of registers 0 to
// 511 and the input crosspoint enumerators.
#include "kvx3debug.h"
#include "kvx3registerexpert.h"
#include "kvx3utilsnames.h"

#include <gtest/gtest.h>

#include <string>

namespace registerexpertcrosstest {

// Names and select registers from the catalogue are held against the vocabulary's string
// functions, so a change to one side alone shows up. Registers 0 to 511 compare directly, while
// the route ROM names are rebuilt from the input crosspoint's name and a register index.
TEST(RegisterCatalogueCrossTable, FixedNamesSurviveEveryBuilder)
{
    for (uint32_t reg = 0; reg < 512; ++reg)
        EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(reg), KVX3RegisterNameString(reg)) << reg;
}

TEST(RegisterCatalogueCrossTable, InputsWithAndWithoutSelectRegister)
{
    // These eight inputs have no select register, which leaves 124 of the 132 with one.
    const std::set<uint32_t> withoutRegister = {43, 44, 119, 120, 121, 122, 126, 130};
    for (uint32_t x = 1; x <= 132; ++x) {
        const KVX3InputCrosspointID input = KVX3InputCrosspointID(x);
        // Every input 1 to 132 is a crosspoint the vocabulary names.
        EXPECT_FALSE(KVX3InputCrosspointIDToString(input, false).empty()) << x;
        uint32_t reg = 0, lane = 0;
        EXPECT_EQ(CKVX3RegisterExpert::GetCrosspointSelectGroupRegisterInfo(input, reg, lane),
                  withoutRegister.count(x) == 0)
            << KVX3InputCrosspointIDToString(input, false);
    }
}

TEST(RegisterCatalogueCrossTable, RouteROMNamesCarryTheirInputCrosspoint)
{
    for (uint32_t reg = 3072; reg < 3600; ++reg) {
        // Each input owns four consecutive registers. Register 3077 gives (5 >> 2) + 1 = 2, so
        // input 2, and 3077 & 3 = 1 is the suffix; register 3599 ends the range at input 132,
        // suffix 3.
        const KVX3InputCrosspointID input = KVX3InputCrosspointID(((reg - 3072) >> 2) + 1);
        std::string stem = KVX3InputCrosspointIDToString(input, false);
        // The prefix is proven before its eight characters are erased.
        ASSERT_EQ(stem.rfind("KVX3_Xpt", 0), 0u) << stem;
        stem.erase(0, 8);
        EXPECT_EQ(CKVX3RegisterExpert::GetDisplayName(reg),
                  "kRegXptValid" + stem + std::to_string(reg & 3));
    }
}

} // namespace registerexpertcrosstest
