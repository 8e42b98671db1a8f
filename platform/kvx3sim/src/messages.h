// Driver messages (the message request): each begins with a 32-byte header (tag "KVX3",
// type, versions, size) and ends with a trailer (version, tag "kvx3").
#pragma once

#include <cstdint>

#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kMessageHeaderBytes = 32;
constexpr uint32_t kMaxMessageBytes = 600;

constexpr uint32_t FourCC(const char (&s)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Checks the header fields of a message (the first 32 bytes) and returns its size, or 0
// when the tag, type or size is wrong.
uint32_t CheckedMessageSize(const uint8_t* header);

// Answers a whole message held in `message` (a copy of the caller's, `size` bytes); the
// caller copies it back on success. Takes the board lock itself.
int HandleMessage(HookContext& ctx, uint8_t* message, uint32_t size);

// Whether a message touches registers (refused while the bitstream load is suspended).
bool IsRegisterMessage(const uint8_t* header);

}  // namespace kvx3sim
