// Text helpers shared by the firmware-file and flash units: "0x" upper-case hex and the
// debug-log report of the firmware unit.
#pragma once

#include <cstdint>
#include <string>

namespace kvx3fw {

// "0x" followed by `digits` upper-case, zero-filled hexadecimal digits.
std::string hex(uint64_t value, int digits);
// Posts "operation: text" to the debug log on the firmware unit.
void report(int severity, const char* file, int line, const std::string& operation, const std::string& text);

}  // namespace kvx3fw
