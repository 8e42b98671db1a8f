// Auto-circulate rings of the board: one per channel crosspoint (outputs 0, 1, 6, 7, 10-13,
// inputs 2, 3, 8, 9, 14-17), each a state machine driven by the control commands, advanced a
// frame at each field-0 tick of the frame clock while it runs, and moving frames between host
// buffers and its frames in card memory on transfer messages. The state is the board's
// "autocirc" file; callers hold the board lock.
#pragma once

#include <cstdint>

#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kNumRingCrosspoints = 18;

struct Ring {
    uint32_t state;        // 0 disabled, 1 init, 2 starting, 3 paused, 4 stopping, 5 running, 6 starting at time
    int32_t startFrame;
    int32_t endFrame;
    int32_t activeFrame;
    uint32_t audioSystem;  // the init's audio-system word (multi-link bits included)
    uint32_t numChannels;
    uint32_t value6;
    uint8_t flags[8];      // the init's flag bytes (audio, RP188, ..., LTC)
    uint32_t head;         // ring index of the next frame a transfer moves
    uint32_t level;        // frames waiting: played out (output) or read (input) by transfers
    uint32_t framesProcessed;
    uint32_t framesDropped;
    uint32_t audioOffset;  // next byte of the audio system's buffer a transfer moves
    uint32_t reserved;
    uint64_t lastTick;     // clock ticks up to which the ring has advanced
    uint64_t startAt;      // start time of command 10 (nanoseconds, CLOCK_MONOTONIC)
    int64_t startNs;       // when it began running
    int64_t frameNs;       // when its active frame began
};

struct AutoCirculateRings {
    uint32_t stopIgnored;  // test switch: a stop leaves a running ring running (abort still ends it)
    uint32_t reserved;
    Ring rings[kNumRingCrosspoints];
};

bool IsRingCrosspoint(uint32_t crosspoint);

// The control request (72-byte command record): commands 0-3, 6, 7, 9, 10 and 15.
int AutoCirculateControl(HookContext& ctx, const uint8_t* record);
// The legacy status (80 bytes) and frame-stamp (168 bytes) requests, answered in place.
int AutoCirculateLegacyStatus(HookContext& ctx, uint8_t* record);
int AutoCirculateLegacyFrameStamp(HookContext& ctx, uint8_t* record);
// The "stat", "stmp" and "xfer" messages, answered in place.
int AutoCirculateStatusMessage(HookContext& ctx, uint8_t* message);
int AutoCirculateFrameStampMessage(HookContext& ctx, uint8_t* message);
int AutoCirculateTransferMessage(HookContext& ctx, uint8_t* message);

// Board side (tests and tools): the switch, and a ring as it stands now.
int SetStopIgnored(BoardFiles& board, bool ignored);
Ring RingNow(BoardFiles& board, uint32_t crosspoint);
// Bytes of one ring frame: register 1's frame size, four times over while the channel's frame
// store runs a quad raster. The caller holds the lock.
uint64_t RingFrameBytes(BoardFiles& board, uint32_t crosspoint);

}  // namespace kvx3sim
