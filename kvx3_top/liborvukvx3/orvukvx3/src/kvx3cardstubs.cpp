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
bool CKVX3Card::GetFrameStamp(KVX3Crosspoint, uint32_t, FRAME_STAMP_STRUCT*) { return false; }
bool CKVX3Card::GetAutoCirculate(KVX3Crosspoint, AUTOCIRCULATE_STATUS_STRUCT*) { return false; }
bool CKVX3Card::AutoCirculateInitForInput(KVX3Channel, uint16_t, KVX3AudioSystem, uint32_t, uint8_t, uint16_t, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateInitForOutput(KVX3Channel, uint16_t, KVX3AudioSystem, uint32_t, uint8_t, uint16_t, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateStart(KVX3Channel, uint64_t) { return false; }
bool CKVX3Card::AutoCirculateStop(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculateStop(const KVX3ChannelSet&, bool) { return false; }
bool CKVX3Card::AutoCirculatePause(KVX3Channel, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateResume(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculateFlush(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculatePreRoll(KVX3Channel, uint32_t) { return false; }
bool CKVX3Card::AutoCirculateGetStatus(KVX3Channel, AUTOCIRCULATE_STATUS&) { return false; }
bool CKVX3Card::AutoCirculateGetFrameStamp(KVX3Channel, uint32_t, FRAME_STAMP&) { return false; }
bool CKVX3Card::AutoCirculateSetActiveFrame(KVX3Channel, uint32_t) { return false; }
bool CKVX3Card::AutoCirculateTransfer(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::FindUnallocatedFrames(uint16_t, int&, int&, KVX3Channel) { return false; }

// ST 2110 anc conversion
