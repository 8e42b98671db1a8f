// HEVC codec messages: a 24-byte prefix (type, size, 16 reserved bytes) and a payload whose
// layout belongs to the codec driver; the library only copies the payloads in and back.
#pragma once

#include <cstdint>

struct hevcMessageHeader
{
    uint32_t type;
    uint32_t size;  // prefix included
    uint8_t reserved[16];
};
static_assert(sizeof(hevcMessageHeader) == 24, "HEVC message prefix is 24 bytes");

struct HevcDeviceInfo
{
    uint8_t bytes[380];
};
struct HevcDeviceCommand
{
    uint8_t bytes[176];
};
struct HevcDeviceTransfer
{
    uint64_t words[8];
    uint32_t lastWord;
    uint32_t padding;
};
struct HevcDeviceStatus
{
    uint8_t bytes[1128];
};
struct HevcDeviceDebug
{
    uint8_t bytes[2600];
};

// A codec register access: the driver fills the value read.
struct HevcDeviceRegister
{
    uint32_t address;
    uint32_t writeValue;
    uint32_t readValue;
    uint32_t mask;
    uint32_t shift;
    uint8_t write;
    uint8_t read;
    uint8_t padding[2];
};

static_assert(sizeof(HevcDeviceTransfer) == 72, "HEVC transfer record is 72 bytes");
static_assert(sizeof(HevcDeviceRegister) == 24, "HEVC register record is 24 bytes");

// Message types of the codec driver.
enum HevcMessageType : uint32_t
{
    kHevcMsgDeviceInfo = 1,
    kHevcMsgRegister = 2,
    kHevcMsgCommand = 3,
    kHevcMsgTransfer = 4,
    kHevcMsgStatus = 5,
    kHevcMsgDebug = 6,
};
