/*
 * Turns the parameter block into an engine record, a design choice and register values for the
 * card, or renders the conversion in software into a shared 3D table. The record goes from
 * engineRecordForSettings to engineRegisterWrites. A render builds one ProcessSteps, evaluates the
 * per-channel start once per lattice index and finishes the points row by row. deriveVeliaParams
 * has to fill the block before either path is used.
 */
#include "velia_engine.h"

#include "engine_math.h"
#include "split_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velia {

namespace {

uint32_t floatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Headroom values of a roll-off stage: -log2(amount) and its two knee offsets.
std::array<float, 3> headroom(float amount, float knee)
{
    // An amount of 0 means no roll-off and has no finite logarithm. Amount 0.5 with knee 0.75
    // gives 1, 0.25 and 1.75.
    if (amount <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    const float h = -std::log2(amount);
    return {h, h - knee, knee + h};
}

// Engine choice per direction: {scene light, display light}.
constexpr int kEngineChoice[8][2] = {{2, 4}, {3, 5}, {8, 8}, {2, 4}, {5, 5}, {8, 8}, {6, 6}, {7, 7}};

constexpr EngineDesign kDesigns[] = {
    {0, 0x10922400u, "tavo_3dlut.sbt"},     {1, 0x10922400u, "tavo_3dlut.sbt"},
    {2, 0x10922401u, "tavo_ve_cfg1.sbt"},   {3, 0x10922402u, "tavo_ve_cfg2.sbt"},
    {4, 0x10922403u, "tavo_ve_cfg3.sbt"},   {5, 0x10922404u, "tavo_ve_cfg4.sbt"},
    {6, 0x10922405u, "tavo_ve_cfg5.sbt"},   {7, 0x10922406u, "tavo_ve_cfg6.sbt"},
    {8, 0x10922407u, "tavo_ve_cfg7.sbt"},
};

std::vector<RGBValues<unsigned short>>& lutStore()
{
    static std::vector<RGBValues<unsigned short>> table(kLut3DHardwareEntries);
    return table;
}

unsigned short toCode16(float x)
{
    const float v = 65535.0f * x;
    // NaN and values outside the range must not reach the cast, which is undefined for them.
    // Values in between are cut, not rounded: 0.5 gives 32767.
    if (std::isnan(v) || v <= 0.0f)
        return 0;
    if (v >= 65535.0f)
        return 65535;
    return static_cast<unsigned short>(v);
}

int16_t toInt16(float v)
{
    return engines::truncTo<int16_t>(v);
}

} // namespace

// engineChoice keeps its default 0 here. The stage 1 knee comes from hlgKnee and not k2, because
// deriveVeliaParams converts hlgKnee to an HLG level for PQ input.
EngineRecord engineRecordFromParams(const VeliaParams& p)
{
    EngineRecord r;
    r.direction = p.direction;
    r.mode = p.mode;
    r.lumaMax = p.lumaMax;
    r.clamping = p.clamping;
    r.sdr_style = p.sdr_style;
    r.k1 = p.k1;
    r.c1 = p.c1;
    r.hlgKnee = p.hlgKnee;
    r.c2 = p.c2;
    r.L_W = p.L_W;
    r.scale = p.scale;
    r.comp100 = p.comp100;
    return r;
}

EngineRecord engineRecordForSettings(const VeliaParams& p, const VeliaSettings& s)
{
    EngineRecord r = engineRecordFromParams(p);
    // The choice has to be made before the direction is replaced: the pass-through value 15 lies
    // outside the table and would select the row of direction 0.
    r.engineChoice = s.implementation == config::ImplRender ? 0 : calculateVeliaEngineChoice(r.direction, r.mode);
    if (r.engineChoice != 0 && !s.enabled)
        r.direction = kPassThroughDirection;
    return r;
}

int engineChoiceForSettings(const VeliaSettings& s)
{
    if (s.implementation == config::ImplRender)
        return 0;
    // The direction and mode as deriveVeliaParams takes them from the settings.
    return calculateVeliaEngineChoice(getCurrentDirection(s.conversion),
                                      s.mode == config::ModeDisplayLight ? 0 : 1);
}

int calculateVeliaEngineChoice(int direction, int mode)
{
    const int column = mode == 1 ? 0 : 1;
    if (direction < 0 || direction > 7)
        return kEngineChoice[0][column];
    return kEngineChoice[direction][column];
}

const EngineDesign& engineDesign(int engineChoice)
{
    // A choice that is not listed falls back to the first entry, the 3D-LUT design.
    for (const EngineDesign& d : kDesigns)
        if (d.engineChoice == engineChoice)
            return d;
    return kDesigns[0];
}

uint32_t engineFlagsWord(const EngineRecord& r)
{
    // The four-bit masks keep a field from spilling into its neighbour. Bits 12 and 16 mark a
    // roll-off stage as unused. A default record gives 0x11021: lumaMax 1, clamping 2 and both
    // stages off.
    uint32_t flags = 0;
    flags |= (static_cast<uint32_t>(r.lumaMax) & 0xF);
    flags |= (static_cast<uint32_t>(r.clamping) & 0xF) << 4;
    flags |= (static_cast<uint32_t>(r.sdr_style) & 0xF) << 8;
    if (r.c1 < 0.0001f)
        flags |= 1u << 12;
    if (r.c2 < 0.0001f)
        flags |= 1u << 16;
    flags |= (static_cast<uint32_t>(r.direction) & 0xF) << 20;
    flags |= (static_cast<uint32_t>(r.mode) & 0xF) << 24;
    flags |= (r.comp100 ? 1u : 0u) << 28;
    return flags;
}

std::array<RegisterWrite, kEngineRegisterCount> engineRegisterWrites(const EngineRecord& r)
{
    const std::array<float, 3> stage2 = headroom(r.c1, r.k1);
    const std::array<float, 3> stage1 = headroom(r.c2, r.hlgKnee);
    // An L_W of 1000 gives gamma 1.2, so the three gamma registers receive 1.2, 0.2 and about
    // -0.167. L_W must be above 0 for a finite logarithm.
    const float gamma = 1.2f + 0.42f * std::log10(r.L_W / 1000.0f);
    return {{{5889, floatBits(r.k1)},
             {5890, floatBits(r.c1)},
             {5891, floatBits(r.hlgKnee)},
             {5892, floatBits(r.c2)},
             {5893, floatBits(r.L_W)},
             {5894, floatBits(r.scale)},
             {5896, floatBits(stage2[0])},
             {5897, floatBits(stage2[1])},
             {5898, floatBits(stage2[2])},
             {5899, floatBits(stage1[0])},
             {5900, floatBits(stage1[1])},
             {5901, floatBits(stage1[2])},
             {5902, floatBits(gamma)},
             {5903, floatBits(gamma - 1.0f)},
             {5904, floatBits((1.0f - gamma) / gamma)},
             {5895, engineFlagsWord(r)}}};
}

RGBValues<unsigned short>* lutValues3D()
{
    return lutStore().data();
}

void resetLutValues3D()
{
    // Nothing here locks the table, so this must not overlap a render that is writing it.
    std::fill(lutStore().begin(), lutStore().end(), RGBValues<unsigned short>{0, 0, 0});
}

namespace {

// Per lattice index of a size-point cube: the per-channel start of the conversion applied to
// the index's full-range input, which is the same for all three channels.
std::vector<float> veliaLattice(int size, const ProcessSteps& steps)
{
    // The division needs a size of at least 2, which both callers ensure. For 33 points this takes
    // 33 evaluations in place of three for each of 35937 points.
    std::vector<float> at(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        at[static_cast<std::size_t>(i)] =
            steps.channelPart(legalToFull(static_cast<float>(i) / static_cast<float>(size - 1), 10));
    return at;
}

// Points (r, g, b) with r in [first, end), red fastest as the table lies.
void renderVeliaRow(const ProcessSteps& steps, const std::vector<float>& at, int g, int b, int first, int end)
{
    // The strides are those of the 33-point table even for a smaller size, so a smaller cube
    // leaves gaps between its rows. Point (0, 2, 1) lies at 66 + 1089 = 1155.
    RGBValues<unsigned short>* e = lutValues3D() + first + kVeliaLutEdge * g + kVeliaLutEdge * kVeliaLutEdge * b;
    floatTriple row[kVeliaLutEdge];
    const int n = end - first;
    for (int i = 0; i < n; ++i)
        row[i] = {at[static_cast<std::size_t>(first + i)], at[static_cast<std::size_t>(g)],
                  at[static_cast<std::size_t>(b)]};
    steps.mixedPart(row, n);
    for (int i = 0; i < n; ++i, ++e) {
        e->r = toCode16(fullToLegal(row[i].r, 10));
        e->g = toCode16(fullToLegal(row[i].g, 10));
        e->b = toCode16(fullToLegal(row[i].b, 10));
    }
}

} // namespace

// Only red is limited to [first, end); those points are rendered for every green and blue, on the
// calling thread.
void RenderLutRange(int size, int first, int end)
{
    size = std::min(size, kVeliaLutEdge);
    if (size < 2)
        return;
    first = std::max(first, 0);
    end = std::min(end, size);
    if (first >= end)
        return;
    const ProcessSteps steps;
    const std::vector<float> at = veliaLattice(size, steps);
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            renderVeliaRow(steps, at, g, b, first, end);
}

bool RenderLut(int size)
{
    size = std::min(size, kVeliaLutEdge);
    if (size < 2)
        return true;
    const ProcessSteps steps;
    const std::vector<float> at = veliaLattice(size, steps);
    // One slice per row: small slices keep the workers even and a preempted one brief.
    return engines::runSlices(size * size, [size, &steps, &at](int row) {
        // Row 35 of a 33-point cube is green 2, blue 1. Slices write separate rows and only read
        // steps and at, so they need no lock.
        renderVeliaRow(steps, at, row % size, row / size, 0, size);
    });
}

std::array<int16_t, 3> predictTriplet(int r, int g, int b, bool enabled)
{
    float x[3] = {legalToFull(static_cast<int16_t>(r) / 4095.0f, 12),
                  legalToFull(static_cast<int16_t>(g) / 4095.0f, 12),
                  legalToFull(static_cast<int16_t>(b) / 4095.0f, 12)};
    if (enabled) {
        const floatTriple v = process(x[0], x[1], x[2]);
        x[0] = v.r;
        x[1] = v.g;
        x[2] = v.b;
    }
    // Full-range 0 lands on code 256 and 1 on 3760, the ends of the 12-bit legal range. With the
    // conversion disabled the input only goes to full range and back.
    return {toInt16(3504.0f * x[0] + 256.0f), toInt16(3504.0f * x[1] + 256.0f), toInt16(3504.0f * x[2] + 256.0f)};
}

} // namespace velia
