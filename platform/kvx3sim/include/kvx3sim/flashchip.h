// The serial NOR flash chip behind the flash registers (58-61) of a simulated board: its
// identity and timing, injected faults, and a count of the register accesses it served.
// Its contents are the board folder's `flash` file, byte for byte (erased bytes are 0xFF).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx3sim {

constexpr uint32_t kDefaultFlashJedecID = 0x20BA20;  // 64 MiB, four 16 MiB banks

enum class FlashFault : uint32_t {
    None = 0,
    StuckBit = 1,      // the bits of `mask` at `address` never clear
    EraseIgnored = 2,  // sector and chip erases do nothing
    BusyForever = 3,   // the busy bit never clears
};

// Size in bytes of a chip the board knows by its JEDEC ID; 0 for an unknown one (the chip then
// answers its ID and nothing else).
uint32_t FlashChipSize(uint32_t jedecID);

// Replaces the chip of board `index` of `folder`: a new ID erases it to that chip's size.
// `busyReads` is how many status reads show busy after a program, erase or status write.
bool SetFlashChip(const std::string& folder, unsigned index, uint32_t jedecID, uint32_t busyReads = 2);
bool SetFlashFault(const std::string& folder, unsigned index, FlashFault fault, uint32_t address = 0,
                   uint8_t mask = 0);
// Accesses of registers 58-61 since the chip was made (or the count was reset).
uint64_t FlashAccessCount(const std::string& folder, unsigned index, bool reset = false);
// The chip's status byte and bank register.
bool FlashChipStatus(const std::string& folder, unsigned index, uint32_t& status, uint32_t& bank);
// Writes bytes straight into the chip, as a programmer outside the card would.
bool WriteFlashContents(const std::string& folder, unsigned index, uint32_t address,
                        const std::vector<uint8_t>& bytes);

}  // namespace kvx3sim
