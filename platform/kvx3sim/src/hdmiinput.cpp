// The HDMI receivers of a simulated board: their status words are set here, as what each
// receiver detects, and read by the driver from the status registers.
#include <cstdint>

#include "kvx3sim/kvx3sim.h"

namespace kvx3sim {

namespace {

constexpr uint32_t kHdmiInputStatusRegs[] = {126, 7445, 9493, 11283, 12307};

}  // namespace

bool Board::SetHDMIInputStatus(unsigned input, uint32_t status) {
    if (input >= sizeof kHdmiInputStatusRegs / sizeof kHdmiInputStatusRegs[0])
        return false;
    return Poke(kHdmiInputStatusRegs[input], status);
}

}  // namespace kvx3sim
