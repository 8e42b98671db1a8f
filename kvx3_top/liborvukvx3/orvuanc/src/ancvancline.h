// Shared by the packet's and the list's VANC code.
#pragma once

#include <cstdint>
#include <vector>

// Unpacks the 8-bit samples start, start + stride, ... (count of them) into 10-bit words at
// the same positions, giving packets found back to back from the first sample parity and
// checksum words.
void orvuancUnpack8BitPass(const uint8_t* bytes, std::vector<uint16_t>& words, uint32_t start,
                           uint32_t stride, uint32_t count);
