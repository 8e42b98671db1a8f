// The display on the HDMI output of a simulated board. While a sink is attached the output
// status register (virtual 10641) reports what the programmed output fields send; without
// one it reads 0 (nothing sent).
#pragma once

#include <string>

namespace kvx3sim {

bool SetHDMISink(const std::string& folder, unsigned index, bool attached);
bool HDMISinkAttached(const std::string& folder, unsigned index);

}  // namespace kvx3sim
