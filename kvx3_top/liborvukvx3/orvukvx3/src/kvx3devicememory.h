// Where frames and LUT table slots lie in device memory. One rule serves the DMA transfers,
// the LUT locations and the frame-geometry queries: a frame of a channel takes the frame-buffer
// size of register 1, four times that in quad mode and sixteen times (four quads) in quad-quad
// mode; LUT table slot i of frame N lies i x 256 KiB past the start of frame N of channel 1.
#pragma once

#include <cstdint>

#include "kvx3enums.h"

class CKVX3Card;

constexpr uint64_t kKVX3LUTSlotBytes = 0x40000;

// How many frame buffers' worth one frame of the channel takes: 16 in quad-quad mode, 4 in quad
// mode, else 1. A failed mode query counts as the mode being off.
uint32_t KVX3QuadFrameFactor(CKVX3Card& card, KVX3Channel channel);

// Bytes of one frame of the channel; false (and 0) for a channel above 7 or when the
// frame-buffer size cannot be read.
bool KVX3ChannelFrameBytes(CKVX3Card& card, KVX3Channel channel, uint64_t& bytes);

// The device address of `offset` bytes into frame `frame` of the channel, in 64 bits; false
// when the frame size cannot be had or when `count` bytes from there run past the model's
// active memory.
bool KVX3FrameAddress(CKVX3Card& card, KVX3Channel channel, uint32_t frame, uint64_t offset,
                      uint64_t count, uint64_t& address);

// The device address of LUT table slot `index` of frame `frame`, checked as KVX3FrameAddress.
bool KVX3LUTSlotAddress(CKVX3Card& card, uint32_t frame, uint32_t index, uint64_t count,
                        uint64_t& address);
