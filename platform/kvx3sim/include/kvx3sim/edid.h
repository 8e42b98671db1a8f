// The display's EDID memory behind the card's first I2C register pair (91 address, 92 data)
// of a simulated board: 256 bytes kept in the board folder's `edid` file (zero until set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx3sim {

bool SetEdid(const std::string& folder, unsigned index, const std::vector<uint8_t>& edid);

}  // namespace kvx3sim
