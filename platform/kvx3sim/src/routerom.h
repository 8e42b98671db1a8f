// The route ROM of the simulated board: read-only registers 3072-4095, four per input
// crosspoint (input i owns 3072 + 4 (i - 1) to + 3). Bit b of word q allows output crosspoint
// 32 q + b, and with it that output's RGB form (+ 0x80). Register 67 bit 0 says the ROM is
// there. By default every input may take every output of the model's widgets.
#pragma once

#include <cstdint>
#include <vector>

namespace kvx3sim {

constexpr uint32_t kRouteROMFirstRegister = 3072;
constexpr uint32_t kRouteROMLastRegister = 4095;
constexpr uint32_t kRouteROMInputs = 132;   // input crosspoints with words of their own
constexpr uint32_t kRegCanDoStatus = 67;
constexpr uint32_t kRouteROMPresentBit = 0x1;

// The four words that allow exactly these output crosspoints (an output and its RGB form
// share one bit).
void RouteROMWords(const std::vector<uint32_t>& outputs, uint32_t words[4]);

// Whether a model's design carries the video engine (the engine designs) rather than the LUTs.
bool HasVideoEngine(uint32_t model);

// The output crosspoints driven by the widgets of a model.
std::vector<uint32_t> ModelWidgetOutputs(uint32_t model);

// Fills registers 3072-4095 of fresh register files with the model's default ROM and sets the
// present bit.
void ApplyRouteROMDefaults(uint32_t* regs, uint32_t model);

}  // namespace kvx3sim
