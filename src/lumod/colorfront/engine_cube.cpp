/*
 * Sends a cube to the card in a fixed order, location, DMA write, then load, and fills cubes with
 * the identity.
 */
#include "engine_cube.h"

#include "pipeline_tables.h"

namespace enginecube {

void writeToCard(CKVX3Card& card, uint32_t frame, const EngineCube& cube)
{
    card.Set3DLUTTableLocation(frame, 0);
    card.DMAWriteLUTTable(frame, reinterpret_cast<const uint32_t*>(&cube), 0, kTransferBytes);
    card.Load3DLUTTable();
}

void fillIdentity(EngineCube& cube)
{
    pipeline::identity3DLUT(cube.table);
}

} // namespace enginecube
