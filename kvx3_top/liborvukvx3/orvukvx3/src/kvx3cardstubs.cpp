// Placeholder bodies of the card operations that are not built yet. Each answers false or the
// operation's documented fall-back value and touches no hardware. One block per group of
// operations; whoever implements a group deletes its whole block here.
#include "kvx3card.h"

#include "kvx3utils.h"



// DMA transfers
bool CKVX3Card::DMAReadAnc(uint32_t, KVX3Buffer&, KVX3Buffer&, KVX3Channel) { return false; }
bool CKVX3Card::DMAWriteAnc(uint32_t, KVX3Buffer&, KVX3Buffer&, KVX3Channel) { return false; }
bool CKVX3Card::DMAClearAncRegion(uint16_t, uint16_t, KVX3AncillaryDataRegion, KVX3Channel) { return false; }

// Frame geometry and anc regions

// HDMI output controls

// HDMI HDR metadata

// HDMI input status

// Anc inserter and extractor
bool CKVX3Card::AncSetFrameBufferSize(uint32_t, uint32_t) { return false; }
bool CKVX3Card::AncInsertInit(uint16_t, KVX3Channel, KVX3Standard) { return false; }
bool CKVX3Card::AncExtractInit(uint16_t, KVX3Channel, KVX3Standard) { return false; }
bool CKVX3Card::AncInsertSetComponents(uint16_t, bool, bool, bool, bool) { return false; }
bool CKVX3Card::AncExtractSetComponents(uint16_t, bool, bool, bool, bool) { return false; }
bool CKVX3Card::AncInsertSetEnable(uint16_t, bool) { return false; }
bool CKVX3Card::AncInsertIsEnabled(uint16_t, bool&) { return false; }
bool CKVX3Card::AncExtractSetEnable(uint16_t, bool) { return false; }
bool CKVX3Card::AncExtractIsEnabled(uint16_t, bool&) { return false; }
bool CKVX3Card::AncInsertSetReadParams(uint16_t, uint32_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncInsertSetField2ReadParams(uint16_t, uint32_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncInsertSetIPParams(uint16_t, uint16_t, uint32_t, uint32_t) { return false; }
bool CKVX3Card::AncInsertGetReadInfo(uint16_t, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::AncExtractSetWriteParams(uint16_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncExtractSetField2WriteParams(uint16_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncExtractGetWriteInfo(uint16_t, uint64_t&, uint64_t&, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::AncExtractSetFilterDIDs(uint16_t, const KVX3DIDSet&) { return false; }
bool CKVX3Card::AncExtractGetFilterDIDs(uint16_t, KVX3DIDSet&) { return false; }
bool CKVX3Card::AncExtractGetField1Size(uint16_t, uint32_t&) { return false; }
bool CKVX3Card::AncExtractGetField2Size(uint16_t, uint32_t&) { return false; }
bool CKVX3Card::AncExtractGetBufferOverrun(uint16_t, bool&, uint16_t) { return false; }
uint32_t CKVX3Card::AncExtractGetMaxNumFilterDIDs() { return 20; }
KVX3DIDSet CKVX3Card::AncExtractGetDefaultDIDs(bool) { return KVX3DIDSet(); }

// Audio system control

// Audio mixer and monitoring

// HDMI audio outputs


// AutoCirculate channel control

// ST 2110 anc conversion
bool CKVX3Card::S2110DeviceAncToXferBuffers(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::S2110DeviceAncToBuffers(KVX3Channel, KVX3Buffer&, KVX3Buffer&) { return false; }
bool CKVX3Card::S2110DeviceAncFromXferBuffers(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::S2110DeviceAncFromBuffers(KVX3Channel, KVX3Buffer&, KVX3Buffer&) { return false; }
