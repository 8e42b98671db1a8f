#include "routerom.h"

#include "kvx3sim/kvx3sim.h"
#include "registers.h"

#include <iterator>

namespace kvx3sim {

namespace {

// Output crosspoints of the widgets every model has: frame stores 1-2, converters 1-4, dual-link
// in 1 and out 2, mixer 1, SDI inputs 1-2 (the SDI outputs and the HDMI output drive none).
constexpr uint32_t kCommonOutputs[] = {
    0x08, 0x70, 0x88, 0xF0,  // frame store 1: YUV, second stream YUV, RGB, second stream RGB
    0x0F, 0x71, 0x8F, 0xF1,  // frame store 2
    0x05, 0x0E, 0x85,        // converter 1: video YUV, key, video RGB
    0x10, 0x11, 0x90,        // converter 2
    0x3A, 0x3B, 0xBA,        // converter 3
    0x3C, 0x3D, 0xBC,        // converter 4
    0x83,                    // dual-link in 1
    0x1C, 0x27,              // dual-link out 2 and its second stream
    0x12, 0x13, 0x92,        // mixer 1: video YUV, key, video RGB
    0x01, 0x1E,              // SDI input 1 and its second stream
    0x02, 0x1F,              // SDI input 2
};
// The 3D-LUT designs add four 1D LUTs, the 3D LUT and dual-link out 1.
constexpr uint32_t kLutDesignOutputs[] = {0x84, 0x8D, 0xA9, 0xAA, 0x40, 0xC0, 0x0B, 0x26};
// The engine designs add the video engine.
constexpr uint32_t kEngineDesignOutputs[] = {0xA2};

bool IsLutDesign(uint32_t model) {
    return model == 0x10922400 || model == 0x10922499 || model == 0x10798404;
}

}  // namespace

bool HasVideoEngine(uint32_t model) { return !IsLutDesign(model); }

void RouteROMWords(const std::vector<uint32_t>& outputs, uint32_t words[4]) {
    for (int q = 0; q < 4; ++q)
        words[q] = 0;
    for (uint32_t output : outputs) {
        const uint32_t base = output & 0x7F;
        words[base >> 5] |= 1u << (base & 31);
    }
}

std::vector<uint32_t> ModelWidgetOutputs(uint32_t model) {
    std::vector<uint32_t> outputs(std::begin(kCommonOutputs), std::end(kCommonOutputs));
    if (!HasVideoEngine(model))
        outputs.insert(outputs.end(), std::begin(kLutDesignOutputs), std::end(kLutDesignOutputs));
    else
        outputs.insert(outputs.end(), std::begin(kEngineDesignOutputs),
                       std::end(kEngineDesignOutputs));
    return outputs;
}

void ApplyRouteROMDefaults(uint32_t* regs, uint32_t model) {
    uint32_t words[4];
    RouteROMWords(ModelWidgetOutputs(model), words);
    for (uint32_t input = 1; input <= kRouteROMInputs; ++input)
        for (uint32_t q = 0; q < 4; ++q)
            regs[kRouteROMFirstRegister + 4 * (input - 1) + q] = words[q];
    regs[kRegCanDoStatus] |= kRouteROMPresentBit;
}

bool Board::SetRouteROM(uint32_t input, const std::vector<uint32_t>& outputs) {
    if (input == 0 || input > (kRouteROMLastRegister - kRouteROMFirstRegister + 1) / 4)
        return false;
    uint32_t words[4];
    RouteROMWords(outputs, words);
    for (uint32_t q = 0; q < 4; ++q)
        if (!Poke(kRouteROMFirstRegister + 4 * (input - 1) + q, words[q]))
            return false;
    return true;
}

}  // namespace kvx3sim
