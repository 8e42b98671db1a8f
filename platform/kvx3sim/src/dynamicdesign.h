// Board extensions of the remote-device work: a dynamic design (status word 3 of "btst" holds
// its design ID and version, register 10640 the base device ID), a table of partial images
// (checksum of the bitstream bytes to the device ID they make), and an HEVC test switch with a
// register table for the codec's register messages. The state is the board's "dynamic" file.
#pragma once

#include <cstdint>

#include "registers.h"

namespace kvx3sim {

constexpr uint32_t kMaxPartialImages = 32;
constexpr uint32_t kMaxHevcRegisters = 64;

struct PartialImage {
    uint32_t checksum;
    uint32_t deviceID;
};

struct HevcRegister {
    uint32_t address;
    uint32_t value;
};

struct DynamicDesign {
    uint32_t designWord;   // status word 3; 0: not a dynamic design
    uint32_t clearLoaded;  // a clear bitstream was written; the next listed partial one switches
    uint32_t hevcAccepts;  // 1: HEVC messages are answered
    uint32_t numImages;
    PartialImage images[kMaxPartialImages];
    uint32_t numHevcRegisters;
    HevcRegister hevcRegisters[kMaxHevcRegisters];
};

// FNV-1a over the bytes: the key of the partial-image table.
uint32_t ImageChecksum(const uint8_t* bytes, uint64_t size);

// The board's dynamic state; a board without the file has none (all zero). The caller holds
// the board lock.
DynamicDesign LoadDynamicDesign(BoardFiles& board);
int SaveDynamicDesign(BoardFiles& board, const DynamicDesign& design);

// A bitstream request of the message handler: the status word 3 it answers, and the written
// bytes (a clear write with flags 7, a partial write with flags 5). The caller holds the lock.
uint32_t DynamicStatusWord(HookContext& ctx);
void DynamicBitstreamWritten(HookContext& ctx, uint32_t flags, const uint8_t* bytes, uint64_t size);

// The HEVC request on the message at `address`: refused unless the switch accepts; type-2
// register messages keep a table (a write stores, a read fills the value read), other
// payloads come back unchanged.
int HevcMessage(HookContext& ctx, uint64_t address);

}  // namespace kvx3sim
