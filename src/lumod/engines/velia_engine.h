// What the Velia personality computes without the card: the engine choice, the
// engine register values, the software-rendered 3D LUT and the triplet prediction.
#ifndef LUMOD_ENGINES_VELIA_ENGINE_H
#define LUMOD_ENGINES_VELIA_ENGINE_H

#include "lut_containers.h"
#include "velia_model.h"

#include <array>
#include <cstdint>

namespace velia {

// The parameters the FPGA engine is given, copied from the block.
struct EngineRecord
{
    int direction = 0;
    int mode = 0;
    int lumaMax = 1;
    int clamping = 2;
    int sdr_style = 0;
    float k1 = 1.0f;
    float c1 = 0.0f;
    float hlgKnee = 1.0f;
    float c2 = 0.0f;
    float L_W = 1000.0f;
    float scale = 0.0f;
    bool comp100 = false;
    int engineChoice = 0;
};

constexpr int kPassThroughDirection = 15;

EngineRecord engineRecordFromParams(const VeliaParams& p);
// The record the transform set-up applies after deriving the block from the
// settings: the engine choice (0, the 3D-LUT design, for "Render"), and on an
// engine design the pass-through direction when the conversion is disabled.
EngineRecord engineRecordForSettings(const VeliaParams& p, const VeliaSettings& s);

// Engine choice by direction and mode (1 scene light, 0 display light).
int calculateVeliaEngineChoice(int direction, int mode);
// The engine choice that engineRecordForSettings gives for the settings, without deriving
// the block: what the personality's design check needs before the set-up.
int engineChoiceForSettings(const VeliaSettings& s);

// The FPGA design that carries an engine choice.
struct EngineDesign
{
    int engineChoice;
    uint32_t deviceId;
    const char* imageFile;
};
const EngineDesign& engineDesign(int engineChoice);

struct RegisterWrite
{
    uint32_t reg;
    uint32_t value;
};
constexpr int kEngineRegisterCount = 16;
// The engine register writes of a record in the order they go to the card:
// 5889..5894, 5896..5904, then the flags register 5895.
std::array<RegisterWrite, kEngineRegisterCount> engineRegisterWrites(const EngineRecord& r);
uint32_t engineFlagsWord(const EngineRecord& r);

// The 33-point table that the render threads write; one per process.
constexpr int kVeliaLutEdge = 33;
RGBValues<unsigned short>* lutValues3D();
void resetLutValues3D();

// Renders lutValues3D from process() on the render workers (sizes above 33 are limited
// to 33).
bool RenderLut(int size);
void RenderLutRange(int size, int first, int end);

// Expected output codes of a 12-bit input triplet.
std::array<int16_t, 3> predictTriplet(int r, int g, int b, bool enabled);

} // namespace velia

#endif
