// Placeholder bodies of the card operations that are not built yet. Each answers false or the
// operation's documented fall-back value and touches no hardware. One block per group of
// operations; whoever implements a group deletes its whole block here.
#include "kvx3card.h"

#include "kvx3utils.h"



// DMA transfers

// Frame geometry and anc regions

// HDMI output controls

// HDMI HDR metadata

// HDMI input status

// Anc inserter and extractor

// Audio system control

// Audio mixer and monitoring

// HDMI audio outputs


// AutoCirculate channel control

// ST 2110 anc conversion
