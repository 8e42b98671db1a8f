// The FPGA system monitor's die temperature: a 10-bit code in bits 6-15 of register 119,
// degrees = code x 507.592131 / 1024 - 279.4265768.
#include <cmath>

#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kSysmonDieTempRegister = 119;
constexpr uint32_t kCodeMask = 0xFFC0;
constexpr uint32_t kCodeShift = 6;
constexpr double kScale = 507.592131;
constexpr double kOffset = 279.4265768;

}  // namespace

bool Board::SetDieTemperature(double celsius) {
    const double code = std::round((celsius + kOffset) * 1024.0 / kScale);
    if (!(code >= 0.0 && code <= 1023.0))
        return false;
    return Poke(kSysmonDieTempRegister, static_cast<uint32_t>(code), kCodeMask, kCodeShift);
}

double Board::DieTemperature() {
    uint32_t code = 0;
    Peek(kSysmonDieTempRegister, code, kCodeMask, kCodeShift);
    return code * kScale / 1024.0 - kOffset;
}

}  // namespace kvx3sim
