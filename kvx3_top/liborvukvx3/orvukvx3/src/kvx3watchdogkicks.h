// The two words the SDI bypass watchdog expects, first in register 313, then in register 312.
#pragma once

#include <cstdint>

constexpr uint32_t kKVX3WatchdogKick2 = 0x01234567;  // register 313, written first
constexpr uint32_t kKVX3WatchdogKick1 = 0xA5A55A5A;  // register 312, written second
