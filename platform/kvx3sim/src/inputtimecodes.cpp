#include "inputtimecodes.h"

#include <vector>

#include "ancunits.h"
#include "hostmemory.h"

namespace kvx3sim {

namespace {

// One SDI connector: its three slots, its channel's RP188 receiver and embedded LTC registers,
// and where its channel's RP188 mode bit lies (set: the registers are an output's).
struct ConnectorTimecodes {
    uint8_t vitc1Slot;
    uint8_t ltcSlot;
    uint8_t vitc2Slot;
    uint16_t dbbRegister;
    uint16_t lowRegister;
    uint16_t highRegister;
    uint16_t ltcLowRegister;
    uint16_t ltcHighRegister;
    uint16_t modeRegister;
    uint8_t modeBit;
};

constexpr ConnectorTimecodes kConnectorTimecodes[] = {
    {1, 5, 19, 29, 30, 31, 110, 111, 0, 28},
    {2, 6, 20, 64, 65, 66, 252, 253, 0, 29},
    {3, 13, 21, 268, 269, 270, 316, 317, 267, 28},
    {4, 14, 22, 273, 274, 275, 318, 319, 267, 29},
    {9, 15, 23, 342, 340, 341, 344, 345, 267, 30},
    {10, 16, 24, 418, 416, 417, 419, 420, 267, 31},
    {11, 17, 25, 427, 425, 426, 428, 429, 267, 26},
    {12, 18, 26, 436, 434, 435, 437, 438, 267, 27},
};

constexpr uint32_t kNoTimecode = 0xFFFFFFFF;
constexpr uint8_t kAtcId = 0x60;
constexpr uint8_t kAtcDataBytes = 16;
constexpr uint8_t kAncLocationPresent = 0x80, kAncRawCoding = 0x40;
constexpr uint32_t kDbbReceived = 1u << 16, kDbbLtcReceived = 1u << 18;

// ATC payload types (DBB1) that name a slot.
enum : uint32_t { kAtcLtc = 0, kAtcVitc1 = 1, kAtcVitc2 = 2 };

bool IsEmpty(const TimecodeSlot& slot) {
    return slot.dbb == kNoTimecode && slot.low == kNoTimecode && slot.high == kNoTimecode;
}

// The slot of a connector an ATC payload type fills; kTimecodeSlots for none.
uint32_t SlotOfPayloadType(const ConnectorTimecodes& c, uint32_t type) {
    switch (type) {
    case kAtcLtc:
        return c.ltcSlot;
    case kAtcVitc1:
        return c.vitc1Slot;
    case kAtcVitc2:
        return c.vitc2Slot;
    default:
        return kTimecodeSlots;
    }
}

// The 16 data bytes of an ATC packet: the time code word's nibbles in bits 4-7 (byte i holds
// bits 4i to 4i+3), DBB1 bit i in bit 3 of byte i, DBB2 bit i in bit 3 of byte 8 + i.
TimecodeSlot DecodeAtc(const uint8_t* data, uint32_t& dbb1) {
    TimecodeSlot slot{0, 0, 0};
    dbb1 = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        slot.low |= uint32_t(data[i] >> 4) << (4 * i);
        slot.high |= uint32_t(data[8 + i] >> 4) << (4 * i);
        dbb1 |= uint32_t((data[i] >> 3) & 1) << i;
    }
    slot.dbb = dbb1;
    return slot;
}

// The connector's slots that its input's ATC packets fill; the first packet of a kind wins,
// field 1 before field 2.
void TimecodesFromAnc(const BoardFiles& board, unsigned input, InputTimecodes& codes) {
    const ConnectorTimecodes& c = kConnectorTimecodes[input];
    std::vector<uint8_t> fields[2];
    InputAncFields(board, input, fields[0], fields[1]);
    for (const std::vector<uint8_t>& field : fields)
        ForEachAncPacket(field, [&](const uint8_t* packet, size_t) {
            const bool raw = (packet[1] & kAncLocationPresent) && (packet[1] & kAncRawCoding);
            if (raw || packet[3] != kAtcId || packet[4] != kAtcId || packet[5] != kAtcDataBytes)
                return;
            uint32_t type = 0;
            const TimecodeSlot slot = DecodeAtc(packet + 6, type);
            const uint32_t index = SlotOfPayloadType(c, type);
            if (index < kTimecodeSlots && IsEmpty(codes[index]))
                codes[index] = slot;
        });
}

// The connector's slots still empty that its channel's RP188 receiver registers fill.
void TimecodesFromRegisters(const BoardFiles& board, unsigned input, InputTimecodes& codes) {
    const ConnectorTimecodes& c = kConnectorTimecodes[input];
    const uint32_t* regs = board.regs();
    const uint32_t dbb = regs[c.dbbRegister];
    if ((regs[c.modeRegister] >> c.modeBit) & 1 || !(dbb & kDbbReceived))
        return;
    const uint32_t dbbByte = dbb & 0xFF;
    const uint32_t index = dbbByte == kAtcLtc ? c.ltcSlot : dbbByte == kAtcVitc2 ? c.vitc2Slot : c.vitc1Slot;
    if (dbb & kDbbLtcReceived && IsEmpty(codes[c.ltcSlot]))
        codes[c.ltcSlot] = {0, regs[c.ltcLowRegister], regs[c.ltcHighRegister]};
    if (IsEmpty(codes[index]))
        codes[index] = {dbbByte, regs[c.lowRegister], regs[c.highRegister]};
}

}  // namespace

InputTimecodes NoInputTimecodes() {
    InputTimecodes codes;
    codes.fill({kNoTimecode, kNoTimecode, kNoTimecode});
    return codes;
}

InputTimecodes ReadInputTimecodes(BoardFiles& board) {
    InputTimecodes codes = NoInputTimecodes();
    for (unsigned input = 0; input < sizeof kConnectorTimecodes / sizeof kConnectorTimecodes[0]; ++input) {
        TimecodesFromAnc(board, input, codes);
        TimecodesFromRegisters(board, input, codes);
    }
    return codes;
}

int PutInputTimecodes(const InputTimecodes& codes, const HostBuffer& buffer) {
    const uint32_t slots = buffer.bytes / kTimecodeSlotBytes < kTimecodeSlots ? buffer.bytes / kTimecodeSlotBytes
                                                                               : kTimecodeSlots;
    if (buffer.address == 0 || slots == 0)
        return 0;
    uint8_t bytes[kTimecodeSlots * kTimecodeSlotBytes];
    for (uint32_t i = 0; i < slots; ++i) {
        PutU32(bytes, i * kTimecodeSlotBytes, codes[i].dbb);
        PutU32(bytes, i * kTimecodeSlotBytes + 4, codes[i].low);
        PutU32(bytes, i * kTimecodeSlotBytes + 8, codes[i].high);
    }
    return WriteHost(buffer.address, bytes, slots * kTimecodeSlotBytes);
}

}  // namespace kvx3sim
