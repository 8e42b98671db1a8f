// Byte layout of the shared debug area (little-endian). Outside viewers read the same layout,
// so every offset is fixed and checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvudebugstat.h"

namespace orvu_debug {

constexpr uint32_t kMagic = 0x44425547;
constexpr uint32_t kVersion = 110;
constexpr uint32_t kStateFileVersion = 510;
constexpr uint32_t kRingSize = 4096;
constexpr uint64_t kRingMask = kRingSize - 1;
constexpr uint32_t kTextSize = 512;
constexpr uint32_t kFileNameSize = 512;
constexpr uint32_t kUnitCount = 65536;
constexpr uint32_t kStatCapacity = 256;

struct Message
{
    uint64_t sequenceNumber; // stored last
    uint64_t time;           // monotonic microseconds
    int64_t wallTime;        // seconds since the epoch
    int32_t unit;
    uint32_t destination;
    int32_t severity;
    int32_t lineNumber;
    uint64_t pid;
    uint64_t tid;
    char fileName[kFileNameSize];
    char text[kTextSize];
};

struct Share
{
    uint32_t magic;
    uint32_t version;
    uint64_t writeIndex;
    int32_t clientRefCount;
    uint32_t messageRingCapacity;
    uint32_t messageTextCapacity;
    uint32_t messageFileNameCapacity;
    uint32_t unitArraySize;
    uint32_t initOwner; // reserved; holds the initialising process's id while the area is set up
    uint64_t messagesAccepted;
    uint64_t messagesIgnored;
    uint32_t statCapacity;
    uint32_t statChangeCounter;
    uint64_t statAllocBits[kStatCapacity / 64];
    uint8_t reserved[472];
    uint32_t unitArray[kUnitCount];
    Message messages[kRingSize];
    ORVUDebugStat stats[kStatCapacity];
};

constexpr size_t kShareSize = sizeof(Share);
constexpr size_t kShareSizeWithoutStats = offsetof(Share, stats);

static_assert(sizeof(Message) == 1080, "message slot layout");
static_assert(offsetof(Message, fileName) == 56 && offsetof(Message, text) == 568, "slot");
static_assert(offsetof(Share, clientRefCount) == 16, "header layout");
static_assert(offsetof(Share, initOwner) == 36, "header layout");
static_assert(offsetof(Share, messagesAccepted) == 40, "header layout");
static_assert(offsetof(Share, statCapacity) == 56, "header layout");
static_assert(offsetof(Share, statAllocBits) == 64, "header layout");
static_assert(offsetof(Share, unitArray) == 568, "header layout");
static_assert(offsetof(Share, messages) == 262712, "ring offset");
static_assert(offsetof(Share, stats) == 4686392, "statistics offset");
static_assert(sizeof(Share) == 4704824, "area size");

// The attached area, or null (defined with the log's open and close).
Share* AttachedShare();

} // namespace orvu_debug
