// The SPI NOR flash chip behind the AXI Quad SPI controller core of the three models that carry
// the core (0x10710850-0x10710852), at byte address 0x300000 of the register space. Its contents
// are the board folder's `spiflash` file, byte for byte (erased bytes are 0xFF); its state and
// the core's are the `spiflashchip` file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx3sim/flashchip.h"

namespace kvx3sim {

// Byte address of the core and the register numbers (32-bit words) of its registers.
constexpr uint32_t kAxiQuadSpiBase = 0x300000;
enum : uint32_t {
    kRegSpiControl = (kAxiQuadSpiBase + 0x60) / 4,
    kRegSpiStatus = (kAxiQuadSpiBase + 0x64) / 4,
    kRegSpiTransmit = (kAxiQuadSpiBase + 0x68) / 4,
    kRegSpiReceive = (kAxiQuadSpiBase + 0x6C) / 4,
    kRegSpiSlaveSelect = (kAxiQuadSpiBase + 0x70) / 4,
};
constexpr uint32_t kAxiQuadSpiFifoBytes = 256;

// Whether a model carries the core.
bool HasAxiQuadSpi(uint32_t model);

// The six identification bytes the chip answers to 0x9F: manufacturer, interface type, density,
// (unused), sector architecture, family.
struct SpiFlashID {
    uint8_t bytes[6];
};
// A 32 MiB chip (density 0x19) of 64 KiB sectors with 4 KiB parameter sectors below 0x20000
// (architecture 1).
constexpr SpiFlashID kDefaultSpiFlashID = {{0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}};

// Bytes of a chip by its density (2 to the power of the density code, 0x10-0x1A; 0 for any
// other code: the chip then answers its identification and nothing else), its sector size by
// its architecture (0: 256 KiB, any other: 64 KiB) and whether it has the 4 KiB parameter
// sectors below 0x20000 (architecture 1).
uint32_t SpiFlashChipSize(const SpiFlashID& id);
uint32_t SpiFlashSectorSize(const SpiFlashID& id);
bool SpiFlashHasParameterSectors(const SpiFlashID& id);

// Replaces the chip of board `index` of `folder` (erased). `busyReads` is how many status reads
// show busy after a page program or an erase.
bool SetSpiFlashChip(const std::string& folder, unsigned index, const SpiFlashID& id, uint32_t busyReads = 2);
bool SetSpiFlashFault(const std::string& folder, unsigned index, FlashFault fault, uint32_t address = 0,
                      uint8_t mask = 0);

struct SpiFlashStatus {
    SpiFlashID id;
    uint32_t size;
    uint32_t sectorSize;
    uint32_t status;  // bit 0 busy (as the next status read would show it), bit 1 write enable latch
    uint32_t bank;
    uint64_t accesses;          // accesses of the core's registers since the chip was made
    uint64_t receiveOverruns;   // bytes lost to a full receive FIFO
};
bool GetSpiFlashStatus(const std::string& folder, unsigned index, SpiFlashStatus& out);
// Writes bytes straight into the chip, as a programmer outside the card would.
bool WriteSpiFlashContents(const std::string& folder, unsigned index, uint32_t address,
                           const std::vector<uint8_t>& bytes);

}  // namespace kvx3sim
