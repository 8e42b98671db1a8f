// The SPI NOR chip of the AXI Quad SPI models and the core in front of it: their shared state
// record (the board folder's `spiflashchip` file) and the chip's side of the bus, which the
// core's register hooks drive.
#pragma once

#include <cstdint>

#include "kvx3sim/spiflash.h"
#include "norchip.h"
#include "registers.h"

namespace kvx3sim {

// The core: control and slave-select registers and its two FIFOs.
struct AxiQuadSpiState {
    uint32_t control;
    uint32_t slaveSelect;
    uint32_t transmitCount;
    uint32_t receiveHead;
    uint32_t receiveCount;
    uint32_t reserved;
    uint64_t receiveOverruns;
    uint64_t accesses;
    uint8_t transmit[kAxiQuadSpiFifoBytes];
    uint8_t receive[kAxiQuadSpiFifoBytes];
};

// The chip: identity, latches, registers and the command being clocked in.
struct SpiNorState {
    uint32_t magic;
    SpiFlashID id;
    uint8_t reserved0[2];
    uint32_t size;
    uint32_t busyReadsSetting;
    uint32_t busyReadsLeft;
    uint32_t writeEnabled;
    uint32_t bank;
    uint32_t config;
    NorFault fault;
    uint32_t selected;
    uint32_t opcode;
    uint32_t bytesIn;  // bytes of the current command so far, its opcode included
    uint32_t address;
    uint8_t page[256];  // page program buffer, 0xFF where nothing was sent
};

struct SpiFlashState {
    SpiNorState chip;
    AxiQuadSpiState core;
};

// The board's chip files (made with the default chip on first use), or null. The caller holds
// the board lock.
NorChipFiles* SpiFlashFilesOf(BoardFiles& board);
inline SpiFlashState& SpiStateOf(NorChipFiles& files) { return *static_cast<SpiFlashState*>(files.state); }

// Chip select: asserting it starts a command, releasing it carries out the one clocked in.
void SpiNorSelect(NorChipFiles& files, bool selected);
// One byte on the bus: the byte the core sends, the byte the chip answers.
uint8_t SpiNorExchange(NorChipFiles& files, uint8_t out);

// Register hooks of the core (kRegSpiControl-kRegSpiSlaveSelect).
int AxiQuadSpiRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int AxiQuadSpiWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
