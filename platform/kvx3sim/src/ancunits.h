// The board's anc extractors (one per SDI input, 64 registers from 4096 + 64 i) and inserters
// (one per SDI output, 64 registers from 4608 + 64 i).
//
// An input carries device-form anc packets per field (SetInputAnc). On each field tick an
// enabled extractor (control bit 28 clear) writes the packets that its components (control
// bits 0, 4, 8, 12: Y HANC, Y VANC, C HANC, C VANC) and its ignore list (offsets 12-16, four
// DIDs a word) let through, from its start address, clipped at its end address (inclusive):
// field 1 on odd ticks, field 2 on even ones (every tick writes field 1 when control bit 16,
// progressive, is set). The usage words (offsets 7, 8, and 6 for both) then hold the bytes
// written and bit 28 when they were clipped; the driver cannot write them, the board can
// (injection). A range that does not lie inside one frame of card memory is refused: nothing
// is written, and the refusal is counted and described (AncRefusals).
//
// Ticks are carried out lazily, on the next access that could see them: an extractor register
// read or write, a DMA request, a memory read through the test API, a step. The state lives in
// the board folder's `ancunits` file and the inputs' packets in `anc-in0` ... `anc-in7`.
//
// Inserter control bit 29 (extended timing) sticks unless the switch says it drops, as on
// firmware without that capability.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kAncExtractorFirst = 4096;
constexpr uint32_t kAncInserterFirst = 4608;
constexpr uint32_t kAncBlockRegisters = 64;
constexpr uint32_t kAncUnits = 8;
constexpr uint32_t kAncExtractorLast = kAncInserterFirst - 1;
constexpr uint32_t kAncInserterLast = kAncInserterFirst + kAncUnits * kAncBlockRegisters - 1;

// Carries out the field ticks passed since the extractors were last brought up to date.
// The caller holds the BoardLock.
void AncCatchUp(BoardFiles& board);

// The device-form anc packets SDI input `input` carries in each field; both empty when it
// carries none. The caller holds the BoardLock.
void InputAncFields(const BoardFiles& board, unsigned input, std::vector<uint8_t>& field1,
                    std::vector<uint8_t>& field2);

// Device form of a packet: 0xFF, two location bytes, DID, SID, data count, the data, checksum.
constexpr size_t kAncPacketOverhead = 7;

// Calls `visit(packet, size)` for each whole packet of device-form anc bytes, in order; bytes
// that do not begin a packet end them.
template <typename Visit> void ForEachAncPacket(const std::vector<uint8_t>& bytes, Visit visit) {
    size_t pos = 0;
    while (pos + kAncPacketOverhead <= bytes.size() && bytes[pos] == 0xFF) {
        const size_t size = kAncPacketOverhead + bytes[pos + 5];
        if (pos + size > bytes.size())
            return;
        visit(bytes.data() + pos, size);
        pos += size;
    }
}

// Register hooks: extractor registers (catch up first), inserter control (bit 29).
int AncExtractorRead(HookContext& ctx, uint32_t reg, uint32_t& value);
int AncExtractorWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);
int AncInserterWrite(HookContext& ctx, uint32_t reg, uint32_t& value, uint32_t previous);

}  // namespace kvx3sim
