// Free functions of the card's audio module.
#pragma once

#include <cstdint>

#include "kvx3cardtypes.h"

// Channel pairs 0-7 from bits 0-7 of mask1 and pairs 8-31 from bits 8-31 of mask2.
KVX3AudioChannelPairs BitMasksToKVX3AudioChannelPairs(uint32_t mask1, uint32_t mask2);
