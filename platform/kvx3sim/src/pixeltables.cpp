/*
 * Answers the two questions needed to follow a signal backwards through the routing matrix: which
 * register byte selects the source of an input crosspoint, and which block produces the output
 * crosspoint value found in that byte. The compact rows are turned at compile time into two tables
 * indexed directly by crosspoint, so SelectLocation and BlockOf are plain lookups without locks or
 * set-up. A crosspoint that no row names falls back to no register or to Black.
 */
#include "pixeltables.h"

#include <array>

namespace kvx3sim {

namespace {

// Zero is free for this because input crosspoints start at 1.
constexpr uint8_t kNone = 0;  // a lane that drives no input crosspoint

struct SelectRow {
    uint16_t reg;
    uint8_t lanes[4];  // input crosspoint of bits 0-7, 8-15, 16-23, 24-31
};

// The crosspoint-select registers of the routing matrix.
constexpr SelectRow kSelectRows[] = {
    {136, {33, 17, 129, 128}},  {137, {1, 132, 131, 77}},   {138, {117, 45, 47, 18}},
    {139, {88, 87, 86, 85}},    {140, {3, 34, 19, 20}},     {141, {124, 123, 101, 127}},
    {163, {125, kNone, 78, kNone}}, {164, {49, 51, 53, kNone}}, {250, {92, 91, 90, 89}},
    {251, {46, 48, kNone, kNone}}, {191, {61, 62, 63, 64}},  {193, {35, 36, 37, 118}},
    {263, {5, kNone, 7, kNone}},  {264, {kNone, 50, 54, 52}}, {302, {65, 66, 67, 68}},
    {303, {79, 80, 81, kNone}},   {301, {21, 22, 23, 24}},   {352, {25, 26, kNone, kNone}},
    {356, {105, 106, 107, 108}}, {357, {kNone, 102, 103, 104}}, {400, {9, 11, 13, 15}},
    {401, {55, 56, 57, 58}},     {403, {29, 30, 31, 32}},   {404, {38, 39, 40, kNone}},
    {405, {69, 70, 71, 72}},     {406, {73, 74, 75, 76}},   {407, {82, 83, 84, kNone}},
    {408, {96, 95, 94, 93}},     {409, {100, 99, 98, 97}},  {402, {59, 60, 27, 28}},
    {506, {109, 110, 111, 112}}, {507, {113, 114, 115, 116}}, {508, {2, 4, 6, 8}},
    {509, {10, 12, 14, 16}},     {174, {41, 42, kNone, kNone}},
};

// One row gives a block kind and stream for up to eight units. A row with fewer values is filled
// up with zeros by the initializer, and that zero ends it.
struct Family {
    BlockKind kind;
    uint8_t stream;
    uint8_t values[8];  // output crosspoint of unit 0, 1, ...; 0 ends a short family
};

// Output crosspoints of the blocks the picture model computes. Outputs a block shows in two
// forms (YCbCr and RGB, RGB = YCbCr + 0x80) carry the same picture, but for the converters'
// (their basic method converts into the form of the output).
constexpr Family kFamilies[] = {
    {BlockKind::SdiIn, 0, {0x01, 0x02, 0x30, 0x31, 0x45, 0x46, 0x49, 0x4A}},
    {BlockKind::SdiIn, 1, {0x1E, 0x1F, 0x32, 0x33, 0x47, 0x48, 0x4B, 0x4C}},
    {BlockKind::DualLinkIn, 0, {0x83, 0xA8, 0xB4, 0xB5, 0xCD, 0xCE, 0xCF, 0xD0}},
    {BlockKind::DualLinkOut, 0, {0x0B, 0x1C, 0x36, 0x38, 0x3E, 0x62, 0x64, 0x66}},
    {BlockKind::DualLinkOut, 1, {0x26, 0x27, 0x37, 0x39, 0x3F, 0x63, 0x65, 0x67}},
    {BlockKind::CscVideo, 0, {0x05, 0x10, 0x3A, 0x3C, 0x2C, 0x59, 0x5B, 0x5D}},
    {BlockKind::CscVideo, 1, {0x85, 0x90, 0xBA, 0xBC, 0xAC, 0xD9, 0xDB, 0xDD}},
    {BlockKind::Lut1D, 0, {0x84, 0x8D, 0xA9, 0xAA, 0xAB, 0xDF, 0xE0, 0xE1}},
    {BlockKind::Lut1D, 0, {0x04}},
    {BlockKind::Lut3D, 0, {0x40}},
    {BlockKind::Lut3D, 0, {0xC0}},
    {BlockKind::MixerVideo, 0, {0x12, 0x20, 0x55, 0x57}},
    {BlockKind::MixerVideo, 0, {0x92, 0xA0, 0xD5, 0xD7}},
    // Frame stores 1 and 2 (YCbCr and RGB forms).
    {BlockKind::FrameStore, 0, {0x08, 0x0F}},
    {BlockKind::FrameStore, 0, {0x88, 0x8F}},
};

// Starts with Black everywhere and then enters the families, so a value no family names shows
// black. 0x90 is the second value of its row and becomes CscVideo, unit 1, stream 1.
constexpr std::array<BlockOutput, 256> BuildOutputTable() {
    std::array<BlockOutput, 256> table{};
    for (BlockOutput& b : table)
        b = {BlockKind::Black, 0, 0};
    for (const Family& f : kFamilies)
        for (uint8_t unit = 0; unit < 8 && f.values[unit] != 0; ++unit)
            table[f.values[unit]] = {f.kind, unit, f.stream};
    return table;
}

constexpr std::array<BlockOutput, 256> kOutputTable = BuildOutputTable();

struct Location {
    uint16_t reg;  // 0: no select register
    uint8_t lane;
};

// Turns the rows round, from register to crosspoints into crosspoint to register and lane. The one
// extra element lets crosspoint 132 be used as an index directly. Crosspoint 86 is the third lane
// of register 139, so its entry is {139, 2}, bits 16-23. Should two rows name the same crosspoint,
// the first one counts.
constexpr std::array<Location, kLastInputCrosspoint + 1> BuildSelectTable() {
    std::array<Location, kLastInputCrosspoint + 1> table{};
    for (const SelectRow& row : kSelectRows)
        for (uint8_t lane = 0; lane < 4; ++lane)
            if (row.lanes[lane] != kNone && table[row.lanes[lane]].reg == 0)
                table[row.lanes[lane]] = {row.reg, lane};
    return table;
}

constexpr std::array<Location, kLastInputCrosspoint + 1> kSelectTable = BuildSelectTable();

// Spot checks made by the compiler: an edit to the rows that moves one of these crosspoints stops
// the build.
static_assert(kSelectTable[1].reg == 137 && kSelectTable[1].lane == 0, "frame store 1 input");
static_assert(kSelectTable[101].reg == 141 && kSelectTable[101].lane == 2, "HDMI output input");
static_assert(kSelectTable[43].reg == 0 && kSelectTable[122].reg == 0, "no select register");

}  // namespace

// On false, reg and lane are left untouched, so the caller has to look at the result first.
// Crosspoint 101 gives register 141 and lane 2.
bool SelectLocation(uint32_t inputCrosspoint, uint32_t& reg, uint32_t& lane) {
    if (inputCrosspoint < kFirstInputCrosspoint || inputCrosspoint > kLastInputCrosspoint)
        return false;
    const Location& l = kSelectTable[inputCrosspoint];
    if (l.reg == 0)
        return false;
    reg = l.reg;
    lane = l.lane;
    return true;
}

// A byte from a select lane fits the table; a larger value is answered with Black instead of being
// read past the end.
BlockOutput BlockOf(uint32_t outputCrosspoint) {
    return outputCrosspoint < kOutputTable.size() ? kOutputTable[outputCrosspoint]
                                                  : BlockOutput{BlockKind::Black, 0, 0};
}

}  // namespace kvx3sim
