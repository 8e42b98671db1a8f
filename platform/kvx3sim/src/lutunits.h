// The board's LUT units: eight 1D LUTs with two banks each and one 3D LUT. A rising edge of
// bit 31 of a unit's location register (343 for the 3D LUT, 2200 + c for 1D LUT c + 1)
// copies the table at the location (bits 0-29, in 32-bit words) from card memory into the
// unit: the 3D table, or the output bank of the 1D LUT (register 376 bit 16 + c). The LUT
// register windows (512-2047 10-bit, 0x3800-0x3FFF 12-bit by plane) read and write the
// host-access bank (376 bit 8 + c) of the LUT whose enable bit is the lowest one set (LUT 1
// when none is). Video applies each 1D LUT's output bank; enable bits do not gate it.
// The tables live in the board folder's `lutunits` file, so every process sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "registers.h"

namespace kvx3sim {

constexpr int kNumLutUnits = 9;   // units 0-7: 1D LUT 1-8; unit 8: the 3D LUT
constexpr int kLut3DUnit = 8;
constexpr uint32_t kNumLutBanks = 2;
// 4096 entries of (red, green, blue) signed 16-bit 12-bit codes, entry i the output for code i.
constexpr uint32_t kLut1DTableBytes = 24576;
// 33 x 33 x 33 entries of (red, green, blue) unsigned 16-bit, index r + 33 g + 1089 b.
constexpr uint32_t kLut3DTableBytes = 215622;

enum : uint32_t {
    kRegLUT3DLocation = 343,
    kRegLUT1DLocation1 = 2200,  // 2200-2207: 1D LUT 1-8
    kRegLUTV2Control = 376,
    kRegLUTWindowFirst = 512,   // 10-bit window: red 512-1023, green 1024-1535, blue 1536-2047
    kRegLUTWindowLast = 2047,
    kRegLUT12BitWindowFirst = 0x3800,
    kRegLUT12BitWindowLast = 0x3FFF,
};

// Bytes of a unit's table (0 for a unit that does not exist).
uint32_t LutTableBytes(int unit);

// The tables the units apply to video, as they stand when made. The caller holds the
// BoardLock while constructing; afterwards the copy is its own.
class LatchedLuts {
public:
    explicit LatchedLuts(BoardFiles& board);

    // The 3D table, or the output bank of a 1D LUT; identity tables until first loaded. An
    // empty vector for a unit that does not exist or when the board's LUT file cannot be had.
    const std::vector<uint8_t>& latchedLut(int unit) const;
    // Loads (rising edges with a table in memory) the unit has counted since the board was made.
    uint32_t loadCount(int unit) const;

private:
    std::vector<uint8_t> tables_[kNumLutUnits];
    uint32_t loads_[kNumLutUnits] = {};
    std::vector<uint8_t> none_;
};

// The latched tables as they stand, the same object as the last call's while no table was
// written or latched since and the bank selection is the same. The caller holds the board lock.
std::shared_ptr<const LatchedLuts> LatchedLutsOf(BoardFiles& board);

// Register hooks: the location registers (load strobes) and the two LUT windows.
int LutLocationWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int LutWindowRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int LutWindowWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

// Register 376 at reset: bit 28 (12-bit LUTs, read-only) on the models with LUTs.
uint32_t LutControlResetValue(uint32_t model);

}  // namespace kvx3sim
