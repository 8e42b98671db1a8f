// The Velia conversion engine of the engine designs: its parameter registers 5889-5904 as the
// card latches them and the HDR/SDR conversion it applies to every pixel.
#pragma once

#include <cstdint>

#include "pixelblocks.h"

namespace kvx3sim {

constexpr uint32_t kVeliaFirstRegister = 5889;
constexpr uint32_t kVeliaRegisterCount = 16;  // 5889-5904
constexpr uint32_t kVeliaPassThrough = 15;    // the direction that leaves video unchanged

// The engine's parameters, decoded from its registers (floats as IEEE 754 single bits).
struct VeliaEngineSetting {
    float k1 = 1, c1 = 0, hlgKnee = 1, c2 = 0, peak = 1000, scale = 0;  // 5889-5894
    // Headroom of the two roll-off stages: S, S - knee and knee + S (5896-5901).
    float s2 = 0, s2MinusKnee = 0, kneePlusS2 = 0;
    float s1 = 0, s1MinusKnee = 0, kneePlusS1 = 0;
    // The HLG system gamma at the peak and its two exponents (5902-5904).
    float gamma = 1.2f, gammaMinus1 = 0.2f, inverseExponent = -0.2f / 1.2f;
    // The flags word 5895.
    bool lumaMax = true;
    uint32_t clamping = 2;
    uint32_t sdrStyle = 0;
    bool stage2Off = true, stage1Off = true;
    uint32_t direction = 0;
    uint32_t mode = 0;  // 0 display light, 1 scene light
    bool comp100 = false;
};

// regs[i] is register 5889 + i.
VeliaEngineSetting VeliaEngineFromRegisters(const uint32_t regs[kVeliaRegisterCount]);

// One sample, its components normalised over the narrow range (0 black, 1 nominal white).
void VeliaEngineSample(const VeliaEngineSetting& s, float rgb[3]);

// Every pixel of a frame of 12-bit R, G, B codes (narrow range: 256 black, 3760 white).
void ApplyVeliaEngine(Frame& frame, const VeliaEngineSetting& setting);

}  // namespace kvx3sim
