// Records of the kernel driver's requests, as the driver reads them (little-endian, natural
// alignment).
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of the records exchanged with the kernel driver. Fields have explicit
// widths, and pads and placeholder words are named members, so removing or reordering one shifts
// what follows. The static_asserts stop the build when a size or a checked offset moves; a layout
// change has to match the driver as well.
struct KVX3RegisterRecord
{
    uint32_t registerNumber;
    uint32_t value;
    uint32_t mask;
    uint32_t shift;
};
static_assert(sizeof(KVX3RegisterRecord) == 16, "register record is 16 bytes");

struct KVX3DmaRecord
{
    uint32_t engine;
    uint32_t zero;
    uint32_t frameNumber;
    uint32_t alignment;
    // The four 32-bit fields before it take 16 bytes, so its alignment adds no hidden gap, and 64
    // bits keep the layout the same for a 32-bit process.
    uint64_t hostBuffer;
    uint32_t sourceOffset;
    uint32_t destOffset;
    uint32_t numBytes;
    uint32_t downSample;
    uint32_t linePitch;
    uint32_t poll;
};
static_assert(sizeof(KVX3DmaRecord) == 48, "DMA record is 48 bytes");
static_assert(offsetof(KVX3DmaRecord, hostBuffer) == 16, "host buffer at 16");
static_assert(offsetof(KVX3DmaRecord, numBytes) == 32, "byte count at 32");
static_assert(offsetof(KVX3DmaRecord, poll) == 44, "poll at 44");

struct KVX3DmaSegmentRecord
{
    uint32_t engine;
    uint32_t zero;
    uint32_t frameNumber;
    uint32_t alignment;
    uint64_t hostBuffer;
    uint32_t sourceOffset;
    uint32_t destOffset;
    uint32_t numBytes;
    uint32_t unused;
    uint32_t numSegments;
    uint32_t segmentHostPitch;
    uint32_t segmentCardPitch;
    // Names the last four bytes: the fields before it end at 52, and the 64-bit member's alignment
    // rounds the record up to 56.
    uint32_t tail;
};
static_assert(sizeof(KVX3DmaSegmentRecord) == 56, "segmented DMA record is 56 bytes");
static_assert(offsetof(KVX3DmaSegmentRecord, numSegments) == 40, "segments at 40");
static_assert(offsetof(KVX3DmaSegmentRecord, segmentCardPitch) == 48, "card pitch at 48");

struct KVX3DmaP2PRecord
{
    uint8_t isTarget;
    // Brings engine to offset 4, where its alignment would put it anyway, and makes the gap a
    // member that can be cleared.
    uint8_t pad[3];
    uint32_t engine;
    uint32_t channel;
    uint32_t frameNumber;
    uint32_t frameOffset;
    uint32_t videoSize;
    uint32_t numSegments;
    uint32_t segmentHostPitch;
    uint32_t segmentCardPitch;
    uint32_t zero;
    uint8_t target[24];
};
static_assert(sizeof(KVX3DmaP2PRecord) == 64, "peer-to-peer record is 64 bytes");
static_assert(offsetof(KVX3DmaP2PRecord, target) == 40, "target description at 40");

struct KVX3InterruptRecord
{
    uint32_t kind;
    uint32_t enable;
    uint32_t count;
};
static_assert(sizeof(KVX3InterruptRecord) == 12, "interrupt record is 12 bytes");

struct KVX3WaitRecord
{
    uint32_t kind;
    uint32_t timeoutMs;
    uint32_t result;
};
static_assert(sizeof(KVX3WaitRecord) == 12, "wait record is 12 bytes");

struct KVX3DebugMessagesRecord
{
    uint32_t messageSet;
    uint8_t enable;
    uint8_t pad[3];
    uint32_t result;
};
static_assert(sizeof(KVX3DebugMessagesRecord) == 12, "debug-message record is 12 bytes");

// Frame stamp (or capture task) with its task list: 168 bytes.
struct KVX3FrameStampRecord
{
    uint8_t frameStamp[128];
    uint8_t task[40];
};
static_assert(sizeof(KVX3FrameStampRecord) == 168, "frame-stamp record is 168 bytes");

struct KVX3TransferRecord
{
    uint32_t crosspoint;
    uint32_t zero1;
    uint8_t transfer[164];
    // The transfer bytes run from 8 to 172, so this word brings status to 176. In the same way
    // block ends at 852 and zero3 brings task to 856.
    uint32_t zero2;
    uint8_t status[160];
    uint8_t block[516];
    uint32_t zero3;
    uint8_t task[40];
};
static_assert(sizeof(KVX3TransferRecord) == 896, "transfer record is 896 bytes");
static_assert(offsetof(KVX3TransferRecord, status) == 176, "status at 176");
static_assert(offsetof(KVX3TransferRecord, block) == 336, "block at 336");
static_assert(offsetof(KVX3TransferRecord, task) == 856, "task at 856");
