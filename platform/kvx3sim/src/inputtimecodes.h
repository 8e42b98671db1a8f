// The input time codes of a frame stamp: 27 slots of the register form (DBB, low and high
// word of the SMPTE 12M time code; all three all ones for none), one per time code index.
// Each SDI connector N (1-8) has three slots, VITC1, ATC LTC and VITC2:
//   VITC1 1-4, 9-12; LTC 5, 6, 13-18; VITC2 19-26 (slot 0, the default, and the analog LTC
//   slots 7 and 8 stay empty: the board has no analog LTC input).
// A connector's slot comes from the ATC packets (DID 0x60, SID 0x60, 16 data bytes, digital)
// its input carries in either field, the packet's DBB1 choosing the slot (0 LTC, 1 VITC1,
// 2 VITC2; others are not time codes of a slot) and its DBB1 being the slot's DBB word. A
// slot that no packet fills takes the connector's RP188 receiver registers, when channel N's
// RP188 mode is input and its DBB register has bit 16 (time code received): the triple of
// DBB register bits 0-7 and the two time code registers goes to the slot of that DBB byte
// (0 LTC, 2 VITC2, any other VITC1), and with DBB bit 18 (LTC received) the embedded LTC
// registers fill the LTC slot (DBB word 0).
#pragma once

#include <array>
#include <cstdint>

#include "records.h"
#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kTimecodeSlots = 27;
constexpr uint32_t kTimecodeSlotBytes = 12;

struct TimecodeSlot {
    uint32_t dbb;
    uint32_t low;
    uint32_t high;
};
using InputTimecodes = std::array<TimecodeSlot, kTimecodeSlots>;

// Every slot empty.
InputTimecodes NoInputTimecodes();
// What the inputs carry now. The caller holds the BoardLock.
InputTimecodes ReadInputTimecodes(BoardFiles& board);
// Writes the slots into a frame stamp's time code buffer in host memory, as many whole slots
// as it holds (at most 27); 0 or EFAULT.
int PutInputTimecodes(const InputTimecodes& codes, const HostBuffer& buffer);

}  // namespace kvx3sim
