// The board's routing matrix as the video hardware wires it: which select register and byte
// lane drives each input crosspoint, and which block produces each output crosspoint value.
// These are the board's own tables, kept apart from the library's routing catalogue so that
// a slip in either shows as a wrong picture.
#pragma once

#include <cstdint>

namespace kvx3sim {

constexpr uint32_t kFirstInputCrosspoint = 1;
constexpr uint32_t kLastInputCrosspoint = 132;

// Where the select byte of an input crosspoint lives; false for an input crosspoint that has
// no select register (it is then fed by nothing, i.e. black).
bool SelectLocation(uint32_t inputCrosspoint, uint32_t& reg, uint32_t& lane);

// The blocks the picture model computes; every other output shows black.
enum class BlockKind : uint8_t {
    Black,
    SdiIn,        // unit: input 0-7; stream 0 link A, 1 link B (second data stream)
    DualLinkIn,   // unit 0-7
    DualLinkOut,  // unit 0-7; stream 0 link A, 1 link B
    CscVideo,     // unit: converter 0-7; stream 0 the YCbCr output, 1 the RGB one
    Lut1D,        // unit: LUT 0-7
    Lut3D,
    VeliaEngine,  // the engine designs' conversion engine, on the 3D LUT's crosspoints
    MixerVideo,   // unit: mixer 0-3
    FrameStore,   // unit: frame store 0-7, playing from card memory
};

struct BlockOutput {
    BlockKind kind;
    uint8_t unit;
    uint8_t stream;
};

// The block behind an output crosspoint value (the byte a select lane holds).
BlockOutput BlockOf(uint32_t outputCrosspoint);

// An output crosspoint in RGB form rather than YCbCr: where a block has both, the RGB form is
// the YCbCr one + 0x80, and the outputs that have one form only follow the same rule.
constexpr bool IsRgbForm(uint32_t outputCrosspoint) { return (outputCrosspoint & 0x80) != 0; }

// The first of converter n's coefficient registers (coefficients 1-2); coefficients 3-4 follow.
constexpr uint32_t kCscCoefficientRegisters[8] = {142, 147, 291, 296, 347, 460, 465, 470};

// Input crosspoints the blocks read.
constexpr uint32_t CscVideoInput(unsigned unit) { return 17 + 2 * unit; }
constexpr uint32_t LutInput(unsigned unit) { return 33 + unit; }
constexpr uint32_t kLut3DInput = 118;
constexpr uint32_t MixerBackgroundInput(unsigned unit) { return 86 + 4 * unit; }
constexpr uint32_t MixerForegroundInput(unsigned unit) { return 88 + 4 * unit; }
constexpr uint32_t DualLinkInInput(unsigned unit, unsigned stream) { return 61 + 2 * unit + stream; }
constexpr uint32_t DualLinkOutInput(unsigned unit) { return 77 + unit; }
constexpr uint32_t SdiOutInput(unsigned unit, unsigned stream) { return 45 + 2 * unit + stream; }
// The HDMI output's inputs, quadrants 1-4.
constexpr bool IsHdmiOutInput(uint32_t inputCrosspoint) { return inputCrosspoint >= 101 && inputCrosspoint <= 104; }

}  // namespace kvx3sim
