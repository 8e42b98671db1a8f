// Software model of the seven-node pipeline: what the output shows for a 12-bit
// RGB input, computed from the tables last sent to the card.
#ifndef LUMOD_ENGINES_TRIPLET_MODEL_H
#define LUMOD_ENGINES_TRIPLET_MODEL_H

#include "lut_containers.h"

namespace pipeline {

using Triple = RGBValues<short>;

// Indices into the 4096-entry tables and the codes each stage gives are limited to 0..4095, as
// the board clamps its codes after every block.
Triple get1DLookup(Triple v, const Tavo1DLUTContainer& table);
Triple getmatrixLookup(Triple v, const TavoMatrixContainer& matrix);
Triple get3DLookup(Triple v, const Tavo3DLUTContainer& table);
RGBValues<unsigned short> Tetrahedral16bit(RGBValues<unsigned short> v, const Tavo3DLUTContainer& table);

// The whole chain: node 1 to node 7.
Triple expectedTriplet(Triple input, const TavoAllLutsContainer& luts);

} // namespace pipeline

#endif
