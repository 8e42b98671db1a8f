// HEVC codec messages of the device object: each builds its message (prefix zeroed, type and
// size set, the caller's record copied in), sends it, and copies the payload back on success.
#include <cstring>

#include "kvx3card.h"

namespace {

// The header is 24 bytes, a multiple of 8, so even the transfer payload with its 64-bit words
// follows without a gap: 24 + 72 = 96. The header comes first, so its address is also that of the
// whole message.
template <typename Payload> struct HevcMessage
{
    hevcMessageHeader header;
    Payload payload;
};

// Sends `record` as a message of `type`; on success the caller's record takes the answer.
template <typename Payload> bool sendPayload(CKVX3Card& card, uint32_t type, Payload* record)
{
    if (!record)
        return false;
    HevcMessage<Payload> message;
    // Clears the reserved bytes of the prefix too, which nothing below sets.
    std::memset(&message, 0, sizeof(message));
    message.header.type = type;
    // The size counts the prefix, so a register message carries 24 + 24 = 48.
    message.header.size = uint32_t(sizeof(message));
    std::memcpy(&message.payload, record, sizeof(Payload));
    // A failed send returns before the copy back, so the caller's record keeps what it held.
    if (!card.HevcSendMessage(&message.header))
        return false;
    std::memcpy(record, &message.payload, sizeof(Payload));
    return true;
}

// Each total is the 24-byte prefix plus the payload, here 24 + 380. A payload that changes size
// stops the build.
static_assert(sizeof(HevcMessage<HevcDeviceInfo>) == 404, "device information message");
static_assert(sizeof(HevcMessage<HevcDeviceRegister>) == 48, "register message");
static_assert(sizeof(HevcMessage<HevcDeviceCommand>) == 200, "command message");
static_assert(sizeof(HevcMessage<HevcDeviceTransfer>) == 96, "transfer message");
static_assert(sizeof(HevcMessage<HevcDeviceStatus>) == 1152, "status message");
static_assert(sizeof(HevcMessage<HevcDeviceDebug>) == 2624, "debug message");

}  // namespace

bool CKVX3Card::HevcGetDeviceInfo(HevcDeviceInfo* info)
{
    return sendPayload(*this, kHevcMsgDeviceInfo, info);
}

bool CKVX3Card::HevcSendCommand(HevcDeviceCommand* command)
{
    return sendPayload(*this, kHevcMsgCommand, command);
}

bool CKVX3Card::HevcVideoTransfer(HevcDeviceTransfer* transfer)
{
    return sendPayload(*this, kHevcMsgTransfer, transfer);
}

bool CKVX3Card::HevcGetStatus(HevcDeviceStatus* status)
{
    return sendPayload(*this, kHevcMsgStatus, status);
}

bool CKVX3Card::HevcDebugInfo(HevcDeviceDebug* debug)
{
    return sendPayload(*this, kHevcMsgDebug, debug);
}

bool CKVX3Card::HevcWriteRegister(uint32_t address, uint32_t value, uint32_t mask, uint32_t shift)
{
    HevcDeviceRegister reg;
    // Leaves `read`, `readValue` and the padding at zero, so the record asks for a write alone.
    std::memset(&reg, 0, sizeof(reg));
    reg.address = address;
    reg.writeValue = value;
    reg.mask = mask;
    reg.shift = shift;
    reg.write = 1;
    return sendPayload(*this, kHevcMsgRegister, &reg);
}

bool CKVX3Card::HevcReadRegister(uint32_t address, uint32_t* value, uint32_t mask, uint32_t shift)
{
    // Checked here because sendPayload sees the address of the local record, which is not null.
    if (!value)
        return false;
    HevcDeviceRegister reg;
    std::memset(&reg, 0, sizeof(reg));
    reg.address = address;
    reg.mask = mask;
    reg.shift = shift;
    reg.read = 1;
    if (!sendPayload(*this, kHevcMsgRegister, &reg))
        return false;
    *value = reg.readValue;
    return true;
}
