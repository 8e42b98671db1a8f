// The 33-point 3D table of the engine personalities as it goes to the card: the
// table and two spare bytes, 215,624 bytes in one transfer, loaded from a frame of
// card memory at LUT index 0.
#pragma once

#include "kvx3card.h"
#include "lut_containers.h"

#include <cstdint>

struct alignas(4) EngineCube
{
    Tavo3DLUTContainer table;
    unsigned char spare[2];
};
static_assert(sizeof(EngineCube) == 215624, "engine cube transfer size");

namespace enginecube {

constexpr uint32_t kTransferBytes = sizeof(EngineCube);

// Sets the table location to `frame`, index 0, writes the cube there and strobes the
// load. The card calls' results are not needed: the board latches what it received.
void writeToCard(CKVX3Card& card, uint32_t frame, const EngineCube& cube);
// The identity cube: (r, g, b) holds (v(r), v(g), v(b)), v(k) = trunc(k x 65535.9 / 32).
void fillIdentity(EngineCube& cube);

} // namespace enginecube
